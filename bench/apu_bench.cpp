// Cost of one APU step (one CPU cycle) with audio output off and on, with
// every channel playing and a looping DMC sample. Measures, never asserts.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "console/apu.h"
#include "console/hw.h"
#include "console/machine_state.h"

namespace {

// Serves a DMC request the moment it is made, as the bus would (minus the
// stolen cycles, which are not the APU's cost).
inline void serve_dmc() {
  if (!apu.dmc_dma || !(apu.dmc_playing || apu.implicit_abort)) return;
  apu.dmc_buffer = uint8_t(apu.dmc_addr * 13);
  apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : uint16_t(apu.dmc_addr + 1);
  apu.dmc_have_buffer = 1;
  if (apu.dmc_bytes && --apu.dmc_bytes == 0) {
    apu.dmc_addr = apu.dmc_sample_addr;
    apu.dmc_bytes = apu.dmc_sample_len;
  }
  apu.dmc_dma = 0;
  apu.dmc_dma_halt = 0;
  apu.implicit_abort = 0;
  apu.dmc_dma_cooldown = 2;
}

void start_sound() {
  region.pal = 0;
  apu_reset();
  apu_step();
  const uint16_t regs[][2] = {{0x4015, 0x1F}, {0x4017, 0x00}, {0x4000, 0xBF}, {0x4001, 0x9A}, {0x4002, 0xFD},
                              {0x4003, 0x08}, {0x4004, 0x46}, {0x4006, 0x7F}, {0x4007, 0x09}, {0x4008, 0xFF},
                              {0x400A, 0x7E}, {0x400B, 0x08}, {0x400C, 0x33}, {0x400E, 0x05}, {0x400F, 0x08},
                              {0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0xFF}, {0x4015, 0x1F}};
  for (const auto& r : regs) apu_write_register(r[0], uint8_t(r[1]));
}

double ns_per_step(int rate, uint64_t steps) {
  apu_set_output_rate(rate);
  start_sound();
  int16_t drain[4096];
  const auto t0 = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < steps; i++) {
    apu_step();
    apu_update_irq();
    serve_dmc();
    // Keep the length counters and the sound going.
    if ((i & 0x3FFFF) == 0) {
      apu_write_register(0x4003, 0x08);
      apu_write_register(0x4007, 0x09);
      apu_write_register(0x400B, 0x08);
      apu_write_register(0x400F, 0x08);
      while (apu_read_samples(drain, 4096) > 0) {
      }
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(steps);
}

}  // namespace

int main() {
  const uint64_t steps = 50'000'000;  // about 28 s of NTSC machine time
  const double cycles_per_second = 1789772.6666666667;
  for (int rate : {0, 48000}) {
    const double ns = ns_per_step(rate, steps);
    std::printf("apu_step, output %-9s %6.2f ns/cycle, %7.1f x real time\n",
                rate ? "on 48 kHz" : "off", ns, 1e9 / ns / cycles_per_second);
  }
  return 0;
}
