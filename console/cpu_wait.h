// The interpreter's calm wait loops taken in whole passes
// (console/cpu_step.cpp), and what keeps it from them.
#pragma once
#include <cstdint>

// Set while something outside the console must see every instruction the
// interpreter runs: bit 0, armed mod hook sites (a site may be the loop's
// own address); bit 1, a miss log counting each instruction. The
// interpreter then runs every pass of a wait loop.
constexpr uint8_t CPU_SEEN_HOOKS = 1;
constexpr uint8_t CPU_SEEN_MISS_LOG = 2;
extern uint8_t cpu_every_step_seen;
