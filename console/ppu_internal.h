// Helpers shared by the PPU's source files (core and timing, registers,
// background, sprites). Not for use outside the picture unit.
#pragma once
#include <cstdint>

#include "console/machine_state.h"
#include "console/ppu.h"

constexpr uint64_t PPU_IO_DECAY_DOTS = 1786830;

inline int ppu_prerender_line() { return region.pal ? 311 : 261; }
inline bool ppu_rendering() { return (ppu.show_bg | ppu.show_spr) != 0; }
inline bool ppu_is_rendering_line(int line) { return line < 240 || line == ppu_prerender_line(); }
// PAL keeps refreshing OAM on lines 265-310 as if rendering were on.
inline bool ppu_pal_refresh_line() { return region.pal && ppu.scanline >= 265 && ppu.scanline <= 310; }

// Palette RAM index of a $3Fxx address: $3F10/$3F14/$3F18/$3F1C share the
// entries of $3F00/$3F04/$3F08/$3F0C.
inline uint8_t ppu_palette_slot(uint16_t addr) {
  uint8_t i = addr & 0x1F;
  return (i & 3) == 0 ? uint8_t(i & 0x0F) : i;
}

inline void ppu_decay_tick() {
  if (ppu.io_bus == 0) return;
  ppu.io_decay_clock += 1;
  if (ppu.io_decay_clock != ppu.io_decay_next) return;
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; ++b) {
    uint64_t d = ppu.io_decay_deadline[b];
    if (d == ppu.io_decay_clock) ppu.io_bus &= uint8_t(~(1u << b));
    else if (d > ppu.io_decay_clock && d < next) next = d;
  }
  ppu.io_decay_next = next;
}

// Background-only colour line of the byte picture (used only while enabled).
extern uint16_t ppu_byte_line[4];

// ppu_registers.cpp
void ppu_decay_refresh(uint8_t mask);
void ppu_countdown_2005();
void ppu_countdown_2006();
void ppu_countdowns_2001();
void ppu_io_dot_half(bool blank);
void ppu_io_latch_half();

// ppu_background.cpp
uint8_t ppu_bus_read();
void ppu_pattern_write(uint16_t addr, uint8_t value);
void ppu_nametable_fetch();
uint32_t ppu_nametable_address();
void ppu_bg_fetch();
void ppu_idle_fetch();
void ppu_pattern_address();
void ppu_increment_y();
void ppu_pixel_mux();
void ppu_palette_corrupt(uint8_t pixel);
uint8_t ppu_backdrop_value();

// ppu_sprites.cpp
void ppu_oam2_clear(bool pre);
void ppu_sprite_eval(bool pre);
void ppu_sprite_fetch();
void ppu_sprite_shift();
void ppu_oam_corruption_complete();
void ppu_oam_corruption_arm(uint8_t index);
