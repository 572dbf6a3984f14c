// The board's owed M2 clocks: the catch-up and the clock that finds no room.
#include "console/bus_m2.h"

#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/speed.h"

uint8_t bus_m2_owing;
uint32_t bus_m2_owed;
uint32_t bus_m2_room;
uint64_t bus_m2_first;

void bus_m2_settle() {
  bus_calm_end();
  uint32_t n = bus_m2_owed;
  if (!n) return;
  bus_m2_owed = 0;
  SpeedCounters::m2_batched += n;
  if (__builtin_expect(SpeedFaults::m2 == 1, 0)) {
    SpeedFaults::m2 = 0;
    --n;
  }
  cart_m2_run(n, bus_m2_first);
}

namespace {

// The board's room from its caught-up record, with the lock-step check's
// fault.
uint32_t fresh_room() {
  uint32_t room = bus_m2_fresh_room();
  if (__builtin_expect(SpeedFaults::m2 == 2, 0) && room < CART_M2_ROOM_FREE) ++room;
  return room;
}

// The MMC5 counts CPU cycles without a PPU read to see rendering stop, and
// the PPU's owed steps may hold reads that came before this clock: its
// clocks are owed even where none is left in the room, and the one that
// could raise the timer's IRQ settles the PPU and the board together (each
// read strobe of the catch-up meets the clocks up to its own cycle first,
// console/boards/mmc5_scanline.cpp), in the clock's own cycle.
void clock_mmc5() {
  if (!bus_m2_owed) {
    const uint32_t room = fresh_room();
    if (room) {
      bus_m2_first = hw.cycles;
      bus_m2_owed = 1;
      bus_m2_room = room - 1;
      return;
    }
    bus_m2_first = hw.cycles;
  }
  ++bus_m2_owed;
  speed_settle();
  bus_m2_room = fresh_room();
}

}  // namespace

void bus_m2_clock_slow() {
  if (bus_m2_owing && cart.mapper == 5) {
    clock_mmc5();
    return;
  }
  if (bus_m2_owed) bus_m2_settle();
  cart_m2_clock();
  if (!bus_m2_owing) return;
  bus_m2_room = fresh_room();
}

uint32_t bus_m2_fresh_room() {
  const uint32_t room = cart_m2_room();
  if (!apu_board_feeds || !room) return room;
  // The board's sound of the owed clocks must fit in the mixer's record of
  // samples ahead, after the current cycle's own step.
  const uint32_t x = apu_mix_expansion_room();
  return x ? std::min(room, x - 1) : 0;
}
