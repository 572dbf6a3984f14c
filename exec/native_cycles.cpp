// The per-cycle form of a translated instruction, shared by all of them.
// Generated code takes an instruction's whole-instruction calm form inline
// (exec/native.h); everywhere else (a grant that runs out, an interrupt that
// waits, an access that reaches a device) it calls this routine with the
// instruction's address and its compiled bytes. Written once here instead
// of in line after every instruction, the rare path costs the compiler
// nothing per instruction, and a game's translation compiles several times
// faster; the cycles are the same primitives in the same order.
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "exec/native.h"

namespace {

constexpr uint8_t LAST = CPU_POLL_FULL | CPU_POLL_LAST;  // 5

inline uint16_t stack(uint8_t s) { return uint16_t(0x100 | s); }

enum Mode : uint8_t { IMP, ACC, IMM, ZP, ZPX, ZPY, ABS, ABX, ABY, IZX, IZY };

// Every cycle before the data access of an addressing mode; returns the
// effective address. `write`: indexed modes always read the address before
// the carry (stores and read-modify-writes), reads only on a carry.
inline __attribute__((always_inline)) uint16_t address(Mode mode, uint16_t pc, uint8_t b1, uint8_t b2, bool write) {
  switch (mode) {
    case ZP: return native_operand_fetch(uint16_t(pc + 1), b1, 0);
    case ZPX: case ZPY: {
      const uint8_t zp = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(zp, 0);
      return uint8_t(zp + (mode == ZPX ? cpu.x : cpu.y));
    }
    case ABS: case ABX: case ABY: {
      const uint8_t lo = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      const uint8_t hi = native_operand_fetch(uint16_t(pc + 2), b2, 0);
      const uint16_t base = uint16_t(lo | hi << 8);
      if (mode == ABS) return base;
      const uint16_t ea = uint16_t(base + (mode == ABX ? cpu.x : cpu.y));
      if (write || ((base ^ ea) & 0xFF00)) cpu_read_cycle(uint16_t((base & 0xFF00) | (ea & 0xFF)), 0);
      return ea;
    }
    case IZX: {
      const uint8_t zp = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(zp, 0);
      const uint8_t p = uint8_t(zp + cpu.x);
      const uint8_t lo = cpu_read_cycle(p, 0);
      const uint8_t hi = cpu_read_cycle(uint8_t(p + 1), 0);
      return uint16_t(lo | hi << 8);
    }
    case IZY: {
      const uint8_t zp = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      const uint8_t lo = cpu_read_cycle(zp, 0);
      const uint8_t hi = cpu_read_cycle(uint8_t(zp + 1), 0);
      const uint16_t base = uint16_t(lo | hi << 8);
      const uint16_t ea = uint16_t(base + cpu.y);
      if (write || ((base ^ ea) & 0xFF00)) cpu_read_cycle(uint16_t((base & 0xFF00) | (ea & 0xFF)), 0);
      return ea;
    }
    default: return 0;
  }
}

// The eight modes of a read column group: (zp,X) zp #imm abs (zp),Y zp,X abs,Y abs,X.
constexpr Mode kGroupModes[8] = {IZX, ZP, IMM, ABS, IZY, ZPX, ABY, ABX};

inline __attribute__((always_inline)) void read_effect(uint8_t row, uint8_t v) {
  switch (row) {
    case 0: native_zn(cpu.a |= v); break;            // ORA
    case 1: native_zn(cpu.a &= v); break;            // AND
    case 2: native_zn(cpu.a ^= v); break;            // EOR
    case 3: cpu_adc(v); break;                       // ADC
    case 5: native_zn(cpu.a = v); break;             // LDA
    case 6: native_compare(cpu.a, v); break;         // CMP
    case 7: cpu_sbc(v); break;                       // SBC
    default: break;
  }
}

inline __attribute__((always_inline)) uint8_t rmw_effect(uint8_t row, uint8_t m) {
  uint8_t r = m;
  switch (row) {
    case 0: cpu.c = m >> 7; r = uint8_t(m << 1); break;                 // ASL
    case 1: r = uint8_t((m << 1) | cpu.c); cpu.c = m >> 7; break;       // ROL
    case 2: cpu.c = m & 1; r = uint8_t(m >> 1); break;                  // LSR
    case 3: r = uint8_t((m >> 1) | (cpu.c << 7)); cpu.c = m & 1; break; // ROR
    case 6: r = uint8_t(m - 1); break;                                  // DEC
    case 7: r = uint8_t(m + 1); break;                                  // INC
    default: break;
  }
  native_zn(r);
  return r;
}

// A read-class instruction's access and effect; `effect` applies the value.
template <typename Effect>
inline __attribute__((always_inline)) void read_op(Mode mode, uint16_t pc, uint8_t b1, uint8_t b2, Effect effect) {
  if (mode == IMM) {
    effect(native_operand_fetch(uint16_t(pc + 1), b1, LAST));
    return;
  }
  const uint16_t ea = address(mode, pc, b1, b2, false);
  effect(native_read_hook(pc, ea, cpu_read_cycle(ea, LAST)));
}

uint32_t store(Mode mode, uint16_t pc, uint8_t b1, uint8_t b2, uint8_t value) {
  const uint16_t ea = address(mode, pc, b1, b2, true);
  cpu_write_cycle(ea, value, LAST);
  return ea;
}

uint32_t rmw(Mode mode, uint16_t pc, uint8_t b1, uint8_t b2, uint8_t row) {
  const uint16_t ea = address(mode, pc, b1, b2, true);
  const uint8_t m = cpu_read_cycle(ea, 0);
  cpu_write_cycle(ea, m, 0);
  cpu_write_cycle(ea, rmw_effect(row, m), LAST);
  return ea;
}

}  // namespace

uint32_t native_per_cycle(uint16_t pc, uint8_t opcode, uint8_t b1, uint8_t b2) {
  if (native_opcode_fetch(pc, opcode)) {
    cpu_interrupt_sequence(0);
    return NATIVE_LEAVE;
  }
  const uint8_t row = opcode >> 5;
  const uint8_t column = opcode & 0x1F;
  // The read and store column groups (columns 1, 5, 9, D of the matrix).
  if ((opcode & 0x03) == 0x01) {
    const Mode mode = kGroupModes[(opcode >> 2) & 7];
    if (row == 4) return opcode == 0x89 ? NATIVE_LEAVE : store(mode, pc, b1, b2, cpu.a);  // STA
    read_op(mode, pc, b1, b2, [row](uint8_t v) { read_effect(row, v); });
    return 0;
  }
  switch (opcode) {
    // Shifts, rotates, increments and decrements of memory and of A.
    case 0x06: case 0x26: case 0x46: case 0x66: case 0xC6: case 0xE6: return rmw(ZP, pc, b1, b2, row);
    case 0x0E: case 0x2E: case 0x4E: case 0x6E: case 0xCE: case 0xEE: return rmw(ABS, pc, b1, b2, row);
    case 0x16: case 0x36: case 0x56: case 0x76: case 0xD6: case 0xF6: return rmw(ZPX, pc, b1, b2, row);
    case 0x1E: case 0x3E: case 0x5E: case 0x7E: case 0xDE: case 0xFE: return rmw(ABX, pc, b1, b2, row);
    case 0x0A: case 0x2A: case 0x4A: case 0x6A:
      native_operand_fetch(uint16_t(pc + 1), b1, LAST);
      cpu.a = rmw_effect(row, cpu.a);
      return 0;

    // Loads, stores and compares of X and Y, and BIT.
    case 0xA0: case 0xA4: case 0xAC: case 0xB4: case 0xBC:
      read_op(column == 0x00 ? IMM : column == 0x04 ? ZP : column == 0x0C ? ABS : column == 0x14 ? ZPX : ABX, pc, b1,
              b2, [](uint8_t v) { native_zn(cpu.y = v); });
      return 0;
    case 0xA2: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
      read_op(column == 0x02 ? IMM : column == 0x06 ? ZP : column == 0x0E ? ABS : column == 0x16 ? ZPY : ABY, pc, b1,
              b2, [](uint8_t v) { native_zn(cpu.x = v); });
      return 0;
    case 0xC0: case 0xC4: case 0xCC:
      read_op(column == 0x00 ? IMM : column == 0x04 ? ZP : ABS, pc, b1, b2,
              [](uint8_t v) { native_compare(cpu.y, v); });
      return 0;
    case 0xE0: case 0xE4: case 0xEC:
      read_op(column == 0x00 ? IMM : column == 0x04 ? ZP : ABS, pc, b1, b2,
              [](uint8_t v) { native_compare(cpu.x, v); });
      return 0;
    case 0x24: case 0x2C:
      read_op(opcode == 0x24 ? ZP : ABS, pc, b1, b2, [](uint8_t v) {
        cpu.z = (cpu.a & v) == 0;
        cpu.v = (v >> 6) & 1;
        cpu.n = v >> 7;
      });
      return 0;
    case 0x84: return store(ZP, pc, b1, b2, cpu.y);
    case 0x8C: return store(ABS, pc, b1, b2, cpu.y);
    case 0x94: return store(ZPX, pc, b1, b2, cpu.y);
    case 0x86: return store(ZP, pc, b1, b2, cpu.x);
    case 0x8E: return store(ABS, pc, b1, b2, cpu.x);
    case 0x96: return store(ZPY, pc, b1, b2, cpu.x);

    // Implied instructions: the dummy read of the next byte, then the effect.
    case 0x18: case 0x38: case 0x58: case 0x78: case 0xB8: case 0xD8: case 0xF8:
    case 0xAA: case 0xA8: case 0x8A: case 0x98: case 0xBA: case 0x9A:
    case 0xE8: case 0xC8: case 0xCA: case 0x88: case 0xEA:
      native_operand_fetch(uint16_t(pc + 1), b1, LAST);
      switch (opcode) {
        case 0x18: cpu.c = 0; break;
        case 0x38: cpu.c = 1; break;
        case 0x58: cpu.i = 0; break;
        case 0x78: cpu.i = 1; break;
        case 0xB8: cpu.v = 0; break;
        case 0xD8: cpu.d = 0; break;
        case 0xF8: cpu.d = 1; break;
        case 0xAA: native_zn(cpu.x = cpu.a); break;
        case 0xA8: native_zn(cpu.y = cpu.a); break;
        case 0x8A: native_zn(cpu.a = cpu.x); break;
        case 0x98: native_zn(cpu.a = cpu.y); break;
        case 0xBA: native_zn(cpu.x = cpu.s); break;
        case 0x9A: cpu.s = cpu.x; break;
        case 0xE8: native_zn(++cpu.x); break;
        case 0xC8: native_zn(++cpu.y); break;
        case 0xCA: native_zn(--cpu.x); break;
        case 0x88: native_zn(--cpu.y); break;
        default: break;  // NOP
      }
      return 0;

    // The stack.
    case 0x48: case 0x08:
      native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_write_cycle(stack(cpu.s), opcode == 0x48 ? cpu.a : cpu_status_push(1), LAST);
      cpu.s = uint8_t(cpu.s - 1);
      return 0;
    case 0x68: case 0x28: {
      native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(stack(cpu.s), 0);
      cpu.s = uint8_t(cpu.s + 1);
      const uint8_t v = cpu_read_cycle(stack(cpu.s), LAST);
      if (opcode == 0x68) native_zn(cpu.a = v);
      else cpu_set_status(v);
      return 0;
    }

    // Control transfers: PC is where execution goes on.
    case 0x20: {
      const uint16_t ret = uint16_t(pc + 2);
      const uint8_t lo = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(stack(cpu.s), 0);
      cpu_write_cycle(stack(cpu.s), uint8_t(ret >> 8), 0);
      cpu_write_cycle(stack(uint8_t(cpu.s - 1)), uint8_t(ret), 0);
      const uint8_t hi = native_operand_fetch(uint16_t(pc + 2), b2, LAST);
      cpu.s = uint8_t(cpu.s - 2);
      cpu.pc = uint16_t(lo | hi << 8);
      return NATIVE_LEAVE;
    }
    case 0x4C: {
      const uint8_t lo = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      const uint8_t hi = native_operand_fetch(uint16_t(pc + 2), b2, LAST);
      cpu.pc = uint16_t(lo | hi << 8);
      return NATIVE_LEAVE;
    }
    case 0x6C: {
      // The pointer's increment never carries into its high byte.
      const uint8_t lo = native_operand_fetch(uint16_t(pc + 1), b1, 0);
      const uint8_t hi = native_operand_fetch(uint16_t(pc + 2), b2, 0);
      const uint16_t ptr = uint16_t(lo | hi << 8);
      const uint8_t tl = cpu_read_cycle(ptr, 0);
      const uint8_t th = cpu_read_cycle(uint16_t((ptr & 0xFF00) | ((ptr + 1) & 0xFF)), LAST);
      cpu.pc = uint16_t(tl | th << 8);
      return NATIVE_LEAVE;
    }
    case 0x60: {
      native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(stack(cpu.s), 0);
      const uint8_t lo = cpu_read_cycle(stack(uint8_t(cpu.s + 1)), 0);
      const uint8_t hi = cpu_read_cycle(stack(uint8_t(cpu.s + 2)), 0);
      const uint16_t t = uint16_t(lo | hi << 8);
      cpu_read_cycle(t, LAST);
      cpu.s = uint8_t(cpu.s + 2);
      cpu.pc = uint16_t(t + 1);
      if (cpu_after_rts_hook) cpu_after_rts_hook();
      return NATIVE_LEAVE;
    }
    case 0x40: {
      native_operand_fetch(uint16_t(pc + 1), b1, 0);
      cpu_read_cycle(stack(cpu.s), 0);
      // P is restored before the last two cycles, whose poll sees the new I.
      cpu_set_status(cpu_read_cycle(stack(uint8_t(cpu.s + 1)), 0));
      const uint8_t lo = cpu_read_cycle(stack(uint8_t(cpu.s + 2)), 0);
      const uint8_t hi = cpu_read_cycle(stack(uint8_t(cpu.s + 3)), LAST);
      cpu.s = uint8_t(cpu.s + 3);
      cpu.pc = uint16_t(lo | hi << 8);
      return NATIVE_LEAVE;
    }
    default: return NATIVE_LEAVE;
  }
}

uint32_t native_per_cycle_branch(uint16_t pc, uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3) {
  if (native_opcode_fetch(pc, opcode)) {
    cpu_interrupt_sequence(0);
    return NATIVE_LEAVE;
  }
  // BPL BMI BVC BVS BCC BCS BNE BEQ: the flag in bits 6-7, its value in bit 5.
  const uint8_t flags[4] = {cpu.n, cpu.v, cpu.c, cpu.z};
  const bool taken = flags[opcode >> 6] == ((opcode >> 5) & 1);
  if (!taken) {
    native_operand_fetch(uint16_t(pc + 1), b1, LAST);
    return 0;
  }
  const uint8_t off = native_operand_fetch(uint16_t(pc + 1), b1, CPU_POLL_FULL);
  if (off != b1) {
    native_branch_rest(pc, off);
    return NATIVE_LEAVE;
  }
  const uint16_t next = uint16_t(pc + 2);
  const uint16_t target = uint16_t(next + int8_t(b1));
  if (!((next ^ target) & 0xFF00)) {
    // A taken branch on its own page does not poll on its third cycle.
    native_operand_fetch(next, b2, CPU_POLL_LAST);
  } else {
    native_operand_fetch(next, b2, 0);
    native_operand_fetch(uint16_t((next & 0xFF00) | (target & 0xFF)), b3, CPU_POLL_KEEP | CPU_POLL_LAST);
  }
  cpu.pc = target;
  return NATIVE_LEAVE;
}
