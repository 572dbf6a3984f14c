// PPU core and timing: the state record, power-on, the dot counter with the
// vertical-blank and sprite-0 pipelines, the order of work inside the dot and
// latch steps (full and quiet paths), the frame write, the state text and the
// state hash.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_bg_latch.h"
#include "console/ppu_fast.h"
#include "console/ppu_internal.h"
#include "console/ppu_io.h"
#include "console/ppu_kernel.h"
#include "console/ppu_kernel_line.h"
#include "console/ppu_kernel_pre.h"
#include "console/ppu_sprites.h"
#include "console/speed.h"
#include "console/trace.h"

PpuState ppu;
uint16_t ppu_frame[PPU_WIDTH * PPU_HEIGHT];
PpuLineSnapshot ppu_line_snapshots[PPU_HEIGHT];
uint8_t ppu_bg_opaque_map[PPU_WIDTH * PPU_HEIGHT];
uint16_t ppu_byte_picture[PPU_WIDTH * PPU_HEIGHT];
uint8_t ppu_byte_picture_enabled;
uint16_t ppu_byte_line[4];
uint8_t ppu_path_choice;
uint8_t ppu_io_idle;
uint16_t ppu_hook_line = 0xFFFF;
PpuBusObserver ppu_bus_observer;

// The light sense lives with the machine interface, which may be absent from
// a link that only needs the picture unit (unit tests, the bench); a weak
// reference lets those links leave it out.
extern void cpu_zapper_sense_pixel(int x, int y, uint16_t pixel) __attribute__((weak));

namespace {

const uint8_t kPowerOnPalette[32] = {
    0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x20, 0x00, 0x08, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};

// What a dot of a rendering line does, by dot number: one table look-up in
// place of a chain of range comparisons.
enum : uint8_t {
  kDotBgFetch = 1,    // 1-256 and 321-336: background fetch cycle
  kDotIdleFetch = 2,  // 0 and 337-340: the extra nametable fetches
  kDotPixel = 4,      // 1-256: multiplexer and sprite shifters
  kDotFrame = 8,      // 4-259: the frame write, three dots behind the multiplexer
  kDotShift = 16,     // 1-257 and 321-336: background shifters (latch half)
  kDotOam2Reset = 32, // 63, 255, 339: secondary OAM index reset armed
};

constexpr uint8_t ppu_dot_kind(int d) {
  uint8_t k = 0;
  if ((d >= 1 && d <= 256) || (d >= 321 && d <= 336)) k |= kDotBgFetch;
  else if (d == 0 || d >= 337) k |= kDotIdleFetch;
  if (d >= 1 && d <= 256) k |= kDotPixel;
  if (d >= 4 && d <= 259) k |= kDotFrame;
  if ((d >= 1 && d <= 257) || (d >= 321 && d <= 336)) k |= kDotShift;
  if (d == 63 || d == 255 || d == 339) k |= kDotOam2Reset;
  return k;
}

struct PpuDotKinds {
  uint8_t kind[341];
  constexpr PpuDotKinds() : kind() {
    for (int d = 0; d < 341; ++d) kind[d] = ppu_dot_kind(d);
  }
};
constexpr PpuDotKinds kDotKinds;

// The chains of the register interface are idle at 0, 1, 0, 1, 0; the quiet
// path may run only while nothing is pending anywhere.
bool ppu_quiet_possible() {
  // Rendering on is by far the most frequent answer: decided first.
  if (ppu.show_bg | ppu.show_spr) return false;
  if (ppu_pal_refresh_line()) return false;
  const PpuState& p = ppu;
  uint8_t busy = p.rl[0] | p.rl[2] | p.rl[4] | p.wl[0] | p.wl[2] | p.wl[4] | p.tstep_latch | p.db_par |
                 p.wr_ale | p.rd_ale | p.pd_rb | p.wr_sr | p.rd_sr | p.commit | p.palc_v_left |
                 p.palc_disabled | p.oamc_disabled_now | p.oamc_disabled | p.w2006_delay | p.w2005_delay |
                 p.w2001_emph_delay | p.w2001_oam_delay | p.w2001_delay | p.skipped_dot | p.instant_spr |
                 p.instant_bg | p.eval_spr | p.eval_bg | p.show_spr | p.show_bg;
  return busy == 0 && p.rl[1] && p.rl[3] && p.wl[1] && p.wl[3];
}

// Advances the dot and the line, then runs the fixed events of the new
// position and the dot half of the vertical-blank pipeline.
template <bool Steady>
PPU_INLINE void ppu_dot_counter() {
  if (zapper.port) zapper.dot_clock += 1;
  const int pre = ppu_prerender_line_of<Steady>();
  if (++ppu.dot > 340) {
    ppu.dot = 0;
    if (ppu.scanline == 240 && extra_lines.line < extra_lines.scanlines) {
      extra_lines.active = 1;
      extra_lines.line += 1;
    } else {
      extra_lines.line = 0;
      extra_lines.active = 0;
      ppu.scanline = ppu.scanline == pre ? 0 : uint16_t(ppu.scanline + 1);
      if (ppu.scanline == ppu_hook_line) {
        run_flags.leave_run = 1;
        run_flags.hook_line_reached = 1;
      }
    }
  }
  const int line = ppu.scanline;
  const int d = ppu.dot;
  if (line == 241) {
    if (d == 0) {
      ppu.vblank_pending = 1;
    } else if (d == 1) {
      run_flags.frame_done = 1;
      run_flags.leave_run = 1;
    }
  } else if (line == pre && d == 1) {
    ppu.warmup = 0;  // the internal reset signal ends with the vertical blank
    ppu.vblank = 0;
    ppu.s0hit = 0;
    ppu.can_s0hit = 1;
    ppu.overflow = 0;
    ppu.s0hit_late = 0;
  } else if (d == 340 && line == pre - 1) {  // the last vertical-blank line
    ppu.odd_frame ^= 1;
  }
  ppu.vset_latch1 = !ppu.vset;
  if (ppu.vset && !ppu.vset_latch2) ppu.vblank = 1;
  if (ppu.read2002) {
    ppu.read2002 = 0;
    ppu.vblank = 0;
  }
  ppu.overflow_late = ppu.overflow;
}

inline void ppu_latch_pipelines() {
  ppu.vset = ppu.vblank_pending;
  ppu.vset_latch2 = !ppu.vset_latch1;
  ppu.vblank_pending = 0;
  ppu_s0hit_latch_step(ppu);
}

inline void ppu_write_snapshot() {
  PpuLineSnapshot& s = ppu_line_snapshots[ppu.scanline];
  s.v = ppu.v;
  s.fine_x = ppu.fine_x;
  s.control = uint8_t(ppu.sprite16 * 32 + ppu.bg_table * 16 + ppu.sprite_table * 8);
  s.mask = uint8_t(ppu.emphasis * 32 + ppu.show_spr * 16 + ppu.show_bg * 8 + ppu.show_spr8 * 4 +
                   ppu.show_bg8 * 2 + ppu.greyscale);
  s.zero = 0;
}

inline void ppu_shift_colors() {
  ppu.color[3] = ppu.color[2];
  ppu.color[2] = ppu.color[1];
  ppu.color[1] = ppu.color[0];
  if (ppu_byte_picture_enabled) {
    ppu_byte_line[3] = ppu_byte_line[2];
    ppu_byte_line[2] = ppu_byte_line[1];
    ppu_byte_line[1] = ppu_byte_line[0];
  }
}

// Visible lines, dots 4-259: the pixel the multiplexer drew three dots ago.
template <bool Steady>
inline void ppu_frame_write() {
  const int x = ppu.dot - 4;
  const int y = ppu.scanline;
  assert(x >= 0 && x < PPU_WIDTH && y >= 0 && y < PPU_HEIGHT);
  uint8_t e = ppu.emphasis;
  if (!Steady && region.pal) e = uint8_t((e & 4) | ((e & 1) << 1) | ((e >> 1) & 1));  // red and green swap on PAL
  const uint8_t c = ppu.greyscale ? uint8_t(ppu.color[3] & 0x30) : ppu.color[3];
  const uint16_t value = uint16_t(e * 64 + c);
  ppu_frame[y * PPU_WIDTH + x] = value;
  if (ppu_byte_picture_enabled) ppu_byte_picture[y * PPU_WIDTH + x] = ppu_byte_line[3];
  if (zapper.port && cpu_zapper_sense_pixel) cpu_zapper_sense_pixel(x, y, value);
}

PPU_INLINE void ppu_quiet_dot() {
  ppu_dot_counter<false>();
  ppu.blnk_latch = 1;
  ppu.rd = 0;
  ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00;
  cart_ppu_read_strobe(0);
  ppu.oam_latch = ppu.oam_buffer;
  ppu.ale = 0;
  ppu.copy_v = 0;
  if (ppu.oam2_reset) --ppu.oam2_reset;
  const int line = ppu.scanline;
  const int d = ppu.dot;
  const bool visible = line < 240;
  const bool rline = visible || line == ppu_prerender_line();
  if (rline && d >= 257) {
    ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
    if (d <= 320) ppu.cur_has_s0 = ppu.next_has_s0;
    if (d == 339) std::memset(ppu.spr_x, 0, sizeof ppu.spr_x);
  }
  ppu.render_count = 0;
  ppu.vbus = ppu.v;
  ppu_shift_colors();
  if (rline && d >= 1 && d <= 256) {
    if (visible) {
      if (d == 1) ppu_write_snapshot();
      ppu_bg_opaque_map[line * PPU_WIDTH + d - 1] = 0;
      ppu.color[0] = ppu_backdrop_value();
      if (ppu_byte_picture_enabled)
        ppu_byte_line[0] = uint16_t(ppu.emphasis * 64 + (ppu.greyscale ? ppu.color[0] & 0x30 : ppu.color[0]));
    }
    uint64_t x;
    std::memcpy(&x, ppu.spr_x, 8);
    x -= (kSlotTopBits & ~ppu_zero_slots(x)) >> 7;  // each running counter counts down
    std::memcpy(ppu.spr_x, &x, 8);
  }
  if (visible && d >= 4 && d <= 259) ppu_frame_write<false>();
  ppu_decay_tick();
}

// Whether the dot step may take its steady variant (see ppu_internal.h),
// but for a $2001 countdown.
inline bool ppu_dot_is_steady_but_mask() {
  const PpuState& p = ppu;
  return !region.pal && ppu_io_idle &&
         !(p.w2005_delay | p.w2006_delay | p.oamc_pending | p.oamc_disabled | p.oamc_disabled_now |
           p.palc_disabled | p.palc_v_left);
}
// Whether it may.
inline bool ppu_dot_is_steady() {
  const PpuState& p = ppu;
  return ppu_dot_is_steady_but_mask() && !(p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay);
}

// Whether the dots ahead are steady but for a $2001 countdown whose end
// leaves the rendering bits as they are (an emphasis or greyscale write's),
// which a whole line end steps through (ppu_line_end_whole_scrolled).
inline bool ppu_line_end_mask_ok() {
  const PpuState& p = ppu;
  if (ppu_path_choice != 2 || !ppu_rendering() || !ppu_dot_is_steady_but_mask()) return false;
  const uint8_t v = p.w2001_value;
  return !p.w2001_delay || (((v >> 1) & 1) == p.show_bg8 && ((v >> 2) & 1) == p.show_spr8 &&
                            ((v >> 3) & 1) == p.show_bg && ((v >> 4) & 1) == p.show_spr);
}

// Whether the next dot step is the last of a $2005 write's countdown and the
// only thing it waits on: once the write is done there, the dot is a steady one.
inline bool ppu_w2005_lands_steady() {
  const PpuState& p = ppu;
  return p.w2005_delay == 1 && ppu_path_choice == 2 && ppu_rendering() && !region.pal && ppu_io_idle &&
         !(p.w2006_delay | p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay | p.oamc_pending |
           p.oamc_disabled | p.oamc_disabled_now | p.palc_disabled | p.palc_v_left);
}

template <bool Steady>
PPU_INLINE void ppu_full_dot() {
  // The rendering bits change only in the $2001 countdown (step 12): up to
  // there they are the ones read here.
  const uint8_t bg0 = ppu.show_bg;
  const uint8_t spr0 = ppu.show_spr;
  const bool rendering0 = (bg0 | spr0) != 0;
  const int pre = ppu_prerender_line_of<Steady>();

  if (!Steady && ppu.w2005_delay) ppu_countdown_2005();

  if (rendering0 && ppu.render_count >= 1 && (ppu.scanline < 240 || ppu.scanline == pre)) {
    const int d = ppu.dot;  // before the increment
    if (d == 256) ppu_increment_y();
    else if (d == 257) ppu.v = uint16_t((ppu.v & 0x7BE0) | (ppu.t & 0x041F));
    else if (ppu.scanline == pre && d >= 280 && d <= 304) ppu.v = uint16_t((ppu.t & 0x7BE0) | (ppu.v & 0x041F));
  }

  ppu_dot_counter<Steady>();
  if ((Steady || !region.pal) && ppu.scanline == 0) {
    // The skip is decided at a fixed point of the PPU clock and responds to
    // a $2001 enable three dots after the write at every alignment. The
    // rendering bits themselves follow two dots after the write except at
    // alignment 2, so elsewhere the decision uses them as the previous dot
    // sampled them (eval_bg/eval_spr still hold that sample here).
    const bool skip_sees_rendering = (hw.align & 3) == 2 ? rendering0 : (ppu.eval_bg | ppu.eval_spr) != 0;
    if (ppu.dot == 0 && ppu.odd_frame && skip_sees_rendering) {
      ppu.dot = 1;
      ppu.skipped_dot = 1;
    } else if (ppu.dot == 2) {
      ppu.skipped_dot = 0;
    }
  }

  const int line = ppu.scanline;
  const int d = ppu.dot;
  const bool visible = line < 240;
  const bool rline = visible || line == pre;
  const uint8_t kind = kDotKinds.kind[d];

  if (visible && d == 1) ppu_write_snapshot();
  // The 2C02 starts the frame's OAM walk at OAMADDR: left at 8 or more, the
  // eight-byte row it points into is copied over sprites 0 and 1. The PAL
  // 2C07 does not.
  if (line == pre && d == 1 && rendering0 && ppu.oam_addr >= 8 && (Steady || !region.pal))
    std::memcpy(ppu.oam, &ppu.oam[ppu.oam_addr & 0xF8], 8);
  if (hw.align != 1) {
    ppu.eval_bg = bg0;
    ppu.eval_spr = spr0;
  }
  ppu_io_dot_half<Steady>(!rendering0 || (line >= 240 && line < pre));

  ppu.oam_latch = ppu.oam_buffer;
  ppu.copy_v = 0;
  if (!Steady && ppu.w2006_delay) ppu_countdown_2006();
  if (ppu.oam2_reset) --ppu.oam2_reset;

  if (rline) {
    if (!Steady && (ppu.instant_bg | ppu.instant_spr) && ppu.oamc_pending &&
        !(ppu.w2001_delay && !(ppu.w2001_value & 0x18)))
      ppu_oam_corruption_complete();
    const bool is_pre = line == pre;
    if (d <= 64) {
      ppu_oam2_clear<Steady>(is_pre);
    } else if (d <= 256) {
      ppu_sprite_eval<Steady>(is_pre);
    } else if (d <= 320) {
      ppu_sprite_fetch<Steady>();
    } else {
      if (!Steady && (ppu.oamc_disabled | ppu.oamc_disabled_now)) ppu_oam_corruption_arm(ppu.oam2_addr);
      ppu.oam_buffer_in = rendering0 ? ppu.oam2[ppu.oam2_addr & 31] : ppu.oam[ppu.oam_addr];
      if (d == 339 && !rendering0) std::memset(ppu.spr_x, 0, sizeof ppu.spr_x);
    }
    if ((ppu.eval_bg | ppu.eval_spr) && (kind & kDotOam2Reset)) ppu.oam2_reset = 3;
  } else if (ppu_refresh_line<Steady>()) {
    if (d <= 64) ppu_oam2_clear<false>(false);
    else if (d <= 256) ppu_sprite_eval<false>(false);
    else if (d <= 320) ppu.oam_addr = 0;
  }

  if (hw.align == 1) {
    ppu.eval_bg = ppu.show_bg;
    ppu.eval_spr = ppu.show_spr;
  }
  if (rendering0) {
    if (ppu.render_count < 5) ++ppu.render_count;
    // Outside the rendering lines the PPU drives v onto its address bus even
    // with rendering on, as it does with rendering off: a board watching A12
    // sees the bus fall after the last fetch of the frame, not hold it
    // through the whole vertical blank.
    if (line >= 240 && line < pre) ppu.vbus = ppu.v;
  } else {
    ppu.vbus = ppu.v;
    ppu.render_count = 0;
  }
  if (!Steady && (ppu.w2001_delay | ppu.w2001_oam_delay | ppu.w2001_emph_delay)) ppu_countdowns_2001();
  ppu_shift_colors();

  // The rendering bits gate the fetches only; the multiplexer and the frame
  // write run on every visible line so that a line drawn with rendering off
  // still shows the backdrop, and every column 0-255 is written.
  if ((rline || (line == 240 && d == 0)) && (ppu.eval_bg | ppu.eval_spr)) {
    if (kind & kDotBgFetch) ppu_bg_fetch();
    else if (kind & kDotIdleFetch) ppu_idle_fetch<Steady>();
  }
  if (rline && (kind & kDotPixel)) {
    if (visible) ppu_pixel_mux<Steady>();
    ppu_sprite_shift();
  }
  if (visible && (kind & kDotFrame)) ppu_frame_write<Steady>();

  if (ppu.pd_rb) {
    ppu.read_buffer = ppu_bus_read();
    if (ppu.ale) ppu.octal_latch = uint8_t(ppu.vbus);
  }
  ppu_decay_tick();
}

PPU_INLINE void ppu_quiet_latch() {
  ppu_oam2_reset_latch_step(ppu.oam2_reset, ppu.oam2_addr, ppu.oam2_full);
  ppu_latch_pipelines();
  ppu.ale = 0;
  ppu.wr = 0;
}

template <bool Steady>
PPU_INLINE void ppu_full_latch() {
  const int line = ppu.scanline;
  const int d = ppu.dot;
  if ((line < 240 || line == ppu_prerender_line_of<Steady>()) && ppu_rendering() && (kDotKinds.kind[d] & kDotShift))
    ppu_bg_shift(ppu);

  ppu_oam2_reset_latch_step(ppu.oam2_reset, ppu.oam2_addr, ppu.oam2_full);

  if (const uint8_t c = ppu.commit) {
    ppu.commit = 0;
    // The sprite fetches (dots 256-320) latch the sprite's tile number.
    const uint8_t name = (d >= 256 && d <= 320) ? ppu.load_tile : uint8_t(ppu.vbus);
    ppu_bg_latch(ppu, c, name, ppu.v);
  }

  if (ppu.eval_bg | ppu.eval_spr | ppu_rendering() || ppu_refresh_line<Steady>()) ppu.oam_buffer = ppu.oam_buffer_in;
  ppu_latch_pipelines();
  ppu_io_latch_half<Steady>();
}

// Dot steps from position `here` (line * 341 + dot) up to and including the
// one that lands on (line, dot), in the NTSC frame of 262 lines: a landing at
// `here` itself is a whole frame away.
static int ppu_steps_until(int here, int line, int dot) {
  constexpr int kFrame = 262 * 341;
  const int k = (line * 341 + dot - here) % kFrame;
  return k <= 0 ? k + kFrame : k;
}

// One quiet dot and latch pair, with rendering off and nothing pending, only
// moves the position, draws the backdrop on the visible lines, counts the
// sprite x counters down, takes the OAM byte in at the line end and ages the
// open bus; everything else it sets is already set once the pipelines are
// still. So a stretch of pairs is taken in one move, line by line, up to the
// first landing that does more: the vertical blank's start (241, 0-1), the
// pre-render line's dot 1, the hook line, a bit of the open bus decaying, or
// (while the colours in flight are not the backdrop) the next drawn dot.
// Returns the pairs taken; 0 when the state is not still, and the caller
// steps one pair by the per-dot path and asks again.
//
// A quiet dot reads no memory: the board sees only the read strobe held off
// and v's address on the bus. So a board with its own nametable or pattern
// wiring (VRC6, Namco 163, MMC5, the disk system...) takes the skip as long
// as it hears neither anew (cart_ppu_quiet_unheard): of the boards that
// watch the address only those that take the level the bus already holds as
// nothing new (MMC1, the MMC3 family) may go without hearing it.
static bool ppu_quiet_board_ok() {
  switch (cart.mapper) {
    case 1: case 4: case 118: case 119: case 155:
      return true;
    default:
      return !cart.watches_ppu_bus && cart_ppu_quiet_unheard();
  }
}

__attribute__((noinline)) uint32_t ppu_quiet_skip(uint32_t pairs) {
  const PpuState& p = ppu;
  const uint8_t bd = ppu_backdrop_value();
  const bool still = !region.pal && !(extra_lines.scanlines | extra_lines.line | extra_lines.active) &&
                     !zapper.port && !ppu_byte_picture_enabled && ppu_quiet_board_ok() &&
                     p.oam2_reset == 0 && !(p.s0hit_pending1 | p.s0hit_pending2) && p.s0hit_late == p.s0hit &&
                     !(p.vset | p.vset_latch2 | p.vblank_pending | p.read2002) && p.vset_latch1 == 1 &&
                     p.overflow_late == p.overflow && p.blnk_latch == 1 &&
                     !(p.rd | p.ale | p.wr | p.copy_v | p.render_count) && p.vbus == p.v &&
                     p.pal_enable == ((p.v & 0x3F00) == 0x3F00) && p.oam_latch == p.oam_buffer &&
                     p.color[0] == p.color[1] && p.color[1] == p.color[2] && p.color[2] == p.color[3] &&
                     (!cart.watches_ppu_bus || cart.regs.a12 == ((p.v >> 12) & 1));
  if (!still) return 0;
  const int here = p.scanline * 341 + p.dot;
  auto until = [here](int line, int dot) { return ppu_steps_until(here, line, dot); };
  int room = std::min({until(241, 0), until(241, 1), until(261, 1)});
  if (ppu_hook_line < 262) room = std::min(room, until(ppu_hook_line, 0));
  if (p.color[0] != bd) {
    // The first drawn dot (1-259 of a visible line) would bring the
    // backdrop into the colours in flight: dot by dot from there.
    const int first = p.scanline < 240 && p.dot < 259 ? 1 : until(p.scanline < 239 ? p.scanline + 1 : 0, 1);
    room = std::min(room, first);
  }
  uint32_t k = std::min<uint32_t>(pairs, uint32_t(room - 1));
  if (p.io_bus && p.io_decay_next - p.io_decay_clock <= k) k = uint32_t(p.io_decay_next - p.io_decay_clock - 1);
  if (k == 0) return 0;

  const uint16_t pixel = uint16_t(p.emphasis * 64 + (p.greyscale ? bd & 0x30 : bd));
  int line = p.scanline;
  int dot = p.dot;
  for (uint32_t left = k; left;) {
    if (dot == 340) {
      line = line == 261 ? 0 : line + 1;
      dot = -1;
      ppu.scanline = uint16_t(line);  // the line snapshot reads it
    }
    // Landings a..b on this line.
    const int a = dot + 1;
    const int b = std::min<int>(340, dot + int(std::min<uint32_t>(left, 341)));
    const bool visible = line < 240;
    if (visible || line == 261) {
      const int pa = std::max(a, 1);
      const int pb = std::min(b, 256);
      if (pa <= pb) {
        if (visible) {
          if (pa == 1) ppu_write_snapshot();
          std::memset(&ppu_bg_opaque_map[line * PPU_WIDTH + pa - 1], 0, size_t(pb - pa + 1));
        }
        const int n = pb - pa + 1;
        for (uint8_t& x : ppu.spr_x) x = x > n ? uint8_t(x - n) : 0;
      }
      if (b >= 257) {
        ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
        if (a <= 320) ppu.cur_has_s0 = ppu.next_has_s0;
        if (a <= 339 && b >= 339) std::memset(ppu.spr_x, 0, sizeof ppu.spr_x);
      }
    }
    if (visible) {
      const int fa = std::max(a, 4);
      int fb = std::min(b, 259);
      if (__builtin_expect(SpeedFaults::quiet, 0) && fa <= fb) {
        SpeedFaults::quiet = 0;  // the lock-step check's own fault: the last pixel left as it was
        --fb;
      }
      if (fa <= fb) std::fill_n(&ppu_frame[line * PPU_WIDTH + fa - 4], fb - fa + 1, pixel);
    }
    if (line == 260 && b == 340) ppu.odd_frame ^= 1;  // the last vertical-blank line ends
    left -= uint32_t(b - a + 1);
    dot = b;
  }
  ppu.scanline = uint16_t(line);
  ppu.dot = uint16_t(dot);
  if (p.io_bus) ppu.io_decay_clock += k;
  SpeedCounters::quiet_dots += k;
  return k;
}

// Each kind of step lives in a function of its own: the quiet steps, which
// run for whole frames while rendering is off, do not pay for the registers
// the full steps need, and the dispatch below is a tail call.
__attribute__((noinline)) void ppu_quiet_dot_step() {
  ppu_quiet_dot();
  if (cart.watches_ppu_bus) cart_ppu_bus_watch(ppu.vbus);
}

template <bool Steady>
__attribute__((noinline)) void ppu_full_dot_step() {
  ppu_full_dot<Steady>();
  if (!ppu_rendering()) ppu_path_choice = 0;
  if (cart.watches_ppu_bus) cart_ppu_bus_watch(ppu.vbus);
}

template <bool Steady>
__attribute__((noinline)) void ppu_full_latch_step() {
  ppu_full_latch<Steady>();
  if (!ppu_rendering()) ppu_path_choice = 0;
}

// The board's side of an edge dot: the read strobe, and the bus at the end
// of the dot. Each call is left out where it would do nothing: a strobe no
// part of the board takes, or the level a watch of A12 alone already holds
// (on those boards a line's edges mostly keep it).
PPU_INLINE void ppu_edge_strobe(uint8_t level) {
  if (cart_read_strobe_heard(level)) cart_ppu_read_strobe(level);
}

PPU_INLINE void ppu_edge_watch() {
  if (!cart.watches_ppu_bus) return;
  const uint16_t vbus = ppu.vbus;
  if (cart_watch_level_only() && ((vbus >> 12) & 1) == cart.regs.a12) return;
  if (__builtin_expect(SpeedFaults::edge == 2, 0)) {
    SpeedFaults::edge = 0;  // the lock-step check's own fault: a change of A12 left untold
    return;
  }
  cart_ppu_bus_watch(vbus);
}

// The pattern fetch of dot 256 (the bus holds a pattern address there): on a
// board whose pattern reads are plain memory, straight from its windows.
PPU_INLINE uint8_t ppu_edge_bus_read() {
  if ((ppu.vbus & 0x2000) || ppu.wr || !ppu.rd || !cart_pattern_read_plain()) return ppu_bus_read();
  const uint8_t value = ppu_kernel_pattern(uint16_t((ppu.vbus & 0x1F00) | ppu.octal_latch));
  ppu.vbus = uint16_t((ppu.vbus & 0xFF00) | value);
  return value;
}

// Dot 0 of lines 1-239 on the steady path: the position moves to the next
// line (no extra lines come before these), and the runner hears when it is
// the line it waits for.
PPU_INLINE void ppu_edge_next_line() {
  ppu.dot = 0;
  extra_lines.line = 0;
  extra_lines.active = 0;
  ppu.scanline = uint16_t(ppu.scanline + 1);
  if (ppu.scanline == ppu_hook_line) {
    run_flags.leave_run = 1;
    run_flags.hook_line_reached = 1;
  }
}

// Dots 0, 1 and 256 of a visible line on the steady path: the full dot and
// latch steps with the dot and the kind of line known when compiled, so the
// tests the full steps make of both drop out. Dot 0 and 1 are taken on lines
// 1-239 only (line 0's dot 0 may be skipped on odd frames); dot 256 on every
// visible line. The work and its order are those of ppu_full_dot and
// ppu_full_latch at that dot; the board hears the bus at every dot, as there
// (ppu_edge_watch leaves out only what it would not hear).
template <int D>
PPU_INLINE void ppu_edge_body() {
  static_assert(D == 0 || D == 1 || D == 256);
  if (__builtin_expect(SpeedFaults::edge == 1, 0) && D == 256) {
    // The lock-step check's own fault: the dot's work dropped, the position
    // moved on.
    SpeedFaults::edge = 0;
    ppu.dot = uint16_t(D);
    return;
  }
  // ---- dot half (ppu_full_dot<true>; rendering is on on the steady path)
  if (zapper.port) zapper.dot_clock += 1;
  if constexpr (D == 0) {
    ppu_edge_next_line();
  } else {
    ppu.dot = uint16_t(D);
  }
  ppu.vset_latch1 = !ppu.vset;
  if (ppu.vset && !ppu.vset_latch2) ppu.vblank = 1;
  if (ppu.read2002) {
    ppu.read2002 = 0;
    ppu.vblank = 0;
  }
  ppu.overflow_late = ppu.overflow;
  if constexpr (D == 1) ppu_write_snapshot();
  const uint8_t bg0 = ppu.show_bg, spr0 = ppu.show_spr;
  if (hw.align != 1) {
    ppu.eval_bg = bg0;
    ppu.eval_spr = spr0;
  }
  // ppu_io_dot_half<true>(false) at a dot of known parity.
  ppu.blnk_latch = 0;
  ppu.pal_enable = 0;
  if constexpr (D & 1) {
    ppu.rd = 0;
    ppu_edge_strobe(0);
    ppu.ale = 1;
  } else {
    ppu.rd = 1;
    ppu_edge_strobe(1);
    ppu.ale = 0;
  }
  ppu.oam_latch = ppu.oam_buffer;
  ppu.copy_v = 0;
  if (ppu.oam2_reset) --ppu.oam2_reset;
  if constexpr (D <= 64) ppu_oam2_clear_at<true>(false, D);
  else ppu_sprite_eval_at<true>(false, D);
  if (hw.align == 1) {
    ppu.eval_bg = ppu.show_bg;
    ppu.eval_spr = ppu.show_spr;
  }
  if (ppu.render_count < 5) ++ppu.render_count;
  ppu_shift_colors();
  if (ppu.eval_bg | ppu.eval_spr) {
    if constexpr (D == 0) {
      // ppu_idle_fetch<true> at dot 0 of a visible line: the background's
      // pattern address for the line's first fetch.
      if (ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
      ppu.par_chr = uint16_t((ppu.par_chr & 0x0FF8) | ((ppu.v >> 12) & 7) | (ppu.bg_table << 12));
      ppu.par_chr &= 0x1FF7;
      ppu.vbus = ppu.par_chr;
      if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
    } else if constexpr (D == 1) {
      // ppu_bg_fetch at phase 0, the name address put out.
      if (ppu.ale && ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
      ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0FFF));
      if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
    } else {
      // ppu_bg_fetch at phase 7, the high plane's read.
      if (ppu.ale && ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
      ppu.vbus = uint16_t((ppu.par_chr & 0xFF00) | ppu.octal_latch);
      ppu.fetch_data = ppu_edge_bus_read();
      ppu.commit |= 8;
      if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
    }
  }
  if constexpr (D != 0) {
    ppu_pixel_mux_at<true>(D);
    ppu_sprite_shift();
  }
  if constexpr (D == 256) ppu_frame_write<true>();
  if (ppu.pd_rb) {
    ppu.read_buffer = ppu_bus_read();
    if (ppu.ale) ppu.octal_latch = uint8_t(ppu.vbus);
  }
  ppu_decay_tick();
  ppu_edge_watch();

  // ---- latch half (ppu_full_latch<true>)
  if constexpr (D != 0) ppu_bg_shift(ppu);
  ppu_oam2_reset_latch_step(ppu.oam2_reset, ppu.oam2_addr, ppu.oam2_full);
  if (const uint8_t c = ppu.commit) {
    ppu.commit = 0;
    ppu_bg_latch(ppu, c, D == 256 ? ppu.load_tile : uint8_t(ppu.vbus), ppu.v);
  }
  ppu.oam_buffer = ppu.oam_buffer_in;
  ppu_latch_pipelines();
  ppu_io_latch_half<true>();
  ++SpeedCounters::edge_dots;
}

template <int D>
__attribute__((noinline)) void ppu_edge_pair() {
  ppu_edge_body<D>();
}

// Dot 0 of lines 1-239 right after a whole line end (ppu_line_end_whole) of
// the line before, which leaves the records that dot reads known: the port
// at rest on an even dot (read strobe high, no address latch, nothing
// committed, no vertical-blank step on its way), the colour pipeline, the
// OAM read latches and the sprite-0 hit latches settled, secondary OAM's
// index on 0 with room and no reset under way, the render count at 5. Of
// ppu_edge_body<0> there is then left: the position, the hook line, the
// clear's first index step, the address latch taking the bus and the
// background's pattern address put out, the open bus's age and the board's
// look at the bus, and the MMC5's hearing of the read strobe (high again,
// as at dot 340: it meets the M2 clocks since). The caller has made sure of
// the rest: the steady path, a kernel board, no Zapper, no byte picture, the
// layers' evaluation as shown.
PPU_INLINE void ppu_line_turn() {
  PpuState& p = ppu;
  ppu_edge_next_line();
  ppu_edge_strobe(1);
  ppu_oam2_advance();
  p.octal_latch = uint8_t(p.vbus);
  p.par_chr = uint16_t(((p.par_chr & 0x0FF8) | ((p.v >> 12) & 7) | (p.bg_table << 12)) & 0x1FF7);
  p.vbus = p.par_chr;
  if (p.pd_rb) {
    p.read_buffer = ppu_bus_read();
    if (p.ale) p.octal_latch = uint8_t(p.vbus);
  }
  ppu_decay_tick();
  if (__builtin_expect(SpeedFaults::line_turn, 0)) {
    SpeedFaults::line_turn = 0;  // the lock-step check's own fault: the board left untold of the bus
  } else {
    ppu_edge_watch();
  }
  ++SpeedCounters::edge_dots;
  ++SpeedCounters::line_turns;
}

// Dots 0 and 1 of lines 1-239 in one call, when the batch holds both.
__attribute__((noinline)) void ppu_edge_line_start() {
  ppu_edge_body<0>();
  ppu_edge_body<1>();
}

// The steady path's fixed stretches that the line kernels leave: the
// pre-render line's dots 2-256 through its kernel (up to the next decaying
// bit of the open bus, which the dot steps take), and a visible line's dots
// 0, 1 and 256 one pair each (0 and 1 in one call where the batch holds
// both). Returns the pairs taken, 0 when none.
uint32_t ppu_steady_more(uint32_t pairs) {
  const int line = ppu.scanline;
  const int dot = ppu.dot;
  if (line == 261) {
    if (dot < 1 || dot >= 256) return 0;
    uint32_t k = std::min<uint32_t>(pairs, 256u - uint32_t(dot));
    if (ppu.io_bus && ppu.io_decay_next - ppu.io_decay_clock <= k) k = uint32_t(ppu.io_decay_next - ppu.io_decay_clock - 1);
    if (k == 0 || !ppu_pre_ok(k)) return 0;
    if (cart.mapper == 5) ppu_pre_run<true>(k);
    else ppu_pre_run(k);
    return k;
  }
  if (line >= 240) return 0;
  if (dot == 255) {
    ppu_edge_pair<256>();
    return 1;
  }
  if (dot == 0 && line >= 1) {
    ppu_edge_pair<1>();
    return 1;
  }
  if (dot == 340 && line < 239) {
    if (pairs >= 2) {
      ppu_edge_line_start();
      return 2;
    }
    ppu_edge_pair<0>();
    return 1;
  }
  return 0;
}

}  // namespace

namespace {

// The single steady dots of lines 240-260 that a register access in the
// vertical blank leaves to the per-dot entries (the bus steps the PPU up to
// the access's sub-tick one half-step at a time): once the records are still
// (ppu_blank_still), such a dot only moves the position and ages the open
// bus. Line 241's dot 1 (the vertical blank's start) and the landings on dots
// 340 and 0 (the odd-frame toggle, the next line, the hook line) stay with
// the full step. A latch step there changes nothing either, but telling so
// costs as much as the full latch step: it keeps that. Only on the fast
// paths: the per-dot entries are also the reference model's.
PPU_INLINE bool ppu_blank_dot() {
  const PpuState& p = ppu;
  if (!speed_fast_paths || p.scanline < 240 || p.scanline > 260 || p.dot > 338 ||
      (p.scanline == 241 && p.dot == 0) || !ppu_blank_still())
    return false;
  ++SpeedCounters::blank_dots;
  if (__builtin_expect(SpeedFaults::blank_dot, 0)) {
    SpeedFaults::blank_dot = 0;  // the lock-step check's own fault: the position left behind
    return true;
  }
  ppu.dot = uint16_t(p.dot + 1);
  ppu_decay_tick();
  return true;
}

}  // namespace

void ppu_dot_step() {
  if (ppu_path_choice == 0 || (region.pal && ppu.scanline > 263))
    ppu_path_choice = ppu_quiet_possible() ? 1 : 2;
  if (ppu_path_choice == 1) {
    ppu_quiet_dot_step();
  } else if (ppu_dot_is_steady()) {
    if (ppu_blank_dot()) return;
    ppu_full_dot_step<true>();
  } else {
    ppu_full_dot_step<false>();
  }
}

void ppu_latch_step() {
  if (ppu_path_choice == 0) ppu_path_choice = ppu_quiet_possible() ? 1 : 2;
  if (ppu_path_choice == 1) {
    ppu_quiet_latch();
  } else if (!region.pal && ppu_io_idle) {
    // The latch half reads none of the pending-write or corruption state.
    ppu_full_latch_step<true>();
  } else {
    ppu_full_latch_step<false>();
  }
}

void ppu_reset_path_cache() {
  ppu_path_choice = 0;
  ppu_io_idle = 0;
}

void ppu_reset() {
  std::memset(&ppu, 0, sizeof ppu);
  ppu.odd_frame = 1;
  ppu.io_decay_next = ~0ull;
  std::memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
  std::memcpy(ppu.palette, kPowerOnPalette, sizeof ppu.palette);
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = ((i >> 1) & 1) != ((i >> 4) & 1) ? 0x0F : 0xF0;
  ppu_path_choice = 0;
  ppu_io_idle = 0;
  std::memset(ppu_frame, 0, sizeof ppu_frame);
  std::memset(ppu_line_snapshots, 0, sizeof ppu_line_snapshots);
  std::memset(ppu_bg_opaque_map, 0, sizeof ppu_bg_opaque_map);
  std::memset(ppu_byte_line, 0, sizeof ppu_byte_line);
}

const char* ppu_implementation_name() { return "LLE"; }

// ---- State text and hash -------------------------------------------------

namespace {

struct PpuDumpField {
  const char* name;
  uint16_t offset;
  uint16_t size;
};

#define PPU_FIELD(f) {#f, uint16_t(offsetof(PpuState, f)), uint16_t(sizeof(PpuState::f))}
// Every register byte in memory order, except io_decay_next, warmup (which
// only the position since power-on decides) and the reserved byte; OAM,
// palette and nametable RAM are not part of it.
const PpuDumpField kDumpFields[] = {
    PPU_FIELD(scanline), PPU_FIELD(dot), PPU_FIELD(odd_frame), PPU_FIELD(skipped_dot),
    PPU_FIELD(nmi_enable), PPU_FIELD(inc32), PPU_FIELD(sprite16), PPU_FIELD(sprite_table),
    PPU_FIELD(bg_table), PPU_FIELD(greyscale), PPU_FIELD(emphasis), PPU_FIELD(show_bg8),
    PPU_FIELD(show_spr8), PPU_FIELD(show_bg), PPU_FIELD(show_spr), PPU_FIELD(eval_bg),
    PPU_FIELD(eval_spr), PPU_FIELD(instant_bg), PPU_FIELD(instant_spr), PPU_FIELD(render_count),
    PPU_FIELD(w2001_value), PPU_FIELD(w2001_delay), PPU_FIELD(w2001_emph_delay), PPU_FIELD(w2001_oam_delay),
    PPU_FIELD(w2001_was_rendering), PPU_FIELD(w2005_value), PPU_FIELD(w2005_delay), PPU_FIELD(w2006_delay),
    PPU_FIELD(copy_v), PPU_FIELD(w2006_value), PPU_FIELD(w2006_old_v), PPU_FIELD(v),
    PPU_FIELD(t), PPU_FIELD(fine_x), PPU_FIELD(addr_latch), PPU_FIELD(vblank),
    PPU_FIELD(s0hit), PPU_FIELD(s0hit_late), PPU_FIELD(s0hit_pending1), PPU_FIELD(s0hit_pending2),
    PPU_FIELD(can_s0hit), PPU_FIELD(overflow), PPU_FIELD(overflow_late), PPU_FIELD(vset),
    PPU_FIELD(vset_latch1), PPU_FIELD(vset_latch2), PPU_FIELD(vblank_pending), PPU_FIELD(read2002),
    PPU_FIELD(io_bus), PPU_FIELD(io_decay_clock), PPU_FIELD(io_decay_deadline), PPU_FIELD(read_buffer),
    PPU_FIELD(oam_addr), PPU_FIELD(vbus), PPU_FIELD(octal_latch), PPU_FIELD(ale),
    PPU_FIELD(rd), PPU_FIELD(wr), PPU_FIELD(rd_sr), PPU_FIELD(wr_sr),
    PPU_FIELD(rl), PPU_FIELD(wl), PPU_FIELD(pd_rb), PPU_FIELD(rd_ale),
    PPU_FIELD(wr_ale), PPU_FIELD(db_par), PPU_FIELD(tstep_latch), PPU_FIELD(blnk_latch),
    PPU_FIELD(pal_enable), PPU_FIELD(write_data), PPU_FIELD(par_chr), PPU_FIELD(fetch_data),
    PPU_FIELD(commit), PPU_FIELD(lo_plane), PPU_FIELD(hi_plane), PPU_FIELD(attribute),
    PPU_FIELD(attr_latch), PPU_FIELD(bg_lo), PPU_FIELD(bg_hi), PPU_FIELD(attr_lo),
    PPU_FIELD(attr_hi), PPU_FIELD(oam2), PPU_FIELD(oam2_addr), PPU_FIELD(oam2_full),
    PPU_FIELD(oam2_reset), PPU_FIELD(eval_tick), PPU_FIELD(eval_wrapped), PPU_FIELD(eval_nine),
    PPU_FIELD(eval_odd_corrupt), PPU_FIELD(sprite_row), PPU_FIELD(oam_buffer_in), PPU_FIELD(oam_buffer),
    PPU_FIELD(oam_latch), PPU_FIELD(spr_lo), PPU_FIELD(spr_hi), PPU_FIELD(spr_attr),
    PPU_FIELD(spr_x), PPU_FIELD(load_tile), PPU_FIELD(load_attr), PPU_FIELD(next_has_s0),
    PPU_FIELD(cur_has_s0), PPU_FIELD(oamc_disabled), PPU_FIELD(oamc_disabled_now), PPU_FIELD(oamc_pending),
    PPU_FIELD(oamc_index), PPU_FIELD(oamc_reenabled), PPU_FIELD(palc_disabled), PPU_FIELD(palc_v_left),
    PPU_FIELD(color),
};
#undef PPU_FIELD

}  // namespace

void ppu_dump_state(FILE* out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&ppu);
  for (const PpuDumpField& f : kDumpFields) {
    std::fprintf(out, "ppu.%s", f.name);
    for (int i = 0; i < f.size; ++i) std::fprintf(out, "%s%02X", i % 32 == 0 ? " " : "", bytes[f.offset + i]);
    std::fputc('\n', out);
  }
}

uint64_t ppu_hash_state(uint64_t seed) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&ppu);
  uint64_t h = 0;
  for (const PpuDumpField& f : kDumpFields)
    for (int i = 0; i < f.size; ++i) h = h * 131 + bytes[f.offset + i];
  return trace_hash_combine(seed, h);
}

// ---- Whole-cycle entries (console/ppu_fast.h) -----------------------------

// Neither variant can leave its path by itself: the quiet steps never change
// the choice, and a steady dot cannot switch rendering off (only a $2001
// countdown does, which is not steady) nor start a register sequence. So the
// choice holds until the next register access, which the bus makes between
// stretches.
uint8_t ppu_stretch_path() {
  if (region.pal) return PPU_STRETCH_PER_DOT;
  if (ppu_path_choice == 1) return PPU_STRETCH_QUIET;
  if (ppu_path_choice == 2 && ppu_rendering() && ppu_dot_is_steady()) return PPU_STRETCH_STEADY;
  return PPU_STRETCH_PER_DOT;
}

bool ppu_quiet_held() { return !region.pal && ppu_quiet_possible(); }

void ppu_dot_step_quiet() { ppu_quiet_dot_step(); }
void ppu_latch_step_quiet() { ppu_quiet_latch(); }
void ppu_dot_step_steady() { ppu_full_dot_step<true>(); }
void ppu_latch_step_steady() { ppu_full_latch_step<true>(); }

// ---- Catch-up (console/ppu_fast.h) ---------------------------------------

PpuRegWrite ppu_reg_writes[PPU_REG_WRITES_MAX];
uint32_t ppu_reg_next, ppu_reg_end;

void ppu_reg_write_make(const PpuRegWrite& w) {
  switch (w.reg) {
    case PPU_REG_MASK: ppu_write_mask(w.value, w.bus); break;
    case PPU_REG_CTRL_EARLY: ppu_write_ctrl_early(w.value, w.bus); break;
    case PPU_REG_CTRL:
      if (ppu.warmup) break;
      if (__builtin_expect(SpeedFaults::ctrl_write == 1, 0) && ((w.value >> 4) & 1) != ppu.bg_table) {
        SpeedFaults::ctrl_write = 0;
        ppu_write_ctrl(uint8_t(w.value ^ 0x10));  // the lock-step check's own fault: the table change lost
        break;
      }
      ppu_write_ctrl(w.value);
      break;
    default: ppu_write_scroll(w.value, w.bus); break;
  }
}

void ppu_reg_writes_due() {
  const uint32_t here = uint32_t(ppu.scanline) * 341u + ppu.dot;
  while (ppu_reg_next != ppu_reg_end && ppu_reg_writes[ppu_reg_next].at <= here + 1)
    ppu_reg_write_make(ppu_reg_writes[ppu_reg_next++]);
}

namespace {

void ppu_run_pairs_plain(uint32_t pairs);

// Whether a line kernel's run of `pairs` pairs that would end at dot 255
// may take dot 256 as well: the open bus must not decay inside it (the run
// checked its own pairs, not this one's), and the lock-step check's fault of
// the single dot 256 must find that dot taken alone.
PPU_INLINE bool ppu_kernel_edge_ok(uint32_t pairs) {
  return !SpeedFaults::edge && (ppu.io_bus == 0 || ppu.io_decay_next - ppu.io_decay_clock > pairs);
}

// Whether a line kernel's run may start at dot 0 of a visible line (taking
// dot 1 with the first tile): not on line 0, whose dot 1 may follow the odd
// frame's skipped dot; and the lock-step check's faults of the single dots
// must find dot 1 taken alone.
PPU_INLINE bool ppu_kernel_start_ok() {
  return ppu.scanline >= 1 && !SpeedFaults::edge;
}

// A run from dot 0 takes dot 1 too, so that the line's first tile is a
// whole one: that dot's register snapshot first. False where the lock-step
// check's own fault drops dot 1's work instead (the position is moved past
// it, the caller takes its pair).
PPU_INLINE bool ppu_kernel_start() {
  ppu_write_snapshot();
  ++SpeedCounters::kernel_starts;
  if (__builtin_expect(SpeedFaults::kernel_edge == 2, 0)) {
    SpeedFaults::kernel_edge = 0;  // the lock-step check's own fault: dot 1's work dropped
    ppu.dot = 1;
    return false;
  }
  return true;
}

// The pairs a run of `k` pairs from here covers: dot 256 too where the run
// would end at dot 255 with the batch going on past the line's pixels, so
// that the line's last tile is a whole one. `drop` is set where the
// lock-step check's own fault drops that dot's work: the run then takes
// one pair fewer and the caller moves the position past it.
PPU_INLINE uint32_t ppu_kernel_edge_take(uint32_t pairs, uint32_t k, bool* drop) {
  *drop = false;
  if (pairs <= k || ppu.dot + k != 255 || !ppu_kernel_edge_ok(k + 1)) return k;
  ++SpeedCounters::kernel_edges;
  if (__builtin_expect(SpeedFaults::kernel_edge == 1, 0)) {
    SpeedFaults::kernel_edge = 0;  // the lock-step check's own fault: dot 256's work dropped
    *drop = true;
  }
  return k + 1;
}

// The catch-up with register writes to make: the line kernel and a whole
// line end make those that come inside their runs; anything else runs up to
// the next write's dot, which is made there.
__attribute__((noinline)) void ppu_run_pairs_scrolled(uint32_t pairs) {
  while (pairs) {
    // Once the last write is made, the rest of the batch is the plain
    // catch-up's, whose line ends cost less.
    if (ppu_reg_next == ppu_reg_end) {
      ppu_run_pairs_plain(pairs);
      return;
    }
    const uint32_t here = uint32_t(ppu.scanline) * 341u + ppu.dot;
    // A run from dot 0 takes dot 1 with the line's first tile, its register
    // snapshot made first: no write may come before that dot's step.
    const bool start = ppu.dot == 0 && ppu_kernel_start_ok() && ppu_reg_writes[ppu_reg_next].at > here + 1;
    if (ppu.scanline < 240 && (ppu.dot >= 1 || start) && ppu.dot < 255 &&
        ppu_stretch_path() == PPU_STRETCH_STEADY) {
      const uint32_t k = std::min<uint32_t>(pairs, 255u - ppu.dot);
      if (ppu_kernel_ok(k)) {
        if (start && !ppu_kernel_start()) {
          --pairs;
          continue;
        }
        bool drop;
        const uint32_t n = ppu_kernel_edge_take(pairs, k, &drop);
        // On the MMC5 the writes inside are $2001 and $2000 writes: its
        // scroll writes settle.
        const bool inside = ppu_reg_next != ppu_reg_end && ppu_reg_writes[ppu_reg_next].at <= here + n;
        const uint32_t run = n - drop;
        if (cart.mapper == 5) {
          if (inside) ppu_kernel_run<true, true>(run);
          else ppu_kernel_run<false, true>(run);
        } else if (inside) {
          ppu_kernel_run<true>(run);
        } else {
          ppu_kernel_run(run);
        }
        if (__builtin_expect(drop, 0)) ppu.dot = 256;  // the lock-step check's own fault: dot 256's work dropped
        pairs -= n;
        continue;
      }
    }
    // A visible line's whole line end makes the writes inside it too.
    if (ppu.scanline < 240 && ppu.dot == 256 && pairs >= 84 &&
        (ppu_stretch_path() == PPU_STRETCH_STEADY || ppu_line_end_mask_ok()) && ppu_line_end_ok(84) &&
        ppu_line_end_whole_ok(84) && ppu_line_end_writes_ok(here - 256)) {
      if (speed_mmc3_counter()) ppu_line_end_whole_scrolled<true>();
      else if (cart.mapper == 5) ppu_line_end_whole_scrolled<false, true>();
      else ppu_line_end_whole_scrolled<false>();
      pairs -= 84;
      // And the next line's dot 0 as the plain catch-up's line turn takes
      // it, where the line end left nothing under way and no write comes
      // before that dot's step.
      if (pairs && ppu.scanline < 239 && !SpeedFaults::edge && ppu_stretch_path() == PPU_STRETCH_STEADY &&
          (ppu_reg_next == ppu_reg_end || ppu_reg_writes[ppu_reg_next].at > here + 85)) {
        ppu_line_turn();
        --pairs;
      }
      continue;
    }
    ppu_reg_writes_due();
    if (ppu_reg_next == ppu_reg_end) {
      ppu_run_pairs_plain(pairs);
      return;
    }
    uint32_t k = std::min(pairs, ppu_reg_writes[ppu_reg_next].at - here - 1);
    // Up to a visible line's dot 1 or 256 at most, for the line kernel and
    // the whole line end above.
    const uint32_t line = ppu.scanline, dot = ppu.dot;
    if (line < 240 && dot < 256) k = std::min(k, (dot < 1 ? 1u : 256u) - dot);
    else if ((line < 239 || line == 261) && dot > 256) k = std::min(k, 342u - dot);
    ppu_run_pairs_plain(k);
    pairs -= k;
  }
}

}  // namespace

void ppu_run_pairs(uint32_t pairs) {
  ppu_kernel_batch_begin();
  // The choice the first dot step would make, made first: a register write
  // leaves it open, and with it open the batch would start dot by dot.
  if (ppu_path_choice == 0 && !region.pal) ppu_path_choice = ppu_quiet_possible() ? 1 : 2;
  if (__builtin_expect(ppu_reg_next != ppu_reg_end, 0)) ppu_run_pairs_scrolled(pairs);
  else ppu_run_pairs_plain(pairs);
}

namespace {

void ppu_run_pairs_plain(uint32_t pairs) {
  // The path holds for the whole batch for the reasons given above: no
  // register access comes inside it.
  switch (ppu_stretch_path()) {
    case PPU_STRETCH_STEADY:
      while (pairs) {
        // Dots 2-255 of a visible line go through the line kernel when it
        // can take them, with dot 1 and dot 256 where the batch holds them
        // (ppu_kernel_start_ok, ppu_kernel_edge_ok); the rest one by one.
        if (ppu.scanline < 240 && ppu.dot < 255 && (ppu.dot >= 1 || ppu_kernel_start_ok())) {
          const uint32_t k = std::min<uint32_t>(pairs, 255u - ppu.dot);
          if (ppu_kernel_ok(k)) {
            if (ppu.dot == 0 && !ppu_kernel_start()) {
              --pairs;
              continue;
            }
            bool drop;
            const uint32_t n = ppu_kernel_edge_take(pairs, k, &drop);
            if (cart.mapper == 5) ppu_kernel_run<false, true>(n - drop);
            else ppu_kernel_run(n - drop);
            if (__builtin_expect(drop, 0)) ppu.dot = 256;  // the lock-step check's own fault: dot 256's work dropped
            pairs -= n;
            // A run that ends at dot 255 with the batch going on (where it
            // could not take dot 256) meets that dot, as ppu_steady_more
            // would take it next.
            if (pairs && ppu.dot == 255) {
              ppu_edge_pair<256>();
              --pairs;
            }
            continue;
          }
        }
        // Dots 257-340 of the rendering lines through the line-end kernel.
        if ((ppu.scanline < 240 || ppu.scanline == 261) && ppu.dot >= 256 && ppu.dot < 340) {
          const uint32_t k = std::min<uint32_t>(pairs, 340u - ppu.dot);
          if (ppu_line_end_ok(k)) {
            const bool whole = ppu_line_end_run(k);
            pairs -= k;
            // And one that ends at dot 340 of lines 0-238 meets the next
            // line's dots 0 and 1.
            if (pairs && ppu.dot == 340 && ppu.scanline < 239) {
              if (whole && !SpeedFaults::edge) {
                ppu_line_turn();
                --pairs;
              } else if (pairs >= 2 && !ppu_kernel_start_ok()) {
                ppu_edge_line_start();
                pairs -= 2;
              } else {
                ppu_edge_pair<0>();
                --pairs;
              }
            }
            continue;
          }
        }
        if (ppu.scanline >= 240 && ppu.scanline <= 260) {
          const uint32_t k = ppu_blank_skip(pairs);
          if (k) {
            pairs -= k;
            continue;
          }
        }
        // The pre-render line's dots 2-256, a visible line's dots 0, 1 and 256.
        if (const uint32_t k = ppu_steady_more(pairs)) {
          pairs -= k;
          continue;
        }
        ppu_full_dot_step<true>();
        ppu_full_latch_step<true>();
        --pairs;
      }
      break;
    case PPU_STRETCH_QUIET:
      while (pairs) {
        const uint32_t k = ppu_quiet_skip(pairs);
        if (k) {
          pairs -= k;
          continue;
        }
        ppu_quiet_dot_step();
        ppu_quiet_latch();
        --pairs;
      }
      break;
    default:
      for (; pairs; --pairs) {
        // A $2005 write whose second step lands at this dot, with nothing
        // else pending: the step comes first in the dot, and the rest of the
        // dot and of the batch is steady.
        if (ppu.w2005_delay == 1 && ppu_path_choice == 0 && !region.pal)
          ppu_path_choice = ppu_quiet_possible() ? 1 : 2;  // as the dot step would choose first
        if (ppu_w2005_lands_steady()) {
          ppu_countdown_2005();
          ++SpeedCounters::path_switches;
          // The lock-step check's own fault: one pair dropped at the switch.
          const uint32_t drop = SpeedFaults::board == 6;
          if (drop) SpeedFaults::board = 0;
          ppu_run_pairs(pairs - drop);
          return;
        }
        ppu_dot_step();
        ppu_latch_step();
        // A register write's countdown that ends inside the batch leaves the
        // rest of it steady (or quiet), as the per-dot choice would find.
        if (pairs > 2 && ppu_stretch_path() != PPU_STRETCH_PER_DOT) {
          ++SpeedCounters::path_switches;
          // The lock-step check's own fault: one pair dropped at the switch.
          const uint32_t drop = SpeedFaults::board == 6;
          if (drop) SpeedFaults::board = 0;
          ppu_run_pairs(pairs - 1 - drop);
          return;
        }
      }
      break;
  }
}

}  // namespace

uint32_t ppu_defer_room(bool next_is_latch) {
  if (region.pal || extra_lines.scanlines || (ppu.vblank_pending | ppu.vset | ppu.read2002)) return 0;
  constexpr int kLines = 262;
  const int here = ppu.scanline * 341 + ppu.dot;
  auto until = [here](int line, int dot) { return ppu_steps_until(here, line, dot); };
  // The first landing after here, in frame order: the vertical-blank flag
  // starts setting at (241, 0), clears at (kLines - 1, 1), and the odd-frame
  // skip may take a dot at (0, 0). Asked about a thousand times a frame: no
  // division for these three.
  constexpr int kSet = 241 * 341, kClear = (kLines - 1) * 341 + 1, kFrame = kLines * 341;
  int k = here < kSet ? kSet - here : here < kClear ? kClear - here : kFrame - here;
  if (ppu_hook_line < kLines) k = std::min(k, until(ppu_hook_line, 0));
  // Half-steps strictly before that dot step.
  return uint32_t(next_is_latch ? 2 * k - 1 : 2 * k - 2);
}
