// The mixer and audio output: rate and sample count, the two output stages
// on a fixed register script, and the sample ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "tests/support/apu_test_bus.h"

namespace {

std::vector<int16_t> drain() {
  std::vector<int16_t> out;
  int16_t buf[4096];
  int n;
  while ((n = apu_read_samples(buf, 4096)) > 0) out.insert(out.end(), buf, buf + n);
  return out;
}

// Runs the APU and collects its samples, draining before the ring fills.
std::vector<int16_t> run_collect(uint32_t cycles) {
  std::vector<int16_t> out;
  while (cycles) {
    const uint32_t chunk = std::min<uint32_t>(cycles, 100000);
    apu_test_run(chunk);
    cycles -= chunk;
    const auto part = drain();
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

uint64_t fnv1a64(const std::vector<int16_t>& samples) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int16_t s : samples) {
    for (int b = 0; b < 2; b++) {
      h ^= uint8_t(uint16_t(s) >> (8 * b));
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

class ApuMixer : public testing::Test {
 protected:
  void TearDown() override {
    apu_set_output_rate(0);
    apu_set_output_stage(0);
    drain();
  }
};

TEST_F(ApuMixer, OutputRateSwitch) {
  drain();
  EXPECT_FALSE(apu_set_output_rate(0));
  EXPECT_FALSE(apu_set_output_rate(-44100));
  apu_test_power_on(false);
  apu_test_run(100000);
  EXPECT_TRUE(drain().empty());  // no samples while output is off

  struct Case {
    bool pal;
    int rate;
    uint32_t cycles;
    size_t samples;  // cycles x rate / CPU clock
  };
  for (const Case c : {Case{false, 48000, 1789773, 48000}, Case{false, 44100, 178977, 4410},
                       Case{true, 48000, 1662607, 48000}}) {
    SCOPED_TRACE(c.rate);
    apu_test_power_on(c.pal);
    ASSERT_TRUE(apu_set_output_rate(c.rate));
    const size_t n = run_collect(c.cycles).size();
    EXPECT_NEAR(double(n), double(c.samples), 1.0);
  }
  EXPECT_DOUBLE_EQ(cpu_clock_rate(), 1662607.03125);
  apu_test_power_on(false);
  EXPECT_DOUBLE_EQ(cpu_clock_rate(), 1789772.6666666667);
}

TEST_F(ApuMixer, StageNamesAndDefault) {
  EXPECT_STREQ(apu_output_stage_name(0), "default");
  EXPECT_STREQ(apu_output_stage_name(1), "nes");
  EXPECT_STREQ(apu_output_stage_name(2), "famicom");
  EXPECT_STREQ(apu_output_stage_name(7), "default");
  // No board with Famicom expansion sound is loaded here: the default is "nes".
  apu_set_output_stage(0);
  EXPECT_EQ(apu_output_stage(), 1);
  apu_set_output_stage(2);
  EXPECT_EQ(apu_output_stage(), 2);
  apu_set_output_stage(1);
  EXPECT_EQ(apu_output_stage(), 1);
}

TEST_F(ApuMixer, BoardDefaultStage) {
  // Boards whose games were mixed for the Famicom's output default to it.
  struct Case {
    uint16_t mapper;
    int stage;
  };
  const uint16_t saved = cart.mapper;
  for (const Case c : {Case{0, 1}, Case{4, 1}, Case{5, 1}, Case{69, 1}, Case{19, 2}, Case{20, 2},
                       Case{24, 2}, Case{26, 2}, Case{85, 2}}) {
    SCOPED_TRACE(c.mapper);
    cart.mapper = c.mapper;
    apu_set_output_stage(0);
    EXPECT_EQ(apu_output_stage(), c.stage);
    apu_set_output_stage(1);  // an explicit choice wins
    EXPECT_EQ(apu_output_stage(), 1);
  }
  cart.mapper = saved;
}

// Settles the filters on a quiet APU so every run starts from the same state.
void quiet_start(int stage) {
  apu_set_output_stage(stage);
  apu_test_power_on(false);
  apu_set_output_rate(48000);
  run_collect(4 * 1789773);
}

struct Tone {
  uint16_t addr;
  uint8_t value;
};

// Pulse 1 (duty 50 %, volume 12, a sweep upwards), pulse 2 (envelope),
// triangle, noise and a DMC level jump, for 100 ms, then everything off.
std::vector<int16_t> play_script() {
  std::vector<int16_t> out = run_collect(17898);  // 10 ms of the quiet state
  const Tone notes[] = {{0x4015, 0x0F}, {0x4017, 0x00}, {0x4000, 0xBC}, {0x4001, 0x8F}, {0x4002, 0xFD},
                        {0x4003, 0x08}, {0x4004, 0x46}, {0x4005, 0x00}, {0x4006, 0x7F}, {0x4007, 0x09},
                        {0x4008, 0xFF}, {0x400A, 0x7E}, {0x400B, 0x08}, {0x400C, 0x33}, {0x400E, 0x05},
                        {0x400F, 0x08}, {0x4011, 0x40}};
  for (const Tone& t : notes) apu_test_write(t.addr, t.value);
  auto part = run_collect(178977);
  out.insert(out.end(), part.begin(), part.end());
  apu_test_write(0x4015, 0x00);
  part = run_collect(894886);  // 500 ms of decay
  out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(ApuMixer, GoldenScriptPerStage) {
  // Reviewed: 29280 samples; "nes" peaks at 7213 with mean -0.01, "famicom"
  // at 11217 with mean 38 (its 37 Hz high-pass lets the DMC step through
  // longer); both silent before the notes and after the decay.
  struct Case {
    int stage;
    uint64_t hash;
    int peak_min;  // the loudest sample reaches at least this
  };
  for (const Case c : {Case{1, 0xCA4240DDF2935DDAull, 6000}, Case{2, 0x25CAE5E22EB607C6ull, 9000}}) {
    SCOPED_TRACE(c.stage);
    quiet_start(c.stage);
    const std::vector<int16_t> s = play_script();
    ASSERT_GT(s.size(), 29000u);
    // Silence before the first note.
    for (size_t i = 0; i < 400; i++) ASSERT_EQ(s[i], 0) << i;
    int peak = 0;
    double sum = 0;
    for (int16_t v : s) {
      peak = std::max(peak, std::abs(int(v)));
      sum += v;
    }
    EXPECT_GE(peak, c.peak_min);
    EXPECT_LT(peak, 32767);  // no clipping
    // The high-pass removes the DC of the mix: the tail after the notes
    // (and the DMC level left at 64) decays to silence.
    EXPECT_LT(std::abs(sum / double(s.size())), 200.0);
    for (size_t i = s.size() - 1000; i < s.size(); i++) ASSERT_EQ(s[i], 0) << i;
    EXPECT_EQ(fnv1a64(s), c.hash);
  }
}

TEST_F(ApuMixer, FamicomStageKeepsLowFrequenciesLonger) {
  // A DC step from the DMC: the 37 Hz stage decays slower than the
  // 90 Hz + 440 Hz one.
  std::vector<int16_t> step[3];
  for (int stage : {1, 2}) {
    quiet_start(stage);
    apu_test_write(0x4011, 0x7F);
    step[stage] = run_collect(17898);  // 10 ms
  }
  ASSERT_GT(step[1].size(), 240u);
  // The step is about 12700 at full height (DMC 0 -> 127 over the
  // triangle's resting level); the 440 Hz high-pass already bites into the
  // first "nes" sample.
  EXPECT_GT(step[1][1], 8000);
  EXPECT_GT(step[2][1], 11500);
  // 5 ms later: e^(-5 / 4.3) of the step remains on "famicom", next to
  // nothing on "nes".
  EXPECT_NEAR(step[2][240], 3960, 150);
  EXPECT_LT(std::abs(step[1][240]), 1000);
}

TEST_F(ApuMixer, StageSwitchTakesEffectAtOnce) {
  quiet_start(1);
  apu_test_write(0x4011, 0x7F);
  run_collect(8949);  // 5 ms on the "nes" stage
  apu_set_output_stage(2);
  const auto after = run_collect(3000);
  ASSERT_FALSE(after.empty());
  EXPECT_GT(after[1], 3000);  // the famicom chain still carries the step
}

TEST_F(ApuMixer, RingKeepsTheNewest32767) {
  apu_set_output_rate(48000);
  apu_set_output_stage(1);
  std::vector<double> input(40000);
  for (size_t i = 0; i < input.size(); i++) input[i] = 0.4 * std::sin(double(i) * 0.05) + 0.3 * ((i / 500) & 1);
  auto settle = [] {
    for (int i = 0; i < 300000; i++) apu_emit_sample(0.0);
    drain();
  };
  settle();
  std::vector<int16_t> drained;
  for (size_t i = 0; i < input.size(); i++) {
    apu_emit_sample(input[i]);
    if (i % 1000 == 999) {
      const auto part = drain();
      drained.insert(drained.end(), part.begin(), part.end());
    }
  }
  ASSERT_EQ(drained.size(), input.size());
  settle();
  for (double x : input) apu_emit_sample(x);
  std::vector<int16_t> kept(APU_RING_SIZE + 10);
  EXPECT_EQ(apu_read_samples(kept.data(), int(kept.size())), APU_RING_SIZE - 1);
  kept.resize(APU_RING_SIZE - 1);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), drained.end() - kept.size()));
  int16_t one;
  EXPECT_EQ(apu_read_samples(&one, 1), 0);
  apu_emit_sample(0.0);
  EXPECT_EQ(apu_read_samples(&one, 0), 0);
  EXPECT_EQ(apu_read_samples(&one, 1), 1);
}

// The mixer's part of a save state: taken mid-note and applied to a mixer
// that went on, the samples that follow are the ones the first mixer gave
// from there; applied empty, the mixer starts from rest; images the mixer
// could never hold are refused.
TEST_F(ApuMixer, StateContinuesTheSoundExactly) {
  quiet_start(1);
  apu_test_write(0x4015, 0x01);
  apu_test_write(0x4000, 0xBF);
  apu_test_write(0x4002, 0xFD);
  apu_test_write(0x4003, 0x00);
  run_collect(10001);  // mid-note, mid-sample
  uint8_t saved[APU_MIXER_STATE_SIZE];
  apu_mixer_state_write(saved);
  ApuState apu_saved = apu;
  ASSERT_TRUE(apu_mixer_state_check(saved, sizeof saved));
  const std::vector<int16_t> first = run_collect(20000);
  run_collect(7777);  // the mixer moves on
  apu = apu_saved;
  apu_mixer_state_apply(saved);
  EXPECT_EQ(run_collect(20000), first);
  apu = apu_saved;
  apu_mixer_state_apply(nullptr);  // a state without the mixer: from rest
  EXPECT_NE(run_collect(20000), first);

  struct Bad {
    const char* what;
    size_t offset;  // into the image: 0 phase, 8 sum, 16 count, 20 reserved, 24.. filters
    uint64_t bits;
  };
  const double inf = HUGE_VAL, nan = std::nan(""), far = 2e6;
  uint64_t inf_bits, nan_bits, far_bits;
  std::memcpy(&inf_bits, &inf, 8);
  std::memcpy(&nan_bits, &nan, 8);
  std::memcpy(&far_bits, &far, 8);
  for (const Bad b : {Bad{"count", 16, uint64_t(1) << 25}, Bad{"reserved", 20, 1}, Bad{"sum", 8, uint64_t(1) << 62},
                      Bad{"NaN filter", 24, nan_bits}, Bad{"infinite filter", 56, inf_bits},
                      Bad{"far filter", 64, far_bits}}) {
    SCOPED_TRACE(b.what);
    uint8_t image[APU_MIXER_STATE_SIZE];
    std::memcpy(image, saved, sizeof image);
    std::memcpy(image + b.offset, &b.bits, b.offset == 16 || b.offset == 20 ? 4 : 8);
    EXPECT_FALSE(apu_mixer_state_check(image, sizeof image));
  }
  EXPECT_FALSE(apu_mixer_state_check(saved, sizeof saved - 1));
}

}  // namespace
