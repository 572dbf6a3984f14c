// The master clock: sub-tick positions, catch-up, the PAL phase and the
// isolated-call mode.
#include <gtest/gtest.h>

#include <vector>

#include "console/bus.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "tests/support/cpu_test_machine.h"

namespace {

struct NmiSampleCase {
  const char* name;
  bool pal;
  int sample_tick;
};

// The PPU's NMI output is sampled at one sub-tick of each cycle; running the
// clock up to just before it must not see the edge, one more sub-tick must.
TEST(BusClock, NmiIsSampledAtItsSubtick) {
  const std::vector<NmiSampleCase> cases = {{"NTSC", false, 4}, {"PAL", true, 6}};
  for (const NmiSampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    cpu_test_power(c.pal);
    cpu_test_set_nmi_output(true);
    for (int t = 1; t < c.sample_tick; ++t) cpu_advance_subticks(1);
    EXPECT_EQ(cpu.nmi_edge, 0);
    cpu_advance_subticks(1);
    EXPECT_EQ(cpu.nmi_edge, 1);
    EXPECT_EQ(hw.tick, c.sample_tick + 1);
  }
}

struct CatchUpCase {
  const char* name;
  bool pal;
  int count;
  int want_tick;
};

TEST(BusClock, CatchUpRunsSubticksFromTheNextCycle) {
  const std::vector<CatchUpCase> cases = {
      {"NTSC 7", false, 7, 8}, {"NTSC 2", false, 2, 3}, {"PAL 7 runs 9", true, 7, 10}, {"PAL 2", true, 2, 3}};
  for (const CatchUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    cpu_test_power(c.pal);
    cpu_advance_subticks(c.count);
    EXPECT_EQ(hw.tick, c.want_tick);
    EXPECT_EQ(hw.cycles, 0u);
    // The cycle that follows completes the count, and the next one starts
    // at sub-tick 1 again.
    cpu_read_cycle(0x0000, 0);
    EXPECT_EQ(hw.tick, 1);
    EXPECT_EQ(hw.cycles, 1u);
  }
}

TEST(BusClock, PalPhaseAdvancesOncePerCycle) {
  for (uint8_t start = 0; start < 5; ++start) {
    cpu_test_power(true, start);
    for (int k = 0; k < 7; ++k) cpu_read_cycle(0x0000, 0);
    EXPECT_EQ(region.phase, (start + 7) % 5);
  }
}

// One APU step per CPU cycle, on every path through the clock (fast NTSC
// path with each alignment, general NTSC and PAL loops).
TEST(BusClock, OneApuStepPerCycle) {
  for (int pal = 0; pal < 2; ++pal) {
    for (uint8_t align = 0; align < 4; ++align) {
      cpu_test_power(pal != 0, align);
      cpu_test_poke(0x8000, {0xEA, 0xAD, 0x00, 0x03, 0x8D, 0x00, 0x03});
      cpu.pc = 0x8000;
      for (int k = 0; k < 3; ++k) cpu_step();
      ASSERT_EQ(cpu_test_log.size(), 10u);
      for (size_t k = 1; k < cpu_test_log.size(); ++k) EXPECT_NE(cpu_test_log[k].put, cpu_test_log[k - 1].put);
    }
  }
}

TEST(BusClock, IsolatedCallCountsCyclesWithoutAdvancingTime) {
  cpu_test_power();
  isolated_call.active = 1;
  isolated_call.limit = 3;
  cpu_read_cycle(0x0000, 0);
  cpu_write_cycle(0x0005, 1, 0);  // RAM: inside
  cpu_write_cycle(0x6000, 1, 0);  // work RAM: inside
  EXPECT_EQ(run_flags.leave_run, 0);
  cpu_write_cycle(0x4018, 1, 0);  // outside
  cpu_write_cycle(0x8000, 1, 0);  // outside
  cpu_advance_subticks(7);
  const IsolatedCallLimit seen = isolated_call;
  isolated_call = IsolatedCallLimit{};
  EXPECT_EQ(seen.count, 5u);
  EXPECT_EQ(seen.outside_writes, 2u);
  EXPECT_EQ(run_flags.leave_run, 1);
  EXPECT_EQ(hw.cycles, 0u);
  EXPECT_EQ(hw.tick, 1);
  EXPECT_EQ(hw.ram[5], 1);
  EXPECT_TRUE(cpu_test_log.empty());
}

TEST(BusClock, PrgBankAt) {
  cpu_test_power();
  EXPECT_EQ(cart_prg_bank_at(0x8000), 0u);
  EXPECT_EQ(cart_prg_bank_at(0xF123), 7u);
}

}  // namespace
