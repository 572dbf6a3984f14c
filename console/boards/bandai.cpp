// Bandai FCG / LZ93D50 boards: FCG and LZ93D50 (16), with a 24C01 (159),
// BA-JUMP2 with 512 KB of PRG and PRG-RAM (153), the Datach base unit with
// two EEPROMs and the barcode input (157); and Oeka Kids (96), whose CHR
// follows the nametable the PPU last fetched from.
#include "console/boards/bandai.h"

#include "console/boards/datach.h"
#include "console/boards/eeprom.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

const uint8_t kMirror[4] = {1, 0, 2, 3};

// Which address ranges decode the registers on this board.
bool decodes(uint16_t addr) {
  const bool low = addr >= 0x6000 && addr < 0x8000;
  const bool high = addr >= 0x8000;
  if (cart.mapper == 16) {
    switch (cart.header.submapper) {
      case 4: return low;
      case 5: return high;
      default: return low || high;
    }
  }
  return high;
}

}  // namespace

void cart_fcg_update() {
  CartRegs& r = cart.regs;
  if (cart.mapper == 153) {
    const uint32_t outer = r.reg[r.bank_select & 3] & 1u;
    cart_map_prg_16k(0, outer * 16 + (r.prg & 15u));
    cart_map_prg_16k(1, outer * 16 + 15);
    cart_map_chr_8k(0);
    cart.wram_readable = cart.wram_writable = (r.ctrl >> 5) & 1;
  } else {
    cart_map_prg_16k(0, r.prg & 15u);
    cart_map_prg_16k(1, cart_prg_mask() >> 2);
    if (cart.mapper == 157) {
      cart_map_chr_8k(0);
    } else {
      for (int i = 0; i < 8; i++) cart_map_chr_1k(i, r.reg[i]);
    }
  }
  cart.mirroring = kMirror[r.mirror_reg & 3];
}

void cart_fcg_reset() { cart_fcg_update(); }

void cart_datach_eeprom_lines() {
  const CartRegs& r = cart.regs;
  cart_datach_eeprom_clock((r.ctrl >> 5) & 1, (r.reg[r.bank_select & 7] >> 3) & 1, (r.ctrl & 0xC0) != 0,
                           hw.cycles);
}

void cart_fcg_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  const uint16_t m = cart.mapper;
  if (m == 153 && addr >= 0x6000 && addr < 0x8000) {
    if (cart.wram_writable) cart.prg_ram[addr & 0x1FFFu] = v;
    return;
  }
  if (addr < 0x6000 || !decodes(addr)) return;
  const bool high = addr >= 0x8000;
  const int reg = addr & 15;
  if (reg < 8) {
    r.reg[reg] = v;
    cart_fcg_update();
    if (m == 157) cart_datach_eeprom_lines();
    return;
  }
  switch (reg) {
    case 8: r.prg = v; cart_fcg_update(); break;
    case 9: r.mirror_reg = v; cart_fcg_update(); break;
    case 10:
      r.irq_out = 0;
      r.irq_enable = v & 1;
      if (high) r.irq_counter16 = r.irq_latch16;
      // The counter does not count on the cycle that wrote it.
      r.write_cycle = hw.cycles + 1;
      break;
    case 11:
      if (high) r.irq_latch16 = uint16_t((r.irq_latch16 & 0xFF00) | v);
      else r.irq_counter16 = uint16_t((r.irq_counter16 & 0xFF00) | v);
      break;
    case 12:
      if (high) r.irq_latch16 = uint16_t((r.irq_latch16 & 0x00FF) | (v << 8));
      else r.irq_counter16 = uint16_t((r.irq_counter16 & 0x00FF) | (v << 8));
      break;
    case 13:
      if (!high) break;
      r.ctrl = v;
      if (m == 153) cart_fcg_update();
      else if (m == 157) cart_datach_eeprom_lines();
      else cart_eeprom_clock(&cart.eeprom, (v >> 5) & 1, (v & 0xC0) != 0, hw.cycles);
      break;
    default:
      break;
  }
}

bool cart_fcg_read(uint16_t addr, uint8_t* value) {
  const CartRegs& r = cart.regs;
  if (addr < 0x6000) return false;
  if (cart.mapper == 153) {
    if (!cart.wram_readable && !(r.ctrl & 0x80)) return false;
    uint8_t v = cart.wram_readable ? cart.prg_ram[addr & 0x1FFFu] : hw.data_bus;
    if (r.ctrl & 0x80) v &= uint8_t(~0x10);
    *value = v;
    return true;
  }
  if (cart.header.submapper == 4 || !(r.ctrl & 0x80)) return false;
  uint8_t v = uint8_t(hw.data_bus & ~0x10);
  if (cart.mapper == 157) {
    if (cart_eeprom_sda(cart.eeprom) && cart_eeprom_sda(cart.eeprom2)) v |= 0x10;
    v = uint8_t((v & ~0x08) | (cart_datach_module_at(cart.barcode, hw.cycles) << 3));
  } else if (cart_eeprom_sda(cart.eeprom)) {
    v |= 0x10;
  }
  *value = v;
  return true;
}

void cart_fcg_m2() {
  CartRegs& r = cart.regs;
  cart_eeprom_commit(&cart.eeprom, hw.cycles);
  cart_eeprom_commit(&cart.eeprom2, hw.cycles);
  if (!r.irq_enable || hw.cycles == r.write_cycle) return;
  if (r.irq_counter16 == 0) r.irq_out = 1;
  r.irq_counter16 = uint16_t(r.irq_counter16 - 1);
}

void cart_fcg_m2_run(uint32_t count, uint64_t first) {
  CartRegs& r = cart.regs;
  if (!count) return;
  // A page write due within these clocks is stored by the last of them.
  const uint64_t last = first + count - 1;
  cart_eeprom_commit(&cart.eeprom, last);
  cart_eeprom_commit(&cart.eeprom2, last);
  if (!r.irq_enable) return;
  if (r.write_cycle >= first && r.write_cycle - first < count) --count;  // the write's own cycle
  // The clock that finds the counter at 0 raises the output.
  if (count > r.irq_counter16) r.irq_out = 1;
  r.irq_counter16 = uint16_t(r.irq_counter16 - count);
}

uint32_t cart_fcg_m2_room() {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_out) return CART_M2_ROOM_FREE;
  return r.irq_counter16;
}

void cart_fcg_bus_watch(uint16_t addr) {
  CartRegs& r = cart.regs;
  const uint8_t q = (addr >> 10) & 3;
  if (q == r.bank_select) return;
  r.bank_select = q;
  if (cart.mapper == 153) cart_fcg_update();
  else if (cart.mapper == 157) cart_datach_eeprom_lines();
}

// ---------------------------------------------------------------------------
// Oeka Kids

void cart_oeka_update_chr() {
  const CartRegs& r = cart.regs;
  cart_map_chr_4k(0, (r.ctrl & 4u) | (r.chr0 & 3u));
  cart_map_chr_4k(1, (r.ctrl & 4) ? 7 : 3);
}

void cart_oeka_reset() {
  cart_map_prg_32k(0);
  cart.regs.pattern_addr = 0;
  cart_oeka_update_chr();
}

void cart_oeka_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  v &= cart_prg_window_read(addr);  // the ROM drives the bus too
  r.latch = v;
  cart_map_prg_32k(v & 3u);
  r.ctrl = v & 4;
  cart_oeka_update_chr();
}

void cart_oeka_bus_watch(uint16_t addr) {
  CartRegs& r = cart.regs;
  const bool was_nt = r.pattern_addr >= 0x2000 && r.pattern_addr < 0x3000;
  const bool is_nt = addr >= 0x2000 && addr < 0x3000;
  r.pattern_addr = addr;
  if (!was_nt && is_nt) {
    r.chr0 = (addr >> 8) & 3;
    cart_oeka_update_chr();
  }
}
