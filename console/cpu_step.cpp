// The opcode interpreter's step as a call (console/cpu_step_body.h holds the
// step itself), and the wait loops its taken branches take in one step.
#include "console/cpu_step_body.h"

uint8_t cpu_every_step_seen = 0;
void (*cpu_ram_loop_passes)(uint16_t at, uint32_t instructions) = nullptr;

namespace {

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

}  // namespace

__attribute__((noinline)) void cpu_wait_loop_skip(uint16_t pc, uint16_t target) {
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
  if (__builtin_expect(SpeedFaults::interp_loop, 0) && k) {
    SpeedFaults::interp_loop = 0;
    spent -= 1;  // the lock-step check's own fault: a cycle short
  }
  bus_calm_left -= spent;
  hw.cycles += spent;
  SpeedCounters::interp_loop_passes += k;
  if (ram && k) cpu_ram_loop_passes(pc, 2 * k);
}

void cpu_step() { cpu_step_inline(); }
