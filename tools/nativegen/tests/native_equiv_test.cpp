// The translation of a fixture ROM against the interpreter: the same run,
// once with native code wherever the table covers PC and once interpreted
// only, must drive the same bus cycles and end in the same CPU registers
// and RAM. NMI edges are forced at fixed cycle counts so that interrupts
// become pending in the middle of all kinds of instructions; the fixtures
// also enable the vblank NMI and the APU frame IRQ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/trace.h"
#include "exec/native.h"
#include "exec/run.h"

namespace {

struct Cycle {
  uint16_t addr;
  uint8_t value, data_bus;
  char access;
  uint8_t is_dma, dma_halt, done;
  bool operator==(const Cycle& o) const {
    return addr == o.addr && value == o.value && data_bus == o.data_bus && access == o.access &&
           is_dma == o.is_dma && dma_halt == o.dma_halt && done == o.done;
  }
};

std::vector<Cycle> g_log;
uint64_t g_stop_after = 0;
uint64_t g_raise_at = 0;          // raise *g_raise_flag after this many cycles
uint8_t* g_raise_flag = nullptr;
bool g_stopping = false;

// Forced NMI edges: every 1013 cycles, so that over a run they fall on
// every cycle position of every instruction class.
void observer(const BusObserverRecord* rec, uint8_t data_bus) {
  g_log.push_back({rec->addr, rec->value, data_bus, rec->access, rec->is_dma, rec->dma_halt, rec->done});
  if (g_log.size() % 1013 == 0) cpu.nmi_edge = 1;
  if (g_raise_flag && g_log.size() == g_raise_at) *g_raise_flag = 1;
  if (g_stop_after && g_log.size() == g_stop_after) {
    g_stopping = true;
    run_flags.leave_run = 1;
  }
}

std::vector<uint8_t> fixture_image() {
  std::ifstream in(KES_NATIVE_FIXTURE_ROM, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void power_on() {
  const std::vector<uint8_t> image = fixture_image();
  ASSERT_FALSE(image.empty()) << KES_NATIVE_FIXTURE_ROM;
  ASSERT_TRUE(cart_load_rom(image.data(), image.size()));
  cpu_power_on_machine(0);
  cpu_power_on_registers();
  native_stop = 0;
  trace_enabled = 1;
  trace_file = nullptr;
  cpu_bus_observer = observer;
  g_log.clear();
  g_stopping = false;
  g_stop_after = 0;
  g_raise_flag = nullptr;
  run_flags.leave_run = 0;
  cpu_perform_reset();
}

struct RunResult {
  std::vector<Cycle> log;
  CpuRegs regs;
  uint8_t ram[2048];
  uint64_t trace_hash;
  uint64_t native_cycles = 0;
};

// Runs until the first instruction boundary after `cycles` cycles.
RunResult run(bool native, uint64_t cycles) {
  RunResult r{};
  power_on();
  g_stop_after = cycles;
  for (;;) {
    if (run_flags.leave_run) {
      if (g_stopping) break;
      run_flags.leave_run = 0;  // a frame ended: go on as the frame runner would
      run_flags.frame_done = 0;
    }
    if (cpu.jammed) {
      cpu_jam_cycle();
    } else if (native && native_is_entry(cpu.pc)) {
      const uint64_t start = hw.cycles;
      native_dispatch();
      r.native_cycles += hw.cycles - start;
    } else {
      cpu_step();
    }
  }
  r.log = g_log;
  r.regs = cpu;
  std::memcpy(r.ram, hw.ram, sizeof r.ram);
  r.trace_hash = trace_hash;
  return r;
}

std::string show(const std::vector<Cycle>& log, size_t at) {
  std::string s;
  for (size_t k = at >= 4 ? at - 4 : 0; k < log.size() && k < at + 4; ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%zu %c %04X %02X%s\n", k == at ? "> " : "  ", k, log[k].access, log[k].addr,
                  log[k].value, log[k].done ? " done" : "");
    s += buf;
  }
  return s;
}

TEST(NativeEquivalence, SameCyclesRegistersAndRamAsTheInterpreter) {
  constexpr uint64_t kCycles = 400000;  // about 13 frames
  const RunResult interp = run(false, kCycles);
  const RunResult native = run(true, kCycles);
  const size_t n = std::min(interp.log.size(), native.log.size());
  size_t first = n;
  for (size_t k = 0; k < n && first == n; ++k)
    if (!(interp.log[k] == native.log[k])) first = k;
  ASSERT_EQ(first, n) << "first differing cycle\ninterpreter:\n"
                      << show(interp.log, first) << "native:\n"
                      << show(native.log, first);
  ASSERT_EQ(interp.log.size(), native.log.size());
  EXPECT_EQ(0, std::memcmp(&interp.regs, &native.regs, sizeof(CpuRegs)));
  EXPECT_EQ(0, std::memcmp(interp.ram, native.ram, sizeof interp.ram));
  EXPECT_EQ(interp.trace_hash, native.trace_hash);
  // The comparison means something only when much of the run was native
  // (the MMC1 fixture runs its banked serial writes on the interpreter).
  EXPECT_GT(native.native_cycles, native.log.size() / 3) << "native cycles " << native.native_cycles;
  EXPECT_EQ(interp.native_cycles, 0u);
#if KES_NATIVE_FIXTURE_NROM
  // The run took NMIs and frame IRQs (the handlers count them in RAM).
  EXPECT_GT(interp.ram[0x410], 0);
  EXPECT_GT(interp.ram[0x411], 0);
#endif
}

TEST(NativeTable, EveryBitmapBitHasACase) {
  char msg[160];
  EXPECT_TRUE(native_self_check(msg, sizeof msg)) << msg;
  EXPECT_NE(native_game_name, nullptr);
  EXPECT_EQ(native_prg_hash, [] {
    power_on();
    return cart_prg_hash();
  }());
}

TEST(NativeDispatch, RunsNoCycleWhenAskedToLeaveOrStop) {
  for (int which = 0; which < 3; ++which) {
    power_on();
    ASSERT_TRUE(native_is_entry(cpu.pc));
    if (which == 0) run_flags.leave_run = 1;
    if (which == 1) native_stop = 1;
    if (which == 2) cpu.jammed = 1;
    const uint64_t before = hw.cycles;
    const uint16_t pc = cpu.pc;
    g_log.clear();
    native_dispatch();
    EXPECT_EQ(hw.cycles, before) << which;
    EXPECT_TRUE(g_log.empty()) << which;
    EXPECT_EQ(cpu.pc, pc) << which;
    native_stop = 0;
  }
}

// Raised in the middle of a native chain, either flag stops it at the next
// instruction boundary, with PC at the instruction that did not run.
TEST(NativeDispatch, StopsAtTheNextBoundaryAfterLeaveOrStopRises) {
  uint8_t* const flags[] = {&run_flags.leave_run, &native_stop};
  for (uint8_t* flag : flags) {
    for (uint64_t at = 1; at < 40; ++at) {
      power_on();
      g_raise_flag = flag;
      g_raise_at = g_log.size() + at;
      native_dispatch();
      ASSERT_GE(g_log.size(), g_raise_at);
      EXPECT_TRUE(g_log.back().done) << at;
      EXPECT_LT(g_log.size() - g_raise_at, 8u) << at;
      // The interpreter reaches the same boundary with the same PC.
      const size_t n = g_log.size();
      const uint16_t pc = cpu.pc;
      *flag = 0;
      power_on();
      while (g_log.size() < n) cpu_step();
      EXPECT_EQ(g_log.size(), n) << at;
      EXPECT_EQ(cpu.pc, pc) << at;
    }
  }
  native_stop = 0;
}

// A pending interrupt is taken at the opcode fetch of the next translated
// instruction, with PC = that instruction's address pushed.
TEST(NativeDispatch, PendingInterruptIsTakenAtTheOpcodeFetch) {
  power_on();
  const uint16_t pc = cpu.pc;
  cpu.s = 0xFD;
  cpu.i = 0;
  cpu.nmi_pending = 1;
  cpu.nmi_edge = 1;
  g_stop_after = g_log.size() + 7;  // the fetch and the six cycles of the sequence
  native_dispatch();
  EXPECT_EQ(hw.ram[0x1FD], pc >> 8);
  EXPECT_EQ(hw.ram[0x1FC], pc & 0xFF);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.nmi_pending, 0);
}

#if KES_NATIVE_FIXTURE_NROM
// Addresses below are those of tests/fixtures/native_nrom.cfg's segments.

// Calls the translated function that covers pc once, as the dispatcher
// would, and returns the number of cycles it ran.
uint64_t call_quarter(uint16_t pc) {
  cpu.pc = pc;
  const NativeEntryRow* row = native_entry_row(cart_prg_bank_at(pc), (pc >> 12) & 7);
  EXPECT_NE(row, nullptr);
  const NativeQuarterFn fn = row ? row->functions[(pc & 0xFFF) >> 10] : nullptr;
  EXPECT_NE(fn, nullptr);
  const uint64_t before = hw.cycles;
  if (fn) fn();
  return hw.cycles - before;
}

TEST(NativeFunctions, LeaveWithPcSetOnQuarterHopsAndReturns) {
  power_on();
  // CLC; BCC to $8402 in the next quarter (and the next 256-byte page):
  // 2 + 4 cycles, then back to the dispatcher.
  EXPECT_EQ(call_quarter(0x83FC), 6u);
  EXPECT_EQ(cpu.pc, 0x8402);
  // RTS at $8402 pulls $1233 and continues at $1234.
  cpu.s = 0xFD;
  hw.ram[0x1FE] = 0x33;
  hw.ram[0x1FF] = 0x12;
  EXPECT_EQ(call_quarter(0x8402), 6u);
  EXPECT_EQ(cpu.pc, 0x1234);
  EXPECT_EQ(cpu.s, 0xFF);
  // RTI at $C00C: P, then the address.
  cpu.s = 0xFA;
  hw.ram[0x1FB] = 0xC3;
  hw.ram[0x1FC] = 0x78;
  hw.ram[0x1FD] = 0x56;
  EXPECT_EQ(call_quarter(0xC00C), 6u);
  EXPECT_EQ(cpu.pc, 0x5678);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.n, 1);
  EXPECT_EQ(cpu.v, 1);
  EXPECT_EQ(cpu.c, 1);
  EXPECT_EQ(cpu.z, 1);
  EXPECT_EQ(cpu.i, 0);
}

TEST(NativeDiscovery, LeavesDataAndWindowStraddlersToTheInterpreter) {
  power_on();
  const struct {
    uint16_t pc;
    bool entry;
  } cases[] = {
      {0xA000, true},   // the JSR before inline data
      {0xA003, false},  // the data after it
      {0x8FFD, true},   // last instruction wholly in its window
      {0x8FFE, false},  // reads its operand from $9000
      {0x9001, true},   // the code after it, in the next window
      {0x8003, false},  // inside an instruction
      {0x6000, false},  // not PRG ROM
  };
  for (const auto& c : cases) EXPECT_EQ(native_is_entry(c.pc), c.entry) << std::hex << c.pc;
}
#endif

#if KES_NATIVE_FIXTURE_MMC1
// The $8000 window has rows per bank: what is an entry follows the bank
// that is mapped, and the fixed bank's rows stay put.
TEST(NativeDiscovery, BankedRowsFollowTheMappedBank) {
  power_on();
  ASSERT_EQ(cart_prg_bank_at(0x8000), 0u);
  EXPECT_TRUE(native_is_entry(0x8000));   // seeded "00:8000"
  EXPECT_TRUE(native_is_entry(0x8024));   // from the miss log "4k:00:8024"
  EXPECT_FALSE(native_is_entry(0x8014));  // after a serial write in a switching window
  EXPECT_TRUE(native_is_entry(0xC000));   // reset vector in the fixed bank
  const NativeEntryRow* bank6 = native_entry_row(0x18, 0);  // "18:8000", bank 6
  ASSERT_NE(bank6, nullptr);
  EXPECT_NE(bank6->bitmap[0x00F >> 3] & (1 << (0x00F & 7)), 0);  // "C:800F" (old form)
  EXPECT_EQ(native_entry_row(0x1C, 0), nullptr);  // the fixed bank's pages never map at $8000 here
}
#endif

}  // namespace
