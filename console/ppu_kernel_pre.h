// The pre-render line's kernel: the steady dot and latch steps of line 261's
// dots 2-256, many at a time, for the boards the line kernel takes. These
// dots make the same background fetches as a visible line's, shift the
// background and sprite shifters, but draw nothing; the sprite side keeps
// secondary OAM and OAM as they are (the evaluation only reads). Everything
// is kept in locals and written back, so that the machine is left exactly as
// that many steady steps one by one would leave it. Included by ppu.cpp only.
#pragma once
#include <cstring>

#include "console/cart.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_internal.h"
#include "console/ppu_kernel.h"
#include "console/speed.h"
#include "console/speed_watch.h"

// Whether the next `pairs` steady pairs of the pre-render line, from a
// position between dot 1 and 255, may run here: the same conditions as the
// visible line's kernel.
inline bool ppu_pre_ok(uint32_t pairs) { return ppu_kernel_ok(pairs); }

// The OAM side of the pre-render line's dots d..d_end (2-256): the clear of
// secondary OAM only reads it there and moves its index, and the evaluation
// reads OAM without ever copying or moving on (no sprite is in range on this
// line), so only the read latches, the index, the evaluation's small state
// and the index resets at dots 63 and 255 move. A few locals a dot.
inline void ppu_pre_oam(int d, int d_end) {
  PpuState& p = ppu;
  uint8_t oam_addr = p.oam_addr, oam2_addr = p.oam2_addr, oam2_full = p.oam2_full, oam2_reset = p.oam2_reset;
  uint8_t oam_latch = p.oam_latch, oam_buffer = p.oam_buffer, oam_buffer_in = p.oam_buffer_in;
  uint8_t eval_tick = p.eval_tick, eval_wrapped = p.eval_wrapped;
  uint16_t sprite_row = p.sprite_row;
  const bool instant = (p.instant_bg | p.instant_spr) != 0;
  const int h = p.sprite16 ? 16 : 8;
  if (d <= 65 && d_end >= 65) {
    p.eval_nine = 0;
    p.eval_odd_corrupt = 0;
  }
  for (; d <= d_end; ++d) {
    oam_latch = oam_buffer;
    if (oam2_reset) --oam2_reset;
    if (d <= 64) {
      if (d & 1) {
        oam_buffer_in = p.oam2[oam2_addr & 31];
      } else if (!oam2_full) {
        if (oam2_addr >= 31) {
          oam2_addr = 0;
          oam2_full = 1;
        } else {
          ++oam2_addr;
        }
      }
      if (d == 63) oam2_reset = 3;
    } else {
      if (d == 65) eval_wrapped = 0;
      if (instant) {
        if (d & 1) {
          oam_buffer_in = p.oam[oam_addr];
        } else if (eval_wrapped) {
          oam_buffer_in = p.oam2[oam2_addr & 31];
        } else {
          // The line's number as the evaluation compares it: its low byte.
          const uint8_t old_addr = oam_addr;
          if (eval_tick == 0) {
            sprite_row = uint16_t(uint8_t(261) - oam_buffer);
            if (d == 66) p.next_has_s0 = 0;
          } else if (eval_tick < 3) {
            ++eval_tick;
          } else {
            const int diff = 261 - int(oam_buffer);
            if (!(diff >= 0 && diff < h) && oam2_full) oam_addr = uint8_t((oam_addr + 1) & 0xFC);
            eval_tick = 0;
          }
          p.eval_odd_corrupt = 0;
          if (oam_addr < old_addr && oam_addr < 4) eval_wrapped = 1;
          oam_buffer_in = p.oam2[oam2_addr & 31];
        }
      }
      if (d == 255) oam2_reset = 3;
    }
    // latch half
    ppu_oam2_reset_latch_step(oam2_reset, oam2_addr, oam2_full);
    oam_buffer = oam_buffer_in;
  }
  p.oam_addr = oam_addr;
  p.oam2_addr = oam2_addr;
  p.oam2_full = oam2_full;
  p.oam2_reset = oam2_reset;
  p.oam_latch = oam_latch;
  p.oam_buffer = oam_buffer;
  p.oam_buffer_in = oam_buffer_in;
  p.eval_tick = eval_tick;
  p.eval_wrapped = eval_wrapped;
  p.sprite_row = sprite_row;
}

// The pre-render line's pipelines through `pairs` dots that only pass values
// along: the sprite shifters draw nothing, the colours take nothing new, no
// sprite-0 hit starts; the render count climbs.
PPU_INLINE void ppu_pre_pipelines(uint32_t pairs) {
  PpuState& p = ppu;
  // A slot's counter counts down to zero, then its pattern bits shift out,
  // one a dot.
  uint64_t sx, slo, shi;
  std::memcpy(&sx, p.spr_x, 8);
  std::memcpy(&slo, p.spr_lo, 8);
  std::memcpy(&shi, p.spr_hi, 8);
  if (sx | slo | shi) {
    for (int k = 0; k < 8; ++k) {
      const uint32_t x = p.spr_x[k];
      if (pairs <= x) {
        p.spr_x[k] = uint8_t(x - pairs);
        continue;
      }
      const uint32_t s = pairs - x;
      p.spr_x[k] = 0;
      p.spr_lo[k] = s >= 8 ? 0 : uint8_t(p.spr_lo[k] << s);
      p.spr_hi[k] = s >= 8 ? 0 : uint8_t(p.spr_hi[k] << s);
    }
  }
  // The pipelines that only pass values along: nothing new enters the
  // colours on this line, and no sprite-0 hit starts; three steps empty both.
  for (uint32_t i = 0; i < pairs && i < 3; ++i) {
    p.color[3] = p.color[2];
    p.color[2] = p.color[1];
    p.color[1] = p.color[0];
    ppu_s0hit_latch_step(p);
  }
  p.render_count = uint8_t(std::min<uint32_t>(5, p.render_count + pairs));
}

// Runs `pairs` dot + latch steps of the pre-render line from dot ppu.dot + 1
// on; ppu.dot is at least 1 and the last dot at most 256. `M5`: the board is
// the MMC5, which is told the reads (outside a frame, where they only move
// its last address) or makes them one at a time.
template <bool M5 = false>
inline void ppu_pre_run(uint32_t pairs) {
  PpuState& p = ppu;
  int d = p.dot + 1;
  const int d_end = p.dot + int(pairs);
  uint16_t v = p.v, vbus = p.vbus;
  PpuKernelLatches l;
  std::memcpy(&l, ppu_kernel_latches(p), sizeof l);
  uint16_t& par_chr = l.par_chr;
  uint8_t octal = p.octal_latch;
  uint8_t& fetch = l.fetch_data;
  const uint16_t bg_table = uint16_t(p.bg_table << 12);
  const bool watch = cart.watches_ppu_bus != 0;
  const bool watch_at = speed_mmc3_counter();  // the board times A12's edges
  uint8_t a12 = cart.regs.a12;
  bool chr_direct = true;
  [[maybe_unused]] const Mmc5LineView& m5_lines = M5 ? cart_mmc5_line_view() : kMmc5NoView;
  [[maybe_unused]] PpuKernelView m5_view;
  if constexpr (M5) m5_view = ppu_kernel_mmc5_view(m5_lines, m5_lines.idle);
  const PpuKernelView& view = M5 ? m5_view : ppu_kernel_view(&chr_direct);
  auto pattern = [&](uint16_t addr) __attribute__((always_inline)) {
    return chr_direct ? view.chr[(addr >> 10) & 7][addr & 0x3FF] : ppu_kernel_pattern(addr);
  };
  // The MMC1 only records A12's level and works its PRG and PRG-RAM banks
  // out again from it, which nothing can look at inside a run (the line
  // kernel's fold says why): its changes inside whole tiles are folded and
  // told once, before the next fetch taken dot by dot and at the end.
  const bool fold_a12 = watch && !watch_at && (cart.mapper == 1 || cart.mapper == 155);
  bool a12_owed = false;
  auto a12_tell = [&]() __attribute__((always_inline)) { ppu_kernel_a12_tell(a12, a12_owed, 0); };
  // One dot's fetch and its latch step, fetch phase P = (d - 1) & 7.
  auto pair = [&]<int P>(int d) __attribute__((always_inline)) {
    if constexpr (P == 0) {
      vbus = uint16_t(0x2000 | (v & 0x0FFF));
    } else if constexpr (P == 1) {
      vbus = uint16_t(0x2000 | (v & 0x0F00) | octal);
      fetch = M5 ? cart_mmc5_kernel_read(vbus) : ppu_kernel_nametable(vbus, octal);
      vbus = uint16_t((vbus & 0xFF00) | fetch);
    } else if constexpr (P == 2) {
      vbus = uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
    } else if constexpr (P == 3) {
      vbus = uint16_t(0x2300 | (v & 0x0C00) | octal);
      fetch = M5 ? cart_mmc5_kernel_read(vbus) : ppu_kernel_nametable(vbus, octal);
      vbus = uint16_t((vbus & 0xFF00) | fetch);
    } else if constexpr (P == 4 || P == 6) {
      par_chr = uint16_t((par_chr & 0x0FF8) | ((v >> 12) & 7) | bg_table);
      par_chr = P == 4 ? uint16_t(par_chr & 0x1FF7) : uint16_t(par_chr | 8);
      vbus = par_chr;
    } else {  // 5 and 7: the pattern planes
      vbus = uint16_t((par_chr & 0xFF00) | octal);
      const uint16_t at = uint16_t((vbus & 0x1F00) | octal);
      fetch = M5 ? cart_mmc5_kernel_read(at) : pattern(at);
      vbus = uint16_t((vbus & 0xFF00) | fetch);
    }
    if constexpr ((P & 1) == 0) octal = uint8_t(vbus);  // address latch enable on odd dots
    if (watch && ((vbus >> 12) & 1) != a12) {
      if (watch_at) ppu_kernel_watch(d, vbus);
      else cart_ppu_bus_watch(vbus);
      a12 = cart.regs.a12;
    }
    // ---- latch half
    ppu_bg_shift(l);
    if constexpr (P & 1) ppu_bg_latch(l, uint8_t(1 << (P >> 1)), uint8_t(vbus), v);
  };
  auto one = [&](int d) __attribute__((always_inline)) {
    switch ((d - 1) & 7) {
      case 0: pair.template operator()<0>(d); break;
      case 1: pair.template operator()<1>(d); break;
      case 2: pair.template operator()<2>(d); break;
      case 3: pair.template operator()<3>(d); break;
      case 4: pair.template operator()<4>(d); break;
      case 5: pair.template operator()<5>(d); break;
      case 6: pair.template operator()<6>(d); break;
      default: pair.template operator()<7>(d); break;
    }
  };
  // A whole tile's eight dots d..d+7 at once: the name, attribute and both
  // pattern fetches, the shifters moved on by eight and reloaded in the last
  // latch step, coarse x stepped. A12 is low for the first four dots and at
  // the background table's level for the last four, so it can change only at
  // the tile's first and fifth dot.
  auto tile = [&](int d) __attribute__((always_inline)) {
    const int q = (v >> 10) & 3;
    const uint8_t name = view.nt[q][v & 0x3FF];
    const uint8_t attr = view.nt[q][0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)];
    const uint16_t lo_addr = uint16_t(bg_table | (name << 4) | ((v >> 12) & 7));
    const uint16_t hi_addr = uint16_t(lo_addr | 8);
    if (watch) ppu_kernel_tile_a12(d, v, lo_addr, fold_a12, watch_at, a12, a12_owed);
    const uint8_t lo = pattern(lo_addr), hi = pattern(hi_addr);
    ppu_bg_shift8(l);
    ppu_bg_tile_latch(l, lo, hi, uint8_t((attr >> ((v & 2) | ((v >> 4) & 4))) & 3), hi_addr, octal, vbus, v);
  };

  ppu_pre_oam(d, d_end);
  const int d_first = d;
  if constexpr (M5) ppu_kernel_mmc5_start(261, d, d_end);
  for (; d <= d_end && ((d - 1) & 7) != 0; ++d) one(d);
  if constexpr (M5) {
    // Outside a frame (as the pre-render line nearly always is) the reads
    // only move the board's last address; inside one, each is made.
    const uint32_t tiles = uint32_t(d_end - d + 1) >> 3;
    if (tiles && cart_mmc5_tiles_ok(tiles) && !cart_mmc5_fetching_in_frame()) {
      for (; d + 7 <= d_end; d += 8) tile(d);
      cart_mmc5_tiles_seen(tiles, ppu_prev_column(v), par_chr);
    }
  }
  for (; d + 7 <= d_end; d += 8) {
    if constexpr (M5) {
      for (int k = 0; k < 8; ++k) one(d + k);
    } else {
      tile(d);
    }
  }
  a12_tell();
  for (; d <= d_end; ++d) one(d);
  if constexpr (M5) ppu_kernel_mmc5_end(261, d_first, d_end);

  ppu_pre_pipelines(pairs);

  p.dot = uint16_t(d_end);
  p.v = v;
  p.vbus = vbus;
  std::memcpy(ppu_kernel_latches(p), &l, sizeof l);  // the commit byte as it came
  p.octal_latch = octal;
  if (p.io_bus) p.io_decay_clock += pairs;
  ppu_kernel_port_rest(d_end);
  p.overflow_late = p.overflow;
  SpeedCounters::pre_dots += pairs;
  if (__builtin_expect(SpeedFaults::pre, 0)) {
    SpeedFaults::pre = 0;
    p.dot = uint16_t(p.dot + 1);  // one dot's work dropped
  }
}
