// Namco 163 (board 19) and Namco 175/340 (board 210): the entries the
// cartridge framework dispatches to.
#pragma once
#include <cstdint>

void cart_n163_reset();
void cart_n163_update();
void cart_n163_write(uint16_t addr, uint8_t value);       // $4020-$FFFF
bool cart_n163_read(uint16_t addr, uint8_t* value);       // $4800-$5FFF; false: not answered here
void cart_n163_clock();                                   // M2, board 19 only
void cart_n163_clock_run(uint32_t count);                 // as `count` calls of cart_n163_clock
uint32_t cart_n163_m2_room();                             // clocks before the one that could raise the IRQ
double cart_n163_audio();
uint16_t cart_n163_nametable_page(uint16_t addr);
bool cart_n163_nametable_read(uint16_t addr, uint8_t* value);
bool cart_n163_nametable_write(uint16_t addr);
// The mix gain of the wavetable output for a header submapper (0 for the
// silent ones).
double cart_n163_gain(uint8_t submapper);
