// Inert cartridge entry points so the CPU and bus link before the board
// framework exists. The cartridge work deletes this file.
#include "console/cart.h"

Cartridge cart;
bool cart_cpu_read(uint16_t, uint8_t*) { return false; }
void cart_cpu_read_snoop(uint16_t, uint8_t) {}
void cart_cpu_write(uint16_t, uint8_t) {}
void cart_m2_clock() {}
void cart_fds_m2_clock() {}
bool cart_irq_line() { return false; }
