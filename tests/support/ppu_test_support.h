// A picture unit on its own for unit tests: an 8 KB CHR-RAM cartridge made in
// memory, power-on at a chosen alignment and region, dot-exact stepping, and
// register access with the sub-tick catch-up switched off so that each test
// decides itself how many dots pass.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

struct PpuTestOptions {
  uint8_t align = 0;
  uint8_t pal = 0;
  uint8_t mirroring = 1;  // vertical
  uint8_t four_screen = 0;
  uint16_t mapper = 0;
  // Keep the cartridge loaded before (a real board); the fields above that
  // describe the blank cartridge are then unused.
  uint8_t keep_cart = 0;
};

// Powers the PPU on with a blank CHR-RAM cartridge. The catch-up of register
// accesses is off until ppu_test_release_clock().
void ppu_test_power(const PpuTestOptions& options = {});
void ppu_test_release_clock();
uint8_t* ppu_test_chr();  // the cartridge's 8 KB of CHR-RAM

// One dot: a dot step followed by its latch step.
void ppu_test_dot();
void ppu_test_dots(int count);
// Steps until the dot step that lands on (line, dot) has run (its latch step
// has not). Gives up after two frames.
bool ppu_test_run_to(int line, int dot);
// Runs to the start of the next vertical blank (line 241, dot 1).
void ppu_test_run_frame();

void ppu_test_write(uint16_t addr, uint8_t value);  // drives the data bus first
uint8_t ppu_test_read(uint16_t addr);
// $2006/$2007 writes with rendering off, letting each write finish.
void ppu_test_vram_write(uint16_t addr, std::initializer_list<uint8_t> bytes);
void ppu_test_vram_fill(uint16_t addr, uint8_t value, int count);
// Sets tile's two planes in CHR (16 bytes at tile x 16).
void ppu_test_chr_tile(int tile, std::initializer_list<uint8_t> sixteen_bytes);

uint64_t ppu_test_frame_hash();
// Writes the frame as PNG through ppu_palette_rgb, for reviewing by eye.
bool ppu_test_write_png(const std::string& path);
