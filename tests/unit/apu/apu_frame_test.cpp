// Frame counter: the $4017 restart delay, the frame IRQ flag and line, and the
// quarter/half-frame clocks as seen through the length counters.
#include <gtest/gtest.h>

#include "console/apu.h"
#include "console/hw.h"
#include "tests/support/apu_test_bus.h"

namespace {

bool frame_flag() { return apu.frame_irq != 0; }
bool irq_line() { return hw.irq_line != 0; }

// Leaves the APU so that the next CPU cycle sees `put` as asked.
void align_put(uint8_t put) {
  if (apu.put != put) apu_test_cycle();
}

struct FrameIrqCase {
  const char* name;
  bool pal;
  uint8_t value4017;
  uint8_t put_at_write;
  uint32_t flag_after;  // cycles after the write cycle until frame_irq is 1; 0 = never
};

TEST(ApuFrameCounter, IrqFlagTiming) {
  // The sequence restarts on the 4th step after a write landing on a put
  // cycle and on the 5th otherwise; the flag rises at count 29828 (PAL 33252).
  const std::vector<FrameIrqCase> cases = {
      {"ntsc 4-step put", false, 0x00, 1, 29830},
      {"ntsc 4-step get", false, 0x00, 0, 29831},
      {"pal 4-step put", true, 0x00, 1, 33254},
      {"pal 4-step get", true, 0x00, 0, 33255},
      {"ntsc inhibited still flags", false, 0x40, 1, 29830},
      {"ntsc 5-step never", false, 0x80, 1, 0},
      {"pal 5-step never", true, 0xC0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apu_test_power_on(c.pal);
    align_put(c.put_at_write);
    apu_test_write(0x4017, c.value4017);
    const uint32_t limit = 2 * 41566;
    const uint32_t got = apu_test_run_until(frame_flag, limit);
    EXPECT_EQ(got, c.flag_after ? c.flag_after : limit + 1);
  }
}

TEST(ApuFrameCounter, IrqFlagRepeatsEveryFrameUntilRead) {
  apu_test_power_on(false);
  apu_test_write(0x4017, 0x00);
  const uint32_t first = apu_test_run_until(frame_flag, 40000);
  ASSERT_LE(first, 40000u);
  // The flag is set again on the two counts after it first rises, so a
  // read must come later to clear it. The read reports it and clears it at
  // the next put step.
  apu_test_run(10);
  EXPECT_EQ(apu_test_read_status() & 0x40, 0x40);
  apu_test_run(2);
  EXPECT_EQ(apu_test_read_status() & 0x40, 0);
  // A four-step frame is 29830 CPU cycles long.
  const uint32_t second = apu_test_run_until(frame_flag, 40000);
  EXPECT_EQ(14 + second, 29830u);
}

TEST(ApuFrameCounter, ReadOnTheFlagCountDoesNotClearIt) {
  apu_test_power_on(false);
  apu_test_write(0x4017, 0x00);
  ASSERT_LE(apu_test_run_until(frame_flag, 40000), 40000u);
  EXPECT_EQ(apu_test_read_status() & 0x40, 0x40);
  apu_test_run(4);
  EXPECT_EQ(apu_test_read_status() & 0x40, 0x40);
}

TEST(ApuFrameCounter, IrqLineFollowsFlagUnlessInhibited) {
  apu_test_power_on(false);
  apu_test_write(0x4017, 0x00);
  ASSERT_LE(apu_test_run_until(frame_flag, 40000), 40000u);
  EXPECT_FALSE(hw.irq_line);
  const uint32_t line = apu_test_run_until(irq_line, 10);
  EXPECT_EQ(line, 2u);  // the line is sampled one IRQ sample after the flag
  // Setting the inhibit bit drops both the flag and the line.
  apu_test_write(0x4017, 0x40);
  apu_test_cycle();
  EXPECT_EQ(apu.frame_irq, 0);
  EXPECT_FALSE(hw.irq_line);

  // Inhibited: the flag is seen for two counts, then cleared; no IRQ.
  apu_test_power_on(false);
  apu_test_write(0x4017, 0x40);
  ASSERT_LE(apu_test_run_until(frame_flag, 40000), 40000u);
  apu_test_cycle();
  EXPECT_EQ(apu.frame_irq, 1);
  apu_test_cycle();
  EXPECT_EQ(apu.frame_irq, 0);
  for (int i = 0; i < 100; i++) {
    apu_test_cycle();
    ASSERT_FALSE(hw.irq_line);
  }
}

TEST(ApuFrameCounter, FiveStepWriteClocksAtOnce) {
  // $4017 with bit 7 clocks the length counters on the next step; without
  // bit 7 it does not.
  for (uint8_t v : {uint8_t(0x80), uint8_t(0x00)}) {
    SCOPED_TRACE(int(v));
    apu_test_power_on(false);
    apu_test_write(0x4015, 0x01);
    apu_test_write(0x4003, 0x00);  // length 10
    ASSERT_EQ(apu.len[0].counter, 10);
    apu_test_write(0x4017, v);
    EXPECT_EQ(apu.len[0].counter, v ? 9 : 10);
  }
}

TEST(ApuFrameCounter, HalfFrameClocksPerFrame) {
  // Length 254 decrements twice per four-step frame and twice per five-step
  // frame, whose frames are longer.
  struct Case {
    uint8_t mode;
    uint32_t frame;
  };
  for (const Case c : {Case{0x00, 29830}, Case{0x80, 37282}}) {
    SCOPED_TRACE(int(c.mode));
    apu_test_power_on(false);
    apu_test_write(0x4017, c.mode);
    apu_test_write(0x4015, 0x01);
    apu_test_write(0x4003, 0x08);  // length 254
    const uint8_t start = apu.len[0].counter;
    apu_test_run(10 * c.frame);
    EXPECT_EQ(start - apu.len[0].counter, 20);
  }
}

}  // namespace
