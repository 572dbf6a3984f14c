// The mixer: the 2A03's non-linear channel mix plus the board's expansion
// sound, averaged down to the output rate, then one of two output stages
// (the front-loader's "nes" chain or the "famicom" one) into a ring of
// signed 16-bit samples that the front end drains.
#include <cmath>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"

uint8_t apu_output_on;
float apu_pulse_table[31];
float apu_tnd_table[203];
int16_t apu_sample_ring[APU_RING_SIZE];

namespace {

struct ApuMixer {
  int set_stage;        // 0 board default, 1 "nes", 2 "famicom"
  int stage;            // the stage the samples go through
  double cycles_per_sample;
  double phase;
  double sum;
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

int board_stage() { return cart_has_famicom_audio() ? 2 : 1; }

int effective_stage(int set) { return (set == 1 || set == 2) ? set : board_stage(); }

void build_tables() {
  apu_pulse_table[0] = 0.0f;
  for (int n = 1; n < 31; n++) apu_pulse_table[n] = float(95.52 / (8128.0 / n + 100.0));
  apu_tnd_table[0] = 0.0f;
  for (int n = 1; n < 203; n++) apu_tnd_table[n] = float(163.67 / (24329.0 / n + 100.0));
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
  mix.cycles_per_sample = cpu_clock_rate() / rate;
  mix.phase = 0;
  mix.sum = 0;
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
  return double(apu_pulse_table[pulses]) + double(apu_tnd_table[tnd]) + cart_expansion_audio();
}

void apu_mix_step() { apu_mix_add(apu_mix_value()); }

void apu_mix_add(double value) {
  mix.sum += value;
  mix.count += 1;
  mix.phase += 1.0;
  if (mix.phase >= mix.cycles_per_sample) {
    mix.phase -= mix.cycles_per_sample;
    apu_emit_sample(mix.sum / mix.count);
    mix.sum = 0;
    mix.count = 0;
  }
}

void apu_emit_sample(double x) {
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

bool apu_set_output_rate(int rate) {
  apu_mixer_init(rate > 0, rate);
  return rate > 0;
}

int apu_read_samples(int16_t* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  int n = 0;
  while (n < max && mix.read != mix.write) {
    buffer[n++] = apu_sample_ring[mix.read];
    mix.read = (mix.read + 1) & kRingMask;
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
