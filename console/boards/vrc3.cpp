// Konami VRC3 (board 73): one 16 KB PRG bank and a 16-bit CPU-cycle IRQ
// counter that can also run as an 8-bit counter in its low byte.
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

void cart_vrc3_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  const unsigned page = addr >> 12;
  switch (page) {
    case 0x8: case 0x9: case 0xA: case 0xB: {
      const unsigned shift = (page - 8) * 4;
      r.irq_latch16 = uint16_t((r.irq_latch16 & ~(0xFu << shift)) | ((v & 15u) << shift));
      break;
    }
    case 0xC:
      r.irq_out = 0;
      r.irq_mode = v & 7;
      r.irq_enable = (v >> 1) & 1;
      if (v & 2) {
        r.irq_counter16 = r.irq_latch16;
        r.write_cycle = hw.cycles + 1;
      }
      break;
    case 0xD:
      r.irq_out = 0;
      r.irq_enable = r.irq_mode & 1;
      break;
    case 0xF:
      r.prg = v & 7;
      cart_map_prg_16k(0, r.prg);
      break;
    default: break;
  }
}

void cart_vrc3_m2() {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || hw.cycles == r.write_cycle) return;
  if (r.irq_mode & 4) {
    if ((r.irq_counter16 & 0xFF) == 0xFF) {
      r.irq_counter16 = uint16_t((r.irq_counter16 & 0xFF00) | (r.irq_latch16 & 0xFF));
      r.irq_out = 1;
      return;
    }
    // The low byte counts alone: its carry never reaches the high byte.
    r.irq_counter16 = uint16_t((r.irq_counter16 & 0xFF00) | ((r.irq_counter16 + 1) & 0xFF));
    return;
  }
  if (r.irq_counter16 == 0xFFFF) {
    r.irq_counter16 = r.irq_latch16;
    r.irq_out = 1;
  } else {
    r.irq_counter16++;
  }
}

void cart_vrc3_m2_run(uint32_t count, uint64_t first) {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || !count) return;
  if (r.write_cycle >= first && r.write_cycle - first < count) --count;  // the write's own cycle
  // The counter (the low byte alone in the 8-bit mode) counts up; the step
  // from its top reloads it from the latch and raises the output, and it
  // then runs through the latch's period.
  const bool low_only = r.irq_mode & 4;
  const uint32_t size = low_only ? 0x100u : 0x10000u;
  const uint32_t at = low_only ? (r.irq_counter16 & 0xFFu) : r.irq_counter16;
  const uint32_t latch = low_only ? (r.irq_latch16 & 0xFFu) : r.irq_latch16;
  const uint32_t to_reload = size - at;
  uint32_t next;
  if (count < to_reload) {
    next = at + count;
  } else {
    r.irq_out = 1;
    next = latch + (count - to_reload) % (size - latch);
  }
  r.irq_counter16 = low_only ? uint16_t((r.irq_counter16 & 0xFF00) | next) : uint16_t(next);
}

uint32_t cart_vrc3_m2_room() {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_out) return CART_M2_ROOM_FREE;
  const uint32_t at = (r.irq_mode & 4) ? 0x100u - (r.irq_counter16 & 0xFFu) : 0x10000u - r.irq_counter16;
  return at - 1;  // the last of them raises the output
}

void cart_vrc3_reset() { cart_map_last_fixed(); }
