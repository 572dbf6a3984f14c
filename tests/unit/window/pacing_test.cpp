#include <gtest/gtest.h>

#include "window/pacing.h"

namespace {

struct SleepCase {
  const char* what;
  uint64_t now, deadline, freq;
  uint64_t sleep_ns;
};

// A running game's pass sleeps until just short of its deadline, whatever
// the counter's rate, and never sleeps past it.
TEST(WinPacing, SleepsToTheSpinMarginBeforeTheDeadline) {
  const uint64_t frame_ns = 16639267;  // one NTSC frame
  const SleepCase cases[] = {
      {"a whole frame ahead, nanosecond counter", 5000, 5000 + frame_ns, 1000000000u, frame_ns - WIN_PACING_SPIN_NS},
      {"a whole frame ahead, microsecond counter", 7, 7 + 16639, 1000000u, 16639000 - WIN_PACING_SPIN_NS},
      {"a whole frame ahead, 24 MHz counter", 0, 399342, 24000000u, 16639250 - WIN_PACING_SPIN_NS},
      {"just outside the margin", 0, WIN_PACING_SPIN_NS + 1, 1000000000u, 1},
      {"within the margin: spin only", 0, WIN_PACING_SPIN_NS, 1000000000u, 0},
      {"deadline now", 900, 900, 1000000000u, 0},
      {"deadline passed", 901, 900, 1000000000u, 0},
      {"counter late in a long run", ~0ull - 2 * frame_ns, ~0ull - frame_ns, 1000000000u, frame_ns - WIN_PACING_SPIN_NS},
      {"a quarter second at a GHz counter's rate", 0, 250000000u, 1000000000u, 250000000u - WIN_PACING_SPIN_NS},
      {"no counter rate", 0, 100, 0, 0},
  };
  for (const SleepCase& c : cases) EXPECT_EQ(win_pacing_sleep_ns(c.now, c.deadline, c.freq), c.sleep_ns) << c.what;
}

}  // namespace
