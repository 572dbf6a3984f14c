// How a running game's pass waits for its frame deadline. Sleeping in whole
// milliseconds and spinning the rest kept a core busy for one to two
// milliseconds of every 16.6 ms frame; a fine-grained sleep stops just short
// of the deadline instead, and only that short margin, which covers the
// timer's usual late wake-up, is spent spinning on the counter.
#pragma once
#include <cstdint>

constexpr uint64_t WIN_PACING_SPIN_NS = 250000;

// Nanoseconds to sleep before spinning the rest of the way to `deadline`
// (performance-counter ticks at `freq` a second); 0 when the deadline is
// within the spin margin or already past.
uint64_t win_pacing_sleep_ns(uint64_t now, uint64_t deadline, uint64_t freq);
