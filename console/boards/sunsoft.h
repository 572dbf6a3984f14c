// Sunsoft FME-7 with the 5B sound chip (board 69), Sunsoft-3 (67) and
// Sunsoft-4 (68): the entries the cartridge framework dispatches to.
#pragma once
#include <cstdint>

void cart_fme7_reset();
void cart_fme7_update();
void cart_fme7_write(uint16_t addr, uint8_t value);   // $8000-$FFFF
bool cart_fme7_read(uint16_t addr, uint8_t* value);   // $4020-$7FFF
void cart_fme7_m2();
// As `count` calls of cart_fme7_m2, and the clocks the board may be owed
// before the one that could raise its IRQ output.
void cart_fme7_m2_run(uint32_t count);
uint32_t cart_fme7_m2_room();
void cart_5b_clock();
void cart_5b_run(uint32_t count);  // as `count` calls of cart_5b_clock
double cart_5b_sample();
// Volume of 5B level j (0-31), 1.5 dB a step below full scale.
double cart_5b_volume(int level);

void cart_sunsoft3_reset();
void cart_sunsoft3_write(uint16_t addr, uint8_t value);
void cart_sunsoft3_m2();
void cart_sunsoft3_m2_run(uint32_t count);
uint32_t cart_sunsoft3_m2_room();

void cart_sunsoft4_reset();
void cart_sunsoft4_update();
void cart_sunsoft4_write(uint16_t addr, uint8_t value);
bool cart_sunsoft4_nametable_read(uint16_t addr, uint8_t* value);
bool cart_sunsoft4_nametable_write(uint16_t addr);
