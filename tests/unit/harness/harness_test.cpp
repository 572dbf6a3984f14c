// The AccuracyCoin driver's states and limits, the report over a result
// table made in the test, and the random-input harness.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/harness.h"

namespace {

// A 16 KB PRG image with the result table at $8100: pages of rows
// (name, result address).
struct Row {
  std::string name;
  uint16_t result;
};
struct Page {
  std::string name;
  std::vector<Row> rows;
};

std::vector<uint8_t> table_rom(const std::vector<Page>& pages) {
  std::vector<uint8_t> prg(0x4000, 0xEA);
  size_t at = 0x100 + 2 * pages.size();
  for (size_t p = 0; p < pages.size(); p++) {
    const uint16_t addr = uint16_t(0x8000 + at);
    prg[0x100 + 2 * p] = uint8_t(addr);
    prg[0x101 + 2 * p] = uint8_t(addr >> 8);
    auto put_name = [&](const std::string& n) {
      for (char c : n) prg[at++] = uint8_t(c);
      prg[at++] = 0xFF;
    };
    put_name(pages[p].name);
    for (const Row& r : pages[p].rows) {
      put_name(r.name);
      prg[at++] = uint8_t(r.result);
      prg[at++] = uint8_t(r.result >> 8);
      prg[at++] = 0;
      prg[at++] = 0;
    }
    prg[at++] = 0xFF;
  }
  return prg;
}

std::string report(const std::vector<uint8_t>& prg, const uint8_t* ram, bool verbose, AccuracyCoinTally* tally) {
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  host_acccoin_report(tally, prg.data(), prg.size(), ram, f, verbose);
  fclose(f);
  std::string s(text, length);
  free(text);
  return s;
}

TEST(AccuracyCoinReport, ClassifiesEveryResultByte) {
  const std::string long_name = std::string(100, 'x');
  const std::vector<Page> pages = {
      {"CPU", {{"Fail H", 0x401}, {"Pass code 1", 0x402}, {"Draw", 0x300}, {"Fail 0", 0x403}}},
      {"PPU", {{"Not run", 0x404}, {"Skipped", 0x405}, {"Pa\x01ss", 0x406}, {long_name, 0x407}}},
  };
  const std::vector<uint8_t> prg = table_rom(pages);
  uint8_t ram[2048] = {};
  const uint8_t bytes[] = {0x46, 0x05, 0x02, 0x00, 0xFF, 0x01, 0x2A};
  memcpy(ram + 0x401, bytes, sizeof bytes);
  AccuracyCoinTally t;
  EXPECT_EQ(report(prg, ram, false, &t),
            "  [FAIL] Fail H                       $401=46 (error H)\n"
            "  [FAIL] Fail 0                       $403=02 (error 0)\n"
            "  [----] Not run                      $404=00\n"
            "  [SKIP] Skipped                      $405=FF\n"
            "  [FAIL] " + std::string(95, 'x') + " $407=2A (error A)\n"
            "AccuracyCoin: 2/7 passed, 3 failed, 1 skipped, 1 not run\n");
  EXPECT_EQ(t.rows, 7u);
  EXPECT_EQ(t.passed, 2u);
  EXPECT_EQ(t.failed, 3u);
  EXPECT_EQ(t.skipped, 1u);
  EXPECT_EQ(t.not_run, 1u);
  const std::string verbose = report(prg, ram, true, &t);
  EXPECT_NE(verbose.find("Page 1: CPU\n"), std::string::npos);
  EXPECT_NE(verbose.find("  [PASS] Pass code 1                  $402=05 (code 1)\n"), std::string::npos);
  EXPECT_NE(verbose.find("Page 2: PPU\n  [----] Not run"), std::string::npos);
  char line[64];
  snprintf(line, sizeof line, "  [PASS] %-28s $406=01\n", "Pa?ss");  // unprintable bytes show as '?'
  EXPECT_NE(verbose.find(line), std::string::npos);
  EXPECT_EQ(verbose.find("Draw"), std::string::npos) << "rows at $3xx are drawings, not tests";
}

TEST(AccuracyCoinReport, GarbageRomStaysInBounds) {
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0x41), uint8_t(0xFF)}) {
    std::vector<uint8_t> prg(0x1000, fill);
    prg[0x100] = 0xFE;  // as many pages as the pointer claims, rows that never end
    prg[0x101] = 0xFF;
    uint8_t ram[2048] = {};
    AccuracyCoinTally t;
    const std::string s = report(prg, ram, true, &t);
    EXPECT_NE(s.find("AccuracyCoin: "), std::string::npos);
  }
}

// Drives n frames with fixed RAM; returns the pad bytes.
std::vector<uint8_t> drive(AccuracyCoinDriver* d, uint8_t* ram, int n) {
  std::vector<uint8_t> pads;
  for (int i = 0; i < n; i++) pads.push_back(host_acccoin_drive(d, ram));
  return pads;
}

TEST(AccuracyCoinDriver, MenuNeverReadyTimesOutInFrame3601) {
  uint8_t ram[2048] = {};
  AccuracyCoinDriver d;
  host_acccoin_reset(&d);
  drive(&d, ram, 3600);
  EXPECT_FALSE(d.done);
  drive(&d, ram, 1);
  EXPECT_TRUE(d.done);
  EXPECT_TRUE(d.timed_out);
  EXPECT_EQ(d.state, 5u);
}

TEST(AccuracyCoinDriver, StartsTheSuiteWaitsForItsEndAndSettles) {
  uint8_t ram[2048] = {};
  ram[0xEC] = 10;
  AccuracyCoinDriver d;
  host_acccoin_reset(&d);
  EXPECT_EQ(drive(&d, ram, 31), std::vector<uint8_t>(31, 0));
  EXPECT_EQ(d.state, 1u);
  EXPECT_EQ(drive(&d, ram, 4), std::vector<uint8_t>(4, HARNESS_START));
  EXPECT_EQ(d.state, 2u);
  // The suite does not start: after 120 more frames Start is pressed again.
  drive(&d, ram, 121);
  EXPECT_EQ(d.state, 1u);
  drive(&d, ram, 4);
  ram[0x35] = 1;
  drive(&d, ram, 1);
  EXPECT_EQ(d.state, 3u);
  drive(&d, ram, 500);
  ram[0x35] = 0;
  drive(&d, ram, 59);
  ram[0xEC] = 9;  // a flicker of the menu byte starts the count again
  drive(&d, ram, 1);
  ram[0xEC] = 10;
  drive(&d, ram, 59);
  EXPECT_EQ(d.state, 3u);
  drive(&d, ram, 1);
  EXPECT_EQ(d.state, 4u);
  drive(&d, ram, 120);
  EXPECT_FALSE(d.done);
  drive(&d, ram, 1);
  EXPECT_TRUE(d.done);
  EXPECT_FALSE(d.timed_out);
}

TEST(AccuracyCoinDriver, SuiteThatNeverEndsTimesOut) {
  uint8_t ram[2048] = {};
  ram[0xEC] = 10;
  AccuracyCoinDriver d;
  host_acccoin_reset(&d);
  drive(&d, ram, 35);
  ram[0x35] = 1;
  drive(&d, ram, 1);
  ASSERT_EQ(d.state, 3u);
  drive(&d, ram, ACCCOIN_SUITE_FRAMES);
  EXPECT_FALSE(d.timed_out);
  drive(&d, ram, 1);
  EXPECT_TRUE(d.timed_out);
  EXPECT_EQ(d.state, 4u);
  drive(&d, ram, 121);
  EXPECT_TRUE(d.done);
}

TEST(SpamHarness, Xorshift32) {
  uint32_t x = 1;
  EXPECT_EQ(host_spam_next(&x), 0x00042021u);
  EXPECT_EQ(x, 0x00042021u);
  EXPECT_EQ(host_spam_next(&x), 0x04080601u);
}

TEST(SpamHarness, ResultAddressesByRow) {
  const std::vector<uint8_t> prg = table_rom({{"P1", {{"a", 0x401}}}, {"P2", {{"b", 0x402}, {"c", 0x403}}}});
  EXPECT_EQ(host_spam_result_address(prg.data(), prg.size(), 1, 0), 0x402);
  EXPECT_EQ(host_spam_result_address(prg.data(), prg.size(), 1, 1), 0x403);
  EXPECT_EQ(host_spam_result_address(prg.data(), prg.size(), 1, 2), 0) << "beyond the last row";
  EXPECT_EQ(host_spam_result_address(prg.data(), prg.size(), 5, 0), 0) << "beyond the last page";
}

// Runs the harness to its spam state on a menu that answers at once.
std::vector<uint8_t> spam_pads(uint32_t seed, bool dpad, int frames) {
  const std::vector<uint8_t> prg = table_rom({{"P1", {{"a", 0x401}, {"b", 0x402}}}});
  SpamHarness h;
  host_spam_init(&h, prg.data(), prg.size(), 0, 1, seed, dpad);
  uint8_t ram[2048] = {};
  ram[0xEC] = 10;
  ram[0x16] = 1;
  std::vector<uint8_t> pads;
  for (int i = 0; i < frames; i++) pads.push_back(host_spam_frame(&h, ram, nullptr));
  EXPECT_EQ(h.state, 4u);
  return pads;
}

TEST(SpamHarness, SeedZeroIsSeedOne) { EXPECT_EQ(spam_pads(0, true, 200), spam_pads(1, true, 200)); }

TEST(SpamHarness, WithoutTheDpadOnlyAIsPressed) {
  bool pressed = false;
  for (uint8_t p : spam_pads(7, false, 300)) {
    EXPECT_TRUE(p == 0 || p == HARNESS_A);
    pressed |= p != 0;
  }
  EXPECT_TRUE(pressed);
  bool moved = false;
  for (uint8_t p : spam_pads(7, true, 300)) moved |= (p & (HARNESS_UP | HARNESS_DOWN)) != 0;
  EXPECT_TRUE(moved);
}

TEST(SpamHarness, WalksToTheRowAndCountsResults) {
  const std::vector<uint8_t> prg = table_rom({{"P1", {{"x", 0x410}}}, {"P2", {{"a", 0x401}, {"b", 0x402}}}});
  SpamHarness h;
  host_spam_init(&h, prg.data(), prg.size(), 1, 0, 5, true);
  uint8_t ram[2048] = {};
  ram[0x16] = 0xFF;
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  ram[0xEC] = 10;
  for (int i = 0; i < 31; i++) EXPECT_EQ(host_spam_frame(&h, ram, f), 0);
  EXPECT_EQ(h.state, 1u);
  // Page search presses RIGHT (or nothing) until RAM $14 shows the page.
  for (int i = 0; i < 20; i++) EXPECT_EQ(host_spam_frame(&h, ram, f) & ~HARNESS_RIGHT, 0);
  ram[0x14] = 1;
  host_spam_frame(&h, ram, f);
  EXPECT_EQ(h.state, 2u);
  ram[0x16] = 0;
  host_spam_frame(&h, ram, f);
  host_spam_frame(&h, ram, f);
  EXPECT_EQ(h.state, 4u);
  // Results: the row fails with error 1, the next row passes, a zero is no result.
  const uint8_t sequence[][2] = {{3, 3}, {6, 3}, {3, 1}, {0, 3}, {3, 0}};
  for (const auto& s : sequence) {
    ram[0x401] = s[0];
    ram[0x402] = s[1];
    host_spam_frame(&h, ram, f);
  }
  fclose(f);
  const std::string out(text, length);
  free(text);
  EXPECT_EQ(h.results, 2u);
  EXPECT_EQ(h.passed, 1u);
  EXPECT_EQ(out,
            "spam: page 2 row 0, results $401 and $402\n"
            "frame 56: row 0 FAIL error 1 ($401=06) after 1 results\n");
}

}  // namespace
