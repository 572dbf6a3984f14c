// Lock-step rows that keep inputs of the differential fuzz target
// (tests/fuzz/lockstep_fuzz.cpp) which once found the fast paths differing
// from the reference. Each input is read by the program generator
// (tests/support/lockstep_program.h); the row pins a checksum of the
// cartridge it makes, so that a change of the generator cannot quietly turn
// the row into another program: such a change must find the row's program
// again and update the checksum.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lockstep_program.h"

namespace {

uint32_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

struct FoundCase {
  const char* name;
  const char* input;  // hex
  uint32_t rom_sum;   // fnv1a of the cartridge the generator makes
};

class LockstepFound : public ::testing::TestWithParam<FoundCase> {};

TEST_P(LockstepFound, RunsInLockStep) {
  const FoundCase& c = GetParam();
  const std::vector<uint8_t> in = lockstep_program_hex(c.input);
  const LockstepProgram p = lockstep_program_build(in.data(), in.size());
  ASSERT_EQ(fnv1a(p.rom), c.rom_sum) << "the generator reads this input differently now";
  std::string message;
  EXPECT_EQ(lockstep_program_run(p, &message), -1) << message;
}

const FoundCase kFoundCases[] = {
    // MMC3, both pattern tables at $1000, the counter armed with latch 0 by
    // the IRQ handler; the main loop writes $2001 off, $2000, and $2001 on
    // again every 26 cycles. A12 low on v for a while when rendering resumes
    // makes the next pattern fetch count, which the deferral's line pattern
    // does not foresee: the IRQ came a line late.
    {"mmc3_rendering_toggled", "4093 38d2 c5e2 2657 21f5 c24a 560d 589a b9e5 e17d 05cc de3e", 0x2C611F03},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LockstepFound, ::testing::ValuesIn(kFoundCases),
                         [](const ::testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

}  // namespace
