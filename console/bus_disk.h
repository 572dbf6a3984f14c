// The disk-system RAM adapter's clocks the bus leaves owed (see
// CartDiskBoard::clock_room in console/cart.h). The adapter's clock, at the
// end of every CPU cycle, only counts while its timer stays clear of its
// IRQ, the drive waits out a byte time or stands still and the sound unit's
// envelopes stay clear of their next step: inside a frame run such clocks
// are owed while the adapter's room lasts, and the clock that finds no room
// runs in its own cycle, after the ones owed before it. speed_settle catches
// the adapter up (whatever comes next may read or write it).
#pragma once
#include <cstdint>

// Set for one frame run by speed_frame_begin; 0 outside a run.
extern uint8_t bus_disk_owing;
// Clocks owed, and how many more may be owed.
extern uint32_t bus_disk_owed;
extern uint32_t bus_disk_room;

// Runs the owed clocks.
void bus_disk_settle();
// The clock when no room is left: the owed ones, then this one on the
// adapter's own per-cycle path, then a fresh room.
void bus_disk_clock_slow();
// The adapter's clock at the end of the current CPU cycle.
inline void bus_disk_clock() {
  if (bus_disk_room) {
    --bus_disk_room;
    ++bus_disk_owed;
    return;
  }
  bus_disk_clock_slow();
}
// `count` clocks owed at once for the calm cycles granted ahead of the next
// clock (the room holds them), and handed back when they do not run.
inline void bus_disk_owe_ahead(uint32_t count) {
  bus_disk_owed += count;
  bus_disk_room -= count;
}
inline void bus_disk_hand_back(uint32_t count) {
  bus_disk_owed -= count;
  bus_disk_room += count;
}
