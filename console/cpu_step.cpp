// The opcode interpreter: one instruction per cpu_step, every opcode as its
// exact sequence of bus cycles. Inner cycles poll nothing; the last cycle of
// an instruction polls (5) before the instruction's own flag change, which
// is what gives CLI, SEI and PLP their one-instruction latency.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/cpu_wait.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/trace.h"

uint8_t cpu_every_step_seen = 0;
void (*cpu_ram_loop_passes)(uint16_t at, uint32_t instructions) = nullptr;
CpuStepRun* cpu_step_run = nullptr;

namespace {

// Set by every cycle of an instruction that is not calm and by whatever else
// it calls out to; an instruction that leaves it clear ran no device. Set
// from the start when there is no stretch to go on with (cpu_step_run).
uint8_t step_full;

constexpr uint8_t LAST = CPU_POLL_FULL | CPU_POLL_LAST;  // 5

// The poll is a constant at every use: each value gets its own copy of the
// cycle, with the poll's tests folded away.
template <uint8_t P>
__attribute__((noinline)) uint8_t rd_call(uint16_t a) {
  step_full = 1;
  return cpu_read_cycle(a, P);
}
// The instruction being run: the bytes its calm opcode fetch found, and the
// cycle count as its calm cycles leave it.
//
// The bytes: CPU RAM or the program-ROM window under the opcode, `len` bytes
// from address `lo` at `base`. Its operand reads follow the fetch with
// nothing but calm cycles between, and a calm cycle runs no device, so
// nothing can have moved a bank: an operand read inside the window while the
// bus still runs calm is the read rd() would make, without asking where the
// address lies. A read outside it, or one that is not calm, goes the full
// way and ends the window (that cycle may run a device). len 0: no window.
//
// The count: each calm cycle counts hw.cycles on and bus_calm_left down. In
// those records both would be loaded and stored again every cycle (a store
// to CPU RAM may be a store to either, for all the compiler knows); here the
// cycles count `cycles` on towards `end`, the cycle the grant runs out at,
// and the records get the count when the stretch ends or before anything
// that can look at them is called (calm_book). Only calm cycles run between,
// and none of them reads the records.
struct Code {
  const uint8_t* base;
  uint16_t lo;
  uint16_t len;
  uint64_t cycles;  // hw.cycles as the cycles run so far leave it
  uint64_t end;     // cycles + bus_calm_left
};
// The count so far, written to the records.
inline __attribute__((always_inline)) void calm_book(const Code& c) {
  hw.cycles = c.cycles;
  bus_calm_left = uint32_t(c.end - c.cycles);
}
// After a call that may have run cycles or ended the grant: the records are
// what holds.
inline __attribute__((always_inline)) void calm_take(Code& c) {
  c.cycles = hw.cycles;
  c.end = c.cycles + bus_calm_left;
}
// Whether the grant covers one more cycle.
inline __attribute__((always_inline)) bool calm_room(const Code& c) { return c.cycles != c.end; }
// One calm cycle, as bus_calm_cycle books it.
inline __attribute__((always_inline)) void calm_cycle(Code& c, uint16_t a, uint8_t reading) {
  ++c.cycles;
  hw.cpu_addr = a;
  hw.cpu_reading = reading;
}
// A read that is not calm, or not in the plain places.
template <uint8_t P>
inline __attribute__((always_inline)) uint8_t rd_full(Code& c, uint16_t a) {
  calm_book(c);
  const uint8_t v = rd_call<P>(a);
  calm_take(c);
  return v;
}
// The commonest cycle, a calm read of CPU RAM or program ROM, runs in line
// as cpu_read_cycle runs it; every other read is the call, which asks again
// in full.
template <uint8_t P = 0>
inline __attribute__((always_inline)) uint8_t rd(Code& c, uint16_t a) {
  uint8_t v;
  if (__builtin_expect(calm_room(c), 1) && bus_calm_peek_plain(a, &v)) {
    calm_cycle(c, a, 1);
    if (P & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(P);
    bus_calm_drive(v);
    return v;
  }
  return rd_full<P>(c, a);
}
// A read inside the window also finds the bus record as the cycles before
// it left it: the calm fetch or the operand read before it marked the cycle
// a read with the data driven, so only what changes is written.
template <uint8_t P = 0>
inline __attribute__((always_inline)) uint8_t rd_pc(Code& c, uint16_t a) {
  const uint16_t o = uint16_t(a - c.lo);
  if (o < c.len && __builtin_expect(calm_room(c), 1)) {
    const uint8_t v = c.base[o];
    ++c.cycles;
    hw.cpu_addr = a;
    if (P & (CPU_POLL_FULL | CPU_POLL_KEEP)) cpu_poll(P);
    hw.internal_bus = hw.data_bus = v;
    return v;
  }
  c.len = 0;
  return rd_full<P>(c, a);
}
// The calm opcode fetch from a program-ROM window, CPU RAM or the MMC5's
// ExRAM as RAM, which also marks out the window (a 4 KB ROM window up to
// bus_calm_rom_end, above which nothing is read calm, the 2 KB of RAM or
// the 1 KB of ExRAM); false for any other address (bus_calm_peek may still
// find it). ROM windows start on 4 KB (cart_framework.cpp), so the window's
// bytes run on from cart.prg + w. ExRAM's mode moves only with a write to
// the board, never in a calm cycle, so its window holds as RAM's does.
// fetch_rom is its program-ROM part.
inline __attribute__((always_inline)) bool fetch_rom(uint16_t pc, uint8_t* op, Code* c) {
  if (pc < 0x8000 || pc >= bus_calm_rom_end) return false;
  const uint32_t w = cart.prg_off[(pc >> 12) & 7];
  if (w & (PRG_WINDOW_OPEN | PRG_WINDOW_RAM)) return false;
  const uint32_t lo = pc & 0xF000u;
  c->base = cart.prg + w;
  c->lo = uint16_t(lo);
  const uint32_t room = bus_calm_rom_end - lo;
  c->len = uint16_t(room < 0x1000u ? room : 0x1000u);
  *op = c->base[pc & 0xFFFu];
  return true;
}
inline __attribute__((always_inline)) bool fetch_plain(uint16_t pc, uint8_t* op, Code* c) {
  if (pc >= 0x8000) return fetch_rom(pc, op, c);
  if (pc < 0x2000) {
    c->base = hw.ram;
    c->lo = uint16_t(pc & 0xF800);
    c->len = 0x800;
    *op = hw.ram[pc & 0x7FF];
    return true;
  }
  if (__builtin_expect(bus_calm_peek_exram(pc, op), 0)) {
    c->base = cart.exram;
    c->lo = 0x5C00;
    c->len = 0x400;
    if (__builtin_expect(SpeedFaults::exram_stretch, 0) && cpu_step_run) {
      SpeedFaults::exram_stretch = 0;
      c->base = cart.exram + 1;  // the lock-step check's own fault: the window one byte on
      c->len = 0x3FF;
    }
    return true;
  }
  return false;
}
// The calm opcode fetch's cycle.
inline __attribute__((always_inline)) void calm_fetch(Code& c, uint16_t pc, uint8_t op) {
  calm_cycle(c, pc, 1);
  bus_calm_drive(op);
}

// A PPU port write in a cycle the grant covers, owed there with the grant
// kept (bus_calm_port_write): false, with nothing done, for one that goes
// the full way. It runs nothing a stretch depends on: the MMC5 hears a
// $2000 or $2001 write that keeps its sprite-size and rendering bits, which
// moves no bank, no ExRAM byte, no line and no run flag. So the stretch
// goes on past it, as past a calm cycle.
template <uint8_t P>
__attribute__((noinline)) bool wr_port(uint16_t a, uint8_t v) {
  if (!bus_calm_port_write(a, v)) return false;
  if (P & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
  if (cpu_step_run && !step_full) {
    ++SpeedCounters::port_stretch_writes;
    if (__builtin_expect(SpeedFaults::port_stretch, 0)) {
      SpeedFaults::port_stretch = 0;
      // The lock-step check's own fault: the write's cycle left out of the
      // stretch's count.
      hw.cycles -= 1;
      bus_calm_left += 1;
    }
  }
  return true;
}
// cpu_write_cycle, marking a write that is not calm. A calm port write
// (wr_port) leaves the stretch going.
template <uint8_t P = 0>
inline __attribute__((always_inline)) void wr(Code& c, uint16_t a, uint8_t v) {
  if (__builtin_expect(calm_room(c), 1) && a < 0x2000 && !ram_watch_map[a & 0x7FF]) {
    calm_cycle(c, a, 0);
    if (P & CPU_POLL_FULL) cpu_poll(CPU_POLL_FULL);
    hw.ram[a & 0x7FF] = v;
    hw.data_bus = hw.internal_bus = v;
    return;
  }
  calm_book(c);
  if (calm_room(c) && (a & 0xE000) == 0x2000 && wr_port<P>(a, v)) {
    calm_take(c);
    return;
  }
  step_full = 1;
  cpu_write_cycle_bus(a, v, P);
  calm_take(c);
}
// The read hook's look at a load's byte (cpu_apply_ram_read_hook), with the
// record up to date for it.
inline __attribute__((always_inline)) uint8_t ram_read_hook(Code& c, uint16_t pc, uint16_t ea, uint8_t v) {
  if (__builtin_expect(cpu_ram_read_hook != nullptr, 0) && ea < 0x2000) {
    calm_book(c);
    v = cpu_apply_ram_read_hook(pc, ea, v);
    calm_take(c);
  }
  return v;
}
// Whether a reset, IRQ or NMI sequence stands before the next instruction:
// the three flags lie side by side in the register record, so one load of
// the word they start, with the byte after them masked off, asks for all
// three.
static_assert(offsetof(CpuRegs, irq_pending) == offsetof(CpuRegs, nmi_pending) + 1 &&
                  offsetof(CpuRegs, reset_pending) == offsetof(CpuRegs, nmi_pending) + 2 &&
                  offsetof(CpuRegs, nmi_pending) + 4 <= sizeof(CpuRegs),
              "the pending flags are one word's first three bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word's first byte is its low one");
inline __attribute__((always_inline)) bool cpu_sequence_pending() {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&cpu) + offsetof(CpuRegs, nmi_pending), sizeof w);
  return (w & 0xFFFFFFu) != 0;
}
inline uint16_t stack(uint8_t s) { return uint16_t(0x100 | s); }
inline void set_zn(uint8_t v) {
  cpu.z = v == 0;
  cpu.n = v >> 7;
}

// Address cycles. Each performs every cycle before the final access and
// returns the effective address.
inline __attribute__((always_inline)) uint16_t ea_zp(Code& c, uint16_t pc) { return rd_pc(c, uint16_t(pc + 1)); }
inline __attribute__((always_inline)) uint16_t ea_zpi(Code& c, uint16_t pc, uint8_t idx) {
  const uint8_t zp = rd_pc(c, uint16_t(pc + 1));
  rd(c, zp);
  return uint8_t(zp + idx);
}
inline __attribute__((always_inline)) uint16_t ea_abs(Code& c, uint16_t pc) {
  const uint8_t lo = rd_pc(c, uint16_t(pc + 1));
  const uint8_t hi = rd_pc(c, uint16_t(pc + 2));
  return uint16_t(lo | (hi << 8));
}
// Indexed absolute: the CPU first reads the address before the carry into
// the high byte; reads skip that cycle when no page is crossed.
template <bool ALWAYS>
inline __attribute__((always_inline)) uint16_t ea_absi(Code& c, uint16_t pc, uint8_t idx, uint16_t* base_out = nullptr) {
  const uint16_t base = ea_abs(c, pc);
  const uint16_t ea = uint16_t(base + idx);
  if (ALWAYS || ((base ^ ea) & 0xFF00)) rd(c, uint16_t((base & 0xFF00) | (ea & 0xFF)));
  if (base_out) *base_out = base;
  return ea;
}
inline __attribute__((always_inline)) uint16_t ea_indx(Code& c, uint16_t pc) {
  const uint8_t zp = rd_pc(c, uint16_t(pc + 1));
  rd(c, zp);
  const uint8_t p = uint8_t(zp + cpu.x);
  const uint8_t lo = rd(c, p);
  const uint8_t hi = rd(c, uint8_t(p + 1));
  return uint16_t(lo | (hi << 8));
}
template <bool ALWAYS>
inline __attribute__((always_inline)) uint16_t ea_indy(Code& c, uint16_t pc, uint16_t* base_out = nullptr) {
  const uint8_t zp = rd_pc(c, uint16_t(pc + 1));
  const uint8_t lo = rd(c, zp);
  const uint8_t hi = rd(c, uint8_t(zp + 1));
  const uint16_t base = uint16_t(lo | (hi << 8));
  const uint16_t ea = uint16_t(base + cpu.y);
  if (ALWAYS || ((base ^ ea) & 0xFF00)) rd(c, uint16_t((base & 0xFF00) | (ea & 0xFF)));
  if (base_out) *base_out = base;
  return ea;
}

// Read-class operations.
inline void op_ora(uint8_t v) { set_zn(cpu.a |= v); }
inline void op_and(uint8_t v) { set_zn(cpu.a &= v); }
inline void op_eor(uint8_t v) { set_zn(cpu.a ^= v); }
inline void op_adc(uint8_t v) { cpu_adc(v); }
inline void op_sbc(uint8_t v) { cpu_sbc(v); }
inline void compare(uint8_t r, uint8_t v) {
  cpu.c = r >= v;
  set_zn(uint8_t(r - v));
}
inline void op_cmp(uint8_t v) { compare(cpu.a, v); }
inline void op_cpx(uint8_t v) { compare(cpu.x, v); }
inline void op_cpy(uint8_t v) { compare(cpu.y, v); }
inline void op_lda(uint8_t v) { set_zn(cpu.a = v); }
inline void op_ldx(uint8_t v) { set_zn(cpu.x = v); }
inline void op_ldy(uint8_t v) { set_zn(cpu.y = v); }
inline void op_lax(uint8_t v) { set_zn(cpu.a = cpu.x = v); }
inline void op_las(uint8_t v) { set_zn(cpu.a = cpu.x = cpu.s = uint8_t(v & cpu.s)); }
inline void op_bit(uint8_t v) {
  cpu.z = (cpu.a & v) == 0;
  cpu.v = (v >> 6) & 1;
  cpu.n = v >> 7;
}
inline void op_nop(uint8_t) {}

// Read-modify-write operations: return the new memory value.
inline uint8_t op_asl(uint8_t m) {
  cpu.c = m >> 7;
  const uint8_t r = uint8_t(m << 1);
  set_zn(r);
  return r;
}
inline uint8_t op_lsr(uint8_t m) {
  cpu.c = m & 1;
  const uint8_t r = uint8_t(m >> 1);
  set_zn(r);
  return r;
}
inline uint8_t op_rol(uint8_t m) {
  const uint8_t r = uint8_t((m << 1) | cpu.c);
  cpu.c = m >> 7;
  set_zn(r);
  return r;
}
inline uint8_t op_ror(uint8_t m) {
  const uint8_t r = uint8_t((m >> 1) | (cpu.c << 7));
  cpu.c = m & 1;
  set_zn(r);
  return r;
}
inline uint8_t op_inc(uint8_t m) {
  const uint8_t r = uint8_t(m + 1);
  set_zn(r);
  return r;
}
inline uint8_t op_dec(uint8_t m) {
  const uint8_t r = uint8_t(m - 1);
  set_zn(r);
  return r;
}
inline uint8_t op_slo(uint8_t m) {
  const uint8_t r = op_asl(m);
  op_ora(r);
  return r;
}
inline uint8_t op_rla(uint8_t m) {
  const uint8_t r = op_rol(m);
  op_and(r);
  return r;
}
inline uint8_t op_sre(uint8_t m) {
  const uint8_t r = op_lsr(m);
  op_eor(r);
  return r;
}
inline uint8_t op_rra(uint8_t m) {
  const uint8_t r = op_ror(m);
  cpu_adc(r);
  return r;
}
inline uint8_t op_dcp(uint8_t m) {
  const uint8_t r = uint8_t(m - 1);
  compare(cpu.a, r);
  return r;
}
inline uint8_t op_isc(uint8_t m) {
  const uint8_t r = uint8_t(m + 1);
  cpu_sbc(r);
  return r;
}

// A wait loop of two instructions, a load of A from CPU RAM or a compare of
// A with it and a branch back to it (LDA zp / LDA abs / CMP zp / CMP abs,
// then any branch taken), ended by the branch at `pc` just taken to
// `target` without a page crossing. While the bus runs calm nothing but the
// CPU can change RAM, the lines stay where they are and so do the flags the
// branch tests: once the machine stands as a pass of the loop leaves it (A
// and its N and Z from the byte, or N, Z and C from the compare, the bus
// record of the branch's last cycle, no interrupt waiting nor to be found
// by the polls), every further pass is the same pass, and as many whole
// passes as the grant still covers go in one step (the translated code's
// calm loops do the same, exec/native.h).
// Whether the branch `op` (any of the eight) is taken with the flags given.
inline bool branch_taken(uint8_t op, uint8_t n, uint8_t v, uint8_t c, uint8_t z) {
  const uint8_t flag = (op >> 6) == 0 ? n : (op >> 6) == 1 ? v : (op >> 6) == 2 ? c : z;
  return flag == ((op >> 5) & 1);
}

// A loop polling $2002 ended by the branch at `pc` just taken back to
// `target` on its own page: the read (BIT abs or LDA abs of the register
// or a mirror), maybe an AND #imm, and this branch; or the read, a branch
// out not taken, a DEX, DEY, INX or INY and this BNE. Once a pass has left
// the registers as the byte the reads find makes them, every further pass
// up to the dot where a status bit could move is the same pass
// (bus_status_poll_take), and the passes the grant covers go in one step,
// the counting register counted on; the branch's last cycle left the bus
// record every pass leaves.
void status_poll_skip(uint16_t pc, uint16_t target, uint8_t op) {
  uint8_t lo, hi, ans;
  if (!bus_calm_peek(uint16_t(target + 1), &lo) || !bus_calm_peek(uint16_t(target + 2), &hi)) return;
  if (((lo | hi << 8) & 0xE007) != 0x2002) return;
  const bool bit = op == 0x2C;
  uint16_t at = uint16_t(target + 3);
  uint32_t pass = 4;
  uint8_t mask = 0xFF, b;
  if (!bit && bus_calm_peek(at, &b) && b == 0x29) {
    if (!bus_calm_peek(uint16_t(at + 1), &mask)) return;
    at = uint16_t(at + 2);
    pass += 2;
  }
  if (!bus_calm_peek(at, &b) || (b & 0x1F) != 0x10) return;
  const uint8_t first_branch = b;
  uint8_t count = 0;
  if (at == pc) {
    pass += 3;
  } else {
    uint8_t c, bne;
    if (!bus_calm_peek(uint16_t(at + 2), &c) || !bus_calm_peek(uint16_t(at + 3), &bne) ||
        (c != 0xCA && c != 0x88 && c != 0xE8 && c != 0xC8) || uint16_t(at + 3) != pc || bne != 0xD0)
      return;
    count = c;
    pass += 2 + 2 + 3;
  }
  if (bus_calm_left < pass || !bus_status_poll_answer(&ans)) return;
  // The flags and A the read (and the mask) leave.
  const uint8_t a = bit ? cpu.a : uint8_t(ans & mask);
  const uint8_t n = bit ? ans >> 7 : a >> 7;
  const uint8_t v = bit ? (ans >> 6) & 1 : cpu.v;
  const uint8_t z = bit ? (cpu.a & ans) == 0 : a == 0;
  if (a != cpu.a || v != cpu.v) return;
  uint32_t k;
  if (!count) {
    // The pass just made read that byte, and will branch back again.
    if (n != cpu.n || z != cpu.z || !branch_taken(first_branch, n, v, cpu.c, z)) return;
    k = bus_status_poll_take(pass, 3, UINT32_MAX);
  } else {
    if (branch_taken(first_branch, n, v, cpu.c, z)) return;
    uint8_t& r = (count == 0xCA || count == 0xE8) ? cpu.x : cpu.y;
    const bool down = count == 0xCA || count == 0x88;
    k = bus_status_poll_take(pass, 3, down ? uint8_t(r - 1) : uint8_t(~r));
    if (!k) return;
    r = uint8_t(down ? r - k : r + k);
    cpu.n = r >> 7;
    cpu.z = r == 0;
  }
}

__attribute__((noinline)) void wait_loop_skip(uint16_t pc, uint16_t target) {
  uint8_t op, lo, hi = 0;
  if (cpu_every_step_seen & ~CPU_SEEN_RAM_CODE) return;
  // Code in RAM is counted and logged instruction by instruction
  // (exec/capture_log.h): its passes are told to whoever counts them, in one
  // count where the records fold into one (the loop inside one 1 KB block).
  const bool ram = cart_is_ram_code(target);
  if (ram && ((cpu_every_step_seen & CPU_SEEN_RAM_CODE) || !cpu_ram_loop_passes || ((pc ^ target) & 0xFC00)))
    return;
  if (!bus_calm_peek(target, &op)) return;
  if (op == 0x2C || op == 0xAD) {
    // A $2002 poll in RAM runs pass by pass.
    if (!ram && !cpu_ram_read_hook && !trace_enabled &&
        !((cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending | cpu.nmi_edge) || (hw.irq_line && !cpu.i)))
      status_poll_skip(pc, target, op);
    if (op == 0x2C) return;
  }
  const bool load = op == 0xA5 || op == 0xAD;
  if (!load && op != 0xC5 && op != 0xCD) return;
  if (!bus_calm_peek(uint16_t(target + 1), &lo)) return;
  uint32_t pass;
  if ((op & 0x0F) == 0x05 && uint16_t(target + 2) == pc) {
    pass = 6;
  } else if ((op & 0x0F) == 0x0D && uint16_t(target + 3) == pc && bus_calm_peek(uint16_t(target + 2), &hi) &&
             hi < 0x20) {
    pass = 7;
  } else {
    return;
  }
  const uint8_t m = hw.ram[(lo | (hi << 8)) & 0x7FF];
  const uint8_t r = load ? m : uint8_t(cpu.a - m);
  if ((load ? cpu.a != m : cpu.c != (cpu.a >= m)) || cpu.z != (r == 0) || cpu.n != (r >> 7) ||
      cpu_ram_read_hook || trace_enabled ||
      (cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending | cpu.nmi_edge) || (hw.irq_line && !cpu.i))
    return;
  const uint32_t k = bus_calm_left / pass;
  uint32_t spent = k * pass;
  if (__builtin_expect(SpeedFaults::interp_loop == 1, 0) && k) {
    SpeedFaults::interp_loop = 0;
    spent -= 1;  // the lock-step check's own fault: a cycle short
  }
  bus_calm_left -= spent;
  hw.cycles += spent;
  SpeedCounters::interp_loop_passes += k;
  if (ram && k) cpu_ram_loop_passes(pc, 2 * k);
}

// A delay loop ended by the BNE at `pc` just taken back to `target`, the
// DEX, DEY, INX or INY before it. A pass reads its two opcodes, the byte
// after each and the branch's operand, and moves nothing but the register
// and its N and Z; the branch's last cycle left the bus record every taken
// pass leaves. With no interrupt waiting nor to be found by the polls, the
// passes that branch back again, as many as the grant covers, go in one
// step. When they are all of them, the pass that falls through goes with
// them where the grant covers its four cycles too (and the window is not
// CPU RAM, whose watch counts passes): it leaves the register at zero, Z
// set and N clear, the bus record at the branch's operand read, whose poll
// finds what every poll before it found; true then, and the loop is over.
// Otherwise that pass runs as any instruction.
// `entry`: the loop's first DEX, DEY, INX or INY has just run and the BNE
// after it has not (delay_loop_entry): its three cycles of a taken branch
// go first, and only the whole loop is taken, never a part.
//
// The branch's window holds both opcodes (delay_loop_at), `op` the one at
// `target`; `ram`, whether the window is CPU RAM.
__attribute__((noinline)) bool delay_loop_skip(uint16_t pc, uint16_t target, uint8_t op, bool ram, bool entry) {
  if ((cpu_every_step_seen & ~CPU_SEEN_RAM_CODE) || trace_enabled) return false;
  if (ram && (entry || (cpu_every_step_seen & CPU_SEEN_RAM_CODE) || !cpu_ram_loop_passes || ((pc ^ target) & 0xFC00)))
    return false;
  if ((cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending | cpu.nmi_edge) || (hw.irq_line && !cpu.i)) return false;
  uint8_t& r = (op == 0xCA || op == 0xE8) ? cpu.x : cpu.y;
  const bool down = op == 0xCA || op == 0x88;
  const uint32_t back = down ? uint32_t(r) - 1 : 255u - r;  // the passes still to branch back
  uint32_t k, spent;
  if (entry) {
    if (bus_calm_left < 3 + 5 * back + 4) return false;
    k = back;
    spent = 3 + 5 * k;
    // The lock-step check's own fault: the first branch's cycles left out.
    if (__builtin_expect(SpeedFaults::interp_loop == 4, 0)) {
      SpeedFaults::interp_loop = 0;
      spent -= 3;
    }
    ++SpeedCounters::interp_delay_entries;
  } else {
    k = std::min(back, bus_calm_left / 5);
    if (!k) return false;
    spent = 5 * k;
  }
  if (__builtin_expect(SpeedFaults::interp_loop == 2, 0)) {
    SpeedFaults::interp_loop = 0;
    spent -= 1;  // the lock-step check's own fault: a cycle short
  }
  const bool ends = k == back && !ram && bus_calm_left - spent >= 4;
  SpeedCounters::interp_delay_passes += k;
  if (!ends) {
    bus_calm_left -= spent;
    hw.cycles += spent;
    r = uint8_t(down ? r - k : r + k);
    cpu.n = r >> 7;
    cpu.z = 0;
    if (ram) cpu_ram_loop_passes(pc, 2 * k);
    return false;
  }
  // The pass that falls through: the register's step, the branch's fetch
  // and its operand read, which polls.
  spent += 4;
  if (__builtin_expect(SpeedFaults::interp_loop == 3, 0)) {
    SpeedFaults::interp_loop = 0;
    spent -= 1;  // the lock-step check's own fault: the last pass a cycle short
  }
  bus_calm_left -= spent;
  hw.cycles += spent;
  r = 0;
  cpu.n = 0;
  cpu.z = 1;
  hw.cpu_addr = uint16_t(pc + 1);
  hw.cpu_reading = 1;
  hw.internal_bus = hw.data_bus = 0xFD;
  hw.data_driven = 1;
  ++SpeedCounters::interp_delay_ends;
  return true;
}

// The opcode at `target` if the window holds it and a BNE after it, and it
// is a DEX, DEY, INX or INY; 0 otherwise.
inline __attribute__((always_inline)) uint8_t delay_loop_at(const Code& c, uint16_t target) {
  const uint16_t o = uint16_t(target - c.lo);
  if (uint32_t(o) + 1 >= c.len || c.base[o + 1] != 0xD0) return 0;
  const uint8_t op = c.base[o];
  return op == 0xCA || op == 0x88 || op == 0xE8 || op == 0xC8 ? op : 0;
}

// After a DEX or DEY at `pc` that left the register other than zero: when a
// BNE back to it follows in the window, the whole loop from its branch on in
// one step (delay_loop_skip), and the program goes on after the branch.
// (Counting up, INX and INY mostly step copies, whose check would cost more
// than the few loops that count up to zero save: theirs start at the
// branch.)
// A loop too long for the grant is left whole to the branch's own step.
template <uint8_t Op>
inline __attribute__((always_inline)) void delay_loop_entry(Code& c, uint16_t pc) {
  // A branch back across a page takes a cycle more a pass: such loops
  // start at their branch (whose own step leaves them whole).
  if ((pc & 0xFF) >= 0xFD) return;
  const uint16_t o = uint16_t(pc - c.lo);
  if (uint32_t(o) + 2 >= c.len) return;
  uint16_t next;  // the BNE and its operand, if they are those
  std::memcpy(&next, c.base + o + 1, 2);
  if (next != 0xFDD0) return;
  const uint8_t r = Op == 0xCA ? cpu.x : cpu.y;
  if (c.end - c.cycles < 5 * uint64_t(r - 1u) + 7) return;
  calm_book(c);
  const bool ended = delay_loop_skip(uint16_t(pc + 1), pc, Op, c.base == hw.ram, true);
  calm_take(c);
  if (ended) cpu.pc = uint16_t(pc + 3);
}

inline __attribute__((always_inline)) void branch(Code& c, uint16_t pc, bool taken) {
  if (!taken) {
    rd_pc<LAST>(c, uint16_t(pc + 1));
    cpu.pc = uint16_t(pc + 2);
    return;
  }
  const uint8_t off = rd_pc<CPU_POLL_FULL>(c, uint16_t(pc + 1));
  const uint16_t next = uint16_t(pc + 2);
  const uint16_t target = uint16_t(next + int8_t(off));
  if (!((next ^ target) & 0xFF00)) {
    rd_pc<CPU_POLL_LAST>(c, next);  // no poll: an IRQ rising now waits one more instruction
    if (off >= 0xF6 && off <= 0xFC && c.end - c.cycles >= 6) {
      calm_book(c);
      wait_loop_skip(pc, target);
      calm_take(c);
    } else if (off == 0xFD && c.end - c.cycles >= 10) {
      if (const uint8_t op = delay_loop_at(c, target)) {
        calm_book(c);
        const bool ended = delay_loop_skip(pc, target, op, c.base == hw.ram, false);
        calm_take(c);
        if (ended) {
          cpu.pc = next;
          return;
        }
      }
    }
  } else {
    rd<0>(c, next);
    rd<CPU_POLL_KEEP | CPU_POLL_LAST>(c, uint16_t((next & 0xFF00) | (target & 0xFF)));
  }
  cpu.pc = target;
}

// SHA, SHX, SHY, TAS: SHA and TAS store A AND (X OR $F5) AND H (the $F5
// term models the analogue bus fight of these opcodes). The stored value is ANDed with the base high byte + 1,
// which a DMA during the dummy read replaces by $FF; on a page cross the
// same AND garbles the high byte of the address.
inline __attribute__((always_inline)) void sh_store(Code& c, uint16_t pc, uint16_t base, uint16_t ea, uint8_t value, uint8_t addr_mask, uint8_t len) {
  const uint8_t h = run_flags.dma_stolen ? 0xFF : uint8_t((base >> 8) + 1);
  if ((base ^ ea) & 0xFF00) ea = uint16_t((ea & 0xFF) | (((ea >> 8) & addr_mask) << 8));
  wr<LAST>(c, ea, uint8_t(value & h));
  cpu.pc = uint16_t(pc + len);
}

inline __attribute__((always_inline)) void implied(Code& c, uint16_t pc) {
  rd_pc<LAST>(c, uint16_t(pc + 1));
  cpu.pc = uint16_t(pc + 1);
}

void jam(uint16_t pc) {
  cpu_read_cycle(uint16_t(pc + 1), 0);
  cpu_read_cycle(0xFFFF, 0);
  cpu_read_cycle(0xFFFE, 0);
  cpu_read_cycle(0xFFFE, 0);
  cpu.jammed = 1;
  step_full = 1;
}

}  // namespace

#define IMM(OP)                              \
  {                                          \
    OP(rd_pc<LAST>(code, uint16_t(pc + 1))); \
    cpu.pc = uint16_t(pc + 2);               \
  }                                          \
  break
#define READ(EA, LEN, OP)                                   \
  {                                                         \
    const uint16_t ea = (EA);                               \
    OP(ram_read_hook(code, pc, ea, rd<LAST>(code, ea)));    \
    cpu.pc = uint16_t(pc + (LEN));                          \
  }                                                         \
  break
#define STORE(EA, LEN, VAL)          \
  {                                  \
    const uint16_t ea = (EA);        \
    wr<LAST>(code, ea, (VAL));       \
    cpu.pc = uint16_t(pc + (LEN));   \
  }                                  \
  break
#define RMW(EA, LEN, OP)               \
  {                                    \
    const uint16_t ea = (EA);          \
    const uint8_t old = rd(code, ea);  \
    wr(code, ea, old);                 \
    wr<LAST>(code, ea, OP(old));       \
    cpu.pc = uint16_t(pc + (LEN));     \
  }                                    \
  break
#define ACC(OP)                          \
  {                                      \
    rd_pc<LAST>(code, uint16_t(pc + 1)); \
    cpu.a = OP(cpu.a);                   \
    cpu.pc = uint16_t(pc + 1);           \
  }                                      \
  break

#define ZP ea_zp(code, pc)
#define ZPX ea_zpi(code, pc, cpu.x)
#define ZPY ea_zpi(code, pc, cpu.y)
#define ABS ea_abs(code, pc)
#define ABX_R ea_absi<false>(code, pc, cpu.x)
#define ABY_R ea_absi<false>(code, pc, cpu.y)
#define ABX_W ea_absi<true>(code, pc, cpu.x)
#define ABY_W ea_absi<true>(code, pc, cpu.y)
#define IZX ea_indx(code, pc)
#define IZY_R ea_indy<false>(code, pc)
#define IZY_W ea_indy<true>(code, pc)

// The eight addressing modes of an ALU row (column 1, 5, 9, D of the matrix).
#define ALU_ROW(B, OP)                     \
  case (B) + 0x01: READ(IZX, 2, OP);       \
  case (B) + 0x05: READ(ZP, 2, OP);        \
  case (B) + 0x09: IMM(OP);                \
  case (B) + 0x0D: READ(ABS, 3, OP);       \
  case (B) + 0x11: READ(IZY_R, 2, OP);     \
  case (B) + 0x15: READ(ZPX, 2, OP);       \
  case (B) + 0x19: READ(ABY_R, 3, OP);     \
  case (B) + 0x1D: READ(ABX_R, 3, OP)
// Unofficial read-modify-write combinations (columns 3, 7, F, B).
#define COMBO_ROW(B, OP)                   \
  case (B) + 0x03: RMW(IZX, 2, OP);        \
  case (B) + 0x07: RMW(ZP, 2, OP);         \
  case (B) + 0x0F: RMW(ABS, 3, OP);        \
  case (B) + 0x13: RMW(IZY_W, 2, OP);      \
  case (B) + 0x17: RMW(ZPX, 2, OP);        \
  case (B) + 0x1B: RMW(ABY_W, 3, OP);      \
  case (B) + 0x1F: RMW(ABX_W, 3, OP)
#define RMW_ROW(B, OP)                     \
  case (B) + 0x06: RMW(ZP, 2, OP);         \
  case (B) + 0x0E: RMW(ABS, 3, OP);        \
  case (B) + 0x16: RMW(ZPX, 2, OP);        \
  case (B) + 0x1E: RMW(ABX_W, 3, OP)

void cpu_step() {
  CpuStepRun* const run = cpu_step_run;
  uint16_t pc = cpu.pc;
  uint64_t start = hw.cycles;
  // The stretch's instruction before this one (see CpuStepRun).
  uint16_t prev_pc = pc;
  uint64_t prev_start = start;
  Code code;
  code.base = nullptr;
  code.lo = 0;
  code.len = 0;
  calm_take(code);
  uint8_t op;
  // Without a stretch the one instruction is the last: marked as one that
  // ends it, so that the end of an instruction asks one question only.
  step_full = run == nullptr;
  if (__builtin_expect(calm_room(code), 1) && (fetch_plain(pc, &op, &code) || bus_calm_peek(pc, &op))) {
    calm_fetch(code, pc, op);
  } else {
    step_full = 1;
    cpu_begin_cycle(pc, CPU_CYCLE_FETCH);
    if (trace_enabled) trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_status_trace());
    op = cpu_bus_read(pc);
    cpu_end_cycle(0);
    calm_take(code);
  }
  goto fetched;
chain:
  step_full = 0;
  {
    // The next instruction of the frame runner's stretch: its opcode only
    // from the window the stretch began in, program ROM or ExRAM, read
    // calm. Only calm cycles ran since the window in `code` was found, so
    // no bank or ExRAM mode has moved and no byte of ExRAM (calm writes go
    // to CPU RAM alone): an opcode inside it is the byte fetch_plain would
    // find. A stretch in program ROM may go on to another of its windows.
    const uint16_t o = uint16_t(pc - code.lo);
    if (__builtin_expect(calm_room(code), 1) &&
        (o < code.len ? (op = code.base[o], true) : (code.lo != 0x5C00 && fetch_rom(pc, &op, &code)))) {
      calm_fetch(code, pc, op);
    } else {
      // Not run: the one before is the stretch's last.
      calm_book(code);
      run->pc = prev_pc;
      run->start = prev_start;
      return;
    }
  }
fetched:
  if (cpu_sequence_pending()) {
    // The fetched opcode is dropped; the fetch was the sequence's first cycle.
    calm_book(code);
    cpu_interrupt_sequence(0);
    step_full = 1;
    calm_take(code);
    goto done;
  }

  switch (op) {
    ALU_ROW(0x00, op_ora);
    ALU_ROW(0x20, op_and);
    ALU_ROW(0x40, op_eor);
    ALU_ROW(0x60, op_adc);
    ALU_ROW(0xA0, op_lda);
    ALU_ROW(0xC0, op_cmp);
    ALU_ROW(0xE0, op_sbc);
    COMBO_ROW(0x00, op_slo);
    COMBO_ROW(0x20, op_rla);
    COMBO_ROW(0x40, op_sre);
    COMBO_ROW(0x60, op_rra);
    COMBO_ROW(0xC0, op_dcp);
    COMBO_ROW(0xE0, op_isc);
    RMW_ROW(0x00, op_asl);
    RMW_ROW(0x20, op_rol);
    RMW_ROW(0x40, op_lsr);
    RMW_ROW(0x60, op_ror);
    RMW_ROW(0xC0, op_dec);
    RMW_ROW(0xE0, op_inc);

    case 0x0A: ACC(op_asl);
    case 0x2A: ACC(op_rol);
    case 0x4A: ACC(op_lsr);
    case 0x6A: ACC(op_ror);

    // Stores.
    case 0x81: STORE(IZX, 2, cpu.a);
    case 0x85: STORE(ZP, 2, cpu.a);
    case 0x8D: STORE(ABS, 3, cpu.a);
    case 0x91: STORE(IZY_W, 2, cpu.a);
    case 0x95: STORE(ZPX, 2, cpu.a);
    case 0x99: STORE(ABY_W, 3, cpu.a);
    case 0x9D: STORE(ABX_W, 3, cpu.a);
    case 0x86: STORE(ZP, 2, cpu.x);
    case 0x8E: STORE(ABS, 3, cpu.x);
    case 0x96: STORE(ZPY, 2, cpu.x);
    case 0x84: STORE(ZP, 2, cpu.y);
    case 0x8C: STORE(ABS, 3, cpu.y);
    case 0x94: STORE(ZPX, 2, cpu.y);
    case 0x83: STORE(IZX, 2, uint8_t(cpu.a & cpu.x));
    case 0x87: STORE(ZP, 2, uint8_t(cpu.a & cpu.x));
    case 0x8F: STORE(ABS, 3, uint8_t(cpu.a & cpu.x));
    case 0x97: STORE(ZPY, 2, uint8_t(cpu.a & cpu.x));

    // Loads outside the ALU rows.
    case 0xA2: IMM(op_ldx);
    case 0xA6: READ(ZP, 2, op_ldx);
    case 0xAE: READ(ABS, 3, op_ldx);
    case 0xB6: READ(ZPY, 2, op_ldx);
    case 0xBE: READ(ABY_R, 3, op_ldx);
    case 0xA0: IMM(op_ldy);
    case 0xA4: READ(ZP, 2, op_ldy);
    case 0xAC: READ(ABS, 3, op_ldy);
    case 0xB4: READ(ZPX, 2, op_ldy);
    case 0xBC: READ(ABX_R, 3, op_ldy);
    case 0xA3: READ(IZX, 2, op_lax);
    case 0xA7: READ(ZP, 2, op_lax);
    case 0xAF: READ(ABS, 3, op_lax);
    case 0xB3: READ(IZY_R, 2, op_lax);
    case 0xB7: READ(ZPY, 2, op_lax);
    case 0xBF: READ(ABY_R, 3, op_lax);
    case 0xBB: READ(ABY_R, 3, op_las);
    case 0xE0: IMM(op_cpx);
    case 0xE4: READ(ZP, 2, op_cpx);
    case 0xEC: READ(ABS, 3, op_cpx);
    case 0xC0: IMM(op_cpy);
    case 0xC4: READ(ZP, 2, op_cpy);
    case 0xCC: READ(ABS, 3, op_cpy);
    case 0x24: READ(ZP, 2, op_bit);
    case 0x2C: READ(ABS, 3, op_bit);
    case 0xEB: IMM(op_sbc);

    // Unofficial immediates.
    case 0x0B:
    case 0x2B: {
      op_and(rd_pc<LAST>(code, uint16_t(pc + 1)));
      cpu.c = cpu.n;
      cpu.pc = uint16_t(pc + 2);
    } break;
    case 0x4B: {
      const uint8_t t = uint8_t(cpu.a & rd_pc<LAST>(code, uint16_t(pc + 1)));
      cpu.c = t & 1;
      cpu.a = uint8_t(t >> 1);
      set_zn(cpu.a);
      cpu.pc = uint16_t(pc + 2);
    } break;
    case 0x6B: {
      const uint8_t t = uint8_t(cpu.a & rd_pc<LAST>(code, uint16_t(pc + 1)));
      cpu.a = uint8_t((t >> 1) | (cpu.c << 7));
      set_zn(cpu.a);
      cpu.c = (cpu.a >> 6) & 1;
      cpu.v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
      cpu.pc = uint16_t(pc + 2);
    } break;
    case 0x8B: {
      set_zn(cpu.a = uint8_t(cpu.x & rd_pc<LAST>(code, uint16_t(pc + 1))));
      cpu.pc = uint16_t(pc + 2);
    } break;
    case 0xAB: IMM(op_lax);
    case 0xCB: {
      const uint8_t imm = rd_pc<LAST>(code, uint16_t(pc + 1));
      const uint8_t t = uint8_t(cpu.a & cpu.x);
      cpu.c = t >= imm;
      cpu.x = uint8_t(t - imm);
      cpu.z = t == imm;
      cpu.n = cpu.x >> 7;
      cpu.pc = uint16_t(pc + 2);
    } break;

    // Unofficial stores with the high-byte AND.
    case 0x93: {
      uint16_t base;
      const uint16_t ea = ea_indy<true>(code, pc, &base);
      sh_store(code, pc, base, ea, uint8_t(cpu.a & (cpu.x | 0xF5)), cpu.x, 2);
    } break;
    case 0x9F: {
      uint16_t base;
      const uint16_t ea = ea_absi<true>(code, pc, cpu.y, &base);
      sh_store(code, pc, base, ea, uint8_t(cpu.a & (cpu.x | 0xF5)), cpu.x, 3);
    } break;
    case 0x9B: {
      uint16_t base;
      const uint16_t ea = ea_absi<true>(code, pc, cpu.y, &base);
      cpu.s = uint8_t(cpu.a & cpu.x);
      sh_store(code, pc, base, ea, uint8_t(cpu.a & (cpu.x | 0xF5)), cpu.x, 3);
    } break;
    case 0x9C: {
      uint16_t base;
      const uint16_t ea = ea_absi<true>(code, pc, cpu.x, &base);
      sh_store(code, pc, base, ea, cpu.y, cpu.y, 3);
    } break;
    case 0x9E: {
      uint16_t base;
      const uint16_t ea = ea_absi<true>(code, pc, cpu.y, &base);
      sh_store(code, pc, base, ea, cpu.x, cpu.x, 3);
    } break;

    // NOPs.
    case 0xEA:
    case 0x1A:
    case 0x3A:
    case 0x5A:
    case 0x7A:
    case 0xDA:
    case 0xFA: implied(code, pc); break;
    case 0x80:
    case 0x82:
    case 0x89:
    case 0xC2:
    case 0xE2: IMM(op_nop);
    case 0x04:
    case 0x44:
    case 0x64: READ(ZP, 2, op_nop);
    case 0x14:
    case 0x34:
    case 0x54:
    case 0x74:
    case 0xD4:
    case 0xF4: READ(ZPX, 2, op_nop);
    case 0x0C: READ(ABS, 3, op_nop);
    case 0x1C:
    case 0x3C:
    case 0x5C:
    case 0x7C:
    case 0xDC:
    case 0xFC: READ(ABX_R, 3, op_nop);

    // Implied register and flag operations: the flag changes after the
    // last cycle's poll.
    case 0x18: implied(code, pc); cpu.c = 0; break;
    case 0x38: implied(code, pc); cpu.c = 1; break;
    case 0x58: implied(code, pc); cpu.i = 0; break;
    case 0x78: implied(code, pc); cpu.i = 1; break;
    case 0xB8: implied(code, pc); cpu.v = 0; break;
    case 0xD8: implied(code, pc); cpu.d = 0; break;
    case 0xF8: implied(code, pc); cpu.d = 1; break;
    case 0xAA: implied(code, pc); set_zn(cpu.x = cpu.a); break;
    case 0xA8: implied(code, pc); set_zn(cpu.y = cpu.a); break;
    case 0x8A: implied(code, pc); set_zn(cpu.a = cpu.x); break;
    case 0x98: implied(code, pc); set_zn(cpu.a = cpu.y); break;
    case 0xBA: implied(code, pc); set_zn(cpu.x = cpu.s); break;
    case 0x9A: implied(code, pc); cpu.s = cpu.x; break;
    case 0xE8: implied(code, pc); set_zn(++cpu.x); break;
    case 0xC8: implied(code, pc); set_zn(++cpu.y); break;
    case 0xCA: implied(code, pc); set_zn(--cpu.x); if (!cpu.z) delay_loop_entry<0xCA>(code, pc); break;
    case 0x88: implied(code, pc); set_zn(--cpu.y); if (!cpu.z) delay_loop_entry<0x88>(code, pc); break;

    // Stack.
    case 0x48:
      rd_pc(code, uint16_t(pc + 1));
      wr<LAST>(code, stack(cpu.s), cpu.a);
      cpu.s = uint8_t(cpu.s - 1);
      cpu.pc = uint16_t(pc + 1);
      break;
    case 0x08:
      rd_pc(code, uint16_t(pc + 1));
      wr<LAST>(code, stack(cpu.s), cpu_status_push(1));
      cpu.s = uint8_t(cpu.s - 1);
      cpu.pc = uint16_t(pc + 1);
      break;
    case 0x68:
      rd_pc(code, uint16_t(pc + 1));
      rd(code, stack(cpu.s));
      cpu.s = uint8_t(cpu.s + 1);
      set_zn(cpu.a = rd<LAST>(code, stack(cpu.s)));
      cpu.pc = uint16_t(pc + 1);
      break;
    case 0x28: {
      rd_pc(code, uint16_t(pc + 1));
      rd(code, stack(cpu.s));
      cpu.s = uint8_t(cpu.s + 1);
      const uint8_t p = rd<LAST>(code, stack(cpu.s));
      cpu_set_status(p);
      cpu.pc = uint16_t(pc + 1);
    } break;

    // Jumps, calls, returns.
    case 0x20: {
      const uint8_t lo = rd_pc(code, uint16_t(pc + 1));
      rd(code, stack(cpu.s));
      const uint16_t ret = uint16_t(pc + 2);
      wr(code, stack(cpu.s), uint8_t(ret >> 8));
      wr(code, stack(uint8_t(cpu.s - 1)), uint8_t(ret));
      const uint8_t hi = rd<LAST>(code, ret);
      cpu.s = uint8_t(cpu.s - 2);
      cpu.pc = uint16_t(lo | (hi << 8));
    } break;
    case 0x60: {
      rd_pc(code, uint16_t(pc + 1));
      rd(code, stack(cpu.s));
      const uint8_t lo = rd(code, stack(uint8_t(cpu.s + 1)));
      const uint8_t hi = rd(code, stack(uint8_t(cpu.s + 2)));
      const uint16_t target = uint16_t(lo | (hi << 8));
      rd<LAST>(code, target);
      cpu.s = uint8_t(cpu.s + 2);
      cpu.pc = uint16_t(target + 1);
      if (cpu_after_rts_hook) {
        calm_book(code);
        cpu_after_rts_hook();
        step_full = 1;
        calm_take(code);
      }
    } break;
    case 0x40: {
      rd_pc(code, uint16_t(pc + 1));
      rd(code, stack(cpu.s));
      // P is restored before the last cycle, so that cycle polls with the
      // restored I flag.
      cpu_set_status(rd(code, stack(uint8_t(cpu.s + 1))));
      const uint8_t lo = rd(code, stack(uint8_t(cpu.s + 2)));
      const uint8_t hi = rd<LAST>(code, stack(uint8_t(cpu.s + 3)));
      cpu.s = uint8_t(cpu.s + 3);
      cpu.pc = uint16_t(lo | (hi << 8));
    } break;
    case 0x4C: {
      const uint8_t lo = rd_pc(code, uint16_t(pc + 1));
      const uint8_t hi = rd_pc<LAST>(code, uint16_t(pc + 2));
      cpu.pc = uint16_t(lo | (hi << 8));
    } break;
    case 0x6C: {
      const uint16_t ptr = ea_abs(code, pc);
      const uint8_t lo = rd(code, ptr);
      // The pointer's increment never carries into its high byte.
      const uint8_t hi = rd<LAST>(code, uint16_t((ptr & 0xFF00) | ((ptr + 1) & 0xFF)));
      cpu.pc = uint16_t(lo | (hi << 8));
    } break;
    case 0x00:
      calm_book(code);
      cpu_interrupt_sequence(1);
      step_full = 1;
      calm_take(code);
      break;

    // Branches.
    case 0x10: branch(code, pc, !cpu.n); break;
    case 0x30: branch(code, pc, cpu.n); break;
    case 0x50: branch(code, pc, !cpu.v); break;
    case 0x70: branch(code, pc, cpu.v); break;
    case 0x90: branch(code, pc, !cpu.c); break;
    case 0xB0: branch(code, pc, cpu.c); break;
    case 0xD0: branch(code, pc, !cpu.z); break;
    case 0xF0: branch(code, pc, cpu.z); break;

    // Jams.
    case 0x02:
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2:
      calm_book(code);
      jam(pc);
      calm_take(code);
      break;
  }
  done:
  // The frame runner's stretch (see CpuStepRun): on to the next instruction
  // only from one that ran no device and did not jump to itself.
  if (step_full || cpu.pc == pc) {
    calm_book(code);
    if (run) {
      run->pc = pc;
      run->start = start;
    }
    return;
  }
  prev_pc = pc;
  prev_start = start;
  pc = cpu.pc;
  start = code.cycles;
  goto chain;
}
