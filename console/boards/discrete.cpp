// Discrete boards: one or two latches decoded straight from the CPU write,
// some of them with a bus conflict (the ROM drives the data bus while the CPU
// writes, so the latch sees the AND of both).
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

namespace {

void one_screen(uint8_t bit) { cart.mirroring = uint8_t(2 + (bit ? 1 : 0)); }

bool has_bus_conflict(uint16_t m) {
  switch (m) {
    case 11: case 13: case 41: case 70: case 72: case 77: case 78: case 89: case 92: case 93:
    case 94: case 96: case 144: case 148: case 152: case 180: case 185:
      return true;
    case 34:
      return !cart_board34_is_nina();
    case 2: case 3: case 7:
      return cart.header.submapper == 2;
    default:
      return false;
  }
}

uint32_t last_16k() { return cart_prg_mask() >> 2; }

}  // namespace

bool cart_is_discrete(uint16_t m) {
  switch (m) {
    case 0: case 2: case 3: case 7: case 11: case 13: case 31: case 34: case 40: case 41: case 66:
    case 70: case 71: case 72: case 78: case 79: case 86: case 87: case 89: case 92: case 93:
    case 94: case 97: case 101: case 113: case 140: case 144: case 146: case 148: case 152:
    case 180: case 184: case 185: case 232:
      return true;
    default:
      return false;
  }
}

bool cart_board34_is_nina() {
  const CartHeader& h = cart.header;
  if (h.prg_size == 0) return cart.chr_banks > 8;
  return h.submapper == 1 || (h.submapper == 0 && h.chr_size > 8192);
}

bool cart_discrete_low_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (cart.mapper) {
    case 31:
      if (addr >= 0x5000 && addr < 0x6000) {
        r.reg[addr & 7] = v;
        cart_map_prg_4k(addr & 7, v);
        return true;
      }
      return false;
    case 34:
      // NINA-001 registers sit on top of PRG-RAM: the RAM takes the write too.
      if (cart_board34_is_nina()) {
        if (addr == 0x7FFD) cart_map_prg_32k(v & 1);
        if (addr == 0x7FFE) cart_map_chr_4k(0, v & 15);
        if (addr == 0x7FFF) cart_map_chr_4k(1, v & 15);
      }
      return false;
    case 41:
      if (addr >= 0x6000 && addr < 0x6800) {
        r.prg = addr & 7;
        r.chr0 = (addr >> 3) & 3;
        cart.mirroring = (addr & 0x20) ? 0 : 1;
        cart_map_prg_32k(r.prg);
        cart_map_chr_8k(uint32_t(r.chr0) * 4 + r.latch);
      }
      return true;  // nothing else below $8000 is decoded, PRG-RAM included
    case 79:
    case 146:
      if (addr < 0x6000 && (addr & 0xE100) == 0x4100) {
        r.latch = v;
        cart_map_prg_32k((v >> 3) & 1);
        cart_map_chr_8k(v & 7);
        return true;
      }
      return false;
    case 113:
      if ((addr & 0xE100) == 0x4100) {
        r.latch = v;
        cart_map_prg_32k((v >> 3) & 7);
        cart_map_chr_8k((v & 7u) + ((v >> 3) & 8u));
        cart.mirroring = (v >> 7) & 1;
        return true;
      }
      return false;
    case 86:
      if (addr >= 0x6000) {
        if (addr < 0x7000) {
          cart_map_prg_32k((v >> 4) & 3);
          cart_map_chr_8k((v & 3u) + ((v >> 4) & 4u));
        }
        return true;
      }
      return false;
    case 87:
      if (addr >= 0x6000) {
        cart_map_chr_8k(((v >> 1) & 1u) + 2u * (v & 1u));
        return true;
      }
      return false;
    case 101:
      if (addr >= 0x6000) {
        cart_map_chr_8k(v);
        return true;
      }
      return false;
    case 140:
      if (addr >= 0x6000) {
        cart_map_prg_32k((v >> 4) & 3);
        cart_map_chr_8k(v & 15);
        return true;
      }
      return false;
    case 184:
      if (addr >= 0x6000) {
        cart_map_chr_4k(0, v & 7);
        cart_map_chr_4k(1, ((v >> 4) & 3u) + 4u);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void cart_discrete_write(uint16_t addr, uint8_t v) {
  const uint16_t m = cart.mapper;
  CartRegs& r = cart.regs;
  if (m == 144) v |= 1;
  if (has_bus_conflict(m)) v &= cart_prg_window_read(addr);
  switch (m) {
    case 2:
      cart_map_prg_16k(0, v);
      break;
    case 3:
      cart_map_chr_8k(v);
      break;
    case 7:
      cart_map_prg_32k(v & 7);
      one_screen(v & 0x10);
      break;
    case 11:
    case 144:
      cart_map_prg_32k(v & 3);
      cart_map_chr_8k(v >> 4);
      break;
    case 13:
      cart_map_chr_4k(1, v & 3);
      break;
    case 34:
      if (!cart_board34_is_nina()) cart_map_prg_32k(v);
      return;
    case 40:
      if (addr < 0xA000) {
        r.irq_enable = 0;
        r.irq_out = 0;
        r.irq_counter16 = 0;
      } else if (addr < 0xC000) {
        if (!r.irq_enable) {
          r.irq_enable = 1;
          r.write_cycle = hw.cycles + 1;
        }
      } else if (addr >= 0xE000) {
        r.prg = v & 7;
        cart_map_prg_8k(2, r.prg);
      }
      return;
    case 41:
      if (!(r.prg & 4)) return;
      r.latch = v & 3;
      cart_map_prg_32k(r.prg);
      cart_map_chr_8k(uint32_t(r.chr0) * 4 + r.latch);
      return;
    case 66:
      cart_map_prg_32k((v >> 4) & 3);
      cart_map_chr_8k(v & 3);
      break;
    case 70:
      cart_map_prg_16k(0, (v >> 4) & 15);
      cart_map_chr_8k(v & 15);
      break;
    case 152:
      cart_map_prg_16k(0, (v >> 4) & 7);
      cart_map_chr_8k(v & 15);
      one_screen(v & 0x80);
      break;
    case 71: {
      const bool nes2_sub1 = cart.header.nes2 && cart.header.submapper == 1;
      if (addr >= 0xC000) {
        cart_map_prg_16k(0, v & 15);
      } else if ((nes2_sub1 && addr < 0xA000) || (!cart.header.nes2 && addr >= 0x9000 && addr < 0xA000)) {
        one_screen(v & 0x10);
      }
      return;
    }
    case 72:
    case 92:
      if ((v & 0x80) && !(r.latch & 0x80)) cart_map_prg_16k(m == 72 ? 0 : 1, v & 15);
      if ((v & 0x40) && !(r.latch & 0x40)) cart_map_chr_8k(v & 15);
      break;
    case 78:
      cart_map_prg_16k(0, v & 7);
      cart_map_chr_8k(v >> 4);
      if (cart.header.submapper == 3)
        cart.mirroring = (v >> 3) & 1;
      else
        one_screen(v & 8);
      break;
    case 89:
      cart_map_prg_16k(0, (v >> 4) & 7);
      cart_map_chr_8k((v & 7u) + ((v >> 4) & 8u));
      one_screen(v & 8);
      break;
    case 93:
      cart_map_prg_16k(0, (v >> 4) & 7);
      r.ctrl = v & 1;
      for (int i = 0; i < 8; i++) cart.chr_writable[i] = cart.chr_is_ram && r.ctrl;
      break;
    case 94:
      cart_map_prg_16k(0, (v >> 2) & 7);
      break;
    case 97:
      if (addr >= 0xC000) return;
      cart_map_prg_16k(1, v & 31);
      cart.mirroring = (v >> 7) & 1;
      break;
    case 148:
      cart_map_prg_32k((v >> 3) & 1);
      cart_map_chr_8k(v & 7);
      break;
    case 180:
      cart_map_prg_16k(1, v & 7);
      break;
    case 185:
      break;
    case 232:
      if (addr < 0xC000)
        r.ctrl = cart.header.submapper == 1 ? uint8_t(((v >> 4) & 1) * 4 + (v & 8)) : uint8_t((v >> 1) & 12);
      else
        r.prg = v & 3;
      cart_map_prg_16k(0, uint32_t(r.ctrl) + r.prg);
      cart_map_prg_16k(1, uint32_t(r.ctrl) + 3);
      return;
    default:
      // Boards whose registers all sit below $8000 (and NROM) ignore the write.
      return;
  }
  r.latch = v;
}

void cart_discrete_reset() {
  CartRegs& r = cart.regs;
  switch (cart.mapper) {
    case 2: case 70: case 71: case 72: case 78: case 89: case 92: case 94:
      cart_map_last_fixed();
      break;
    case 152:
      cart_map_last_fixed();
      cart.mirroring = 2;
      break;
    case 93:
      cart_map_last_fixed();
      r.ctrl = 1;
      break;
    case 3: case 66:
      cart_map_prg_32k(0);
      cart_map_chr_8k(0);
      break;
    case 7:
      cart_map_prg_32k(0);
      cart_map_chr_8k(0);
      cart.mirroring = 2;
      break;
    case 13:
      cart_map_linear();
      cart_map_chr_4k(1, 0);
      cart.mirroring = 1;
      break;
    case 31:
      for (int i = 0; i < 7; i++) cart_map_prg_4k(i, 0);
      cart_map_prg_4k(7, cart_prg_mask() & 0xFF);
      cart_map_chr_8k(0);
      break;
    case 40:
      cart_map_prg_8k(0, 4);
      cart_map_prg_8k(1, 5);
      cart_map_prg_8k(2, 0);
      cart_map_prg_8k(3, 7);
      cart_map_chr_8k(0);
      break;
    case 41:
      cart_map_linear();
      cart.mirroring = 1;
      break;
    case 97:
      cart_map_prg_16k(0, last_16k());
      cart_map_prg_16k(1, 0);
      cart_map_chr_8k(0);
      break;
    case 180:
      cart_map_prg_16k(0, 0);
      cart_map_prg_16k(1, 0);
      cart_map_chr_8k(0);
      break;
    case 184:
      cart_map_linear();
      cart_map_chr_4k(1, 4);
      break;
    case 232:
      cart_map_prg_16k(0, 0);
      cart_map_prg_16k(1, 3);
      cart_map_chr_8k(0);
      break;
    default:
      cart_map_linear();
      break;
  }
}

bool cart_discrete_pattern_gate(uint16_t addr, uint8_t* value) {
  const CartRegs& r = cart.regs;
  if (cart.mapper == 93) {
    if (r.ctrl) return false;
    *value = uint8_t(addr & 0xFF);
    return true;
  }
  // Board 185: the copy protection disables CHR until the key is right.
  const uint8_t sub = cart.header.submapper;
  const bool enabled = sub != 0 ? sub == (r.latch & 3) + 4 : r.ppu_read_count > 2;
  if (enabled) return false;
  *value = uint8_t((addr & 0xFF) | 1);
  return true;
}

void cart_board40_m2() {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || hw.cycles == r.write_cycle) return;
  if (r.irq_counter16 < 4096) {
    r.irq_counter16++;
    if (r.irq_counter16 == 4096) r.irq_out = 1;
  }
}

void cart_board40_m2_run(uint32_t count, uint64_t first) {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_counter16 >= 4096 || !count) return;
  if (r.write_cycle >= first && r.write_cycle - first < count) --count;  // the write's own cycle
  if (count >= 4096u - r.irq_counter16) {
    r.irq_counter16 = 4096;  // and there it stops
    r.irq_out = 1;
  } else {
    r.irq_counter16 = uint16_t(r.irq_counter16 + count);
  }
}

uint32_t cart_board40_m2_room() {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_counter16 >= 4096 || r.irq_out) return CART_M2_ROOM_FREE;
  return 4095u - r.irq_counter16;
}
