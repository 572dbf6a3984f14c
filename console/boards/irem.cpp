// Irem boards: G-101 (32), H3001 (65, with a 16-bit CPU-cycle IRQ counter)
// and LROG017 (77: a 2 KB CHR-ROM window beside 6 KB of CHR-RAM, with
// four-screen nametables on the cartridge).
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

uint32_t last_8k() { return cart_prg_mask() >> 1; }

}  // namespace

// ---------------------------------------------------------------------------
// G-101.

void cart_irem_g101_update() {
  const CartRegs& r = cart.regs;
  const bool one_screen = cart.header.submapper == 1;
  if ((r.ctrl & 2) && !one_screen) {
    cart_map_prg_8k(0, last_8k() - 1);
    cart_map_prg_8k(2, r.reg[0] & 31u);
  } else {
    cart_map_prg_8k(0, r.reg[0] & 31u);
    cart_map_prg_8k(2, last_8k() - 1);
  }
  cart_map_prg_8k(1, r.reg[1] & 31u);
  cart_map_prg_8k(3, last_8k());
  if (one_screen)
    cart.mirroring = 3;
  else
    cart.mirroring = (r.ctrl & 1) ? 0 : 1;
}

void cart_irem_g101_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xF000) {
    case 0x8000: r.reg[0] = v; break;
    case 0x9000: r.ctrl = v; break;
    case 0xA000: r.reg[1] = v; break;
    case 0xB000: cart_map_chr_1k(addr & 7, v); return;
    default: return;
  }
  cart_irem_g101_update();
}

// ---------------------------------------------------------------------------
// H3001.

void cart_irem_h3001_update() {
  const CartRegs& r = cart.regs;
  // The chip drives 7 bits of 4 KB bank number.
  auto map8 = [](int slot, uint32_t bank8) {
    cart_map_prg_4k(slot * 2, (bank8 * 2) & 127u);
    cart_map_prg_4k(slot * 2 + 1, (bank8 * 2 + 1) & 127u);
  };
  if (r.ctrl & 0x80) {
    map8(0, last_8k() - 1);
    map8(2, r.reg[0]);
  } else {
    map8(0, r.reg[0]);
    map8(2, last_8k() - 1);
  }
  map8(1, r.reg[1]);
  map8(3, last_8k());
  if (r.mirror_reg < 0x40)
    cart.mirroring = 1;
  else
    cart.mirroring = ((r.mirror_reg & 0xC0) == 0x80) ? 0 : 2;
}

void cart_irem_h3001_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xF000) {
    case 0x8000: r.reg[0] = v; break;
    case 0xA000: r.reg[1] = v; break;
    case 0xB000: cart_map_chr_1k(addr & 7, v); return;
    case 0x9000:
      switch (addr & 7) {
        case 0: r.ctrl = v; break;
        case 1: r.mirror_reg = v; break;
        case 3: r.irq_enable = v >> 7; r.irq_out = 0; return;
        case 4: r.irq_counter16 = r.irq_latch16; r.irq_out = 0; return;
        case 5: r.irq_latch16 = uint16_t((r.irq_latch16 & 0x00FF) | (v << 8)); return;
        case 6: r.irq_latch16 = uint16_t((r.irq_latch16 & 0xFF00) | v); return;
        default: return;
      }
      break;
    default: return;
  }
  cart_irem_h3001_update();
}

void cart_irem_h3001_m2() {
  CartRegs& r = cart.regs;
  if (r.irq_enable && r.irq_counter16 && --r.irq_counter16 == 0) r.irq_out = 1;
}

void cart_irem_h3001_m2_run(uint32_t count) {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || !r.irq_counter16) return;
  if (count >= r.irq_counter16) {
    r.irq_counter16 = 0;  // and there it stops
    r.irq_out = 1;
  } else {
    r.irq_counter16 = uint16_t(r.irq_counter16 - count);
  }
}

uint32_t cart_irem_h3001_m2_room() {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || !r.irq_counter16 || r.irq_out) return CART_M2_ROOM_FREE;
  return r.irq_counter16 - 1u;
}

// ---------------------------------------------------------------------------
// LROG017.

void cart_irem_lrog017_chr(uint8_t bank2k) {
  cart_map_chr_2k(0, bank2k);
  cart.chr_writable[0] = cart.chr_writable[1] = 0;
  for (int i = 2; i < 8; i++) {
    cart.chr_off[i] = cart.chr_ram_offset + uint32_t(i) * 1024u;
    cart.chr_writable[i] = cart.chr_ram_size ? 1 : 0;
  }
}

void cart_irem_lrog017_write(uint16_t addr, uint8_t v) {
  v &= cart_prg_window_read(addr);  // the ROM drives the bus during the write
  cart.regs.latch = v;
  cart_map_prg_32k(v & 15u);
  cart_irem_lrog017_chr(uint8_t(v >> 4));
}

// ---------------------------------------------------------------------------

void cart_irem_write(uint16_t addr, uint8_t v) {
  switch (cart.mapper) {
    case 32: cart_irem_g101_write(addr, v); break;
    case 65: cart_irem_h3001_write(addr, v); break;
    default: cart_irem_lrog017_write(addr, v); break;
  }
}

void cart_irem_reset() {
  switch (cart.mapper) {
    case 32:
      cart_irem_g101_update();
      cart_map_chr_8k(0);
      break;
    case 65:
      cart.regs.reg[1] = 1;
      cart_irem_h3001_update();
      cart_map_chr_8k(0);
      break;
    default:
      cart_map_prg_32k(0);
      cart_irem_lrog017_chr(0);
      break;
  }
}
