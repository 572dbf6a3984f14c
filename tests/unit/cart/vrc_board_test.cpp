// Konami VRC boards through the framework entry points, as the bus and the
// PPU drive them: wirings, banking, the shared IRQ counter, VRC6 nametables
// and sound, and the VRC7 sound port and its state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/vrc7_core.h"
#include "tests/support/cart_rom_builder.h"

namespace {

class VrcBoard : public testing::Test {
 protected:
  void SetUp() override { hw.cycles = 100; }
  void load(const CartRomSpec& spec) { ASSERT_TRUE(cart_load_spec(spec)); }
  void write(uint16_t addr, uint8_t v) {
    hw.cycles += 4;
    cart_cpu_write(addr, v);
  }
  // One CPU cycle as the bus runs it: the cycle count moves, then M2.
  void cycle() {
    hw.cycles++;
    cart_m2_clock();
  }
  uint8_t prg_bank_at(uint16_t addr) { return cart_prg_window_read(uint16_t(addr & 0xF000)); }
  uint8_t chr_bank_at(uint16_t addr) { return cart_ppu_pattern_read(uint16_t(addr & 0x1C00)); }
  std::vector<int> chr_banks() {
    std::vector<int> v;
    for (int w = 0; w < 8; w++) v.push_back(chr_bank_at(uint16_t(w * 0x400)));
    return v;
  }
};

TEST_F(VrcBoard, LoaderTakesTheNineBoardsAndRefusesSubmappersPastTheirRows) {
  struct Case { uint16_t mapper; uint8_t first_bad_submapper; };
  const Case cases[] = {{21, 3}, {22, 1}, {23, 4}, {24, 1}, {25, 4}, {26, 1}, {73, 1}, {75, 1}, {85, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapper);
    EXPECT_TRUE(cart_load_spec({.mapper = c.mapper, .prg_kb = 128, .chr_kb = 128}));
    EXPECT_EQ(cart.mapper, c.mapper);
    for (uint8_t s = 0; s < c.first_bad_submapper; s++)
      EXPECT_TRUE(cart_load_spec({.mapper = c.mapper, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = s}))
          << int(s);
    const std::vector<uint8_t> bad =
        cart_build_rom({.mapper = c.mapper, .prg_kb = 128, .chr_kb = 128, .nes2 = true,
                        .submapper = c.first_bad_submapper});
    EXPECT_FALSE(cart_load_rom(bad.data(), bad.size()));
  }
}

// Each wiring's addresses of register selects 1, 2 and 3 in the $B000 page:
// CHR 0 high bits, CHR 1 low nibble, CHR 1 high bits.
TEST_F(VrcBoard, Vrc24WiringsDecodeTheirOwnAddressLines) {
  struct Case {
    uint16_t mapper;
    uint8_t submapper;
    uint16_t r1, r2, r3;
    uint16_t chr0, chr1;  // expected registers after writing 5 / $13 and 6 / $1A
  };
  const Case cases[] = {
      {21, 1, 0xB002, 0xB004, 0xB006, 0x135, 0x1A6},
      {21, 2, 0xB040, 0xB080, 0xB0C0, 0x135, 0x1A6},
      {21, 0, 0xB002, 0xB080, 0xB0C0, 0x135, 0x1A6},
      {21, 0, 0xB040, 0xB004, 0xB006, 0x135, 0x1A6},
      {23, 1, 0xB001, 0xB002, 0xB003, 0x135, 0x1A6},
      {23, 2, 0xB004, 0xB008, 0xB00C, 0x135, 0x1A6},
      {23, 3, 0xB001, 0xB002, 0xB003, 0x035, 0x0A6},  // VRC2: four high bits
      {25, 1, 0xB002, 0xB001, 0xB003, 0x135, 0x1A6},
      {25, 2, 0xB008, 0xB004, 0xB00C, 0x135, 0x1A6},
      {25, 0, 0xB00A, 0xB005, 0xB00F, 0x135, 0x1A6},
      {25, 3, 0xB002, 0xB001, 0xB003, 0x035, 0x0A6},
      {22, 0, 0xB002, 0xB001, 0xB003, 0x035, 0x0A6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapper << "/" << int(c.submapper) << " " << std::hex << c.r1);
    load({.mapper = c.mapper, .prg_kb = 256, .chr_kb = 512, .nes2 = true, .submapper = c.submapper});
    write(0xB000, 0x05);
    write(c.r1, 0x13);
    write(c.r2, 0x06);
    write(c.r3, 0x1A);
    EXPECT_EQ(cart.regs.vrc_chr[0], c.chr0);
    EXPECT_EQ(cart.regs.vrc_chr[1], c.chr1);
    // Board 22 drops bit 0 of every CHR value.
    const int shift = c.mapper == 22 ? 1 : 0;
    EXPECT_EQ(chr_bank_at(0x0000), uint8_t(c.chr0 >> shift));
    EXPECT_EQ(chr_bank_at(0x0400), uint8_t(c.chr1 >> shift));
  }
}

TEST_F(VrcBoard, Vrc4PrgSwapAndVrc2WithoutIt) {
  struct Case { uint16_t mapper; uint8_t submapper; uint16_t ctrl_addr; bool swaps; };
  const Case cases[] = {{21, 1, 0x9004, true}, {23, 1, 0x9002, true}, {25, 1, 0x9001, true},
                        {23, 3, 0x9002, false}, {22, 0, 0x9001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapper);
    load({.mapper = c.mapper, .prg_kb = 256, .chr_kb = 128, .nes2 = true, .submapper = c.submapper});
    EXPECT_EQ(prg_bank_at(0xA000), 2);  // R1 = 1 after reset
    write(0x8000, 3);
    EXPECT_EQ(prg_bank_at(0x8000), 6);
    EXPECT_EQ(prg_bank_at(0xC000), 60);
    EXPECT_EQ(prg_bank_at(0xE000), 62);
    write(c.ctrl_addr, 0x02);
    EXPECT_EQ(prg_bank_at(0x8000), c.swaps ? 60 : 6);
    EXPECT_EQ(prg_bank_at(0xC000), c.swaps ? 6 : 60);
    EXPECT_EQ(prg_bank_at(0xE000), 62);
  }
}

TEST_F(VrcBoard, Vrc24MirroringCodes) {
  struct Case { uint16_t mapper; uint8_t submapper; uint8_t value; uint8_t mirroring; };
  const Case cases[] = {{21, 1, 0, 1}, {21, 1, 1, 0}, {21, 1, 2, 2}, {21, 1, 3, 3},
                        {22, 0, 2, 1}, {22, 0, 3, 0}};
  for (const Case& c : cases) {
    load({.mapper = c.mapper, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = c.submapper});
    write(0x9000, c.value);
    EXPECT_EQ(cart.mirroring, c.mirroring) << c.mapper << " " << int(c.value);
  }
}

TEST_F(VrcBoard, Vrc2LatchWithoutPrgRam) {
  load({.mapper = 22, .prg_kb = 128, .chr_kb = 128, .nes2 = true});
  ASSERT_EQ(cart.has_prg_ram, 0);
  write(0x6000, 0xFF);
  hw.data_bus = 0x60;
  uint8_t v = 0;
  ASSERT_TRUE(cart_cpu_read(0x6ABC, &v));
  EXPECT_EQ(v, 0x61);
  write(0x6FFF, 0x02);
  ASSERT_TRUE(cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 0x60);
  write(0x7000, 0x01);  // not decoded
  EXPECT_EQ(cart.regs.latch, 0);
  EXPECT_FALSE(cart_cpu_read(0x7000, &v));
  EXPECT_FALSE(cart_cpu_read(0x5000, &v));
}

TEST_F(VrcBoard, Vrc4TwoKilobyteRamIgnoresTheUpperHalf) {
  // NES 2.0 PRG-RAM shift 5: 64 << 5 = 2 KB.
  load({.mapper = 21, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = 1, .byte10 = 0x05});
  ASSERT_EQ(cart.prg_ram_size, 2048u);
  uint8_t v = 0;
  write(0x6000, 0x11);
  EXPECT_FALSE(cart_cpu_read(0x6000, &v));  // disabled until $9004 bit 0
  write(0x9004, 0x01);
  write(0x6000, 0x11);
  write(0x7000, 0x22);
  ASSERT_TRUE(cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 0x11);
  ASSERT_TRUE(cart_cpu_read(0x6800, &v));  // 2 KB repeats in $6000-$6FFF
  EXPECT_EQ(v, 0x11);
  EXPECT_FALSE(cart_cpu_read(0x7000, &v));
  // With 8 KB the whole window is RAM.
  load({.mapper = 21, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = 1, .byte10 = 0x07});
  write(0x9004, 0x01);
  write(0x7000, 0x22);
  ASSERT_TRUE(cart_cpu_read(0x7000, &v));
  EXPECT_EQ(v, 0x22);
}

TEST_F(VrcBoard, Vrc1BanksAndChrHighBits) {
  load({.mapper = 75, .prg_kb = 128, .chr_kb = 128});
  EXPECT_EQ(prg_bank_at(0xE000), 30);
  EXPECT_EQ(cart.mirroring, 1);
  write(0x8000, 3);
  write(0xA000, 4);
  write(0xC000, 0x15);  // four bits
  EXPECT_EQ(prg_bank_at(0x8000), 6);
  EXPECT_EQ(prg_bank_at(0xA000), 8);
  EXPECT_EQ(prg_bank_at(0xC000), 10);
  write(0xE000, 2);
  write(0xF000, 3);
  EXPECT_EQ(chr_bank_at(0x0000), 8);
  EXPECT_EQ(chr_bank_at(0x1000), 12);
  write(0x9000, 0x07);  // horizontal, both high bits
  EXPECT_EQ(cart.mirroring, 0);
  EXPECT_EQ(chr_bank_at(0x0000), 72);
  EXPECT_EQ(chr_bank_at(0x1000), 76);
}

// The counter of VRC4/6/7 in scanline mode: three clocks per 341 cycles,
// 114, 114 and 113 cycles apart, each on its own cycle.
TEST_F(VrcBoard, VrcIrqPrescalerClocksThreeTimesPer341Cycles) {
  load({.mapper = 21, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = 1});
  write(0xF000, 0x0);  // latch 0
  write(0xF004, 0x02);  // enable, scanline mode, reload
  std::vector<uint64_t> clocks;
  uint8_t last = cart.regs.irq_counter;
  const uint64_t start = hw.cycles;
  // Nine clocks take 1023 counting cycles; the cycle after the write is skipped.
  for (int i = 0; i < 341 * 3 + 1; i++) {
    cycle();
    if (cart.regs.irq_counter != last) {
      clocks.push_back(hw.cycles - start);
      last = cart.regs.irq_counter;
    }
  }
  // The prescaler starts at 341 and drops by 3 a cycle from the second
  // cycle after the write; a clock comes on the cycle that takes it to 0 or
  // below, and 341 is added back.
  const std::vector<uint64_t> expected = {115, 229, 342, 456, 570, 683, 797, 911, 1024};
  EXPECT_EQ(clocks, expected);
}

TEST_F(VrcBoard, VrcIrqReloadSkipsTheWriteCycleAndAcknowledgeCopiesBit0) {
  struct Case { uint8_t control; uint8_t ack_enable; };
  for (Case c : {Case{0x06, 0}, Case{0x07, 1}}) {
    load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
    write(0xF000, 0xFE);
    hw.cycles = 5000;
    cart_cpu_write(0xF001, c.control);  // cycle mode, reload
    EXPECT_EQ(cart.regs.irq_counter, 0xFE);
    cycle();  // the cycle right after the write does not count
    EXPECT_EQ(cart.regs.irq_counter, 0xFE);
    cycle();
    EXPECT_EQ(cart.regs.irq_counter, 0xFF);
    EXPECT_FALSE(cart_irq_line());
    cycle();  // 255 reloads and raises the line
    EXPECT_EQ(cart.regs.irq_counter, 0xFE);
    EXPECT_TRUE(cart_irq_line());
    write(0xF002, 0);
    EXPECT_FALSE(cart_irq_line());
    EXPECT_EQ(cart.regs.irq_enable, c.ack_enable);
    const uint8_t before = cart.regs.irq_counter;
    cycle();
    EXPECT_EQ(cart.regs.irq_counter, uint8_t(before + c.ack_enable));
  }
  // A control write without bit 1 leaves the counter alone.
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
  cart.regs.irq_counter = 0x33;
  write(0xF001, 0x05);
  EXPECT_EQ(cart.regs.irq_counter, 0x33);
  EXPECT_EQ(cart.regs.irq_enable, 0);
}

TEST_F(VrcBoard, Vrc3CountersReloadIn16And8BitModes) {
  struct Case { uint8_t control; uint16_t start; uint16_t after_overflow; };
  // Latch $12F0. 16-bit: $FFFF -> $12F0. 8-bit: low byte $FF -> $F0, high kept.
  const Case cases[] = {{0x02, 0xFFFE, 0x12F0}, {0x06, 0x34FE, 0x34F0}};
  for (const Case& c : cases) {
    load({.mapper = 73, .prg_kb = 128, .chr_kb = 0});
    write(0x8000, 0x0);
    write(0x9000, 0xF);
    write(0xA000, 0x2);
    write(0xB000, 0x1);
    EXPECT_EQ(cart.regs.irq_latch16, 0x12F0);
    write(0xC000, c.control);
    EXPECT_EQ(cart.regs.irq_counter16, 0x12F0);
    cart.regs.irq_counter16 = c.start;
    cycle();
    cycle();
    EXPECT_EQ(cart.regs.irq_counter16, uint16_t(c.start + 1));
    EXPECT_FALSE(cart_irq_line());
    cycle();
    EXPECT_EQ(cart.regs.irq_counter16, c.after_overflow);
    EXPECT_TRUE(cart_irq_line());
    write(0xD000, 0);
    EXPECT_FALSE(cart_irq_line());
  }
  load({.mapper = 73, .prg_kb = 128, .chr_kb = 0});
  EXPECT_EQ(prg_bank_at(0xC000), 28);
  write(0xF000, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 12);
  EXPECT_EQ(prg_bank_at(0xC000), 28);
}

TEST_F(VrcBoard, Vrc6ChrModesWithAndWithoutThePairBit) {
  struct Case { uint8_t ctrl; std::vector<int> banks; };
  const Case cases[] = {
      {0x00, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}},
      {0x20, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}},
      {0x01, {0x10, 0x10, 0x11, 0x11, 0x12, 0x12, 0x13, 0x13}},
      {0x21, {0x10, 0x11, 0x10, 0x11, 0x12, 0x13, 0x12, 0x13}},
      {0x02, {0x10, 0x11, 0x12, 0x13, 0x14, 0x14, 0x15, 0x15}},
      {0x22, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x14, 0x15}},
      {0x03, {0x10, 0x11, 0x12, 0x13, 0x14, 0x14, 0x15, 0x15}},
      {0x23, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x14, 0x15}},
  };
  for (uint16_t mapper : {24, 26}) {
    load({.mapper = mapper, .prg_kb = 256, .chr_kb = 256});
    // Board 26 swaps A0 and A1.
    const uint16_t r1 = mapper == 24 ? 1 : 2, r2 = mapper == 24 ? 2 : 1;
    for (int i = 0; i < 8; i++)
      write(uint16_t(0xD000 + (i / 4) * 0x1000 + ((i & 1) ? r1 : 0) + ((i & 2) ? r2 : 0)), uint8_t(0x10 + i));
    for (const Case& c : cases) {
      write(uint16_t(0xB000 + r1 + r2), c.ctrl);
      EXPECT_EQ(chr_banks(), c.banks) << mapper << " ctrl " << std::hex << int(c.ctrl);
    }
    write(0x8000, 3);
    write(0xC000, 9);
    EXPECT_EQ(prg_bank_at(0x8000), 12);
    EXPECT_EQ(prg_bank_at(0xB000), 15);
    EXPECT_EQ(prg_bank_at(0xC000), 18);
    EXPECT_EQ(prg_bank_at(0xE000), 62);
  }
}

TEST_F(VrcBoard, Vrc6NametableQuadrantBanks) {
  struct Case { uint8_t ctrl; int q[4]; };
  // C4 = $20, C5 = $31, C6 = $42, C7 = $53.
  const Case cases[] = {
      {0x00, {0x42, 0x42, 0x53, 0x53}}, {0x01, {0x20, 0x31, 0x42, 0x53}}, {0x02, {0x42, 0x53, 0x42, 0x53}},
      {0x05, {0x20, 0x31, 0x42, 0x53}}, {0x06, {0x42, 0x42, 0x53, 0x53}}, {0x21, {0x20, 0x31, 0x42, 0x53}},
      {0x20, {0x42, 0x43, 0x52, 0x53}}, {0x24, {0x42, 0x52, 0x43, 0x53}}, {0x28, {0x42, 0x42, 0x52, 0x52}},
      {0x2C, {0x43, 0x53, 0x43, 0x53}}, {0x23, {0x42, 0x52, 0x43, 0x53}}, {0x27, {0x42, 0x43, 0x52, 0x53}},
      {0x2B, {0x43, 0x53, 0x43, 0x53}}, {0x2F, {0x42, 0x42, 0x52, 0x52}},
  };
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 256});
  write(0xE000, 0x20);
  write(0xE001, 0x31);
  write(0xE002, 0x42);
  write(0xE003, 0x53);
  for (const Case& c : cases) {
    write(0xB003, c.ctrl);
    for (int q = 0; q < 4; q++) {
      EXPECT_EQ(cart_vrc6_nametable_bank(q), c.q[q]) << std::hex << int(c.ctrl) << " q" << q;
      EXPECT_EQ(cart_nametable_page(uint16_t(0x2000 + q * 0x400)), (c.q[q] & 1) ? 0x400 : 0);
    }
    uint8_t v = 0;
    EXPECT_FALSE(cart_nametable_read(0x2000, 1, &v));  // bit 4 clear: console RAM
    // Bit 4: CHR ROM serves the nametables and takes no writes.
    write(0xB003, uint8_t(c.ctrl | 0x10));
    for (int q = 0; q < 4; q++) {
      ASSERT_TRUE(cart_nametable_read(uint16_t(0x2000 + q * 0x400), 1, &v));
      EXPECT_EQ(v, c.q[q]);  // the first byte of each 1 KB bank is its number
      EXPECT_TRUE(cart_nametable_write(uint16_t(0x2000 + q * 0x400), 0xEE));
      ASSERT_TRUE(cart_nametable_read(uint16_t(0x2000 + q * 0x400), 1, &v));
      EXPECT_EQ(v, c.q[q]);
    }
  }
}

TEST_F(VrcBoard, Vrc6NametablesInChrRamTakeWrites) {
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 0});
  write(0xE002, 0x03);
  write(0xD003, 0x03);
  write(0xB003, 0x10);
  EXPECT_TRUE(cart_nametable_write(0x2005, 0x5A));
  uint8_t v = 0;
  ASSERT_TRUE(cart_nametable_read(0x2005, 1, &v));
  EXPECT_EQ(v, 0x5A);
  EXPECT_EQ(cart_ppu_pattern_read(0x0C05), 0x5A);  // 1 KB bank 3 of the CHR-RAM
}

// Output of the VRC6 sound unit after a number of CPU cycles.
struct Vrc6Sound {
  std::vector<int> run(int cycles) {
    std::vector<int> out;
    for (int i = 0; i < cycles; i++) {
      hw.cycles++;
      cart_m2_clock();
      out.push_back(cart_vrc6_output());
    }
    return out;
  }
};

TEST_F(VrcBoard, Vrc6PulsePeriodDutyAndConstantMode) {
  struct Case { uint8_t duty_vol; uint16_t period; uint8_t freq_ctrl; int high_steps; int cycles_per_step; };
  const Case cases[] = {
      {0x0F, 9, 0, 1, 10}, {0x3A, 20, 0, 4, 21}, {0x7C, 4, 0, 8, 5}, {0x85, 7, 0, 16, 8},
      {0x0F, 0x1F0, 2, 1, 0x1F + 1},  // x16: the period loses four bits
      {0x0F, 0x3FF, 4, 1, 0x3 + 1},   // x256: eight bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.duty_vol) << " " << c.period);
    load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
    write(0x9003, c.freq_ctrl);
    write(0x9000, c.duty_vol);
    write(0x9001, uint8_t(c.period));
    write(0x9002, uint8_t(0x80 | (c.period >> 8)));
    const std::vector<int> out = Vrc6Sound().run(c.cycles_per_step * 16 * 4);
    int high = 0;
    for (int v : out) high += v != 0;
    EXPECT_EQ(high, c.high_steps * c.cycles_per_step * 4);
    for (int v : out) EXPECT_TRUE(v == 0 || v == (c.duty_vol & 15));
  }
}

TEST_F(VrcBoard, Vrc6SawtoothAccumulatorHaltAndDisable) {
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
  write(0xB000, 43);  // past 42 the 8-bit accumulator wraps
  write(0xB001, 0);
  write(0xB002, 0x80);
  std::vector<int> acc;
  for (int i = 0; i < 14; i++) {
    Vrc6Sound().run(1);
    acc.push_back(cart.regs.vrc6.saw_acc);
  }
  const std::vector<int> expect = {0, 43, 43, 86, 86, 129, 129, 172, 172, 215, 215, 2, 2, 0};
  EXPECT_EQ(acc, expect);
  EXPECT_EQ(cart_vrc6_output(), 0);
  Vrc6Sound().run(6);
  EXPECT_EQ(cart.regs.vrc6.saw_acc, 129);
  // $9003 bit 0 halts every channel.
  write(0x9003, 1);
  Vrc6Sound().run(20);
  EXPECT_EQ(cart.regs.vrc6.saw_acc, 129);
  EXPECT_EQ(cart_vrc6_output(), 129 >> 3);
  // Disabling a channel resets its step (and the sawtooth's accumulator).
  write(0x9003, 0);
  write(0xB002, 0x00);
  EXPECT_EQ(cart.regs.vrc6.saw_acc, 0);
  EXPECT_EQ(cart.regs.vrc6.step[2], 0);
  write(0x9002, 0x80);
  Vrc6Sound().run(3);
  write(0x9002, 0x00);
  EXPECT_EQ(cart.regs.vrc6.step[0], 15);
  EXPECT_NEAR(cart_expansion_audio(), 0.0, 1e-12);
  write(0xB002, 0x80);
  Vrc6Sound().run(2);
  EXPECT_NEAR(cart_expansion_audio(), -(43 >> 3) * 0.00992, 1e-12);
}

TEST_F(VrcBoard, Vrc7SelectLinesBySubmapper) {
  struct Case { uint8_t submapper; uint16_t r1_addr; uint16_t chr1_addr; };
  const Case cases[] = {{1, 0x8008, 0xA008}, {2, 0x8010, 0xA010}, {0, 0x8008, 0xA010}, {0, 0x8010, 0xA008}};
  for (const Case& c : cases) {
    load({.mapper = 85, .prg_kb = 256, .chr_kb = 256, .nes2 = true, .submapper = c.submapper});
    EXPECT_EQ(prg_bank_at(0xA000), 2);
    EXPECT_EQ(prg_bank_at(0xC000), 4);
    write(0x8000, 5);
    write(c.r1_addr, 7);
    write(0x9000, 9);
    write(c.chr1_addr, 0x21);
    EXPECT_EQ(prg_bank_at(0x8000), 10) << int(c.submapper);
    EXPECT_EQ(prg_bank_at(0xA000), 14) << int(c.submapper);
    EXPECT_EQ(prg_bank_at(0xC000), 18) << int(c.submapper);
    EXPECT_EQ(chr_bank_at(0x0400), 0x21) << int(c.submapper);
    write(uint16_t(c.r1_addr | 0x20), 1);  // A5 set: not a bank register
    EXPECT_EQ(prg_bank_at(0xA000), 14);
  }
  // Submapper 1 ignores A4, submapper 2 ignores A3.
  load({.mapper = 85, .prg_kb = 256, .chr_kb = 256, .nes2 = true, .submapper = 1});
  write(0x8010, 5);
  EXPECT_EQ(prg_bank_at(0x8000), 10);
  load({.mapper = 85, .prg_kb = 256, .chr_kb = 256, .nes2 = true, .submapper = 2});
  write(0x8008, 5);
  EXPECT_EQ(prg_bank_at(0x8000), 10);
}

TEST_F(VrcBoard, Vrc7PortFiltersRegistersAndMuteResetsSound) {
  load({.mapper = 85, .prg_kb = 128, .chr_kb = 128});
  struct Case { uint8_t reg; bool kept; };
  const Case cases[] = {{0x00, true}, {0x07, true}, {0x08, false}, {0x0E, false}, {0x0F, true}, {0x15, true},
                        {0x16, false}, {0x20, true}, {0x25, true}, {0x26, false}, {0x30, true}, {0x35, true},
                        {0x36, false}, {0x3F, false}};
  for (const Case& c : cases) {
    write(0x9010, c.reg);
    write(0x9030, 0x5A);
    EXPECT_EQ(cart.regs.vrc7.address, c.reg);
    EXPECT_EQ(cart.regs.vrc7.regs[c.reg & 63], c.kept ? 0x5A : 0) << std::hex << int(c.reg);
    EXPECT_EQ(cart_vrc7_core()->reg[c.reg & 63], c.kept ? 0x5A : 0) << std::hex << int(c.reg);
  }
  // Bit 6 rising: the sound resets, the copies clear, the ports close.
  cart_vrc7_core()->pm_phase = 1234;
  write(0xE000, 0x40);
  EXPECT_EQ(cart.regs.vrc7.regs[0x20], 0);
  EXPECT_EQ(cart.regs.vrc7.address, 0);
  EXPECT_EQ(cart_vrc7_core()->reg[0x20], 0);
  EXPECT_EQ(cart_vrc7_core()->pm_phase, 1234u);  // vibrato keeps its phase
  write(0x9010, 0x10);
  EXPECT_EQ(cart.regs.vrc7.address, 0);
  write(0xE000, 0x00);
  write(0x9010, 0x10);
  write(0x9030, 0x44);
  write(0xE000, 0x40);
  EXPECT_EQ(cart.regs.vrc7.regs[0x10], 0);
  cart_vrc7_core()->eg_counter = 77;
  write(0xE000, 0x41);  // bit 6 stays set: no second reset
  EXPECT_EQ(cart_vrc7_core()->eg_counter, 77u);
  EXPECT_EQ(cart.mirroring, 0);
}

TEST_F(VrcBoard, Vrc7SampleClockAndSilentSubmapper1) {
  for (uint8_t sub : {0, 1}) {
    load({.mapper = 85, .prg_kb = 128, .chr_kb = 128, .nes2 = true, .submapper = sub});
    // A user patch keyed on channel 0 with the modulator silent.
    const uint8_t regs[][2] = {{0x00, 0x21}, {0x01, 0x21}, {0x02, 0x3F}, {0x04, 0xF0}, {0x05, 0xF0},
                               {0x06, 0x0F}, {0x07, 0x0F}, {0x10, 0x80}, {0x30, 0x00}, {0x20, 0x18}};
    for (auto& r : regs) {
      write(0x9010, r[0]);
      write(0x9030, r[1]);
    }
    int samples = 0, nonzero = 0;
    uint64_t prev = cart.regs.vrc7.sample_clock;
    for (int i = 0; i < 3600; i++) {
      cycle();
      if (cart.regs.vrc7.sample_clock < prev) samples++;
      prev = cart.regs.vrc7.sample_clock;
      nonzero += cart.regs.vrc7.output != 0;
    }
    if (sub == 1) {
      EXPECT_EQ(samples, 0);
      EXPECT_EQ(nonzero, 0);
      EXPECT_EQ(cart.regs.vrc7.sample_clock, 0u);
    } else {
      // 3600 cycles of 1789772.7 Hz at 49715.9 samples a second: 99.99.
      EXPECT_EQ(samples, 99);
      EXPECT_GT(nonzero, 50);
      EXPECT_LT(cart.regs.vrc7.sample_clock, cart_vrc7_sample_clock_limit());
    }
  }
}

std::string dump_text() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  cart_dump_state(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST_F(VrcBoard, StateTextAndHashCoverTheSoundValues) {
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
  const std::string text = dump_text();
  EXPECT_EQ(text.rfind("cart.vrc6.control 0\ncart.vrc6.accumulator 0\ncart.vrc6.ch1 00 00 00 timer=0 step=15\n", 0), 0u)
      << text.substr(0, 200);
  // Every VRC6 value moves the hash.
  uint8_t* fields[] = {&cart.regs.vrc6.sound[0], &cart.regs.vrc6.sound[4], &cart.regs.vrc6.sound[8],
                       &cart.regs.vrc6.freq_ctrl, &cart.regs.vrc6.step[1], &cart.regs.vrc6.saw_acc};
  for (uint8_t* f : fields) {
    const uint64_t before = cart_state_hash(0);
    (*f)++;
    EXPECT_NE(cart_state_hash(0), before);
  }
  const uint64_t before = cart_state_hash(0);
  cart.regs.vrc6.timer[2]++;
  EXPECT_NE(cart_state_hash(0), before);

  load({.mapper = 85, .prg_kb = 128, .chr_kb = 128});
  const std::string t7 = dump_text();
  EXPECT_EQ(t7.rfind("cart.vrc7.address 00\ncart.vrc7.phase 0\ncart.vrc7.output 0\ncart.vrc7.reg00 00\n", 0), 0u);
  EXPECT_NE(t7.find("cart.vrc7.reg3F 00\ncart.vrc_chr[0] 000\n"), std::string::npos);
  Vrc7Core* core = cart_vrc7_core();
  ASSERT_NE(core, nullptr);
  struct Field { const char* name; void (*poke)(Vrc7Core*); };
  const Field pokes[] = {
      {"address", [](Vrc7Core*) { cart.regs.vrc7.address++; }},
      {"clock", [](Vrc7Core*) { cart.regs.vrc7.sample_clock++; }},
      {"output", [](Vrc7Core*) { cart.regs.vrc7.output--; }},
      {"copy", [](Vrc7Core*) { cart.regs.vrc7.regs[0x35]++; }},
      {"vibrato", [](Vrc7Core* c) { c->pm_phase++; }},
      {"tremolo", [](Vrc7Core* c) { c->am_phase++; }},
      {"counter", [](Vrc7Core* c) { c->eg_counter++; }},
      {"noise", [](Vrc7Core* c) { c->noise++; }},
      {"phase", [](Vrc7Core* c) { c->slot[11].phase++; }},
      {"envelope", [](Vrc7Core* c) { c->slot[0].eg_out--; }},
      {"state", [](Vrc7Core* c) { c->slot[3].eg_state++; }},
      {"latest", [](Vrc7Core* c) { c->slot[4].output[0]--; }},
      {"previous", [](Vrc7Core* c) { c->slot[5].output[1]++; }},
      {"key", [](Vrc7Core* c) { c->slot[6].key_flag++; }},
      {"requests", [](Vrc7Core* c) { c->slot[7].update_requests++; }},
  };
  for (const Field& p : pokes) {
    const uint64_t h = cart_state_hash(0);
    p.poke(core);
    EXPECT_NE(cart_state_hash(0), h) << p.name;
  }
  // Slots past the twelfth are not hashed.
  const uint64_t h = cart_state_hash(0);
  core->slot[12].phase++;
  EXPECT_EQ(cart_state_hash(0), h);
}

TEST_F(VrcBoard, StateImageRefusesAnOversizedSampleClock) {
  load({.mapper = 85, .prg_kb = 128, .chr_kb = 128});
  std::vector<uint8_t> image(CART_STATE_IMAGE_SIZE);
  char msg[128] = "";
  struct Case { uint64_t clock; bool ok; };
  for (Case c : {Case{0, true}, Case{1417499999, true}, Case{1417500000, false}, Case{~0ull, false}}) {
    cart.regs.vrc7.sample_clock = c.clock;
    cart_state_image_write(image.data());
    cart.regs.vrc7.sample_clock = 0;
    EXPECT_EQ(cart_state_image_check(image.data(), image.size(), msg, sizeof msg), c.ok) << c.clock;
  }
  EXPECT_STREQ(msg, "cartridge state has an invalid VRC7 sample clock");
}

TEST_F(VrcBoard, Vrc7RebuildReplaysTheSavedRegisters) {
  load({.mapper = 85, .prg_kb = 128, .chr_kb = 128});
  const uint8_t regs[][2] = {{0x00, 0x21}, {0x01, 0x21}, {0x02, 0x3F}, {0x04, 0xF0}, {0x05, 0xF0},
                             {0x10, 0x80}, {0x30, 0x03}, {0x20, 0x18}};
  for (auto& r : regs) {
    write(0x9010, r[0]);
    write(0x9030, r[1]);
  }
  for (int i = 0; i < 2000; i++) cycle();
  std::vector<uint8_t> image(CART_STATE_IMAGE_SIZE);
  cart_state_image_write(image.data());
  // Another machine: the same cartridge freshly reset, then the image.
  load({.mapper = 85, .prg_kb = 128, .chr_kb = 128});
  char msg[128];
  ASSERT_TRUE(cart_state_image_apply(image.data(), image.size(), msg, sizeof msg));
  cart_vrc7_rebuild_core();
  Vrc7Core* core = cart_vrc7_core();
  EXPECT_EQ(core->reg[0x20], 0x18);
  EXPECT_EQ(core->reg[0x30], 0x03);
  EXPECT_EQ(core->chip_type, 1);
  EXPECT_EQ(core->mask, 0x3FC0u);
  EXPECT_EQ(core->slot[1].key_flag, 1);  // the keyed note sounds again
  EXPECT_EQ(0, std::memcmp(cart.regs.vrc7.regs, image.data() + offsetof(Cartridge, regs) + offsetof(CartRegs, vrc7), 64));
  int nonzero = 0;
  for (int i = 0; i < 29781; i++) {
    cycle();
    nonzero += cart.regs.vrc7.output != 0;
  }
  EXPECT_GT(nonzero, 100);
}

TEST_F(VrcBoard, FailedCoreIsReportedAndClearedByTheNextCartridge) {
  vrc7_core_fail_allocations = 1;
  EXPECT_TRUE(cart_load_spec({.mapper = 85, .prg_kb = 128, .chr_kb = 128}));
  EXPECT_TRUE(cart_vrc7_core_failed());
  EXPECT_EQ(cart_vrc7_core(), nullptr);
  for (int i = 0; i < 100; i++) cycle();  // no core: no samples, no crash
  EXPECT_EQ(cart.regs.vrc7.output, 0);
  cart_reset();
  EXPECT_FALSE(cart_vrc7_core_failed());
  EXPECT_NE(cart_vrc7_core(), nullptr);
  load({.mapper = 24, .prg_kb = 128, .chr_kb = 128});
  EXPECT_EQ(cart_vrc7_core(), nullptr);
}

}  // namespace
