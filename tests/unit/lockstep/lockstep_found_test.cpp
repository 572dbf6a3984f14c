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
    // MMC1, parked sprites (nine or more on line 239), the NMI handler
    // polling $2002 into the pre-render line and reading registers there: a
    // catch-up ends exactly at dot 65, where that line resets the
    // evaluation's ninth-sprite flag; compared at the first visible line.
    {"pre_render_catch_up_ends_at_dot_65",
     "fb726717e65ad8e2a15c7a1a410c319dcf61c0ecec36fe04d8cfd7bc3107a226"
     "44b0be53674ba6a499224079ab5dd0a80bb72dab23e5e38325758c8c64c90560"
     "4f54efc329d6b0c046a9f493d46c8aba7ff4d3c803ed503f7229f45bed957e85"
     "6700f86a73c4fb77a924c05d4c26be48d803cc663510e8ae53c3b58847f42934"
     "c240d2fdf917d99b1ffac871c62a",
     0x41F1640A},
    // MMC1, a delay loop (DEY or DEX and a BNE back) whose BNE stands on a
    // page's last two bytes: its branch back crosses the page, a cycle more
    // a pass, which the loop taken whole from its first pass did not count.
    {"delay_loop_across_a_page",
     "fb726717e65ad8e2a05c7a1a410c319dcf61c0ecec36fe04d8cfd7bc3107a226"
     "44b0be53274ba6a499224079ab5dd0a80bb72dab23e5e38325758c8c64c90560"
     "4f54efc329d6b0c046a9f493d46c8aba7ff4d3c803ed503f7229f400ed957e85"
     "6700f86a73c4fb77a924c05d4cfdbe48d803cc663510e8ae53c3b58847f42934"
     "c240d2f5f917d99b1ffac871c62a",
     0xD631184A},
    // TxSROM, the counter armed with latch 0, both tables on $0000 (A12
    // low all line long): a $2000 write makes the sprites 8x16 between slot
    // 7's low and high pattern fetches (dot 318). The high fetch takes tile
    // $FF's table, $1000, and its rise counts at dot 319, past the last dot
    // the deferral's count allows one at: the IRQ came a line late.
    {"txsrom_sprite_size_between_pattern_fetches",
     "ec1fea4ee0989db91d0031bd53a904c699f3d7ef5e21fe4e19561f47ddb9264e"
     "077100ef9e702e9c305c43525a3ca76629c44c79b9ac6289d7646e39ac10fcf4"
     "50a3084820736a0f373f2dc106416c6297fe2f1b994182327967f6761dbdab59"
     "191ae4b197047a9952b2",
     0xB438E4D2},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LockstepFound, ::testing::ValuesIn(kFoundCases),
                         [](const ::testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

}  // namespace
