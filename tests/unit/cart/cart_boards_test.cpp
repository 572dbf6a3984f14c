// Board behaviour through the framework entry points, as the bus and the PPU
// drive them.
#include <gtest/gtest.h>

#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/speed_watch.h"
#include "tests/support/cart_rom_builder.h"

namespace {

class CartBoard : public testing::Test {
 protected:
  void SetUp() override { hw.cycles = 100; }
  void load(const CartRomSpec& spec) { ASSERT_TRUE(cart_load_spec(spec)); }
  // One CPU write per cycle, as the bus would issue them.
  void write(uint16_t addr, uint8_t v) {
    hw.cycles += 4;
    cart_cpu_write(addr, v);
  }
  void mmc1_write(uint16_t addr, uint8_t v) {
    for (int i = 0; i < 5; i++) write(addr, uint8_t(v >> i));
  }
  // A12 low for `low_cycles` CPU cycles, then high.
  void a12_pulse(uint64_t low_cycles) {
    cart_ppu_bus_watch(0x0000);
    hw.cycles += low_cycles;
    cart_ppu_bus_watch(0x1000);
    hw.cycles += 1;
  }
  // 4 KB bank number that PRG ROM shows at addr (first byte of each bank).
  uint8_t prg_bank_at(uint16_t addr) { return cart_prg_window_read(uint16_t(addr & 0xF000)); }
  // A whole PPU read: the fetch, then the end of the read strobe.
  uint8_t chr_bank_at(uint16_t addr) {
    cart_ppu_read_strobe(1);
    const uint8_t v = cart_ppu_pattern_read(uint16_t(addr & 0x1C00));
    cart_ppu_read_strobe(0);
    return v;
  }
};

TEST_F(CartBoard, PrgRamAccessFlags) {
  load({.mapper = 4, .prg_kb = 128, .chr_kb = 128});
  uint8_t v = 0xEE;
  write(0x6123, 0x42);
  ASSERT_TRUE(cart_cpu_read(0x6123, &v));
  EXPECT_EQ(v, 0x42);
  write(0xA001, 0xC0);  // readable, write-protected
  write(0x6123, 0x99);
  ASSERT_TRUE(cart_cpu_read(0x6123, &v));
  EXPECT_EQ(v, 0x42);
  write(0xA001, 0x00);  // disabled: open bus
  v = 0xEE;
  EXPECT_FALSE(cart_cpu_read(0x6123, &v));
  EXPECT_EQ(v, 0xEE);
  EXPECT_FALSE(cart_cpu_read(0x5000, &v));
}

TEST_F(CartBoard, Mmc1IgnoresTheSecondOfTwoConsecutiveWrites) {
  load({.mapper = 1, .prg_kb = 256, .chr_kb = 0});
  // INC $E000: the dummy write and the real write land on adjacent cycles.
  hw.cycles = 1000;
  cart_cpu_write(0xE000, 0x01);
  hw.cycles = 1001;
  cart_cpu_write(0xE000, 0x01);
  EXPECT_EQ(cart.regs.shift_count, 1);
  hw.cycles = 1003;
  cart_cpu_write(0xE000, 0x01);
  EXPECT_EQ(cart.regs.shift_count, 2);
  // A reset write right after an accepted one is ignored as well.
  hw.cycles = 1004;
  cart_cpu_write(0x8000, 0x80);
  EXPECT_EQ(cart.regs.shift_count, 2);
}

TEST_F(CartBoard, Mmc1PrgModesAndReset) {
  load({.mapper = 1, .prg_kb = 256, .chr_kb = 0});
  EXPECT_EQ(prg_bank_at(0xC000), 60);  // last 16 KB fixed after reset
  mmc1_write(0xE000, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 12);
  EXPECT_EQ(prg_bank_at(0xC000), 60);
  mmc1_write(0x8000, 0x08);  // mode 2: first bank fixed at $8000
  EXPECT_EQ(prg_bank_at(0x8000), 0);
  EXPECT_EQ(prg_bank_at(0xC000), 12);
  mmc1_write(0x8000, 0x00);  // 32 KB mode: bank 3 >> 1
  EXPECT_EQ(prg_bank_at(0x8000), 8);
  write(0x8000, 0x80);
  EXPECT_EQ(cart.regs.ctrl & 0x0C, 0x0C);
}

// A reset write in the middle of a five-write value starts the next value
// from its first bit: the bits written before it are forgotten.
TEST_F(CartBoard, Mmc1ResetWriteMidValueStartsTheNextValueAfresh) {
  for (int written = 1; written <= 4; written++) {
    SCOPED_TRACE(written);
    load({.mapper = 1, .prg_kb = 256, .chr_kb = 0});
    for (int i = 0; i < written; i++) write(0xE000, 0x01);
    write(0x8000, 0x80);
    mmc1_write(0xE000, 6);
    EXPECT_EQ(prg_bank_at(0x8000), 24);  // 16 KB bank 6
    mmc1_write(0xE000, 3);
    EXPECT_EQ(prg_bank_at(0x8000), 12) << "the next value is whole too";
  }
}

TEST_F(CartBoard, Mmc1OuterBankFollowsTheFetchedChrHalf) {
  load({.mapper = 1, .prg_kb = 512, .chr_kb = 0});
  mmc1_write(0x8000, 0x1C);  // 4 KB CHR, PRG mode 3
  mmc1_write(0xA000, 0x00);  // chr0: outer 0
  mmc1_write(0xC000, 0x10);  // chr1: outer 256 KB
  mmc1_write(0xE000, 0x01);
  cart_ppu_bus_watch(0x0000);
  EXPECT_EQ(prg_bank_at(0x8000), 4);
  EXPECT_TRUE(cart_native_banking_ok() == false);
  cart_ppu_bus_watch(0x1000);
  EXPECT_EQ(prg_bank_at(0x8000), 64 + 4);
  EXPECT_EQ(prg_bank_at(0xC000), 64 + 60);
  cart_ppu_bus_watch(0x0FF0);
  EXPECT_EQ(prg_bank_at(0xC000), 60);
}

TEST_F(CartBoard, Mmc3PrgAndChrBanking) {
  load({.mapper = 4, .prg_kb = 128, .chr_kb = 128});
  EXPECT_EQ(prg_bank_at(0xE000), 30);
  EXPECT_EQ(prg_bank_at(0xC000), 28);
  write(0x8000, 6);
  write(0x8001, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 6);
  write(0x8000, 0x40 | 6);  // swap: R6 at $C000
  EXPECT_EQ(prg_bank_at(0x8000), 28);
  EXPECT_EQ(prg_bank_at(0xC000), 6);
  write(0x8000, 0);
  write(0x8001, 9);  // R0 = 9 -> 2 KB pair 8, 9
  EXPECT_EQ(chr_bank_at(0x0000), 8);
  EXPECT_EQ(chr_bank_at(0x0400), 9);
  write(0x8000, 0x80 | 2);
  write(0x8001, 0x21);
  EXPECT_EQ(chr_bank_at(0x0000), 0x21);  // R2 moves to $0000 with inversion
  EXPECT_EQ(chr_bank_at(0x1000), 8);
}

TEST_F(CartBoard, Mmc3A12FilterAndZeroLatch) {
  load({.mapper = 4, .prg_kb = 128, .chr_kb = 128});
  write(0xC000, 2);
  write(0xC001, 0);
  write(0xE001, 0);
  a12_pulse(10);
  EXPECT_EQ(cart.regs.irq_counter, 2);  // reload
  a12_pulse(2);                          // too short: filtered
  EXPECT_EQ(cart.regs.irq_counter, 2);
  a12_pulse(3);
  EXPECT_EQ(cart.regs.irq_counter, 1);
  EXPECT_FALSE(cart_irq_line());
  a12_pulse(3);
  EXPECT_TRUE(cart_irq_line());
  write(0xE000, 0);
  EXPECT_FALSE(cart_irq_line());

  // Latch 0: every clock reloads 0 and raises the line while enabled.
  write(0xC000, 0);
  write(0xC001, 0);
  write(0xE001, 0);
  for (int i = 0; i < 3; i++) {
    a12_pulse(8);
    EXPECT_TRUE(cart_irq_line()) << i;
    write(0xE000, 0);
    write(0xE001, 0);
  }
}

// How far the PPU may fall behind the CPU with the IRQ one counted rise
// away: never past a rise the board will count. With both tables on $0000
// up to the next line's first tile and the background switched to $1000
// after that tile's low pattern fetch, A12 has been low since the sprite
// fetches began, so the tile's high fetch (dot 327), or the next tile's
// (dot 333) if the switch came after it, rises after a long low and counts.
TEST_F(CartBoard, Mmc3RoomEndsBeforeARiseAfterALateTableSwitch) {
  struct Case {
    int dot;       // the PPU's last dot, the background just switched to $1000
    int rise_dot;  // the next pattern fetch on $1000
  };
  const Case cases[] = {{325, 327}, {326, 327}, {328, 333}, {330, 333}, {332, 333}};
  for (const Case& c : cases) {
    load({.mapper = 4, .prg_kb = 128, .chr_kb = 128});
    ppu_reset();
    write(0xC000, 0);  // latch 0: the next counted rise raises the IRQ
    write(0xC001, 0);
    write(0xE001, 0);
    cart_ppu_bus_watch(0x0000);  // A12 low from the first sprite slot on
    hw.cycles += 30;
    PpuState& p = ppu;
    p.scanline = 100;
    p.dot = uint16_t(c.dot);
    p.show_bg = p.show_spr = p.eval_bg = p.eval_spr = 1;
    p.bg_table = 1;
    p.sprite_table = 0;
    p.sprite16 = 0;
    p.v = 0;
    ppu_io_idle = 1;
    // Half-steps before the dot step that lands on the rise, the next step a dot step.
    const uint32_t to_rise = 2u * uint32_t(c.rise_dot - c.dot) - 2u;
    EXPECT_LE(cart_mmc3_defer_room(false), to_rise) << "dot " << c.dot;
  }
  ppu_reset();  // the next tests find the PPU as they would
}

TEST_F(CartBoard, TqromChrRamOnlyInTheSelectedWindow) {
  load({.mapper = 119, .prg_kb = 128, .chr_kb = 64});
  write(0x8000, 2);
  write(0x8001, 0x41);  // window 4 -> CHR-RAM page 1
  EXPECT_EQ(cart.chr_writable[4], 1);
  EXPECT_EQ(cart.chr_writable[5], 0);
  EXPECT_EQ(cart.chr_off[4], 65536u + 1024u);
  write(0x8001, 0x05);
  EXPECT_EQ(cart.chr_writable[4], 0);
  EXPECT_EQ(chr_bank_at(0x1000), 5);
}

TEST_F(CartBoard, Mmc2LatchSwitchesWhenTheStrobeEnds) {
  load({.mapper = 9, .prg_kb = 128, .chr_kb = 128});
  write(0xB000, 4);  // $0000 bank when chr0 = 0 (FD)
  write(0xC000, 5);  // $0000 bank when chr0 = 1 (FE)
  EXPECT_EQ(chr_bank_at(0x0000), 20);
  cart_ppu_read_strobe(1);
  cart_ppu_pattern_read(0x0FD8);
  EXPECT_EQ(chr_bank_at(0x0000), 20);  // still the old bank during the fetch
  cart_ppu_read_strobe(0);
  EXPECT_EQ(chr_bank_at(0x0000), 16);
  // MMC2 matches the low table's address exactly; $0FD9 does nothing.
  cart_ppu_pattern_read(0x0FE9);
  cart_ppu_read_strobe(0);
  EXPECT_EQ(chr_bank_at(0x0000), 16);
  // Prg: 8 KB bank at $8000, last three fixed.
  write(0xA000, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 6);
  EXPECT_EQ(prg_bank_at(0xA000), 26);
}

TEST_F(CartBoard, Rambo1ReloadAndCycleMode) {
  load({.mapper = 64, .prg_kb = 128, .chr_kb = 128});
  struct Case { uint8_t latch, counter; };
  for (Case c : std::vector<Case>{{4, 5}, {0, 0}, {7, 7}}) {
    write(0xC000, c.latch);
    write(0xC001, 0);
    a12_pulse(5);
    EXPECT_EQ(cart.regs.irq_counter, c.counter) << int(c.latch);
  }
  // CPU-cycle mode: every fourth M2 clock counts; the line rises one cycle later.
  write(0xC000, 1);
  write(0xC001, 1);
  write(0xE001, 0);
  int raised_at = -1;
  for (int i = 1; i <= 16 && raised_at < 0; i++) {
    cart_m2_clock();
    if (cart_irq_line()) raised_at = i;
  }
  EXPECT_EQ(raised_at, 9);  // reload to 1 at 4, 0 at 8, delay 1 -> 9
}

TEST_F(CartBoard, NamcoOneScreenAndNametablePages) {
  load({.mapper = 154, .prg_kb = 128, .chr_kb = 128});
  EXPECT_EQ(cart.mirroring, 2);
  write(0xC000, 0x40);
  EXPECT_EQ(cart.mirroring, 3);
  load({.mapper = 95, .prg_kb = 128, .chr_kb = 32});
  write(0x8000, 0);
  write(0x8001, 0x20);
  EXPECT_EQ(cart_nametable_page(0x2000), 0x400);
  EXPECT_EQ(cart_nametable_page(0x2800), 0);
}

struct ConflictCase {
  uint16_t mapper;
  uint8_t submapper;
  uint8_t written;
  uint8_t expect_latch;
};

TEST_F(CartBoard, BusConflictsWhereTheBoardHasThem) {
  // The ROM byte at $8001 is 7 (pattern (i*7)&0xFF); a conflicting write ANDs with it.
  const std::vector<ConflictCase> cases = {
      {2, 2, 0xFE, 0xFE & 7}, {2, 0, 0xFE, 0xFE}, {3, 2, 0x0C, 0x0C & 7},
      {3, 1, 0x0C, 0x0C},     {7, 2, 0x18, 0x18 & 7}, {11, 0, 0x30, 0x30 & 7},
  };
  for (const ConflictCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapper << "/" << int(c.submapper));
    load({.mapper = c.mapper, .prg_kb = 128, .chr_kb = c.mapper == 2 ? 0u : 32u, .nes2 = true,
          .submapper = c.submapper, .byte11 = uint8_t(c.mapper == 2 ? 0x07 : 0)});
    write(0x8001, c.written);
    EXPECT_EQ(cart.regs.latch, c.expect_latch);
  }
}

TEST_F(CartBoard, CopyProtectedChrReadsTheAddress) {
  load({.mapper = 185, .prg_kb = 32, .chr_kb = 8});
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(cart_ppu_pattern_read(0x0442), 0x43) << i;
    cart_ppu_data_read();
  }
  EXPECT_EQ(cart_ppu_pattern_read(0x0400), 1);  // enabled: CHR bank 1
  load({.mapper = 93, .prg_kb = 128, .chr_kb = 0});
  EXPECT_EQ(cart.chr_writable[0], 1);
  write(0x8000, 0x00);
  EXPECT_EQ(cart_ppu_pattern_read(0x1234), 0x34);
  EXPECT_EQ(cart.chr_writable[0], 0);
}

TEST_F(CartBoard, Board40IrqAfter4096CountingClocks) {
  load({.mapper = 40, .prg_kb = 64, .chr_kb = 8});
  uint8_t v = 0;
  ASSERT_TRUE(cart_cpu_read(0x6000, &v));
  EXPECT_EQ(v, 12);  // 8 KB bank 6 = 4 KB bank 12
  cart_cpu_write(0xA000, 0);
  const uint64_t enabled_at = hw.cycles;
  int clocks = 0;
  while (!cart_irq_line() && clocks < 5000) {
    hw.cycles++;
    cart_m2_clock();
    clocks++;
    if (clocks == 100) cart_cpu_write(0xA000, 0);  // a second enable does not restart
  }
  EXPECT_EQ(hw.cycles - enabled_at, 4097u);
  cart_cpu_write(0x8000, 0);
  EXPECT_FALSE(cart_irq_line());
}

TEST_F(CartBoard, LatchBoardsDecodeTheirRegisters) {
  load({.mapper = 41, .prg_kb = 256, .chr_kb = 64});
  write(0x8000, 0x03);  // prg bit 2 clear: ignored
  EXPECT_EQ(cart.regs.latch, 0);
  write(0x6004 | (1 << 3), 0);  // prg 4, chr outer 1
  EXPECT_EQ(prg_bank_at(0x8000), 32);
  write(0x7000, 0);  // outside $6000-$67FF: ignored, no PRG-RAM either
  EXPECT_EQ(cart.regs.prg, 4);

  load({.mapper = 31, .prg_kb = 64, .chr_kb = 8});
  EXPECT_EQ(prg_bank_at(0xF000), 15);
  write(0x5FFA, 9);
  EXPECT_EQ(prg_bank_at(0xA000), 9);
  write(0x5002, 3);  // same low three bits
  EXPECT_EQ(prg_bank_at(0xA000), 3);
}

TEST_F(CartBoard, Board72TakesPrgOnRisingBit7Only) {
  load({.mapper = 72, .prg_kb = 128, .chr_kb = 128});
  // Find a write address whose ROM byte has bits 7 and the bank bits set.
  uint16_t addr = 0x8000;
  for (uint16_t a = 0x8001; a < 0xC000; a++) {
    if ((cart_prg_window_read(a) & 0x83) == 0x83) { addr = a; break; }
  }
  ASSERT_NE(addr, 0x8000);
  write(addr, 0x83);
  EXPECT_EQ(prg_bank_at(0x8000), 12);
  write(addr, 0x81);  // bit 7 still set: no change
  EXPECT_EQ(prg_bank_at(0x8000), 12);
}

TEST_F(CartBoard, Board34FormsAndResetMirroring) {
  load({.mapper = 34, .prg_kb = 128, .chr_kb = 16});  // NINA-001: CHR above 8 KB
  write(0x7FFF, 3);
  EXPECT_EQ(chr_bank_at(0x1000), 12);
  uint8_t v = 0;
  ASSERT_TRUE(cart_cpu_read(0x7FFF, &v));
  EXPECT_EQ(v, 3);  // the register write also lands in PRG-RAM
  load({.mapper = 7, .prg_kb = 128, .chr_kb = 0, .flags6 = 1});
  EXPECT_EQ(cart.mirroring, 2);
  load({.mapper = 13, .prg_kb = 32, .chr_kb = 0});
  EXPECT_EQ(cart.mirroring, 1);
  EXPECT_EQ(cart.chr_size, 16384u);
}

}  // namespace
