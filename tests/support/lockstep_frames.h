// The frame loop every lock-step row shares: run frames with the fast paths
// and the reference side by side until the first one that differs, with a
// row's own work (its deliberate faults, counters it notes, checks of its
// own) before and after each frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lockstep_faults.h"
#include "runner/lockstep.h"

// What the frames found: the first frame whose two machines differ (-1:
// none) and the comparator's message about it.
struct LockstepFrames {
  int failed_at = -1;
  std::string message;
};

// Runs lock-step frames 0 .. frames-1 of the powered-on machine, stopping
// after the first that differs. `before(f)` runs ahead of frame f (it arms
// that frame's faults); `after(f)` runs once frame f ran, failed or not.
// Every fault switch is off again when it returns, whichever the row armed.
template <class Before, class After>
LockstepFrames lockstep_frames(int frames, Before before, After after) {
  LockstepFrames run;
  std::vector<int16_t> samples;
  for (int f = 0; f < frames && run.failed_at < 0; f++) {
    char msg[256] = "";
    before(f);
    if (!lockstep_run_frame(&samples, msg, sizeof msg)) {
      run.failed_at = f;
      run.message = msg;
    }
    after(f);
  }
  lockstep_faults_off();
  return run;
}

template <class Before>
LockstepFrames lockstep_frames(int frames, Before before) {
  return lockstep_frames(frames, before, [](int) {});
}

// A row's verdict: the first difference comes in the frame it expects (-1:
// none), and the comparator reports it as a difference.
inline void lockstep_expect_first_difference(const LockstepFrames& run, int failing_frame) {
  EXPECT_EQ(run.failed_at, failing_frame) << run.message;
  if (failing_frame >= 0) {
    EXPECT_NE(run.message.find("differs"), std::string::npos) << run.message;
  }
}
