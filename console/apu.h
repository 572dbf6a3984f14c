// The sound unit of the 2A03 with the controller ports and the DMA request
// state that the bus serves. ApuState is saved whole ("APU ", 132 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ApuLength {
  uint8_t counter;
  uint8_t halt;
  uint8_t reload_pending;
  uint8_t reload_value;
  uint8_t enabled;
};

struct ApuState {
  uint8_t put;               // 1 on put cycles, 0 on get cycles
  uint8_t five_step;
  uint8_t irq_inhibit;
  int8_t reset_delay;        // -1 when idle
  uint16_t counter;
  uint8_t quarter;
  uint8_t half;
  uint8_t frame_irq;
  uint8_t frame_irq_clear;
  uint8_t frame_irq_out;
  ApuLength len[4];          // pulse 1, pulse 2, triangle, noise
  uint8_t reg[16];
  uint8_t dmc_irq_enable;
  uint8_t dmc_loop;
  uint8_t dmc_irq;
  uint16_t dmc_rate;
  uint16_t dmc_timer;
  uint8_t dmc_level;
  uint8_t reserved0;
  uint16_t dmc_sample_addr;
  uint16_t dmc_sample_len;
  uint16_t dmc_bytes;
  uint16_t dmc_addr;
  uint8_t dmc_buffer;
  uint8_t dmc_bits;
  uint8_t dmc_silent;
  uint8_t dmc_have_buffer;
  uint8_t dmc_shifter;
  uint8_t dmc_out_silent;
  uint8_t dmc_playing;
  uint8_t dmc_enable;
  uint8_t dmc_enable_delay;
  uint8_t dmc_start_delay;
  uint8_t dmc_dma_cooldown;
  uint8_t implicit_abort;
  uint8_t implicit_abort_armed;
  uint8_t dmc_dma;
  uint8_t dmc_dma_halt;
  uint8_t oam_dma;
  uint8_t oam_dma_first;
  uint8_t oam_dma_halt;
  uint8_t oam_dma_aligned;
  uint8_t oam_dma_page;
  uint8_t oam_dma_index;
  uint8_t oam_dma_value;
  uint8_t strobe;
  uint8_t strobed;
  uint8_t shift[2];
  uint8_t shift_delay[2];
  uint8_t buttons[2];
  uint16_t pulse1_period;
  uint16_t pulse1_timer;
  uint8_t pulse1_step;
  uint8_t pulse1_env_start;
  uint8_t pulse1_env_divider;
  uint8_t pulse1_env_decay;
  uint8_t pulse1_sweep_divider;
  uint8_t pulse1_sweep_reload;
  uint16_t pulse2_period;
  uint16_t pulse2_timer;
  uint8_t pulse2_step;
  uint8_t pulse2_env_start;
  uint8_t pulse2_env_divider;
  uint8_t pulse2_env_decay;
  uint8_t pulse2_sweep_divider;
  uint8_t pulse2_sweep_reload;
  uint16_t tri_period;
  uint16_t tri_timer;
  uint8_t tri_step;
  uint8_t tri_linear;
  uint8_t tri_linear_reload;
  uint8_t tri_output;
  uint16_t noise_period;
  uint16_t noise_timer;
  uint16_t noise_lfsr;
  uint8_t noise_env_start;
  uint8_t noise_env_divider;
  uint8_t noise_env_decay;
  uint8_t reserved1;
};
static_assert(sizeof(ApuState) == 132, "APU section is 132 bytes");
static_assert(offsetof(ApuState, len) == 11);
static_assert(offsetof(ApuState, reg) == 31);
static_assert(offsetof(ApuState, dmc_rate) == 50);
static_assert(offsetof(ApuState, dmc_sample_addr) == 56);
static_assert(offsetof(ApuState, dmc_buffer) == 64);
static_assert(offsetof(ApuState, dmc_playing) == 70);
static_assert(offsetof(ApuState, dmc_dma) == 77);
static_assert(offsetof(ApuState, oam_dma) == 79);
static_assert(offsetof(ApuState, oam_dma_value) == 85);
static_assert(offsetof(ApuState, strobe) == 86);
static_assert(offsetof(ApuState, buttons) == 92);
static_assert(offsetof(ApuState, pulse1_period) == 94);
static_assert(offsetof(ApuState, pulse2_period) == 104);
static_assert(offsetof(ApuState, tri_period) == 114);
static_assert(offsetof(ApuState, noise_period) == 122);
static_assert(offsetof(ApuState, noise_env_decay) == 130);

static_assert(offsetof(ApuState, counter) == 4);
static_assert(offsetof(ApuState, frame_irq_out) == 10);
static_assert(offsetof(ApuState, dmc_irq_enable) == 47);
static_assert(offsetof(ApuState, dmc_timer) == 52);
static_assert(offsetof(ApuState, dmc_level) == 54);
static_assert(offsetof(ApuState, dmc_bytes) == 60);
static_assert(offsetof(ApuState, dmc_addr) == 62);
static_assert(offsetof(ApuState, dmc_enable_delay) == 72);
static_assert(offsetof(ApuState, implicit_abort) == 75);
static_assert(offsetof(ApuState, shift) == 88);
static_assert(offsetof(ApuState, shift_delay) == 90);
static_assert(offsetof(ApuState, pulse1_sweep_reload) == 103);
static_assert(offsetof(ApuState, pulse2_sweep_reload) == 113);
static_assert(offsetof(ApuState, tri_output) == 121);
static_assert(offsetof(ApuState, noise_lfsr) == 126);

extern ApuState apu;

// Called by the master clock and the bus.
void apu_step();
void apu_update_irq();
void apu_write_register(uint16_t addr, uint8_t value);
uint8_t apu_read_status();
uint8_t apu_read_port(int port);
void apu_reset();
// The first frame-counter count above `counter` at which a step does more
// than count (a quarter or half frame, the IRQ flag, the wrap); 0 when none.
uint16_t apu_frame_event_after(uint16_t counter);

// Length counters: the table indexed by (value >> 3) of $4003/$4007/$400B/$400F,
// and the clocking done on half-frame clocks and pending reloads.
extern const uint8_t apu_length_table[32];
void apu_clock_length();

// DMC: its part of one step (the output unit runs on get steps) and its
// register writes ($4010-$4013 and the enable bit of $4015).
void apu_dmc_put_step();
void apu_dmc_get_step();
void apu_dmc_write(uint16_t addr, uint8_t value);
void apu_dmc_write_enable(uint8_t enable);

// Controller ports ($4016 writes, the per-step shift and reload).
void apu_ports_step();
void apu_ports_get_step();
void apu_ports_write(uint8_t value);  // $4016
void apu_set_controller(int port, uint8_t bits);

// Mixer and audio output. While output is off only the game-visible units
// run; the channel sequencers, envelopes, sweeps and the mix are skipped.
constexpr int APU_RING_SIZE = 32768;
extern uint8_t apu_output_on;
extern float apu_pulse_table[31];
extern float apu_tnd_table[203];
// The same tables in the mixer's fixed point (apu_mix_fixed). Every entry
// times 2^32 is a whole number and each pulse entry plus each tnd entry is
// exact in a double, so the fixed point of a mix is the sum of its two
// entries here.
extern int64_t apu_pulse_fixed[31];
extern int64_t apu_tnd_fixed[203];
extern int16_t apu_sample_ring[APU_RING_SIZE];
void apu_mixer_init(bool on, double rate);
// One step's mix, the reference the batched steps are held to: called by
// apu_step while output is on.
void apu_mix_step();
// What the channels put into the mix now, and that value in the mixer's
// fixed point (1/2^32): the mixer sums integers, so `steps` steps of one
// value (apu_mix_run) add up to exactly what that many apu_mix_step calls
// would.
// What the 2A03's channels put into the mix now; the board's own sound
// (cart_expansion_audio) goes in beside it, each in fixed point.
double apu_mix_value();
inline int64_t apu_mix_fixed(double value) { return int64_t(value * 4294967296.0); }
void apu_mix_run(int64_t value, uint32_t steps);
// The board's sound inside a frame run with audio on (apu_owe_expansion,
// console/apu_batch.h) comes into the mix ahead of the 2A03's steps and is
// summed per output sample until apu_mix_run reaches that sample: an owed
// step's output as the step is owed (apu_mix_owe_expansion: false, with
// nothing done, when the record of such sums is full and the step must not
// be owed), or a stretch of the board's clocks at one output value as a
// catch-up of its owed clocks works them out (apu_mix_expansion_run, at
// most apu_mix_expansion_room steps from where the record stands). After a
// catch-up of `steps` steps, apu_mix_owed_expansion_settled puts the part
// of the sample in progress into the mixer's sum once nothing is ahead;
// apu_mix_expansion_begin and _end open and close a frame run's record.
bool apu_mix_owe_expansion();
void apu_mix_expansion_run(int64_t value, uint32_t steps);
uint32_t apu_mix_expansion_room();
void apu_mix_owed_expansion_settled(uint32_t steps);
void apu_mix_expansion_begin();
void apu_mix_expansion_end();
// Calm cycles with a board whose sound is summed step by step owe its
// output for `steps` steps at once, all of one value (the board's output
// holds still over them): apu_mix_owe_expansion_room tells how many the
// record of sums has room for. A hand-back of the last steps owed so (calm
// cycles granted but not run) takes them out again, with the value they
// were owed with, down to the samples they completed.
uint32_t apu_mix_owe_expansion_room();
void apu_mix_owe_expansion_steps(uint32_t steps, int64_t value);
void apu_mix_disown_expansion_steps(uint32_t steps, int64_t value);
// The channel timers and the mix of `count` steps in which nothing but the
// channel timers moves (see console/apu_batch.h); `put` is left as it was.
void apu_sound_steps(uint32_t count);
// The DMC's output level after an output-cycle end whose output is not
// silent: up or down by 2 by the shifter's low bit, within 0-127.
inline uint8_t apu_dmc_level_moved(uint8_t level, uint8_t shifter) {
  if (shifter & 1) return level <= 125 ? uint8_t(level + 2) : level;
  return level > 1 ? uint8_t(level - 2) : level;
}
void apu_emit_sample(double average);
bool apu_set_output_rate(int rate);
int apu_read_samples(int16_t* buffer, int max);
// The mixer's running record (filters, sample phase, ring positions): a
// lock-step run puts it back whole between its runs.
uint8_t* apu_mixer_block(size_t* size);
// Its part of a save state: the sample clock, the sample being summed and
// the output filters, so a run continued from a state sounds exactly as the
// uninterrupted one. The check refuses what the mixer could never hold;
// applying null puts the mixer at rest (a state saved without it).
constexpr size_t APU_MIXER_STATE_SIZE = 72;
void apu_mixer_state_write(uint8_t* out);
bool apu_mixer_state_check(const uint8_t* data, size_t length);
void apu_mixer_state_apply(const uint8_t* data);
void apu_apply_output_stage(int stage);
void apu_set_output_stage(int stage);
int apu_output_stage();
const char* apu_output_stage_name(int stage);

// Target period of a pulse's sweep unit. Pulse 1 negates with one's
// complement (one more subtracted), pulse 2 with two's complement.
inline uint16_t apu_sweep_target(uint16_t period, uint8_t ctrl, bool pulse1) {
  const int change = period >> (ctrl & 7);
  if (ctrl & 0x08) {
    const int t = int(period) - change - (pulse1 ? 1 : 0);
    return t <= 0 ? 0 : uint16_t(t);
  }
  return uint16_t(period + change);
}

// What the pulse (channel 0 or 1) and noise channels put into the mix right
// now, 0..15. Inline: the mixer asks every CPU cycle.
inline uint8_t apu_pulse_output(int channel) {
  static constexpr uint8_t kDuty[4] = {0x40, 0x60, 0x78, 0x9F};
  const bool p1 = channel == 0;
  const int base = p1 ? 0 : 4;
  const uint16_t period = p1 ? apu.pulse1_period : apu.pulse2_period;
  const uint8_t step = p1 ? apu.pulse1_step : apu.pulse2_step;
  const uint8_t ctrl = apu.reg[base];
  if (!((kDuty[ctrl >> 6] >> (7 - step)) & 1)) return 0;
  if (apu.len[p1 ? 0 : 1].counter == 0 || period <= 7) return 0;
  // The sweep unit mutes on overflow even while the sweep is disabled.
  if (apu_sweep_target(period, apu.reg[base + 1], p1) >= 2048) return 0;
  if (ctrl & 0x10) return ctrl & 15;
  return p1 ? apu.pulse1_env_decay : apu.pulse2_env_decay;
}

inline uint8_t apu_noise_output() {
  if (apu.len[3].counter == 0 || (apu.noise_lfsr & 1)) return 0;
  const uint8_t ctrl = apu.reg[0xC];
  return (ctrl & 0x10) ? (ctrl & 15) : apu.noise_env_decay;
}

// Whether the pulse (0 or 1) or the noise can put anything but 0 into the
// mix before a register write or a frame-counter clock: the sequencer or
// the shift register alone cannot move a silenced channel.
inline bool apu_pulse_output_may_sound(int channel) {
  const bool p1 = channel == 0;
  const uint16_t period = p1 ? apu.pulse1_period : apu.pulse2_period;
  const uint8_t ctrl = apu.reg[p1 ? 0 : 4];
  if (apu.len[p1 ? 0 : 1].counter == 0 || period <= 7) return false;
  if (apu_sweep_target(period, apu.reg[p1 ? 1 : 5], p1) >= 2048) return false;
  return ((ctrl & 0x10) ? (ctrl & 15) : (p1 ? apu.pulse1_env_decay : apu.pulse2_env_decay)) != 0;
}

inline bool apu_noise_output_may_sound() {
  const uint8_t ctrl = apu.reg[0xC];
  return apu.len[3].counter != 0 && ((ctrl & 0x10) ? (ctrl & 15) : apu.noise_env_decay) != 0;
}

// State block, text dump and hash of the saved record.
uint8_t* apu_state_block(size_t* size);
void apu_dump_state(FILE* f);
uint64_t apu_hash_state(uint64_t seed);

// CPU clock in Hz for the current region (the mixer's sample period).
double cpu_clock_rate();
