// The OAM side of the line kernel (console/ppu_kernel.h): secondary-OAM
// clear, sprite evaluation and the OAM read pipeline of a visible line's dots
// 2-255. Included by ppu_kernel.h only.
#pragma once
#include <cstdint>

#include "console/ppu.h"
#include "console/ppu_internal.h"
#include "console/speed.h"

// The OAM side of a visible line's dots d_first..d_end (2-255): the
// secondary-OAM clear, the sprite evaluation with its diagonal overflow walk,
// the OAM read pipeline and the secondary-OAM index resets. Nothing else the
// line kernel does reads or writes what this touches, and nothing outside
// the PPU can look at it before the batch ends, so it runs as a loop of its
// own over the same dots, in locals, with the same result as the steady
// steps one by one.
inline void ppu_kernel_oam(int d_first, int d_end) {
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
  for (int d = d_first; d <= d_end; ++d) {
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
    if (oam2_reset) {
      if (oam2_reset == 1) {
        oam2_addr = 0;
        oam2_full = 0;
      }
      --oam2_reset;
    }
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
  p.eval_nine = eval_nine;
  p.eval_odd_corrupt = eval_odd_corrupt;
  p.next_has_s0 = next_has_s0;
  p.overflow = overflow;
  p.overflow_late = overflow_late;
  p.sprite_row = sprite_row;
}
