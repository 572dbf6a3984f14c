#include "exec/run.h"

#include "console/bus.h"
#include "console/hw.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/cpu_wait.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "console/speed.h"
#include "exec/capture_log.h"
#include "exec/hook_sites.h"
#include "exec/native.h"
#include "exec/ramview.h"

ExecStats exec_stats;
uint8_t native_enabled = 1;
uint8_t native_stop = 0;
void (*frame_line_hook)() = nullptr;
uint32_t* miss_rom_counters = nullptr;
uint32_t* miss_ram_counters = nullptr;
uint8_t* miss_opcode_bitmap = nullptr;

void run_power_on() {
  cpu_ram_loop_passes = capture_ram_insn_repeats;
  cpu_power_on_registers();
  ramview_build_index();
}

uint64_t run_miss_slot_count() { return uint64_t(cart.prg_banks) * 0x8000; }

void run_miss_slot_split(uint64_t slot, uint32_t* page, uint16_t* address) {
  *page = uint32_t(slot >> 15);
  *address = uint16_t((slot & 0x7FFF) | 0x8000);
}

// A JMP to its own address, just run while the bus runs calm with no
// interrupt left waiting: every further pass reads the same three bytes and
// changes nothing but the cycle count (no pass writes, so code in RAM stays
// as it is too), and nothing moves the interrupt lines inside the grant, so
// every pass the grant still covers is the same pass, with the same last bus
// cycle. They are taken in one step where nothing counts steps one by one
// (no hook site armed, no miss log, no capture log); a pass in RAM is counted
// and logged as the instructions it stands for. Returns the cycles taken.
static __attribute__((noinline)) uint32_t calm_jump_passes(uint16_t pc, bool ram_code) {
  uint8_t op, lo, hi;
  if (hook_armed || miss_rom_counters || pc > 0xFFFD || (ram_code && (miss_ram_counters || capture_is_on())) ||
      (cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending) || !bus_calm_peek(pc, &op) || op != 0x4C ||
      !bus_calm_peek(uint16_t(pc + 1), &lo) || !bus_calm_peek(uint16_t(pc + 2), &hi) || (lo | hi << 8) != pc)
    return 0;
  const uint32_t k = bus_calm_left / 3;
  uint32_t spent = 3 * k;
  if (__builtin_expect(SpeedFaults::interp_calm_jump, 0) && k) {
    SpeedFaults::interp_calm_jump = 0;
    spent -= 1;  // the lock-step check's own fault
  }
  bus_calm_left -= spent;
  hw.cycles += spent;
  SpeedCounters::interp_calm_jump_passes += k;
  if (ram_code) capture_ram_insn_repeats(pc, k);
  return spent;
}

// The miss counts of an interpreted instruction, when a run keeps them.
static __attribute__((noinline)) void count_miss(uint16_t pc, bool ram_code) {
  if (miss_rom_counters && cart_is_prg_rom(pc)) {
    uint64_t slot = (uint64_t(cart_prg_bank_at(pc)) << 15) | (pc & 0x7FFF);
    miss_rom_counters[slot] += 1;
  } else if (miss_ram_counters && ram_code) {
    miss_ram_counters[pc] += 1;
    uint8_t op;
    if (miss_opcode_bitmap && cpu_peek(pc, &op)) miss_opcode_bitmap[uint32_t(pc) * 32 + op / 8] |= uint8_t(1u << (op & 7));
  }
}

// An interpreted instruction's cycles, counted to the window it ran from as
// that window stands after it (it may have switched the bank under itself).
static inline __attribute__((always_inline)) void count_interp_cycles(uint16_t pc, uint64_t spent) {
  if (pc < 0x2000) {
    exec_stats.interp_ram_cycles += spent;
  } else if (cart_is_prg_rom(pc)) {
    exec_stats.interp_rom_cycles += spent;
  } else if (pc >= 0x6000) {
    exec_stats.interp_high_cycles += spent;
  } else {
    exec_stats.interp_io_cycles += spent;
  }
}

// The step itself, inlined into the frame runner's unarmed loop: that loop
// runs every step of a game without armed hook sites.
static inline __attribute__((always_inline)) void step() {
  if (cpu.jammed) {
    cpu_jam_cycle();
    return;
  }
  if (native_enabled && !run_flags.native_blocked) {
    if (native_is_entry(cpu.pc)) {
      uint64_t before = hw.cycles;
      native_dispatch();
      exec_stats.native_cycles += hw.cycles - before;
      return;
    }
    // A program without usable views has none to find: asked here, before
    // the call, as the lookup itself would answer.
    if (ramview_index.usable_count) {
      const int32_t view = ramview_find(cpu.pc);
      if (view >= 0) {
        uint64_t before = hw.cycles;
        ramview_run(view);
        const uint64_t spent = hw.cycles - before;
        exec_stats.native_cycles += spent;
        ram_view_stats.view_cycles += spent;
        return;
      }
    }
  }
  uint16_t pc = cpu.pc;
  uint64_t start = hw.cycles;
  bool ram_code = cart_is_ram_code(pc);
  if (__builtin_expect(miss_rom_counters != nullptr || miss_ram_counters != nullptr, 0)) count_miss(pc, ram_code);
  // Counts the instruction and logs it as a ring event even when the capture
  // log is off.
  if (ram_code) capture_ram_insn(pc);
  cpu_step();
  if (__builtin_expect(cpu.pc == pc && bus_calm_left >= 3, 0)) calm_jump_passes(pc, ram_code);
  uint64_t spent = hw.cycles - start;
  count_interp_cycles(pc, spent);
}

void run_step() { step(); }

// The unarmed stretch when only the interpreter can take a step: native
// code off or blocked (or none built), no RAM views, no miss log. None of
// that changes inside the stretch (only the frame runner, the host and
// power-on set them), so step() is asked once here instead of before every
// instruction; each step is the same step as step()'s interpreter part. The
// window an instruction's cycles are counted to is read after it runs, as
// step() reads it: the instruction may have switched the bank under it.
static void steps_interp_only() {
  do {
    if (cpu.jammed) {
      cpu_jam_cycle();
      continue;
    }
    const uint16_t pc = cpu.pc;
    const uint64_t start = hw.cycles;
    const bool rom = pc >= 0x8000 && cart_is_prg_rom(pc);
    if (bus_calm_left && (rom || ((pc >> 10) == (0x5C00 >> 10) && bus_calm_exram))) {
      // A stretch of instructions from program ROM, or from the MMC5's
      // ExRAM (console/cpu.h): all but the last are counted to the window
      // here, the last as a single step's. Only a calm fetch can start one;
      // any other takes the single step below.
      CpuStepRun last;
      cpu_step_run = &last;
      cpu_step();
      cpu_step_run = nullptr;
      if (rom) {
        exec_stats.interp_rom_cycles += last.start - start;
      } else {
        exec_stats.interp_io_cycles += last.start - start;
        SpeedCounters::exram_stretches += last.pc != pc;
      }
      if (__builtin_expect(cpu.pc == last.pc && bus_calm_left >= 3, 0)) calm_jump_passes(last.pc, false);
      count_interp_cycles(last.pc, hw.cycles - last.start);
      continue;
    }
    const bool ram_code = cart_is_ram_code(pc);
    if (ram_code) capture_ram_insn(pc);
    cpu_step();
    if (__builtin_expect(cpu.pc == pc && bus_calm_left >= 3, 0)) calm_jump_passes(pc, ram_code);
    const uint64_t spent = hw.cycles - start;
    count_interp_cycles(pc, spent);
  } while (!run_flags.leave_run && !hook_armed);
}

void run_frame() {
  bool reset_due = cpu.reset_at_frame_start;
  run_flags.frame_done = 0;
  run_flags.leave_run = 0;
  if (reset_due) cpu_perform_reset();
  speed_native_code = uint8_t(native_enabled && native_game_name != nullptr);
  speed_frame_begin();
  for (;;) {
    run_steps_until_leave();
    speed_settle();  // the PPU may have been left behind (console/speed.h)
    if (run_flags.hook_line_reached) {
      run_flags.hook_line_reached = 0;
      if (frame_line_hook) frame_line_hook();
      if (!run_flags.frame_done) {
        run_flags.leave_run = 0;
        continue;
      }
    }
    break;
  }
  speed_frame_end();
  ramview_frame_event();
  hook_flush_site_events();
  hook_flush_call_events();
  frame_counter += 1;
}

void run_steps_until_leave() {
  while (!run_flags.leave_run) {
    if (!hook_armed) {
      // No site can fire: nothing between two steps to look at or forget.
      // The last fired site is forgotten once, after the unarmed stretch,
      // as the armed loop forgets it after each step.
      if ((!native_enabled || run_flags.native_blocked || native_entry_page_count == 0) &&
          !ramview_index.usable_count && !miss_rom_counters && !miss_ram_counters) {
        steps_interp_only();
      } else {
        do step();
        while (!run_flags.leave_run && !hook_armed);
      }
      hook_last_fired = -1;
      continue;
    }
    native_stop = 0;
    const uint16_t pc = cpu.pc;
    if (hook_site_pending(pc)) {
      speed_settle();  // a plugin may look at the whole machine
      hook_run_site(pc);
      // Not handled: the instruction at the site runs once before the
      // site may fire again.
      if (cpu.pc == pc) hook_last_fired = pc;
      continue;
    }
    run_step();
    hook_last_fired = -1;
  }
}
