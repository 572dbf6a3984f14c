// Jaleco SS88006 (18): every register written a nibble at a time through an
// address pair, a 16-bit IRQ counter that counts CPU cycles in 4, 8, 12 or
// 16 bits, and PRG-RAM enabled by a control register.
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

// Sets the low (A0 = 0) or high (A0 = 1) nibble of *reg from v.
void nibble(uint8_t* reg, uint16_t addr, uint8_t v) {
  if (addr & 1)
    *reg = uint8_t((*reg & 0x0F) | ((v & 15) << 4));
  else
    *reg = uint8_t((*reg & 0xF0) | (v & 15));
}

}  // namespace

void cart_jaleco_ss88006_update() {
  const Ss88006Block& j = cart.regs.ss88006;
  for (int i = 0; i < 3; i++) cart_map_prg_8k(i, j.prg[i] & 63u);
  cart_map_prg_8k(3, cart_prg_mask() >> 1);
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, j.chr[i]);
  cart.mirroring = j.mirroring & 3;
  cart.wram_readable = (cart.has_prg_ram && (j.ram_ctrl & 1)) ? 1 : 0;
  cart.wram_writable = (cart.has_prg_ram && (j.ram_ctrl & 3) == 3) ? 1 : 0;
}

// $8000-$D003 decode as register pairs in address order; $E000-$F003 are
// the four reload nibbles and three single registers.
void cart_jaleco_ss88006_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  Ss88006Block& j = r.ss88006;
  const uint16_t a = addr & 0xF003;
  const int page = (a >> 12) & 7;
  if (page == 0) {
    nibble(&j.prg[(a >> 1) & 1], a, v);
  } else if (page == 1) {
    if (a < 0x9002)
      nibble(&j.prg[2], a, v);
    else if (a == 0x9002)
      j.ram_ctrl = v & 15;
  } else if (page <= 5) {
    nibble(&j.chr[(page - 2) * 2 + ((a >> 1) & 1)], a, v);
  } else if (page == 6) {
    j.irq_reload[a & 3] = v & 15;
  } else {
    switch (a & 3) {
      case 0:
        r.irq_out = 0;
        j.irq_counter = uint16_t(j.irq_reload[0] | (j.irq_reload[1] << 4) | (j.irq_reload[2] << 8) |
                                 (j.irq_reload[3] << 12));
        break;
      case 1: j.irq_ctrl = v & 15; r.irq_out = 0; break;
      case 2: j.mirroring = v & 3; break;
      default: break;
    }
  }
  cart_jaleco_ss88006_update();
}

void cart_jaleco_ss88006_m2() {
  CartRegs& r = cart.regs;
  Ss88006Block& j = r.ss88006;
  if (!(j.irq_ctrl & 1)) return;
  uint16_t mask;
  if (j.irq_ctrl & 8)
    mask = 0x000F;
  else if (j.irq_ctrl & 4)
    mask = 0x00FF;
  else if (j.irq_ctrl & 2)
    mask = 0x0FFF;
  else
    mask = 0xFFFF;
  if ((j.irq_counter & mask) == 0) r.irq_out = 1;
  j.irq_counter = uint16_t((j.irq_counter & ~mask) | ((j.irq_counter - 1) & mask));
}

namespace {

// The counter's part that counts: the low 4, 8, 12 or all 16 bits.
uint16_t ss88006_mask(uint8_t ctrl) {
  if (ctrl & 8) return 0x000F;
  if (ctrl & 4) return 0x00FF;
  if (ctrl & 2) return 0x0FFF;
  return 0xFFFF;
}

}  // namespace

void cart_jaleco_ss88006_m2_run(uint32_t count) {
  CartRegs& r = cart.regs;
  Ss88006Block& j = r.ss88006;
  if (!(j.irq_ctrl & 1)) return;
  const uint16_t mask = ss88006_mask(j.irq_ctrl);
  const uint32_t low = j.irq_counter & mask;
  // The clock that finds the counting part at 0 raises the output.
  if (count > low) r.irq_out = 1;
  j.irq_counter = uint16_t((j.irq_counter & ~mask) | ((low - count) & mask));
}

uint32_t cart_jaleco_ss88006_m2_room() {
  const CartRegs& r = cart.regs;
  const Ss88006Block& j = r.ss88006;
  if (!(j.irq_ctrl & 1) || r.irq_out) return CART_M2_ROOM_FREE;
  return j.irq_counter & ss88006_mask(j.irq_ctrl);
}

void cart_jaleco_ss88006_reset() { cart_jaleco_ss88006_update(); }
