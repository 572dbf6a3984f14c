// Inert PPU so the CPU and bus link before the picture unit exists.
// The PPU work deletes this file.
#include "console/ppu.h"

PpuState ppu;
void ppu_dot_step() {}
void ppu_latch_step() {}
uint8_t ppu_read_register(uint16_t) { return 0; }
void ppu_write_register(uint16_t, uint8_t) {}
void ppu_reset() {}
