// Frames per second of the picture unit alone: dot and latch steps driven in
// a loop, once with rendering on (background and sprites) and once with
// rendering off (the quiet path). Measures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/bus.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"

namespace {

uint8_t chr[8192];

void power(uint8_t mask) {
  std::memset(&cart, 0, sizeof cart);
  for (int i = 0; i < 8192; ++i) chr[i] = uint8_t(i * 37 + (i >> 5));
  cart.chr = chr;
  cart.chr_size = sizeof chr;
  cart.chr_is_ram = 1;
  for (int i = 0; i < 8; ++i) cart.chr_off[i] = uint32_t(i) * 1024, cart.chr_writable[i] = 1;
  cart.mirroring = 1;
  hw.align = 0;
  isolated_call.active = 1;  // no CPU around: register catch-up does nothing
  ppu_build_palette();
  ppu_reset();
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = uint8_t(i * 7);
  for (int i = 0; i < 256; ++i) ppu.oam[i] = uint8_t(i * 13 + 5);
  hw.data_bus = mask;
  ppu_write_register(0x2001, mask);
}

double frames_per_second(uint8_t mask, int frames) {
  power(mask);
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    run_flags.frame_done = 0;
    while (!run_flags.frame_done) {
      ppu_dot_step();
      ppu_latch_step();
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return frames / took.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  const double on = frames_per_second(0x1E, frames);
  const double off = frames_per_second(0x00, frames);
  std::printf("ppu rendering on : %8.1f frames/s (%6.1f M dots/s)\n", on, on * 89342 / 1e6);
  std::printf("ppu rendering off: %8.1f frames/s (%6.1f M dots/s)\n", off, off * 89342 / 1e6);
  return 0;
}
