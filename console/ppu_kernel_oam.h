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

// The moves of ppu_kernel_oam (below) for what its whole line does not
// take, with the in-range mask if that worked it out. Out of line, so that
// the whole lines do not pay for the moves' setup.
__attribute__((noinline)) inline void ppu_kernel_oam_moves(int d_first, int d_end, uint64_t mask, bool have_mask) {
  PpuState& p = ppu;
  uint8_t oam_addr = p.oam_addr, oam2_addr = p.oam2_addr, oam2_full = p.oam2_full, oam2_reset = p.oam2_reset;
  uint8_t oam_latch = p.oam_latch, oam_buffer = p.oam_buffer, oam_buffer_in = p.oam_buffer_in;
  uint8_t eval_tick = p.eval_tick, eval_wrapped = p.eval_wrapped, eval_nine = p.eval_nine;
  uint8_t eval_odd_corrupt = p.eval_odd_corrupt, next_has_s0 = p.next_has_s0;
  uint8_t overflow = p.overflow, overflow_late = p.overflow_late;
  uint16_t sprite_row = p.sprite_row;
  const bool instant = (p.instant_bg | p.instant_spr) != 0;
  const int h = p.sprite16 ? 16 : 8;
  const int line = p.scanline;  // visible: below 256
  auto advance = [&]() __attribute__((always_inline)) {
    if (oam2_addr >= 31) {
      oam2_addr = 0;
      oam2_full = 1;
    } else {
      ++oam2_addr;
    }
  };
  // One dot and its latch step, as the steady steps take them.
  auto step = [&](int d) __attribute__((always_inline)) {
    overflow_late = overflow;
    oam_latch = oam_buffer;
    if (oam2_reset) --oam2_reset;
    if (d <= 64) {
      if (d & 1) {
        oam_buffer_in = 0xFF;
      } else {
        p.oam2[oam2_addr & 31] = oam_buffer;
        if (!oam2_full) advance();
      }
      if (d == 63) oam2_reset = 3;
    } else {
      if (d == 65) {
        eval_nine = 0;
        eval_odd_corrupt = 0;
        eval_wrapped = 0;
      }
      if (instant) {
        if (d & 1) {
          oam_buffer_in = p.oam[oam_addr];
        } else if (eval_wrapped) {
          if (!eval_odd_corrupt) oam_addr = uint8_t((oam_addr + 4) & 0xFC);
          oam_buffer_in = p.oam2[oam2_addr & 31];
        } else {
          const bool hold = eval_odd_corrupt != 0;
          const uint8_t old_addr = oam_addr;
          const uint8_t old_oam2 = oam2_addr & 31;
          const bool full = oam2_full != 0;
          if (!full) p.oam2[oam2_addr & 31] = oam_buffer;
          const uint8_t n = uint8_t(oam_addr + 1);
          switch (eval_tick) {
            case 1:
            case 2:
              if (!hold) oam_addr = n;
              ++eval_tick;
              if (!full) advance();
              break;
            case 3: {
              const int diff = line - int(oam_buffer);
              if (diff >= 0 && diff < h) {
                if (!hold) oam_addr = uint8_t(oam_addr + (full ? 4 : 1));
              } else if (full || !hold) {
                oam_addr = n & 0xFC;
              }
              eval_tick = 0;
              if (!full) advance();
              break;
            }
            default: {
              sprite_row = uint16_t(line - oam_buffer);
              if (!eval_nine && sprite_row < h) {
                if (full) {
                  eval_nine = 1;
                  oam_addr = n;
                  overflow = 1;
                } else {
                  if (!eval_odd_corrupt) {
                    oam_addr = n;
                    advance();
                  }
                  if (d == 66) next_has_s0 = 1;
                }
                eval_tick = 1;
              } else {
                if (d == 66) next_has_s0 = 0;
                if (!hold) {
                  if (!full || eval_nine) oam_addr = uint8_t((oam_addr + 4) & 0xFC);
                  else oam_addr = uint8_t(oam_addr + ((oam_addr & 3) == 3 ? 1 : 5));  // the diagonal walk
                }
              }
              break;
            }
          }
          eval_odd_corrupt = 0;
          if (oam_addr < old_addr && oam_addr < 4) eval_wrapped = 1;
          oam_buffer_in = p.oam2[old_oam2];
        }
      }
      if (d == 255) oam2_reset = 3;
    }
    // latch half
    ppu_oam2_reset_latch_step(oam2_reset, oam2_addr, oam2_full);
    oam_buffer = oam_buffer_in;
  };
  // Whole pairs of an odd (read) dot and the even dot after it go in one
  // move where the outcome is known without walking them: the clear of
  // secondary OAM, a run of sprites out of range (or walked past after the
  // eighth, along the diagonal while the ninth is sought), and the reads
  // after OAM has been walked through. In-range sprites, the first dots of
  // the evaluation, its last dot and every unusual state go one by one.
  int d = d_first;
  while (d <= d_end) {
    if (d == 63 && d_end >= 64 && !oam2_reset) {
      // Dots 63-64 at once: the last clearing pair reads $FF and writes it
      // back, and dot 63 starts the index reset that clears secondary OAM's
      // index and full flag in dot 64's latch step. Dot 65 then starts the
      // evaluation as the first of its pairs.
      p.oam2[oam2_addr & 31] = 0xFF;
      oam2_addr = 0;
      oam2_full = uint8_t(__builtin_expect(SpeedFaults::oam_fold, 0) ? 1 : 0);
      SpeedFaults::oam_fold = 0;  // the lock-step check's own fault: the full flag left set
      overflow_late = overflow;
      oam_latch = oam_buffer = oam_buffer_in = 0xFF;
      d = 65;
      ++SpeedCounters::oam_folds;
      continue;
    }
    if (d == 65) {
      // The evaluation starts afresh (what dot 65's own step does first).
      eval_nine = eval_odd_corrupt = eval_wrapped = 0;
      if (d_end >= 255 && instant && !(oam_addr | oam2_addr | oam2_full | oam2_reset | eval_tick)) {
        if (!have_mask) {
          mask = ppu_oam_in_range_mask(p.oam, line, h);
          have_mask = true;
        }
        const int n = ppu_bit_count(mask);
        if (n < 8 && !(SpeedFaults::sprite_eval | SpeedFaults::sprite_copy)) {
          const PpuOamEvalEnd e = ppu_oam_eval_whole(mask, n, line);
          oam2_addr = e.oam2_addr;
          next_has_s0 = e.next_has_s0;
          sprite_row = e.sprite_row;
          eval_wrapped = 1;
          oam_addr = e.oam_addr;
          oam_latch = e.oam_latch;
          oam_buffer_in = oam_buffer = e.oam_buffer;
          overflow_late = overflow;
          oam2_reset = 2;
          break;
        }
      }
    } else if (d == 255) {
      // The last evaluation dot: a read of OAM, and the start of the
      // secondary-OAM index reset that dot 256 goes on with.
      overflow_late = overflow;
      oam_latch = oam_buffer;
      if (instant) oam_buffer_in = p.oam[oam_addr];
      oam_buffer = oam_buffer_in;
      oam2_reset = 2;
      break;
    }
    if (d <= 62 && !oam2_reset && (((d & 1) && d < d_end) || (oam_buffer & oam_buffer_in) == 0xFF)) {
      // Clearing: each even dot writes the $FF the odd dot before it read
      // (an even first dot the $FF dot 1 read).
      const int e = std::min(d_end, 62);
      int j = (e >> 1) - ((d - 1) >> 1);
      d = e + 1;
      if (!oam2_full && oam2_addr < 32) {
        // The writes go up to the end of secondary OAM, where the index
        // wraps to 0 and stops; any after that rewrite byte 0.
        const int room = 32 - oam2_addr;
        if (oam2_addr == 0 && j == 31) std::memset(p.oam2, 0xFF, 31);  // from dot 2, inlined
        else std::memset(&p.oam2[oam2_addr], 0xFF, size_t(std::min(j, room)));
        if (j >= room) {
          oam2_addr = 0;
          oam2_full = 1;
          if (j > room) p.oam2[0] = 0xFF;
        } else {
          oam2_addr = uint8_t(oam2_addr + j);
        }
        j = 0;
      }
      for (; j; --j) {
        p.oam2[oam2_addr & 31] = 0xFF;
        if (!oam2_full) advance();
      }
      oam_latch = oam_buffer = oam_buffer_in = 0xFF;
      overflow_late = overflow;
      ++SpeedCounters::sprite_eval_runs;
      continue;
    }
    if ((d & 1) && d < d_end && !oam2_reset) {
      if (d >= 65 && instant && !eval_odd_corrupt) {
        const int room = (std::min(d_end, 254) - d + 1) >> 1;
        if (eval_wrapped) {
          // Past the end of OAM: every pair reads a byte and moves on by a
          // sprite; secondary OAM is only read.
          const uint8_t last = room == 1 ? oam_addr : uint8_t((oam_addr & 0xFC) + 4 * (room - 1));
          oam_latch = p.oam[last];
          oam_addr = uint8_t((oam_addr & 0xFC) + 4 * room);
          oam_buffer = oam_buffer_in = p.oam2[oam2_addr & 31];
          overflow_late = overflow;
          d += 2 * room;
          ++SpeedCounters::sprite_eval_runs;
          continue;
        }
        if (eval_tick == 0) {
          // Out-of-range y bytes: aligned steps while secondary OAM has
          // room (or the ninth was found), the diagonal walk once it is
          // full. The run stops before an in-range byte and after the step
          // that wraps past the end of OAM, which ends the evaluation.
          const bool aligned = !oam2_full || eval_nine;
          uint8_t a = oam_addr, y = 0;
          int j = 0;
          bool wrap = false;
          for (;;) {
            if (aligned && (a & 3) == 0 && j < room) {
              // Whole sprites at once from the in-range bits; sprite 63 is
              // left to the steps below (its step wraps).
              if (!have_mask) {
                mask = ppu_oam_in_range_mask(p.oam, line, h);
                have_mask = true;
              }
              const int i = a >> 2;
              const uint64_t rest = (eval_nine ? 0 : mask) >> i;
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
              if (!eval_nine && unsigned(line - int(b)) < unsigned(h)) break;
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
            // The lock-step check's own test: one in-range sprite taken
            // for out of range.
            if (__builtin_expect(SpeedFaults::sprite_eval, 0) && !wrap && j < room && !eval_nine &&
                unsigned(line - int(p.oam[a])) < unsigned(h)) {
              SpeedFaults::sprite_eval = 0;
              y = p.oam[a];
              a = aligned ? uint8_t((a + 4) & 0xFC) : uint8_t(a + ((a & 3) == 3 ? 1 : 5));
              ++j;
              continue;
            }
            break;
          }
          if (j) {
            if (!oam2_full) p.oam2[oam2_addr & 31] = y;
            oam_latch = y;
            oam_buffer = oam_buffer_in = p.oam2[oam2_addr & 31];
            sprite_row = uint16_t(line - y);
            overflow_late = overflow;
            oam_addr = a;
            if (wrap) eval_wrapped = 1;
            if (d == 65) next_has_s0 = 0;  // sprite 0 out of range
            d += 2 * j;
            ++SpeedCounters::sprite_eval_runs;
            continue;
          }
          // An in-range sprite on an aligned OAM address, with secondary
          // OAM on a sprite's first byte and room for it: its four pairs
          // copy its bytes there one by one (the x byte's range check moves
          // the address on to the next sprite either way), the last moving
          // secondary OAM to its end when this was the eighth.
          const uint8_t o = oam2_addr;
          if (room >= 4 && !oam2_full && !eval_nine && (o & 0xE3) == 0 && (oam_addr & 3) == 0 &&
              unsigned(line - int(p.oam[oam_addr])) < unsigned(h)) {
            const uint8_t* src = &p.oam[oam_addr];
            std::memcpy(&p.oam2[o], src, 4);
            if (__builtin_expect(SpeedFaults::sprite_copy, 0)) {
              SpeedFaults::sprite_copy = 0;
              p.oam2[o + 3] = 0xFF;  // the x byte's write dropped
            }
            sprite_row = uint16_t(line - src[0]);
            oam_latch = oam_buffer = oam_buffer_in = p.oam2[o + 3];
            if (o == 28) {
              oam2_addr = 0;
              oam2_full = 1;
            } else {
              oam2_addr = uint8_t(o + 4);
            }
            oam_addr = uint8_t(oam_addr + 4);
            if (oam_addr == 0) eval_wrapped = 1;
            if (d == 65) next_has_s0 = 1;  // sprite 0 in range
            overflow_late = overflow;
            d += 8;
            ++SpeedCounters::sprite_copies;
            continue;
          }
        }
      }
    }
    step(d);
    ++d;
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
  p.eval_nine = eval_nine;
  p.eval_odd_corrupt = eval_odd_corrupt;
  p.next_has_s0 = next_has_s0;
  p.overflow = overflow;
  p.overflow_late = overflow_late;
  p.sprite_row = sprite_row;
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
