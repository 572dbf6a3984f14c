// The OAM side of the line kernel (console/ppu_kernel.h): secondary-OAM
// clear, sprite evaluation and the OAM read pipeline of a visible line's dots
// 2-255. Included by ppu_kernel.h only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/ppu.h"
#include "console/ppu_internal.h"
#include "console/speed.h"

// The number of bits set, worked out inline: without the population-count
// instruction (the build targets every x86-64) the builtin is a library
// call, and this is asked once or twice a line.
inline int ppu_bit_count(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
}
// The same for 32 bits, whose masks fit in the instructions.
inline int ppu_bit_count(uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return int((x * 0x01010101u) >> 24);
}

// Bit i set when sprite i's y byte puts it on `line` (below 240) for sprites
// `h` rows high.
inline uint64_t ppu_oam_in_range_mask(const uint8_t* oam, int line, int h) {
#if defined(__SSE2__)
  // line - y in sixteen bits, from -255 to 239, is below h as an unsigned
  // number for the sprites on the line; with 0x8000 added to both sides the
  // signed compare sees it so.
  const __m128i ln = _mm_set1_epi16(short(0x8000 + line)), rows = _mm_set1_epi16(short(0x8000 + h));
  const __m128i low = _mm_set1_epi32(0xFF);
  uint64_t m = 0;
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) {
    // The y bytes of sixteen sprites, in order, as two sets of eight words.
    const uint8_t* o = oam + q * 64;
    const __m128i s0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o)), low);
    const __m128i s1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16)), low);
    const __m128i s2 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 32)), low);
    const __m128i s3 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 48)), low);
    const __m128i in0 = _mm_cmplt_epi16(_mm_sub_epi16(ln, _mm_packs_epi32(s0, s1)), rows);
    const __m128i in1 = _mm_cmplt_epi16(_mm_sub_epi16(ln, _mm_packs_epi32(s2, s3)), rows);
    m |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_packs_epi16(in0, in1)))) << (16 * q);
  }
  return m;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= uint64_t(unsigned(line - int(oam[4 * i])) < unsigned(h)) << i;
  return m;
#endif
}

// What the whole evaluation of a line leaves (ppu_oam_eval_whole).
struct PpuOamEvalEnd {
  uint8_t oam_addr, oam2_addr, next_has_s0, oam_latch, oam_buffer;
  uint16_t sprite_row;
};

// Dots 65-255 of a visible line at once, from secondary OAM's start with
// fewer than eight sprites on the line (`found`, n of them): each is copied
// whole into secondary OAM in OAM's order (four pairs) and every other
// sprite takes a pair, its y byte written to the next free slot and left
// there by the last one, sprite 63. That ends at dot 192 + 6n with the step
// that wraps past the end of OAM; the pairs left up to dot 254 read a byte
// each and move on by a sprite, and dot 255 reads OAM.
inline PpuOamEvalEnd ppu_oam_eval_whole(uint64_t found, int n, int line) {
  PpuState& p = ppu;
  if (__builtin_expect(SpeedFaults::eval_whole, 0) && found) {
    SpeedFaults::eval_whole = 0;
    found &= ~(1ull << (63 - __builtin_clzll(found)));  // the last sprite on the line left out
    --n;
  }
  uint8_t* slot = p.oam2;
  for (uint64_t m = found; m; m &= m - 1) {
    std::memcpy(slot, &p.oam[4 * __builtin_ctzll(m)], 4);
    slot += 4;
  }
  if (!(found >> 63)) *slot = p.oam[252];
  PpuOamEvalEnd e;
  e.oam2_addr = uint8_t(4 * n);
  e.next_has_s0 = uint8_t(found & 1);
  e.sprite_row = uint16_t(line - p.oam[252]);
  const int pairs = 31 - 3 * n;  // dots 193 + 6n to 254
  e.oam_addr = uint8_t(4 * pairs);
  e.oam_latch = p.oam2[e.oam2_addr];
  e.oam_buffer = p.oam[e.oam_addr];
  ++SpeedCounters::eval_wholes;
  return e;
}

// The OAM side's state while ppu_kernel_oam_moves walks a line's dots, in
// locals: the moves write it back once at the end. `mask` holds the sprites
// in range of the line once some move has needed it (ppu_oam_moves_mask).
struct PpuOamMoves {
  uint8_t oam_addr, oam2_addr, oam2_full, oam2_reset;
  uint8_t oam_latch, oam_buffer, oam_buffer_in;
  uint8_t eval_tick, eval_wrapped, eval_nine, eval_odd_corrupt, next_has_s0;
  uint8_t overflow, overflow_late;
  uint16_t sprite_row;
  bool instant;  // the evaluation reads OAM (rendering on, as the steps see it)
  int h;         // sprite height
  int line;      // visible: below 256
  uint64_t mask;
  bool have_mask;
};

PPU_INLINE PpuOamMoves ppu_oam_moves_load(uint64_t mask, bool have_mask) {
  const PpuState& p = ppu;
  PpuOamMoves m;
  m.oam_addr = p.oam_addr;
  m.oam2_addr = p.oam2_addr;
  m.oam2_full = p.oam2_full;
  m.oam2_reset = p.oam2_reset;
  m.oam_latch = p.oam_latch;
  m.oam_buffer = p.oam_buffer;
  m.oam_buffer_in = p.oam_buffer_in;
  m.eval_tick = p.eval_tick;
  m.eval_wrapped = p.eval_wrapped;
  m.eval_nine = p.eval_nine;
  m.eval_odd_corrupt = p.eval_odd_corrupt;
  m.next_has_s0 = p.next_has_s0;
  m.overflow = p.overflow;
  m.overflow_late = p.overflow_late;
  m.sprite_row = p.sprite_row;
  m.instant = (p.instant_bg | p.instant_spr) != 0;
  m.h = p.sprite16 ? 16 : 8;
  m.line = p.scanline;
  m.mask = mask;
  m.have_mask = have_mask;
  return m;
}

PPU_INLINE void ppu_oam_moves_store(const PpuOamMoves& m) {
  PpuState& p = ppu;
  p.oam_addr = m.oam_addr;
  p.oam2_addr = m.oam2_addr;
  p.oam2_full = m.oam2_full;
  p.oam2_reset = m.oam2_reset;
  p.oam_latch = m.oam_latch;
  p.oam_buffer = m.oam_buffer;
  p.oam_buffer_in = m.oam_buffer_in;
  p.eval_tick = m.eval_tick;
  p.eval_wrapped = m.eval_wrapped;
  p.eval_nine = m.eval_nine;
  p.eval_odd_corrupt = m.eval_odd_corrupt;
  p.next_has_s0 = m.next_has_s0;
  p.overflow = m.overflow;
  p.overflow_late = m.overflow_late;
  p.sprite_row = m.sprite_row;
}

// The sprites in range of the line, worked out when first needed.
PPU_INLINE uint64_t ppu_oam_moves_mask(PpuOamMoves& m) {
  if (!m.have_mask) {
    m.mask = ppu_oam_in_range_mask(ppu.oam, m.line, m.h);
    m.have_mask = true;
  }
  return m.mask;
}

// Secondary OAM's index: +1, and from 31 back to 0 with the full flag.
PPU_INLINE void ppu_oam_moves_advance(PpuOamMoves& m) {
  if (m.oam2_addr >= 31) {
    m.oam2_addr = 0;
    m.oam2_full = 1;
  } else {
    ++m.oam2_addr;
  }
}

// An even (write) dot of the evaluation before OAM has been walked through:
// the byte read copied to secondary OAM while it has room, and OAM's
// address moved on by the y byte's range check, along a sprite being
// copied, or on the diagonal walk once secondary OAM is full.
PPU_INLINE void ppu_oam_moves_eval_write(PpuOamMoves& m, int d) {
  uint8_t* const oam2 = ppu.oam2;
  const bool hold = m.eval_odd_corrupt != 0;
  const uint8_t old_addr = m.oam_addr;
  const uint8_t old_oam2 = m.oam2_addr & 31;
  const bool full = m.oam2_full != 0;
  if (!full) oam2[m.oam2_addr & 31] = m.oam_buffer;
  const uint8_t n = uint8_t(m.oam_addr + 1);
  switch (m.eval_tick) {
    case 1:
    case 2:
      if (!hold) m.oam_addr = n;
      ++m.eval_tick;
      if (!full) ppu_oam_moves_advance(m);
      break;
    case 3: {
      const int diff = m.line - int(m.oam_buffer);
      if (diff >= 0 && diff < m.h) {
        if (!hold) m.oam_addr = uint8_t(m.oam_addr + (full ? 4 : 1));
      } else if (full || !hold) {
        m.oam_addr = n & 0xFC;
      }
      m.eval_tick = 0;
      if (!full) ppu_oam_moves_advance(m);
      break;
    }
    default: {
      m.sprite_row = uint16_t(m.line - m.oam_buffer);
      if (!m.eval_nine && m.sprite_row < m.h) {
        if (full) {
          m.eval_nine = 1;
          m.oam_addr = n;
          m.overflow = 1;
        } else {
          if (!m.eval_odd_corrupt) {
            m.oam_addr = n;
            ppu_oam_moves_advance(m);
          }
          if (d == 66) m.next_has_s0 = 1;
        }
        m.eval_tick = 1;
      } else {
        if (d == 66) m.next_has_s0 = 0;
        if (!hold) {
          if (!full || m.eval_nine) m.oam_addr = uint8_t((m.oam_addr + 4) & 0xFC);
          else m.oam_addr = uint8_t(m.oam_addr + ((m.oam_addr & 3) == 3 ? 1 : 5));  // the diagonal walk
        }
      }
      break;
    }
  }
  m.eval_odd_corrupt = 0;
  if (m.oam_addr < old_addr && m.oam_addr < 4) m.eval_wrapped = 1;
  m.oam_buffer_in = oam2[old_oam2];
}

// One dot and its latch step, as the steady steps take them.
PPU_INLINE void ppu_oam_moves_step(PpuOamMoves& m, int d) {
  const PpuState& p = ppu;
  m.overflow_late = m.overflow;
  m.oam_latch = m.oam_buffer;
  if (m.oam2_reset) --m.oam2_reset;
  if (d <= 64) {
    if (d & 1) {
      m.oam_buffer_in = 0xFF;
    } else {
      ppu.oam2[m.oam2_addr & 31] = m.oam_buffer;
      if (!m.oam2_full) ppu_oam_moves_advance(m);
    }
    if (d == 63) m.oam2_reset = 3;
  } else {
    if (d == 65) {
      m.eval_nine = 0;
      m.eval_odd_corrupt = 0;
      m.eval_wrapped = 0;
    }
    if (m.instant) {
      if (d & 1) {
        m.oam_buffer_in = p.oam[m.oam_addr];
      } else if (m.eval_wrapped) {
        if (!m.eval_odd_corrupt) m.oam_addr = uint8_t((m.oam_addr + 4) & 0xFC);
        m.oam_buffer_in = p.oam2[m.oam2_addr & 31];
      } else {
        ppu_oam_moves_eval_write(m, d);
      }
    }
    if (d == 255) m.oam2_reset = 3;
  }
  // latch half
  ppu_oam2_reset_latch_step(m.oam2_reset, m.oam2_addr, m.oam2_full);
  m.oam_buffer = m.oam_buffer_in;
}

// Dots 63-64 at once, with no index reset under way: the last clearing pair
// reads $FF and writes it back, and dot 63 starts the index reset that
// clears secondary OAM's index and full flag in dot 64's latch step. Dot 65
// then starts the evaluation as the first of its pairs.
PPU_INLINE void ppu_oam_moves_fold(PpuOamMoves& m) {
  ppu.oam2[m.oam2_addr & 31] = 0xFF;
  m.oam2_addr = 0;
  m.oam2_full = uint8_t(__builtin_expect(SpeedFaults::oam_fold, 0) ? 1 : 0);
  SpeedFaults::oam_fold = 0;  // the lock-step check's own fault: the full flag left set
  m.overflow_late = m.overflow;
  m.oam_latch = m.oam_buffer = m.oam_buffer_in = 0xFF;
  ++SpeedCounters::oam_folds;
}

// Dot 65 with the line's last evaluation dot in the run: the evaluation
// starts afresh, and with OAM and secondary OAM at their starts and fewer
// than eight sprites in range it goes whole (ppu_oam_eval_whole), through
// dot 255. Whether it did.
PPU_INLINE bool ppu_oam_moves_eval_start(PpuOamMoves& m, int d_end) {
  m.eval_nine = m.eval_odd_corrupt = m.eval_wrapped = 0;
  if (d_end < 255 || !m.instant || (m.oam_addr | m.oam2_addr | m.oam2_full | m.oam2_reset | m.eval_tick)) return false;
  const uint64_t mask = ppu_oam_moves_mask(m);
  const int n = ppu_bit_count(mask);
  if (n >= 8 || (SpeedFaults::sprite_eval | SpeedFaults::sprite_copy)) return false;
  const PpuOamEvalEnd e = ppu_oam_eval_whole(mask, n, m.line);
  m.oam2_addr = e.oam2_addr;
  m.next_has_s0 = e.next_has_s0;
  m.sprite_row = e.sprite_row;
  m.eval_wrapped = 1;
  m.oam_addr = e.oam_addr;
  m.oam_latch = e.oam_latch;
  m.oam_buffer_in = m.oam_buffer = e.oam_buffer;
  m.overflow_late = m.overflow;
  m.oam2_reset = 2;
  return true;
}

// The last evaluation dot, 255: a read of OAM, and the start of the
// secondary-OAM index reset that dot 256 goes on with.
PPU_INLINE void ppu_oam_moves_last_dot(PpuOamMoves& m) {
  m.overflow_late = m.overflow;
  m.oam_latch = m.oam_buffer;
  if (m.instant) m.oam_buffer_in = ppu.oam[m.oam_addr];
  m.oam_buffer = m.oam_buffer_in;
  m.oam2_reset = 2;
}

// The clear of secondary OAM from dot d (at most 62) to min(d_end, 62):
// each even dot writes the $FF the odd dot before it read (an even first dot
// the $FF dot 1 read). The writes go up to the end of secondary OAM, where
// the index wraps to 0 and stops; any after that rewrite byte 0. The next
// dot.
PPU_INLINE int ppu_oam_moves_clear_run(PpuOamMoves& m, int d, int d_end) {
  uint8_t* const oam2 = ppu.oam2;
  const int e = std::min(d_end, 62);
  int j = (e >> 1) - ((d - 1) >> 1);
  if (!m.oam2_full && m.oam2_addr < 32) {
    const int room = 32 - m.oam2_addr;
    if (m.oam2_addr == 0 && j == 31) std::memset(oam2, 0xFF, 31);  // from dot 2, inlined
    else std::memset(&oam2[m.oam2_addr], 0xFF, size_t(std::min(j, room)));
    if (j >= room) {
      m.oam2_addr = 0;
      m.oam2_full = 1;
      if (j > room) oam2[0] = 0xFF;
    } else {
      m.oam2_addr = uint8_t(m.oam2_addr + j);
    }
    j = 0;
  }
  for (; j; --j) {
    oam2[m.oam2_addr & 31] = 0xFF;
    if (!m.oam2_full) ppu_oam_moves_advance(m);
  }
  m.oam_latch = m.oam_buffer = m.oam_buffer_in = 0xFF;
  m.overflow_late = m.overflow;
  ++SpeedCounters::sprite_eval_runs;
  return e + 1;
}

// `room` pairs past the end of OAM: each reads a byte and moves on by a
// sprite; secondary OAM is only read.
PPU_INLINE void ppu_oam_moves_wrapped_run(PpuOamMoves& m, int room) {
  const PpuState& p = ppu;
  const uint8_t last = room == 1 ? m.oam_addr : uint8_t((m.oam_addr & 0xFC) + 4 * (room - 1));
  m.oam_latch = p.oam[last];
  m.oam_addr = uint8_t((m.oam_addr & 0xFC) + 4 * room);
  m.oam_buffer = m.oam_buffer_in = p.oam2[m.oam2_addr & 31];
  m.overflow_late = m.overflow;
  ++SpeedCounters::sprite_eval_runs;
}

// Up to `room` pairs of out-of-range y bytes from dot d, at the start of a
// sprite's check (eval_tick 0): aligned steps while secondary OAM has room
// (or the ninth was found), the diagonal walk once it is full. The run
// stops before an in-range byte and after the step that wraps past the end
// of OAM, which ends the evaluation. The pairs taken (0: the first byte is
// in range).
PPU_INLINE int ppu_oam_moves_out_of_range_run(PpuOamMoves& m, int d, int room) {
  const PpuState& p = ppu;
  const bool aligned = !m.oam2_full || m.eval_nine;
  uint8_t a = m.oam_addr, y = 0;
  int j = 0;
  bool wrap = false;
  for (;;) {
    if (aligned && (a & 3) == 0 && j < room) {
      // Whole sprites at once from the in-range bits; sprite 63 is left to
      // the steps below (its step wraps).
      const uint64_t mask = ppu_oam_moves_mask(m);
      const int i = a >> 2;
      const uint64_t rest = (m.eval_nine ? 0 : mask) >> i;
      const int found = rest ? i + __builtin_ctzll(rest) : 64;
      const int n = std::min(std::min(found, 63) - i, room - j);
      if (n > 0) {
        y = p.oam[4 * (i + n - 1)];
        a = uint8_t(4 * (i + n));
        j += n;
      }
    }
    for (; j < room; ++j) {
      const uint8_t b = p.oam[a];
      if (!m.eval_nine && unsigned(m.line - int(b)) < unsigned(m.h)) break;
      const uint8_t next = aligned ? uint8_t((a + 4) & 0xFC) : uint8_t(a + ((a & 3) == 3 ? 1 : 5));
      y = b;
      if (next < a) {
        a = next;
        ++j;
        wrap = true;
        break;
      }
      a = next;
    }
    // The lock-step check's own test: one in-range sprite taken for out of
    // range.
    if (__builtin_expect(SpeedFaults::sprite_eval, 0) && !wrap && j < room && !m.eval_nine &&
        unsigned(m.line - int(p.oam[a])) < unsigned(m.h)) {
      SpeedFaults::sprite_eval = 0;
      y = p.oam[a];
      a = aligned ? uint8_t((a + 4) & 0xFC) : uint8_t(a + ((a & 3) == 3 ? 1 : 5));
      ++j;
      continue;
    }
    break;
  }
  if (!j) return 0;
  if (!m.oam2_full) ppu.oam2[m.oam2_addr & 31] = y;
  m.oam_latch = y;
  m.oam_buffer = m.oam_buffer_in = p.oam2[m.oam2_addr & 31];
  m.sprite_row = uint16_t(m.line - y);
  m.overflow_late = m.overflow;
  m.oam_addr = a;
  if (wrap) m.eval_wrapped = 1;
  if (d == 65) m.next_has_s0 = 0;  // sprite 0 out of range
  ++SpeedCounters::sprite_eval_runs;
  return j;
}

// An in-range sprite on an aligned OAM address from dot d, with secondary
// OAM on a sprite's first byte and room for it (`room` pairs, at least
// four): its four pairs copy its bytes there one by one (the x byte's range
// check moves the address on to the next sprite either way), the last
// moving secondary OAM to its end when this was the eighth. Whether it was.
PPU_INLINE bool ppu_oam_moves_copy_sprite(PpuOamMoves& m, int d, int room) {
  PpuState& p = ppu;
  const uint8_t o = m.oam2_addr;
  if (!(room >= 4 && !m.oam2_full && !m.eval_nine && (o & 0xE3) == 0 && (m.oam_addr & 3) == 0 &&
        unsigned(m.line - int(p.oam[m.oam_addr])) < unsigned(m.h)))
    return false;
  const uint8_t* src = &p.oam[m.oam_addr];
  std::memcpy(&p.oam2[o], src, 4);
  if (__builtin_expect(SpeedFaults::sprite_copy, 0)) {
    SpeedFaults::sprite_copy = 0;
    p.oam2[o + 3] = 0xFF;  // the x byte's write dropped
  }
  m.sprite_row = uint16_t(m.line - src[0]);
  m.oam_latch = m.oam_buffer = m.oam_buffer_in = p.oam2[o + 3];
  if (o == 28) {
    m.oam2_addr = 0;
    m.oam2_full = 1;
  } else {
    m.oam2_addr = uint8_t(o + 4);
  }
  m.oam_addr = uint8_t(m.oam_addr + 4);
  if (m.oam_addr == 0) m.eval_wrapped = 1;
  if (d == 65) m.next_has_s0 = 1;  // sprite 0 in range
  m.overflow_late = m.overflow;
  ++SpeedCounters::sprite_copies;
  return true;
}

// Whole pairs of the evaluation from an odd dot d (65 or later, before
// d_end, with the evaluation reading OAM and no index reset or odd-dot
// corruption under way) whose outcome is known without walking them: the
// reads past the end of OAM, a run of sprites out of range, or one sprite
// copied whole. The dots taken (0: none, the dot goes alone).
PPU_INLINE int ppu_oam_moves_eval_pairs(PpuOamMoves& m, int d, int d_end) {
  const int room = (std::min(d_end, 254) - d + 1) >> 1;
  if (m.eval_wrapped) {
    ppu_oam_moves_wrapped_run(m, room);
    return 2 * room;
  }
  if (m.eval_tick != 0) return 0;
  if (const int j = ppu_oam_moves_out_of_range_run(m, d, room)) return 2 * j;
  return ppu_oam_moves_copy_sprite(m, d, room) ? 8 : 0;
}

// The moves of ppu_kernel_oam (below) for what its whole line does not
// take, with the in-range mask if that worked it out. Out of line, so that
// the whole lines do not pay for the moves' setup. Whole pairs of an odd
// (read) dot and the even dot after it go in one move where the outcome is
// known without walking them: the clear of secondary OAM, a run of sprites
// out of range (or walked past after the eighth, along the diagonal while
// the ninth is sought), and the reads after OAM has been walked through.
// In-range sprites, the first dots of the evaluation, its last dot and
// every unusual state go one by one (ppu_oam_moves_step).
__attribute__((noinline)) inline void ppu_kernel_oam_moves(int d_first, int d_end, uint64_t mask, bool have_mask) {
  PpuOamMoves m = ppu_oam_moves_load(mask, have_mask);
  int d = d_first;
  while (d <= d_end) {
    if (d == 63 && d_end >= 64 && !m.oam2_reset) {
      ppu_oam_moves_fold(m);
      d = 65;
      continue;
    }
    if (d == 65) {
      if (ppu_oam_moves_eval_start(m, d_end)) break;
    } else if (d == 255) {
      ppu_oam_moves_last_dot(m);
      break;
    }
    if (d <= 62 && !m.oam2_reset && (((d & 1) && d < d_end) || (m.oam_buffer & m.oam_buffer_in) == 0xFF)) {
      d = ppu_oam_moves_clear_run(m, d, d_end);
      continue;
    }
    if ((d & 1) && d < d_end && !m.oam2_reset && d >= 65 && m.instant && !m.eval_odd_corrupt) {
      if (const int dots = ppu_oam_moves_eval_pairs(m, d, d_end)) {
        d += dots;
        continue;
      }
    }
    ppu_oam_moves_step(m, d);
    ++d;
  }
  ppu_oam_moves_store(m);
}

// The OAM side of a visible line's dots d_first..d_end (2-255): the
// secondary-OAM clear, the sprite evaluation with its diagonal overflow walk,
// the OAM read pipeline and the secondary-OAM index resets. Nothing else the
// line kernel does reads or writes what this touches, and nothing outside
// the PPU can look at it before the batch ends, so it runs as a loop of its
// own over the same dots, in locals, with the same result as the steady
// steps one by one (ppu_kernel_oam_moves), unless the whole line goes at once.
__attribute__((noinline)) inline void ppu_kernel_oam(int d_first, int d_end) {
  PpuState& p = ppu;
  uint64_t mask = 0;  // in-range sprites, worked out when first needed
  bool have_mask = false;
  // A whole line's dots 2-255 from the state dot 1 leaves (its read of $FF,
  // secondary OAM's index on 0 with room, no reset under way), as
  // ppu_kernel_oam_moves would take them one after another: the clear (dots
  // 2-62) and dots 63-64 leave all of secondary OAM $FF and its index on 0,
  // and with fewer than eight sprites on the line the evaluation goes whole.
  // Most lines go so, without the moves' setup.
  if (d_first == 2 && d_end >= 255 && (p.instant_bg | p.instant_spr) &&
      !(p.oam2_reset | p.oam2_full | p.oam2_addr | p.oam_addr | p.eval_tick) &&
      (p.oam_buffer & p.oam_buffer_in) == 0xFF &&
      !(SpeedFaults::oam_fold | SpeedFaults::sprite_eval | SpeedFaults::sprite_copy)) {
    const int line = p.scanline;
    mask = ppu_oam_in_range_mask(p.oam, line, p.sprite16 ? 16 : 8);
    have_mask = true;
    const int n = ppu_bit_count(mask);
    if (n < 8) {
      std::memset(p.oam2, 0xFF, 32);
      const PpuOamEvalEnd e = ppu_oam_eval_whole(mask, n, line);
      p.oam_addr = e.oam_addr;
      p.oam2_addr = e.oam2_addr;
      p.oam2_reset = 2;
      p.oam_latch = e.oam_latch;
      p.oam_buffer = p.oam_buffer_in = e.oam_buffer;
      p.eval_wrapped = 1;
      p.eval_nine = 0;
      p.eval_odd_corrupt = 0;
      p.next_has_s0 = e.next_has_s0;
      p.overflow_late = p.overflow;
      p.sprite_row = e.sprite_row;
      ++SpeedCounters::sprite_eval_runs;
      ++SpeedCounters::oam_folds;
      return;
    }
  }
  ppu_kernel_oam_moves(d_first, d_end, mask, have_mask);
}
