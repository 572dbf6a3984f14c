// The lock-step check over mid-frame address writes: a program that sets
// PPUADDR once a line with rendering on, in a loop one dot longer than a
// line, so that over two frames the copy of t into v lands at every dot of
// the line, among them the one whose copy meets the dot-257 step of v's row
// (the address becomes the AND of the old and the new one). The fast paths
// must leave every record as the reference does, at every alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// NROM: background and sprites on, NMI off; then a loop of 114 CPU cycles
// (342 dots, one more than a line) that writes PPUADDR twice. The address's
// row bits and nametable differ from where rendering has v, so the AND of
// the two shows in the picture.
bool load_raster_cart(uint8_t hi, uint8_t lo) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78, 0xA2, 0xFF, 0x9A,        // SEI / LDX #$FF / TXS
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // loop: LDA #$1E / STA $2001 (ignored until the warm-up ends)
      0xA9, hi, 0x8D, 0x06, 0x20,    // LDA #hi / STA $2006
      0xA9, lo, 0x8D, 0x06, 0x20,    // LDA #lo / STA $2006
      0xA2, 0x12,                    // LDX #18
      0xCA, 0xD0, 0xFD,              // DEX / BNE: 89 cycles
      0xEA,                          // NOP
      0x4C, 0x04, 0x80,              // JMP loop
  };
  // 6 + 6 + 6 + 2 + 89 + 2 + 3 = 114 cycles a turn.
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t vectors[6] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  // A picture with detail: every pattern byte differs from its neighbours.
  for (size_t i = 0; i < 0x2000; i++) rom[prg + 0x8000 + i] = uint8_t(i * 151 + (i >> 8));
  return cart_load_rom(rom.data(), rom.size());
}

struct RasterCase {
  int align;
  uint8_t hi, lo;  // the address written
};

class LockstepRaster : public ::testing::TestWithParam<RasterCase> {};

TEST_P(LockstepRaster, ComparesEveryFrame) {
  const RasterCase& c = GetParam();
  ASSERT_TRUE(load_raster_cart(c.hi, c.lo));
  apu_set_output_rate(0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t line_end_before = SpeedCounters::line_end_dots;
  const LockstepFrames run = lockstep_frames(5, [](int) {});
  lockstep_expect_first_difference(run, -1);
  // The line ends must have gone through the line-end kernel, or this
  // proves nothing about it.
  EXPECT_GT(SpeedCounters::line_end_dots, line_end_before);
}

const RasterCase kRasterCases[] = {
    {0, 0x3A, 0xFB}, {1, 0x3A, 0xFB}, {2, 0x3A, 0xFB}, {3, 0x3A, 0xFB},
    {0, 0x25, 0x60}, {1, 0x25, 0x60}, {2, 0x25, 0x60}, {3, 0x25, 0x60},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepRaster, ::testing::ValuesIn(kRasterCases),
                         [](const ::testing::TestParamInfo<RasterCase>& info) {
                           char name[32];
                           snprintf(name, sizeof name, "a%d_addr_%02X%02X", info.param.align, info.param.hi,
                                    info.param.lo);
                           return std::string(name);
                         });

}  // namespace

namespace {

// The mid-frame comparison: a one-dot fault in the line kernel's first run
// of frame 2 is reported at the checked line of that frame, before the
// frame's end, and a clean run agrees at that line in every frame.
struct CheckedCase {
  int check_line;
  bool fault;
  const char* message_start;  // the comparator's message begins so; "" none expected
};

class LockstepChecked : public ::testing::TestWithParam<CheckedCase> {};

TEST_P(LockstepChecked, ComparesAtTheLine) {
  const CheckedCase& c = GetParam();
  ASSERT_TRUE(load_raster_cart(0x25, 0x60));
  apu_set_output_rate(0);
  cpu_power_on_machine(1);
  run_power_on();
  std::vector<int16_t> samples;
  int failed = -1;
  std::string message;
  for (int f = 0; f < 4 && failed < 0; f++) {
    char msg[256] = "";
    SpeedFaults::kernel = uint8_t(c.fault && f == 2);
    if (!lockstep_run_frame_checked(c.check_line, &samples, msg, sizeof msg)) {
      failed = f;
      message = msg;
    }
  }
  EXPECT_EQ(failed, c.fault ? 2 : -1) << message;
  EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
}

const CheckedCase kCheckedCases[] = {
    {120, false, ""},
    {120, true, "line 120 of frame 2: section"},
    {-1, true, "frame 2: section"},
};

INSTANTIATE_TEST_SUITE_P(Lines, LockstepChecked, ::testing::ValuesIn(kCheckedCases),
                         [](const ::testing::TestParamInfo<CheckedCase>& info) {
                           return std::string(info.param.fault ? "fault" : "clean") +
                                  (info.param.check_line >= 0 ? "_line_" + std::to_string(info.param.check_line)
                                                              : std::string("_frame_end"));
                         });

}  // namespace
