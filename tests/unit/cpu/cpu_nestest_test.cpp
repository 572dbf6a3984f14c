// nestest in automation mode (start at $C000): registers and cycle count
// before every instruction must match the reference log line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/trace.h"
#include "tests/support/cpu_test_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace cpu_nestest_test {

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

TEST(CpuNestest, MatchesTheReferenceLog) {
  const std::string dir = test_roms_dir() + "/nestest";
  std::vector<uint8_t> rom;
  std::ifstream log(dir + "/nestest.log");
  if (!read_file(dir + "/nestest.nes", &rom) || !log) TEST_MISSING("no nestest in " << dir);
  ASSERT_GE(rom.size(), 16u + 0x4000u);

  cpu_test_power();
  trace_enabled = 0;  // thousands of instructions: no per-cycle log
  cpu_bus_observer = nullptr;
  // NROM-128: the 16 KB PRG appears at $8000 and again at $C000.
  static std::vector<uint8_t> prg;
  prg.assign(rom.begin() + 16, rom.begin() + 16 + 0x4000);
  cart.prg = prg.data();
  for (int i = 0; i < 8; ++i) cart.prg_off[i] = uint32_t(i & 3) * 0x1000u;
  cpu.pc = 0xC000;
  cpu.s = 0xFD;
  cpu_set_status(0x24);
  hw.cycles = 7;

  std::string line;
  int n = 0;
  while (std::getline(log, line)) {
    ++n;
    unsigned pc, a, x, y, p, sp;
    unsigned long long cyc;
    ASSERT_EQ(std::sscanf(line.c_str(), "%4x", &pc), 1) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("A:"), "A:%x X:%x Y:%x P:%x SP:%x", &a, &x, &y, &p, &sp), 5);
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("CYC:"), "CYC:%llu", &cyc), 1);
    char got[96];
    std::snprintf(got, sizeof got, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", cpu.pc, cpu.a, cpu.x,
                  cpu.y, cpu_status_trace() | 0x20, cpu.s, (unsigned long long)hw.cycles);
    char want[96];
    std::snprintf(want, sizeof want, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", pc, a, x, y, p, sp, cyc);
    ASSERT_STREQ(got, want) << "log line " << n;
    cpu_step();
  }
  EXPECT_EQ(n, 8991);
  // The ROM leaves its result codes in $02 and $03: zero means every test passed.
  EXPECT_EQ(hw.ram[2], 0);
  EXPECT_EQ(hw.ram[3], 0);
}

}  // namespace

}  // namespace cpu_nestest_test
