// The line kernel (ppu_kernel_run): the steady dot and latch steps of a
// visible line's dots 1-256, many at a time, for boards whose PPU side is
// plain memory. It keeps the background pipeline, the sprite shifters and
// the colour pipeline in locals and writes them back at the end, so that the
// machine is left exactly as that many steady steps one by one would leave
// it. Its phases, by name:
//   in and out          ppu_kernel_run_begin, ppu_kernel_run_end
//   the fetch side      ppu_kernel_fetch_pair (one dot), ppu_kernel_fetch_dots
//                       (part of a tile), ppu_kernel_fetch_tile (a whole one)
//   the picture side    ppu_kernel_picture: background pixels
//                       (ppu_kernel_bg_pixels), sprite pixels
//                       (ppu_kernel_sprite_pixels), the sprite-0 hit's steps
//                       (ppu_kernel_s0hit_steps), the output
//                       (ppu_kernel_out_tile, ppu_kernel_out_part)
//   whole tiles         ppu_kernel_clear_count, ppu_kernel_overlay_count,
//                       ppu_kernel_clear_stretch (ppu_kernel_tiles.cpp)
//   a stretch of dots   ppu_kernel_run_dots: the rest of the first tile
//                       (ppu_kernel_tile_rest), the line's first tile,
//                       whole tiles (ppu_kernel_whole_tiles), the start of
//                       the last
//   the catch-up        ppu_kernel_catch_up: the scroll writes inside the run
// Sprite evaluation runs on the record as in the per-dot steps
// (ppu_kernel_oam.h); the line end (dots 257-340) is ppu_kernel.h's.
// Included by ppu.cpp only.
#pragma once
#include <algorithm>
#include <cstring>

#include "console/ppu_kernel.h"

// What a run works with besides `r`: kept apart from it because it never
// leaves the inlined phases, so the compiler holds it in registers (`r`
// goes to the whole tiles out of line).
struct PpuKernelRun {
  const PpuKernelView* view;
  const Mmc5LineView* m5_lines;
  PpuKernelView* m5_view;  // the MMC5's: its pattern windows change between stretches
  const PpuKernelPalette* pal;
  bool chr_direct;  // the pattern windows are read straight (ppu_kernel_view)
  uint8_t bg_a12;   // A12 of the background's pattern table
  // How the MMC5 takes the whole tiles of the stretch under way: 0 each
  // read through the board, 1 through the view, 2 as shaped tiles (the split
  // or ExRAM attributes), the next name read's count in r.m5_index.
  int m5_mode;
  // The reads of part of a tile made at once by the board
  // (cart_mmc5_part_tile), taken in order by the part's read steps.
  uint8_t* m5_part;
  uint32_t m5_part_at, m5_part_end;
};

PPU_INLINE uint8_t ppu_kernel_pattern_at(const PpuKernelRun& k, uint16_t addr) {
  return k.chr_direct ? k.view->chr[(addr >> 10) & 7][addr & 0x3FF] : ppu_kernel_pattern(addr);
}

// ---- The MMC5's reads

// Chooses how the MMC5 takes the next `tiles` whole tiles (k.m5_mode) and
// its pattern windows for them: the background's in a frame, the idle
// fetches' outside one (the frame starts at a line's fourth dot).
PPU_INLINE void ppu_kernel_m5_tiles_begin(PpuKernelRegs& r, PpuKernelRun& k, uint32_t tiles) {
  k.m5_mode = 0;
  if (!tiles || !cart_mmc5_tiles_ok(tiles)) return;
  if (!cart_mmc5_fetching_in_frame()) {
    std::memcpy(k.m5_view->chr, k.m5_lines->idle, sizeof k.m5_view->chr);
    k.m5_mode = 1;
    return;
  }
  std::memcpy(k.m5_view->chr, k.m5_lines->bg, sizeof k.m5_view->chr);
  if (!k.m5_lines->shaped) {
    k.m5_mode = 1;
  } else if (((r.v >> 5) & 31) < 30) {  // every name read of the line below the attributes
    k.m5_mode = 2;
    r.m5_index = cart.regs.mmc5.read_index + 1u;
  }
}

// The part of a tile at fetch phases a..a+n-1 whose reads include the
// name's (a is 0 or 1): the board makes its reads at once.
PPU_INLINE void ppu_kernel_m5_part_begin(const PpuKernelRegs& r, PpuKernelRun& k, int a, int n) {
  const uint32_t reads = uint32_t((a + n) >> 1);  // the odd phases below a + n
  if (a > 1 || !reads) return;
  const uint16_t name_addr = uint16_t(a == 0 ? 0x2000 | (r.v & 0x0FFF) : 0x2000 | (r.v & 0x0F00) | r.octal);
  if (cart_mmc5_part_tile(*k.m5_lines, name_addr, r.v, r.bg_table, reads, k.m5_part)) k.m5_part_end = reads;
}

PPU_INLINE uint8_t ppu_kernel_m5_read(PpuKernelRun& k, uint16_t addr) {
  return k.m5_part_at < k.m5_part_end ? k.m5_part[k.m5_part_at++] : cart_mmc5_kernel_read(addr);
}

// ---- The fetch side

// The fetch side of one dot and its latch step (the picture side runs
// several dots at once in ppu_kernel_picture); the fetch phase P =
// (d - 1) & 7 is known at compile time.
template <int P, bool M5>
PPU_INLINE void ppu_kernel_fetch_pair(PpuKernelRegs& r, PpuKernelRun& k, int d) {
  uint16_t &v = r.v, &vbus = r.vbus, &par_chr = r.l.par_chr;
  uint8_t &octal = r.octal, &fetch = r.l.fetch_data;
  if constexpr (P == 0) {
    vbus = uint16_t(0x2000 | (v & 0x0FFF));
  } else if constexpr (P == 1) {
    vbus = uint16_t(0x2000 | (v & 0x0F00) | octal);
    fetch = M5 ? ppu_kernel_m5_read(k, vbus) : ppu_kernel_nametable(vbus, octal);
    vbus = uint16_t((vbus & 0xFF00) | fetch);
  } else if constexpr (P == 2) {
    vbus = uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
  } else if constexpr (P == 3) {
    vbus = uint16_t(0x2300 | (v & 0x0C00) | octal);
    fetch = M5 ? ppu_kernel_m5_read(k, vbus) : ppu_kernel_nametable(vbus, octal);
    vbus = uint16_t((vbus & 0xFF00) | fetch);
  } else if constexpr (P == 4) {
    par_chr = uint16_t((par_chr & 0x0FF8) | ((v >> 12) & 7) | r.bg_table);
    par_chr &= 0x1FF7;
    vbus = par_chr;
  } else if constexpr (P == 6) {
    par_chr = uint16_t((par_chr & 0x0FF8) | ((v >> 12) & 7) | r.bg_table);
    par_chr |= 8;
    vbus = par_chr;
  } else {  // 5 and 7: the pattern planes
    vbus = uint16_t((par_chr & 0xFF00) | octal);
    const uint16_t at = uint16_t((vbus & 0x1F00) | octal);
    fetch = M5 ? ppu_kernel_m5_read(k, at) : ppu_kernel_pattern_at(k, at);
    vbus = uint16_t((vbus & 0xFF00) | fetch);
  }
  if constexpr ((P & 1) == 0) octal = uint8_t(vbus);  // address latch enable on odd dots
  // A12 on the bus: low on the name and attribute addresses (phases 0-3),
  // the background table's on the pattern address made at phases 4 and 6
  // (the planes' reads at 5 and 7 keep the address made before, which a
  // $2000 write between runs may have left on the other table).
  if (r.watch && (P < 4 ? 0 : (P == 4 || P == 6) ? k.bg_a12 : ((vbus >> 12) & 1)) != r.a12) {
    if (r.watch_at) ppu_kernel_watch(d, vbus);
    else cart_ppu_bus_watch(vbus);
    r.a12 = cart.regs.a12;
  }

  // ---- latch half (the shifters' steps are the picture side's)
  if constexpr (P & 1) ppu_bg_latch(r.l, uint8_t(1 << (P >> 1)), uint8_t(vbus), v);
}

// The fetch side of the dots d..d+n-1, fetch phases a..a+n-1 of one tile,
// after their picture side (ppu_kernel_fetch_tile says why that order holds).
template <bool M5>
PPU_INLINE void ppu_kernel_fetch_dots(PpuKernelRegs& r, PpuKernelRun& k, int d, int a, int n) {
  const int b = d - a, e = a + n;
  switch (a) {
    case 0: ppu_kernel_fetch_pair<0, M5>(r, k, b); if (e == 1) break; [[fallthrough]];
    case 1: ppu_kernel_fetch_pair<1, M5>(r, k, b + 1); if (e == 2) break; [[fallthrough]];
    case 2: ppu_kernel_fetch_pair<2, M5>(r, k, b + 2); if (e == 3) break; [[fallthrough]];
    case 3: ppu_kernel_fetch_pair<3, M5>(r, k, b + 3); if (e == 4) break; [[fallthrough]];
    case 4: ppu_kernel_fetch_pair<4, M5>(r, k, b + 4); if (e == 5) break; [[fallthrough]];
    case 5: ppu_kernel_fetch_pair<5, M5>(r, k, b + 5); if (e == 6) break; [[fallthrough]];
    case 6: ppu_kernel_fetch_pair<6, M5>(r, k, b + 6); if (e == 7) break; [[fallthrough]];
    default: ppu_kernel_fetch_pair<7, M5>(r, k, b + 7); break;
  }
}

// The fetch side of the eight dots d..d+7 (fetch phases 0-7) at once, after
// their picture side: the picture reads only the shifters, which the fetches
// reload in the tile's last latch step, after its last pixel. The bus
// carries v's name address for dots 0-1 (A12 low), the attribute address
// for 2-3 (low), then the pattern addresses on the background's table for
// 4-7: A12 can change only at the tile's first dot and at its fifth. The
// records are left as the eight steps leave them: the bus holding the high
// plane's address and byte, the address latch that address's low byte.
template <bool M5>
PPU_INLINE void ppu_kernel_fetch_tile(PpuKernelRegs& r, PpuKernelRun& k, int d) {
  const uint16_t v = r.v, bg_table = r.bg_table;
  const int q = (v >> 10) & 3;
  uint8_t name = k.view->nt[q][v & 0x3FF];
  const uint8_t attr = k.view->nt[q][0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)];
  uint8_t lo, hi, attribute;
  if (M5 && k.m5_mode == 2) {
    const Mmc5Tile t = cart_mmc5_shaped_tile(*k.m5_lines, v, r.m5_index, bg_table);
    r.m5_index += 4;
    name = t.name;
    attribute = t.attr;
    lo = t.lo;
    hi = t.hi;
  }
  const uint16_t lo_addr = uint16_t(bg_table | (name << 4) | ((v >> 12) & 7));
  const uint16_t hi_addr = uint16_t(lo_addr | 8);
  if (!M5 || k.m5_mode != 2) {
    if (r.watch) ppu_kernel_tile_a12(d, v, lo_addr, r.fold_a12, r.watch_at, r.a12, r.a12_owed);
    lo = ppu_kernel_pattern_at(k, lo_addr);
    hi = ppu_kernel_pattern_at(k, hi_addr);
    attribute = uint8_t((attr >> ((v & 2) | ((v >> 4) & 4))) & 3);
  }
  if (__builtin_expect(SpeedFaults::tile_fetch == 1, 0)) {
    SpeedFaults::tile_fetch = 0;
    lo = hi;  // the low plane read at the high plane's address
  }
  ppu_bg_tile_latch(r.l, lo, hi, attribute, hi_addr, r.octal, r.vbus, r.v);
  ++SpeedCounters::tile_fetches;
}

// ---- The picture side

// The background's pixels of the dots from d on at once, inside one tile's
// eight, as the shifters stand, a dot a byte: each its palette index (bits
// 0-1 the pattern, 2-3 the attribute, 0 where the pixel is transparent) and
// its opaque flag. At the left edge (dots 1-8) a hidden first eight pixels
// show nothing.
struct PpuKernelBgPixels {
  uint64_t index, opaque;
};
template <bool Whole>
PPU_INLINE PpuKernelBgPixels ppu_kernel_bg_pixels(const PpuKernelRegs& r, uint64_t bg_shown) {
  const PpuKernelLatches& l = r.l;
  const int sh = 8 - r.fine_x;
  const uint32_t bg_on = r.show_bg ? 0xFFu : 0u;
  const uint32_t fill_lo = (l.attr_latch & 1) ? 0xFFu : 0u, fill_hi = (l.attr_latch & 2) ? 0xFFu : 0u;
  const uint64_t lo = ppu_kernel_spread_bits((uint32_t(l.bg_lo) >> sh) & bg_on) & bg_shown;
  const uint64_t hi = ppu_kernel_spread_bits((uint32_t(l.bg_hi) >> sh) & bg_on) & bg_shown;
  const uint64_t alo = ppu_kernel_spread_bits(((uint32_t(l.attr_lo) << 8) | fill_lo) >> sh);
  const uint64_t ahi = ppu_kernel_spread_bits(((uint32_t(l.attr_hi) << 8) | fill_hi) >> sh);
  const uint64_t opaque = lo | hi;
  return {lo | (hi << 1) | (((alo << 2) | (ahi << 3)) & (opaque * 0xFF)), opaque};
}

// The sprites' pixels over the background's at the n dots from d on (the
// bytes of `window`): a sprite slot whose counter x is below 8 shows at the
// dots from x on the bits of its shifters in order, then shifts once a dot.
// The lowest-numbered slot with a pixel other than 0 at a dot is the one
// taken, in front of the background unless its priority bit puts it behind
// an opaque background pixel. Returns the dot a sprite-0 hit starts at, or
// -1.
template <bool Whole, bool Scrolled, bool M5>
PPU_INLINE int ppu_kernel_sprite_pixels(PpuKernelRegs& r, int d, int n, uint64_t window,
                                        uint64_t spr_shown, PpuKernelBgPixels& bg) {
  const PpuState& p = ppu;
  uint64_t &slo = r.slo, &shi = r.shi;
  const uint64_t sx = r.sx;
  // Slots with something in their shifters and a counter below 8.
  uint64_t act = ~ppu_zero_slots(slo | shi) & ppu_zero_slots(sx & 0xF8F8F8F8F8F8F8F8ull) & kSlotTopBits;
  if (!act) return -1;
  uint64_t s_index = 0, s_opaque = 0, behind = 0, s0 = 0;
  do {
    const int s = (63 - __builtin_clzll(act)) >> 3;  // the highest slot first
    act &= ~(0x80ull << (8 * s));
    const int x = int(sx >> (8 * s)) & 7;
    const uint32_t lo_s = uint32_t(slo >> (8 * s)) & 0xFF, hi_s = uint32_t(shi >> (8 * s)) & 0xFF;
    const uint64_t l = ppu_kernel_spread_bits(lo_s >> x), h = ppu_kernel_spread_bits(hi_s >> x);
    const uint64_t o = l | h, om = o * 0xFF;
    const uint8_t attr = p.spr_attr[s];
    const uint64_t value = l | (h << 1) | (uint64_t(0x10 | ((attr & 3) << 2)) * 0x0101010101010101ull);
    s_index = (s_index & ~om) | (value & om);
    s_opaque |= o;
    behind = (attr & 0x20) ? (behind | o) : (behind & ~o);
    if (s == 0) s0 = o;
    const int shifts = n - x;
    if (shifts > 0) {
      const uint64_t byte = 0xFFull << (8 * s);
      slo = (slo & ~byte) | (uint64_t((lo_s << shifts) & 0xFF) << (8 * s));
      shi = (shi & ~byte) | (uint64_t((hi_s << shifts) & 0xFF) << (8 * s));
    }
  } while (act);
  if (!r.show_spr) return -1;
  uint64_t shown = s_opaque & ~(bg.opaque & behind) & window & spr_shown;
  if (__builtin_expect(SpeedFaults::sprite_tile == 1, 0) && Whole && shown) {
    SpeedFaults::sprite_tile = 0;
    shown &= shown - 1;  // the first sprite pixel left to the background
  }
  const uint64_t sm = shown * 0xFF;
  bg.index = (bg.index & ~sm) | (s_index & sm);
  // Dot 256 shows sprite 0 but starts no hit there.
  const uint64_t no_hit = d + n > 256 ? ~(0xFFull << (8 * (256 - d))) : ~0ull;
  const uint64_t hits = s0 & bg.opaque & window & spr_shown & no_hit;
  if (hits && p.can_s0hit && p.cur_has_s0) return __builtin_ctzll(hits) >> 3;
  return -1;
}

// The sprite counters and the sprite-0 hit pipeline through n dots: a hit
// at dot hit_at (or none, -1) enters the pipeline at that dot, and the
// pipeline steps once a dot as ppu_s0hit_latch_step steps it.
template <bool Whole>
PPU_INLINE void ppu_kernel_s0hit_steps(PpuKernelRegs& r, int n, int hit_at) {
  PpuState& p = ppu;
  // Counters of n or more count down by n; the others reach zero.
  const uint64_t far = ppu_slots_at_least(r.sx, uint32_t(n)) >> 7;
  r.sx = (r.sx - far * uint64_t(n)) & (far * 0xFF);
  if (__builtin_expect(hit_at >= 0, 0)) {
    for (int j = 0; j < n; ++j) {
      if (j == hit_at) {
        p.s0hit_pending1 = 1;
        p.can_s0hit = 0;
      }
      ppu_s0hit_latch_step(p);
    }
  } else if (Whole || n >= 3) {
    // No hit starts here, so whatever is in the pipeline has come out
    // after three steps.
    ppu_kernel_s0hit_settle(p);
  } else {
    for (int j = 0; j < n; ++j) ppu_s0hit_latch_step(p);
  }
}

// The output of a whole tile's eight dots d..d+7: their opaque flags, the
// colour pipeline's three older values and the first five new ones put out,
// the last four left in it; the shifters moved on by eight.
PPU_INLINE void ppu_kernel_out_tile(PpuKernelRegs& r, const PpuKernelRun& k, int d, const PpuKernelBgPixels& px) {
  uint16_t* const frame_row = r.frame_row;
  const uint16_t* const bg_out = k.pal->out;
  const uint8_t* const bg_colour = k.pal->colour;
  const uint16_t emph = r.emph;
  const uint8_t grey_mask = r.grey_mask;
  if (r.rc < 5) r.rc = 5;
  std::memcpy(r.opaque_row + d - 1, &px.opaque, 8);
  frame_row[d - 4] = uint16_t(emph + (r.color[2] & grey_mask));
  frame_row[d - 3] = uint16_t(emph + (r.color[1] & grey_mask));
  frame_row[d - 2] = uint16_t(emph + (r.color[0] & grey_mask));
  uint8_t at[8];
  std::memcpy(at, &px.index, 8);
  frame_row[d - 1] = bg_out[at[0]];
  frame_row[d] = bg_out[at[1]];
  frame_row[d + 1] = bg_out[at[2]];
  frame_row[d + 2] = bg_out[at[3]];
  frame_row[d + 3] = bg_out[at[4]];
  r.color[3] = bg_colour[at[4]];
  r.color[2] = bg_colour[at[5]];
  r.color[1] = bg_colour[at[6]];
  r.color[0] = bg_colour[at[7]];
  ppu_bg_shift8(r.l);
  ++SpeedCounters::sprite_tiles;
}

// The output of n dots d..d+n-1 inside one tile: their opaque flags among
// the tile's eight, the colour pipeline's three older values and the first
// n - 3 new ones put out (a new value goes out as the picture takes its
// colour: bg_out), the last four left in it; the shifters moved on by n.
// Dots 2 and 3 of a line put out no pixel.
template <bool Scrolled, bool M5>
PPU_INLINE void ppu_kernel_out_part(PpuKernelRegs& r, const PpuKernelRun& k, int d, int n, uint64_t window,
                                    PpuKernelBgPixels px) {
  uint16_t* const frame_row = r.frame_row;
  const uint16_t* const bg_out = k.pal->out;
  const uint8_t* const bg_colour = k.pal->colour;
  const uint16_t emph = r.emph;
  const uint8_t grey_mask = r.grey_mask;
  uint8_t &c0 = r.color[0], &c1 = r.color[1], &c2 = r.color[2], &c3 = r.color[3];
  if (r.rc < 5) r.rc = uint8_t(r.rc + n < 5 ? r.rc + n : 5);
  if (__builtin_expect(SpeedFaults::sprite_tile == 2, 0)) {
    SpeedFaults::sprite_tile = 0;
    px.opaque ^= uint64_t(1) << (8 * (n - 1));  // the last pixel's opaque flag wrong
  }
  // The opaque flags: the n dots' bytes of the tile's eight, the others as
  // they are (the tile's eight bytes lie inside the line).
  const int a = (d - 1) & 7;
  uint8_t* const tile_opaque = r.opaque_row + (d - 1 - a);
  uint64_t flags;
  std::memcpy(&flags, tile_opaque, 8);
  const uint64_t mine = window << (8 * a);
  flags = (flags & ~mine) | ((px.opaque << (8 * a)) & mine);
  std::memcpy(tile_opaque, &flags, 8);
  uint8_t at[8];
  std::memcpy(at, &px.index, 8);
  if (d >= 4) frame_row[d - 4] = uint16_t(emph + (c2 & grey_mask));
  if (n >= 2 && d >= 3) frame_row[d - 3] = uint16_t(emph + (c1 & grey_mask));
  if (n >= 3 && d >= 2) frame_row[d - 2] = uint16_t(emph + (c0 & grey_mask));
  for (int j = 3; j < n; ++j) frame_row[d - 4 + j] = bg_out[at[j - 3]];
  if (n >= 4) {
    c3 = bg_colour[at[n - 4]];
    c2 = bg_colour[at[n - 3]];
    c1 = bg_colour[at[n - 2]];
    c0 = bg_colour[at[n - 1]];
  } else {
    // Oldest value in the low byte; each new value pushes the oldest out.
    uint32_t held = uint32_t(c3) | uint32_t(c2) << 8 | uint32_t(c1) << 16 | uint32_t(c0) << 24;
    for (int j = 0; j < n; ++j) held = (held >> 8) | uint32_t(bg_colour[at[j]]) << 24;
    c3 = uint8_t(held);
    c2 = uint8_t(held >> 8);
    c1 = uint8_t(held >> 16);
    c0 = uint8_t(held >> 24);
  }
  PpuKernelLatches& l = r.l;
  const uint32_t fill_lo = (l.attr_latch & 1) ? 0xFFu : 0u, fill_hi = (l.attr_latch & 2) ? 0xFFu : 0u;
  const uint32_t ones = (1u << n) - 1;
  l.bg_lo = uint16_t(l.bg_lo << n);
  l.bg_hi = uint16_t((l.bg_hi << n) | ones);
  l.attr_lo = uint16_t((l.attr_lo << n) | (fill_lo & ones));
  l.attr_hi = uint16_t((l.attr_hi << n) | (fill_hi & ones));
  ++SpeedCounters::part_tiles;
}

// The picture side of n dots d..d+n-1 at once, sprites included, inside one
// tile's eight (no shifter reload between them). `Whole` is the case of all
// eight dots of a tile (past dot 8, or from dot 1 with neither layer clipped
// at the left edge).
template <bool Whole, bool Scrolled, bool M5>
PPU_INLINE void ppu_kernel_picture(PpuKernelRegs& r, PpuKernelRun& k, int d, int n) {
  if constexpr (Whole) n = 8;
  // The bytes of the dots at or left of dot 8 (whole tiles start past it).
  const uint64_t edge = Whole || d > 8 ? 0 : ~0ull >> (8 * (d - 1));
  const uint64_t bg_shown = r.show_bg8 ? ~0ull : ~edge, spr_shown = r.show_spr8 ? ~0ull : ~edge;
  PpuKernelBgPixels px = ppu_kernel_bg_pixels<Whole>(r, bg_shown);
  const uint64_t window = Whole ? ~0ull : ~0ull >> (64 - 8 * n);  // the bytes of the n dots
  const int hit_at = ppu_kernel_sprite_pixels<Whole, Scrolled, M5>(r, d, n, window, spr_shown, px);
  ppu_kernel_s0hit_steps<Whole>(r, n, hit_at);
  if constexpr (Whole) ppu_kernel_out_tile(r, k, d, px);
  else ppu_kernel_out_part<Scrolled, M5>(r, k, d, n, window, px);
}

// ---- Whole tiles

// How many whole tiles from here on (at most `most`) can show no sprite
// pixel: a slot with something in its shifters holds its pixels back while
// its counter stays at 8 or more through a tile, and the counters of such
// slots count down by 8 a tile.
PPU_INLINE int ppu_kernel_clear_count(const PpuKernelRegs& r, const PpuKernelRun& k, int most) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // Each slot's counter in whole tiles (below 32); 31 for empty shifters.
  if (!(r.slo | r.shi)) return most;
  const uint64_t empty = ppu_zero_slots(r.slo | r.shi) >> 7;
  uint64_t tiles = ((r.sx >> 3) & (0x1F * kOnes)) | (empty * 0x1F);
  // The least of them, halving the bytes looked at each step.
  auto least = [](uint64_t a, uint64_t b) __attribute__((always_inline)) {
    const uint64_t take_b = ((((a | kSlotTopBits) - b) & kSlotTopBits) >> 7) * 0xFF;  // a >= b
    return (b & take_b) | (a & ~take_b);
  };
  tiles = least(tiles, tiles >> 32);
  tiles = least(tiles, tiles >> 16);
  tiles = least(tiles, tiles >> 8);
  return std::min(most, int(tiles & 0xFF));
}

// How many whole tiles from here on (at most `most`) may be made as
// ppu_kernel_clear_tiles makes them with the sprite pixels laid over them
// after (ppu_kernel_sprite_overlay): all of them, but for those from the
// first where slot 0 shows a pixel while a sprite-0 hit may still start.
PPU_INLINE int ppu_kernel_overlay_count(const PpuKernelRegs& r, const PpuKernelRun& k, int most) {
  const PpuState& p = ppu;
  if (!(r.show_spr && p.can_s0hit && p.cur_has_s0) || !((r.slo | r.shi) & 0xFF)) return most;
  return std::min(most, int(r.sx & 0xFF) >> 3);
}

// n whole tiles from dot d at once (ppu_kernel_clear_tiles, the way their
// patterns are read chosen here), with the sprite pixels laid over them
// after where `over`.
template <bool M5>
PPU_INLINE void ppu_kernel_clear_stretch(PpuKernelRegs& r, PpuKernelRun& k, int d, int n, bool over) {
  const uint64_t sx_before = r.sx;
  const uint16_t bg_table = r.bg_table;
  const uint8_t* const* const w = &k.view->chr[bg_table >> 10];
  const bool flat = k.chr_direct && w[1] == w[0] + 0x400 && w[2] == w[0] + 0x800 && w[3] == w[0] + 0xC00;
  const bool slow = SpeedFaults::tile || SpeedFaults::tile_fetch == 1 || (r.watch && bg_table) || !r.show_bg;
  if (M5 && k.m5_mode == 2) {
    if (__builtin_expect(slow, 0)) ppu_kernel_clear_tiles<3, true>(r, d, n);
    else ppu_kernel_clear_tiles<3, false>(r, d, n);
  } else if (__builtin_expect(slow, 0)) {
    if (flat) ppu_kernel_clear_tiles<2, true>(r, d, n);
    else if (k.chr_direct) ppu_kernel_clear_tiles<1, true>(r, d, n);
    else ppu_kernel_clear_tiles<0, true>(r, d, n);
  } else if (flat) {
    ppu_kernel_clear_tiles<2, false>(r, d, n);
  } else if (k.chr_direct) {
    ppu_kernel_clear_tiles<1, false>(r, d, n);
  } else {
    ppu_kernel_clear_tiles<0, false>(r, d, n);
  }
  if (over) {
    uint8_t held[4] = {r.color[3], r.color[2], r.color[1], r.color[0]};
    ppu_kernel_sprite_overlay(8 * n, sx_before, r.slo, r.shi, ppu.spr_attr, r.show_spr, r.frame_row + d - 1,
                              r.opaque_row + d - 1, *k.pal, held);
    r.color[3] = held[0];
    r.color[2] = held[1];
    r.color[1] = held[2];
    r.color[0] = held[3];
  }
}

// The whole tiles of the dots d..e from d on (fetch phase 0): as many at
// once as can be, the others one by one. Returns the first dot left.
template <bool Scrolled, bool M5>
PPU_INLINE int ppu_kernel_whole_tiles(PpuKernelRegs& r, PpuKernelRun& k, int d, int e) {
  [[maybe_unused]] uint32_t m5_tiles = 0;
  if constexpr (M5) ppu_kernel_m5_tiles_begin(r, k, uint32_t(e - d + 1) >> 3);
  while (d + 7 <= e) {
    if (M5 && k.m5_mode == 0) {
      // The MMC5's reads one at a time.
      ppu_kernel_picture<true, Scrolled, M5>(r, k, d, 8);
      ppu_kernel_fetch_dots<M5>(r, k, d, 0, 8);
      d += 8;
      continue;
    }
    const int most = (e - d + 1) >> 3;
    int n = ppu_kernel_clear_count(r, k, most);
    // Past the tiles where no sprite pixel can show, the tiles up to the
    // first where a sprite-0 hit could start are made the same way, their
    // sprite pixels laid over them after.
    bool over = false;
    if (n < most) {
      const int reach = ppu_kernel_overlay_count(r, k, most);
      over = reach > n;
      if (over) n = reach;
    }
    if (n) {
      ppu_kernel_clear_stretch<M5>(r, k, d, n, over);
      d += 8 * n;
      m5_tiles += uint32_t(n);
      continue;
    }
    ppu_kernel_picture<true, Scrolled, M5>(r, k, d, 8);
    ppu_kernel_fetch_tile<M5>(r, k, d);
    d += 8;
    ++m5_tiles;
  }
  ppu_kernel_a12_tell(r.a12, r.a12_owed, uint8_t(SpeedFaults::tile_fetch == 2));
  if constexpr (M5) {
    if (k.m5_mode && m5_tiles) cart_mmc5_tiles_seen(m5_tiles, ppu_prev_column(r.v), r.l.par_chr);
  }
  return d;
}

// ---- A stretch of dots

// The rest of the tile the dots from d on start in (fetch phase a = (d - 1)
// & 7 above 0), up to e. Returns the first dot left.
template <bool Scrolled, bool M5>
PPU_INLINE int ppu_kernel_tile_rest(PpuKernelRegs& r, PpuKernelRun& k, int d, int e) {
  const int a = (d - 1) & 7;
  const int n = std::min(8 - a, e - d + 1);
  ppu_kernel_picture<false, Scrolled, M5>(r, k, d, n);
  // All but the first dot of a tile, with A12 low and a board that hears
  // each edge as it comes: what the fetches leave is what the whole tile's
  // leave, as the first dot only puts the name address on the bus, whose
  // low byte the second latches again.
  if constexpr (M5) {
    ppu_kernel_m5_part_begin(r, k, a, n);
    ppu_kernel_fetch_dots<M5>(r, k, d, a, n);
    k.m5_part_at = k.m5_part_end = 0;
  } else if (a == 1 && n == 7 && !r.fold_a12 && !(r.watch && r.a12)) {
    ppu_kernel_fetch_tile<M5>(r, k, d - 1);
  } else {
    ppu_kernel_fetch_dots<M5>(r, k, d, a, n);
  }
  return d + n;
}

// The dots d..e: the rest of the tile the stretch starts in, whole tiles,
// then the start of the tile it ends in.
template <bool Scrolled, bool M5>
PPU_INLINE void ppu_kernel_run_dots(PpuKernelRegs& r, PpuKernelRun& k, int d, int e) {
  if (((d - 1) & 7) != 0) d = ppu_kernel_tile_rest<Scrolled, M5>(r, k, d, e);
  // The line's first tile. With neither layer clipped at the left edge it
  // is a whole tile as any other but for its first three dots, which put
  // out no pixel: the whole-tile paths store the colour pipeline's three
  // older values there, over the line before's last three pixels, which
  // the run puts back (ppu_kernel_catch_up). Otherwise, and always on the
  // MMC5 (whose reads of that tile hold the scanline mark, which its whole
  // tiles do not take), its picture side goes as a part of one.
  if (d == 1 && e >= 8 && (M5 || !(r.show_bg8 && r.show_spr8 && !(r.fold_a12 && r.bg_table)))) {
    ppu_kernel_picture<false, Scrolled, M5>(r, k, 1, 8);
    if constexpr (M5) {
      // The MMC5's reads of the line's first tile, the scanline mark's
      // among them, made at once where the board can.
      ppu_kernel_m5_part_begin(r, k, 0, 8);
      ppu_kernel_fetch_dots<M5>(r, k, 1, 0, 8);
      k.m5_part_at = k.m5_part_end = 0;
    } else if (r.fold_a12) {
      // The MMC1 with the background on $1000 hears the tile's two A12
      // edges one by one, as the line's start told them before it came
      // into the run.
      ppu_kernel_fetch_dots<M5>(r, k, 1, 0, 8);
    } else {
      ppu_kernel_fetch_tile<M5>(r, k, 1);
    }
    d = 9;
  }
  d = ppu_kernel_whole_tiles<Scrolled, M5>(r, k, d, e);
  if (d <= e) {
    // The start of the tile the stretch ends in.
    const int n = e - d + 1;
    ppu_kernel_picture<false, Scrolled, M5>(r, k, d, n);
    if constexpr (M5) ppu_kernel_m5_part_begin(r, k, 0, n);
    ppu_kernel_fetch_dots<M5>(r, k, d, 0, n);
    if constexpr (M5) k.m5_part_at = k.m5_part_end = 0;
  }
}

// ---- The run

// The colours' emphasis and greyscale as $2001 writes inside a run move
// them. The fetches and the pixels' palette entries do not depend on them:
// once they move, the run puts out the plain entries (the set of no
// emphasis and no greyscale), and the columns each dot put out are given
// the state of their dot afterwards, a pass over the line's pixels in place
// of a split of the run at every move. A column put out before the run went
// plain holds emph + (entry & grey) already, which the pass leaves as is.
struct PpuKernelColours {
  struct Stretch {
    int16_t at;  // its first dot
    uint16_t emph;
    uint8_t grey_mask;
  };
  // A stretch starts at a dot of the run (a move at a dot a stretch already
  // starts at replaces it), and a run takes at most dots 0-256.
  static constexpr int kMax = 257;
  Stretch stretch[kMax];
  int count = 0;
  bool plain = false;
  // The state of the dots from `at` on, as the record holds it after what
  // the run made there.
  PPU_INLINE void note(PpuKernelRegs& r, PpuKernelRun& k, int at) {
    const PpuState& p = ppu;
    note_as(r, k, at, p.emphasis, p.greyscale);
  }
  // The same with the emphasis bits and greyscale bit given.
  PPU_INLINE void note_as(PpuKernelRegs& r, PpuKernelRun& k, int at, uint8_t emphasis, uint8_t greyscale) {
    const uint16_t emph = uint16_t(emphasis * 64);
    const uint8_t grey_mask = greyscale ? 0x30 : 0x3F;
    const Stretch& last = stretch[count - 1];
    if (emph == last.emph && grey_mask == last.grey_mask) return;
    if (!plain) {
      plain = true;
      r.emph = 0;
      r.grey_mask = 0x3F;
      k.pal = r.pal = &ppu_kernel_palette(0, 0x3F);
    }
    if (last.at == at) --count;  // a move at the same dot replaces it
    stretch[count++] = {int16_t(at), emph, grey_mask};
  }
  // Columns first..last as one state puts them out, eight at a time. A
  // column given a state once holds it when given it again (the emphasis
  // lies above the mask's bits), so the last eight of a stretch of eight or
  // more go as one block over the ones before; a shorter one, mostly the
  // single column a write's own dot puts out before its emphasis lands, a
  // column at a time.
  static PPU_INLINE void colour(uint16_t* row, int first, int last, uint16_t emph, uint8_t grey_mask) {
    if (last - first < 7) {
      for (int x = first; x <= last; ++x) row[x] = uint16_t(emph + (row[x] & grey_mask));
      return;
    }
    const __m128i e = _mm_set1_epi16(int16_t(emph));
    const __m128i m = _mm_set1_epi16(grey_mask);
    const auto block = [&](int x) __attribute__((always_inline)) {
      __m128i* const at = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(at, _mm_add_epi16(e, _mm_and_si128(_mm_loadu_si128(at), m)));
    };
    int x = first;
    for (; x + 7 <= last; x += 8) block(x);
    if (x <= last) block(last - 7);
  }
  // The pass over the columns the run's dots up to d_end put out (dot x
  // puts out column x - 4).
  void finish(const PpuKernelRegs& r, int d_end) const {
    if (!plain) return;
    uint16_t* const row = r.frame_row;
    // The lock-step check's own fault: the last stretch's first column left plain.
    const int late = SpeedFaults::mask_write == 3;
    if (__builtin_expect(late, 0)) SpeedFaults::mask_write = 0;
    for (int i = 0; i < count; ++i) {
      const uint16_t emph = stretch[i].emph;
      const uint8_t grey_mask = stretch[i].grey_mask;
      // The plain set's columns are as the run put them out.
      if (emph == 0 && grey_mask == 0x3F) continue;
      const int first = std::max(stretch[i].at, int16_t(4)) - 4 + (i == count - 1 ? late : 0);
      const int last = (i + 1 < count ? stretch[i + 1].at - 1 : d_end) - 4;
      colour(row, first, last, emph, grey_mask);
    }
    ++SpeedCounters::colour_passes;
  }
};

// The $2001 writes next on the record that are made in one step
// (PpuScrollMaker::mask_quick), one after another, as make() and the
// catch-up's loop below make them: each moves the emphasis and greyscale at
// its dot and again at the next, the open-bus latch's value and the decay
// clock's count; what else each sets (the latch's deadlines, the
// countdowns, the rendering records, which the rendering bits they keep
// leave as they were) is what the last one leaves, so it is set once, after
// the last. Nothing in the run reads any of it between them. False where
// the next event is something else.
PPU_INLINE bool ppu_kernel_mask_row(PpuScrollMaker& scroll, PpuKernelColours& colours, PpuKernelRegs& r,
                                    PpuKernelRun& k) {
  PpuState& p = ppu;
  if (scroll.land | scroll.mask_land | p.warmup | (SpeedFaults::mask_write == 2)) return false;
  const uint32_t shown = PpuScrollMaker::shown_bits();
  const uint32_t base = scroll.base;
  const int latest = scroll.last - 2;  // the countdowns over by the run's last dot
  const uint32_t first = ppu_reg_next;
  const uint8_t align = hw.align & 3;
  uint64_t clock = p.io_decay_clock;
  uint8_t io = p.io_bus;
  int counted = scroll.counted;
  uint8_t emphasis = p.emphasis, greyscale = p.greyscale, value = 0;
  uint32_t i = first;
  for (; i != ppu_reg_end; ++i) {
    const PpuRegWrite& w = ppu_reg_writes[i];
    const int at = int(w.at - base);
    if (at > latest || w.reg != PPU_REG_MASK || PpuScrollMaker::mask_bits(w.value) != shown) break;
    if (io) clock += uint32_t(at - 1 - counted);
    counted = at - 1;
    io = value = w.value;
    // At its dot: what the write sets at once (ppu_mask_write_now).
    ppu_mask_colours_now(emphasis, greyscale, value, w.bus, align);
    colours.note_as(r, k, at, emphasis, greyscale);
    // At the next: the whole value's.
    int land = at + 1;
    if (__builtin_expect(SpeedFaults::mask_write == 6, 0) && (value >> 5 != emphasis || (value & 1) != greyscale)) {
      SpeedFaults::mask_write = 0;
      ++land;  // the lock-step check's own fault: a landing that moves the colours made a dot late
    }
    emphasis = uint8_t(value >> 5);
    greyscale = value & 1;
    colours.note_as(r, k, land, emphasis, greyscale);
  }
  const uint32_t made = i - first;
  if (!made) return false;
  ppu_reg_next = i;
  scroll.take_next();
  scroll.counted = counted;
  p.io_decay_clock = clock;
  ppu_port_write(value);
  p.w2001_was_rendering = ppu_rendering();
  p.instant_bg = p.show_bg;
  p.instant_spr = p.show_spr;
  p.emphasis = emphasis;
  p.greyscale = greyscale;
  p.w2001_value = value;
  p.w2001_delay = p.w2001_oam_delay = p.w2001_emph_delay = 0;
  SpeedCounters::mask_kernel_writes += made;
  SpeedCounters::mask_quick_counts += made;
  SpeedCounters::mask_rows += 1;
  return true;
}

// The catch-up of the dots d..d_end: with `Scrolled`, the catch-up's
// register writes inside the run (PpuScrollMaker) at their own dots, the
// run split only where fine x or the background table moves and the colours
// given their emphasis and greyscale by PpuKernelColours; without, the dots
// in one stretch.
template <bool Scrolled, bool M5>
PPU_INLINE void ppu_kernel_catch_up(PpuKernelRegs& r, PpuKernelRun& k, int d, int d_end, uint32_t pairs) {
  PpuState& p = ppu;
  // A run from dot 1 may store before the line's first pixel
  // (ppu_kernel_run_dots): the line before's last three pixels are kept and
  // put back.
  uint16_t edge_kept[3];
  if (d == 1) std::memcpy(edge_kept, r.frame_row - 3, sizeof edge_kept);
  if constexpr (!Scrolled) {
    ppu_kernel_run_dots<Scrolled, M5>(r, k, d, d_end);
    if (p.io_bus) p.io_decay_clock += pairs;
  } else {
    PpuScrollMaker scroll{uint32_t(p.scanline) * 341u, d - 1, d_end};
    PpuKernelColours colours;
    colours.stretch[colours.count++] = {int16_t(d), r.emph, r.grey_mask};
    int from = d;  // the first dot whose picture is not made yet
    for (int at = scroll.next_event(); at <= d_end; at = scroll.next_event()) {
      if (ppu_kernel_mask_row(scroll, colours, r, k)) continue;
      scroll.make(at);
      const uint16_t bg_table = uint16_t(p.bg_table << 12);
      if (p.fine_x != r.fine_x || bg_table != r.bg_table) {
        // The lock-step check's own fault: a table change a dot late.
        const int late = bg_table != r.bg_table && SpeedFaults::ctrl_write == 2 && at < d_end;
        if (__builtin_expect(late, 0)) SpeedFaults::ctrl_write = 0;
        if (at + late > from) ppu_kernel_run_dots<Scrolled, M5>(r, k, from, at - 1 + late);
        from = at + late;
        r.fine_x = p.fine_x;
        r.bg_table = bg_table;
        k.bg_a12 = uint8_t(bg_table >> 12);
      }
      colours.note(r, k, at);
      // A $2001 countdown made in one step lands at the next dot, which
      // nothing else in the run reads before: noted here, not by another
      // turn of the loop.
      if (scroll.mask_final && scroll.mask_land == at + 1) {
        scroll.mask_final_land();
        colours.note(r, k, at + 1);
      }
    }
    ppu_kernel_run_dots<Scrolled, M5>(r, k, from, d_end);
    colours.finish(r, d_end);
    scroll.finish(d_end);
  }
  if (d == 1) std::memcpy(r.frame_row - 3, edge_kept, sizeof edge_kept);
}

// Takes the record's pipelines and what the run reads into `r` and `k`.
// What the run reads and does not move is made once, in `r`, and read from
// there by the run and the whole tiles alike: copies in locals beside it
// were one more set of stores at every run.
template <bool M5>
PPU_INLINE void ppu_kernel_run_begin(PpuKernelRegs& r, PpuKernelRun& k, PpuKernelView& m5_view) {
  const PpuState& p = ppu;
  const int line = p.scanline;
  std::memcpy(&r.l, ppu_kernel_latches(ppu), sizeof r.l);
  std::memcpy(r.color, p.color, sizeof r.color);
  r.v = p.v;
  r.vbus = p.vbus;
  r.octal = p.octal_latch;
  r.rc = p.render_count;
  r.a12_owed = false;
  r.m5_index = 0;
  std::memcpy(&r.sx, p.spr_x, 8);
  std::memcpy(&r.slo, p.spr_lo, 8);
  std::memcpy(&r.shi, p.spr_hi, 8);
  r.show_bg = p.show_bg;
  r.fine_x = p.fine_x;
  r.bg_table = uint16_t(p.bg_table << 12);
  r.emph = uint16_t(p.emphasis * 64);
  r.grey_mask = p.greyscale ? 0x30 : 0x3F;
  r.watch = cart.watches_ppu_bus != 0;
  r.watch_at = speed_mmc3_counter();  // the board times A12's edges
  r.frame_row = &ppu_frame[line * PPU_WIDTH];
  r.opaque_row = &ppu_bg_opaque_map[line * PPU_WIDTH];
  r.show_spr = p.show_spr;
  r.show_bg8 = p.show_bg8;
  r.show_spr8 = p.show_spr8;
  // The palette entries as the colour pipeline holds them and as the
  // picture takes them, for the paths that take several dots at once:
  // nothing can write the palette while the kernel runs.
  k.pal = r.pal = &ppu_kernel_palette(r.emph, r.grey_mask);
  r.a12 = cart.regs.a12;
  k.bg_a12 = uint8_t(r.bg_table >> 12);
  // The MMC5's memory for the run, and its view as the fetches take it: the
  // nametable pages, and the pattern windows of the background in a frame
  // or of every fetch outside one, chosen before each stretch of whole
  // tiles (ppu_kernel_m5_tiles_begin).
  const Mmc5LineView& m5_lines = M5 ? cart_mmc5_line_view() : kMmc5NoView;
  bool direct = true;
  if constexpr (M5) {
    m5_view = ppu_kernel_mmc5_view(m5_lines, m5_lines.bg);
    k.view = &m5_view;
  } else {
    k.view = &ppu_kernel_view(&direct);
  }
  k.chr_direct = direct;
  k.m5_view = &m5_view;
  r.view = k.view;
  k.m5_lines = r.m5_lines = &m5_lines;
  k.m5_mode = 0;
  k.m5_part_at = k.m5_part_end = 0;
  // The MMC1 follows A12 by its level alone: it records it and works out
  // its banks again, and of those only the PRG and PRG-RAM banks follow A12
  // (never CHR or mirroring, which the fetches read). Nothing outside the
  // PPU can look at them inside a run: a run holds no CPU cycle, a batch
  // ends at every CPU access to the board other than a program-ROM read,
  // and the deferral takes the MMC1 only without the outer PRG bank that
  // A12 would select (board_allows_deferral). So inside whole-tile fetches
  // its changes are folded: a12 holds the level it would have been told of
  // last, and the board hears of it once (ppu_kernel_a12_tell) before the
  // next dot-by-dot fetch and at the end of the run.
  r.fold_a12 = r.watch && !r.watch_at && (cart.mapper == 1 || cart.mapper == 155);
}

// Puts the pipelines back into the record at dot d_end.
PPU_INLINE void ppu_kernel_run_end(const PpuKernelRegs& r, const PpuKernelRun& k, int d_end, uint32_t pairs) {
  PpuState& p = ppu;
  p.dot = uint16_t(d_end);
  p.v = r.v;
  p.vbus = r.vbus;
  std::memcpy(ppu_kernel_latches(p), &r.l, sizeof r.l);  // the commit byte as it came: none
  p.octal_latch = r.octal;
  std::memcpy(p.color, r.color, sizeof r.color);
  p.render_count = r.rc;
  std::memcpy(p.spr_x, &r.sx, 8);
  std::memcpy(p.spr_lo, &r.slo, 8);
  std::memcpy(p.spr_hi, &r.shi, 8);
  ppu_kernel_port_rest(d_end);
  SpeedCounters::kernel_dots += pairs;
  if (__builtin_expect(SpeedFaults::kernel, 0)) {
    SpeedFaults::kernel = 0;
    p.dot = uint16_t(p.dot + 1);  // one dot's work dropped
  }
}

// Runs `pairs` dot + latch steps from dot ppu.dot + 1 on; the line is visible
// and the last dot is at most 256. A run from dot 1 (lines 1-239) takes the
// line's first tile whole; its caller makes dot 1's register snapshot. Dot
// 256 is a plain fetch dot (the high plane of the line's last tile, which
// lands past its pixels) but for its OAM step (ppu_kernel_oam_edge) and a
// sprite-0 hit, which cannot start there; its pixel goes out at dot 259,
// with the line end's.
// `Scrolled`: the catch-up's scroll writes may come inside the run (the
// caller has seen one before its last dot); without, the run makes none.
// `M5`: the board is the MMC5, whose reads the run makes or tells it
// (console/boards/mmc5_lines.h).
template <bool Scrolled = false, bool M5 = false>
inline void ppu_kernel_run(uint32_t pairs) {
  PpuState& p = ppu;
  const int line = p.scanline;
  const int d = p.dot + 1;
  const int d_end = p.dot + int(pairs);
  PpuKernelRegs r;
  PpuKernelRun k;
  [[maybe_unused]] PpuKernelView m5_view;
  [[maybe_unused]] uint8_t m5_part[4];
  k.m5_part = m5_part;
  ppu_kernel_run_begin<M5>(r, k, m5_view);
  p.skipped_dot = 0;  // only ever set at line 0, dot 1, and cleared at dot 2
  // Sprite evaluation, on the record.
  if (d == 1) {
    ppu_kernel_oam_edge<1>();
    ppu_kernel_oam(2, std::min(d_end, 255));
  } else {
    ppu_kernel_oam(d, std::min(d_end, 255));
  }
  if (d_end == 256) ppu_kernel_oam_edge<256>();
  if constexpr (M5) ppu_kernel_mmc5_start(line, d, d_end);
  ppu_kernel_catch_up<Scrolled, M5>(r, k, d, d_end, pairs);
  if constexpr (M5) ppu_kernel_mmc5_end(line, d, d_end);
  ppu_kernel_run_end(r, k, d_end, pairs);
}
