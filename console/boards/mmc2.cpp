// MMC2 (board 9) and MMC4 (board 10): two CHR latches flipped by the PPU
// fetching tiles $FD / $FE. The switch takes effect when the read strobe of
// the triggering fetch ends, so the fetch itself still sees the old bank.
#include "console/cart.h"
#include "console/cart_boards.h"

void cart_mmc2_update_chr() {
  const CartRegs& r = cart.regs;
  cart_map_chr_4k(0, r.reg[r.chr0 & 1]);
  cart_map_chr_4k(1, r.reg[2 + (r.chr1 & 1)]);
}

void cart_mmc2_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xF000) {
    case 0xA000:
      r.prg = v & 15;
      if (cart.mapper == 9)
        cart_map_prg_8k(0, r.prg);
      else
        cart_map_prg_16k(0, r.prg);
      break;
    case 0xB000: case 0xC000: case 0xD000: case 0xE000:
      r.reg[((addr >> 12) & 0xF) - 0xB] = v & 31;
      cart_mmc2_update_chr();
      break;
    case 0xF000:
      cart.mirroring = (v & 1) ? 0 : 1;
      break;
    default:
      break;
  }
}

void cart_mmc2_arm(uint16_t addr) {
  cart.regs.pattern_pending = 1;
  cart.regs.pattern_addr = addr;
}

void cart_mmc2_strobe_release() {
  CartRegs& r = cart.regs;
  if (!r.pattern_pending) return;
  r.pattern_pending = 0;
  const uint16_t a = r.pattern_addr;
  uint16_t key;
  if (cart.mapper == 10 || (a & 0x1000))
    key = a & 0x1FF8;
  else
    key = a;  // MMC2 matches the exact $0FD8 / $0FE8 fetch in the low table
  switch (key) {
    case 0x0FD8: r.chr0 = 0; break;
    case 0x0FE8: r.chr0 = 1; break;
    case 0x1FD8: r.chr1 = 0; break;
    case 0x1FE8: r.chr1 = 1; break;
    default: return;
  }
  cart_mmc2_update_chr();
}

void cart_mmc2_reset() {
  CartRegs& r = cart.regs;
  r.chr0 = 1;
  r.chr1 = 1;
  if (cart.mapper == 9) {
    cart_map_prg_4k(0, 0);
    cart_map_prg_4k(1, 1);
    const uint32_t last = cart_prg_mask();
    for (int i = 2; i < 8; i++) cart_map_prg_4k(i, last - uint32_t(7 - i));
  } else {
    cart_map_last_fixed();
  }
  cart_mmc2_update_chr();
}
