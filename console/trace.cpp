#include "console/trace.h"

#include "console/cpu.h"

uint8_t trace_enabled;
FILE* trace_file;
uint64_t trace_hash;
uint32_t trace_count;
BusTraceState bus_trace;
CpuBusObserver cpu_bus_observer;

void trace_bus_commit(uint8_t done, uint8_t data_bus) {
  const BusTraceState& t = bus_trace;
  char c;
  if (!t.has_access) c = '-';
  else c = t.is_write ? 'W' : 'R';
  if (cpu_bus_observer) {
    BusObserverRecord rec{trace_count, t.addr, t.value, data_bus, c, t.is_dma, t.dma_halt, done};
    cpu_bus_observer(&rec, data_bus);
  }
  const bool halt = t.is_dma && t.dma_halt;
  uint64_t v;
  if (halt) {
    v = 1ull << 49;
  } else {
    if (t.is_dma) c = t.has_access ? (t.is_write ? 'w' : 'r') : 'M';
    v = (uint64_t(uint8_t(c)) << 40) | (uint64_t(t.addr) << 16) | (uint64_t(t.value) << 8) | data_bus;
    if (!t.is_dma) v += uint64_t(done) << 48;
  }
  trace_hash = trace_hash_combine(trace_hash, v);
  if (trace_file) {
    if (halt)
      std::fprintf(trace_file, "%u H (%04X)\n", trace_count, t.addr);
    else
      std::fprintf(trace_file, "%u %c %04X %02X db=%02X%s\n", trace_count, c, t.addr, t.value, data_bus,
                   (!t.is_dma && done) ? " done" : "");
  }
  trace_count += 1;
  bus_trace = BusTraceState{};
}

void trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
  const uint64_t w = (1ull << 48) | (uint64_t(pc) << 32) | (uint64_t(a) << 24) | (uint64_t(x) << 16) |
                     (uint64_t(y) << 8) | s;
  trace_hash = trace_hash_combine(trace_hash_combine(trace_hash, w), p);
  if (trace_file)
    std::fprintf(trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n", trace_count, pc, a, x, y,
                 s, p);
}

void trace_cpu_snapshot(CpuSnapshot* out) {
  out->pc = cpu.pc;
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  out->p = cpu_status_trace();
  out->nmi_pending = cpu.nmi_pending;
  out->irq_pending = cpu.irq_pending;
}
