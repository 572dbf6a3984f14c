// The table of fault switches (tests/support/lockstep_faults.h) names every
// switch SpeedFaults declares, each fault it names has its lock-step row in
// this program, and the frame loop leaves no switch armed for the next row.
#include <gtest/gtest.h>

#include "tests/support/lockstep_faults.h"
#include "tests/support/lockstep_frames.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(LockstepFaults, TheTableNamesEverySwitch) {
  const std::vector<std::string> problems = lockstep_faults_unnamed(KES_SOURCE_DIR "/console/speed_paths.h");
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(LockstepFaults, EveryFaultHasItsRow) {
  const std::vector<std::string> missing = lockstep_faults_without_rows("unit_lockstep");
  EXPECT_TRUE(missing.empty()) << joined(missing);
}

TEST(LockstepFaults, TheFrameLoopTurnsEverySwitchOff) {
  for (const LockstepFault& f : lockstep_fault_table()) *static_cast<uint8_t*>(f.address) = f.value;
  lockstep_frames(0, [](int) {});
  for (const LockstepFault& f : lockstep_fault_table()) {
    const uint8_t* bytes = static_cast<const uint8_t*>(f.address);
    for (size_t i = 0; i < f.size; i++) EXPECT_EQ(bytes[i], 0) << f.name;
  }
}

}  // namespace
