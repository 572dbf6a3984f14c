// Deferred APU steps. Inside a frame run with audio output off, most steps
// only count: the frame counter moves towards its next event, the DMC timer
// towards its next output-cycle end, and the put/get phase flips. Such plain
// steps change nothing that the bus or the IRQ line looks at cycle by cycle,
// so the bus may leave them owed and the APU catches up in one go before
// anything reads or writes it: a $4000-$4017 access (also through a DMA read
// while the CPU presents $40xx), a DMA cycle, a settle point of the deferred
// PPU (hooks, the end of the run) and the next step that is not plain, which
// runs on the per-step model as before.
#pragma once
#include <cstdint>

#include "console/apu.h"
#include "console/bus_disk.h"
#include "console/bus_m2.h"
#include "console/speed.h"

// Set for one frame run by speed_frame_begin; 0 outside a run.
extern uint8_t apu_batching;
// Set with apu_batching while audio output is on and the board adds sound
// of its own: each step's expansion output goes into the mix ahead of the
// step (apu_mix_owe_expansion, summed per output sample). While the board's
// M2 clocks run one by one the owed step sums it as it is owed; while they
// are owed too (console/bus_m2.h), their catch-up brings it in, a stretch of
// one output value at a time, before the APU's steps are caught up or run.
// The MMC5's output runs its owed clocks when asked for instead
// (cart_m2_sound_runs_owed): its steps sum it as they are owed, and calm
// cycles owe it at once only as far as the board tells its output holds
// still (cart_expansion_audio_steady).
extern uint8_t apu_owe_expansion;
// Set with apu_owe_expansion where the catch-up of the board's clocks brings
// its sound in (every sound board but the MMC5, cart_m2_sound_can_owe).
extern uint8_t apu_board_feeds;
// Whether such a board's clocks (its M2 clocks, or the disk adapter's) are
// owed, and their catch-up.
inline bool apu_board_owes() { return apu_board_feeds && (bus_m2_owed | bus_disk_owed) != 0; }
void apu_board_settle();
// Steps owed, and how many more plain steps may still be owed.
extern uint32_t apu_owed;
extern uint32_t apu_room;

// Applies the owed steps: the record becomes exactly what that many
// per-step calls would have left.
void apu_settle_steps();
// The next step, from the master clock's sub-tick 0.
void apu_clock_slow();
inline void apu_clock() {
  if (apu_room) {
    // A full record of owed samples takes the per-step path, which settles.
    if (__builtin_expect(apu_owe_expansion, 0) && !apu_board_owes() && !apu_mix_owe_expansion()) {
      apu_clock_slow();
      return;
    }
    --apu_room;
    ++apu_owed;
    return;
  }
  apu_clock_slow();
}
// A room that a settle point took back, left for the next step to take up
// (apu_plain_room) instead of working it out again: the steps it counts are
// still plain unless whoever touched the APU changes its record. Every such
// change made through the APU's own functions (register writes and reads,
// the ports, a reset, a state block, the output switch) drops it; the one
// made outside them, a DMC fetch, comes only in a DMA cycle, whose touch
// finds the fetch's request standing and keeps nothing.
extern uint32_t apu_room_kept;
inline void apu_room_drop() { apu_room_kept = 0; }
// Before anything outside the step reads or changes the APU record.
inline void apu_touch() {
  bus_calm_end();  // the steps of cycles granted but not run are not owed
  if (apu_owed) apu_settle_steps();
  if (apu_room) apu_room_kept = apu_room;
  if (apu.dmc_dma) apu_room_kept = 0;
  apu_room = 0;
}
// How many of the next steps are plain, from a settled record: a kept room
// when one stands (and it is then taken), else apu_fresh_room.
uint32_t apu_plain_room();
// The same worked out from the record alone.
uint32_t apu_fresh_room();
