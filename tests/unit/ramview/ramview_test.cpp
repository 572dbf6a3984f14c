// RAM views at run time: positions and usability, lazy validation, the store
// hook, chained runs, state loads and the view list, over view tables made
// here (the generic build has no views of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "exec/capture_log.h"
#include "exec/ramview.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "runner/state.h"
#include "tests/support/cart_rom_builder.h"

namespace {

// A view table entry with its own storage.
struct TestView {
  std::vector<uint16_t> entries;
  std::vector<RamViewRun> runs;
  std::vector<uint8_t> expected;
  void (*run)();
  RamView view{};
  TestView(std::vector<uint16_t> e, std::vector<RamViewRun> r, std::vector<uint8_t> x, void (*fn)(), uint32_t image = 0)
      : entries(std::move(e)), runs(std::move(r)), expected(std::move(x)), run(fn) {
    view = RamView{run, entries.data(), runs.data(), expected.data(), uint16_t(entries.size()), uint16_t(runs.size()),
                   0xC0DE0000u + uint32_t(entries.empty() ? 0 : entries[0]), image};
  }
};

// Run bodies: each performs real bus cycles, then leaves with PC set.
uint16_t g_store_at = 0x0301;
uint8_t g_store_value = 0x99;
void run_to_0310() { cpu_read_cycle(0x0300, 0), cpu.pc = 0x0310; }
void run_to_rom() { cpu_read_cycle(0x0310, 0), cpu.pc = 0x8000; }
void run_store() { cpu_write_cycle(g_store_at, g_store_value, 0), cpu.pc = 0x8000; }
void run_nothing() { cpu.pc = 0x8000; }

class RamViews : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cart_load_spec({.mapper = 0, .prg_kb = 32, .chr_kb = 8}));
    cpu_power_on_machine(2);
    ring_reset();
    memset(hw.ram, 0, sizeof hw.ram);
    capture_free();
  }
  void TearDown() override {
    ramview_free_index();
    capture_free();
    cart.is_fds = 0;
    native_enabled = 1;
  }
  void build(std::vector<TestView*> views) {
    table.clear();
    for (TestView* v : views) table.push_back(&v->view);
    ramview_build_index_from(table.empty() ? nullptr : table.data(), uint32_t(table.size()));
  }
  static void poke(uint16_t at, std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) hw.ram[at++ & 0x7FF] = b;
  }
  static uint8_t state(uint32_t v) { return ramview_index.states[v]; }
  static std::string list() {
    FILE* f = tmpfile();
    ramview_write_list(f);
    std::string s(size_t(ftell(f)), '\0');
    rewind(f);
    s.resize(fread(s.data(), 1, s.size(), f));
    fclose(f);
    return s;
  }
  static uint64_t events(unsigned kind) { return ring_kind_total(kind); }
  std::vector<const RamView*> table;
};

const char kHeader[] = "# RAM views: index hash first-last entries folded-bytes runs state\n";

TEST_F(RamViews, NoViewsAnswerNothingAndListOnlyTheHeader) {
  build({});
  for (uint16_t pc : {0x0000, 0x0300, 0x07FF, 0x0800, 0x6000, 0x8000}) EXPECT_EQ(ramview_find(pc), -1) << pc;
  cpu_write_cycle(0x0300, 0x12, 0);
  ramview_frame_event();
  EXPECT_EQ(list(), kHeader);
  EXPECT_EQ(ramview_usable_count(), 0u);
  for (unsigned kind = RING_VIEW_VALID; kind <= RING_VIEW_FRAME; kind++)
    if (kind != RING_RAM_INTERP) {
      EXPECT_EQ(events(kind), 0u) << ring_kind_name(kind);
    }
  EXPECT_EQ(ramview_state_word(0), std::string("-"));
}

TEST_F(RamViews, UsabilityByPosition) {
  struct Case {
    const char* what;
    bool disk;
    uint16_t entry;
    RamViewRun run;
    bool usable;
  } cases[] = {
      {"zero page", false, 0x0080, {0x0080, 16}, true},
      {"zero page up to $00FF", false, 0x00F8, {0x00F8, 8}, true},
      {"zero-page run into $0100", false, 0x00F8, {0x00F8, 9}, false},
      {"stack page", false, 0x0180, {0x0180, 7}, false},
      {"CPU RAM above the stack", false, 0x0200, {0x0200, 16}, true},
      {"CPU RAM into the mirrors", false, 0x07F8, {0x07F8, 9}, false},
      {"entry in a mirror", false, 0x0B00, {0x0300, 4}, false},
      {"empty run", false, 0x0300, {0x0300, 0}, false},
      {"$6000 on a cartridge", false, 0x6000, {0x6000, 4}, false},
      {"$6000 on the disk system", true, 0x6000, {0x6000, 4}, true},
      {"$C000 on the disk system", true, 0xC000, {0xC000, 16}, true},
      {"disk RAM end into $E000", true, 0xDFFC, {0xDFFC, 5}, false},
      {"ROM address on the disk system", true, 0xE000, {0xE000, 4}, false},
  };
  for (const Case& c : cases) {
    cart.is_fds = c.disk;
    TestView v({c.entry}, {c.run}, std::vector<uint8_t>(c.run.length ? c.run.length : 1, 0), run_nothing);
    build({&v});
    EXPECT_EQ(ramview_is_usable(&v.view), c.usable) << c.what;
    EXPECT_EQ(ramview_usable_count(), c.usable ? 1u : 0u) << c.what;
    EXPECT_EQ(std::string(ramview_state_word(0)), c.usable ? "unknown" : "unusable") << c.what;
    // Only usable views watch their bytes and answer at their entries.
    uint32_t p;
    if (ramview_position(c.run.address, &p)) {
      EXPECT_EQ(ram_watch_map[p], c.usable ? 1 : 0) << c.what;
    }
    EXPECT_EQ(ramview_find(c.entry), c.usable ? 0 : -1) << c.what;
  }
}

TEST_F(RamViews, LookupComparesOnceAndPicksTheViewMemoryHolds) {
  poke(0x0300, {0xA9, 0x05, 0x60});
  TestView stale({0x0300}, {{0x0300, 3}}, {0xA9, 0x07, 0x60}, run_nothing);
  TestView fresh({0x0300, 0x0302}, {{0x0300, 3}}, {0xA9, 0x05, 0x60}, run_nothing);
  build({&stale, &fresh});
  EXPECT_EQ(ramview_find(0x0300), 1);
  EXPECT_EQ(state(0), RAMVIEW_INVALID);
  EXPECT_EQ(state(1), RAMVIEW_VALID);
  EXPECT_EQ(ram_view_stats.rejected, 1u);
  EXPECT_EQ(ram_view_stats.validated, 1u);
  EXPECT_EQ(events(RING_VIEW_REJECT), 1u);
  EXPECT_EQ(events(RING_VIEW_VALID), 1u);
  // Found again at another entry without a new compare.
  EXPECT_EQ(ramview_find(0x0302), 1);
  EXPECT_EQ(ram_view_stats.validated, 1u);
  EXPECT_EQ(ramview_find(0x0301), -1);
}

TEST_F(RamViews, StoresMoveStatesAndRecordValuesNoViewExpects) {
  poke(0x0300, {0xA9, 0x05, 0x60});
  TestView a({0x0300}, {{0x0300, 3}}, {0xA9, 0x05, 0x60}, run_nothing, 0x1111);
  TestView b({0x0300}, {{0x0300, 3}}, {0xA9, 0x06, 0x60}, run_nothing, 0x2222);
  build({&a, &b});
  capture_enable();
  ASSERT_EQ(ramview_find(0x0300), 0);
  ramview_find(0x0300);
  // Same value: no hook, nothing changes.
  cpu_write_cycle(0x0301, 0x05, 0);
  EXPECT_EQ(state(0), RAMVIEW_VALID);
  EXPECT_EQ(events(RING_VIEW_INVALID), 0u);
  EXPECT_EQ(ramview_index.store_exit, 0);
  // A value view b expects: a goes to unknown, nothing is recorded as volatile.
  cpu_write_cycle(0x0301, 0x06, 0);
  EXPECT_EQ(state(0), RAMVIEW_UNKNOWN);
  EXPECT_EQ(ramview_index.store_exit, 1);
  EXPECT_EQ(ram_view_stats.invalidated_by_stores, 1u);
  EXPECT_EQ(events(RING_VIEW_INVALID), 1u);
  EXPECT_EQ(capture_volatile_entries, 0u);
  // b was rejected before the store and is compared again now.
  ASSERT_EQ(ramview_find(0x0300), 1);
  EXPECT_EQ(state(0), RAMVIEW_INVALID);
  // A value neither expects, through a mirror: the first covering view's image.
  cpu_write_cycle(0x0B01, 0x42, 0);
  EXPECT_EQ(state(0), RAMVIEW_UNKNOWN);
  EXPECT_EQ(state(1), RAMVIEW_UNKNOWN);
  EXPECT_EQ(ram_view_stats.invalidated_by_stores, 2u);
  ASSERT_EQ(capture_volatile_entries, 1u);
  for (uint32_t k = 0; k < capture_volatile_capacity; k++)
    if (capture_volatile[k].used) {
      EXPECT_EQ(capture_volatile[k].address, 0x0301);
      EXPECT_EQ(capture_volatile[k].value, 0x42);
      EXPECT_EQ(capture_volatile[k].image, 0x1111u);
    }
}

TEST_F(RamViews, DiskRamStoresReachTheHook) {
  cart.is_fds = 1;
  cart.prg_ram[0x100] = 0xEA;  // $6100
  TestView v({0x6100}, {{0x6100, 1}}, {0xEA}, run_nothing);
  build({&v});
  ASSERT_EQ(ramview_find(0x6100), 0);
  fds_write(0x6100, 0xEA);
  EXPECT_EQ(state(0), RAMVIEW_VALID);
  fds_write(0x6100, 0x60);
  EXPECT_EQ(state(0), RAMVIEW_UNKNOWN);
  EXPECT_EQ(ramview_find(0x6100), -1);
}

TEST_F(RamViews, RunsChainAndCountExitsAfterCodeStores) {
  poke(0x0300, {0xEA});
  poke(0x0310, {0xEA});
  TestView first({0x0300}, {{0x0300, 1}}, {0xEA}, run_to_0310);
  TestView second({0x0310}, {{0x0310, 1}}, {0xEA}, run_to_rom);
  TestView storing({0x0320}, {{0x0320, 1}}, {0xEA}, run_store);
  poke(0x0320, {0xEA});
  build({&first, &second, &storing});
  cpu.pc = 0x0300;
  ramview_run(ramview_find(0x0300));
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(ram_view_stats.entries, 2u);
  EXPECT_EQ(ram_view_stats.block_exits_after_code_stores, 0u);
  // The storing view changes the first view's byte: one block exit.
  g_store_at = 0x0300;
  g_store_value = 0x60;
  ramview_run(ramview_find(0x0320));
  EXPECT_EQ(ram_view_stats.block_exits_after_code_stores, 1u);
  EXPECT_EQ(events(RING_VIEW_EXIT), 1u);
  EXPECT_EQ(ramview_find(0x0300), -1);
  // Storing the compiled byte back lets the view be compared again; a run
  // stops at leave_run even when the next PC has a view.
  cpu_write_cycle(0x0300, 0xEA, 0);
  run_flags.leave_run = 1;
  ramview_run(ramview_find(0x0300));
  run_flags.leave_run = 0;
  EXPECT_EQ(cpu.pc, 0x0310);
  ramview_frame_event();
  EXPECT_EQ(events(RING_VIEW_FRAME), 1u);
  ramview_frame_event();
  EXPECT_EQ(events(RING_VIEW_FRAME), 1u);
}

TEST_F(RamViews, StateLoadsForceNewCompares) {
  poke(0x0300, {0xEA, 0x60});
  TestView v({0x0300}, {{0x0300, 2}}, {0xEA, 0x60}, run_nothing);
  TestView never({0x0180}, {{0x0180, 1}}, {0xEA}, run_nothing);
  build({&v, &never});
  ASSERT_EQ(ramview_find(0x0300), 0);
  uint8_t* image = nullptr;
  size_t length = 0;
  char err[160] = "";
  ASSERT_TRUE(state_build(&image, &length, err, sizeof err)) << err;
  ASSERT_TRUE(state_load_memory(image, length, err, sizeof err)) << err;
  free(image);
  EXPECT_EQ(state(0), RAMVIEW_UNKNOWN);
  EXPECT_EQ(state(1), RAMVIEW_UNUSABLE);
  EXPECT_EQ(ramview_find(0x0300), 0);
  EXPECT_EQ(ram_view_stats.validated, 2u);
}

TEST_F(RamViews, ListLinesAndTheStepBranch) {
  poke(0x0300, {0xEA, 0xEA, 0x60});
  TestView v({0x0302, 0x0300}, {{0x0300, 2}, {0x0302, 1}}, {0xEA, 0xEA, 0x60}, run_to_rom);
  TestView stack({0x0180}, {{0x0180, 4}}, {0, 0, 0, 0}, run_nothing);
  build({&v, &stack});
  // Without native code the interpreter runs the instruction.
  native_enabled = 0;
  cpu.pc = 0x0300;
  run_step();
  EXPECT_EQ(cpu.pc, 0x0301);
  EXPECT_EQ(ram_view_stats.view_cycles, 0u);
  native_enabled = 1;
  cpu.pc = 0x0300;
  const uint64_t before = exec_stats.native_cycles;
  run_step();
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(ram_view_stats.view_cycles, 1u);
  EXPECT_EQ(exec_stats.native_cycles, before + 1);
  EXPECT_EQ(list(), std::string(kHeader) + "view 0 C0DE0302 0302-0300 2 3 2 valid\n" +
                        "view 1 C0DE0180 0180-0180 1 4 1 unusable\n");
}

}  // namespace
