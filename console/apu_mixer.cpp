// The mixer: the 2A03's non-linear channel mix plus the board's expansion
// sound, averaged down to the output rate, then one of two output stages
// (the front-loader's "nes" chain or the "famicom" one) into a ring of
// signed 16-bit samples that the front end drains.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"

uint8_t apu_output_on;
float apu_pulse_table[31];
float apu_tnd_table[203];
int64_t apu_pulse_fixed[31];
int64_t apu_tnd_fixed[203];
int16_t apu_sample_ring[APU_RING_SIZE];

namespace {

struct ApuMixer {
  int set_stage;        // 0 board default, 1 "nes", 2 "famicom"
  int stage;            // the stage the samples go through
  // The sample clock and the running sum are integers, so a run of steps
  // with one value adds up to exactly what the steps one by one would.
  uint64_t cycles_per_sample;  // in 1/2^32 of a CPU cycle
  uint64_t phase;              // the same units, below cycles_per_sample
  int64_t sum;                 // the steps' values in 1/2^32
  uint32_t count;
  double k90, k440, k37, k14k;
  double x_prev;        // last input sample, shared by both chains
  double y1, y1_prev, y2, y3;  // "nes": 90 Hz and 440 Hz high-pass, 14 kHz low-pass
  double z;                    // "famicom": 37 Hz high-pass
  uint16_t write;
  uint16_t read;
};
ApuMixer mix;

constexpr uint16_t kRingMask = APU_RING_SIZE - 1;

// The board's sound ahead of the mixer: the sums of the samples it completes,
// oldest first, and of the one in progress, over the steps from the mixer's
// place to `x_ahead` steps past it. The sample clock runs here as the
// board's output comes in (owed steps one by one, or a board's catch-up in
// stretches of one value) and in the mixer again, which takes each sample's
// sum as it completes that sample. With nothing ahead the record is empty
// and its clock stands with the mixer's.
constexpr uint32_t kOwedSamples = 256;
struct OwedExpansion {
  uint64_t phase;
  int64_t sum;
  uint32_t first;
  uint32_t samples;
  int64_t last;  // the value of the latest step taken in
  int64_t sums[kOwedSamples];
};
OwedExpansion owed_x;
// Steps whose board output came in ahead of the mixer.
uint32_t x_ahead;
constexpr uint64_t kMixOne = uint64_t(1) << 32;  // one step in the sample clock's units

// One sample through the output stage into the ring.
inline void emit_sample(double x) {
  mix.y1 = mix.k90 * (mix.y1 + x - mix.x_prev);
  mix.y2 = mix.k440 * (mix.y2 + mix.y1 - mix.y1_prev);
  mix.y3 += (mix.y2 - mix.y3) * mix.k14k;
  mix.z = mix.k37 * (mix.z + x - mix.x_prev);
  mix.x_prev = x;
  mix.y1_prev = mix.y1;

  double out = (mix.stage == 2 ? mix.z : mix.y3) * 30000.0;
  if (!(out >= -32768.0)) out = -32768.0;  // also catches a NaN
  if (out > 32767.0) out = 32767.0;
  const int16_t sample = int16_t(int(out));

  const uint16_t next = (mix.write + 1) & kRingMask;
  if (mix.read == next) mix.read = (mix.read + 1) & kRingMask;  // drop the oldest
  apu_sample_ring[mix.write] = sample;
  mix.write = next;
}

inline void emit_sum() {
  emit_sample(double(mix.sum) / double(mix.count) * (1.0 / double(kMixOne)));
  mix.sum = 0;
  mix.count = 0;
}

int board_stage() { return cart_has_famicom_audio() ? 2 : 1; }

int effective_stage(int set) { return (set == 1 || set == 2) ? set : board_stage(); }

void build_tables() {
  apu_pulse_table[0] = 0.0f;
  for (int n = 1; n < 31; n++) apu_pulse_table[n] = float(95.52 / (8128.0 / n + 100.0));
  apu_tnd_table[0] = 0.0f;
  for (int n = 1; n < 203; n++) apu_tnd_table[n] = float(163.67 / (24329.0 / n + 100.0));
  for (int n = 0; n < 31; n++) apu_pulse_fixed[n] = apu_mix_fixed(double(apu_pulse_table[n]));
  for (int n = 0; n < 203; n++) apu_tnd_fixed[n] = apu_mix_fixed(double(apu_tnd_table[n]));
}

}  // namespace

uint8_t* apu_mixer_block(size_t* size) {
  *size = sizeof mix;
  return reinterpret_cast<uint8_t*>(&mix);
}

void apu_mixer_init(bool on, double rate) {
  apu_room_drop();  // with audio on the room may be none (apu_plain_room)
  if (!on || !(rate > 0)) {
    apu_output_on = 0;
    return;
  }
  build_tables();
  apu_output_on = 1;
  // At most one sample a step: a rate above the CPU clock is held to it.
  const double per = cpu_clock_rate() / rate;
  mix.cycles_per_sample = per > 1.0 ? uint64_t(std::llround(per * double(kMixOne))) : kMixOne;
  mix.phase = 0;
  mix.sum = 0;
  owed_x = OwedExpansion{};
  x_ahead = 0;
  mix.count = 0;
  mix.stage = effective_stage(mix.set_stage);
  const double dt = 1.0 / rate;
  const double rc90 = 0.0017683882565766166;
  const double rc440 = 0.0003617157797543079;
  const double rc37 = 0.004301484948429608;
  const double rc14k = 1.1368210220849678e-05;
  mix.k90 = rc90 / (rc90 + dt);
  mix.k440 = rc440 / (rc440 + dt);
  mix.k37 = rc37 / (rc37 + dt);
  mix.k14k = dt / (rc14k + dt);
}

double apu_mix_value() {
  const int pulses = apu_pulse_output(0) + apu_pulse_output(1);
  const int tnd = 3 * apu.tri_output + 2 * apu_noise_output() + apu.dmc_level;
  return double(apu_pulse_table[pulses]) + double(apu_tnd_table[tnd]);
}

namespace {

// `steps` steps of the board's output at one value into the record ahead.
inline void expansion_take(int64_t value, uint32_t steps) {
  if (!x_ahead) owed_x.phase = mix.phase;  // the first one since the mixer stood here
  x_ahead += steps;
  owed_x.last = value;
  uint64_t phase = owed_x.phase;
  int64_t sum = owed_x.sum;
  while (steps) {
    const uint64_t due = (mix.cycles_per_sample - phase + kMixOne - 1) >> 32;
    if (steps < due) {
      sum += value * int64_t(steps);
      phase += uint64_t(steps) << 32;
      break;
    }
    sum += value * int64_t(due);
    phase += (due << 32) - mix.cycles_per_sample;
    owed_x.sums[(owed_x.first + owed_x.samples) % kOwedSamples] = sum;
    owed_x.samples += 1;
    sum = 0;
    steps -= uint32_t(due);
  }
  owed_x.phase = phase;
  owed_x.sum = sum;
}

// The mixer has taken `steps` more steps: with nothing left ahead, the part
// of the sample in progress joins the mixer's sum.
inline void expansion_taken(uint32_t steps) {
  x_ahead -= steps;
  if (x_ahead) return;
  mix.sum += owed_x.sum;
  owed_x.sum = 0;
  owed_x.samples = 0;  // the mixer took them all
}

}  // namespace

// The reference: one step's value into the sum, a sample out when one is due
// (the board's output of the step taken from the record ahead when a
// catch-up of its clocks brought it in already).
void apu_mix_step() {
  if (__builtin_expect(x_ahead != 0, 0)) {
    apu_mix_run(apu_mix_fixed(apu_mix_value()), 1);
    expansion_taken(1);
    return;
  }
  mix.sum += apu_mix_fixed(apu_mix_value()) + apu_mix_fixed(cart_expansion_audio());
  mix.count += 1;
  mix.phase += kMixOne;
  if (mix.phase >= mix.cycles_per_sample) {
    mix.phase -= mix.cycles_per_sample;
    emit_sum();
  }
}

bool apu_mix_owe_expansion() {
  if (x_ahead > apu_owed) return true;  // a catch-up of the board's clocks brought this step's output in
  if (owed_x.samples == kOwedSamples) return false;
  ++SpeedCounters::apu_expansion_owed_steps;
  int64_t value = apu_mix_fixed(cart_expansion_audio());
  if (__builtin_expect(SpeedFaults::apu_sound == 2, 0)) {  // the lock-step test's fault
    SpeedFaults::apu_sound = 0;
    value = 0;
  }
  // One step: expansion_take's loop, taken once.
  if (!x_ahead) owed_x.phase = mix.phase;
  ++x_ahead;
  owed_x.last = value;
  owed_x.sum += value;
  owed_x.phase += kMixOne;
  if (owed_x.phase >= mix.cycles_per_sample) {
    owed_x.phase -= mix.cycles_per_sample;
    owed_x.sums[(owed_x.first + owed_x.samples) % kOwedSamples] = owed_x.sum;
    owed_x.samples += 1;
    owed_x.sum = 0;
  }
  return true;
}

void apu_mix_expansion_run(int64_t value, uint32_t steps) {
  if (!steps) return;
  SpeedCounters::sound_fed_steps += steps;
  // The lock-step test's fault: the first step of a new value keeps the
  // value before it.
  if (__builtin_expect(SpeedFaults::sound_feed, 0) && value != owed_x.last && x_ahead) {
    SpeedFaults::sound_feed = 0;
    expansion_take(owed_x.last, 1);
    if (!--steps) return;
  }
  expansion_take(value, steps);
}

uint32_t apu_mix_expansion_room() {
  const uint64_t phase = x_ahead ? owed_x.phase : mix.phase;
  const uint64_t free = kOwedSamples - owed_x.samples;
  // Up to, not with, the step that would complete one sample more than the
  // record holds.
  const uint64_t limit = (free + 1) * mix.cycles_per_sample - phase;
  const uint64_t steps = ((limit + kMixOne - 1) >> 32) - 1;
  return steps < UINT32_MAX ? uint32_t(steps) : UINT32_MAX;
}

void apu_mix_owed_expansion_settled(uint32_t steps) {
  if (x_ahead) expansion_taken(steps);
}

void apu_mix_expansion_begin() {
  owed_x = OwedExpansion{};
  x_ahead = 0;
}

void apu_mix_expansion_end() {
  if (x_ahead) expansion_taken(x_ahead);
}

uint32_t apu_mix_owe_expansion_room() {
  // A sample completes at most one step in and then at most once every
  // whole number of steps it spans: no more than that many steps per
  // completion the record of sums still has room for, and no more than
  // four of them (a hand-back walks back through the samples the steps
  // completed, and the steps granted at once are often handed back soon).
  const uint32_t space = std::min<uint32_t>(kOwedSamples - owed_x.samples, 5);
  if (space < 2) return 0;
  return (space - 1) * uint32_t(mix.cycles_per_sample >> 32);
}

void apu_mix_owe_expansion_steps(uint32_t steps, int64_t value) {
  if (!steps) return;
  SpeedCounters::apu_expansion_owed_steps += steps;
  expansion_take(value, steps);
}

void apu_mix_disown_expansion_steps(uint32_t steps, int64_t value) {
  SpeedCounters::apu_expansion_owed_steps -= steps;
  x_ahead -= steps;
  while (steps) {
    // The steps of the sample in progress (its phase started below one
    // step), then the one that completed the sample before it.
    const uint32_t in_sample = std::min<uint32_t>(steps, uint32_t(owed_x.phase >> 32));
    owed_x.sum -= value * int64_t(in_sample);
    owed_x.phase -= uint64_t(in_sample) << 32;
    steps -= in_sample;
    if (!steps) return;
    owed_x.samples -= 1;
    owed_x.sum = owed_x.sums[(owed_x.first + owed_x.samples) % kOwedSamples] - value;
    owed_x.phase += mix.cycles_per_sample - kMixOne;
    steps -= 1;
  }
}

void apu_mix_run(int64_t value, uint32_t steps) {
  const uint64_t per = mix.cycles_per_sample;
  // Steps up to and including the one that makes the next sample due.
  uint64_t due = (per - mix.phase + kMixOne - 1) >> 32;
  if (steps >= due) {
    int64_t sum = mix.sum;
    uint32_t count = mix.count;
    uint64_t phase = mix.phase;
    if (!owed_x.samples && per < (uint64_t(1) << 51)) {
      // Nothing of the board's ahead: the sample in progress completes,
      // then the samples wholly inside these steps follow. Each one's sum is
      // `due` times the value, exact in a double while the product stays
      // below 2^53 (the value is below 2^33, so a sample of at most 2^19
      // steps), and divided by `due` it is the value again, so every one of
      // them is the same input.
      sum += value * int64_t(due);
      count += uint32_t(due);
      phase += (due << 32) - per;
      emit_sample(double(sum) / double(count) * (1.0 / double(kMixOne)));
      sum = 0;
      count = 0;
      steps -= uint32_t(due);
      due = (per - phase + kMixOne - 1) >> 32;
      if (steps >= due) {
        const double x = double(value) * (1.0 / double(kMixOne));
        do {
          phase += (due << 32) - per;
          emit_sample(x);
          steps -= uint32_t(due);
          due = (per - phase + kMixOne - 1) >> 32;
        } while (steps >= due);
      }
    } else {
      do {
        sum += value * int64_t(due);
        count += uint32_t(due);
        phase += (due << 32) - per;
        if (owed_x.samples) {
          sum += owed_x.sums[owed_x.first];
          owed_x.first = (owed_x.first + 1) % kOwedSamples;
          owed_x.samples -= 1;
        }
        emit_sample(double(sum) / double(count) * (1.0 / double(kMixOne)));
        sum = 0;
        count = 0;
        steps -= uint32_t(due);
        due = (per - phase + kMixOne - 1) >> 32;
      } while (steps >= due);
    }
    mix.sum = sum;
    mix.count = count;
    mix.phase = phase;
  }
  mix.sum += value * int64_t(steps);
  mix.count += steps;
  mix.phase += uint64_t(steps) << 32;
}

void apu_emit_sample(double x) { emit_sample(x); }

namespace {

// The mixer's part of a save state: the sample clock, the sample being
// summed and the output filters. The rate, the output stage and the ring
// belong to the host and are not saved.
struct MixerSaved {
  uint64_t phase;
  int64_t sum;
  uint32_t count;
  uint32_t reserved;
  double x_prev, y1, y1_prev, y2, y3, z;
};
static_assert(sizeof(MixerSaved) == APU_MIXER_STATE_SIZE);

// Far beyond anything the filters reach from inputs of at most a few units.
constexpr double kFilterBound = 1e6;

}  // namespace

void apu_mixer_state_write(uint8_t* out) {
  const MixerSaved s{mix.phase, mix.sum, mix.count, 0, mix.x_prev, mix.y1, mix.y1_prev, mix.y2, mix.y3, mix.z};
  std::memcpy(out, &s, sizeof s);
}

bool apu_mixer_state_check(const uint8_t* data, size_t length) {
  if (length != APU_MIXER_STATE_SIZE) return false;
  MixerSaved s;
  std::memcpy(&s, data, sizeof s);
  // A sum beyond what that many steps of the loudest mix reach could
  // overflow as the sample goes on.
  if (s.reserved != 0 || s.count > (1u << 24) || s.sum > (int64_t(1) << 60) || s.sum < -(int64_t(1) << 60))
    return false;
  for (double v : {s.x_prev, s.y1, s.y1_prev, s.y2, s.y3, s.z})
    if (!(v >= -kFilterBound && v <= kFilterBound)) return false;  // also refuses a NaN
  return true;
}

void apu_mixer_state_apply(const uint8_t* data) {
  MixerSaved s{};
  if (data) std::memcpy(&s, data, sizeof s);
  // A state saved at another output rate may stand further into its sample.
  mix.phase = mix.cycles_per_sample ? s.phase % mix.cycles_per_sample : 0;
  mix.sum = s.sum;
  mix.count = s.count;
  mix.x_prev = s.x_prev;
  mix.y1 = s.y1;
  mix.y1_prev = s.y1_prev;
  mix.y2 = s.y2;
  mix.y3 = s.y3;
  mix.z = s.z;
}

bool apu_set_output_rate(int rate) {
  apu_mixer_init(rate > 0, rate);
  return rate > 0;
}

int apu_read_samples(int16_t* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  int n = 0;
  while (n < max && mix.read != mix.write) {
    // Up to the write position, or to the ring's end when it wrapped.
    const int upto = mix.write > mix.read ? mix.write : APU_RING_SIZE;
    const int take = std::min(max - n, upto - int(mix.read));
    std::memcpy(buffer + n, apu_sample_ring + mix.read, size_t(take) * sizeof(int16_t));
    n += take;
    mix.read = uint16_t((mix.read + take) & kRingMask);
  }
  return n;
}

void apu_apply_output_stage(int stage) {
  mix.set_stage = stage;
  if (apu_output_on) mix.stage = effective_stage(stage);
}

void apu_set_output_stage(int stage) { apu_apply_output_stage(stage); }

int apu_output_stage() { return effective_stage(mix.set_stage); }

const char* apu_output_stage_name(int stage) {
  if (stage == 1) return "nes";
  if (stage == 2) return "famicom";
  return "default";
}
