#include <gtest/gtest.h>

#include "window/still_present.h"

namespace {

struct StillCase {
  const char* what;
  WinStillPass pass;
  bool due;
};

TEST(WinStillPresent, AStillWindowPresentsOnlyWhenSomethingMayHaveChanged) {
  const uint64_t t = 10000, last = t - 16;  // the previous present was one frame ago
  const StillCase cases[] = {
      {"game ran", {true, false, false, false, false, t, last}, true},
      {"fast-forward", {false, true, false, false, false, t, last}, true},
      {"an event", {false, false, true, false, false, t, last}, true},
      {"menu opened or closed", {false, false, false, true, false, t, last}, true},
      {"automation client or virtual pad", {false, false, false, false, true, t, last}, true},
      {"status box appeared or timed out", {false, false, false, false, false, t, last, true}, true},
      {"nothing happened", {false, false, false, false, false, t, last}, false},
      {"just under the heartbeat", {false, false, false, false, false, last + WIN_STILL_HEARTBEAT_MS - 1, last}, false},
      {"heartbeat", {false, false, false, false, false, last + WIN_STILL_HEARTBEAT_MS, last}, true},
      {"never presented", {false, false, false, false, false, t, 0}, true},
  };
  for (const StillCase& c : cases) EXPECT_EQ(win_still_present_due(c.pass), c.due) << c.what;
}

}  // namespace
