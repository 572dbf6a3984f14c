// The disk-system RAM adapter's owed clocks: the catch-up and the clock
// that finds no room.
#include "console/bus_disk.h"

#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/speed.h"

uint8_t bus_disk_owing;
uint32_t bus_disk_owed;
uint32_t bus_disk_room;

void bus_disk_settle() {
  bus_calm_end();  // the clocks of calm cycles granted but not run are not owed
  uint32_t n = bus_disk_owed;
  if (!n) return;
  bus_disk_owed = 0;
  SpeedCounters::disk_batched += n;
  if (__builtin_expect(SpeedFaults::disk == 1, 0)) {
    SpeedFaults::disk = 0;
    --n;
  }
  cart_disk_board.clock_run(n);
}

void bus_disk_clock_slow() {
  if (bus_disk_owed) bus_disk_settle();
  cart_fds_m2_clock();
  if (!bus_disk_owing) return;
  uint32_t room = cart_disk_board.clock_room();
  if (apu_owe_expansion && room) {
    // The adapter's sound of the owed clocks must fit in the mixer's record
    // of samples ahead, after the next cycle's own step.
    const uint32_t x = apu_mix_expansion_room();
    room = x ? std::min(room, x - 1) : 0;
  }
  if (__builtin_expect(SpeedFaults::disk == 2, 0) && room < CART_M2_ROOM_FREE) ++room;
  bus_disk_room = room;
}
