// Direct entries into the PPU's step variants for the bus's whole-cycle
// schedule: the caller decides the path once for a stretch of dots in which
// no register access can intervene, instead of once per dot.
#pragma once
#include <cstdint>

enum : uint8_t { PPU_STRETCH_PER_DOT = 0, PPU_STRETCH_QUIET = 1, PPU_STRETCH_STEADY = 2 };

// The path every dot and latch step takes until the next register access:
// PPU_STRETCH_QUIET (rendering off, nothing pending), PPU_STRETCH_STEADY
// (rendering on, NTSC, no write, $2007 access or corruption in flight), or
// PPU_STRETCH_PER_DOT where the choice must be made dot by dot.
uint8_t ppu_stretch_path();
void ppu_dot_step_quiet();
void ppu_latch_step_quiet();
void ppu_dot_step_steady();
void ppu_latch_step_steady();

// Catch-up entries for the deferred schedule (console/speed.h).
// Runs `pairs` dot steps, each followed by its latch step.
void ppu_run_pairs(uint32_t pairs);
// How many half-steps may be owed from the settled PPU on, the first being a
// latch step when next_is_latch, before the next one whose effect the CPU
// side could see (the vertical-blank flag setting or clearing, the odd-frame
// dot skip, the hook line). 0 when it must not be left behind at all.
uint32_t ppu_defer_room(bool next_is_latch);
