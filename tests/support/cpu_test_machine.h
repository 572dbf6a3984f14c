// A bare machine for CPU and bus tests: 32 KB of test PRG at $8000-$FFFF,
// the bus observer logging every cycle, and helpers to raise the IRQ and
// NMI inputs at an exact cycle.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct CpuTestCycle {
  char access;       // 'R', 'W', '-' (observer's view; DMA cycles have is_dma)
  uint16_t addr;
  uint8_t value;
  uint8_t data_bus;
  uint8_t is_dma;
  uint8_t dma_halt;
  uint8_t done;
  uint8_t polled;    // the cycle turned a held NMI edge into nmi_pending (poll probe)
  uint8_t put;       // APU put phase when the cycle ended
};

extern uint8_t cpu_test_prg[0x8000];
extern std::vector<CpuTestCycle> cpu_test_log;
// Called after each logged cycle with its index in cpu_test_log.
extern std::function<void(size_t)> cpu_test_on_cycle;
// When set, every cycle re-arms nmi_edge and clears nmi_pending so that
// `polled` shows which cycles poll.
extern bool cpu_test_probe_polls;

// Clears the machine records, maps the test PRG, installs the observer and
// leaves the clock as power-on does (sub-tick 0 done, tick = 1).
void cpu_test_power(bool pal = false, uint8_t align = 0);
// Bytes into RAM (below $2000) or the test PRG ($8000 and up).
void cpu_test_poke(uint16_t addr, std::initializer_list<uint8_t> bytes);
void cpu_test_set_vectors(uint16_t nmi, uint16_t reset, uint16_t irq);
// Drives the CPU's IRQ input the way the APU would report it.
void cpu_test_set_irq(bool level);
// Drives the PPU's NMI output (nmi_enable AND vblank).
void cpu_test_set_nmi_output(bool level);
// Runs one instruction and returns the cycles it logged.
std::vector<CpuTestCycle> cpu_test_step();
// "R8001=42/5" style text of a cycle: access, address, value, poll.
std::string cpu_test_format(const CpuTestCycle& c);
