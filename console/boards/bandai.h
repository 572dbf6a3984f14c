// Bandai FCG / LZ93D50 boards (16, 153, 157, 159) and Oeka Kids (96): the
// entries the cartridge framework dispatches to.
#pragma once
#include <cstdint>

inline bool cart_is_bandai_fcg(uint16_t m) { return m == 16 || m == 153 || m == 157 || m == 159; }

void cart_fcg_reset();
void cart_fcg_update();
void cart_fcg_write(uint16_t addr, uint8_t value);    // $4020-$FFFF
bool cart_fcg_read(uint16_t addr, uint8_t* value);    // $4020-$7FFF
void cart_fcg_m2();
// As `count` calls of cart_fcg_m2 at CPU cycles first, first + 1, ..., and
// the clocks the board may be owed before the one that could raise its IRQ.
void cart_fcg_m2_run(uint32_t count, uint64_t first);
uint32_t cart_fcg_m2_room();
void cart_fcg_bus_watch(uint16_t addr);
void cart_datach_eeprom_lines();

void cart_oeka_reset();
void cart_oeka_write(uint16_t addr, uint8_t value);   // $8000-$FFFF
void cart_oeka_bus_watch(uint16_t addr);
void cart_oeka_update_chr();
