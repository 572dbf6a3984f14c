// Native code: the game's PRG ROM translated ahead of time into C++
// functions, one per 1 KB quarter of each 4 KB page in each CPU window where
// code was found, plus the table that finds them. Generated code drives the
// same bus cycles as the interpreter through the two fetch entry points here
// and the CPU's cycle operations, so a native run is cycle for cycle the run
// the interpreter would make.
//
// The constants and tables below come from the generator's output for a game
// build, or from native_none.cpp (all rows empty) in the generic build. Both
// define exactly the same symbols.
#pragma once
#include <cstdint>

#include "console/bus.h"
#include "console/cpu.h"
#include "console/speed_paths.h"

// A compiled RAM view; only pointers to it live here.
struct RamView;

// A declared mod hook site: the routine's CPU address, the length of its
// first bytes and their CRC-32.
struct HookSite {
  const char* name;  // null: matched by address only
  uint16_t address;
  uint8_t length;    // at most 16
  uint32_t crc32;
};

using NativeQuarterFn = void (*)();

// One per (4 KB PRG page, CPU window). The same page mapped in two windows
// has two rows: its code was translated for each window's own addresses.
struct NativeEntryRow {
  const uint8_t* bitmap;             // 512 bytes, bit (o & 7) of byte (o >> 3); null: no code
  const NativeQuarterFn* functions;  // 4 entries by (o >> 10); null entries for empty quarters
};

// The entry table has a slot for every 4 KB page of the translated PRG ROM,
// whatever its size: native_entry_table[page] points at that page's eight
// rows (index: the CPU window, (pc >> 12) & 7), or is null when none of its
// windows holds translated code. Only pages with code cost rows, so a large
// cartridge pays a pointer per page, not a row per page and window.

extern const uint32_t native_prg_hash;
extern const uint32_t native_meta_hash;
extern const uint32_t native_bios_crc;
extern const uint8_t native_console;  // 0 board default, 1 "nes", 2 "famicom"
extern const RamView* const native_views[];
extern const uint32_t native_view_count;
extern const HookSite native_hook_sites[];
extern const uint32_t native_hook_site_count;
extern const uint32_t native_entry_page_count;  // slots in native_entry_table
extern const NativeEntryRow* const native_entry_table[];

// Build texts: null in a build without them (the generic build has no game
// name either).
extern const char* const native_game_name;
extern const char* const native_window_title;
extern const char* const native_default_rom;
extern const char* const native_toml_bios_path;
extern const char* const native_toml_hle_words;

// Every set bitmap bit has a case in its quarter's function, and every
// function's cases are set in the bitmap. Writes the first fault into msg.
bool native_self_check(char* msg, uint32_t msg_size);

// The row of (page, window), or null when the table has none there.
const NativeEntryRow* native_entry_row(uint32_t page, uint32_t window);

bool native_is_entry(uint16_t pc);
void native_dispatch();

// The opcode fetch of a translated instruction; true when a reset, NMI or
// IRQ is pending and the instruction must give way to the interrupt.
bool native_opcode_fetch_full(uint16_t pc, uint8_t opcode);
inline __attribute__((always_inline)) bool native_opcode_fetch(uint16_t pc, uint8_t opcode) {
  // A calm cycle (console/bus_calm.h) drives the compiled byte itself: no
  // read override or snoop is in force while the bus runs calm.
  if (__builtin_expect(bus_calm_left != 0, 1)) {
    bus_calm_cycle(pc, 1);
    bus_calm_drive(opcode);
    return (cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending) != 0;
  }
  return native_opcode_fetch_full(pc, opcode);
}
// One read of an instruction-stream byte whose value is compiled in; poll
// bits as for cpu_read_cycle. Returns the bus byte (a PRG read override may
// replace the compiled one).
uint8_t native_operand_fetch_full(uint16_t addr, uint8_t byte, uint32_t poll);
inline __attribute__((always_inline)) uint8_t native_operand_fetch(uint16_t addr, uint8_t byte, uint32_t poll) {
  if (__builtin_expect(bus_calm_left != 0, 1)) {
    bus_calm_cycle(addr, 1);
    if (poll & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(uint8_t(poll));
    bus_calm_drive(byte);
    return byte;
  }
  return native_operand_fetch_full(addr, byte, poll);
}

// A whole translated instruction in calm cycles: the generator emits this
// form for instructions whose accesses are all CPU RAM or program ROM. It
// runs when the grant still covers all `cycles` and no interrupt waits at
// the opcode fetch; the instruction then checks the grant once, takes its
// cycles in one step and leaves the bus record its last cycle leaves. The
// lines cannot move inside a calm stretch, so the interrupt poll of any of
// its cycles finds what the last one would.
inline __attribute__((always_inline)) bool native_calm(uint32_t cycles) {
  return bus_calm_left >= cycles && !(cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending);
}
inline __attribute__((always_inline)) void native_calm_take(uint32_t cycles) {
  if (__builtin_expect(SpeedFaults::native_calm, 0)) {
    SpeedFaults::native_calm = 0;
    cycles -= 1;
  }
  bus_calm_left -= cycles;
  hw.cycles += cycles;
  ++SpeedCounters::native_calm_instructions;
}
// A loop whose every pass reads only CPU RAM and program ROM and leaves the
// registers as it found them: while the bus runs calm nothing but the CPU
// can change those bytes and the lines stay where they are, so every further
// pass is the same pass. Once a pass has come back to the loop's branch
// with no interrupt waiting (native_calm_loop_ok) and a check pass changed
// nothing, the generated code takes as many whole passes of `cycles` as
// the grant still covers in one step; each ends with the same last cycle,
// whose bus record is already in place.
inline __attribute__((always_inline)) bool native_calm_loop_ok() {
  return !cpu_ram_read_hook && !(cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending);
}
inline __attribute__((always_inline)) void native_calm_skip(uint32_t cycles, uint32_t instructions) {
  const uint32_t k = bus_calm_left / cycles;
  uint32_t spent = k * cycles;
  if (__builtin_expect(SpeedFaults::native_calm_loop, 0) && k) {
    SpeedFaults::native_calm_loop = 0;
    spent -= 1;
  }
  bus_calm_left -= spent;
  hw.cycles += spent;
  SpeedCounters::native_calm_instructions += uint64_t(k) * instructions;
  SpeedCounters::native_calm_loop_passes += k;
}

// A loop polling $2002 (bus_status_poll_take, console/bus.cpp) whose passes
// of `cycles` may be taken several at once: the grant covers one and no
// interrupt waits. The generated code then leaves the registers as the
// passes taken leave them, and native_status_poll_done their last cycle's
// bus record and poll.
inline __attribute__((always_inline)) bool native_status_poll_ok(uint32_t cycles) {
  return bus_calm_left >= cycles && native_calm_loop_ok();
}
void native_status_poll_done(uint32_t passes, uint32_t instructions, uint16_t addr, uint8_t v);

// Called first on the per-cycle path of an instruction that also has a
// whole-instruction calm form. That path runs only where a grant ends, an
// interrupt waits or an access reaches a device, so it is marked rare: the
// compiler then moves it out of the function's hot code, and the calm forms
// of a function lie close together instead of spread over the per-cycle
// code of every instruction. The call itself does nothing.
__attribute__((cold, noinline)) void native_slow_path();

// The bus as the instruction's last cycle leaves it: its address, a read or
// a write of `v`. The opcode fetch before it drove the data bus, and a write
// does not change that.
inline __attribute__((always_inline)) void native_calm_last(uint16_t addr, uint8_t reading, uint8_t v) {
  hw.cpu_addr = addr;
  hw.cpu_reading = reading;
  hw.data_driven = 1;
  hw.internal_bus = hw.data_bus = v;
}

// The per-cycle form of the translated instruction at pc with its compiled
// opcode and the two bytes after it (exec/native_cycles.cpp): the opcode
// fetch and every further cycle, with the interrupt sequence when one waits
// at the fetch. Returns NATIVE_LEAVE when the generated function must return
// with cpu.pc as it now stands (an interrupt was taken, or the instruction
// is a jump, call or return); else the effective address of a store or
// read-modify-write (0 for other instructions), and the function goes on at
// the next instruction.
constexpr uint32_t NATIVE_LEAVE = 0x10000;
uint32_t native_per_cycle(uint16_t pc, uint8_t opcode, uint8_t b1, uint8_t b2);
// The same for a branch; b3 is the compiled byte of the read a taken branch
// makes when it crosses a page. A taken branch returns NATIVE_LEAVE with
// cpu.pc at its target; one not taken returns 0.
uint32_t native_per_cycle_branch(uint16_t pc, uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3);

// The end of a whole-instruction calm form: native_calm_take (cycles), the
// full interrupt poll of the last cycle, and native_calm_last (addr,
// reading, v). One call instead of their code in line after every
// instruction: the compiler's time per translated instruction is mostly
// these few lines, and the call costs the run little beside the cycles it
// accounts for.
void native_calm_end(uint32_t cycles, uint16_t addr, uint8_t reading, uint8_t v);

// The rest of a taken branch whose offset byte came back different from the
// compiled one (a PRG read override): the remaining cycles read the stream
// through the cartridge, then PC = the branch target.
void native_branch_rest(uint16_t pc, uint8_t offset);

inline void native_zn(uint8_t v) {
  cpu.z = v == 0;
  cpu.n = v >> 7;
}
inline void native_compare(uint8_t r, uint8_t v) {
  cpu.c = r >= v;
  native_zn(uint8_t(r - v));
}
// The data byte of a read-class instruction, after the RAM-read hook.
inline uint8_t native_read_hook(uint16_t instr, uint16_t ea, uint8_t v) {
  if (cpu_ram_read_hook && ea < 0x2000) return cpu_apply_ram_read_hook(instr, ea, v);
  return v;
}
