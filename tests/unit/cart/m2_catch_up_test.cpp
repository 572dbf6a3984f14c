// The boards' M2 clocks caught up in one go against the per-cycle clock:
// from each register setup, `count` calls of cart_m2_clock and one
// cart_m2_run(count) leave the same record, and the room a board reports
// never reaches the clock that raises its IRQ output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/vrc7_core.h"
#include "tests/support/cart_rom_builder.h"

namespace {

struct M2Setup {
  const char* name;
  uint16_t mapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  // After the writes: a page write of the EEPROM due this many clocks on (0: none).
  uint32_t eeprom_due = 0;
  uint32_t prg_kb = 128, chr_kb = 128;
};

// The FME-7's command/parameter pairs and the 5B's register/value pairs.
std::vector<std::pair<uint16_t, uint8_t>> fme7(std::initializer_list<std::pair<uint8_t, uint8_t>> commands,
                                               std::initializer_list<std::pair<uint8_t, uint8_t>> sound) {
  std::vector<std::pair<uint16_t, uint8_t>> w;
  for (const auto& c : commands) w.insert(w.end(), {{0x8000, c.first}, {0xA000, c.second}});
  for (const auto& r : sound) w.insert(w.end(), {{0xC000, r.first}, {0xE000, r.second}});
  return w;
}

// The VRC7's FM registers through its address and data ports.
std::vector<std::pair<uint16_t, uint8_t>> vrc7(std::initializer_list<std::pair<uint8_t, uint8_t>> regs) {
  std::vector<std::pair<uint16_t, uint8_t>> w;
  for (const auto& r : regs) w.insert(w.end(), {{0x9010, r.first}, {0x9030, r.second}});
  return w;
}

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
      {"fme7 counter and 5B tones", 69,
       fme7({{13, 0x81}, {14, 0x34}, {15, 0x12}},
            {{0, 0x00}, {1, 0x01}, {2, 0x3F}, {4, 0xFF}, {5, 0x07}, {7, 0x38}, {8, 0x0F}, {9, 0x10}, {10, 0x08},
             {11, 0x40}, {12, 0x00}, {13, 0x0E}})},
      {"fme7 short counter, 5B noise and saw", 69,
       fme7({{13, 0x81}, {14, 0x05}, {15, 0x00}},
            {{0, 0x01}, {2, 0x00}, {6, 0x0A}, {7, 0x06}, {8, 0x1F}, {9, 0x0C}, {10, 0x10}, {11, 0x03}, {13, 0x08}})},
      {"fme7 counting without its IRQ", 69, fme7({{13, 0x80}, {14, 0x02}, {15, 0x00}}, {{13, 0x0D}, {8, 0x10}})},
      {"vrc7 notes and cycle counter", 85,
       [] {
         auto w = vrc7({{0x10, 0x80}, {0x20, 0x1C}, {0x30, 0x30}, {0x11, 0x41}, {0x21, 0x15}, {0x31, 0x71}});
         w.insert(w.end(), {{0xE008, 0xF0}, {0xF000, 0x07}});
         return w;
       }()},
      {"vrc7 muted, scanline counter", 85,
       [] {
         auto w = vrc7({{0x10, 0x80}, {0x20, 0x1C}, {0x30, 0x30}});
         w.insert(w.end(), {{0xE000, 0x40}, {0xE008, 0xFE}, {0xF000, 0x03}});
         return w;
       }()},
      {"ss88006 16 bits", 18, {{0xE000, 0x3}, {0xE001, 0x2}, {0xE002, 0x1}, {0xE003, 0x0}, {0xF000, 0}, {0xF001, 0x01}}},
      {"ss88006 4 bits", 18, {{0xE000, 0x9}, {0xF000, 0}, {0xF001, 0x09}}},
      {"ss88006 8 bits", 18, {{0xE000, 0x0}, {0xE001, 0x4}, {0xF000, 0}, {0xF001, 0x05}}},
      {"h3001 counter", 65, {{0x9005, 0x02}, {0x9006, 0x10}, {0x9004, 0}, {0x9003, 0x80}}},
      {"vrc3 16 bits", 73, {{0x8000, 0x0}, {0x9000, 0xF}, {0xA000, 0xE}, {0xB000, 0xF}, {0xC000, 0x02}}},
      {"vrc3 8 bits", 73, {{0x8000, 0x8}, {0x9000, 0xF}, {0xA000, 0x3}, {0xB000, 0x0}, {0xC000, 0x06}}},
      {"fcg counter", 16, {{0x800B, 0x20}, {0x800C, 0x03}, {0x800A, 0x01}}},
      {"fcg counter from the low registers", 16, {{0x600B, 0x07}, {0x600C, 0x00}, {0x600A, 0x01}}},
      {"lz93d50 counter and a page write due", 159, {{0x800B, 0x00}, {0x800C, 0x02}, {0x800A, 0x01}}, 300},
      {"sunsoft-3 counter", 67, {{0xC800, 0x01}, {0xC800, 0x40}, {0xD800, 0x10}}},
      {"ntdec 2722 counter", 40, {{0x8000, 0}, {0xA000, 0}}, 0, 64, 8},
  };
}

// The board's record, its internal RAM, the EEPROM and the VRC7's FM core.
struct Snapshot {
  CartRegs regs;
  uint8_t exram[1024];
  Eeprom eeprom;
  uint64_t cycles;
  std::vector<uint8_t> fm;
};

Snapshot take() {
  Snapshot s;
  std::memcpy(&s.regs, &cart.regs, sizeof s.regs);
  std::memcpy(s.exram, cart.exram, sizeof s.exram);
  std::memcpy(&s.eeprom, &cart.eeprom, sizeof s.eeprom);
  s.cycles = hw.cycles;
  s.fm.assign(VRC7_CORE_STATE_SIZE, 0);
  if (!cart_vrc7_state_write(s.fm.data())) s.fm.clear();
  return s;
}

void put(const Snapshot& s) {
  std::memcpy(&cart.regs, &s.regs, sizeof s.regs);
  std::memcpy(cart.exram, s.exram, sizeof s.exram);
  std::memcpy(&cart.eeprom, &s.eeprom, sizeof s.eeprom);
  hw.cycles = s.cycles;
  if (!s.fm.empty()) cart_vrc7_state_apply(s.fm.data());
}

bool same(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(&a.regs, &b.regs, sizeof a.regs) == 0 && std::memcmp(a.exram, b.exram, sizeof a.exram) == 0 &&
         std::memcmp(&a.eeprom, &b.eeprom, sizeof a.eeprom) == 0 && a.cycles == b.cycles && a.fm == b.fm;
}

// Loads the setup's cartridge and makes its writes, a few cycles apart.
void load_setup(const M2Setup& s) {
  ASSERT_TRUE(cart_load_spec({.mapper = s.mapper, .prg_kb = s.prg_kb, .chr_kb = s.chr_kb}));
  hw.cycles = 100;
  for (const auto& w : s.writes) {
    hw.cycles += 4;
    cart_cpu_write(w.first, w.second);
  }
  if (s.eeprom_due) {
    cart.eeprom.pending[0] = 0x5A;
    cart.eeprom.pending_mask = 1;
    cart.eeprom.page_base = 0x10;
    cart.eeprom.commit_cycle = hw.cycles + s.eeprom_due;
  }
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
      load_setup(s);
      ASSERT_TRUE(cart_m2_can_owe());
      for (uint32_t i = 0; i < warm; i++) clock_one();
      const Snapshot start = take();
      // Besides the fixed counts, exactly the room the board reports and one
      // clock past it: the counts where an owed counter that raises its IRQ
      // a clock early or late shows.
      std::vector<uint32_t> all(std::begin(counts), std::end(counts));
      const uint32_t room = cart_m2_room();
      if (room != CART_M2_ROOM_FREE && room < 200000) all.insert(all.end(), {room, room + 1});
      for (uint32_t count : all) {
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
      load_setup(s);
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

// With audio on the catch-up also brings the board's sound into the mix (a
// stretch of one output value at a time): the samples and the mixer's record
// must be those of the clocks one by one, each followed by its step's mix,
// at an ordinary output rate and at one sample a step. The catch-up goes in
// pieces no longer than the mixer's record of samples ahead holds, as the
// bus hands them out.
TEST(M2CatchUp, SoundBroughtInEqualsTheClocksOneByOne) {
  const uint32_t counts[] = {1, 2, 15, 16, 17, 36, 37, 113, 1000, 7458, 30000};
  struct Mixed {
    std::vector<int16_t> samples;
    std::vector<uint8_t> mixer;
  };
  auto drain = [](Mixed* m) {
    int16_t buf[4096];
    int n;
    while ((n = apu_read_samples(buf, 4096)) > 0) m->samples.insert(m->samples.end(), buf, buf + n);
    m->mixer.assign(APU_MIXER_STATE_SIZE, 0);  // the sample clock, the sum in progress, the filters
    apu_mixer_state_write(m->mixer.data());
  };
  int tried = 0;
  for (const M2Setup& s : setups()) {
    ASSERT_TRUE(cart_load_spec({.mapper = s.mapper, .prg_kb = s.prg_kb, .chr_kb = s.chr_kb}));
    if (!cart_has_expansion_audio() || !cart_m2_sound_can_owe()) continue;
    for (int rate : {44100, 1789773}) {
      for (uint32_t warm : {0u, 5u, 500u}) {
        SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(rate) + " Hz, after " + std::to_string(warm) +
                     " clocks");
        load_setup(s);
        for (uint32_t i = 0; i < warm; i++) clock_one();
        const Snapshot start = take();
        for (uint32_t count : counts) {
          SCOPED_TRACE(count);
          Mixed one_by_one, caught_up;
          apu_set_output_rate(rate);
          apu_mixer_state_apply(nullptr);  // the filters at rest
          drain(&one_by_one);
          one_by_one = Mixed{};
          put(start);
          for (uint32_t i = 0; i < count; i++) {
            clock_one();
            apu_mix_step();
          }
          drain(&one_by_one);
          const Snapshot stepped = take();

          apu_set_output_rate(rate);
          apu_mixer_state_apply(nullptr);
          apu_owe_expansion = 1;
          apu_mix_expansion_begin();
          put(start);
          for (uint32_t left = count; left;) {
            const uint32_t piece = std::min(left, apu_mix_expansion_room());
            ASSERT_GT(piece, 0u);
            cart_m2_run(piece, hw.cycles + 1);
            hw.cycles += piece;
            for (uint32_t i = 0; i < piece; i++) apu_mix_step();
            left -= piece;
          }
          apu_mix_expansion_end();
          apu_owe_expansion = 0;
          drain(&caught_up);
          EXPECT_TRUE(same(take(), stepped));
          EXPECT_EQ(caught_up.samples, one_by_one.samples);
          EXPECT_EQ(caught_up.mixer, one_by_one.mixer);
          ++tried;
        }
      }
    }
  }
  apu_set_output_rate(0);
  EXPECT_GT(tried, 100);
}

}  // namespace
