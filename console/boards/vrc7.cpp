// Konami VRC7 (board 85): three 8 KB PRG banks, eight 1 KB CHR banks, the
// shared VRC IRQ, and the FM sound port. The board keeps a copy of every FM
// register it passed on and the clock that decides when the FM core makes
// its next sample; the core itself lives outside the cartridge record and
// is rebuilt from that copy after a save state is loaded.
#include <algorithm>
#include <cstdio>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/apu_feed.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/vrc7_core.h"

namespace {

Vrc7Core* core = nullptr;
bool core_failed = false;

// One FM sample period in the units of the sample clock, and what one CPU
// cycle adds to it.
constexpr uint64_t kClockStep = 39374995;
constexpr uint64_t kClockPeriod = 1417500000;

bool fm_register_kept(uint8_t a) {
  return a <= 0x07 || (a >= 0x0F && a <= 0x15) || (a >= 0x20 && a <= 0x25) || (a >= 0x30 && a <= 0x35);
}

// The sequence both a sound reset and a rebuild run on an existing core.
void core_sound_setup(bool keep_vibrato) {
  const uint32_t vibrato = core->pm_phase;
  vrc7_core_set_chip_type(core, 1);
  vrc7_core_reset(core);
  vrc7_core_set_patch_set(core, 1);
  vrc7_core_set_mask(core, 0x3FC0);
  // One internal sample per call: the board's own clock keeps the rate.
  core->inp_step = core->out_step;
  core->pm_phase = keep_vibrato ? vibrato : 0;
}

unsigned vrc7_select(uint16_t a) {
  switch (cart.header.submapper) {
    case 1: return (a >> 3) & 1;
    case 2: return (a >> 4) & 1;
    default: return ((a >> 3) | (a >> 4)) & 1;
  }
}

}  // namespace

bool cart_vrc7_core_failed() { return core_failed; }

uint64_t cart_vrc7_sample_clock_limit() { return kClockPeriod; }

void cart_vrc7_sound_reset() {
  if (!core) return;
  core_sound_setup(true);
  Vrc7Block& b = cart.regs.vrc7;
  b.output = 0;
  std::fill(b.regs, b.regs + 64, uint8_t(0));
  b.address = 0;
}

bool cart_vrc7_cart_reset() {
  vrc7_core_free(core);
  core = nullptr;
  core_failed = false;
  if (cart.mapper != 85) return true;
  core = vrc7_core_create(3579545, 49716);
  if (!core) {
    core_failed = true;
    return false;
  }
  core_sound_setup(false);
  Vrc7Block& b = cart.regs.vrc7;
  b.output = 0;
  b.sample_clock = 0;
  std::fill(b.regs, b.regs + 64, uint8_t(0));
  b.address = 0;
  return true;
}

void cart_vrc7_rebuild_core() {
  if (cart.mapper != 85 || !core) return;
  const Vrc7Block saved = cart.regs.vrc7;
  core_sound_setup(true);
  cart.regs.vrc7 = saved;
  for (uint32_t a = 0; a < 64; a++)
    if (fm_register_kept(uint8_t(a))) vrc7_core_write(core, a, saved.regs[a]);
}

Vrc7Core* cart_vrc7_core() { return core; }

bool cart_vrc7_state_write(uint8_t* out) {
  if (cart.mapper != 85 || !core) return false;
  vrc7_core_state_write(core, out);
  return true;
}

bool cart_vrc7_state_check(const uint8_t* data, size_t length) {
  return cart.mapper == 85 && core && vrc7_core_state_check(core, data, length);
}

void cart_vrc7_state_apply(const uint8_t* data) {
  if (cart.mapper == 85 && core) vrc7_core_state_apply(core, data);
}

void cart_vrc7_update() {
  const CartRegs& r = cart.regs;
  cart_map_prg_8k(0, r.reg[0]);
  cart_map_prg_8k(1, r.reg[1]);
  cart_map_prg_8k(2, r.reg[2]);
  cart_map_prg_8k(3, cart_prg_mask() >> 1);
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, r.vrc_chr[i]);
  if (cart.has_prg_ram) cart.wram_readable = cart.wram_writable = (r.ctrl >> 7) & 1;
  static const uint8_t kMirror[4] = {1, 0, 2, 3};
  cart.mirroring = kMirror[r.ctrl & 3];
}

void cart_vrc7_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  const unsigned s = vrc7_select(addr);
  const unsigned page = addr >> 12;
  const bool a5 = (addr & 0x20) != 0;
  if (page == 0x9 && s == 1) {
    if (r.ctrl & 0x40) return;
    Vrc7Block& b = r.vrc7;
    if (!a5) {
      b.address = v;
    } else if (fm_register_kept(b.address)) {
      b.regs[b.address] = v;
      if (core) vrc7_core_write(core, b.address, v);
    }
    return;
  }
  if (a5) return;
  switch (page) {
    case 0x8:
      r.reg[s] = v & 63;
      break;
    case 0x9:
      r.reg[2] = v & 63;
      break;
    case 0xA: case 0xB: case 0xC: case 0xD:
      r.vrc_chr[(page - 10) * 2 + s] = v;
      break;
    case 0xE:
      if (s == 1) {
        r.irq_latch = v;
        return;
      }
      if ((v & 0x40) && !(r.ctrl & 0x40)) cart_vrc7_sound_reset();
      r.ctrl = v;
      break;
    case 0xF:
      if (s == 0)
        cart_vrc_irq_control(v);
      else
        cart_vrc_irq_ack();
      return;
    default: return;
  }
  cart_vrc7_update();
}

namespace {

// The FM core's next sample becomes the output.
void fm_sample(Vrc7Block& b) {
  const uint8_t muted = cart.regs.ctrl & 0x40;
  if (muted) {
    core->am_phase = 0;
    core->lfo_am = 0;
  }
  b.output = (muted || (b.regs[0x0F] & 4)) ? int16_t(0) : vrc7_core_calc(core);
}

inline int64_t vrc7_mix() { return apu_mix_fixed(cart_vrc7_audio()); }

}  // namespace

void cart_vrc7_m2() {
  if (cart.header.submapper == 1 || !core) return;
  Vrc7Block& b = cart.regs.vrc7;
  const uint64_t sum = b.sample_clock + kClockStep;
  if (sum < kClockPeriod) {
    b.sample_clock = sum;
    return;
  }
  b.sample_clock = sum - kClockPeriod;
  fm_sample(b);
}

void cart_vrc7_m2_run(uint32_t count) {
  // With audio on the output goes into the mix: it stands between the FM
  // core's samples.
  const bool fed = apu_owe_expansion;
  int64_t value = fed ? vrc7_mix() : 0;
  if (cart.header.submapper == 1 || !core) {
    if (fed) apu_mix_expansion_run(value, count);
    return;
  }
  struct Samples {
    int64_t first;
    // Clocks up to and including the one whose sum reaches the period (a
    // few dozen at most).
    static uint32_t until() {
      const uint64_t c = cart.regs.vrc7.sample_clock;
      return uint32_t(c + kClockStep >= kClockPeriod ? 1 : (kClockPeriod - c + kClockStep - 1) / kClockStep);
    }
    static uint32_t next() { return until(); }
    static void plain(uint32_t n, bool fed, ApuFeed& feed) {
      cart.regs.vrc7.sample_clock += uint64_t(n) * kClockStep;
      if (fed) feed.hold(n);
    }
    static void step() {
      Vrc7Block& b = cart.regs.vrc7;
      b.sample_clock = b.sample_clock + kClockStep - kClockPeriod;
      fm_sample(b);
    }
    static int64_t mix() { return vrc7_mix(); }
    void start(ApuFeed& feed) const { feed.value = first; }
  } samples{value};
  apu_feed_catch_up(samples, count, fed);
}

double cart_vrc7_audio() { return -double(cart.regs.vrc7.output) / 32768.0; }

uint64_t cart_vrc7_hash(uint64_t h) {
  const Vrc7Block& b = cart.regs.vrc7;
  h = h * 131 + b.address;
  h = h * 131 + b.sample_clock;
  h = h * 131 + uint64_t(int64_t(b.output));
  for (uint8_t v : b.regs) h = h * 131 + v;
  if (!core) return h;
  h = h * 131 + core->pm_phase;
  h = h * 131 + uint64_t(int64_t(core->am_phase));
  h = h * 131 + core->eg_counter;
  h = h * 131 + core->noise;
  for (int i = 0; i < 12; i++) {
    const Vrc7Slot& s = core->slot[i];
    h = h * 131 + s.phase;
    h = h * 131 + s.eg_out;
    h = h * 131 + s.eg_state;
    h = h * 131 + uint64_t(int64_t(s.output[0]));
    h = h * 131 + uint64_t(int64_t(s.output[1]));
    h = h * 131 + s.key_flag;
    h = h * 131 + s.update_requests;
  }
  return h;
}

void cart_vrc7_dump(FILE* f) {
  const Vrc7Block& b = cart.regs.vrc7;
  std::fprintf(f, "cart.vrc7.address %02X\n", unsigned(b.address));
  std::fprintf(f, "cart.vrc7.phase %llu\n", static_cast<unsigned long long>(b.sample_clock));
  std::fprintf(f, "cart.vrc7.output %d\n", int(b.output));
  for (unsigned i = 0; i < 64; i++) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, unsigned(b.regs[i]));
}

void cart_vrc7_reset() {
  CartRegs& r = cart.regs;
  r.reg[1] = 1;
  r.reg[2] = 2;
  r.irq_prescaler = 341;
  cart_vrc7_update();
}
