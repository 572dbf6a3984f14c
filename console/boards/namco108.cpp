// Namco 108 / 109 / 118 and DxROM: the MMC3's bank registers without its
// mode bits, IRQ counter or PRG-RAM, plus the board-specific CHR wiring.
#include "console/cart.h"
#include "console/cart_boards.h"

namespace {

// Only registers 2-7 reach the map here: 6 and 7 pick the two 8 KB PRG slots, 2-5 the four 2 KB
// CHR slots.
void board76_update() {
  const CartRegs& r = cart.regs;
  cart_map_prg_8k(0, r.reg[6] & 15);
  cart_map_prg_8k(1, r.reg[7] & 15);
  cart_map_prg_16k(1, cart_prg_mask() >> 2);
  for (int i = 0; i < 4; i++) cart_map_chr_2k(i, r.reg[2 + i]);
}

}  // namespace

void cart_namco108_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  // Comes before the address check, so writes from $A000 up switch the page too: bit 6 clear gives
  // 2, set gives 3.
  if (cart.mapper == 154) cart.mirroring = uint8_t(2 + ((v >> 6) & 1));
  if (addr >= 0xA000) return;
  if (!(addr & 1)) {
    r.bank_select = v & 7;
    return;
  }
  const uint8_t index = r.bank_select & 7;
  if (cart.mapper == 76) {
    r.reg[index] = v & 63;
    board76_update();
    return;
  }
  r.reg[index] = index < 6 ? (v & 63) : (v & 15);
  cart_mmc3_update();
}

// Address bit 11 picks the register, whose bit 5 picks the page: $2800 with register 1 at $20
// gives $400.
uint16_t cart_namco95_page(uint16_t addr) {
  const uint8_t value = (addr & 0x800) ? cart.regs.reg[1] : cart.regs.reg[0];
  return (value & 0x20) ? 0x400 : 0;
}

void cart_namco108_reset() {
  CartRegs& r = cart.regs;
  // Set before the mapping below, which reads the registers.
  r.reg[7] = 1;
  if (cart.mapper == 76) {
    cart_map_last_fixed();
    for (int i = 0; i < 8; i++) cart_map_chr_1k(i, uint32_t(i & 1));
    return;
  }
  cart_mmc3_update();
  if (cart.mapper == 154) cart.mirroring = 2;
}
