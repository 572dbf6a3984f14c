// The native-code runtime: table lookup, the dispatch loop and the two
// instruction-stream fetches that generated code uses.
#include "exec/native.h"

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/machine_state.h"
#include "console/trace.h"
#include "exec/run.h"

// The row that covers pc under the current bank layout, or null. The tests
// run in this order because the later ones are only meaningful when the
// earlier ones hold (a RAM or open-bus window has no page number).
static inline const NativeEntryRow* entry_row(uint16_t pc) {
  if (!cart_is_prg_rom(pc)) return nullptr;
  if (!cart_native_banking_ok()) return nullptr;
  const uint32_t page = cart_prg_bank_at(pc);
  if (page >= native_entry_page_count) return nullptr;
  const NativeEntryRow* rows = native_entry_table[page];
  if (!rows) return nullptr;
  const NativeEntryRow* row = &rows[(pc >> 12) & 7];
  if (!row->bitmap) return nullptr;
  const uint32_t o = pc & 0xFFFu;
  if (!((row->bitmap[o >> 3] >> (o & 7)) & 1)) return nullptr;
  return row;
}

const NativeEntryRow* native_entry_row(uint32_t page, uint32_t window) {
  if (page >= native_entry_page_count || window > 7 || !native_entry_table[page]) return nullptr;
  const NativeEntryRow* row = &native_entry_table[page][window];
  return row->bitmap ? row : nullptr;
}

bool native_is_entry(uint16_t pc) { return entry_row(pc) != nullptr; }

void native_dispatch() {
  if (run_flags.leave_run) return;
  for (;;) {
    if (native_stop || cpu.jammed) return;
    const NativeEntryRow* row = entry_row(cpu.pc);
    if (!row) return;
    const NativeQuarterFn fn = row->functions[(cpu.pc & 0xFFFu) >> 10];
    if (!fn) return;
    fn();
    if (run_flags.leave_run) return;
  }
}

bool native_opcode_fetch_full(uint16_t pc, uint8_t opcode) {
  cpu_begin_cycle(pc, CPU_CYCLE_FETCH);
  if (trace_enabled) trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_status_trace());
  cpu_bus_read_compiled(pc, opcode);
  cpu_end_cycle(0);
  return (cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending) != 0;
}

uint8_t native_operand_fetch_full(uint16_t addr, uint8_t byte, uint32_t poll) {
  cpu_begin_cycle(addr, CPU_CYCLE_READ);
  if (poll & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(uint8_t(poll));
  const uint8_t v = cpu_bus_read_compiled(addr, byte);
  cpu_end_cycle(uint8_t((poll >> 2) & 1));
  return v;
}

void native_branch_rest(uint16_t pc, uint8_t offset) {
  const uint16_t next = uint16_t(pc + 2);
  const uint16_t target = uint16_t(next + int8_t(offset));
  if (!((next ^ target) & 0xFF00)) {
    cpu_read_cycle(next, CPU_POLL_LAST);
  } else {
    cpu_read_cycle(next, 0);
    cpu_read_cycle(uint16_t((next & 0xFF00) | (target & 0xFF)), CPU_POLL_KEEP | CPU_POLL_LAST);
  }
  cpu.pc = target;
}

void native_calm_end(uint32_t cycles, uint16_t addr, uint8_t reading, uint8_t v) {
  native_calm_take(cycles);
  cpu_poll(CPU_POLL_FULL);
  native_calm_last(addr, reading, v);
}

void native_status_poll_done(uint32_t passes, uint32_t instructions, uint16_t addr, uint8_t v) {
  SpeedCounters::native_calm_instructions += uint64_t(passes) * instructions;
  cpu_poll(CPU_POLL_FULL);
  native_calm_last(addr, 1, v);
}

void native_slow_path() {
  // A call with an effect the compiler cannot see through, so that it is
  // neither folded away nor taken for a pure function.
  asm volatile("");
}
