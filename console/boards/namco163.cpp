// Namco 163 (board 19): 1 KB CHR windows that may show the console's
// nametable RAM, CHR-ROM nametables, protected PRG-RAM, a 15-bit IRQ
// counter and eight wavetable channels read from 128 bytes of internal RAM.
// Namco 175/340 (board 210): the same banking without the sound, with a
// PRG-RAM enable (175) or mirroring control (340).
#include "console/boards/namco163.h"

#include <algorithm>
#include <cmath>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/apu_feed.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

Namco163Block& block() { return cart.regs.n163; }
uint8_t* sound_ram() { return cart.exram; }

// The data port steps through the 7-bit address and wraps from $7F to $00,
// so a program streaming a whole table across the top lands every byte.
void step_sound_address() {
  Namco163Block& b = block();
  if (b.auto_inc) b.sound_addr = uint8_t((b.sound_addr + 1) & 0x7F);
}

}  // namespace

void cart_n163_update() {
  Namco163Block& b = block();
  const bool n163 = cart.mapper == 19;
  cart.chr_ciram_mask = 0;
  for (int i = 0; i < 8; i++) {
    const uint8_t v = b.regs[i];
    const uint8_t ciram_off = (i < 4) ? (b.regs[13] & 0x40) : (b.regs[13] & 0x80);
    if (n163 && v >= 0xE0 && !ciram_off) {
      cart.chr_off[i] = uint32_t(v & 1) * 0x400u;
      cart.chr_ciram_mask |= uint8_t(1u << i);
      cart.chr_writable[i] = 1;
    } else {
      cart_map_chr_1k(i, v);
      cart.chr_writable[i] = 0;
    }
  }
  cart_map_prg_8k(0, b.regs[12] & 63u);
  cart_map_prg_8k(1, b.regs[13] & 63u);
  cart_map_prg_8k(2, b.regs[14] & 63u);
  cart_map_prg_8k(3, cart_prg_mask() >> 1);
  if (!n163 && cart.header.submapper == 2) {
    static const uint8_t mirror[4] = {2, 1, 3, 0};
    cart.mirroring = mirror[(b.regs[12] >> 6) & 3];
  }
  if (n163) {
    cart.wram_readable = cart.has_prg_ram;
    cart.wram_writable = 0;
  } else {
    cart.wram_readable = cart.wram_writable = (cart.has_prg_ram && (b.ram_enable & 1)) ? 1 : 0;
  }
}

void cart_n163_reset() {
  block().channel = 7;
  cart_n163_update();
}

void cart_n163_write(uint16_t addr, uint8_t v) {
  Namco163Block& b = block();
  const bool n163 = cart.mapper == 19;
  if (addr < 0x6000) {
    if (!n163) return;
    if (addr >= 0x4800 && addr < 0x5000) {
      sound_ram()[b.sound_addr & 0x7F] = v;
      step_sound_address();
    } else if (addr >= 0x5000 && addr < 0x5800) {
      b.irq_counter = uint16_t((b.irq_counter & 0xFF00) | v);
      cart.regs.irq_out = 0;
    } else if (addr >= 0x5800) {
      b.irq_counter = uint16_t((b.irq_counter & 0x00FF) | (v << 8));
      cart.regs.irq_out = 0;
    }
    return;
  }
  if (addr < 0x8000) {
    if (!cart.has_prg_ram || cart.prg_ram_size == 0) return;
    bool ok;
    if (n163) {
      const uint8_t p = b.regs[15];
      ok = p >= 0x40 && p <= 0x4F && !((p >> ((addr >> 11) & 3)) & 1);
    } else {
      ok = cart.wram_writable != 0;
    }
    if (ok) cart.prg_ram[((addr & 0x1FFFu) + cart.prg_ram_bank) % cart.prg_ram_size] = v;
    return;
  }
  const int reg = (addr - 0x8000) >> 11;  // one register per 2 KB
  if (reg >= 8 && reg < 12) {
    if (n163) {
      b.regs[reg] = v;
    } else if (cart.header.submapper == 1 && addr < 0xC800) {
      b.ram_enable = v;
    } else {
      return;
    }
  } else if (reg == 15) {
    if (!n163) return;
    b.regs[15] = v;
    b.auto_inc = v >> 7;
    b.sound_addr = v & 0x7F;
  } else {
    b.regs[reg] = v;
  }
  cart_n163_update();
}

bool cart_n163_read(uint16_t addr, uint8_t* value) {
  Namco163Block& b = block();
  if (addr >= 0x4800 && addr < 0x5000) {
    *value = sound_ram()[b.sound_addr & 0x7F];
    step_sound_address();
    return true;
  }
  if (addr >= 0x5000 && addr < 0x5800) {
    *value = uint8_t(b.irq_counter);
    return true;
  }
  if (addr >= 0x5800 && addr < 0x6000) {
    *value = uint8_t(b.irq_counter >> 8);
    return true;
  }
  return false;
}

namespace {

// The sound unit's turn every 15 clocks: one channel's phase moves on and
// its sample becomes the output; then the next channel in the active set.
void n163_sound_turn() {
  Namco163Block& b = block();
  uint8_t* ram = sound_ram();
  const int c = b.channel & 7;  // a restored state may hold any byte
  uint8_t* ch = ram + 64 + 8 * c;
  const uint32_t freq = ch[0] | (uint32_t(ch[2]) << 8) | (uint32_t(ch[4] & 3) << 16);
  uint32_t phase = ch[1] | (uint32_t(ch[3]) << 8) | (uint32_t(ch[5]) << 16);
  const uint32_t modulus = (1u << 24) - (uint32_t(ch[4] >> 2) << 18);
  phase = (phase + freq) % modulus;
  ch[1] = uint8_t(phase);
  ch[3] = uint8_t(phase >> 8);
  ch[5] = uint8_t(phase >> 16);
  const uint32_t sample_addr = ((phase >> 16) + ch[6]) & 0xFF;
  const uint8_t packed = ram[sample_addr >> 1];
  const int sample = (sample_addr & 1) ? (packed >> 4) : (packed & 15);
  b.output = int16_t((sample - 8) * (ch[7] & 15));
  const int channels = (ram[127] >> 4) & 7;
  b.channel = uint8_t(c > 7 - channels ? c - 1 : 7);
}

}  // namespace

void cart_n163_clock() {
  Namco163Block& b = block();
  if ((b.irq_counter & 0x8000) && (b.irq_counter & 0x7FFF) != 0x7FFF) {
    b.irq_counter++;
    if ((b.irq_counter & 0x7FFF) == 0x7FFF) cart.regs.irq_out = 1;
  }
  if (b.regs[12] & 0x40) return;
  if (++b.sound_cycle < 15) return;
  b.sound_cycle = 0;
  n163_sound_turn();
}

void cart_n163_clock_run(uint32_t count) {
  Namco163Block& b = block();
  if ((b.irq_counter & 0x8000) && (b.irq_counter & 0x7FFF) != 0x7FFF) {
    const uint32_t k = std::min<uint32_t>(count, 0x7FFFu - (b.irq_counter & 0x7FFFu));
    b.irq_counter = uint16_t(b.irq_counter + k);
    if ((b.irq_counter & 0x7FFF) == 0x7FFF) cart.regs.irq_out = 1;
  }
  // With audio on the output goes into the mix: it stands between turns.
  const bool fed = apu_owe_expansion;
  if (b.regs[12] & 0x40) {
    if (fed) apu_mix_expansion_run(0, count);  // the sound unit is off: silent
    return;
  }
  struct Turns {
    Namco163Block& b;
    // A clock that takes the cycle count to 15 or more runs a turn (a count
    // past 14 from a restored record runs one at the next clock; 255 wraps).
    uint32_t until() const {
      const uint8_t sc = b.sound_cycle;
      return sc == 255 ? 16u : sc >= 14 ? 1u : 15u - sc;
    }
    static uint32_t next() { return 15; }
    void plain(uint32_t n, bool fed, ApuFeed& feed) {
      b.sound_cycle = uint8_t(b.sound_cycle + n);
      if (fed) feed.hold(n);
    }
    void step() {
      b.sound_cycle = 0;  // first: the plain clocks' count before it is then never stored
      n163_sound_turn();
    }
    int64_t mix() const { return apu_mix_fixed(cart_n163_audio()); }
    void start(ApuFeed& feed) const { feed.value = mix(); }
  } turns{b};
  apu_feed_catch_up(turns, count, fed);
}

uint32_t cart_n163_m2_room() {
  const uint16_t c = block().irq_counter;
  if (!(c & 0x8000) || (c & 0x7FFF) == 0x7FFF) return CART_M2_ROOM_FREE;
  return 0x7FFEu - (c & 0x7FFFu);
}

double cart_n163_gain(uint8_t submapper) {
  static const double gains[6] = {
      std::pow(10.0, 12.0 / 20.0) * 0.1488 / 225.0, std::pow(10.0, 12.0 / 20.0) * 0.1488 / 225.0, 0.0,
      std::pow(10.0, 12.0 / 20.0) * 0.1488 / 225.0, std::pow(10.0, 16.5 / 20.0) * 0.1488 / 225.0,
      std::pow(10.0, 18.75 / 20.0) * 0.1488 / 225.0};
  return submapper < 6 ? gains[submapper] : 0.0;
}

double cart_n163_audio() {
  const Namco163Block& b = block();
  if (b.regs[12] & 0x40) return 0.0;
  return double(b.output) * cart_n163_gain(cart.header.submapper);
}

uint16_t cart_n163_nametable_page(uint16_t addr) {
  return (block().regs[8 + ((addr >> 10) & 3)] & 1) ? 0x400 : 0;
}

bool cart_n163_nametable_read(uint16_t addr, uint8_t* value) {
  const uint8_t r = block().regs[8 + ((addr >> 10) & 3)];
  if (r >= 0xE0) return false;
  if (!cart.chr) return false;
  *value = cart.chr[((r & cart_chr_mask()) << 10) | (addr & 0x3FFu)];
  return true;
}

bool cart_n163_nametable_write(uint16_t addr) {
  return block().regs[8 + ((addr >> 10) & 3)] < 0xE0;
}
