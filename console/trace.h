// Bus-cycle and instruction traces: the trace hash that the runner's hash
// line carries, the optional per-cycle text log and the optional observer
// that sees every CPU and DMA cycle.
#pragma once
#include <cstdint>
#include <cstdio>

// The first access of the cycle now running; later accesses of the same
// cycle (a register read that reads twice, say) are not recorded.
struct BusTraceState {
  uint8_t has_access;
  uint8_t is_write;
  uint8_t is_dma;
  uint8_t dma_halt;
  uint16_t addr;
  uint8_t value;
};

// What the bus observer is told about one finished cycle.
struct BusObserverRecord {
  uint32_t count;     // trace_count of the cycle
  uint16_t addr;
  uint8_t value;
  uint8_t data_bus;
  char access;        // '-' no access, 'R' read, 'W' write
  uint8_t is_dma;
  uint8_t dma_halt;
  uint8_t done;       // last cycle of an instruction
};
using CpuBusObserver = void (*)(const BusObserverRecord* rec, uint8_t data_bus);

// Register snapshot of the hash line; p is N V 0 0 D I Z C.
struct CpuSnapshot {
  uint16_t pc;
  uint8_t a, x, y, s, p;
  uint8_t nmi_pending;
  uint8_t irq_pending;
};

extern uint8_t trace_enabled;
extern FILE* trace_file;
extern uint64_t trace_hash;
extern uint32_t trace_count;
extern BusTraceState bus_trace;
extern CpuBusObserver cpu_bus_observer;

inline uint64_t trace_hash_combine(uint64_t h, uint64_t v) {
  return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

inline void trace_bus_record(uint16_t addr, uint8_t value, uint8_t is_write) {
  if (bus_trace.has_access) return;
  bus_trace.has_access = 1;
  bus_trace.is_write = is_write;
  bus_trace.addr = addr;
  bus_trace.value = value;
}

inline void trace_bus_mark_dma(uint8_t halt) {
  bus_trace.is_dma = 1;
  bus_trace.dma_halt = halt;
}

void trace_bus_commit(uint8_t done, uint8_t data_bus);
void trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
void trace_cpu_snapshot(CpuSnapshot* out);
