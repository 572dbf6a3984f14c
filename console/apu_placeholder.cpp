// Inert APU (only the put/get phase toggles) so the CPU and bus link before
// the sound unit exists. The APU work deletes this file.
#include "console/apu.h"

ApuState apu;
void apu_step() { apu.put ^= 1; }
void apu_update_irq() {}
void apu_write_register(uint16_t, uint8_t) {}
uint8_t apu_read_status() { return 0; }
uint8_t apu_read_port(int) { return 0; }
void apu_reset() {}
