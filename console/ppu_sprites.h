// Sprite side of the dot step: secondary-OAM clear, evaluation with the
// hardware's diagonal overflow walk, the sprite fetches, the eight sprite
// shifters, and the OAM corruption caused by cutting rendering mid-line.
// Included by ppu.cpp only, like ppu_background.h.
#pragma once
#include <cstring>

#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_internal.h"

// Carries sprites from primary OAM through secondary OAM into the eight output slots, one PPU dot
// at a time. The clear and evaluation steps place bytes in oam_buffer_in on odd dots and act on
// oam_buffer on even ones; evaluation copies matching sprites into oam2, the fetch turns those
// into spr_attr, spr_x, spr_lo and spr_hi, and the shifter consumes the last three. The steps
// share oam2_addr and oam2_full, so their order matters. With Steady true the corruption branches
// compile away, and any raised oamc_disabled flag is ignored.
template <bool Steady = false>
inline bool ppu_sprites_active() { return (ppu.eval_bg | ppu.eval_spr) || ppu_refresh_line<Steady>(); }

// Secondary OAM index: +1, and from 31 back to 0 with the overflow bit.
inline void ppu_oam2_advance() {
  if (ppu.oam2_addr >= 31) {
    ppu.oam2_addr = 0;
    ppu.oam2_full = 1;
  } else {
    ++ppu.oam2_addr;
  }
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0xB0 becomes 0x0B, 0x0E and finally 0x0D.
constexpr uint8_t ppu_reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Consumes both disable flags and remembers the row; the damage itself waits until
// ppu_oam_corruption_complete.
inline void ppu_oam_corruption_arm(uint8_t index) {
  ppu.oamc_index = index;
  ppu.oamc_disabled = 0;
  ppu.oamc_disabled_now = 0;
  ppu.oamc_pending = 1;
}

// Index 5 copies oam[0..7] over oam[40..47] and oam2[0] over oam2[5]. If a $2001 write turned
// rendering back on while this was pending, the copy is skipped, but the pending state still ends.
inline void ppu_oam_corruption_complete() {
  ppu.oamc_pending = 0;
  if (!ppu.oamc_reenabled) {
    const uint8_t index = ppu.oamc_index >= 32 ? 0 : ppu.oamc_index;
    std::memcpy(&ppu.oam[index * 8], &ppu.oam[0], 8);
    ppu.oam2[index] = ppu.oam2[0];
  }
  ppu.oamc_reenabled = 0;
}

// At dot d (the position's dot; the steps that know it when compiled pass it
// as a constant).
template <bool Steady>
PPU_INLINE void ppu_oam2_clear_at(bool pre, int d) {
  const bool active = ppu_sprites_active<Steady>();
  if (!active) {
    if (!Steady && d >= 2 && !(d & 1) && (ppu.oamc_disabled | ppu.oamc_disabled_now)) ppu_oam_corruption_arm(ppu.oam2_addr);
    return;
  }
  if (d & 1) {
    ppu.oam_buffer_in = pre ? ppu.oam2[ppu.oam2_addr & 31] : 0xFF;
    if (d == 1) {
      ppu.eval_tick = 0;
      ppu.eval_wrapped = 0;
      ppu.oam2_addr = 0;
    }
    // Follows the reset above, so arming at dot 1 records row 0.
    if (!Steady && (ppu.oamc_disabled | ppu.oamc_disabled_now)) ppu_oam_corruption_arm(ppu.oam2_addr);
  } else if (d == 0) {
    if (!ppu.oam2_full) ppu_oam2_advance();
  } else {
    // Even dots 2 to 64 make 32 stores, one for each secondary OAM byte. The pre-render line
    // leaves the contents alone.
    if (!pre) ppu.oam2[ppu.oam2_addr & 31] = ppu.oam_buffer;
    // Must precede the advance, so that the recorded row is the slot just written.
    if (!Steady && ppu.oamc_disabled) ppu_oam_corruption_arm(ppu.oam2_addr);
    if (!ppu.oam2_full) ppu_oam2_advance();
    // Reached only with oamc_disabled_now set alone, since arming above clears both flags.
    // oamc_index keeps its earlier value here.
    if (!Steady && d == 64 && ppu.oamc_disabled_now) {
      ppu.oamc_disabled = 0;
      ppu.oamc_disabled_now = 0;
      ppu.oamc_pending = 1;
    }
  }
}

template <bool Steady>
PPU_INLINE void ppu_oam2_clear(bool pre) {
  ppu_oam2_clear_at<Steady>(pre, ppu.dot);
}

// At dot d (the position's dot; the steps that know it when compiled pass it
// as a constant).
template <bool Steady>
PPU_INLINE void ppu_sprite_eval_at(bool pre, int d) {
  const bool refresh = ppu_refresh_line<Steady>();
  const bool disabled_now = !Steady && ppu.oamc_disabled_now;
  if (d == 65 && ppu_sprites_active<Steady>()) {
    ppu.eval_nine = 0;
    ppu.eval_odd_corrupt = 0;
    ppu.eval_wrapped = 0;
  }
  // The disabled_now term lets evaluation run on after rendering is cut, so the corruption state
  // below still gets set.
  if (!(ppu.instant_bg | ppu.instant_spr | disabled_now) && !refresh) return;
  const int h = ppu.sprite16 ? 16 : 8;

  if (d & 1) {
    ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
    // This path returns without clearing oamc_disabled_now, so the following even dot also sees
    // it; eval_odd_corrupt makes that dot hold most address steps.
    if (disabled_now) {
      ppu.oamc_disabled = 0;
      if (!pre) ppu.oam_addr = uint8_t(ppu.oam_addr + 1);
      ppu.eval_odd_corrupt = 1;
    }
    return;
  }

  // Saved because the flag is cleared further down, before the dot 256 case needs it.
  const bool odd_corrupt_before = ppu.eval_odd_corrupt != 0;
  const bool hold = pre || ppu.eval_odd_corrupt;
  if (ppu.eval_wrapped) {
    if (!hold) ppu.oam_addr = uint8_t((ppu.oam_addr + 4) & 0xFC);
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
  } else {
    const uint8_t old_addr = ppu.oam_addr;
    const uint8_t old_oam2 = ppu.oam2_addr & 31;
    const bool full = ppu.oam2_full != 0;
    // The byte is stored before the range test. A miss leaves oam2_addr where it is, so the next
    // candidate's Y overwrites it.
    if (!pre && !full) ppu.oam2[ppu.oam2_addr & 31] = ppu.oam_buffer;
    const uint8_t n = uint8_t(ppu.oam_addr + 1);
    switch (ppu.eval_tick) {
      case 1:
      case 2:
        if (!hold) ppu.oam_addr = n;
        ++ppu.eval_tick;
        if (!pre && !full) ppu_oam2_advance();
        break;
      // The fourth byte is range-tested as if it were a Y. From an aligned sprite this makes no
      // difference: address 7 goes to 8 either way. From a misaligned address 6, a hit gives 7 and
      // a miss gives 4.
      case 3: {
        const int diff = int(ppu.scanline) - int(ppu.oam_buffer);
        if (diff >= 0 && diff < h) {
          if (!hold) ppu.oam_addr = uint8_t(ppu.oam_addr + (full ? 4 : 1));
        } else if (full || !hold) {
          ppu.oam_addr = n & 0xFC;
        }
        ppu.eval_tick = 0;
        if (!pre && !full) ppu_oam2_advance();
        break;
      }
      default: {
        const uint16_t line = refresh ? ppu.scanline : uint16_t(ppu.scanline & 0xFF);
        ppu.sprite_row = uint16_t(line - ppu.oam_buffer);
        const bool in_range = !(pre || ppu.eval_nine) && ppu.sprite_row < h;
        if (in_range) {
          if (full) {
            ppu.eval_nine = 1;
            ppu.oam_addr = n;
            ppu.overflow = 1;
          } else {
            if (!ppu.eval_odd_corrupt) {
              ppu.oam_addr = n;
              ppu_oam2_advance();
            }
            // Dot 66 tests the first entry evaluated, which counts as sprite zero whatever
            // oam_addr was at the start.
            if (d == 66) ppu.next_has_s0 = 1;
          }
          ppu.eval_tick = 1;
        } else {
          if (d == 66) ppu.next_has_s0 = 0;
          if (!hold) {
            // Once secondary OAM is full, each miss moves to the next sprite and also the next
            // byte within it: 8, 13, 18, 23, then 24. After the overflow hit, eval_nine restores
            // plain aligned steps of four.
            if (!full || ppu.eval_nine) ppu.oam_addr = uint8_t((ppu.oam_addr + 4) & 0xFC);
            else ppu.oam_addr = uint8_t(ppu.oam_addr + ((ppu.oam_addr & 3) == 3 ? 1 : 5));  // the diagonal walk
          }
        }
        break;
      }
    }
    ppu.eval_odd_corrupt = 0;
    // Stepping past the last entry, such as 252 to 0, ends copying until dot 65 resets the flag.
    if (ppu.oam_addr < old_addr && ppu.oam_addr < 4) ppu.eval_wrapped = 1;
    ppu.oam_buffer_in = ppu.oam2[old_oam2];
  }

  if (disabled_now) {
    ppu.oamc_disabled = 0;
    ppu.oamc_pending = 1;
    // Rounds a partly copied sprite up to the next group of four: 5 becomes 8, while 29 would
    // reach 32 and so wraps to 0 with the full bit set.
    if ((ppu.oam2_addr & 3) && !pre && !ppu.eval_wrapped) {
      const uint8_t next = uint8_t((ppu.oam2_addr | 3) + 1);
      if (next >= 32) {
        ppu.oam2_addr = 0;
        ppu.oam2_full = 1;
      } else {
        ppu.oam2_addr = next;
      }
    }
    if (d == 256) ppu.oamc_index = (ppu.eval_wrapped && odd_corrupt_before) ? 0 : 1;
    else ppu.oamc_index = ppu.oam2_addr;
  }
  if (!Steady) ppu.oamc_disabled_now = 0;
}

template <bool Steady>
PPU_INLINE void ppu_sprite_eval(bool pre) {
  ppu_sprite_eval_at<Steady>(pre, ppu.dot);
}

template <bool Steady>
PPU_INLINE void ppu_sprite_fetch() {
  const int d = ppu.dot;
  // Dot 257 gives slot 0, phase 0; dot 320 gives slot 7, phase 7.
  const int k = ((d - 1) >> 3) & 7;
  const int phase = (d - 1) & 7;
  const bool active = ppu_sprites_active<Steady>();
  if (active) ppu.oam_addr = 0;
  ppu.cur_has_s0 = ppu.next_has_s0;
  if (!Steady && ppu.oamc_disabled) ppu_oam_corruption_arm(ppu.oam2_addr);
  if (ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
  if (!active) {
    ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
  } else {
    const int h = ppu.sprite16 ? 16 : 8;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    // Phases 0, 1, 2 and 7 advance oam2_addr, four bytes per slot. Phases 1 to 4 take Y, tile,
    // attribute and X from oam_buffer in that order.
    switch (phase) {
      case 2:
        ppu.load_tile = ppu.oam_buffer;
        [[fallthrough]];
      case 0:
        ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0FFF));
        if (!ppu.oam2_full) ppu_oam2_advance();
        break;
      case 1:
        ppu.sprite_row = uint16_t(uint8_t(ppu.scanline) - ppu.oam_buffer);
        ppu_nametable_fetch();
        if (!ppu.oam2_full) ppu_oam2_advance();
        break;
      case 3:
        ppu.spr_attr[k] = ppu.load_attr = ppu.oam_buffer;
        ppu_nametable_fetch();
        break;
      case 4:
        ppu.spr_x[k] = ppu.oam_buffer;
        ppu_pattern_address();
        ppu.par_chr &= 0x1FF7;
        ppu.vbus = ppu.par_chr;
        break;
      case 5: {
        ppu_pattern_address();
        // Clearing bit 3 selects the low pattern plane; phases 6 and 7 set it for the high one.
        ppu.par_chr &= 0x1FF7;
        ppu.vbus = uint16_t((ppu.par_chr & 0x1F00) | ppu.octal_latch);
        const uint8_t b = ppu_bus_read();
        // The bus read happens even for a row outside the sprite, whose bits become 0 and so
        // transparent. Horizontal flip reverses the byte here, so the shifter only ever moves
        // left.
        ppu.spr_lo[k] = ppu.sprite_row >= h ? 0 : (ppu.load_attr & 0x40) ? ppu_reverse_bits(b) : b;
        break;
      }
      case 6:
        ppu_pattern_address();
        ppu.par_chr |= 8;
        ppu.vbus = ppu.par_chr;
        break;
      default: {
        ppu_pattern_address();
        ppu.par_chr |= 8;
        ppu.vbus = uint16_t((ppu.par_chr & 0xFF00) | ppu.octal_latch);
        const uint8_t b = ppu_bus_read();
        ppu.spr_hi[k] = ppu.sprite_row >= h ? 0 : (ppu.load_attr & 0x40) ? ppu_reverse_bits(b) : b;
        if (!ppu.oam2_full) ppu_oam2_advance();
        break;
      }
    }
  }
  if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
}

PPU_INLINE void ppu_sprite_shift() {
  uint64_t x, lo, hi;
  std::memcpy(&x, ppu.spr_x, 8);
  std::memcpy(&lo, ppu.spr_lo, 8);
  std::memcpy(&hi, ppu.spr_hi, 8);
  // With all counters and patterns zero, neither counting nor shifting could change anything.
  if (!(x | lo | hi)) return;
  // Per slot: a running counter counts down, a finished one (or every one
  // on the dot after the skip) shifts its pattern bits while rendering.
  uint64_t shifting;
  if (ppu.skipped_dot) {
    shifting = kSlotTopBits;
  } else {
    // Taken before the decrement, so a counter going from 1 to 0 starts shifting on the next dot.
    // Counters run down even when rendering is off.
    shifting = ppu_zero_slots(x);
    x -= (kSlotTopBits & ~shifting) >> 7;  // nonzero counters only: no borrow
    std::memcpy(ppu.spr_x, &x, 8);
  }
  if (ppu_rendering() && shifting) {
    // Widens each slot's top-bit mark to a whole byte. The 0xFE mask then drops the bit that would
    // cross into the next slot: 0x81 becomes 0x02 and its neighbour is untouched.
    const uint64_t keep = ~((shifting >> 7) * 0xFF);
    lo = (lo & keep) | ((lo << 1) & ~keep & 0xFEFEFEFEFEFEFEFEull);
    hi = (hi & keep) | ((hi << 1) & ~keep & 0xFEFEFEFEFEFEFEFEull);
    std::memcpy(ppu.spr_lo, &lo, 8);
    std::memcpy(ppu.spr_hi, &hi, 8);
  }
}
