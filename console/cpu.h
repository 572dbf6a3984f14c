// The 6502 register record and the interpreter's entry points.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Poll argument bits of the cycle operations.
enum : uint8_t {
  CPU_POLL_FULL = 1,  // full interrupt poll
  CPU_POLL_KEEP = 2,  // poll that keeps an IRQ already pending
  CPU_POLL_LAST = 4,  // last cycle of the instruction
};

void cpu_power_on_registers();
void cpu_perform_reset();
void cpu_step();
void cpu_jam_cycle();
void cpu_interrupt_sequence(uint8_t is_brk);
void cpu_set_nmi_line(uint8_t level);
uint8_t cpu_read_cycle(uint16_t addr, uint8_t poll);
void cpu_write_cycle(uint16_t addr, uint8_t value, uint8_t poll);
uint8_t cpu_adc(uint8_t value);
uint8_t cpu_sbc(uint8_t value);
void cpu_set_status(uint8_t p);
uint8_t cpu_apply_ram_read_hook(uint16_t instr_addr, uint16_t addr, uint8_t value);

using CpuRamReadHook = uint8_t (*)(uint16_t instr_addr, uint16_t ram_offset, uint8_t value);
using CpuAfterRtsHook = void (*)();
extern CpuRamReadHook cpu_ram_read_hook;
extern CpuAfterRtsHook cpu_after_rts_hook;
