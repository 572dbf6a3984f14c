// The DMC's side inside the APU: the output unit with its timer, shifter
// and level, the fetch requests (including the implicit abort raised when
// the channel is disabled right at an output-cycle end) and its registers.
// The fetch itself is a DMA cycle that the bus performs.
#include "console/apu.h"
#include "console/machine_state.h"

namespace {
const uint16_t kDmcPeriod[2][16] = {
    {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50}};
}

void apu_dmc_put_step() {
  if (apu.dmc_start_delay && --apu.dmc_start_delay == 0 && !apu.dmc_dma) {
    apu.dmc_dma = 1;
    apu.dmc_dma_halt = 1;
    apu.dmc_silent = 0;
  }
}

void apu_dmc_get_step() {
  const uint16_t t = apu.dmc_timer;
  apu.dmc_timer = uint16_t(t - 2);
  // The timer counts in CPU cycles, two per get step; the rates are all even.
  if (t <= 2) {
    apu.dmc_timer = apu.dmc_rate;
    if (!apu.dmc_out_silent) apu.dmc_level = apu_dmc_level_moved(apu.dmc_level, apu.dmc_shifter);
    apu.dmc_shifter >>= 1;
    if (apu.dmc_bits <= 1) {
      // End of an output cycle: take the buffered byte, ask for the next.
      apu.dmc_bits = 8;
      apu.dmc_out_silent = apu.dmc_have_buffer ? 0 : 1;
      if (apu.dmc_have_buffer) {
        apu.dmc_shifter = apu.dmc_buffer;
        apu.dmc_have_buffer = 0;
      }
      if (apu.dmc_bytes || apu.implicit_abort_armed) {
        if (!apu.dmc_dma && apu.dmc_dma_cooldown != 2) {
          apu.dmc_dma = 1;
          apu.dmc_dma_halt = 1;
        }
        if (apu.implicit_abort_armed) {
          apu.implicit_abort = 1;
          apu.implicit_abort_armed = 0;
        }
        apu.dmc_silent = 0;
      } else {
        apu.dmc_silent = 1;
      }
    } else {
      apu.dmc_bits -= 1;
    }
  }
  apu.dmc_dma_cooldown = apu.dmc_dma_cooldown > 2 ? uint8_t(apu.dmc_dma_cooldown - 2) : 0;
}

void apu_dmc_write(uint16_t addr, uint8_t value) {
  switch (addr) {
    case 0x4010:
      apu.dmc_irq_enable = (value >> 7) & 1;
      apu.dmc_loop = (value >> 6) & 1;
      apu.dmc_rate = kDmcPeriod[region.pal ? 1 : 0][value & 15];
      if (!(value & 0x80)) apu.dmc_irq = 0;
      break;
    case 0x4011: apu.dmc_level = value & 0x7F; break;
    case 0x4012: apu.dmc_sample_addr = uint16_t(0xC000 + value * 64); break;
    case 0x4013: apu.dmc_sample_len = uint16_t(value * 16 + 1); break;
    default: break;
  }
}

void apu_dmc_write_enable(uint8_t enable) {
  const uint8_t g = apu.put ? 0 : 1;  // the write lands on a get cycle
  apu.dmc_enable = enable;
  apu.dmc_enable_delay = apu.put ? 3 : 4;
  if (enable && apu.dmc_bytes == 0) {
    apu.dmc_addr = apu.dmc_sample_addr;
    apu.dmc_bytes = apu.dmc_sample_len;
    if (apu.dmc_silent) apu.dmc_start_delay = 2;
  }
  apu.dmc_irq = 0;
  if (enable) {
    if ((apu.dmc_timer == 10 && g) || (apu.dmc_timer == 8 && !g)) apu.implicit_abort_armed = 1;
  } else if ((apu.dmc_timer == 2 && g) || (apu.dmc_timer == apu.dmc_rate && !g)) {
    // Disabling right at an output-cycle end lets that cycle's fetch through.
    apu.dmc_enable_delay = uint8_t(5 + g);
  }
}
