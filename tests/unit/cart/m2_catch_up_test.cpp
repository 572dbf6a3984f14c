// The boards' M2 clocks caught up in one go against the per-cycle clock:
// from each register setup, `count` calls of cart_m2_clock and one
// cart_m2_run(count) leave the same record, and the room a board reports
// never reaches the clock that raises its IRQ output.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "tests/support/cart_rom_builder.h"

namespace {

struct M2Setup {
  const char* name;
  uint16_t mapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

std::vector<M2Setup> setups() {
  std::vector<std::pair<uint16_t, uint8_t>> n163 = {{0xF800, 0x80}};
  for (int i = 0; i < 128; i++) n163.push_back({0x4800, uint8_t(i * 37 + 11)});
  std::vector<std::pair<uint16_t, uint8_t>> n163_quiet = n163;
  n163.insert(n163.end(), {{0x5000, 0x30}, {0x5800, 0xFF}});
  n163_quiet.insert(n163_quiet.end(), {{0xE000, 0x40}, {0x5000, 0xF0}, {0x5800, 0xFF}});
  const std::vector<std::pair<uint16_t, uint8_t>> vrc6_sound = {
      {0x9000, 0x3F}, {0x9001, 0x40}, {0x9002, 0x80}, {0xA000, 0x15}, {0xA001, 0x07},
      {0xA002, 0x81}, {0xB000, 0x2B}, {0xB001, 0x05}, {0xB002, 0x80}, {0xF000, 0x61}, {0xF001, 0x07}};
  auto with = [](std::vector<std::pair<uint16_t, uint8_t>> w, std::pair<uint16_t, uint8_t> more) {
    w.push_back(more);
    return w;
  };
  return {
      {"vrc4 cycle mode", 21, {{0xF000, 0x0A}, {0xF002, 0x04}, {0xF004, 0x07}}},
      {"vrc4 cycle mode, latch $FF", 21, {{0xF000, 0x0F}, {0xF002, 0x0F}, {0xF004, 0x07}}},
      {"vrc4 scanline mode", 21, {{0xF000, 0x0C}, {0xF002, 0x0F}, {0xF004, 0x03}}},
      {"vrc4 scanline mode, latch 0", 21, {{0xF004, 0x03}}},
      {"vrc4 off", 21, {{0xF000, 0x0C}, {0xF004, 0x00}}},
      {"vrc6 sound and counter", 24, vrc6_sound},
      {"vrc6 timers shifted by 4", 24, with(vrc6_sound, {0x9003, 0x02})},
      {"vrc6 timers shifted by 8", 24, with(vrc6_sound, {0x9003, 0x04})},
      {"vrc6 halted", 24, with(vrc6_sound, {0x9003, 0x01})},
      {"namco 163 counter and sound", 19, n163},
      {"namco 163 sound off", 19, n163_quiet},
      {"mmc5 timer and pulses", 5,
       {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0x40}, {0x5003, 0x00}, {0x5004, 0x8A}, {0x5006, 0x10},
        {0x5007, 0x08}, {0x520A, 0x01}, {0x5209, 0x23}}},
      {"mmc5 short timer", 5, {{0x5015, 0x01}, {0x5002, 0x01}, {0x5003, 0x08}, {0x5209, 0x05}}},
  };
}

struct Snapshot {
  CartRegs regs;
  uint8_t exram[1024];
  uint64_t cycles;
};

Snapshot take() {
  Snapshot s;
  std::memcpy(&s.regs, &cart.regs, sizeof s.regs);
  std::memcpy(s.exram, cart.exram, sizeof s.exram);
  s.cycles = hw.cycles;
  return s;
}

void put(const Snapshot& s) {
  std::memcpy(&cart.regs, &s.regs, sizeof s.regs);
  std::memcpy(cart.exram, s.exram, sizeof s.exram);
  hw.cycles = s.cycles;
}

bool same(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(&a.regs, &b.regs, sizeof a.regs) == 0 && std::memcmp(a.exram, b.exram, sizeof a.exram) == 0 &&
         a.cycles == b.cycles;
}

void clock_one() {
  hw.cycles++;
  cart_m2_clock();
}

TEST(M2CatchUp, OneGoEqualsTheClocksOneByOne) {
  const uint32_t counts[] = {1, 2, 3, 13, 14, 15, 16, 113, 114, 341, 1000, 7457, 7458, 20000, 70000};
  for (const M2Setup& s : setups()) {
    for (uint32_t warm : {0u, 1u, 37u, 500u}) {
      SCOPED_TRACE(std::string(s.name) + ", after " + std::to_string(warm) + " clocks");
      ASSERT_TRUE(cart_load_spec({.mapper = s.mapper, .prg_kb = 128, .chr_kb = 128}));
      ASSERT_TRUE(cart_m2_can_owe());
      hw.cycles = 100;
      for (const auto& w : s.writes) {
        hw.cycles += 4;
        cart_cpu_write(w.first, w.second);
      }
      for (uint32_t i = 0; i < warm; i++) clock_one();
      const Snapshot start = take();
      for (uint32_t count : counts) {
        SCOPED_TRACE(count);
        put(start);
        for (uint32_t i = 0; i < count; i++) clock_one();
        const Snapshot stepped = take();
        put(start);
        cart_m2_run(count, hw.cycles + 1);
        hw.cycles += count;
        EXPECT_TRUE(same(take(), stepped));
      }
    }
  }
}

TEST(M2CatchUp, RoomStopsShortOfTheClockThatRaisesTheIrq) {
  int raised = 0;
  for (const M2Setup& s : setups()) {
    for (uint32_t warm : {0u, 1u, 37u, 500u}) {
      SCOPED_TRACE(std::string(s.name) + ", after " + std::to_string(warm) + " clocks");
      ASSERT_TRUE(cart_load_spec({.mapper = s.mapper, .prg_kb = 128, .chr_kb = 128}));
      hw.cycles = 100;
      for (const auto& w : s.writes) {
        hw.cycles += 4;
        cart_cpu_write(w.first, w.second);
      }
      for (uint32_t i = 0; i < warm && !cart_irq_line(); i++) clock_one();
      if (cart_irq_line()) continue;
      const uint32_t room = cart_m2_room();
      uint32_t k = 0;
      while (k < 200000 && !cart_irq_line()) {
        clock_one();
        ++k;
      }
      if (!cart_irq_line()) {
        EXPECT_EQ(room, CART_M2_ROOM_FREE);
        continue;
      }
      ++raised;
      // Never the raising clock itself, and not far short of it either
      // (a scanline counter's room counts 113 clocks a step).
      EXPECT_LT(room, k);
      EXPECT_GE(uint64_t(room) * 101 / 100 + 2, k);
    }
  }
  EXPECT_GT(raised, 20);
}

}  // namespace
