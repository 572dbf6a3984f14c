// Which model the console runs. The per-dot PPU and per-sub-tick bus
// schedule are the reference; the fast paths must leave every record exactly
// as the reference would. A lock-step run switches between the two to prove
// it (runner/lockstep.cpp). Every fast path's counter and fault switch is in
// console/speed_paths.h.
#pragma once
#include <cstdint>

#include "console/speed_paths.h"

// 1: fast paths on (the default), 0: the reference model only.
extern uint8_t speed_fast_paths;

// Deferred PPU work. Inside a frame run the bus may leave the PPU behind the
// CPU and let it catch up in batches, at the latest when anything could tell
// the difference: a PPU register access, a board access other than a
// program-ROM read, a RAM watch hook, the next vertical-blank edge, the
// odd-frame dot skip, the hook line, or the end of the run. Only boards whose
// CPU-visible side does not follow the PPU's fetches take part.
//
// speed_frame_begin decides whether the run may defer; speed_frame_end (and
// every reader of PPU state in the middle of a run) calls speed_settle first.
extern uint8_t speed_batching;
// Cycles that may still run calm (console/bus_calm.h); 0 takes the grant
// back. Everything that settles the PPU or touches the APU sets it to 0.
extern uint32_t bus_calm_left;
// Set for a frame run whose calm cycles may read the disk system's RAM at
// $6000-$DFFF (a read there changes nothing); 0 otherwise.
extern uint8_t bus_calm_low_ram;
// Set for a frame run on the MMC5 while its ExRAM is RAM only the CPU sees
// (modes 2-3): calm cycles may read it at $5C00-$5FFF. Made again after every
// write to the board, so a change to modes 0-1 ends it at once.
extern uint8_t bus_calm_exram;
// Set by the run loop for each frame run in which translated code may run:
// its calm forms take the instruction's own fetches with no read a board's
// watch of program reads could see.
extern uint8_t speed_native_code;
// A grant is paid for when it is made: the cycle counters, the PPU's owed
// half-steps and the APU's owed steps already hold every granted cycle, and
// a calm cycle only counts bus_calm_left down. Whoever ends the grant early
// hands the unused part back first (bus_calm_end), so that anything reading
// those records sees exactly the cycles that ran.
void bus_calm_refund();
inline void bus_calm_end() {
  if (bus_calm_left) bus_calm_refund();
}
void speed_frame_begin();
void speed_frame_end();
void speed_settle();
