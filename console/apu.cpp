// The 2A03 sound unit: one step per CPU cycle with the frame counter, the
// length counters, the pulse, triangle and noise channels, the IRQ output
// and the register file at $4000-$4017. The DMC, the controller ports and
// the mixer have files of their own.
#include "console/apu.h"

#include <cstring>

#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"

ApuState apu;

const uint8_t apu_length_table[32] = {
    10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};

namespace {

const uint16_t kNoisePeriod[2][16] = {
    {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778}};

// Frame-counter event counts: quarter, quarter + half, quarter, the three
// counts that end the four-step sequence, the two that end the five-step one.
struct FrameSchedule {
  uint16_t q1, h2, q3, end4, end5;
};
const FrameSchedule kFrame[2] = {{7457, 14913, 22371, 29828, 37281},
                                 {8313, 16627, 24939, 33252, 41565}};

void envelope_clock(uint8_t& start, uint8_t& divider, uint8_t& decay, uint8_t ctrl) {
  const uint8_t volume = ctrl & 15;
  if (start) {
    start = 0;
    decay = 15;
    divider = volume;
  } else if (divider > 0) {
    divider -= 1;
  } else {
    divider = volume;
    if (decay) decay -= 1;
    else if (ctrl & 0x20) decay = 15;
  }
}

void sweep_clock(uint16_t& period, uint8_t& divider, uint8_t& reload, uint8_t ctrl, bool pulse1) {
  if (divider == 0) {
    const uint16_t target = apu_sweep_target(period, ctrl, pulse1);
    if ((ctrl & 0x80) && (ctrl & 7) && period > 7 && target < 2048) period = target;
    divider = (ctrl >> 4) & 7;
    reload = 0;
  } else if (reload) {
    reload = 0;
    divider = (ctrl >> 4) & 7;
  } else {
    divider -= 1;
  }
}

inline void copy_halt_bits() {
  apu.len[0].halt = (apu.reg[0x0] >> 5) & 1;
  apu.len[1].halt = (apu.reg[0x4] >> 5) & 1;
  apu.len[2].halt = (apu.reg[0x8] >> 7) & 1;
  apu.len[3].halt = (apu.reg[0xC] >> 5) & 1;
}

inline void frame_counter_step() {
  if (apu.reset_delay >= 0) {
    apu.reset_delay = int8_t(apu.reset_delay - 1);
    if (apu.reset_delay < 0) apu.counter = 0;
  }
  const uint16_t c = ++apu.counter;
  const FrameSchedule& s = kFrame[region.pal ? 1 : 0];
  if (c < s.q1) return;
  if (c == s.q1 || c == s.q3) {
    apu.quarter = 1;
  } else if (c == s.h2) {
    apu.quarter = 1;
    apu.half = 1;
  } else if (!apu.five_step) {
    if (c == s.end4) {
      apu.frame_irq = 1;
    } else if (c == s.end4 + 1) {
      apu.half = 1;
      apu.quarter = 1;
      apu.frame_irq = 1;
      if (!apu.irq_inhibit) apu.frame_irq_out = 1;
    } else if (c == s.end4 + 2) {
      apu.frame_irq = apu.irq_inhibit ? 0 : 1;
      if (!apu.irq_inhibit) apu.frame_irq_out = 1;
      apu.counter = 0;
    }
  } else {
    if (c == s.end5) {
      apu.quarter = 1;
      apu.half = 1;
    } else if (c == s.end5 + 1) {
      apu.counter = 0;
    }
  }
}

}  // namespace

uint16_t apu_frame_event_after(uint16_t counter) {
  // The counts at which frame_counter_step does more than count.
  const FrameSchedule& s = kFrame[region.pal ? 1 : 0];
  const uint16_t four[6] = {s.q1, s.h2, s.q3, s.end4, uint16_t(s.end4 + 1), uint16_t(s.end4 + 2)};
  const uint16_t five[5] = {s.q1, s.h2, s.q3, s.end5, uint16_t(s.end5 + 1)};
  const uint16_t* e = apu.five_step ? five : four;
  const int n = apu.five_step ? 5 : 6;
  for (int i = 0; i < n; i++)
    if (e[i] > counter) return e[i];
  return 0;
}

namespace {

void quarter_frame_clock() {
  envelope_clock(apu.pulse1_env_start, apu.pulse1_env_divider, apu.pulse1_env_decay, apu.reg[0x0]);
  envelope_clock(apu.pulse2_env_start, apu.pulse2_env_divider, apu.pulse2_env_decay, apu.reg[0x4]);
  envelope_clock(apu.noise_env_start, apu.noise_env_divider, apu.noise_env_decay, apu.reg[0xC]);
  if (apu.tri_linear_reload) apu.tri_linear = apu.reg[0x8] & 0x7F;
  else if (apu.tri_linear) apu.tri_linear -= 1;
  if (!(apu.reg[0x8] & 0x80)) apu.tri_linear_reload = 0;
}

// The noise register after one shift, its feedback from bit 6 (the short
// mode) or bit 1.
inline uint16_t noise_shifted(uint16_t l, bool other6) {
  const uint16_t other = other6 ? (l >> 6) : (l >> 1);
  return uint16_t((l >> 1) | (((l ^ other) & 1) << 14));
}

// The triangle's output at a sequencer step: 15 down to 0, then 0 up to 15.
inline uint8_t tri_output_of(uint8_t step) { return step >= 16 ? uint8_t(step - 16) : uint8_t(15 - step); }

// One step of the channel timers.
void channel_timers_step() {
  if (!apu.put) {
    if (apu.pulse1_timer == 0) {
      apu.pulse1_timer = apu.pulse1_period;
      apu.pulse1_step = (apu.pulse1_step + 1) & 7;
    } else {
      apu.pulse1_timer -= 1;
    }
    if (apu.pulse2_timer == 0) {
      apu.pulse2_timer = apu.pulse2_period;
      apu.pulse2_step = (apu.pulse2_step + 1) & 7;
    } else {
      apu.pulse2_timer -= 1;
    }
  }
  if (apu.noise_timer == 0) {
    apu.noise_timer = uint16_t(apu.noise_period - 1);
    apu.noise_lfsr = noise_shifted(apu.noise_lfsr, (apu.reg[0xE] & 0x80) != 0);
  } else {
    apu.noise_timer -= 1;
  }
  if (apu.tri_timer == 0) {
    apu.tri_timer = apu.tri_period;
    if (apu.len[2].counter && apu.tri_linear) {
      apu.tri_step = (apu.tri_step + 1) & 31;
    }
  } else {
    apu.tri_timer -= 1;
  }
  // Periods 0 and 1 would play an ultrasonic tone; the output holds instead.
  if (apu.tri_period > 1) apu.tri_output = tri_output_of(apu.tri_step);
}

void length_reload(int ch, uint8_t value) {
  ApuLength& l = apu.len[ch];
  if (!l.enabled) return;
  l.reload_pending = 1;
  l.reload_value = apu_length_table[value >> 3];
}

}  // namespace

void apu_reset() {
  bus_calm_end();
  std::memset(&apu, 0, sizeof apu);
  apu_owed = apu_room = 0;  // nothing is owed to a fresh record
  apu_room_drop();
  apu.put = 1;
  apu.reset_delay = -1;
  apu.dmc_rate = region.pal ? 398 : 428;
  apu.dmc_timer = 1022;
  apu.dmc_addr = 0xC000;
  apu.dmc_sample_addr = 0xC000;
  apu.dmc_sample_len = 1;
  apu.dmc_bits = 8;
  apu.dmc_silent = 1;
  apu.dmc_out_silent = 1;
  apu.noise_lfsr = 1;
  apu.noise_period = 4;
  apu.tri_output = 15;
}

void apu_clock_length() {
  for (ApuLength& l : apu.len) {
    if (apu.half) {
      // A load that lands on a length clock is lost when the counter is
      // still running; the clock itself happens either way.
      if (l.reload_pending && l.counter == 0) {
        l.counter = l.reload_value;
      } else if (!l.enabled) {
        l.counter = 0;
      } else if (l.counter && !l.halt) {
        l.counter -= 1;
      }
    } else if (l.reload_pending) {
      l.counter = l.reload_value;
    }
    l.reload_pending = 0;
  }
  copy_halt_bits();
  apu.half = 0;
}

void apu_step() {
  apu_room_drop();  // a step the room did not count may change what the next ones do
  if (apu.strobe | apu.shift_delay[0] | apu.shift_delay[1]) apu_ports_step();

  if (apu.put) {
    if (apu.frame_irq_clear) {
      apu.frame_irq_clear = 0;
      apu.frame_irq_out = 0;
      apu.frame_irq = 0;
    }
    apu_dmc_put_step();
  } else {
    apu_ports_get_step();
    apu_dmc_get_step();
  }

  if (apu.dmc_enable_delay && --apu.dmc_enable_delay == 0) {
    apu.dmc_playing = apu.dmc_enable;
    if (!apu.dmc_enable) apu.dmc_bytes = 0;
  }

  frame_counter_step();

  // The quarter flag is game-visible state (dumped and hashed), so it is
  // consumed whether or not anyone listens; only the envelope and linear
  // counter work depends on the output.
  if (apu.quarter) {
    apu.quarter = 0;
    if (apu_output_on) quarter_frame_clock();
  }
  if (apu.half && apu_output_on) {
    sweep_clock(apu.pulse1_period, apu.pulse1_sweep_divider, apu.pulse1_sweep_reload, apu.reg[0x1], true);
    sweep_clock(apu.pulse2_period, apu.pulse2_sweep_divider, apu.pulse2_sweep_reload, apu.reg[0x5], false);
  }
  if (apu.half | apu.len[0].reload_pending | apu.len[1].reload_pending |
      apu.len[2].reload_pending | apu.len[3].reload_pending) {
    apu_clock_length();
  } else {
    // A halt written between length clocks counts from the next step on.
    copy_halt_bits();
  }

  if (apu_output_on) {
    channel_timers_step();
    apu_mix_step();
  }

  apu.put ^= 1;
}

namespace {

// A timer at `t` that reloads to `reload`, counted down `n` times: it runs
// out on its (t + 1)th count and every reload + 1 counts after; returns the
// reloads.
inline uint32_t count_down(uint16_t& t, uint32_t reload, uint32_t n) {
  if (n <= t) {
    t = uint16_t(t - n);
    return 0;
  }
  const uint32_t after = n - t - 1;
  t = uint16_t(reload - after % (reload + 1));
  return 1 + after / (reload + 1);
}

// `n` shifts of the noise register, several at a time: the bit a shift
// puts in at 14 is not read back before 14 shifts (tap at bit 1) or 9 (tap
// at bit 6), so that many shifts take all their feedback from the bits as
// they stand. A register with bit 15 set (only from a loaded state) shifts
// it down once first.
// The shift is linear in the register's bits (for a register below bit
// 15): kNoiseJumps.after[m][i][b] is what bit b alone becomes after 2^i
// shifts with feedback from bit 6 (m 1) or bit 1 (m 0), so many shifts are
// a few sums of those.
struct NoiseJumps {
  uint16_t after[2][16][15];
};
constexpr uint16_t noise_jump_apply(const uint16_t (&m)[15], uint16_t l) {
  uint16_t r = 0;
  for (int b = 0; l; b++, l = uint16_t(l >> 1))
    if (l & 1) r = uint16_t(r ^ m[b]);
  return r;
}
constexpr NoiseJumps kNoiseJumps = [] {
  NoiseJumps t{};
  for (int m = 0; m < 2; m++) {
    for (int b = 0; b < 15; b++) {
      const uint32_t l = 1u << b;
      const uint32_t other = m ? (l >> 6) : (l >> 1);
      t.after[m][0][b] = uint16_t((l >> 1) | (((l ^ other) & 1) << 14));
    }
    for (int i = 1; i < 16; i++)
      for (int b = 0; b < 15; b++)
        t.after[m][i][b] = noise_jump_apply(t.after[m][i - 1], noise_jump_apply(t.after[m][i - 1], uint16_t(1u << b)));
  }
  return t;
}();

// `n` (below 2^16) shifts from those sums, one for each bit of `n`.
__attribute__((noinline)) uint16_t noise_jumped_by(uint16_t l, bool other6, uint32_t n) {
  if (l & 0x8000) {
    l = noise_shifted(l, other6);
    --n;
  }
  const auto& jumps = kNoiseJumps.after[other6 ? 1 : 0];
  for (uint32_t i = 0; n; i++, n >>= 1) {
    if (!(n & 1)) continue;
    uint16_t r = 0;
    for (uint32_t bits = l; bits; bits &= bits - 1) r = uint16_t(r ^ jumps[i][__builtin_ctz(bits)]);
    l = r;
  }
  return l;
}

inline uint16_t noise_shifted_by(uint16_t l, bool other6, uint32_t n) {
  // Past a few hundred shifts the sums cost less than the shifts.
  if (__builtin_expect(n >= 256, 0) && n < 65536) return noise_jumped_by(l, other6, n);
  const uint32_t most = other6 ? 9 : 14;
  while (n) {
    if (l & 0x8000) {
      l = noise_shifted(l, other6);
      --n;
      continue;
    }
    const uint32_t k = n < most ? n : most;
    const uint32_t feedback = (l ^ (l >> (other6 ? 6 : 1))) & ((1u << k) - 1);
    l = uint16_t((l >> k) | (feedback << (15 - k)));
    n -= k;
  }
  return l;
}

// How many of the next steps leave every channel's output as it is: the
// first step that may move one is that many steps on. Only the counting
// units move in a catch-up, so a pulse moves only when its sequencer reaches
// a duty bit unlike its present one, the triangle at its next sequencer
// step, the noise when its shift changes the low bit; a silenced channel
// never does.
constexpr uint8_t kPulseDuty[4] = {0x40, 0x60, 0x78, 0x9F};
// Sequencer reloads from each step of each duty to the first step whose
// duty bit differs from the present one (at most 8).
struct PulseRuns {
  uint8_t runs[4][8];
};
constexpr PulseRuns kPulseRuns = [] {
  PulseRuns t{};
  for (int d = 0; d < 4; d++)
    for (int s = 0; s < 8; s++) {
      const uint8_t duty = kPulseDuty[d];
      const int now = (duty >> (7 - s)) & 1;
      int r = 1;
      while (r < 8 && ((duty >> (7 - ((s + r) & 7))) & 1) == now) ++r;
      t.runs[d][s] = uint8_t(r);
    }
  return t;
}();

// A pulse through a catch-up: its period, duty and volume hold (only a
// register write or a frame-counter clock changes them, and neither comes
// inside one), so only its timer and sequencer move.
struct PulseRun {
  uint16_t timer;
  uint8_t step;
  uint8_t volume;  // what it puts out on a high duty bit; 0 when silenced
  uint8_t duty;
  const uint8_t* runs;
  uint16_t period;
  uint32_t every;  // steps between its sequencer's moves
};

inline PulseRun pulse_run(int channel) {
  const bool p1 = channel == 0;
  const uint8_t ctrl = apu.reg[p1 ? 0 : 4];
  PulseRun r;
  r.timer = p1 ? apu.pulse1_timer : apu.pulse2_timer;
  r.step = p1 ? apu.pulse1_step : apu.pulse2_step;
  r.volume = apu_pulse_output_may_sound(channel)
                 ? uint8_t((ctrl & 0x10) ? (ctrl & 15) : (p1 ? apu.pulse1_env_decay : apu.pulse2_env_decay))
                 : 0;
  r.duty = kPulseDuty[ctrl >> 6];
  r.runs = kPulseRuns.runs[ctrl >> 6];
  r.period = p1 ? apu.pulse1_period : apu.pulse2_period;
  r.every = 2 * (uint32_t(r.period) + 1);
  return r;
}

inline uint8_t pulse_run_output(const PulseRun& r) { return ((r.duty >> (7 - r.step)) & 1) ? r.volume : 0; }

// The steps after this one before the pulse's sequencer reaches a duty bit
// unlike its present one.
inline uint32_t pulse_run_steps(const PulseRun& r, uint8_t put) {
  const uint32_t first = (put ? 1u : 0u) + 2 * uint32_t(r.timer);
  return first + uint32_t(r.runs[r.step & 7] - 1u) * r.every;
}

}  // namespace

void apu_sound_steps(uint32_t count) {
  if (!count) return;
  const uint8_t put0 = apu.put;
  // A playing DMC's output-cycle ends within these steps only move its level
  // (the catch-up folds them, see apu_plain_room): the get step that reloads
  // the timer moves it before that step's mix. The level is put back after,
  // for the catch-up to move it again with the rest of the output unit.
  const uint8_t level = apu.dmc_level;
  uint8_t shifter = apu.dmc_shifter;
  uint32_t reload = UINT32_MAX;  // the step of the next reload
  uint32_t reload_every = 0;
  if (!apu.dmc_out_silent) {
    const uint32_t t = apu.dmc_timer, r = apu.dmc_rate;
    reload = (put0 ? 1u : 0u) + 2 * (t > 2 ? (t - 1) / 2 : 0);
    reload_every = 2 * ((r > 2 ? (r - 1) / 2 : 0) + 1);
  }
  // The channels' counting units, kept here through the catch-up and put
  // back at its end; everything else they read holds still in it. Each
  // channel stands at its own step: it is brought forward (in closed form)
  // only to a step where its own output may move, and to the end, so a
  // stretch that one channel ends costs nothing for the others.
  PulseRun p1 = pulse_run(0), p2 = pulse_run(1);
  uint16_t noise_timer = apu.noise_timer, lfsr = apu.noise_lfsr;
  const uint16_t noise_reload = uint16_t(apu.noise_period - 1);
  const bool other6 = (apu.reg[0xE] & 0x80) != 0;
  const uint8_t noise_volume = apu_noise_output_may_sound()
                                   ? uint8_t((apu.reg[0xC] & 0x10) ? (apu.reg[0xC] & 15) : apu.noise_env_decay)
                                   : 0;
  // The triangle's output follows its sequencer step after every step
  // (periods 0 and 1 would play an ultrasonic tone; the output holds
  // instead), so it is worked out only where its step moves and at the end.
  uint16_t tri_timer = apu.tri_timer;
  uint8_t tri_step = apu.tri_step, tri_output = apu.tri_output;
  const uint16_t tri_period = apu.tri_period;
  const bool tri_moves = apu.len[2].counter && apu.tri_linear;
  // The first step each channel has not taken yet.
  uint32_t p1_from = 0, p2_from = 0, noise_from = 0, tri_from = 0;
  // A pulse's steps up to and with step `upto`: its timer counts on get steps.
  auto pulse_to = [put0](PulseRun& p, uint32_t& from, uint32_t upto) {
    const uint32_t n = upto + 1 - from;
    const uint32_t gets = (put0 ^ (from & 1)) ? n / 2 : (n + 1) / 2;
    if (gets) p.step = uint8_t((p.step + count_down(p.timer, p.period, gets)) & 7);
    from = upto + 1;
  };
  auto noise_to = [&](uint32_t upto) {
    lfsr = noise_shifted_by(lfsr, other6, count_down(noise_timer, noise_reload, upto + 1 - noise_from));
    noise_from = upto + 1;
  };
  auto tri_to = [&](uint32_t upto) {
    const uint32_t t = count_down(tri_timer, tri_period, upto + 1 - tri_from);
    if (tri_moves) tri_step = uint8_t((tri_step + t) & 31);
    tri_from = upto + 1;
  };
  // The step at which each channel's output moves next (a silenced one
  // never); the noise's is searched for only as far as the nearest move of
  // the others and is searched for again there when it found none.
  constexpr uint32_t kNever = UINT32_MAX;
  // The first step, for the channels whose output it may move: a silenced
  // pulse or noise puts out 0 and a triangle that does not step keeps its
  // output, whatever their timers do, so they take all their steps at the
  // end (the triangle's output still comes in line with a period written
  // since).
  if (p1.volume) pulse_to(p1, p1_from, 0);
  if (p2.volume) pulse_to(p2, p2_from, 0);
  if (noise_volume) noise_to(0);
  if (tri_moves && tri_period > 1) tri_to(0);
  if (tri_period > 1) tri_output = tri_output_of(tri_step);
  const uint8_t put1 = put0 ^ 1;  // the phase of the step after the first
  uint32_t p1_at = p1.volume ? 1 + pulse_run_steps(p1, put1) : kNever;
  uint32_t p2_at = p2.volume ? 1 + pulse_run_steps(p2, put1) : kNever;
  uint32_t tri_at = tri_moves && tri_period > 1 ? 1u + tri_timer : kNever;
  uint32_t noise_at = 0;  // searched for below
  int32_t noise_found = -1;  // the register after the move it found, if it found one
  int pulses = pulse_run_output(p1) + pulse_run_output(p2);
  int noise = (lfsr & 1) ? 0 : noise_volume;
  int64_t value = 0;
  int moved_level = -1;
  for (uint32_t k = 0;;) {
    if (k == reload) {
      reload += reload_every;
      const uint8_t was = apu.dmc_level;
      apu.dmc_level = apu_dmc_level_moved(was, shifter);
      shifter >>= 1;
      if (__builtin_expect(SpeedFaults::dmc_play == 2, 0) && apu.dmc_level != was) {
        SpeedFaults::dmc_play = 0;  // the lock-step test's fault: this segment mixes the old level
        moved_level = apu.dmc_level;
        apu.dmc_level = was;
      }
    }
    // The lock-step test's fault: the first segment's value for all of them.
    if (k == 0 || __builtin_expect(SpeedFaults::apu_settle != 2, 1)) {
      // apu_mix_fixed(apu_mix_value()) of these outputs, from the tables
      // already in fixed point.
      value = apu_pulse_fixed[pulses] + apu_tnd_fixed[3 * tri_output + 2 * noise + apu.dmc_level];
    }
    if (__builtin_expect(moved_level >= 0, 0)) {
      apu.dmc_level = uint8_t(moved_level);
      moved_level = -1;
    }
    const uint32_t limit = count < reload ? count : reload;
    uint32_t end = limit;
    if (p1_at < end) end = p1_at;
    if (p2_at < end) end = p2_at;
    if (tri_at < end) end = tri_at;
    if (noise_volume) {
      if (noise_at > k) {
        if (noise_at < end) end = noise_at;
      } else {
        // Shifts that keep the low bit cost no segment; a stuck register
        // never changes it, so the search ends where the others' does.
        const uint32_t every = uint32_t(noise_reload) + 1;
        uint32_t at = k + 1 + noise_timer;
        uint16_t l = lfsr;
        noise_at = end;
        while (at < end) {
          const uint16_t next = noise_shifted(l, other6);
          if ((next ^ l) & 1) {
            noise_at = end = at;
            noise_found = next;
            break;
          }
          l = next;
          at += every;
        }
      }
    }
    if (__builtin_expect(SpeedFaults::apu_sound == 1, 0) && end < limit) {
      SpeedFaults::apu_sound = 0;  // the lock-step test's fault
      end += 1;
    }
    ++SpeedCounters::apu_sound_segments;
    apu_mix_run(value, end - k);
    k = end;
    if (k >= count) break;
    // The channels whose output may move at step k take their steps up to it.
    const uint32_t put_next = put0 ^ ((k + 1) & 1);
    if (p1_at <= k || p2_at <= k) {
      if (p1_at <= k) {
        pulse_to(p1, p1_from, k);
        p1_at = k + 1 + pulse_run_steps(p1, uint8_t(put_next));
      }
      if (p2_at <= k) {
        pulse_to(p2, p2_from, k);
        p2_at = k + 1 + pulse_run_steps(p2, uint8_t(put_next));
      }
      pulses = pulse_run_output(p1) + pulse_run_output(p2);
    }
    if (tri_at <= k) {
      tri_to(k);
      tri_output = tri_output_of(tri_step);
      tri_at = k + 1 + tri_timer;
    }
    if (noise_volume && noise_at <= k) {
      if (noise_at == k && noise_found >= 0) {
        // The move the search found: the timer reloads on it, and the
        // register is the one the search shifted to.
        lfsr = uint16_t(noise_found);
        noise_timer = noise_reload;
        noise_from = k + 1;
      } else {
        noise_to(k);
      }
      noise_found = -1;
      noise = (lfsr & 1) ? 0 : noise_volume;
    }
  }
  // The rest of the steps for every channel.
  const uint32_t last = count - 1;
  if (p1_from <= last) pulse_to(p1, p1_from, last);
  if (p2_from <= last) pulse_to(p2, p2_from, last);
  if (noise_from <= last) noise_to(last);
  if (tri_from <= last) tri_to(last);
  apu.pulse1_timer = p1.timer;
  apu.pulse1_step = p1.step;
  apu.pulse2_timer = p2.timer;
  apu.pulse2_step = p2.step;
  apu.noise_timer = noise_timer;
  apu.noise_lfsr = lfsr;
  apu.tri_timer = tri_timer;
  apu.tri_step = tri_step;
  if (tri_period > 1) tri_output = tri_output_of(tri_step);
  apu.tri_output = tri_output;
  apu.dmc_level = level;
}

void apu_update_irq() {
  hw.irq_line = (cart_irq_line() || apu.dmc_irq || apu.frame_irq_out) ? 1 : 0;
  // The output follows the flag one sample later.
  if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
}

void apu_write_register(uint16_t addr, uint8_t value) {
  const uint32_t kept = apu_room_kept;
  apu_room_drop();
  if (addr >= 0x4000 && addr <= 0x400F) apu.reg[addr & 15] = value;
  switch (addr) {
    case 0x4001: apu.pulse1_sweep_reload = 1; break;
    case 0x4005: apu.pulse2_sweep_reload = 1; break;
    case 0x4002: apu.pulse1_period = uint16_t((apu.pulse1_period & 0x700) | value); break;
    case 0x4006: apu.pulse2_period = uint16_t((apu.pulse2_period & 0x700) | value); break;
    case 0x4003:
      length_reload(0, value);
      apu.pulse1_period = uint16_t((apu.pulse1_period & 0xFF) | ((value & 7) << 8));
      apu.pulse1_step = 0;
      apu.pulse1_env_start = 1;
      break;
    case 0x4007:
      length_reload(1, value);
      apu.pulse2_period = uint16_t((apu.pulse2_period & 0xFF) | ((value & 7) << 8));
      apu.pulse2_step = 0;
      apu.pulse2_env_start = 1;
      break;
    case 0x400A: apu.tri_period = uint16_t((apu.tri_period & 0x700) | value); break;
    case 0x400B:
      length_reload(2, value);
      apu.tri_linear_reload = 1;
      apu.tri_period = uint16_t((apu.tri_period & 0xFF) | ((value & 7) << 8));
      break;
    case 0x400E: apu.noise_period = kNoisePeriod[region.pal ? 1 : 0][value & 15]; break;
    case 0x400F:
      length_reload(3, value);
      apu.noise_env_start = 1;
      break;
    case 0x4010:
    case 0x4011:
    case 0x4012:
    case 0x4013: apu_dmc_write(addr, value); break;
    case 0x4014:
      apu.oam_dma = 1;
      apu.oam_dma_first = 1;
      apu.oam_dma_index = 0;
      apu.oam_dma_page = value;
      break;
    case 0x4015:
      apu_dmc_write_enable((value >> 4) & 1);
      for (int ch = 0; ch < 4; ch++) {
        apu.len[ch].enabled = (value >> ch) & 1;
        if (!apu.len[ch].enabled) apu.len[ch].counter = 0;
      }
      break;
    case 0x4016: apu_ports_write(value); break;
    case 0x4017:
      apu.five_step = (value >> 7) & 1;
      apu.irq_inhibit = (value >> 6) & 1;
      if (value & 0x80) apu.quarter = apu.half = 1;
      if (value & 0x40) apu.frame_irq = apu.frame_irq_out = 0;
      apu.reset_delay = apu.put ? 3 : 4;
      break;
    default: break;
  }
  if (__builtin_expect(SpeedFaults::apu_keep == 1, 0) && kept && apu_fresh_room() == 0) {
    SpeedFaults::apu_keep = 0;  // the lock-step test's fault
    apu_room_kept = kept;
  }
}

uint8_t apu_read_status() {
  apu_room_drop();  // the flag clear comes with the next put step
  uint8_t v = uint8_t((apu.dmc_irq ? 0x80 : 0) | (apu.frame_irq ? 0x40 : 0) | (hw.internal_bus & 0x20));
  if (apu.dmc_bytes && apu.dmc_enable) v |= 0x10;
  for (int ch = 0; ch < 4; ch++)
    if (apu.len[ch].counter) v |= uint8_t(1 << ch);
  apu.frame_irq_clear = 1;
  hw.internal_bus = v;
  return v;
}
