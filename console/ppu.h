// The picture unit. (Placeholder record: the PPU work replaces it whole.)
#pragma once
#include <cstdint>

struct PpuState {
  uint8_t nmi_enable;
  uint8_t vblank;
};
extern PpuState ppu;

void ppu_dot_step();
void ppu_latch_step();
uint8_t ppu_read_register(uint16_t addr);
void ppu_write_register(uint16_t addr, uint8_t value);
void ppu_reset();
