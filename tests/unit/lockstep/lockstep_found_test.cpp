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
    // MMC1, a loop of LDA $2002, DEX and BNE compared at line 84: the quick
    // read's catch-up (the next cycle's sub-ticks 0-6) lands on the hook
    // line, which the per-dot way makes inside the read's instruction; owed
    // with the next cycle it ended the run one instruction (the DEX) later.
    {"status_read_reaches_hook_line",
     "5b2a664a3bedefcc54aaf4a7fb0c571abe56d353e2e0c63d05944078d76547d8"
     "87f2d762c9869826b096dd6d7f0b22d47b1648746c3136285ceb6cf1a65e59fa"
     "08f150cabb146cdd1442cfc39f140766c1f9c89237c042c38008d11da335b0bc"
     "13ab5bd0f3ade56d3945935dda95ea63f974eb260129dcc5d7d0f5ac0a684216"
     "abf6a5360fd6efa055a6d190206594761d5c6d6c65930bad8e06ac98fecf9e41"
     "ab101d5f07595e0238055e46411dd5c4",
     0x3F90FEB9},
    // UxROM, the same loop compared at line 219, alignment 1: the landing
    // comes at sub-tick 7 of the cycle after the read, which the per-dot way
    // still runs before the read's instruction ends.
    {"status_read_reaches_hook_line_at_subtick_7",
     "f3e5eb22f50617bddb310311fde8a4353db4ac662559dd8bd8d56484974d096d"
     "4638e404d6cfc59672c86fc9bfbe23b8904cc0c0ca80b429d53ccfc7e37d2c5b"
     "d61794fdf394408e2af6f8833cccade77669471f978f42cd5d7101e1016d0154"
     "03f2aad3b39082349c4b6537dd7f4762b82a4c3e730b85e9a390b6b1a12da6f3"
     "cff6b9948f4498e88602b85edc01b6dae837487d754b9669ba39862b08582c19"
     "0509024e345ee7fa3c92e0c313f2a32b5d05ec0c0a659a13d285c950551d9098"
     "72704f127d2f6d3147d5f6b214243533355770aa62f2e2fccf65bf7d31d0673b"
     "d119fcb5336b4e697de103311048f00be6a1c01994d677661d2cd5f06076f09f"
     "bf72bd6b57d265122292443bf7a9900af304794af469d0205b8f4e34b4a02566"
     "78a37445c4ad8beba7d14a25a55fdc9314a7810890a59962f9989569a1935945"
     "76a0832067c377a071cf7047244f2c17ae1394109fcbf09e44ff6aef1fb5db32"
     "36e92232c298b05bf062d92b7d4b7afbeb19637ab1afbc283bfa60236f716431"
     "7bc0fbe6b3378205a0d0e1296dd46a6fa10025777dabdb42b98e",
     0xE21D36F4},
    // MMC1, a $2000 write in the last cycle of a calm grant, compared at line
    // 0: the per-dot way runs the write's two sub-ticks of the next cycle
    // with it, and there the pre-render line turns into line 0; owed past
    // the grant, the run left one instruction (an LDA #) later.
    {"calm_ctrl_write_reaches_hook_line", "fb726717e65ad8e2f9a15c7a1a41e8319dcf61c0ecec36fe04d8cfd780", 0xD41AF10A},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LockstepFound, ::testing::ValuesIn(kFoundCases),
                         [](const ::testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

}  // namespace
