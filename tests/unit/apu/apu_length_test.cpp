// Length counters: the load table, enable/disable through $4015, halt, and
// the timing of a load against a half-frame clock.
#include <gtest/gtest.h>

#include <vector>

#include "console/apu.h"
#include "tests/support/apu_test_bus.h"

namespace {

TEST(ApuLength, LoadValuesPerChannel) {
  // The 2A03's length values by bits 7-3 of the fourth channel register.
  const uint8_t expected[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
  const uint16_t load_reg[4] = {0x4003, 0x4007, 0x400B, 0x400F};
  for (int ch = 0; ch < 4; ch++) {
    for (int i = 0; i < 32; i++) {
      SCOPED_TRACE(testing::Message() << "channel " << ch << " index " << i);
      apu_test_power_on(false);
      apu_test_write(0x4015, 0x0F);
      apu_test_write(load_reg[ch], uint8_t(i << 3 | 7));
      EXPECT_EQ(apu.len[ch].counter, expected[i]);
      EXPECT_EQ(apu_test_read_status() & 0x0F, 1 << ch);
    }
  }
}

TEST(ApuLength, EnableBits) {
  apu_test_power_on(false);
  // A disabled channel ignores loads.
  apu_test_write(0x4003, 0x08);
  EXPECT_EQ(apu_test_read_status() & 0x0F, 0);
  apu_test_write(0x4015, 0x0F);
  for (uint16_t r : {0x4003, 0x4007, 0x400B, 0x400F}) apu_test_write(r, 0x08);
  EXPECT_EQ(apu_test_read_status() & 0x0F, 0x0F);
  // Clearing an enable bit silences that counter at once.
  apu_test_write(0x4015, 0x0A);
  EXPECT_EQ(apu_test_read_status() & 0x0F, 0x0A);
  EXPECT_EQ(apu.len[0].counter, 0);
  EXPECT_EQ(apu.len[2].counter, 0);
}

TEST(ApuLength, HaltStopsCounting) {
  struct Case {
    const char* name;
    uint16_t ctrl;
    uint8_t halt_value;
    int channel;
  };
  const std::vector<Case> cases = {
      {"pulse 1", 0x4000, 0x20, 0}, {"pulse 2", 0x4004, 0x20, 1},
      {"triangle", 0x4008, 0x80, 2}, {"noise", 0x400C, 0x20, 3}};
  const uint16_t load_reg[4] = {0x4003, 0x4007, 0x400B, 0x400F};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apu_test_power_on(false);
    apu_test_write(0x4015, 0x0F);
    apu_test_write(load_reg[c.channel], 0x08);  // 254, not halted
    // Halt written after the load, between length clocks: it must still
    // stop the next clocks.
    apu_test_write(c.ctrl, c.halt_value);
    apu_test_write(0x4017, 0x80);  // one clock at once
    EXPECT_EQ(apu.len[c.channel].counter, 254);
    apu_test_run(3 * 37282);
    EXPECT_EQ(apu.len[c.channel].counter, 254);
    // Releasing the halt lets the clocks through again.
    apu_test_write(c.ctrl, 0x00);
    apu_test_write(0x4017, 0x80);
    EXPECT_EQ(apu.len[c.channel].counter, 253);
  }
}

uint16_t g_target;
bool counter_at_target() { return apu.counter == g_target && apu.reset_delay < 0; }

TEST(ApuLength, LoadAgainstHalfFrameClock) {
  // A load that lands on the half-frame clock (count 14913) is ignored while
  // the counter runs, and taken without a decrement when it is 0.
  struct Case {
    const char* name;
    bool preload;  // counter at 2 before the clock
    int offset;    // write cycle relative to the cycle whose step clocks
    int expected;
  };
  const std::vector<Case> cases = {
      {"before clock", true, -1, 253},   {"on clock, running", true, 0, 1},
      {"after clock", true, 1, 254},     {"before clock, zero", false, -1, 253},
      {"on clock, zero", false, 0, 254}, {"after clock, zero", false, 1, 254},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apu_test_power_on(false);
    apu_test_write(0x4015, 0x01);
    apu_test_write(0x4017, 0x00);
    if (c.preload) apu_test_write(0x4003, 0x18);  // 2
    g_target = uint16_t(c.offset < 0 ? 14911 : 14912);
    ASSERT_LE(apu_test_run_until(counter_at_target, 20000), 20000u);
    if (c.offset > 0) apu_test_cycle();
    apu_test_write(0x4003, 0x08);  // 254
    if (c.offset < 0) apu_test_cycle();
    EXPECT_EQ(apu.len[0].counter, c.expected);
  }
}

}  // namespace
