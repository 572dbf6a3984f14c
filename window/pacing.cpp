#include "window/pacing.h"

uint64_t win_pacing_sleep_ns(uint64_t now, uint64_t deadline, uint64_t freq) {
  if (deadline <= now || freq == 0) return 0;
  // Ticks to nanoseconds without overflow for any counter rate.
  const unsigned __int128 ns = (unsigned __int128)(deadline - now) * 1000000000u / freq;
  return ns > WIN_PACING_SPIN_NS ? uint64_t(ns - WIN_PACING_SPIN_NS) : 0;
}
