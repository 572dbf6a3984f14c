// The board's owed M2 clocks: the catch-up and the clock that finds no room.
#include "console/bus_m2.h"

#include "console/cart.h"
#include "console/speed.h"

uint8_t bus_m2_owing;
uint32_t bus_m2_owed;
uint32_t bus_m2_room;
uint64_t bus_m2_first;
uint64_t bus_m2_batched;
uint8_t bus_m2_fault;

void bus_m2_settle() {
  bus_calm_end();
  uint32_t n = bus_m2_owed;
  if (!n) return;
  bus_m2_owed = 0;
  bus_m2_batched += n;
  if (__builtin_expect(bus_m2_fault == 1, 0)) {
    bus_m2_fault = 0;
    --n;
  }
  cart_m2_run(n, bus_m2_first);
}

void bus_m2_clock_slow() {
  if (bus_m2_owed) bus_m2_settle();
  cart_m2_clock();
  if (!bus_m2_owing) return;
  bus_m2_room = cart_m2_room();
  if (__builtin_expect(bus_m2_fault == 2, 0)) {
    bus_m2_fault = 0;
    ++bus_m2_room;
  }
}
