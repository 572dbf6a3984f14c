// Tengen RAMBO-1 (board 64) and 800037 (board 158): MMC3-like banking with
// three PRG and optional 1 KB CHR modes, and an IRQ counter clocked either
// by PPU A12 or by every fourth CPU cycle, raised after a short delay.
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

void cart_rambo1_update() {
  CartRegs& r = cart.regs;
  Rambo1Block& b = r.rambo;
  const uint32_t last = cart_prg_mask() >> 1;
  if (r.bank_select & 0x40) {
    cart_map_prg_8k(0, b.regs[15]);
    cart_map_prg_8k(2, b.regs[6]);
  } else {
    cart_map_prg_8k(0, b.regs[6]);
    cart_map_prg_8k(2, b.regs[15]);
  }
  cart_map_prg_8k(1, b.regs[7]);
  cart_map_prg_8k(3, last);

  const int base = (r.bank_select & 0x80) ? 4 : 0;
  uint8_t bank[8];
  if (r.bank_select & 0x20) {
    bank[base + 0] = b.regs[0];
    bank[base + 1] = b.regs[8];
    bank[base + 2] = b.regs[1];
    bank[base + 3] = b.regs[9];
  } else {
    bank[base + 0] = b.regs[0] & 0xFE;
    bank[base + 1] = b.regs[0] | 1;
    bank[base + 2] = b.regs[1] & 0xFE;
    bank[base + 3] = b.regs[1] | 1;
  }
  bank[(base ^ 4) + 0] = b.regs[2];
  bank[(base ^ 4) + 1] = b.regs[3];
  bank[(base ^ 4) + 2] = b.regs[4];
  bank[base ^ 7] = b.regs[5];
  for (int i = 0; i < 8; i++) {
    cart_map_chr_1k(i, bank[i]);
    b.chr_hi[i] = (bank[i] >> 7) & 1;
  }
  if (cart.mapper == 64) cart.mirroring = (r.mirror_reg & 1) ? 0 : 1;
}

void cart_rambo1_clock(uint8_t delay) {
  CartRegs& r = cart.regs;
  if (r.irq_reload) {
    r.irq_counter = r.irq_latch ? uint8_t(r.irq_latch | 1) : 0;
  } else {
    r.irq_counter = r.irq_counter ? uint8_t(r.irq_counter - 1) : r.irq_latch;
  }
  r.irq_reload = 0;
  if (r.irq_counter == 0 && r.irq_enable && r.rambo.delay == 0 && !r.irq_out)
    r.rambo.delay = delay;
}

void cart_rambo1_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xE001) {
    case 0x8000: r.bank_select = v; cart_rambo1_update(); break;
    case 0x8001: r.rambo.regs[r.bank_select & 15] = v; cart_rambo1_update(); break;
    case 0xA000: r.mirror_reg = v; cart_rambo1_update(); break;
    case 0xC000: r.irq_latch = v; break;
    case 0xC001:
      r.irq_reload = 1;
      r.rambo.cycle_mode = v & 1;
      r.rambo.prescaler = 0;
      break;
    case 0xE000: r.irq_enable = 0; r.irq_out = 0; r.rambo.delay = 0; break;
    default: r.irq_enable = 1; break;  // $E001
  }
}

void cart_rambo1_bus_watch(uint16_t addr) {
  CartRegs& r = cart.regs;
  uint64_t low_cycles;
  if (!cart_a12_rose(addr, &low_cycles) || r.rambo.cycle_mode || low_cycles < 3) return;
  cart_rambo1_clock(2);
}

void cart_rambo1_m2() {
  CartRegs& r = cart.regs;
  if (r.rambo.delay && --r.rambo.delay == 0) r.irq_out = 1;
  if (!r.rambo.cycle_mode) return;
  r.rambo.prescaler = (r.rambo.prescaler + 1) & 3;
  if (r.rambo.prescaler == 0) cart_rambo1_clock(1);
}

uint16_t cart_rambo1_page(uint16_t addr) {
  return cart.regs.rambo.chr_hi[(addr >> 10) & 3] ? 0x400 : 0;
}

void cart_rambo1_reset() { cart_rambo1_update(); }
