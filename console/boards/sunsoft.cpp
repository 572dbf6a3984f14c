// Sunsoft boards: FME-7 with the 5B sound chip (69), Sunsoft-3 (67) and
// Sunsoft-4 (68). Sunsoft-1 and -2 are plain latches (discrete boards).
#include "console/boards/sunsoft.h"

#include <cmath>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/apu_feed.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

// The common mirroring decode of these boards: 0 vertical, 1 horizontal,
// 2 and 3 one-screen.
const uint8_t kMirror[4] = {1, 0, 2, 3};

double volume_table[32];
bool volume_table_built = false;

void build_volume_table() {
  if (volume_table_built) return;
  volume_table[0] = volume_table[1] = 0.0;
  for (int j = 2; j < 32; j++) volume_table[j] = std::pow(10.0, (j - 31) * 1.5 / 20.0);
  volume_table_built = true;
}

Fme7Block& fme7() { return cart.regs.fme7; }

// The envelope has reached the end of a ramp: the shape register says
// whether it stops, holds, turns or starts over.
void envelope_ramp_end(Fme7Block& f) {
  const uint8_t shape = f.sb_regs[13];
  if (!(shape & 8)) {
    f.sb_env_level = 0;
    f.sb_env_held = 1;
  } else if (shape & 1) {
    f.sb_env_held = 1;
    f.sb_env_level = (f.sb_env_up == ((shape >> 1) & 1)) ? 0 : 31;
  } else if (shape & 2) {
    f.sb_env_up ^= 1;
  } else {
    f.sb_env_level = f.sb_env_up ? 0 : 31;
  }
}

}  // namespace

double cart_5b_volume(int level) {
  build_volume_table();
  return volume_table[level & 31];
}

// ---------------------------------------------------------------------------
// FME-7

void cart_fme7_update() {
  Fme7Block& f = fme7();
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, f.chr[i]);
  for (int i = 0; i < 3; i++) cart_map_prg_8k(i, f.prg[i] & 63u);
  cart_map_prg_8k(3, cart_prg_mask() >> 1);
  cart.mirroring = kMirror[f.mirroring & 3];
  cart.prg_ram_bank = cart.prg_ram_size ? (uint32_t(f.ram_reg & 63) * 8192u) % cart.prg_ram_size : 0;
  cart.wram_readable = cart.wram_writable = f.ram_reg >= 0xC0 ? 1 : 0;
}

void cart_fme7_reset() {
  build_volume_table();
  cart_fme7_update();
}

void cart_fme7_write(uint16_t addr, uint8_t v) {
  Fme7Block& f = fme7();
  switch (addr & 0xE000) {
    case 0x8000:
      f.command = v & 15;
      break;
    case 0xA000: {
      const uint8_t c = f.command & 15;  // a restored state may hold any byte
      if (c < 8) f.chr[c] = v;
      else if (c == 8) f.ram_reg = v;
      else if (c < 12) f.prg[c - 9] = v;
      else if (c == 12) f.mirroring = v & 3;
      if (c <= 12) {
        cart_fme7_update();
      } else if (c == 13) {
        f.irq_ctrl = v;
        cart.regs.irq_out = 0;
      } else if (c == 14) {
        f.irq_counter = uint16_t((f.irq_counter & 0xFF00) | v);
      } else {
        f.irq_counter = uint16_t((f.irq_counter & 0x00FF) | (v << 8));
      }
      break;
    }
    case 0xC000:
      f.sb_address = v;
      break;
    default:
      if (f.sb_address < 16) {
        f.sb_regs[f.sb_address] = v;
        if (f.sb_address == 13) {
          f.sb_env_counter = 0;
          f.sb_env_held = 0;
          f.sb_env_up = (v >> 2) & 1;
          f.sb_env_level = f.sb_env_up ? 0 : 31;
        }
      }
      break;
  }
}

bool cart_fme7_read(uint16_t addr, uint8_t* value) {
  if (addr < 0x6000) return false;
  const Fme7Block& f = fme7();
  if (f.ram_reg & 0x40) {
    if (!cart.has_prg_ram || !cart.wram_readable || cart.prg_ram_size == 0) return false;
    *value = cart.prg_ram[((addr & 0x1FFFu) + cart.prg_ram_bank) % cart.prg_ram_size];
    return true;
  }
  if (!cart.prg) return false;
  const uint32_t size = cart.prg_banks * 4096u;
  *value = cart.prg[(uint32_t(f.ram_reg & 63) * 8192u + (addr & 0x1FFFu)) & (size - 1)];
  return true;
}

namespace {

// The 5B's units move on every 16th clock.
void sb_tick(Fme7Block& f) {
  for (int ch = 0; ch < 3; ch++) {
    uint16_t period = uint16_t(f.sb_regs[2 * ch] | ((f.sb_regs[2 * ch + 1] & 15) << 8));
    if (period == 0) period = 1;
    if (++f.sb_tone_counter[ch] >= period) {
      f.sb_tone_counter[ch] = 0;
      f.sb_tone_out ^= uint8_t(1u << ch);
    }
  }
  uint16_t env_period = uint16_t(f.sb_regs[11] | (f.sb_regs[12] << 8));
  if (env_period == 0) env_period = 1;
  if (++f.sb_env_counter >= env_period) {
    f.sb_env_counter = 0;
    if (!f.sb_env_held) {
      f.sb_env_level &= 31;  // a restored state may hold any byte
      if (f.sb_env_up) {
        if (f.sb_env_level <= 30) f.sb_env_level++;
        else envelope_ramp_end(f);
      } else {
        if (f.sb_env_level > 0) f.sb_env_level--;
        else envelope_ramp_end(f);
      }
    }
  }
  f.sb_half ^= 1;
  if (f.sb_half == 0) {
    uint8_t noise_period = f.sb_regs[6] & 31;
    if (noise_period == 0) noise_period = 1;
    if (++f.sb_noise_divider >= noise_period) {
      f.sb_noise_divider = 0;
      const uint32_t n = f.sb_noise;
      f.sb_noise = ((n >> 1) | (((n ^ (n >> 3)) & 1) << 16)) & 0x1FFFF;
    }
  }
}

// Clocks up to and including the one that ticks, from the divider's value
// (one past 15 from a restored record ticks at the next clock; 255 wraps).
uint32_t sb_clocks_to_tick(uint8_t divider) { return divider == 255 ? 17u : divider >= 15 ? 1u : 16u - divider; }

}  // namespace

void cart_5b_clock() {
  Fme7Block& f = fme7();
  if (++f.sb_divider < 16) return;
  f.sb_divider = 0;
  sb_tick(f);
}

void cart_5b_run(uint32_t count) {
  Fme7Block& f = fme7();
  // With audio on the output goes into the mix: it stands between ticks.
  struct Ticks {
    Fme7Block& f;
    uint32_t until() const { return sb_clocks_to_tick(f.sb_divider); }
    static uint32_t next() { return 16; }
    void plain(uint32_t n, bool fed, ApuFeed& feed) {
      f.sb_divider = uint8_t(f.sb_divider + n);
      if (fed) feed.hold(n);
    }
    void step() {
      f.sb_divider = 0;
      sb_tick(f);
    }
    static int64_t mix() { return apu_mix_fixed(cart_5b_sample()); }
    void start(ApuFeed& feed) const { feed.value = mix(); }
  } ticks{f};
  apu_feed_catch_up(ticks, count, apu_owe_expansion);
}

double cart_5b_sample() {
  const Fme7Block& f = fme7();
  const uint8_t mixer = f.sb_regs[7];
  double sum = 0.0;
  for (int ch = 0; ch < 3; ch++) {
    const bool tone = ((mixer >> ch) & 1) || ((f.sb_tone_out >> ch) & 1);
    const bool noise = ((mixer >> (ch + 3)) & 1) || (f.sb_noise & 1);
    if (!tone || !noise) continue;
    const uint8_t vol = f.sb_regs[8 + ch];
    int level;
    if (vol & 0x10) level = f.sb_env_level & 31;
    else level = (vol & 15) ? (vol & 15) * 2 + 1 : 0;
    sum += volume_table[level];
  }
  return sum * 0.1488;
}

void cart_fme7_m2() {
  Fme7Block& f = fme7();
  if (f.irq_ctrl & 0x80) {
    const uint16_t before = f.irq_counter;
    f.irq_counter = uint16_t(before - 1);
    if (before == 0 && (f.irq_ctrl & 1)) cart.regs.irq_out = 1;
  }
  cart_5b_clock();
}

void cart_fme7_m2_run(uint32_t count) {
  Fme7Block& f = fme7();
  if (f.irq_ctrl & 0x80) {
    // The clock that finds the counter at 0 raises the output.
    if ((f.irq_ctrl & 1) && count > f.irq_counter) cart.regs.irq_out = 1;
    f.irq_counter = uint16_t(f.irq_counter - count);
  }
  cart_5b_run(count);
}

uint32_t cart_fme7_m2_room() {
  const Fme7Block& f = fme7();
  if ((f.irq_ctrl & 0x81) != 0x81 || cart.regs.irq_out) return CART_M2_ROOM_FREE;
  return f.irq_counter;
}

// ---------------------------------------------------------------------------
// Sunsoft-3

void cart_sunsoft3_reset() { cart_map_last_fixed(); }

void cart_sunsoft3_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xF800) {
    case 0x8000: r.irq_out = 0; break;
    case 0x8800: cart_map_chr_2k(0, v); break;
    case 0x9800: cart_map_chr_2k(1, v); break;
    case 0xA800: cart_map_chr_2k(2, v); break;
    case 0xB800: cart_map_chr_2k(3, v); break;
    case 0xC800:
      // One address takes both bytes: high first, then low.
      if (r.irq_mode == 0) r.irq_counter16 = uint16_t((r.irq_counter16 & 0x00FF) | (v << 8));
      else r.irq_counter16 = uint16_t((r.irq_counter16 & 0xFF00) | v);
      r.irq_mode ^= 1;
      break;
    case 0xD800: r.irq_mode = 0; r.irq_enable = (v >> 4) & 1; break;
    case 0xE800: cart.mirroring = kMirror[v & 3]; break;
    case 0xF800: cart_map_prg_16k(0, v); break;
    default: break;
  }
}

void cart_sunsoft3_m2() {
  CartRegs& r = cart.regs;
  if (!r.irq_enable) return;
  const uint16_t before = r.irq_counter16;
  r.irq_counter16 = uint16_t(before - 1);
  if (before == 0) {
    r.irq_out = 1;
    r.irq_enable = 0;
  }
}

void cart_sunsoft3_m2_run(uint32_t count) {
  CartRegs& r = cart.regs;
  if (!r.irq_enable) return;
  if (count > r.irq_counter16) {
    // The clock that finds the counter at 0 raises the output and stops it.
    r.irq_counter16 = 0xFFFF;
    r.irq_out = 1;
    r.irq_enable = 0;
    return;
  }
  r.irq_counter16 = uint16_t(r.irq_counter16 - count);
}

uint32_t cart_sunsoft3_m2_room() {
  const CartRegs& r = cart.regs;
  return !r.irq_enable || r.irq_out ? CART_M2_ROOM_FREE : r.irq_counter16;
}

// ---------------------------------------------------------------------------
// Sunsoft-4

void cart_sunsoft4_update() {
  CartRegs& r = cart.regs;
  for (int i = 0; i < 4; i++) cart_map_chr_2k(i, r.reg[i]);
  cart_map_prg_16k(0, r.prg & 15u);
  cart_map_prg_16k(1, cart_prg_mask() >> 2);
  cart.wram_readable = cart.wram_writable = (r.prg >> 4) & 1;
  cart.mirroring = kMirror[r.ctrl & 3];
}

void cart_sunsoft4_reset() { cart_sunsoft4_update(); }

void cart_sunsoft4_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  const int n = addr >> 12;
  if (n < 0xC) r.reg[n - 8] = v;
  else if (n < 0xE) r.reg[n - 8] = uint8_t(v | 0x80);
  else if (n == 0xE) r.ctrl = v;
  else r.prg = v;
  cart_sunsoft4_update();
}

bool cart_sunsoft4_nametable_read(uint16_t addr, uint8_t* value) {
  const CartRegs& r = cart.regs;
  if (!(r.ctrl & 0x10) || !cart.chr) return false;
  int page;
  if (cart.header.four_screen) {
    page = ((addr >> 10) & 3) ? 1 : 0;
  } else {
    switch (cart.mirroring) {
      case 0: page = (addr >> 11) & 1; break;
      case 1: page = (addr >> 10) & 1; break;
      case 2: page = 0; break;
      default: page = 1; break;
    }
  }
  // The bank register is masked like every CHR access: a smaller ROM
  // mirrors, as on the board.
  const uint32_t bank = r.reg[4 + page] & cart_chr_mask();
  *value = cart.chr[(bank << 10) | (addr & 0x3FFu)];
  return true;
}

bool cart_sunsoft4_nametable_write(uint16_t) { return (cart.regs.ctrl & 0x10) != 0; }
