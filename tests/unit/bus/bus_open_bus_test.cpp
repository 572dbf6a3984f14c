// The CPU address decode: what each access returns and leaves on the
// external data bus and the internal latch.
#include <gtest/gtest.h>

#include <vector>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "tests/support/cpu_test_machine.h"

namespace {

constexpr int kStatus = -1;  // the $4015 status, whatever the APU reports

struct BusCase {
  const char* name;
  bool write;
  uint16_t addr;
  uint8_t value;      // written value
  uint8_t data_bus;   // before
  int want_return;    // reads only
  int want_data_bus;
  int want_internal;  // kStatus: equals the returned status
};

const std::vector<BusCase> kCases = {
    {"RAM", false, 0x0005, 0, 0x11, 0x5A, 0x5A, 0x5A},
    {"RAM mirror", false, 0x1805, 0, 0x11, 0x5A, 0x5A, 0x5A},
    {"PRG window", false, 0x8005, 0, 0x11, 0xC3, 0xC3, 0xC3},
    {"open PRG window", false, 0xE000, 0, 0x11, 0x11, 0x11, 0x11},
    {"$4000", false, 0x4000, 0, 0x11, 0x11, 0x11, 0x11},
    {"$4014", false, 0x4014, 0, 0x22, 0x22, 0x22, 0x22},
    {"$4018", false, 0x4018, 0, 0x33, 0x33, 0x33, 0x33},
    {"$401F", false, 0x401F, 0, 0x33, 0x33, 0x33, 0x33},
    {"$5000 not driven by the board", false, 0x5000, 0, 0x44, 0x44, 0x44, 0x44},
    {"$4015 leaves the data bus", false, 0x4015, 0, 0x55, kStatus, 0x55, kStatus},
    {"$4016 port bits over the top three bus bits", false, 0x4016, 0, 0xFF, 0xF8, 0xF8, 0xF8},
    {"$4016 with a low bus", false, 0x4016, 0, 0x47, 0x58, 0x58, 0x58},
    {"write $4018", true, 0x4018, 0x3C, 0x11, 0, 0x3C, 0x3C},
    {"write RAM", true, 0x0006, 0x3C, 0x11, 0, 0x3C, 0x3C},
};

TEST(BusOpenBus, DecodeTable) {
  for (const BusCase& c : kCases) {
    SCOPED_TRACE(c.name);
    cpu_test_power();
    hw.ram[5] = 0x5A;
    cpu_test_poke(0x8005, {0xC3});
    cart.prg_off[6] = PRG_WINDOW_OPEN;
    // A Zapper on port 1 makes the $4016 bits known: no light (bit 3), trigger (bit 4).
    zapper.port = 1;
    zapper.trigger = 1;
    hw.data_bus = c.data_bus;
    hw.internal_bus = 0x77;
    if (c.write) {
      cpu_write_cycle(c.addr, c.value, 0);
      if (c.addr < 0x2000) {
        EXPECT_EQ(hw.ram[c.addr], c.value);
      }
    } else {
      const uint8_t got = cpu_read_cycle(c.addr, 0);
      if (c.want_return == kStatus) {
        EXPECT_EQ(got, hw.internal_bus);
      } else {
        EXPECT_EQ(got, c.want_return);
      }
    }
    EXPECT_EQ(hw.data_bus, c.want_data_bus);
    if (c.want_internal != kStatus) {
      EXPECT_EQ(hw.internal_bus, c.want_internal);
    }
  }
}

TEST(BusOpenBus, InstructionsSeeTheOperandOnTheBus) {
  cpu_test_power();
  // LDA $4000: the last operand byte ($40) is what open bus returns.
  // LDX #$16; LDA $40FF,X: the dummy read hits $4015 (status, bus kept),
  // then $4115 is plain open bus.
  cpu_test_poke(0x8000, {0xAD, 0x00, 0x40, 0xA2, 0x16, 0xBD, 0xFF, 0x40});
  cpu.pc = 0x8000;
  cpu_step();
  EXPECT_EQ(cpu.a, 0x40);
  cpu_step();
  cpu.a = 0;
  const std::vector<CpuTestCycle> cycles = cpu_test_step();
  ASSERT_EQ(cycles.size(), 5u);
  EXPECT_EQ(cycles[3].addr, 0x4015);
  EXPECT_EQ(cycles[3].data_bus, 0x40);
  EXPECT_EQ(cycles[4].addr, 0x4115);
  EXPECT_EQ(cpu.a, 0x40);
}

TEST(BusOpenBus, CompiledReadDrivesTheByteWithoutTheRegisterWindow) {
  cpu_test_power();
  cpu_begin_cycle(0x4016, CPU_CYCLE_READ);
  EXPECT_EQ(cpu_bus_read_compiled(0x4016, 0x9C), 0x9C);
  cpu_end_cycle(0);
  EXPECT_EQ(hw.data_bus, 0x9C);
  EXPECT_EQ(hw.internal_bus, 0x9C);
  EXPECT_EQ(hw.data_driven, 1);
}

TEST(BusOpenBus, PrgReadOverrideReplacesTheByte) {
  cpu_test_power();
  cpu_test_poke(0x8005, {0xC3});
  static const PrgReadOverride list[] = {{0x8005, 0x99, 0}};
  cpu_prg_read_overrides = list;
  hook_rom_patch_count = 1;
  const uint8_t patched = cpu_read_cycle(0x8005, 0);
  const uint8_t other = cpu_read_cycle(0x8006, 0);
  cpu_prg_read_overrides = nullptr;
  hook_rom_patch_count = 0;
  EXPECT_EQ(patched, 0x99);
  EXPECT_EQ(other, 0xEA);
  EXPECT_EQ(cpu_read_cycle(0x8005, 0), 0xC3);
}

TEST(BusOpenBus, RamWatchCallsTheHookOnlyForChangesAndBeforeTheStore) {
  struct Seen {
    uint32_t index;
    uint8_t value;
    uint8_t ram_before;
  };
  static std::vector<Seen> seen;
  seen.clear();
  cpu_test_power();
  ram_watch_map[5] = 1;
  hw.ram[5] = 0x10;
  ram_store_hook = [](uint32_t i, uint8_t v) { seen.push_back({i, v, hw.ram[i]}); };
  cpu_write_cycle(0x0005, 0x10, 0);  // same value: no call
  cpu_write_cycle(0x0805, 0x20, 0);  // mirror, new value: call before the store
  cpu_write_cycle(0x0006, 0x30, 0);  // not watched
  ram_store_hook = [](uint32_t, uint8_t) {};
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].index, 5u);
  EXPECT_EQ(seen[0].value, 0x20);
  EXPECT_EQ(seen[0].ram_before, 0x10);
  EXPECT_EQ(hw.ram[5], 0x20);
}

}  // namespace
