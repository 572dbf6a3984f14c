// M2 clocks the bus leaves owed to the board (see cart_m2_room in
// console/cart.h). Inside a frame run on a board that can be caught up in
// one go, each cycle's clock is owed while the board's room lasts; the clock
// that could raise the IRQ output finds no room and runs in its own cycle,
// after the clocks owed before it. speed_settle catches the board up and
// takes the room back (whatever comes next may write it); so does a calm
// grant's hand-back for the cycles that did not run.
#pragma once
#include <cstdint>

#include "console/hw.h"
#include "console/speed_paths.h"

// Set for one frame run by speed_frame_begin; 0 outside a run.
extern uint8_t bus_m2_owing;
// Clocks owed, how many more may be owed, and the CPU cycle the first owed
// one counts as.
extern uint32_t bus_m2_owed;
extern uint32_t bus_m2_room;
extern uint64_t bus_m2_first;

// Runs the owed clocks (the calm cycles granted but not run are handed back
// first).
void bus_m2_settle();
// The clock at sub-tick 0 when no room is left: the owed ones, then this one
// on the board's own per-cycle path, then a fresh room.
void bus_m2_clock_slow();
// How many clocks a caught-up board may be owed from the next one on:
// cart_m2_room, and with audio on no more than the mixer's record of the
// board's sound ahead holds (apu_mix_expansion_room).
uint32_t bus_m2_fresh_room();
// The board's clock at sub-tick 0 of the cycle counted as hw.cycles.
inline void bus_m2_clock() {
  if (bus_m2_room) {
    if (!bus_m2_owed) bus_m2_first = hw.cycles;
    --bus_m2_room;
    ++bus_m2_owed;
    return;
  }
  bus_m2_clock_slow();
}
// `count` clocks owed at once for calm cycles granted ahead of the next
// clock (the room holds them), and handed back when they do not run.
inline void bus_m2_owe_ahead(uint32_t count) {
  if (!bus_m2_owed) bus_m2_first = hw.cycles + 1;
  bus_m2_owed += count;
  bus_m2_room -= count;
}
inline void bus_m2_hand_back(uint32_t count) {
  bus_m2_owed -= count;
  bus_m2_room += count;
}
