// The loaded cartridge and the board framework. (Placeholder record: the
// cartridge work replaces it whole, keeping these field names.)
#pragma once
#include <cstdint>

struct CartRegs {
  uint8_t irq_out;
};

struct Cartridge {
  uint8_t* prg;
  uint32_t prg_size;
  uint32_t prg_banks;
  uint8_t* chr;
  uint32_t chr_size;
  uint32_t prg_off[8];  // CPU windows $8000..$F000 (bit 31 PRG-RAM, bit 30 open bus)
  uint32_t chr_off[8];
  uint16_t mapper;
  uint8_t mirroring;
  uint8_t has_m2;
  uint8_t is_fds;
  uint8_t prg_ram[131072];
  CartRegs regs;
};
extern Cartridge cart;

constexpr uint32_t PRG_WINDOW_RAM = 0x80000000u;
constexpr uint32_t PRG_WINDOW_OPEN = 0x40000000u;

bool cart_cpu_read(uint16_t addr, uint8_t* value);
void cart_cpu_read_snoop(uint16_t addr, uint8_t value);
void cart_cpu_write(uint16_t addr, uint8_t value);
void cart_m2_clock();
void cart_fds_m2_clock();
bool cart_irq_line();

// PPU-facing and APU-facing board entry points.
uint8_t cart_ppu_pattern_read(uint16_t addr);
uint16_t cart_nametable_page(uint16_t addr);
bool cart_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value);
bool cart_nametable_write(uint16_t addr, uint8_t value);
void cart_ppu_bus_watch(uint16_t addr);
void cart_ppu_read_strobe(uint8_t level);
void cart_ppu_data_read();
double cart_expansion_audio();
bool cart_has_famicom_audio();
