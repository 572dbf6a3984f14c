// How the runner, the window and save states drive the console: power-on,
// region and extra-scanline settings, the Zapper, timing constants, memory
// views and a side-effect-free peek.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZapperState {
  uint32_t port;
  int32_t x;
  int32_t y;
  uint8_t trigger;
  uint8_t light;
};

// Settings kept for the next power-on.
extern uint8_t region_next;    // 0 NTSC, 1 PAL
extern uint8_t ram_init_mode;  // 0 pattern, 1 zeros, 2 ones

void cpu_power_on_machine(uint8_t align);
// The reset button, pressed between two frames: the next frame starts with
// the CPU's reset sequence (console/machine_reset.cpp says what each unit
// keeps). Whether the PPU sees it follows the console: the front-loading
// NES resets it too, the Famicom (output stage "famicom") does not.
void cpu_press_reset();
bool cpu_reset_reaches_ppu();
bool cpu_set_region(int region);
bool ppu_set_extra_scanlines(int count);
bool cart_allows_extra_scanlines();

bool cpu_set_zapper_port(unsigned port);
void cpu_set_zapper_aim(int x, int y, uint8_t trigger);
void cpu_get_zapper_state(ZapperState* out);
void cpu_zapper_sense_pixel(int x, int y, uint16_t pixel);

double cpu_frame_seconds();
uint64_t cpu_cycles();
const char* cpu_program_name();

uint8_t* cpu_ram();
bool cpu_peek(uint16_t addr, uint8_t* out);

// Memory views: pointers into the live machine, not to be kept across a
// power-on or a state load.
uint8_t* cart_prg_ram(size_t* size);
uint8_t* cart_chr_ram(size_t* size);
uint8_t* ppu_nametable_ram(size_t* size);
uint8_t* ppu_oam();
uint8_t* ppu_palette_ram();
const uint16_t* ppu_frame_indices();
const uint32_t* ppu_frame_rgb();
