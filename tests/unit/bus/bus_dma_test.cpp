// OAM and DMC DMA: stolen cycles, their phase rules and what they read.
#include <gtest/gtest.h>

#include <vector>

#include "console/apu.h"
#include "console/bus.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "tests/support/cpu_test_machine.h"

namespace {

void request_oam(uint8_t page) {
  apu.oam_dma = 1;
  apu.oam_dma_first = 1;
  apu.oam_dma_index = 0;
  apu.oam_dma_page = page;
  apu.oam_dma_halt = 0;
  apu.oam_dma_aligned = 0;
}

void request_dmc(uint16_t addr, uint16_t bytes) {
  apu.dmc_dma = 1;
  apu.dmc_dma_halt = 1;
  apu.dmc_playing = 1;
  apu.dmc_addr = addr;
  apu.dmc_bytes = bytes;
}

size_t count_dma(const std::vector<CpuTestCycle>& log) {
  size_t n = 0;
  for (const CpuTestCycle& c : log) n += c.is_dma;
  return n;
}

std::vector<uint8_t> oam_writes(const std::vector<CpuTestCycle>& log) {
  std::vector<uint8_t> out;
  for (const CpuTestCycle& c : log)
    if (c.is_dma && c.access == 'W' && c.addr == 0x2004) out.push_back(c.value);
  return out;
}

std::vector<uint8_t> page_two() {
  std::vector<uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[size_t(i)] = uint8_t(i ^ 0x5A);
  return v;
}

void fill_page_two() {
  for (int i = 0; i < 256; ++i) hw.ram[0x200 + i] = uint8_t(i ^ 0x5A);
}

struct OamCase {
  const char* name;
  uint8_t put;       // APU phase of the first stolen cycle
  int dmc_at;        // raise a DMC request at the end of this cycle (-1: none)
  size_t want_dma;
};

TEST(BusDma, OamDmaLengthAndContents) {
  const std::vector<OamCase> cases = {
      {"starts on a put cycle", 1, -1, 513},
      {"starts on a get cycle", 0, -1, 514},
      {"DMC fetch inside, put start", 1, 100, 515},
      {"DMC fetch inside, get start", 0, 257, 516},
  };
  for (const OamCase& c : cases) {
    SCOPED_TRACE(c.name);
    cpu_test_power();
    fill_page_two();
    cpu_test_poke(0x8000, {0xEA});
    cpu_test_poke(0xC000, {0x77});
    cpu.pc = 0x8000;
    request_oam(0x02);
    apu.put = c.put;
    cpu_test_on_cycle = [&c](size_t n) {
      if (int(n) == c.dmc_at) request_dmc(0xC000, 5);
    };
    cpu_step();
    cpu_test_on_cycle = nullptr;
    EXPECT_EQ(count_dma(cpu_test_log), c.want_dma);
    EXPECT_EQ(oam_writes(cpu_test_log), page_two());
    EXPECT_EQ(apu.oam_dma, 0);
    EXPECT_EQ(hw.cycles, c.want_dma + 2);
    // The instruction itself runs after the DMA: fetch, then its dummy read.
    ASSERT_GE(cpu_test_log.size(), 2u);
    EXPECT_EQ(cpu_test_log.back().addr, 0x8001);
    EXPECT_FALSE(cpu_test_log.back().is_dma);
    if (c.dmc_at >= 0) {
      EXPECT_EQ(apu.dmc_buffer, 0x77);
      EXPECT_EQ(apu.dmc_dma, 0);
    }
  }
}

TEST(BusDma, OamRequestMadeBeforeAWriteWaitsForTheNextRead) {
  cpu_test_power();
  cpu_test_poke(0x8000, {0x8D, 0x00, 0x03, 0xEA});
  cpu.pc = 0x8000;
  apu.put = 1;
  cpu_test_on_cycle = [](size_t n) {
    if (n == 2) request_oam(0x02);
  };
  cpu_step();
  cpu_test_on_cycle = nullptr;
  ASSERT_EQ(cpu_test_log.size(), 4u);
  EXPECT_EQ(count_dma(cpu_test_log), 0u);
  EXPECT_EQ(cpu_test_log[3].access, 'W');
  cpu_step();
  EXPECT_TRUE(cpu_test_log[4].is_dma);
  EXPECT_EQ(count_dma(cpu_test_log), 513u);
}

struct DmcCase {
  const char* name;
  uint8_t put;
  uint16_t addr, bytes;
  uint8_t loop, irq_enable;
  size_t want_dma;
  uint16_t want_addr, want_bytes;
  uint8_t want_playing, want_irq;
};

TEST(BusDma, DmcFetchAlone) {
  const std::vector<DmcCase> cases = {
      {"get-cycle start takes 3", 0, 0xC000, 5, 0, 0, 3, 0xC001, 4, 1, 0},
      {"put-cycle start takes 4", 1, 0xC000, 5, 0, 0, 4, 0xC001, 4, 1, 0},
      {"last byte stops and raises the IRQ", 0, 0xC000, 1, 0, 1, 3, 0xC001, 0, 0, 1},
      {"last byte with loop restarts the sample", 0, 0xC000, 1, 1, 1, 3, 0xC400, 0x11, 1, 0},
      {"address wraps from $FFFF to $8000", 0, 0xFFFF, 5, 0, 0, 3, 0x8000, 4, 1, 0},
  };
  for (const DmcCase& c : cases) {
    SCOPED_TRACE(c.name);
    cpu_test_power();
    cpu_test_poke(0x8000, {0xEA});
    cpu_test_poke(c.addr, {0x77});
    cpu.pc = 0x8000;
    request_dmc(c.addr, c.bytes);
    apu.dmc_loop = c.loop;
    apu.dmc_irq_enable = c.irq_enable;
    apu.dmc_irq = 0;
    apu.dmc_sample_addr = 0xC400;
    apu.dmc_sample_len = 0x11;
    apu.put = c.put;
    cpu_step();
    EXPECT_EQ(count_dma(cpu_test_log), c.want_dma);
    EXPECT_EQ(apu.dmc_buffer, 0x77);
    EXPECT_EQ(apu.dmc_have_buffer, 1);
    EXPECT_EQ(apu.dmc_addr, c.want_addr);
    EXPECT_EQ(apu.dmc_bytes, c.want_bytes);
    EXPECT_EQ(apu.dmc_playing, c.want_playing);
    EXPECT_EQ(apu.dmc_irq, c.want_irq);
    EXPECT_EQ(apu.dmc_dma, 0);
    // The halted cycles re-read the opcode address the CPU presents.
    for (const CpuTestCycle& cyc : cpu_test_log)
      if (cyc.is_dma && cyc.dma_halt) {
        EXPECT_EQ(cyc.addr, 0x8000);
      }
  }
}

TEST(BusDma, HaltedReadsRepeatTheCpuAccess) {
  cpu_test_power();
  cpu_test_poke(0x8000, {0xAD, 0x00, 0x03});
  hw.ram[0x300] = 0x3C;
  cpu.pc = 0x8000;
  apu.put = 0;  // the phase flips every cycle: the $0300 read falls on a put cycle
  cpu_test_on_cycle = [](size_t n) {
    if (n == 2) request_dmc(0xC000, 5);
  };
  cpu_step();
  cpu_test_on_cycle = nullptr;
  // Fetch, two operands, then 4 stolen cycles in front of the $0300 read:
  // three full reads of $0300 (bus driven with its byte) and the fetch.
  ASSERT_EQ(cpu_test_log.size(), 8u);
  int halts = 0;
  for (size_t k = 3; k < 7; ++k) {
    const CpuTestCycle& c = cpu_test_log[k];
    EXPECT_TRUE(c.is_dma);
    if (c.dma_halt) {
      ++halts;
      EXPECT_EQ(c.addr, 0x0300);
      EXPECT_EQ(c.value, 0x3C);
      EXPECT_EQ(c.data_bus, 0x3C);
    }
  }
  EXPECT_EQ(halts, 3);
  EXPECT_EQ(cpu_test_log[6].addr, 0xC000);
  EXPECT_EQ(cpu.a, 0x3C);
}

// A DMC fetch while the CPU is halted on $4000 goes through the register
// window: an address ending in $16 reads the controller bits over open bus.
TEST(BusDma, DmcFetchWhileHaltedOnARegisterHitsThePort) {
  cpu_test_power();
  cpu_test_poke(0x8000, {0xAD, 0x00, 0x40});
  cpu_test_poke(0xC016, {0xA5});
  zapper.port = 1;
  zapper.trigger = 1;
  cpu.pc = 0x8000;
  apu.put = 0;
  cpu_test_on_cycle = [](size_t n) {
    if (n == 2) request_dmc(0xC016, 5);
  };
  cpu_step();
  cpu_test_on_cycle = nullptr;
  EXPECT_EQ(apu.dmc_buffer, (0xA5 & 0xE0) | 0x18);
}

TEST(BusDma, PalTakesDmaOnlyAtOpcodeFetches) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    cpu_test_power(pal);
    cpu_test_poke(0x8000, {0xAD, 0x00, 0x03, 0xEA});
    cpu.pc = 0x8000;
    cpu_test_on_cycle = [](size_t n) {
      if (n == 0) request_dmc(0xC000, 5);
    };
    cpu_step();
    cpu_step();
    cpu_test_on_cycle = nullptr;
    const size_t first_dma = pal ? 4 : 1;
    for (size_t k = 0; k < first_dma; ++k) EXPECT_FALSE(cpu_test_log[k].is_dma) << k;
    EXPECT_TRUE(cpu_test_log[first_dma].is_dma);
  }
}

TEST(BusDma, ShaUsesFfForHWhenDmaStoleTheDummyRead) {
  for (bool dma : {false, true}) {
    SCOPED_TRACE(dma ? "with DMA" : "without DMA");
    cpu_test_power();
    cpu_test_poke(0x8000, {0x9F, 0x00, 0x03});
    cpu.pc = 0x8000;
    cpu.a = 0xFF;
    cpu.x = 0x00;
    cpu.y = 0x00;
    if (dma) {
      cpu_test_on_cycle = [](size_t n) {
        if (n == 2) request_dmc(0xC000, 5);
      };
    }
    cpu_step();
    cpu_test_on_cycle = nullptr;
    EXPECT_EQ(hw.ram[0x300], dma ? 0xF5 : 0x04);
  }
}

// A DMA read of a PPU register catches the clock up into the next cycle
// (simulated here from the observer, which runs between the DMA read and
// the end of the stolen cycle). The stolen cycle must then go on from the
// sub-tick reached, not restart at 0: the APU steps exactly once per cycle.
TEST(BusDma, CatchUpInsideAStolenCycleDoesNotRepeatSubticks) {
  cpu_test_power();
  cpu_test_poke(0x8000, {0xEA, 0xEA});
  cpu.pc = 0x8000;
  apu.put = 1;
  request_dmc(0xC000, 5);
  cpu_test_on_cycle = [](size_t n) {
    if (cpu_test_log[n].is_dma && cpu_test_log[n].dma_halt) cpu_advance_subticks(7);
  };
  cpu_step();
  cpu_step();
  cpu_test_on_cycle = nullptr;
  ASSERT_GT(cpu_test_log.size(), 6u);
  for (size_t k = 1; k < cpu_test_log.size(); ++k)
    EXPECT_NE(cpu_test_log[k].put, cpu_test_log[k - 1].put) << "cycle " << k;
  EXPECT_EQ(hw.tick, 1);
  EXPECT_EQ(hw.cycles, cpu_test_log.size());
}

}  // namespace
