// The tone channels while sound is produced: timer periods, the silencing
// rules of the pulses, sweeps, envelopes, the triangle's hold, the noise
// sequences, and that all of it stands still while output is off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/apu.h"
#include "tests/support/apu_test_bus.h"

namespace {

class ApuChannels : public testing::Test {
 protected:
  void SetUp() override {
    apu_set_output_rate(48000);
    apu_test_power_on(false);
    apu_test_write(0x4015, 0x0F);
  }
  void TearDown() override {
    apu_set_output_rate(0);
    int16_t buf[4096];
    while (apu_read_samples(buf, 4096) > 0) {
    }
  }
};

// Runs until a field of the APU record changes; returns the cycles run.
template <typename T>
uint32_t wait_change(const T& field) {
  const T last = field;
  uint32_t n = 0;
  while (field == last) {
    apu_test_cycle();
    n++;
  }
  return n;
}

// Cycles between two changes of a field.
template <typename T>
uint32_t cycles_between_changes(const T& field) {
  wait_change(field);
  return wait_change(field);
}

TEST_F(ApuChannels, PulseStepEveryPeriodPlusOneTimesTwo) {
  for (uint16_t period : {8, 100, 0x7FF}) {
    SCOPED_TRACE(period);
    SetUp();
    apu_test_write(0x4002, uint8_t(period));
    apu_test_write(0x4003, uint8_t(period >> 8));
    apu_test_write(0x4006, uint8_t(period));
    apu_test_write(0x4007, uint8_t(period >> 8));
    EXPECT_EQ(cycles_between_changes(apu.pulse1_step), (period + 1u) * 2);
    EXPECT_EQ(cycles_between_changes(apu.pulse2_step), (period + 1u) * 2);
  }
}

TEST_F(ApuChannels, TriangleStepEveryPeriodPlusOne) {
  apu_test_write(0x4008, 0x7F);  // linear counter 127, reload held off
  apu_test_write(0x400A, 0x40);
  apu_test_write(0x400B, 0x08);
  apu_test_write(0x4017, 0x80);  // quarter-frame clock loads the linear counter
  ASSERT_GT(apu.tri_linear, 0);
  EXPECT_EQ(cycles_between_changes(apu.tri_step), 0x41u);
  // The output walks 15..0, 0..15.
  std::vector<int> seen;
  for (int i = 0; i < 32; i++) {
    seen.push_back(apu.tri_output);
    wait_change(apu.tri_step);
  }
  // One pass of the 32 steps: every level twice, each move by one step.
  int count[16] = {};
  int moves = 0;
  for (size_t i = 0; i < seen.size(); i++) {
    count[seen[i]]++;
    if (i) moves += std::abs(seen[i] - seen[i - 1]) == 1;
  }
  for (int level = 0; level < 16; level++) EXPECT_EQ(count[level], 2) << level;
  EXPECT_GE(moves, 29);  // of 31 transitions, at most the two turns (15,15 and 0,0) repeat
}

TEST_F(ApuChannels, TriangleHoldsItsOutput) {
  struct Case {
    const char* name;
    uint8_t ctrl;   // $4008
    uint16_t period;
  };
  const std::vector<Case> cases = {
      {"period 0", 0xFF, 0}, {"period 1", 0xFF, 1}, {"linear counter 0", 0x80, 0x40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    apu_test_write(0x4008, 0xFF);
    apu_test_write(0x400A, 0x40);
    apu_test_write(0x400B, 0x08);
    apu_test_write(0x4017, 0x80);
    apu_test_run(0x41 * 5 + 3);  // somewhere inside the ramp
    const uint8_t held = apu.tri_output;
    apu_test_write(0x4008, c.ctrl);
    apu_test_write(0x400A, uint8_t(c.period));
    apu_test_write(0x400B, uint8_t(0x08 | (c.period >> 8)));
    apu_test_write(0x4017, 0x80);  // reload the linear counter from $4008
    apu_test_run(5000);
    EXPECT_EQ(apu.tri_output, held);
  }
}

TEST_F(ApuChannels, PulseSilencing) {
  // The sweep unit mutes the channel whenever its target overflows, even
  // with the sweep disabled; periods below 8 are muted too.
  struct Case {
    const char* name;
    uint16_t period;
    uint8_t sweep;  // $4001/$4005
    bool audible;
  };
  const std::vector<Case> cases = {
      {"period 7", 7, 0x00, false},
      {"period 8", 8, 0x08, true},
      {"0x400, shift 0: target 0x800", 0x400, 0x00, false},
      {"0x3FF, shift 0: target 0x7FE", 0x3FF, 0x00, true},
      {"0x600, shift 1: target 0x900", 0x600, 0x01, false},
      {"0x600, shift 1, negated", 0x600, 0x09, true},
      {"0x7FF, shift 7: target 0x80E", 0x7FF, 0x77, false},
      {"disabled sweep still mutes", 0x700, 0x71, false},
  };
  for (const auto& c : cases) {
    for (int ch = 0; ch < 2; ch++) {
      SCOPED_TRACE(testing::Message() << c.name << " pulse " << ch + 1);
      SetUp();
      const uint16_t base = uint16_t(0x4000 + 4 * ch);
      apu_test_write(base, 0xBF);  // duty 50 %, constant volume 15
      apu_test_write(uint16_t(base + 1), c.sweep);
      apu_test_write(uint16_t(base + 2), uint8_t(c.period));
      apu_test_write(uint16_t(base + 3), uint8_t(0x08 | (c.period >> 8)));
      int loudest = 0;
      for (int i = 0; i < 8 * 2 * 0x801; i++) {
        apu_test_cycle();
        loudest = std::max<int>(loudest, apu_pulse_output(ch));
      }
      EXPECT_EQ(loudest, c.audible ? 15 : 0);
    }
  }
}

TEST_F(ApuChannels, SweepNegatesDifferentlyPerPulse) {
  // Pulse 1 subtracts one more than pulse 2 (one's complement adder).
  struct Case {
    uint8_t sweep;
    uint16_t p1, p2;
  };
  for (const Case c : {Case{0x89, 0x7F, 0x80}, Case{0x81, 0x180, 0x180}, Case{0x01, 0x100, 0x100}}) {
    SCOPED_TRACE(int(c.sweep));
    SetUp();
    for (uint16_t base : {0x4000, 0x4004}) {
      apu_test_write(uint16_t(base + 1), c.sweep);
      apu_test_write(uint16_t(base + 2), 0x00);
      apu_test_write(uint16_t(base + 3), 0x09);  // period 0x100
    }
    apu_test_write(0x4017, 0x80);  // one half-frame clock
    EXPECT_EQ(apu.pulse1_period, c.p1);
    EXPECT_EQ(apu.pulse2_period, c.p2);
  }
}

TEST_F(ApuChannels, EnvelopeDecay) {
  // Volume field 3: the decay level drops every 4 quarter frames from 15;
  // with the loop bit it wraps to 15 after 0, without it stays at 0.
  for (uint8_t loop : {uint8_t(0), uint8_t(0x20)}) {
    SCOPED_TRACE(int(loop));
    SetUp();
    apu_test_write(0x4017, 0x80);  // five-step mode: 4 quarter frames per 37282 cycles
    apu_test_write(0x4000, uint8_t(0x83 | loop));
    apu_test_write(0x4003, 0x08);
    apu_test_write(0x4017, 0x80);  // start: decay 15
    EXPECT_EQ(apu.pulse1_env_decay, 15);
    for (int q = 0; q < 4 * 15; q++) apu_test_write(0x4017, 0x80);
    EXPECT_EQ(apu.pulse1_env_decay, 0);
    for (int q = 0; q < 4; q++) apu_test_write(0x4017, 0x80);
    EXPECT_EQ(apu.pulse1_env_decay, loop ? 15 : 0);
  }
}

TEST_F(ApuChannels, NoiseSequences) {
  // Shift period in CPU cycles per $400E index, and the sequence lengths of
  // the two modes from the power-on state.
  struct Case {
    uint8_t mode;   // $400E
    uint32_t shift_every;
    uint32_t sequence;
  };
  for (const Case c : {Case{0x00, 4, 32767}, Case{0x80, 4, 93}, Case{0x03, 32, 32767}, Case{0x8F, 4068, 93}}) {
    SCOPED_TRACE(int(c.mode));
    SetUp();
    apu_test_write(0x400E, c.mode);
    apu_test_run(5000);
    EXPECT_EQ(cycles_between_changes(apu.noise_lfsr), c.shift_every);
    if (c.shift_every > 4) continue;
    // Count shifts until the register repeats.
    const uint16_t start = apu.noise_lfsr;
    uint32_t shifts = 0;
    do {
      apu_test_run(4);
      shifts++;
    } while (apu.noise_lfsr != start && shifts < 40000);
    EXPECT_EQ(shifts, c.sequence);
  }
}

TEST_F(ApuChannels, OutputOffFreezesTheChannels) {
  apu_test_write(0x4000, 0x83);
  apu_test_write(0x4001, 0x99);
  apu_test_write(0x4002, 0x80);
  apu_test_write(0x4003, 0x0A);
  apu_test_write(0x4008, 0xFF);
  apu_test_write(0x400A, 0x40);
  apu_test_write(0x400B, 0x08);
  apu_test_run(20000);
  apu_set_output_rate(0);
  const ApuState before = apu;
  apu_test_run(60000);
  EXPECT_EQ(apu.pulse1_step, before.pulse1_step);
  EXPECT_EQ(apu.pulse1_timer, before.pulse1_timer);
  EXPECT_EQ(apu.pulse1_env_decay, before.pulse1_env_decay);
  EXPECT_EQ(apu.pulse1_period, before.pulse1_period);
  EXPECT_EQ(apu.tri_step, before.tri_step);
  EXPECT_EQ(apu.tri_linear, before.tri_linear);
  EXPECT_EQ(apu.noise_lfsr, before.noise_lfsr);
  // The length counters ran on.
  EXPECT_LT(apu.len[0].counter, before.len[0].counter);
  // Turning output on again continues from where the channels stopped.
  apu_set_output_rate(48000);
  apu_test_run(60000);
  EXPECT_NE(apu.noise_lfsr, before.noise_lfsr);
  EXPECT_NE(apu.pulse1_period, before.pulse1_period);
}

}  // namespace
