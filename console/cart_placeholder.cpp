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
uint8_t cart_ppu_pattern_read(uint16_t) { return 0; }
uint16_t cart_nametable_page(uint16_t) { return 0; }
bool cart_nametable_read(uint16_t, uint8_t, uint8_t*) { return false; }
bool cart_nametable_write(uint16_t, uint8_t) { return false; }
void cart_ppu_bus_watch(uint16_t) {}
void cart_ppu_read_strobe(uint8_t) {}
void cart_ppu_data_read() {}
double cart_expansion_audio() { return 0.0; }
bool cart_has_famicom_audio() { return false; }
