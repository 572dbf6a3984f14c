// The 2A03's 6502: registers, cycle operations with their interrupt polls,
// the interrupt sequence, power-on and reset. The opcode interpreter itself
// lives in cpu_step.cpp.
#include "console/cpu.h"

#include "console/bus.h"
#include "console/hw.h"

CpuRegs cpu;
CpuRamReadHook cpu_ram_read_hook;
CpuAfterRtsHook cpu_after_rts_hook;

void cpu_power_on_registers() {
  cpu = CpuRegs{};
  cpu.reset_pending = 1;
  cpu.reset_at_frame_start = 1;
}

void cpu_perform_reset() {
  cpu.reset_at_frame_start = 0;
  cpu_begin_cycle(0x0000, CPU_CYCLE_IDLE);
  cpu_end_cycle(0);
  cpu_interrupt_sequence(0);
}

void cpu_set_nmi_line(uint8_t level) {
  if (level && !cpu.nmi_line) cpu.nmi_edge = 1;
  cpu.nmi_line = level;
}

uint8_t cpu_read_cycle_full(uint16_t addr, uint8_t poll) {
  cpu_begin_cycle(addr, CPU_CYCLE_READ);
  if (poll & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(poll);
  const uint8_t v = cpu_bus_read(addr);
  cpu_end_cycle(uint8_t((poll >> 2) & 1));
  return v;
}

void cpu_write_cycle_full(uint16_t addr, uint8_t value, uint8_t poll) {
  if (bus_calm_left && (addr & 0xE000) == 0x2000 && bus_calm_port_write(addr, value)) {
    if (poll & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
    return;
  }
  cpu_write_cycle_bus(addr, value, poll);
}

void cpu_write_cycle_bus(uint16_t addr, uint8_t value, uint8_t poll) {
  cpu_begin_cycle(addr, CPU_CYCLE_WRITE);
  if (poll & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
  cpu_bus_write(addr, value);
  cpu_end_cycle(uint8_t((poll >> 2) & 1));
}

void cpu_jam_cycle() { cpu_read_cycle(0xFFFF, 0); }

uint8_t cpu_adc(uint8_t value) {
  const uint8_t a = cpu.a;
  const unsigned sum = unsigned(a) + value + cpu.c;
  const uint8_t r = uint8_t(sum);
  cpu.c = sum > 0xFF;
  cpu.v = uint8_t((((r ^ a) & ~(value ^ a)) >> 7) & 1);
  cpu.a = r;
  cpu.z = r == 0;
  cpu.n = r >> 7;
  return cpu.v;
}

uint8_t cpu_sbc(uint8_t value) {
  const uint8_t a = cpu.a;
  const int r = int(a) - int(value) - int(1 - cpu.c);
  const uint8_t lo = uint8_t(r);
  cpu.c = r >= 0;
  cpu.v = uint8_t((((r ^ a) & (a ^ value)) >> 7) & 1);
  cpu.a = lo;
  cpu.z = lo == 0;
  cpu.n = lo >> 7;
  return cpu.c;
}

void cpu_set_status(uint8_t p) {
  cpu.c = p & 1;
  cpu.z = (p >> 1) & 1;
  cpu.i = (p >> 2) & 1;
  cpu.d = (p >> 3) & 1;
  cpu.v = (p >> 6) & 1;
  cpu.n = (p >> 7) & 1;
}

uint8_t cpu_apply_ram_read_hook(uint16_t instr_addr, uint16_t addr, uint8_t value) {
  if (addr < 0x2000 && cpu_ram_read_hook) return cpu_ram_read_hook(instr_addr, addr & 0x7FF, value);
  return value;
}

void cpu_interrupt_sequence(uint8_t is_brk) {
  const uint16_t pc = cpu.pc;
  cpu_read_cycle(is_brk ? uint16_t(pc + 1) : pc, 0);
  const uint16_t ret = is_brk ? uint16_t(pc + 2) : pc;
  const uint8_t s = cpu.s;
  if (cpu.reset_pending) {
    // Reset runs the same cycles with the write line held off.
    cpu_read_cycle(uint16_t(0x100 | s), 0);
    cpu_read_cycle(uint16_t(0x100 | uint8_t(s - 1)), 0);
    cpu_read_cycle(uint16_t(0x100 | uint8_t(s - 2)), CPU_POLL_FULL);
  } else {
    cpu_write_cycle(uint16_t(0x100 | s), uint8_t(ret >> 8), 0);
    cpu_write_cycle(uint16_t(0x100 | uint8_t(s - 1)), uint8_t(ret), 0);
    cpu_write_cycle(uint16_t(0x100 | uint8_t(s - 2)), cpu_status_push(is_brk), CPU_POLL_FULL);
  }
  cpu.s = uint8_t(s - 3);
  // An NMI seen up to the push of P takes over the vector, even of a BRK.
  uint16_t vector;
  if (cpu.nmi_pending) {
    vector = 0xFFFA;
    cpu.nmi_edge = 0;
  } else if (cpu.reset_pending) {
    vector = 0xFFFC;
  } else {
    vector = 0xFFFE;
  }
  const uint8_t lo = cpu_read_cycle(vector, 0);
  const uint8_t hi = cpu_read_cycle(uint16_t(vector + 1), CPU_POLL_LAST);
  cpu.nmi_pending = 0;
  cpu.irq_pending = 0;
  cpu.reset_pending = 0;
  cpu.pc = uint16_t(lo | (hi << 8));
  cpu.i = 1;
}
