// Konami VRC6 (boards 24 and 26, which swap the two register-select lines):
// PRG and CHR banking with four CHR modes, nametables that can come from CHR
// ROM, the shared VRC IRQ, and the chip's sound: two pulse channels with
// eight duties and a sawtooth built from an accumulator.
#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/apu_feed.h"
#include "console/cart.h"
#include "console/cart_boards.h"

namespace {

unsigned vrc6_select(uint16_t a) {
  if (cart.mapper == 26) return ((a & 1) << 1) | ((a >> 1) & 1);
  return a & 3;
}

// Two 1 KB windows from one register: a pair (even, odd) when the pair bit
// is set, else the same bank twice.
void map_pair(int window, uint16_t bank, bool pairs) {
  cart_map_chr_1k(window, pairs ? (bank & 0xFEu) : bank);
  cart_map_chr_1k(window + 1, pairs ? (bank | 1u) : bank);
}

}  // namespace

void cart_vrc6_update() {
  const CartRegs& r = cart.regs;
  cart_map_prg_16k(0, r.prg);
  cart_map_prg_8k(2, r.chr0);
  cart_map_prg_8k(3, cart_prg_mask() >> 1);
  if (cart.has_prg_ram) cart.wram_readable = cart.wram_writable = (r.ctrl >> 7) & 1;
  const unsigned mode = r.ctrl & 3;
  const bool pairs = (r.ctrl & 0x20) != 0;
  const uint16_t* c = r.vrc_chr;
  if (mode == 0) {
    for (int i = 0; i < 8; i++) cart_map_chr_1k(i, c[i]);
  } else if (mode == 1) {
    for (int i = 0; i < 4; i++) map_pair(i * 2, c[i], pairs);
  } else {
    for (int i = 0; i < 4; i++) cart_map_chr_1k(i, c[i]);
    map_pair(4, c[4], pairs);
    map_pair(6, c[5], pairs);
  }
}

uint16_t cart_vrc6_nametable_bank(int q) {
  const CartRegs& r = cart.regs;
  const uint16_t* c = r.vrc_chr;
  const unsigned ctrl = r.ctrl;
  uint16_t bank;
  switch (ctrl & 7) {
    case 1: case 5: bank = c[4 + q]; break;
    case 2: case 3: case 4: bank = c[6 + (q & 1)]; break;
    default: bank = c[6 + q / 2]; break;
  }
  const unsigned m = ctrl & 3;
  if ((ctrl & 0x20) && (m == 0 || m == 3)) {
    const unsigned t = ((ctrl >> 2) & 3) ^ (m == 3 ? 1u : 0u);
    const bool by_low = (m == 3) != (((ctrl >> 2) & 1) != 0);
    const unsigned s = by_low ? unsigned(q & 1) : unsigned(q >> 1);
    const uint16_t base = c[6 + s] & 0xFE;
    switch (t) {
      case 0: bank = uint16_t(base | (q & 1)); break;
      case 1: bank = uint16_t(base | (q >> 1)); break;
      case 2: bank = base; break;
      default: bank = uint16_t(base | 1); break;
    }
  }
  return bank;
}

uint16_t cart_vrc6_nametable_page(uint16_t addr) {
  return (cart_vrc6_nametable_bank((addr >> 10) & 3) & 1) ? 0x400 : 0;
}

namespace {

// Byte offset in the CHR buffer of a nametable byte served from CHR.
uint32_t vrc6_nt_offset(uint16_t addr) {
  const uint32_t banks = cart.chr_banks ? cart.chr_banks : 1;
  uint32_t off = (cart_vrc6_nametable_bank((addr >> 10) & 3) % banks) * 1024u + (addr & 0x3FFu);
  if (cart.chr_is_ram && cart.chr_size) off %= cart.chr_size;
  return off;
}

}  // namespace

bool cart_vrc6_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value) {
  if (!(cart.regs.ctrl & 0x10) || !cart.chr) return false;
  if (strobe) *value = cart.chr[vrc6_nt_offset(addr)];
  return true;
}

bool cart_vrc6_nametable_write(uint16_t addr, uint8_t value) {
  if (!(cart.regs.ctrl & 0x10)) return false;
  // CHR ROM cannot be written: the write is taken and dropped.
  if (cart.chr_is_ram && cart.chr) cart.chr[vrc6_nt_offset(addr)] = value;
  return true;
}

void cart_vrc6_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  Vrc6Block& s = r.vrc6;
  const unsigned sel = vrc6_select(addr);
  const unsigned page = addr >> 12;
  switch (page) {
    case 0x8:
      r.prg = v & 15;
      cart_vrc6_update();
      break;
    case 0x9: case 0xA: case 0xB:
      if (sel <= 2) {
        const unsigned ch = page - 9;
        s.sound[ch * 3 + sel] = v;
        if (sel == 2 && !(v & 0x80)) {
          if (ch < 2) {
            s.step[ch] = 15;
          } else {
            s.step[2] = 0;
            s.saw_acc = 0;
          }
        }
      } else if (page == 0x9) {
        s.freq_ctrl = v & 7;
      } else if (page == 0xB) {
        r.ctrl = v;
        cart_vrc6_update();
      }
      break;
    case 0xC:
      r.chr0 = v & 31;
      cart_vrc6_update();
      break;
    case 0xD: case 0xE:
      r.vrc_chr[(page - 13) * 4 + sel] = v;
      cart_vrc6_update();
      break;
    case 0xF:
      switch (sel) {
        case 0: r.irq_latch = v; break;
        case 1: cart_vrc_irq_control(v); break;
        case 2: cart_vrc_irq_ack(); break;
        default: break;
      }
      break;
    default: break;
  }
}

void cart_vrc6_sound_m2() {
  Vrc6Block& s = cart.regs.vrc6;
  if (s.freq_ctrl & 1) return;
  const unsigned shift = (s.freq_ctrl & 4) ? 8 : (s.freq_ctrl & 2) ? 4 : 0;
  for (int ch = 0; ch < 3; ch++) {
    const uint8_t* reg = &s.sound[ch * 3];
    if (s.timer[ch]) {
      s.timer[ch]--;
      continue;
    }
    s.timer[ch] = uint16_t((((reg[2] & 15u) << 8) | reg[1]) >> shift);
    if (!(reg[2] & 0x80)) continue;
    if (ch < 2) {
      s.step[ch] = (s.step[ch] - 1) & 15;
    } else if (s.step[2] == 13) {
      s.step[2] = 0;
      s.saw_acc = 0;
    } else {
      if (s.step[2] & 1) s.saw_acc = uint8_t(s.saw_acc + (reg[0] & 63));
      s.step[2]++;
    }
  }
}

namespace {

// One sawtooth step: the accumulator grows every other step and clears at
// the 14th.
void saw_step(Vrc6Block& s) {
  if (s.step[2] == 13) {
    s.step[2] = 0;
    s.saw_acc = 0;
  } else {
    if (s.step[2] & 1) s.saw_acc = uint8_t(s.saw_acc + (s.sound[6] & 63));
    s.step[2]++;
  }
}

}  // namespace

namespace {

inline int64_t vrc6_mix() { return apu_mix_fixed(cart_vrc6_audio()); }

// A channel's timer after `count` clocks: it counts down to 0, and the
// clock that finds it at 0 reloads it, every period + 1 clocks from then on.
uint16_t timer_after(uint16_t t, uint32_t period, uint32_t count) {
  if (count <= t) return uint16_t(t - count);
  return uint16_t(period - 1 - (count - t - 1) % period);
}

// The same clocks with their output brought into the mix. A disabled
// channel's reloads move nothing but its timer; up to the next reload of an
// enabled one the output stands, so each stretch goes in at one value and
// only the reloading clock runs as one.
void vrc6_sound_fed(uint32_t count) {
  Vrc6Block& s = cart.regs.vrc6;
  int64_t value = vrc6_mix();
  if (s.freq_ctrl & 1) {
    apu_mix_expansion_run(value, count);
    return;
  }
  const unsigned shift = (s.freq_ctrl & 4) ? 8 : (s.freq_ctrl & 2) ? 4 : 0;
  uint16_t still_after[3];
  uint32_t period[3];
  bool on[3];
  for (int ch = 0; ch < 3; ch++) {
    const uint8_t* reg = &s.sound[ch * 3];
    period[ch] = ((((reg[2] & 15u) << 8) | reg[1]) >> shift) + 1;
    on[ch] = (reg[2] & 0x80) != 0;
    // A disabled channel stays so through the catch-up: its timer goes to
    // its end in one step, out of the way of the others' stretches.
    still_after[ch] = on[ch] ? 0xFFFF : timer_after(s.timer[ch], period[ch], count);
    if (!on[ch]) s.timer[ch] = 0xFFFF;
  }
  struct Reloads {
    Vrc6Block& s;
    const uint32_t* period;
    const bool* on;
    int64_t first;
    bool any;  // an enabled channel: with none the output stands throughout
    uint32_t until() const {
      if (!any) return UINT32_MAX;
      return std::min({uint32_t(s.timer[0]), uint32_t(s.timer[1]), uint32_t(s.timer[2])}) + 1;
    }
    uint32_t next() const { return until(); }
    void plain(uint32_t n, bool, ApuFeed& feed) {
      if (any)
        for (uint16_t& t : s.timer) t = uint16_t(t - n);
      feed.hold(n);
    }
    // The clock that finds an enabled channel's timer at 0.
    void step() {
      for (int ch = 0; ch < 3; ch++) {
        if (!on[ch]) continue;
        if (s.timer[ch]) {
          s.timer[ch]--;
          continue;
        }
        s.timer[ch] = uint16_t(period[ch] - 1);
        if (ch < 2) s.step[ch] = (s.step[ch] - 1) & 15;
        else saw_step(s);
      }
    }
    static int64_t mix() { return vrc6_mix(); }
    void start(ApuFeed& feed) const { feed.value = first; }
  } reloads{s, period, on, value, on[0] || on[1] || on[2]};
  apu_feed_catch_up(reloads, count, true);
  for (int ch = 0; ch < 3; ch++)
    if (!on[ch]) s.timer[ch] = still_after[ch];
}

}  // namespace

void cart_vrc6_sound_m2_run(uint32_t count) {
  Vrc6Block& s = cart.regs.vrc6;
  if (!count) return;
  if (apu_owe_expansion) {
    vrc6_sound_fed(count);
    return;
  }
  if (s.freq_ctrl & 1) return;
  const unsigned shift = (s.freq_ctrl & 4) ? 8 : (s.freq_ctrl & 2) ? 4 : 0;
  for (int ch = 0; ch < 3; ch++) {
    const uint8_t* reg = &s.sound[ch * 3];
    const uint32_t t = s.timer[ch];
    if (count <= t) {
      s.timer[ch] = uint16_t(t - count);
      continue;
    }
    // The clock after the timer reaches 0 reloads it and steps the channel,
    // and so every period + 1 clocks after that.
    const uint32_t period = ((((reg[2] & 15u) << 8) | reg[1]) >> shift) + 1;
    const uint32_t after = count - t - 1;
    uint32_t steps = 1 + after / period;
    s.timer[ch] = uint16_t(period - 1 - after % period);
    if (!(reg[2] & 0x80)) continue;
    if (ch < 2) {
      s.step[ch] = uint8_t((s.step[ch] - steps) & 15);
      continue;
    }
    // Up to the first clear, then whole rounds of 14 steps change nothing.
    while (steps && s.step[2] != 13) {
      saw_step(s);
      --steps;
    }
    if (steps) {
      saw_step(s);
      for (steps = (steps - 1) % 14; steps; --steps) saw_step(s);
    }
  }
}

int cart_vrc6_output() {
  const Vrc6Block& s = cart.regs.vrc6;
  int out = s.saw_acc >> 3;
  for (int ch = 0; ch < 2; ch++) {
    const uint8_t* reg = &s.sound[ch * 3];
    if (!(reg[2] & 0x80)) continue;
    if ((reg[0] & 0x80) || ((reg[0] >> 4) & 7) >= s.step[ch]) out += reg[0] & 15;
  }
  return out;
}

double cart_vrc6_audio() { return -double(cart_vrc6_output()) * 0.00992; }

uint64_t cart_vrc6_hash(uint64_t h) {
  const Vrc6Block& s = cart.regs.vrc6;
  for (int ch = 0; ch < 3; ch++) {
    for (int i = 0; i < 3; i++) h = h * 131 + s.sound[ch * 3 + i];
    h = h * 131 + s.timer[ch];
    h = h * 131 + s.step[ch];
  }
  h = h * 131 + s.freq_ctrl;
  h = h * 131 + s.saw_acc;
  return h;
}

void cart_vrc6_dump(FILE* f) {
  const Vrc6Block& s = cart.regs.vrc6;
  std::fprintf(f, "cart.vrc6.control %u\n", unsigned(s.freq_ctrl));
  std::fprintf(f, "cart.vrc6.accumulator %u\n", unsigned(s.saw_acc));
  for (unsigned ch = 0; ch < 3; ch++)
    std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch + 1, unsigned(s.sound[ch * 3]),
                 unsigned(s.sound[ch * 3 + 1]), unsigned(s.sound[ch * 3 + 2]), unsigned(s.timer[ch]),
                 unsigned(s.step[ch]));
}

void cart_vrc6_reset() {
  CartRegs& r = cart.regs;
  r.vrc6.step[0] = r.vrc6.step[1] = 15;
  r.irq_prescaler = 341;
  r.ctrl = 0x20;
  cart_vrc6_update();
}
