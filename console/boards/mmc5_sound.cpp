// MMC5 sound: two pulse channels like the APU's (no sweep unit) clocked by
// the chip's own 7457-cycle frame divider, and an 8-bit PCM channel fed by
// register writes or by snooping CPU reads of $8000-$BFFF.
#include <algorithm>

#include "console/apu.h"
#include "console/bus_m2.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/speed.h"

namespace {

Mmc5Block& m5() { return cart.regs.mmc5; }

// Duty patterns, one bit per sequence step.
constexpr uint8_t kDuty[4] = {0x02, 0x06, 0x1E, 0xF9};

void clock_envelope_and_length(Mmc5Pulse& p) {
  if (p.length && !(p.ctrl & 0x20)) p.length--;
  if (p.env_start) {
    p.env_start = 0;
    p.env_divider = p.ctrl & 15;
    p.env_volume = 15;
  } else if (p.env_divider) {
    p.env_divider--;
  } else {
    p.env_divider = p.ctrl & 15;
    if (p.env_volume)
      p.env_volume--;
    else if (p.ctrl & 0x20)
      p.env_volume = 15;
  }
}

uint32_t pulse_output(const Mmc5Pulse& p) {
  if (!p.length || !((kDuty[p.ctrl >> 6] >> (p.step & 7)) & 1)) return 0;
  return (p.ctrl & 0x10) ? (p.ctrl & 15u) : (p.env_volume & 15u);
}

// With audio on the bus may leave the M2 clocks owed (console/bus_m2.h)
// while the APU's owed steps take the board's output one step at a time,
// each after its own cycle's clock: the output is then asked for with
// clocks owed, so the sound unit runs those first (this many of the owed
// ones, counted from the first) and the catch-up of the clocks runs only
// the rest. Outside such a stretch none are: 0.
uint32_t m2_sound_met;

// The output as the sound unit last worked it out while clocks were owed,
// and the owed clock count up to which it holds: the clocks before one
// that could move it (a sequence step of an audible pulse, the frame
// divider's envelope and length clock). A step asking for the output
// before then runs no clock. Dropped by whatever else moves the unit (a
// register write, a PCM byte, the catch-up of the owed clocks).
struct LevelCache {
  double level;
  uint32_t until;
  uint8_t valid;
};
LevelCache level_cache;

double level_now() {
  const Mmc5Block& r = m5();
  const double pulses = double(pulse_output(r.pulse[0]) + pulse_output(r.pulse[1]));
  return -(double(r.pcm_level) * 0.004420049150665695 + pulses * 0.00992);
}

// Clocks from the unit as it stands that certainly leave its output as it
// is.
uint32_t steady_clocks() {
  const Mmc5Block& r = m5();
  // The clock that finds the divider at 7456 or more clocks the envelopes
  // and lengths.
  const uint32_t divider = r.frame_divider >= 7456 ? 0u : 7456u - r.frame_divider;
  uint32_t steady = CART_M2_ROOM_FREE;
  for (const Mmc5Pulse& p : r.pulse) {
    if (!p.length) continue;  // silent until a write loads its length
    const bool constant = (p.ctrl & 0x10) != 0;
    if (constant && !(p.ctrl & 15)) continue;  // silent whatever it steps through
    // Its length counts down (or the envelope moves) at the divider's clock;
    // a constant volume with the length held moves at neither.
    if (!constant || !(p.ctrl & 0x20)) steady = std::min(steady, divider);
    // The clock that finds the timer at 0 steps the sequence.
    if (constant || p.env_volume) steady = std::min<uint32_t>(steady, p.timer);
  }
  return steady;
}

}  // namespace

void cart_mmc5_sound_owed_run(uint32_t count) {
  const uint32_t met = m2_sound_met;
  m2_sound_met = 0;
  level_cache.valid = 0;
  if (count > met) cart_mmc5_sound_clock_run(count - met);
}

void cart_mmc5_pcm_feed(uint8_t value) {
  Mmc5Block& r = m5();
  level_cache.valid = 0;
  if (value) {
    r.pcm_level = value;
    r.pcm_irq = 0;
  } else {
    r.pcm_irq = 1;
  }
}

bool cart_mmc5_sound_read(uint16_t addr, uint8_t* value) {
  Mmc5Block& r = m5();
  if (addr == 0x5010) {
    *value = (r.pcm_irq && (r.pcm_ctrl & 0x80)) ? 0x81 : 0x01;
    r.pcm_irq = 0;
    return true;
  }
  if (addr == 0x5015) {
    *value = uint8_t((r.pulse[0].length ? 1 : 0) | (r.pulse[1].length ? 2 : 0));
    return true;
  }
  return false;
}

void cart_mmc5_sound_write(uint16_t addr, uint8_t v) {
  Mmc5Block& r = m5();
  level_cache.valid = 0;
  if (addr < 0x5008) {
    const int ch = (addr >> 2) & 1;
    Mmc5Pulse& p = r.pulse[ch];
    switch (addr & 3) {
      case 0: p.ctrl = v; break;
      case 2: p.lo = v; break;
      case 3:
        p.hi = v;
        if (r.enable & (1 << ch)) p.length = apu_length_table[v >> 3];
        p.step = 0;
        p.env_start = 1;
        break;
      default: break;
    }
    return;
  }
  switch (addr) {
    case 0x5010: r.pcm_ctrl = v; break;
    case 0x5011:
      if (!(r.pcm_ctrl & 1)) cart_mmc5_pcm_feed(v);
      break;
    case 0x5015:
      r.enable = v & 3;
      if (!(v & 1)) r.pulse[0].length = 0;
      if (!(v & 2)) r.pulse[1].length = 0;
      break;
    default: break;
  }
}

void cart_mmc5_sound_clock() {
  Mmc5Block& r = m5();
  level_cache.valid = 0;
  for (Mmc5Pulse& p : r.pulse) {
    if (p.timer == 0) {
      p.timer = uint16_t((((p.hi & 7u) << 8 | p.lo) & 0x7FFu) * 2 + 1);
      p.step = uint8_t((p.step + 1) & 7);
    } else {
      p.timer--;
    }
  }
  if (r.frame_divider >= 7456) {
    r.frame_divider = 0;
    clock_envelope_and_length(r.pulse[0]);
    clock_envelope_and_length(r.pulse[1]);
  } else {
    r.frame_divider++;
  }
}

void cart_mmc5_sound_clock_run(uint32_t count) {
  Mmc5Block& r = m5();
  for (Mmc5Pulse& p : r.pulse) {
    const uint32_t t = p.timer;
    if (count <= t) {
      p.timer = uint16_t(t - count);
      continue;
    }
    // The clock that finds the timer at 0 reloads it and steps the
    // sequence, and so every period clocks after that.
    const uint32_t period = (((p.hi & 7u) << 8 | p.lo) & 0x7FFu) * 2 + 2;
    const uint32_t after = count - t - 1;
    p.timer = uint16_t(period - 1 - after % period);
    p.step = uint8_t((p.step + 1 + after / period) & 7);
  }
  // The frame divider: a clock that finds it at 7456 or more clears it and
  // clocks the envelopes and lengths.
  uint32_t n = count;
  uint32_t until = r.frame_divider >= 7456 ? 1u : 7457u - r.frame_divider;
  while (n >= until) {
    n -= until;
    r.frame_divider = 0;
    clock_envelope_and_length(r.pulse[0]);
    clock_envelope_and_length(r.pulse[1]);
    until = 7457;
  }
  r.frame_divider = uint16_t(r.frame_divider + n);
}

double cart_mmc5_audio_steady(uint32_t* clocks) {
  const uint32_t owed = bus_m2_owed;
  if (!owed) {
    *clocks = 0;
    return level_now();
  }
  LevelCache& c = level_cache;
  if (!c.valid || owed > c.until) {
    if (owed > m2_sound_met) {
      uint32_t run = owed - m2_sound_met;
      if (__builtin_expect(SpeedFaults::mmc5_sound, 0)) {
        SpeedFaults::mmc5_sound = 0;
        --run;  // the lock-step check's own fault: one clock never run
      }
      cart_mmc5_sound_clock_run(run);
      m2_sound_met = owed;
    }
    c.level = level_now();
    c.until = owed + steady_clocks();
    c.valid = 1;
  }
  *clocks = c.until - owed;
  return c.level;
}

double cart_mmc5_audio_still(uint32_t* clocks) {
  *clocks = steady_clocks();
  return level_now();
}

double cart_mmc5_audio() {
  uint32_t clocks;
  return cart_mmc5_audio_steady(&clocks);
}
