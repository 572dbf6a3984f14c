#include "tests/support/apu_test_bus.h"

#include <cstring>

#include "console/apu.h"
#include "console/hw.h"
#include "console/machine_state.h"

uint8_t apu_test_memory[65536];
ApuTestLog apu_test_log;

namespace {

bool dma_wanted() { return apu.dmc_dma && (apu.dmc_playing || apu.implicit_abort); }

// What the bus does for a DMC fetch on a get cycle.
void dmc_fetch() {
  apu.dmc_buffer = apu_test_memory[apu.dmc_addr];
  apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : uint16_t(apu.dmc_addr + 1);
  apu.dmc_have_buffer = 1;
  if (apu.dmc_bytes) apu.dmc_bytes -= 1;
  if (apu.dmc_bytes == 0) {
    if (apu.dmc_loop) {
      apu.dmc_addr = apu.dmc_sample_addr;
      apu.dmc_bytes = apu.dmc_sample_len;
    } else {
      apu.dmc_playing = 0;
      if (apu.dmc_irq_enable) apu.dmc_irq = 1;
    }
  }
  apu.dmc_dma = 0;
  apu.dmc_dma_cooldown = 2;
  apu_test_log.fetches += 1;
  apu_test_log.last_fetch_cycle = hw.cycles;
}

// One DMA cycle without OAM DMA: put cycles are dummy reads; a get cycle
// either serves the halt or fetches.
void dma_cycle() {
  if (!apu.put) {
    if (!apu.dmc_dma_halt) dmc_fetch();
    apu.dmc_dma_halt = 0;
  }
  if (apu.dmc_dma && apu.implicit_abort) apu.implicit_abort = 0;
}

void begin_cycle(bool reading) {
  apu_update_irq();
  if (!reading) return;
  while (dma_wanted()) {
    dma_cycle();
    hw.cycles += 1;
    apu_test_log.stolen += 1;
    apu_step();
    apu_update_irq();
  }
}

void end_cycle() {
  if (apu.dmc_dma) apu.implicit_abort = 0;
  hw.cycles += 1;
  apu_step();
}

}  // namespace

void apu_test_power_on(bool pal) {
  region.pal = pal ? 1 : 0;
  std::memset(&hw, 0, sizeof hw);
  std::memset(&apu_test_log, 0, sizeof apu_test_log);
  apu_reset();
  apu_step();
}

void apu_test_cycle() {
  begin_cycle(true);
  end_cycle();
}

void apu_test_run(uint32_t cycles) {
  for (uint32_t i = 0; i < cycles; i++) apu_test_cycle();
}

void apu_test_write(uint16_t addr, uint8_t value) {
  begin_cycle(false);
  apu_write_register(addr, value);
  end_cycle();
}

uint8_t apu_test_read_status() {
  begin_cycle(true);
  const uint8_t v = apu_read_status();
  end_cycle();
  return v;
}

uint8_t apu_test_read_port(int port) {
  begin_cycle(true);
  const uint8_t v = apu_read_port(port);
  end_cycle();
  return v;
}

uint32_t apu_test_run_until(bool (*done)(), uint32_t limit) {
  for (uint32_t i = 1; i <= limit; i++) {
    apu_test_cycle();
    if (done()) return i;
  }
  return limit + 1;
}
