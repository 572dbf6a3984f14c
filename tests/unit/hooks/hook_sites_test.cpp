// Hook sites on a bare machine: registration and its messages, arming, a
// handling plugin returning for the routine without a bus cycle, a plugin
// that only watches firing once per arrival, interrupts first, mismatched
// bytes, the per-frame events, the counters and the statistics line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "exec/hook_sites.h"
#include "exec/run.h"
#include "tests/support/cpu_test_machine.h"

namespace {

struct Call {
  uint16_t pc;
  size_t cycles_before;  // bus cycles logged when the plugin ran
};
std::vector<Call> calls;
int32_t answer = 0;

int32_t plugin(uint16_t pc) {
  calls.push_back({pc, cpu_test_log.size()});
  // A site that fired again without an instruction in between would never
  // let the frame end: stop it so the test reports it.
  if (calls.size() > 100) run_flags.leave_run = 1;
  return answer;
}

// Leaves the routine without handling it: the plugins after it must not run.
int32_t jump_away(uint16_t) {
  calls.push_back({0xFFFF, cpu_test_log.size()});
  cpu.pc = 0x8010;
  return 0;
}

// The routine at $9000: LDA #$42; RTS.
const uint8_t kRoutine[] = {0xA9, 0x42, 0x60};

uint32_t routine_crc() { return cart_crc32(0, kRoutine, sizeof kRoutine); }

class HookSites : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_sites_reset();
    calls.clear();
    answer = 0;
    cpu_test_power();
    ring_reset();
    cpu_test_poke(0x9000, {kRoutine[0], kRoutine[1], kRoutine[2]});
    cpu.s = 0xFD;
    cpu.i = 1;
  }
  void TearDown() override {
    hook_sites_reset();
    // The bare machine lent the cartridge record its own static PRG; a later
    // cartridge load must not free it.
    cart.prg = nullptr;
  }

  void declare(std::vector<HookSite> sites) {
    table = std::move(sites);
    hook_sites = table.data();
    hook_site_count = uint32_t(table.size());
  }
  // Runs the frame loop's steps from `pc` until `cycles` bus cycles ran.
  void run_from(uint16_t pc, size_t cycles) {
    cpu.pc = pc;
    run_flags.leave_run = 0;
    cpu_test_on_cycle = [cycles](size_t i) {
      if (i + 1 >= cycles) run_flags.leave_run = 1;
    };
    run_steps_until_leave();
    cpu_test_on_cycle = nullptr;
  }
  bool fetched(uint16_t addr) const {
    for (const CpuTestCycle& c : cpu_test_log)
      if (c.access == 'R' && c.addr == addr) return true;
    return false;
  }
  std::vector<HookSite> table;
};

struct Registration {
  const char* name;
  std::vector<HookSite> sites;
  std::vector<std::pair<const char*, uint16_t>> plugins;
  bool ok;
  bool armed;
  std::string messages;
};

const Registration kRegistrations[] = {
    {"NothingDeclaredNothingRegistered", {}, {}, true, false, ""},
    {"NothingDeclared",
     {},
     {{"p", 0x9000}},
     false,
     false,
     "[dud hooks] plugin p registered at $9000: this program declares no such [[mod_function_hook]] site "
     "(game.toml)\n"},
    {"NamedSiteElsewhere",
     {{"draw", 0x9000, 3, 0}},
     {{"draw", 0x9100}},
     false,
     false,
     "[dud hooks] plugin draw registered at $9100, but game.toml declares that site at $9000\n"},
    {"UnnamedPluginNeverMatchesANamedSite",
     {{"draw", 0x9000, 3, 0}},
     {{nullptr, 0x9000}},
     false,
     false,
     "[dud hooks] plugin ? registered at $9000: this program declares no such [[mod_function_hook]] site "
     "(game.toml)\n"},
    {"NinthPluginAtOneSite",
     {{nullptr, 0x9000, 3, 0}},
     {{"a", 0x9000}, {"b", 0x9000}, {"c", 0x9000}, {"d", 0x9000}, {"e", 0x9000}, {"f", 0x9000}, {"g", 0x9000},
      {"h", 0x9000}, {"i", 0x9000}},
     false,
     false,
     "[dud hooks] more than 8 plugins at site  $9000\n"},
    {"TwoSitesBoundByNameAndByAddress",
     {{"draw", 0x9000, 3, 0}, {nullptr, 0x9100, 0, 0}},
     {{"draw", 0x9000}, {"x", 0x9100}},
     true,
     true,
     ""},
};

class HookRegistration : public HookSites, public ::testing::WithParamInterface<Registration> {};

TEST_P(HookRegistration, MessagesAndArming) {
  const Registration& r = GetParam();
  declare(r.sites);
  for (const auto& p : r.plugins) ASSERT_GE(hook_add_plugin(p.first, p.second, plugin, true), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(hook_register_sites(), r.ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), r.messages);
  EXPECT_EQ(hook_registered, r.ok ? 1 : 0);
  EXPECT_EQ(hook_armed, r.armed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HookRegistration, ::testing::ValuesIn(kRegistrations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HookSites, RegistryHoldsAtMost128AndReportsChanges) {
  for (int i = 0; i < HOOK_PLUGIN_MAX; i++) ASSERT_EQ(hook_add_plugin("p", 0x9000, plugin, i % 2 == 0), i);
  EXPECT_EQ(hook_add_plugin("q", 0x9000, plugin, true), -1);
  EXPECT_EQ(hook_plugin_count(), HOOK_PLUGIN_MAX);
  EXPECT_EQ(hook_plugin_enabled_count(), HOOK_PLUGIN_MAX / 2);
  const char* name = nullptr;
  uint16_t address = 0;
  int32_t enabled = -1;
  EXPECT_TRUE(hook_plugin_info(1, &name, &address, &enabled, nullptr));
  EXPECT_STREQ(name, "p");
  EXPECT_EQ(address, 0x9000);
  EXPECT_EQ(enabled, 0);
  EXPECT_FALSE(hook_plugin_info(HOOK_PLUGIN_MAX, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(hook_plugin_info(-1, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(HookSites, ChangeCallbackRearms) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  const int32_t p = hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  EXPECT_EQ(hook_armed, 1);
  hook_set_plugin_enabled(p, false);
  EXPECT_EQ(hook_armed, 0);
  hook_set_plugin_enabled(p, true);
  EXPECT_EQ(hook_armed, 1);
  hook_disabled = 1;
  hook_rearm();
  EXPECT_EQ(hook_armed, 0);
}

TEST_F(HookSites, HandledSiteReturnsToTheCallerWithoutABusCycle) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  answer = 1;
  cpu_test_poke(0x8000, {0x20, 0x00, 0x90, 0xEA});  // JSR $9000; NOP
  run_from(0x8000, 8);                               // the JSR's 6 cycles, then the NOP's 2
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pc, 0x9000);
  EXPECT_EQ(calls[0].cycles_before, 6u);
  EXPECT_EQ(cpu_test_log.size(), 8u);
  EXPECT_FALSE(fetched(0x9000));
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.pc, 0x8004);
  EXPECT_NE(cpu.a, 0x42);
  HookStats s;
  hook_site_stats(0, &s);
  EXPECT_EQ(s.fired, 1u);
  EXPECT_EQ(s.handled, 1u);
  EXPECT_EQ(s.mismatched, 0u);
}

TEST_F(HookSites, WatchingPluginFiresOncePerArrival) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  cpu_test_poke(0x8000, {0x20, 0x00, 0x90, 0x20, 0x00, 0x90, 0xEA});  // JSR; JSR; NOP
  run_from(0x8000, 2 * (6 + 2 + 6) + 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].cycles_before, 6u);
  EXPECT_EQ(calls[1].cycles_before, 6u + 14u);
  EXPECT_TRUE(fetched(0x9000));
  EXPECT_EQ(cpu.a, 0x42);
  EXPECT_EQ(cpu.pc, 0x8007);
  HookStats total;
  hook_site_stats(-1, &total);
  EXPECT_EQ(total.fired, 2u);
  EXPECT_EQ(total.handled, 0u);
}

// A site that fired without being handled waits for one instruction; steps
// run while hooks are off count as that instruction, so after re-arming the
// next arrival fires again.
TEST_F(HookSites, StepsWhileDisarmedLetTheSiteFireAgain) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  const int32_t p = hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  cpu_test_poke(0x8000, {0xEA, 0xEA});  // NOP; NOP
  hook_last_fired = 0x9000;
  hook_set_plugin_enabled(p, false);
  ASSERT_EQ(hook_armed, 0);
  run_from(0x8000, 2);
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(hook_last_fired, -1);
  hook_set_plugin_enabled(p, true);
  ASSERT_EQ(hook_armed, 1);
  run_from(0x9000, 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cycles_before, 2u);
}

TEST_F(HookSites, PluginThatMovesThePcEndsTheSite) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  hook_add_plugin("away", 0x9000, jump_away, true);
  hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  cpu_test_poke(0x8000, {0x20, 0x00, 0x90});
  cpu_test_poke(0x8010, {0xA9, 0x07});  // LDA #$07
  run_from(0x8000, 6 + 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pc, 0xFFFF);
  EXPECT_EQ(cpu.a, 0x07);
  EXPECT_EQ(cpu.s, 0xFB);  // nothing returned for the routine
}

TEST_F(HookSites, PendingInterruptRunsFirst) {
  declare({{nullptr, 0x9000, 3, routine_crc()}});
  hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  cpu_test_set_vectors(0xA000, 0x8000, 0xA000);
  cpu_test_poke(0xA000, {0x40});  // RTI
  cpu_test_poke(0x8000, {0x58, 0x20, 0x00, 0x90});  // CLI; JSR $9000
  cpu_test_set_irq(true);
  cpu.pc = 0x8000;
  run_flags.leave_run = 0;
  size_t vector_read = 0;
  cpu_test_on_cycle = [&vector_read](size_t i) {
    if (cpu_test_log[i].addr == 0xFFFE && !vector_read) {
      vector_read = i;
      cpu_test_set_irq(false);
    }
    if (i + 1 >= 60) run_flags.leave_run = 1;
  };
  run_steps_until_leave();
  cpu_test_on_cycle = nullptr;
  ASSERT_NE(vector_read, 0u);
  ASSERT_FALSE(calls.empty());
  EXPECT_GT(calls[0].cycles_before, vector_read);
}

TEST_F(HookSites, OtherBytesAtTheSiteAreCountedNotRun) {
  declare({{nullptr, 0x9000, 3, routine_crc() ^ 1}});
  hook_add_plugin("p", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  cpu_test_poke(0x8000, {0x20, 0x00, 0x90, 0xEA});
  run_from(0x8000, 6 + 2 + 6 + 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(cpu.a, 0x42);
  HookStats s;
  hook_site_stats(0, &s);
  EXPECT_EQ(s.mismatched, 1u);
  hook_site_stats(7, &s);
  EXPECT_EQ(s.mismatched, 0u);
}

TEST_F(HookSites, SiteLengthsDecideTheByteCheck) {
  const struct {
    uint8_t length;
    uint32_t crc;
    bool match;
  } cases[] = {
      {0, 0, true},
      {3, routine_crc(), true},
      {3, routine_crc() + 1, false},
      {17, routine_crc(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(hook_site_bytes_match(HookSite{nullptr, 0x9000, c.length, c.crc}), c.match);
}

TEST_F(HookSites, FrameEventsStatisticsLineAndCalls) {
  declare({{"draw", 0x9000, 3, routine_crc()}, {nullptr, 0x9100, 0, 0}});
  hook_add_plugin("draw", 0x9000, plugin, true);
  ASSERT_TRUE(hook_register_sites());
  answer = 1;
  cpu_test_poke(0x8000, {0x20, 0x00, 0x90, 0x20, 0x00, 0x90, 0xEA});
  run_from(0x8000, 6 + 6 + 2);
  ASSERT_EQ(calls.size(), 2u);
  const uint64_t before = ring_kind_total(RING_MOD_HOOK);
  hook_flush_site_events();
  EXPECT_EQ(ring_kind_total(RING_MOD_HOOK), before + 1);  // one site had calls
  hook_flush_site_events();
  EXPECT_EQ(ring_kind_total(RING_MOD_HOOK), before + 1);  // the frame's counts were cleared
  hook_call_events[0] = IsolatedCallEvent{0x9100, 3, 40};
  hook_call_event_count = 1;
  hook_call_stats = IsolatedCallStats{1, 3, 0, 120};
  hook_flush_call_events();
  EXPECT_EQ(ring_kind_total(RING_MOD_CALL), 1u);
  EXPECT_EQ(hook_call_event_count, 0u);
  FILE* f = tmpfile();
  hook_print_stats(f);
  rewind(f);
  char line[256] = "";
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  fclose(f);
  EXPECT_STREQ(line,
               "mod hooks: 2 sites, 2 callbacks run, 2 handled, 0 content mismatches; isolated calls: 3 in 1 scopes, "
               "120 cycles, 0 failed\n");
  declare({});
  f = tmpfile();
  hook_print_stats(f);
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
}

TEST_F(HookSites, SnapshotComposesTheStatusByte) {
  cpu.a = 1, cpu.x = 2, cpu.y = 3, cpu.s = 0xF0, cpu.pc = 0x1234;
  cpu.n = 1, cpu.v = 0, cpu.d = 1, cpu.i = 0, cpu.z = 1, cpu.c = 1;
  HookCpuSnapshot s;
  hook_cpu_snapshot(&s);
  EXPECT_EQ(s.p, 0xAB);  // N . 1 0 D . Z C
  EXPECT_EQ(s.pc, 0x1234);
  EXPECT_EQ(s.s, 0xF0);
}

}  // namespace
