// MMC1 and MMC1A: a 5-bit serial port into four registers, with the SUROM
// outer 256 KB bank and the SXROM PRG-RAM banks taken from the CHR selects.
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/speed_paths.h"

void cart_mmc1_update() {
  CartRegs& r = cart.regs;
  const CartHeader& h = cart.header;
  if (h.submapper == 7) {
    cart.mirroring = h.vertical ? 1 : 0;
  } else {
    static const uint8_t kMirror[4] = {2, 3, 1, 0};
    cart.mirroring = kMirror[r.ctrl & 3];
  }
  const uint8_t sel = ((r.ctrl & 0x10) && r.a12) ? r.chr1 : r.chr0;
  const bool mmc1a = cart.mapper == 155 || h.submapper == 3;
  uint32_t low = 0, high = 15;
  if (mmc1a) {
    low = (r.prg & 0x10) ? (r.prg & 8u) : 0u;
    high = (r.prg & 0x10) ? ((r.prg & 8u) | 7u) : 15u;
  }
  const uint32_t outer = (cart.prg_size > 256 * 1024) ? (sel & 0x10u) : 0u;
  const uint32_t bank = (r.prg & 15u) | outer;
  if (h.submapper == 5) {
    cart_map_prg_32k(0);
  } else {
    switch ((r.ctrl >> 2) & 3) {
      case 2:
        cart_map_prg_16k(0, outer | low);
        cart_map_prg_16k(1, bank);
        break;
      case 3:
        cart_map_prg_16k(0, bank);
        cart_map_prg_16k(1, outer | high);
        break;
      default:
        cart_map_prg_32k(bank >> 1);
        break;
    }
  }
  if (r.ctrl & 0x10) {
    cart_map_chr_4k(0, r.chr0);
    cart_map_chr_4k(1, r.chr1);
  } else {
    cart_map_chr_8k(r.chr0 >> 1);
  }
  const uint32_t chr_total = cart.chr_is_ram ? cart.chr_size : cart.header.chr_size;
  uint32_t n = 0;
  if (chr_total <= 8192 || cart.prg_ram_size < 16384) {
    if (cart.prg_ram_size == 32768)
      n = (sel >> 2) & 3;
    else if (cart.prg_ram_size == 16384)
      n = (sel >> 3) & 1;
  } else {
    n = (sel >> 4) & 1;
  }
  cart.prg_ram_bank = n * 8192;
  const bool disabled = (!mmc1a && (r.prg & 0x10)) ||
                        (chr_total <= 8192 && cart.prg_size <= 256 * 1024 &&
                         cart.prg_ram_size == 8192 && (sel & 0x10));
  cart.wram_readable = cart.wram_writable = disabled ? 0 : 1;
}

void cart_mmc1_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  // Read-modify-write instructions write twice on consecutive cycles; the
  // chip only takes the first.
  if (hw.cycles == r.write_cycle + 1) return;
  r.write_cycle = hw.cycles;
  if (v & 0x80) {
    r.ctrl |= 0x0C;
    r.shift = 0;
    r.shift_count = 0;
    cart_mmc1_update();
    return;
  }
  r.shift = uint8_t(((v & 1) << 4) | (r.shift >> 1));
  if (++r.shift_count < 5) return;
  const uint8_t value = r.shift;
  r.shift = 0;
  r.shift_count = 0;
  switch ((addr >> 13) & 3) {
    case 0: r.ctrl = value; break;
    case 1: r.chr0 = value; break;
    case 2: r.chr1 = value; break;
    default: r.prg = value; break;
  }
  cart_mmc1_update();
}

// The PPU reads the CHR banks and the mirroring, which only a fifth write
// into the control register or a CHR select changes. A write the chip
// ignores, or one that only shifts the serial port, changes nothing but the
// port. A reset (ORing the PRG mode into the control register) and a fifth
// write into the PRG register work every bank out again, the CHR ones and
// the mirroring to what they were; they also work out the PRG-RAM bank and
// enable from the CHR select that A12 picks in 4 KB mode, so those are only
// taken where that select is the same whichever A12 level the board heard
// last (8 KB mode, or equal selects).
bool cart_mmc1_write_unseen(uint16_t addr, uint8_t v) {
  const CartRegs& r = cart.regs;
  if (hw.cycles == r.write_cycle + 1) return true;
  if (!(v & 0x80) && r.shift_count < 4) return true;
  if ((r.ctrl & 0x10) && r.chr0 != r.chr1) return false;
  if ((v & 0x80) || (addr & 0x6000) == 0x6000) return true;
  return __builtin_expect(SpeedFaults::mmc1_write, 0) != 0;
}

void cart_mmc1_bus_watch(uint16_t addr) {
  const uint8_t level = (addr >> 12) & 1;
  if (level == cart.regs.a12) return;
  cart.regs.a12 = level;
  cart_mmc1_update();
}

void cart_mmc1_reset() {
  cart.regs.ctrl = 0x0C;
  cart_mmc1_update();
}
