// The board's owed M2 clocks: the catch-up and the clock that finds no room.
#include "console/bus_m2.h"

#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/ppu_fast.h"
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

void bus_m2_clock_slow() {
  if (bus_m2_owed) bus_m2_settle();
  cart_m2_clock();
  if (!bus_m2_owing) return;
  // The MMC5 counts CPU cycles without a PPU read to see rendering stop: its
  // clocks are owed only while the PPU reads nothing, up to the next settle
  // point (whatever could change that is one).
  bus_m2_room = cart.mapper == 5 && !(ppu_quiet_held() && cart_ppu_quiet_unheard()) ? 0 : bus_m2_fresh_room();
  if (__builtin_expect(SpeedFaults::m2 == 2, 0) && bus_m2_room < CART_M2_ROOM_FREE) ++bus_m2_room;
}

uint32_t bus_m2_fresh_room() {
  const uint32_t room = cart_m2_room();
  if (!apu_owe_expansion || !room) return room;
  // The board's sound of the owed clocks must fit in the mixer's record of
  // samples ahead, after the current cycle's own step.
  const uint32_t x = apu_mix_expansion_room();
  return x ? std::min(room, x - 1) : 0;
}
