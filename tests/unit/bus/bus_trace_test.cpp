// The bus and instruction traces: text lines and the trace hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/apu.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/trace.h"
#include "tests/support/cpu_test_machine.h"

namespace {

std::string read_all(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) s += buf;
  return s;
}

TEST(BusTrace, HashCombine) {
  EXPECT_EQ(trace_hash_combine(0, 0), 0x9E3779B97F4A7C15ull);
  EXPECT_EQ(trace_hash_combine(1, 2), 1ull ^ (2 + 0x9E3779B97F4A7C15ull + 64 + 0));
}

TEST(BusTrace, InstructionAndCycleLines) {
  cpu_test_power();
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  trace_file = f;
  cpu_test_poke(0x8000, {0x85, 0x10});
  cpu.pc = 0x8000;
  cpu.a = 0x42;
  cpu.s = 0xFD;
  cpu.i = 1;
  cpu.n = 1;
  cpu_step();
  trace_file = nullptr;
  EXPECT_EQ(read_all(f),
            "0 INSN PC=8000 A=42 X=00 Y=00 S=FD P=84\n"
            "0 R 8000 85 db=85\n"
            "1 R 8001 10 db=10\n"
            "2 W 0010 42 db=42 done\n");
  std::fclose(f);
  EXPECT_EQ(trace_count, 3u);
}

TEST(BusTrace, DmaLines) {
  cpu_test_power();
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  trace_file = f;
  cpu_test_poke(0x8000, {0xEA});
  cpu_test_poke(0xC000, {0x77});
  cpu.pc = 0x8000;
  apu.dmc_dma = apu.dmc_dma_halt = apu.dmc_playing = 1;
  apu.dmc_addr = 0xC000;
  apu.dmc_bytes = 3;
  apu.put = 0;
  cpu_step();
  trace_file = nullptr;
  const std::string text = read_all(f);
  std::fclose(f);
  EXPECT_EQ(text.substr(0, text.find("INSN")),
            "0 H (8000)\n"
            "1 H (8000)\n"
            "2 r C000 77 db=77\n"
            "3 ");
}

TEST(BusTrace, HashFoldsEveryCycle) {
  cpu_test_power();
  cpu_test_poke(0x8000, {0xEA});
  cpu.pc = 0x8000;
  cpu_step();
  uint64_t h = 0;
  h = trace_hash_combine(trace_hash_combine(h, (1ull << 48) | (0x8000ull << 32)), 0);
  h = trace_hash_combine(h, (uint64_t('R') << 40) | (0x8000ull << 16) | (0xEAull << 8) | 0xEA);
  h = trace_hash_combine(h, (uint64_t('R') << 40) | (0x8001ull << 16) | (0xEAull << 8) | 0xEA | (1ull << 48));
  EXPECT_EQ(trace_hash, h);
}

TEST(BusTrace, SnapshotComposesP) {
  cpu_test_power();
  cpu.pc = 0x1234;
  cpu.a = 1;
  cpu.x = 2;
  cpu.y = 3;
  cpu.s = 4;
  cpu.c = cpu.v = cpu.d = 1;
  cpu.irq_pending = 1;
  CpuSnapshot snap{};
  trace_cpu_snapshot(&snap);
  EXPECT_EQ(snap.pc, 0x1234);
  EXPECT_EQ(snap.a + snap.x + snap.y + snap.s, 10);
  EXPECT_EQ(snap.p, 0x49);
  EXPECT_EQ(snap.nmi_pending, 0);
  EXPECT_EQ(snap.irq_pending, 1);
}

}  // namespace
