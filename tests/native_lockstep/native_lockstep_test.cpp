// The lock-step check over the game's own translation: frames of the demo
// run in native code on the fast paths and on the reference model must
// agree, the native code's whole-instruction calm form must have run, and a
// deliberate one-cycle fault in that form is caught in the frame where it
// happens.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/native.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/lockstep_faults.h"
#include "tests/support/lockstep_frames.h"

namespace {

// The demo cartridge loaded and powered on at `align`, sound on or off,
// running its translation.
::testing::AssertionResult demo_power_on(int align, bool audio) {
  std::ifstream in(KES_DEMO_ROM, std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) return ::testing::AssertionFailure() << "cannot read " << KES_DEMO_ROM;
  if (!cart_load_rom(image.data(), image.size())) return ::testing::AssertionFailure() << "cannot load " << KES_DEMO_ROM;
  apu_set_output_rate(audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(align));
  run_power_on();
  native_enabled = 1;
  return ::testing::AssertionSuccess();
}

struct NativeLockstepCase {
  const char* name;
  int align;
  bool audio;
  int fault_frame;    // frame whose first calm-form instruction counts one cycle short; -1 none
  int failing_frame;  // frame whose check fails; -1 none (the main loop waits in whole passes from frame 9 on)
  int loop_fault_frame = -1;  // frame whose first skip of whole loop passes takes one cycle short
};

class NativeLockstep : public ::testing::TestWithParam<NativeLockstepCase> {};

TEST_P(NativeLockstep, ComparesEveryFrame) {
  const NativeLockstepCase& c = GetParam();
  ASSERT_TRUE(demo_power_on(c.align, c.audio));
  const uint64_t calm_before = SpeedCounters::native_calm_instructions;
  const uint64_t passes_before = SpeedCounters::native_calm_loop_passes;
  const LockstepFrames run = lockstep_frames(12, [&](int f) {
    SpeedFaults::native_calm = uint8_t(f == c.fault_frame);
    SpeedFaults::native_calm_loop = uint8_t(f == c.loop_fault_frame);
  });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The game's translation ran whole instructions calm, or this proves nothing.
  EXPECT_GT(SpeedCounters::native_calm_instructions, calm_before);
  // And the main loop's wait for the next frame went by in whole passes.
  EXPECT_GT(SpeedCounters::native_calm_loop_passes, passes_before);
}

const NativeLockstepCase kCases[] = {
    {"a0_clean", 0, false, -1, -1},         {"a1_audio_clean", 1, true, -1, -1},
    {"a2_clean", 2, false, -1, -1},         {"a3_clean", 3, false, -1, -1},
    {"a0_calm_form_fault", 0, false, 10, 10}, {"a3_audio_calm_form_fault", 3, true, 11, 11},
    {"a1_calm_loop_fault", 1, false, -1, 10, 10}, {"a2_audio_calm_loop_fault", 2, true, -1, 11, 11},
};

INSTANTIATE_TEST_SUITE_P(Demo, NativeLockstep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NativeLockstepCase>& info) {
                           return std::string(info.param.name);
                         });

// The demo in play: its frame waits for sprite 0 with a loop that polls
// $2002 and counts (the split under the status bar), which the translated
// code takes in whole passes up to the dot where the flag could move. The
// title runs on the fast paths alone; START goes down at the frame the
// recorded game presses it, and the frames of play that follow run in lock
// step. The fault takes one pass past that dot, once.
struct NativePlayCase {
  const char* name;
  int align;
  bool audio;
  int fault_frame;    // lock-step frame whose first skip of polling passes takes one too many; -1 none
  int failing_frame;  // lock-step frame whose check fails; -1 none
};

class NativePlayLockstep : public ::testing::TestWithParam<NativePlayCase> {};

TEST_P(NativePlayLockstep, ComparesEveryFrame) {
  const NativePlayCase& c = GetParam();
  ASSERT_TRUE(demo_power_on(c.align, c.audio));
  constexpr int kStart = 150, kLead = 170;  // START down for frames 150-154
  constexpr uint8_t kStartButton = 0x10, kRight = 0x01;
  for (int f = 0; f < kLead; ++f) {
    apu_set_controller(0, f >= kStart && f < kStart + 5 ? kStartButton : 0);
    run_frame();
  }
  const uint64_t passes_before = SpeedCounters::status_poll_passes;
  const LockstepFrames run = lockstep_frames(8, [&](int f) {
    apu_set_controller(0, kRight);
    SpeedFaults::status_poll = uint8_t(f == c.fault_frame);
  });
  apu_set_controller(0, 0);
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The split's wait went by in whole passes, or this proves nothing.
  EXPECT_GT(SpeedCounters::status_poll_passes, passes_before);
}

const NativePlayCase kPlayCases[] = {
    {"a0_clean", 0, false, -1, -1},
    {"a1_audio_clean", 1, true, -1, -1},
    {"a2_clean", 2, false, -1, -1},
    {"a3_status_poll_fault", 3, false, 2, 2},
    {"a0_audio_status_poll_fault", 0, true, 5, 5},
};

INSTANTIATE_TEST_SUITE_P(Play, NativePlayLockstep, ::testing::ValuesIn(kPlayCases),
                         [](const ::testing::TestParamInfo<NativePlayCase>& info) {
                           return std::string(info.param.name);
                         });

// The table of fault switches names rows of this program for the translated
// code's calm forms; they must be here.
TEST(NativeLockstepFaults, EveryFaultHasItsRow) {
  std::string missing;
  for (const std::string& line : lockstep_faults_without_rows("unit_native_lockstep")) missing += line + "\n";
  EXPECT_TRUE(missing.empty()) << missing;
}

}  // namespace
