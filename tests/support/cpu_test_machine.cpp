#include "tests/support/cpu_test_machine.h"

#include <cstdio>
#include <cstring>

#include "console/apu.h"
#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/trace.h"

uint8_t cpu_test_prg[0x8000];
std::vector<CpuTestCycle> cpu_test_log;
std::function<void(size_t)> cpu_test_on_cycle;
bool cpu_test_probe_polls;

static void test_observer(const BusObserverRecord* rec, uint8_t data_bus) {
  CpuTestCycle c{};
  c.access = rec->access;
  c.addr = rec->addr;
  c.value = rec->value;
  c.data_bus = data_bus;
  c.is_dma = rec->is_dma;
  c.dma_halt = rec->dma_halt;
  c.done = rec->done;
  c.put = apu.put;
  if (cpu_test_probe_polls) {
    c.polled = cpu.nmi_pending;
    cpu.nmi_pending = 0;
    cpu.nmi_edge = 1;
  }
  cpu_test_log.push_back(c);
  if (cpu_test_on_cycle) cpu_test_on_cycle(cpu_test_log.size() - 1);
}

void cpu_test_power(bool pal, uint8_t align) {
  hw = HwState{};
  cpu = CpuRegs{};
  region = RegionState{};
  extra_lines = ExtraScanlineState{};
  zapper = Zapper{};
  zapper.x = zapper.y = -1;
  run_flags = RunFlags{};
  isolated_call = IsolatedCallLimit{};
  std::memset(ram_watch_map, 0, sizeof ram_watch_map);
  ppu_reset();
  apu_reset();
  apu.irq_inhibit = 1;
  region.pal = pal ? 1 : 0;
  region.phase = pal ? uint8_t(align % 5) : 0;
  hw.align = uint8_t(align & 3);
  std::memset(cpu_test_prg, 0xEA, sizeof cpu_test_prg);
  cart.prg = cpu_test_prg;
  for (int i = 0; i < 8; ++i) cart.prg_off[i] = uint32_t(i) * 0x1000u;
  cart.mapper = 0;
  cart.has_m2 = 0;
  cart.is_fds = 0;
  trace_enabled = 1;
  trace_file = nullptr;
  trace_hash = 0;
  trace_count = 0;
  bus_trace = BusTraceState{};
  cpu_bus_observer = test_observer;
  cpu_test_log.clear();
  cpu_test_on_cycle = nullptr;
  cpu_test_probe_polls = false;
  hw.tick = 1;
}

void cpu_test_poke(uint16_t addr, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (addr < 0x2000) hw.ram[addr & 0x7FF] = b;
    else if (addr >= 0x8000) cpu_test_prg[addr - 0x8000] = b;
    addr = uint16_t(addr + 1);
  }
}

void cpu_test_set_vectors(uint16_t nmi, uint16_t reset, uint16_t irq) {
  cpu_test_poke(0xFFFA, {uint8_t(nmi), uint8_t(nmi >> 8), uint8_t(reset), uint8_t(reset >> 8), uint8_t(irq),
                         uint8_t(irq >> 8)});
}

void cpu_test_set_irq(bool level) {
  // The APU recomputes the line at the IRQ sub-tick from its sources; the
  // DMC flag is one it keeps as it finds it.
  apu.dmc_irq = level ? 1 : 0;
  hw.irq_line = level ? 1 : 0;
}

void cpu_test_set_nmi_output(bool level) {
  ppu.nmi_enable = level ? 1 : 0;
  ppu.vblank = level ? 1 : 0;
}

std::vector<CpuTestCycle> cpu_test_step() {
  const size_t start = cpu_test_log.size();
  cpu_step();
  return std::vector<CpuTestCycle>(cpu_test_log.begin() + long(start), cpu_test_log.end());
}

std::string cpu_test_format(const CpuTestCycle& c) {
  char buf[32];
  const char a = c.is_dma ? (c.dma_halt ? 'H' : char(c.access | 0x20)) : c.access;
  std::snprintf(buf, sizeof buf, "%c%04X=%02X/%u", a, c.addr, c.value,
                unsigned((c.polled ? 1 : 0) | (c.done ? 4 : 0)));
  return buf;
}
