// The interpreter's calm wait loops taken in whole passes
// (console/cpu_step.cpp), and what keeps it from them.
#pragma once
#include <cstdint>

// Set while something outside the console must see every instruction the
// interpreter runs: bit 0, armed mod hook sites (a site may be the loop's
// own address); bit 1, a miss log counting each instruction; bit 2, a
// capture log recording each instruction run from RAM (loops in program ROM
// may still be taken whole). The interpreter then runs every pass of a wait
// loop.
constexpr uint8_t CPU_SEEN_HOOKS = 1;
constexpr uint8_t CPU_SEEN_MISS_LOG = 2;
constexpr uint8_t CPU_SEEN_RAM_CODE = 4;
extern uint8_t cpu_every_step_seen;

// Told how many instructions a wait loop in RAM code ran at once, and where
// (the frame runner counts and logs every instruction run from RAM). While
// it is null, loops in RAM run pass by pass.
extern void (*cpu_ram_loop_passes)(uint16_t at, uint32_t instructions);
