// The bus and clock record: master-clock position, CPU/PPU alignment, cycle
// counter, bus latches and the 2 KB of CPU RAM. Saved whole as the "HW  "
// section of a save state, so its layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

struct HwState {
  uint8_t tick;          // next master-clock sub-tick of the current CPU cycle
  uint8_t align;         // NTSC CPU/PPU alignment 0..3
  uint8_t reserved0[6];
  uint64_t cycles;       // CPU cycles completed since power-on
  uint16_t cpu_addr;     // address of the CPU's current bus cycle
  uint8_t cpu_reading;   // current cycle is a read or an opcode fetch
  uint8_t data_bus;      // external data bus (open-bus latch)
  uint8_t internal_bus;  // CPU internal data latch
  uint8_t data_driven;   // the last read was answered by a device
  uint8_t irq_line;      // CPU IRQ input level
  uint8_t ram[2048];
  uint8_t reserved1;
};
static_assert(sizeof(HwState) == 2072, "HW section is 2072 bytes");
static_assert(offsetof(HwState, cycles) == 8);
static_assert(offsetof(HwState, cpu_addr) == 16);
static_assert(offsetof(HwState, irq_line) == 22);
static_assert(offsetof(HwState, ram) == 23);

extern HwState hw;
