// How far ahead of a settled PPU the bits of $2002 are known not to move,
// so that a status read inside a deferring run can be answered while the
// PPU's work stays owed (console/bus.cpp). Everything here is worked out from
// the PPU's own records and OAM, which nothing but a settled register access
// changes; the horizon is forgotten at every settle.
#include <algorithm>

#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed_paths.h"

PpuStatusHorizon ppu_status_horizon;

namespace {

constexpr uint32_t kLine = 341;

// Sprites whose Y byte puts them in range of the evaluation on `line`
// (the lines after it show them).
uint32_t ppu_sprites_in_range(int line, int height) {
  uint32_t n = 0;
  for (int i = 0; i < 64; ++i) n += unsigned(line - int(ppu.oam[i * 4])) < unsigned(height);
  return n;
}

// The records that must be at rest for the horizon to be worked out at all:
// no status bit on its way through its pipeline, no vertical-blank edge in
// flight, no register write still counting down, no OAM corruption armed and
// the rendering switches settled.
bool ppu_status_at_rest(const PpuState& p) {
  return !(p.s0hit_pending1 | p.s0hit_pending2 | p.vset | p.vset_latch2 | p.vblank_pending | p.read2002) &&
         p.s0hit_late == p.s0hit && p.overflow_late == p.overflow &&
         !(p.w2005_delay | p.w2006_delay | p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay |
           p.oamc_pending | p.oamc_disabled | p.oamc_disabled_now | p.eval_odd_corrupt) &&
         p.eval_bg == p.show_bg && p.eval_spr == p.show_spr && (p.render_count == 0 || p.render_count == 5);
}

// The fixed part of the horizon: the vertical-blank edges, and the first line
// on which sprite 0 could hit. Sets `lines_clear` to the last line whose
// evaluation is known to leave the overflow flag alone, or returns `here`
// when nothing can be said.
uint32_t ppu_status_fixed(PpuStatusHorizon& h) {
  const PpuState& p = ppu;
  const uint32_t here = uint32_t(p.scanline) * kLine + p.dot;
  h.lines_clear = 239;
  if (!ppu_status_at_rest(p)) return here;
  // The flag setting at (241, 0) and the pre-render line's dot 1, which
  // clears every bit; past that the pre-render line sets none (its
  // evaluation finds no sprite and it shows no pixel). A deferring run never
  // owes work across either edge nor across the frame's end.
  if (here >= 261 * kLine + 1) return 262 * kLine;
  uint32_t end = here < 241 * kLine ? 241 * kLine : 261 * kLine + 1;
  const bool rendering = p.show_bg | p.show_spr;
  if (!rendering || p.scanline >= 240) return end;

  const int line = p.scanline, dot = p.dot;
  const int height = p.sprite16 ? 16 : 8;
  // The evaluation that starts at dot 65 reads the OAM address as it stands
  // then (the sprite fetches of the line before leave it at 0); one already
  // past its first read is judged by its own records.
  const bool eval_ahead = dot < 64;
  const bool eval_done = dot > 256;
  if ((eval_ahead || eval_done) && p.oam_addr != 0) return here;
  if (!eval_ahead && dot < 68) return here;  // sprite 0's flag for the next line is being decided

  // Sprite-0 hit: only on a line whose slot 0 holds sprite 0, with the
  // background shown.
  if (p.can_s0hit && p.show_bg) {
    if (dot <= 256 && p.cur_has_s0 && (p.spr_x[0] || (p.spr_lo[0] | p.spr_hi[0]))) {
      // Slot 0 shows from the dot its counter runs out for as long as its
      // shifters hold a bit; after line 0's skipped dot every slot shows.
      if (p.skipped_dot || p.spr_x[0] < 2) return here;
      end = std::min(end, uint32_t(line) * kLine + dot + p.spr_x[0] - 1);
    }
    int first = line;  // the first evaluation not yet made
    if (!eval_ahead) {
      if (p.next_has_s0) end = std::min(end, uint32_t(line + 1) * kLine);
      first = line + 1;
    }
    const int y = p.oam[0];
    const int from = std::max(first, y), to = std::min(239, y + height - 1);
    if (from <= to) end = std::min(end, uint32_t(from + 1) * kLine);
  }
  // The overflow flag: set only by an evaluation that finds eight sprites in
  // range and then one more (or a byte it takes for one).
  if (!p.overflow) {
    if (eval_ahead) {
      h.lines_clear = int16_t(line - 1);
    } else if (eval_done) {
      h.lines_clear = int16_t(line);
    } else {
      // Halfway: an evaluation that started aligned keeps its OAM address's
      // low bits in step with its copy count.
      if (p.oam2_full || p.eval_wrapped || (p.oam_addr & 3) != p.eval_tick ||
          (p.oam2_addr >> 2) + 1 + ppu_sprites_in_range(line, height) >= 8)
        return here;
      h.lines_clear = int16_t(line);
    }
  }
  return end;
}

}  // namespace

uint32_t ppu_status_still_until(uint32_t need) {
  PpuStatusHorizon& h = ppu_status_horizon;
  // Worked out afresh when the PPU has caught up to it (that also retries
  // one that found a record not at rest) or gone on into the next frame.
  const uint32_t here = uint32_t(ppu.scanline) * kLine + ppu.dot;
  if (!h.known || here >= h.fixed_end || here < h.from) {
    h.from = here;
    h.fixed_end = ppu_status_fixed(h);
    h.known = 1;
  }
  const int height = ppu.sprite16 ? 16 : 8;
  // Lines whose evaluation could set the overflow flag, checked only as far
  // as a read needs them.
  while (h.lines_clear < 239) {
    const uint32_t next = uint32_t(int(h.lines_clear) + 1);
    if (next * kLine > need || next * kLine >= h.fixed_end) break;
    if (ppu_sprites_in_range(int(next), height) >= 8) {
      h.fixed_end = next * kLine;
      break;
    }
    h.lines_clear = int16_t(next);
  }
  uint32_t end = h.fixed_end;
  if (h.lines_clear < 239) end = std::min(end, uint32_t(int(h.lines_clear) + 1) * kLine);
  // The lock-step check's own fault: the horizon reaches one line past the
  // first sprite-0 hit it allows.
  if (__builtin_expect(SpeedFaults::status_read == 1, 0)) end += kLine;
  return end;
}
