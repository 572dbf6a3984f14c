// The 6502 register record and the interpreter's entry points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/hw.h"

struct CpuRegs {
  uint16_t pc;
  uint8_t a, x, y, s;
  uint8_t c, z, i, d, v, n;  // status flags, one byte each, 0 or 1
  uint8_t nmi_line;
  uint8_t nmi_edge;
  uint8_t nmi_pending;
  uint8_t irq_pending;
  uint8_t reset_pending;
  uint8_t jammed;
  uint8_t reset_at_frame_start;
  uint8_t reserved;
};
static_assert(sizeof(CpuRegs) == 20, "CPU section is 20 bytes");

extern CpuRegs cpu;

// Poll argument bits of the cycle operations. Values in use: 0 inner
// cycles, 5 the last cycle, and for taken branches 1 on the operand, 4 on
// the same-page dummy read, 0 then 6 when a page is crossed. Generated
// native code follows its own per-opcode table, which carries these same
// branch values rather than a plain 0/5 split.
enum : uint8_t {
  CPU_POLL_FULL = 1,  // full interrupt poll
  CPU_POLL_KEEP = 2,  // poll that keeps an IRQ already pending
  CPU_POLL_LAST = 4,  // last cycle of the instruction
};

void cpu_power_on_registers();
void cpu_perform_reset();
// One instruction, or with cpu_step_run set, a stretch of them for the frame
// runner's interpreter-only loop: after an instruction whose cycles were all
// calm and that ran nothing else (no device, interrupt sequence, jam or
// hook; a PPU port write owed inside the grant moves none of that), so that
// no bank, run flag or hook can have moved, cpu_step goes on to the next one
// if that one's opcode lies in program ROM (in ExRAM, for a stretch begun
// there) and the one just run did not jump to itself. Every
// instruction but the last it ran is then one from the window the stretch
// began in with nothing for the runner to do after it; the last one's
// address and first cycle are left in the record, for the runner to count
// and look at as it does after a single step.
struct CpuStepRun {
  uint64_t start;  // hw.cycles as the last instruction began
  uint16_t pc;     // its address
};
extern CpuStepRun* cpu_step_run;
void cpu_step();
void cpu_jam_cycle();
void cpu_interrupt_sequence(uint8_t is_brk);
void cpu_set_nmi_line(uint8_t level);
// The cycle operations in full: every bus cycle the calm form below does not
// take.
uint8_t cpu_read_cycle_full(uint16_t addr, uint8_t poll);
void cpu_write_cycle_full(uint16_t addr, uint8_t value, uint8_t poll);
// cpu_write_cycle_full for a write that is not a calm port write
// (bus_calm_port_write): begun, made and ended on the bus.
void cpu_write_cycle_bus(uint16_t addr, uint8_t value, uint8_t poll);
uint8_t cpu_adc(uint8_t value);
uint8_t cpu_sbc(uint8_t value);
void cpu_set_status(uint8_t p);
uint8_t cpu_apply_ram_read_hook(uint16_t instr_addr, uint16_t addr, uint8_t value);

using CpuRamReadHook = uint8_t (*)(uint16_t instr_addr, uint16_t ram_offset, uint8_t value);
using CpuAfterRtsHook = void (*)();
extern CpuRamReadHook cpu_ram_read_hook;
extern CpuAfterRtsHook cpu_after_rts_hook;

// The interrupt poll of a cycle, after its sub-ticks and before its access.
// Bit 1 alone keeps an IRQ that is already pending.
inline __attribute__((always_inline)) void cpu_poll(uint8_t poll) {
  if ((poll & (CPU_POLL_FULL | CPU_POLL_KEEP)) && cpu.nmi_edge) cpu.nmi_pending = 1;
  if ((poll & CPU_POLL_FULL) || ((poll & CPU_POLL_KEEP) && !cpu.irq_pending))
    cpu.irq_pending = uint8_t(hw.irq_line && !cpu.i);
}

// P as pushed: N V 1 B D I Z C.
inline uint8_t cpu_status_push(uint8_t b) {
  return uint8_t((cpu.n << 7) | (cpu.v << 6) | 0x20 | (b << 4) | (cpu.d << 3) | (cpu.i << 2) | (cpu.z << 1) | cpu.c);
}
// P as traces and snapshots show it: N V 0 0 D I Z C.
inline uint8_t cpu_status_trace() {
  return uint8_t((cpu.n << 7) | (cpu.v << 6) | (cpu.d << 3) | (cpu.i << 2) | (cpu.z << 1) | cpu.c);
}

// The cycle operations: one CPU bus cycle with its interrupt poll. A RAM or
// program-ROM access while the bus runs calm (console/bus_calm.h) costs a few
// instructions here; every other cycle goes the full way.
#include "console/bus_calm.h"

inline __attribute__((always_inline)) uint8_t cpu_read_cycle(uint16_t addr, uint8_t poll) {
  uint8_t v;
  if (__builtin_expect(bus_calm_left != 0, 1) && bus_calm_peek(addr, &v)) {
    bus_calm_cycle(addr, 1);
    if (poll & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(poll);
    bus_calm_drive(v);
    return v;
  }
  return cpu_read_cycle_full(addr, poll);
}

// A write to CPU RAM that no watch hook looks at is calm; the data bus keeps
// the value as for any write.
inline __attribute__((always_inline)) void cpu_write_cycle(uint16_t addr, uint8_t value, uint8_t poll) {
  if (__builtin_expect(bus_calm_left != 0, 1) && addr < 0x2000 && !ram_watch_map[addr & 0x7FF]) {
    bus_calm_cycle(addr, 0);
    if (poll & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
    hw.ram[addr & 0x7FF] = value;
    hw.data_bus = hw.internal_bus = value;
    return;
  }
  cpu_write_cycle_full(addr, value, poll);
}
