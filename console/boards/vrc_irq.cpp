// The IRQ counter shared by VRC4, VRC6 and VRC7: an 8-bit up-counter clocked
// either every CPU cycle or, in scanline mode, three times per 341 cycles
// through a prescaler that drops by 3 each cycle (113 or 114 cycles apart,
// one scanline's worth of CPU time).
#include <algorithm>

#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

void cart_vrc_irq_control(uint8_t v) {
  CartRegs& r = cart.regs;
  r.irq_out = 0;
  r.irq_mode = v & 7;
  r.irq_enable = (v >> 1) & 1;
  r.irq_prescaler = 341;
  if (v & 2) {
    r.irq_counter = r.irq_latch;
    // The cycle of the write itself does not count.
    r.write_cycle = hw.cycles + 1;
  }
}

void cart_vrc_irq_ack() {
  CartRegs& r = cart.regs;
  r.irq_out = 0;
  r.irq_enable = r.irq_mode & 1;
}

void cart_vrc_irq_m2() {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || hw.cycles == r.write_cycle) return;
  if (!(r.irq_mode & 4)) {
    const int16_t old = r.irq_prescaler;
    r.irq_prescaler = int16_t(old - 3);
    if (old >= 4) return;
    r.irq_prescaler = int16_t(r.irq_prescaler + 341);
  }
  if (r.irq_counter == 255) {
    r.irq_counter = r.irq_latch;
    r.irq_out = 1;
  } else {
    r.irq_counter++;
  }
}

namespace {

// `ticks` counter steps at once: the one that passes 255 reloads from the
// latch and raises the output, and the counter then runs through the
// latch's period.
void vrc_irq_ticks(uint32_t ticks) {
  CartRegs& r = cart.regs;
  if (!ticks) return;
  const uint32_t to_reload = 256u - r.irq_counter;
  if (ticks < to_reload) {
    r.irq_counter = uint8_t(r.irq_counter + ticks);
    return;
  }
  r.irq_out = 1;
  r.irq_counter = uint8_t(r.irq_latch + (ticks - to_reload) % (256u - r.irq_latch));
}

}  // namespace

void cart_vrc_irq_m2_run(uint32_t count, uint64_t first) {
  CartRegs& r = cart.regs;
  if (!r.irq_enable || !count) return;
  if (r.write_cycle >= first && r.write_cycle - first < count) --count;  // the write's own cycle
  if (r.irq_mode & 4) {
    vrc_irq_ticks(count);
    return;
  }
  // The prescaler drops by 3 a clock while it stood at 4 or more before the
  // clock; a clock that finds it below 4 steps the counter and adds 338.
  int32_t p = r.irq_prescaler;
  uint32_t ticks = 0;
  while (count) {
    if (p >= 4) {
      const uint32_t k = std::min(count, uint32_t((p - 4) / 3 + 1));
      p -= int32_t(3 * k);
      count -= k;
    } else {
      p += 338;
      ++ticks;
      --count;
    }
  }
  r.irq_prescaler = int16_t(p);
  vrc_irq_ticks(ticks);
}

uint32_t cart_vrc_irq_m2_room() {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_out) return CART_M2_ROOM_FREE;
  const uint32_t ticks = 256u - r.irq_counter;  // the last of them raises the output
  if (r.irq_mode & 4) return ticks - 1;
  // The prescaler keeps to 1-341 from any value in it (341 after a write):
  // its first step after the next clock that finds it below 4, and then at
  // least 113 clocks apart. Outside that range (a restored record) the board
  // goes clock by clock.
  const int32_t p = r.irq_prescaler;
  if (p < 1 || p > 341) return 0;
  const uint32_t first = p >= 4 ? uint32_t(p - 4) / 3 + 2 : 1;
  return first + (ticks - 1) * 113u - 1;
}
