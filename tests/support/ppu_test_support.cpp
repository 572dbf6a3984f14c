#include "tests/support/ppu_test_support.h"

#include <cstring>
#include <vector>

#include "console/bus.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "runner/png.h"

namespace {
uint8_t g_chr[8192];
bool g_palette_built = false;
}  // namespace

void ppu_test_power(const PpuTestOptions& options) {
  if (!options.keep_cart) {
    std::memset(&cart, 0, sizeof cart);
    std::memset(g_chr, 0, sizeof g_chr);
    cart.chr = g_chr;
    cart.chr_size = sizeof g_chr;
    cart.chr_banks = 8;
    cart.chr_is_ram = 1;
    cart.chr_ram_size = sizeof g_chr;
    for (int i = 0; i < 8; ++i) {
      cart.chr_writable[i] = 1;
      cart.chr_off[i] = uint32_t(i) * 1024;
    }
    cart.mapper = options.mapper;
    cart.mirroring = options.mirroring;
    cart.header.four_screen = options.four_screen;
  }

  std::memset(&region, 0, sizeof region);
  region.pal = options.pal;
  std::memset(&extra_lines, 0, sizeof extra_lines);
  std::memset(&zapper, 0, sizeof zapper);
  std::memset(&run_flags, 0, sizeof run_flags);
  hw.align = options.align;
  hw.tick = 1;
  isolated_call.active = 1;  // register catch-up does nothing: tests step the dots
  ppu_hook_line = 0xFFFF;
  if (!g_palette_built) {
    ppu_build_palette();
    g_palette_built = true;
  }
  ppu_reset();
}

void ppu_test_release_clock() { isolated_call.active = 0; }

uint8_t* ppu_test_chr() { return g_chr; }

void ppu_test_dot() {
  ppu_dot_step();
  ppu_latch_step();
}

void ppu_test_dots(int count) {
  for (int i = 0; i < count; ++i) ppu_test_dot();
}

bool ppu_test_run_to(int line, int dot) {
  for (int i = 0; i < 2 * 341 * 312 + 2; ++i) {
    ppu_dot_step();
    if (ppu.scanline == line && ppu.dot == dot) return true;
    ppu_latch_step();
  }
  return false;
}

void ppu_test_run_frame() {
  ppu_latch_step();
  ppu_test_run_to(241, 1);
}

void ppu_test_write(uint16_t addr, uint8_t value) {
  hw.data_bus = value;
  ppu_write_register(addr, value);
}

uint8_t ppu_test_read(uint16_t addr) { return ppu_read_register(addr); }

void ppu_test_vram_write(uint16_t addr, std::initializer_list<uint8_t> bytes) {
  ppu_test_write(0x2006, uint8_t(addr >> 8));
  ppu_test_write(0x2006, uint8_t(addr));
  ppu_test_dots(6);
  for (uint8_t b : bytes) {
    ppu_test_write(0x2007, b);
    ppu_test_dots(6);
  }
}

void ppu_test_vram_fill(uint16_t addr, uint8_t value, int count) {
  ppu_test_write(0x2006, uint8_t(addr >> 8));
  ppu_test_write(0x2006, uint8_t(addr));
  ppu_test_dots(6);
  for (int i = 0; i < count; ++i) {
    ppu_test_write(0x2007, value);
    ppu_test_dots(6);
  }
}

void ppu_test_chr_tile(int tile, std::initializer_list<uint8_t> sixteen_bytes) {
  int i = 0;
  for (uint8_t b : sixteen_bytes) g_chr[(tile * 16 + i++) & 0x1FFF] = b;
}

uint64_t ppu_test_frame_hash() {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint16_t px : ppu_frame) {
    h = (h ^ (px & 0xFF)) * 0x100000001B3ull;
    h = (h ^ (px >> 8)) * 0x100000001B3ull;
  }
  return h;
}

bool ppu_test_write_png(const std::string& path) {
  std::vector<uint32_t> rgb(PPU_WIDTH * PPU_HEIGHT);
  for (int i = 0; i < PPU_WIDTH * PPU_HEIGHT; ++i) rgb[i] = ppu_palette_rgb[ppu_frame[i] & 0x1FF];
  return png_write_file(path.c_str(), rgb.data(), PPU_WIDTH, PPU_HEIGHT);
}
