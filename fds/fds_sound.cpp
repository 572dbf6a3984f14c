/*
 * Produces the disk system's expansion sound: a 64-entry wave whose volume and pitch are moved by
 * two envelopes and a modulation table. Register writes set the state in cart.regs.fds.sound,
 * fds_audio_clock advances it by one clock, and fds_audio_sample turns the output into a level for
 * the mix. fds_audio_run covers many clocks by doing uneventful stretches in one go through
 * plain_clocks, which must leave the same state as that many single clocks. Such a run must stay
 * within fds_audio_room, because plain_clocks does not step an envelope.
 */
#include "fds/fds_sound.h"

#include <cmath>
#include <cstring>

#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/apu_feed.h"
#include "console/cart.h"
#include "console/ring.h"

namespace {

// Added to the modulation counter by table code. Code 4 resets the counter instead, so its entry
// here is only a placeholder.
const int8_t kModSteps[8] = {0, 1, 2, 4, 0, -4, -2, -1};
const uint8_t kMasterFactor[4] = {36, 24, 17, 14};

// Kept outside the saved state: they follow from the profile or only feed
// the per-frame event.
struct AudioExtras {
  bool quirks;
  bool filter;
  double y;
  double a;
  bool a_ready;
  uint32_t wave_steps;
  uint32_t mod_steps;
} extras;

inline FdsSoundState& snd() { return cart.regs.fds.sound; }

// Clocks between envelope steps: speed 0 with the reset master speed 0xE8 gives 8 * 232 = 1856.
uint32_t env_period(uint8_t speed, uint8_t master) { return (uint32_t(speed) * 8u + 8u) * master; }

}  // namespace

void fds_audio_set_profile(uint32_t profile) {
  extras.quirks = profile == 1 || profile == 2;
  extras.filter = profile == 2;
}

// Of the saved state only master_speed is set here. The filter coefficient is a constant and is
// kept.
void fds_audio_reset() {
  snd().master_speed = 0xE8;
  extras.y = 0;
  extras.wave_steps = 0;
  extras.mod_steps = 0;
}

// Scales the counter by the gain, drops four bits with an uneven rounding, wraps the result into
// -64 to 191 and multiplies by the pitch. With counter 10 and gain 20, p is 200 and t is 12; the
// remainder makes it 14, and a pitch of 512 gives an offset of 7168 / 64 = 112.
void fds_audio_mod_update(uint16_t pitch) {
  FdsSoundState& s = snd();
  const int32_t p = int32_t(s.counter) * int32_t(s.mod_gain);
  int32_t t = p >> 4;
  if ((p & 0x0F) && int8_t(uint8_t(t)) >= 0) t += s.counter < 0 ? -1 : 2;
  if (t >= 192) t -= 256;
  else if (t < -64) t += 256;
  // Bit 5 is the highest bit shifted out, so adding it rounds to the nearest whole number.
  const int32_t m = int32_t(pitch) * t;
  s.pitch_offset = (m >> 6) + ((m & 0x20) ? 1 : 0);
}

void fds_audio_output_update() {
  FdsSoundState& s = snd();
  // With the quirks the output holds its last value while the wave table is open for writing.
  if (extras.quirks && s.wave_write) return;
  // Gain can be set up to 63 by a register but counts as 32 at most. Since 36 * 32 = 1152, full
  // gain at master volume 0 passes a wave value of 63 unchanged, while master volume 3 gives 24.
  const uint32_t gain = s.vol_gain < 32 ? s.vol_gain : 32;
  // A restored state is checked before it lands, but the table index is
  // masked anyway: an out-of-range byte must never read past the tables.
  s.output = uint8_t(uint32_t(s.wave[s.wave_pos & 63]) * kMasterFactor[s.master_vol & 3] * gain / 1152u);
}

// The order counts: envelopes first, then the modulator, then the output, and the wave position
// last. A wave step is thus heard from the next clock on.
void fds_audio_clock() {
  FdsSoundState& s = snd();
  const uint16_t pitch = s.pitch;
  if (!s.halt && !s.env_disabled) {
    if (!s.vol_off && s.master_speed) {
      if (s.vol_timer) s.vol_timer--;
      // A timer of 1 and a timer of 0 both step on this clock, which is why fds_audio_room allows
      // one clock less than the timer.
      if (s.vol_timer == 0) {
        s.vol_timer = env_period(s.vol_speed, s.master_speed);
        const uint8_t before = s.vol_gain;
        if (s.vol_inc) {
          if (s.vol_gain < 32) s.vol_gain++;
        } else if (s.vol_gain > 0) {
          s.vol_gain--;
        }
        if (s.vol_gain != before) ring_log(RING_FDS_ENV, 0, s.vol_gain);
      }
    }
    if (!s.mod_off && s.master_speed) {
      if (s.mod_timer) s.mod_timer--;
      if (s.mod_timer == 0) {
        s.mod_timer = env_period(s.mod_speed, s.master_speed);
        const uint8_t before = s.mod_gain;
        if (s.mod_inc) {
          if (s.mod_gain < 32) s.mod_gain++;
        } else if (s.mod_gain > 0) {
          s.mod_gain--;
        }
        if (s.mod_gain != before) ring_log(RING_FDS_ENV, 1, s.mod_gain);
        // Runs at each envelope period, even when the gain is already at its limit.
        fds_audio_mod_update(pitch);
      }
    }
  }
  if (!s.disabled && s.mod_pitch) {
    const uint32_t acc = uint32_t(s.mod_acc) + s.mod_pitch;
    s.mod_acc = uint16_t(acc);
    // The modulator moves when its 16-bit accumulator overflows: a mod_pitch of 0x100 does so
    // every 256 clocks.
    if (acc > 0xFFFF) {
      const uint8_t code = s.mod_table[s.mod_pos & 63] & 7;
      int32_t c = code == 4 ? 0 : s.counter + kModSteps[code];
      // The counter wraps as a signed 7-bit value: 62 + 4 = 66 becomes -62.
      if (c >= 64) c -= 128;
      else if (c < -64) c += 128;
      s.counter = int8_t(c);
      extras.mod_steps++;
      s.mod_pos = uint8_t((s.mod_pos + 1) & 63);
      fds_audio_mod_update(pitch);
    }
  }
  const int32_t total = int32_t(pitch) + s.pitch_offset;
  // With the quirks a halt keeps the wave position and table writing does not stop the wave.
  // Otherwise a halt holds the position at 0, and table writing stops the wave.
  if (extras.quirks) {
    fds_audio_output_update();
    if (s.halt || total <= 0) return;
  } else {
    if (s.halt) {
      s.wave_pos = 0;
      fds_audio_output_update();
      return;
    }
    fds_audio_output_update();
    if (total <= 0 || s.wave_write) return;
  }
  const uint32_t acc = uint32_t(s.wave_acc) + uint32_t(total);
  s.wave_acc = uint16_t(acc);
  if (acc > 0xFFFF) {
    s.wave_pos = uint8_t((s.wave_pos + 1) & 63);
    extras.wave_steps++;
  }
}

namespace {

// The wave accumulator's step and whether it moves the wave on this clock,
// as fds_audio_clock works them out after its output update.
inline bool wave_moves(const FdsSoundState& s, int32_t total) {
  if (s.halt || total <= 0) return false;
  return extras.quirks || !s.wave_write;
}

// Clocks up to and including the one at which `acc` plus `step` a clock
// passes $FFFF.
inline uint32_t clocks_to_carry(uint16_t acc, uint32_t step) { return (0x10000u - acc + step - 1) / step; }

// `count` clocks in which no envelope steps, the modulator does not carry
// and the wave does not move on: what fds_audio_clock does in each of them,
// done once where it repeats.
void plain_clocks(uint32_t count) {
  FdsSoundState& s = snd();
  if (!s.halt && !s.env_disabled && s.master_speed) {
    // No test for zero here: `count` must be below the running timers, or they would wrap around.
    if (!s.vol_off) s.vol_timer -= count;
    if (!s.mod_off) s.mod_timer -= count;
  }
  if (!s.disabled && s.mod_pitch) s.mod_acc = uint16_t(s.mod_acc + count * s.mod_pitch);
  // Constant over the stretch, since the offset changes only with an envelope step, a modulator
  // carry or a register write.
  const int32_t total = int32_t(s.pitch) + s.pitch_offset;
  if (!extras.quirks && s.halt) s.wave_pos = 0;
  fds_audio_output_update();
  if (wave_moves(s, total)) s.wave_acc = uint16_t(s.wave_acc + count * uint32_t(total));
}

// With the filter on, each call advances it by one clock, so this must be called exactly once per
// clock.
inline int64_t sound_mix() { return apu_mix_fixed(fds_audio_sample()); }

}  // namespace

// How many clocks can pass before an envelope has to step; 0 means the next clock belongs to
// fds_audio_clock. Accumulator carries do not limit it, as fds_audio_run finds those itself.
uint32_t fds_audio_room() {
  const FdsSoundState& s = snd();
  uint32_t room = CART_M2_ROOM_FREE;
  if (!s.halt && !s.env_disabled && s.master_speed) {
    // An envelope steps at the clock that takes its timer to 0.
    if (!s.vol_off) room = std::min(room, s.vol_timer ? s.vol_timer - 1 : 0u);
    if (!s.mod_off) room = std::min(room, s.mod_timer ? s.mod_timer - 1 : 0u);
  }
  return room;
}

void fds_audio_run(uint32_t count) {
  FdsSoundState& s = snd();
  // With audio on the output goes into the mix: it stands between the
  // clocks that carry an accumulator (and with the filter of the second
  // profile it moves every clock). A stretch of plain clocks is taken at
  // the output they leave (plain_clocks brings it up to date), not held.
  struct Carries {
    FdsSoundState& s;
    uint32_t until() const {  // the next clock that carries
      uint32_t next = UINT32_MAX;
      if (!s.disabled && s.mod_pitch) next = std::min(next, clocks_to_carry(s.mod_acc, s.mod_pitch));
      const int32_t total = int32_t(s.pitch) + s.pitch_offset;
      if (wave_moves(s, total)) next = std::min(next, clocks_to_carry(s.wave_acc, uint32_t(total)));
      return next;
    }
    uint32_t next() const { return until(); }
    void plain(uint32_t n, bool fed, ApuFeed& feed) {
      if (!n) return;
      plain_clocks(n);
      if (!fed) return;
      // The filtered level moves on every clock and is fed one by one; without the filter a single
      // level stands for all n.
      if (extras.filter) {
        for (uint32_t k = 0; k < n; ++k) feed.take(sound_mix(), 1);
      } else {
        feed.take(sound_mix(), n);
      }
    }
    static void step() { fds_audio_clock(); }
    static int64_t mix() { return sound_mix(); }
    static void start(ApuFeed&) {}
  } carries{s};
  apu_feed_catch_up(carries, count, apu_owe_expansion);
}

double fds_audio_sample() {
  const double level = snd().output;
  if (!extras.filter) return level * 0.004;
  if (!extras.a_ready) {
    extras.a = 1.0 - std::exp(-0.007021210485778172);
    extras.a_ready = true;
  }
  // A one-pole low-pass: each call closes about 0.7 percent of the gap to the new level.
  extras.y += (level * 0.00566917917977328 - extras.y) * extras.a;
  return extras.y;
}

bool fds_audio_read(uint16_t addr, uint8_t* value) {
  const FdsSoundState& s = snd();
  // The top two bits are kept from what the caller put in *value, so it must be filled before the
  // call. Other addresses return false and leave it alone.
  const uint8_t top = uint8_t(*value & 0xC0);
  if (addr >= 0x4040 && addr <= 0x407F) {
    *value = uint8_t(top | (s.wave_write ? s.wave[addr & 0x3F] : s.wave[s.wave_pos & 63]));
    return true;
  }
  if (addr == 0x4090) {
    *value = uint8_t(top | (s.vol_gain & 0x3F));
    return true;
  }
  if (addr == 0x4092) {
    *value = uint8_t(top | (s.mod_gain & 0x3F));
    return true;
  }
  return false;
}

void fds_audio_write(uint16_t addr, uint8_t v) {
  FdsSoundState& s = snd();
  if (addr >= 0x4040 && addr <= 0x407F) {
    // The table takes writes only while bit 7 of $4089 is set.
    if (s.wave_write) s.wave[addr & 0x3F] = v & 0x3F;
    return;
  }
  if (addr < 0x4080 || addr > 0x408A) return;
  s.regs[addr - 0x4080] = v;
  switch (addr) {
    case 0x4080:
      s.vol_speed = v & 0x3F;
      s.vol_inc = (v >> 6) & 1;
      s.vol_off = (v >> 7) & 1;
      s.vol_timer = env_period(s.vol_speed, s.master_speed);
      // Bit 7 turns the envelope off and makes the low six bits the gain itself.
      if (v & 0x80) s.vol_gain = v & 0x3F;
      if (extras.quirks) fds_audio_mod_update(s.pitch);
      break;
    case 0x4082:
      s.pitch = uint16_t((s.pitch & 0xF00) | v);
      if (extras.quirks) fds_audio_mod_update(s.pitch);
      break;
    case 0x4083:
      s.env_disabled = (v >> 6) & 1;
      s.halt = (v >> 7) & 1;
      if (extras.quirks && (v & 0x80)) s.wave_pos = 0;
      // A write with bit 6 set stops the envelopes and also restarts both of their periods.
      if (v & 0x40) {
        s.vol_timer = env_period(s.vol_speed, s.master_speed);
        s.mod_timer = env_period(s.mod_speed, s.master_speed);
      }
      s.pitch = uint16_t((s.pitch & 0x0FF) | (v & 0x0F) << 8);
      if (extras.quirks) fds_audio_mod_update(s.pitch);
      break;
    case 0x4084:
      s.mod_speed = v & 0x3F;
      s.mod_inc = (v >> 6) & 1;
      s.mod_off = (v >> 7) & 1;
      s.mod_timer = env_period(s.mod_speed, s.master_speed);
      if (v & 0x80) s.mod_gain = v & 0x3F;
      fds_audio_mod_update(s.pitch);
      break;
    case 0x4085:
      // Sign-extends seven bits: 0x7F becomes -1 and 0x40 becomes -64.
      s.counter = int8_t(uint8_t(v << 1)) >> 1;
      fds_audio_mod_update(s.pitch);
      break;
    case 0x4086:
      s.mod_pitch = uint16_t((s.mod_pitch & 0xF00) | v);
      break;
    case 0x4087:
      s.mod_pitch = uint16_t((s.mod_pitch & 0x0FF) | (v & 0x0F) << 8);
      s.disabled = (v >> 7) & 1;
      if (v & 0x80) s.mod_acc = 0;
      break;
    case 0x4088:
      // Accepted only with the modulator disabled. Each write fills two entries and moves on by
      // two, so 32 writes fill the table and return to the starting position.
      if (s.disabled) {
        s.mod_table[s.mod_pos & 63] = v & 7;
        s.mod_table[(s.mod_pos + 1) & 63] = v & 7;
        s.mod_pos = uint8_t((s.mod_pos + 2) & 63);
      }
      break;
    case 0x4089:
      s.wave_write = (v >> 7) & 1;
      s.master_vol = v & 3;
      break;
    case 0x408A:
      // Running timers are not reloaded, so a new master speed shows at their next reload.
      s.master_speed = v;
      break;
    default:
      break;
  }
}

// Logs the steps since the last call, with modulator steps capped at 0xFFFF to fit the field, and
// logs nothing when there were none.
void fds_audio_frame_event() {
  if (extras.mod_steps || extras.wave_steps)
    ring_log(RING_FDS_AUDIO, uint16_t(extras.mod_steps > 0xFFFF ? 0xFFFF : extras.mod_steps), extras.wave_steps);
  extras.mod_steps = 0;
  extras.wave_steps = 0;
}

// The layout is fixed, with multi-byte values low byte first. `out` must hold FDS_AUDIO_PACK_SIZE
// bytes; bytes 101 to 104 are not assigned and stay zero.
size_t fds_audio_pack_registers(uint8_t* out) {
  const FdsSoundState& s = snd();
  std::memset(out, 0, FDS_AUDIO_PACK_SIZE);
  auto put = [out](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  out[0] = s.vol_speed, out[1] = s.vol_gain, out[2] = s.vol_off, out[3] = s.vol_inc;
  put(4, s.pitch, 2);
  put(6, s.vol_timer, 4);
  out[10] = s.master_speed;
  out[11] = s.mod_speed, out[12] = s.mod_gain, out[13] = s.mod_off, out[14] = s.mod_inc;
  put(15, s.mod_pitch, 2);
  put(17, s.mod_timer, 4);
  out[21] = s.master_speed;
  out[22] = uint8_t(s.counter);
  out[23] = s.disabled;
  out[24] = s.mod_pos;
  put(25, s.mod_acc, 2);
  std::memcpy(out + 27, s.mod_table, 64);
  put(91, uint32_t(s.pitch_offset), 4);
  out[95] = s.wave_write, out[96] = s.env_disabled, out[97] = s.halt, out[98] = s.master_vol;
  put(99, s.wave_acc, 2);
  out[105] = s.wave_pos;
  out[106] = s.output;
  std::memcpy(out + 107, s.wave, 64);
  return FDS_AUDIO_PACK_SIZE;
}

void fds_dump_audio_state(FILE* f) {
  const FdsSoundState& s = snd();
  std::fprintf(f, "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n", s.vol_speed, s.vol_gain, s.vol_off,
               s.vol_inc, unsigned(s.pitch), unsigned(s.vol_timer));
  std::fprintf(f,
               "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X "
               "out=%d\n",
               s.mod_speed, s.mod_gain, s.mod_off, s.mod_inc, unsigned(s.mod_pitch), unsigned(s.mod_timer),
               int(s.counter), s.disabled, s.mod_pos, unsigned(s.mod_acc), int(s.pitch_offset));
  std::fprintf(f, "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u acc=%04X out=%u\n",
               s.master_speed, s.env_disabled, s.halt, s.master_vol, s.wave_write, s.wave_pos, unsigned(s.wave_acc),
               s.output);
  std::fputs("fds.wave", f);
  for (int i = 0; i < 64; i++) std::fprintf(f, " %02X", s.wave[i]);
  std::fputs("\nfds.mod_table ", f);
  // Register writes keep entries to three bits, so one digit each is enough without separators.
  for (int i = 0; i < 64; i++) std::fprintf(f, "%u", unsigned(s.mod_table[i]));
  std::fputc('\n', f);
}
