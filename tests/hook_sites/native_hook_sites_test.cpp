// Hook sites on the hook-sites fixture's own translation: the plugins of
// both sites run exactly as often with native code as on the interpreter,
// although the main loop and the routines around the sites run natively
// and call the sites by JSR. A handling plugin returns for the routine, a
// watching one fires once per arrival, also when a loop in native code
// branches back to the site. Hash lines, counters, statistics and the
// per-frame events of the two runs are equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "console/trace.h"
#include "console/trace_dump.h"
#include "exec/hook_sites.h"
#include "exec/native.h"
#include "exec/run.h"

namespace {

constexpr uint16_t kBump = 0x8100;
constexpr uint16_t kSpin = 0x8C00;
// Zero-page counts kept by the cartridge.
constexpr int kPasses = 0, kBumped = 1, kSpun = 2;

struct Counts {
  uint32_t bump_calls = 0;
  uint32_t returns_checked = 0;  // handled calls whose return was seen
  uint32_t returns_wrong = 0;    // ... that spent a cycle or did not pop two bytes
  uint32_t spin_calls = 0;
  uint32_t bump_from_jsr = 0;  // the return address points after a JSR $8100
};
Counts counts;

// The JSR that called the routine now at the top of the stack.
bool called_by_jsr_to(uint16_t site) {
  const uint8_t lo = hw.ram[0x100 + ((cpu.s + 1) & 0xFF)];
  const uint8_t hi = hw.ram[0x100 + ((cpu.s + 2) & 0xFF)];
  const uint16_t jsr = uint16_t((lo | hi << 8) - 2);
  uint8_t op = 0, tl = 0, th = 0;
  return cpu_peek(jsr, &op) && cpu_peek(uint16_t(jsr + 1), &tl) && cpu_peek(uint16_t(jsr + 2), &th) && op == 0x20 &&
         uint16_t(tl | th << 8) == site;
}

// A handled call's return, as the after-RTS hook sees it.
struct PendingReturn {
  bool armed = false;
  uint64_t cycles = 0;
  uint8_t s = 0;
  uint16_t pc = 0;
} pending_return;

void after_rts() {
  if (!pending_return.armed) return;
  pending_return.armed = false;
  counts.returns_checked++;
  if (hw.cycles != pending_return.cycles || cpu.s != pending_return.s || cpu.pc != pending_return.pc)
    counts.returns_wrong++;
}

// Handles every second call: the routine's increment is skipped then, and
// the call returns to the caller without a bus cycle, two bytes popped.
int32_t bump_plugin(uint16_t pc) {
  EXPECT_EQ(pc, kBump);
  if (called_by_jsr_to(kBump)) counts.bump_from_jsr++;
  const bool handle = (counts.bump_calls++ & 1) != 0;
  if (handle) {
    const uint8_t lo = hw.ram[0x100 + ((cpu.s + 1) & 0xFF)];
    const uint8_t hi = hw.ram[0x100 + ((cpu.s + 2) & 0xFF)];
    pending_return = PendingReturn{true, hw.cycles, uint8_t(cpu.s + 2), uint16_t((lo | hi << 8) + 1)};
  }
  return handle ? 1 : 0;
}

int32_t spin_plugin(uint16_t pc) {
  EXPECT_EQ(pc, kSpin);
  counts.spin_calls++;
  return 0;
}

std::vector<uint8_t> fixture_image() {
  std::ifstream in(KES_HOOK_SITES_ROM, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
  std::vector<std::string> hashes;
  std::vector<std::string> hook_events;
  Counts counts;
  HookStats bump{}, spin{}, total{};
  uint8_t passes = 0, bumped = 0, spun = 0;
  uint64_t native_cycles = 0, interp_rom_cycles = 0;
  std::string stats_line;
};

std::string hash_line(int frame) {
  CpuSnapshot snap;
  trace_cpu_snapshot(&snap);
  char line[256];
  snprintf(line, sizeof line,
           "%d trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu hw=%016llX",
           frame, (unsigned long long)trace_hash, (unsigned long long)trace_hash_memory(), snap.pc, snap.a, snap.x,
           snap.y, snap.s, snap.p, snap.nmi_pending, snap.irq_pending, (unsigned long long)cpu_cycles(),
           (unsigned long long)trace_hash_hw_state());
  return line;
}

std::vector<std::string> ring_lines_of(const char* word) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  ring_dump(f, 0, 0xFFFFFFFFu);
  fclose(f);
  std::vector<std::string> out;
  std::istringstream in(std::string(text, size));
  free(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && line.find(word) != std::string::npos) out.push_back(line);
  return out;
}

RunResult run(bool native, int frames) {
  RunResult r;
  const std::vector<uint8_t> image = fixture_image();
  EXPECT_FALSE(image.empty()) << KES_HOOK_SITES_ROM;
  if (image.empty() || !cart_load_rom(image.data(), image.size())) {
    ADD_FAILURE() << "the fixture does not load";
    return r;
  }
  EXPECT_EQ(cart_prg_hash(), native_prg_hash);
  hook_sites_reset();
  counts = Counts{};
  cpu_power_on_machine(0);
  run_power_on();
  exec_stats = ExecStats{};
  native_enabled = native ? 1 : 0;
  native_stop = 0;
  pending_return = PendingReturn{};
  cpu_after_rts_hook = after_rts;
  EXPECT_EQ(hook_add_plugin("bump", kBump, bump_plugin, true), 0);
  EXPECT_EQ(hook_add_plugin("spin", kSpin, spin_plugin, true), 1);
  EXPECT_TRUE(hook_register_sites());
  EXPECT_EQ(hook_armed, 1);
  for (int f = 0; f < frames; f++) {
    run_frame();
    r.hashes.push_back(hash_line(f));
  }
  cpu_after_rts_hook = nullptr;
  r.hook_events = ring_lines_of("mod.hook");
  r.counts = counts;
  hook_site_stats(0, &r.bump);
  hook_site_stats(1, &r.spin);
  hook_site_stats(-1, &r.total);
  r.passes = hw.ram[kPasses];
  r.bumped = hw.ram[kBumped];
  r.spun = hw.ram[kSpun];
  r.native_cycles = exec_stats.native_cycles;
  r.interp_rom_cycles = exec_stats.interp_rom_cycles;
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  hook_print_stats(f);
  fclose(f);
  r.stats_line.assign(text, size);
  free(text);
  hook_sites_reset();
  native_enabled = 1;
  return r;
}

TEST(NativeHookSites, TheTranslationDeclaresBothSites) {
  ASSERT_EQ(native_hook_site_count, 2u);
  EXPECT_STREQ(native_hook_sites[0].name, "bump");
  EXPECT_EQ(native_hook_sites[0].address, kBump);
  EXPECT_STREQ(native_hook_sites[1].name, "spin");
  EXPECT_EQ(native_hook_sites[1].address, kSpin);
  // The callers of both sites are translated code.
  const std::vector<uint8_t> image = fixture_image();
  ASSERT_TRUE(cart_load_rom(image.data(), image.size()));
  cpu_power_on_machine(0);
  EXPECT_TRUE(native_is_entry(0x8000));
  EXPECT_TRUE(native_is_entry(uint16_t(kSpin + 2)));  // the DEX after the site
}

TEST(NativeHookSites, PluginsFireAlikeNativelyAndInterpreted) {
  constexpr int kFrames = 120;
  const RunResult n = run(true, kFrames);
  const RunResult i = run(false, kFrames);
  ASSERT_EQ(n.hashes.size(), size_t(kFrames));
  for (int f = 0; f < kFrames; f++) ASSERT_EQ(n.hashes[f], i.hashes[f]) << "first differing frame " << f;

  // The native run really ran natively; the interpreted one did not.
  EXPECT_GT(n.native_cycles, 20 * n.interp_rom_cycles);
  EXPECT_EQ(i.native_cycles, 0u);

  for (const RunResult* r : {&n, &i}) {
    SCOPED_TRACE(r == &n ? "native" : "interpreted");
    const uint32_t passes = r->passes;
    ASSERT_GT(passes, 100u);
    // bump: three JSRs a pass, every second call handled.
    EXPECT_EQ(r->counts.bump_calls, 3 * passes);
    EXPECT_EQ(r->counts.bump_from_jsr, 3 * passes);
    EXPECT_EQ(r->bump.fired, 3 * passes);
    EXPECT_EQ(r->bump.handled, 3 * passes / 2);
    EXPECT_EQ(r->bumped, uint8_t(r->bump.fired - r->bump.handled));
    EXPECT_EQ(r->counts.returns_checked, r->bump.handled);
    EXPECT_EQ(r->counts.returns_wrong, 0u);
    // spin: one JSR and two branches back to the site a pass, never handled.
    EXPECT_EQ(r->counts.spin_calls, 3 * passes);
    EXPECT_EQ(r->spin.fired, 3 * passes);
    EXPECT_EQ(r->spin.handled, 0u);
    EXPECT_EQ(r->spun, uint8_t(3 * passes));
    EXPECT_EQ(r->total.fired, r->bump.fired + r->spin.fired);
    EXPECT_EQ(r->total.mismatched, 0u);
    // One event per site and frame with a pass.
    EXPECT_EQ(r->hook_events.size(), 2 * size_t(passes));
  }
  EXPECT_EQ(n.passes, i.passes);
  EXPECT_EQ(n.hook_events, i.hook_events);
  EXPECT_EQ(n.stats_line, i.stats_line);
  char expected[256];
  snprintf(expected, sizeof expected,
           "mod hooks: 2 sites, %llu callbacks run, %llu handled, 0 content mismatches; isolated calls: 0 in 0 "
           "scopes, 0 cycles, 0 failed\n",
           (unsigned long long)(6ull * n.passes), (unsigned long long)(3ull * n.passes / 2));
  EXPECT_EQ(n.stats_line, expected);
}

}  // namespace
