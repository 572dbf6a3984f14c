// Inert bus and CPU so other pieces link before the CPU and bus exist.
// The CPU and bus work deletes this file.
#include "console/bus.h"
#include "console/cpu.h"
#include "console/hw.h"

HwState hw;
CpuRegs cpu;
uint8_t opcode_fetch;
void cpu_begin_cycle(uint16_t, uint8_t) {}
void cpu_end_cycle(uint8_t) {}
uint8_t cpu_bus_read(uint16_t) { return 0; }
void cpu_bus_write(uint16_t, uint8_t) {}
void cpu_bus_write_dma(uint16_t, uint8_t) {}
void cpu_advance_subticks(int) {}
bool cpu_irq_line() { return false; }
void cpu_set_nmi_line(uint8_t) {}
uint8_t cpu_read_cycle(uint16_t, uint8_t) { return 0; }
void cpu_write_cycle(uint16_t, uint8_t, uint8_t) {}
