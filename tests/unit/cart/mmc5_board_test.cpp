// MMC5 (board 5) through the framework entry points, as the bus and the PPU
// drive them: banking, the PRG-RAM windows of each RAM layout, the CHR sets,
// the nametable map, frame and scanline detection from PPU reads, the IRQs,
// the multiplier and the sound channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "tests/support/cart_rom_builder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace mmc5_board_test {

namespace {

constexpr int kOpen = -1;

class Mmc5Board : public testing::Test {
 protected:
  void SetUp() override { hw.cycles = 100; }
  void load(const CartRomSpec& spec) { ASSERT_TRUE(cart_load_spec(spec)); }
  void load_default() { load({.mapper = 5, .prg_kb = 256, .chr_kb = 256}); }
  void write(uint16_t addr, uint8_t v) {
    hw.cycles += 4;
    cart_cpu_write(addr, v);
  }
  int read(uint16_t addr) {
    uint8_t v = 0;
    return cart_cpu_read(addr, &v) ? v : kOpen;
  }
  // 4 KB bank number PRG ROM shows at addr, or -2 for RAM, -1 for open bus.
  int prg_at(uint16_t addr) {
    const uint32_t w = cart.prg_off[(addr >> 12) & 7];
    if (w & PRG_WINDOW_RAM) return -2;
    if (w & PRG_WINDOW_OPEN) return kOpen;
    return cart_prg_window_read(uint16_t(addr & 0xF000));
  }
  // One whole PPU read of a pattern address: strobe, read, release.
  uint8_t pattern(uint16_t addr) {
    cart_ppu_read_strobe(1);
    const uint8_t v = cart_ppu_pattern_read(addr);
    cart_ppu_read_strobe(0);
    return v;
  }
  uint8_t nametable(uint16_t addr) {
    uint8_t v = 0xEE;
    cart_ppu_read_strobe(1);
    EXPECT_TRUE(cart_nametable_read(addr, 1, &v));
    cart_ppu_read_strobe(0);
    return v;
  }
  // The PPU's reads of one rendered scanline in order: tiles 2-33 (name,
  // attribute, two pattern planes), the eight sprite slots (two dummy name
  // reads, two pattern planes), tiles 0-1 of the next line, then two dummy
  // name reads of the address the next line starts with. Reads first..last-1.
  void line_reads(int first, int last, uint16_t nt = 0x2000) {
    std::vector<std::pair<bool, uint16_t>> r;
    auto tile = [&](int col) {
      r.push_back({true, uint16_t(nt + (col & 31))});
      r.push_back({true, uint16_t(nt + 0x3C0 + ((col & 31) >> 2))});
      r.push_back({false, 0x0000});
      r.push_back({false, 0x0008});
    };
    for (int t = 0; t < 32; t++) tile(t + 2);
    for (int s = 0; s < 8; s++) {
      r.push_back({true, nt});
      r.push_back({true, nt});
      r.push_back({false, 0x1FF0});
      r.push_back({false, 0x1FF8});
    }
    tile(0);
    tile(1);
    r.push_back({true, uint16_t(nt + 2)});
    r.push_back({true, uint16_t(nt + 2)});
    for (int i = first; i < last && i < int(r.size()); i++) {
      if (r[size_t(i)].first)
        nametable(r[size_t(i)].second);
      else
        pattern(r[size_t(i)].second);
    }
  }
  void render_line() { line_reads(0, 170); }
  void rendering_on() {
    write(0x2001, 0x00);
    write(0x2001, 0x18);
  }
};

TEST_F(Mmc5Board, ResetMapsTheLastBankEverywhereInMode3) {
  load_default();
  // $5114-$5116 reset to ROM banks 0-2, $5117 to $FF: the last 8 KB.
  EXPECT_EQ(prg_at(0x8000), 0);
  EXPECT_EQ(prg_at(0xA000), 2);
  EXPECT_EQ(prg_at(0xC000), 4);
  EXPECT_EQ(prg_at(0xE000), 62);
  EXPECT_EQ(prg_at(0xF000), 63);
}

TEST_F(Mmc5Board, PrgModesWithRomAndRamBanks) {
  struct Case {
    const char* name;
    uint8_t mode, r5114, r5115, r5116, r5117;
    int at[8];  // 4 KB windows $8000..$F000: ROM bank, -2 RAM, -1 open
  };
  const std::vector<Case> cases = {
      {"mode 0: 32 KB from $5117 & $7C", 0, 0, 0, 0, 0x87, {8, 9, 10, 11, 12, 13, 14, 15}},
      {"mode 1: ROM halves", 1, 0, 0x85, 0, 0x8B, {8, 9, 10, 11, 20, 21, 22, 23}},
      {"mode 1: RAM low half", 1, 0, 0x02, 0, 0x8B, {-2, -2, -2, -2, 20, 21, 22, 23}},
      {"mode 2: RAM at $C000", 2, 0, 0x84, 0x01, 0x89, {8, 9, 10, 11, -2, -2, 18, 19}},
      {"mode 2: ROM at $C000", 2, 0, 0x84, 0x93, 0x89, {8, 9, 10, 11, 38, 39, 18, 19}},
      {"mode 3: 8 KB each", 3, 0x81, 0x00, 0x85, 0x00, {2, 3, -2, -2, 10, 11, 0, 1}},
      {"mode 3: $E000 always ROM", 3, 0x00, 0x01, 0x02, 0x7F, {-2, -2, -2, -2, -2, -2, 62, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({.mapper = 5, .prg_kb = 256, .chr_kb = 8, .nes2 = true, .byte10 = 0x09});  // 32 KB RAM
    write(0x5100, c.mode);
    write(0x5114, c.r5114);
    write(0x5115, c.r5115);
    write(0x5116, c.r5116);
    write(0x5117, c.r5117);
    for (int i = 0; i < 8; i++) EXPECT_EQ(prg_at(uint16_t(0x8000 + i * 0x1000)), c.at[i]) << i;
  }
}

// The byte offset of PRG-RAM the window value v reaches, or -1 for open bus.
TEST_F(Mmc5Board, RamWindowOfEveryLayout) {
  struct Case {
    const char* name;
    uint8_t byte10;  // NES 2.0 PRG-RAM shifts: volatile low nibble, NVRAM high
    uint8_t flags6;
    uint8_t v;
    int offset;
  };
  const std::vector<Case> cases = {
      {"none", 0x00, 0, 0, kOpen},
      {"8 KB, bit 2 clear", 0x07, 0, 3, 0},
      {"8 KB, bit 2 set", 0x07, 0, 4, kOpen},
      {"16 KB, bit 2 clear", 0x08, 0, 1, 0},
      {"16 KB, bit 2 set", 0x08, 0, 6, 0x2000},
      {"32 KB, bank 3", 0x09, 0, 3, 0x6000},
      {"32 KB, bit 2 set", 0x09, 0, 5, kOpen},
      {"64 KB, bank 7", 0x0A, 0, 7, 0xE000},
      {"128 KB, bank 15", 0x0B, 0, 15, 0x1E000},
      {"8 KB volatile + 8 KB NVRAM, NVRAM side", 0x77, 2, 1, 0x2000},
      {"8 KB volatile + 8 KB NVRAM, volatile side", 0x77, 2, 5, 0},
      {"8 KB volatile + 32 KB NVRAM, NVRAM bank 2", 0x97, 2, 2, 0x2000 + 0x4000},
      {"32 KB volatile + 8 KB NVRAM, volatile bank 3", 0x79, 2, 7, 0x6000},
      {"NVRAM only 32 KB", 0x90, 2, 2, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({.mapper = 5, .prg_kb = 64, .chr_kb = 8, .flags6 = c.flags6, .nes2 = true, .byte10 = c.byte10});
    const uint32_t w = cart_mmc5_ram_window(c.v);
    if (c.offset == kOpen) {
      EXPECT_EQ(w, PRG_WINDOW_OPEN);
      write(0x5113, c.v);
      EXPECT_EQ(read(0x6000), kOpen);
    } else {
      EXPECT_EQ(w, PRG_WINDOW_RAM | uint32_t(c.offset));
      // Reached through $6000 with the write gate open.
      write(0x5102, 2);
      write(0x5103, 1);
      write(0x5113, c.v);
      write(0x7FFF, 0x5A);
      EXPECT_EQ(cart.prg_ram[c.offset + 0x1FFF], 0x5A);
      EXPECT_EQ(read(0x7FFF), 0x5A);
    }
  }
}

TEST_F(Mmc5Board, PrgRamWritesNeedExactly2Then1) {
  struct Case { uint8_t p1, p2; bool written; };
  const std::vector<Case> cases = {{1, 2, false}, {2, 1, true}, {2, 2, false}, {3, 1, false},
                                   {0, 1, false}, {0x06, 0x05, true}};  // only the low 2 bits count
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p1) + "/" + std::to_string(c.p2));
    load({.mapper = 5, .prg_kb = 64, .chr_kb = 8, .nes2 = true, .byte10 = 0x09});
    write(0x5102, c.p1);
    write(0x5103, c.p2);
    write(0x6010, 0x77);
    write(0x5100, 3);
    write(0x5114, 0x01);  // RAM bank 1 at $8000
    write(0x8020, 0x66);
    EXPECT_EQ(cart.prg_ram[0x0010] == 0x77, c.written);
    EXPECT_EQ(cart.prg_ram[0x2020] == 0x66, c.written);
  }
  // A write to a ROM window never reaches RAM.
  write(0x5102, 2);
  write(0x5103, 1);
  write(0x5114, 0x81);
  const std::vector<uint8_t> before(cart.prg_ram, cart.prg_ram + 0x8000);
  write(0x8020, 0x99);
  EXPECT_EQ(std::vector<uint8_t>(cart.prg_ram, cart.prg_ram + 0x8000), before);
}

TEST_F(Mmc5Board, ChrModesAndUpperBits) {
  struct Case {
    const char* name;
    uint8_t mode, upper;
    uint16_t reg;
    uint8_t value;
    int bank[8];  // 1 KB bank at $0000..$1C00 (others left at reset 0)
  };
  const std::vector<Case> cases = {
      {"8 KB from $5127", 0, 0, 0x5127, 3, {24, 25, 26, 27, 28, 29, 30, 31}},
      {"4 KB from $5123", 1, 0, 0x5123, 5, {20, 21, 22, 23, 0, 1, 2, 3}},
      {"4 KB from $5127", 1, 0, 0x5127, 5, {0, 1, 2, 3, 20, 21, 22, 23}},
      {"2 KB from $5125", 2, 0, 0x5125, 7, {0, 1, 0, 1, 14, 15, 0, 1}},
      {"1 KB from $5126", 3, 0, 0x5126, 9, {0, 0, 0, 0, 0, 0, 9, 0}},
      {"1 KB with $5130 = 1", 3, 1, 0x5122, 0x02, {0, 0, 0x102 & 255, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({.mapper = 5, .prg_kb = 64, .chr_kb = 1024});
    write(0x5101, c.mode);
    for (uint16_t a = 0x5120; a <= 0x5127; a++) write(a, 0);
    write(0x5130, c.upper);
    write(c.reg, c.value);
    for (int i = 0; i < 8; i++) {
      const uint32_t off = cart_mmc5_chr_offset(uint16_t(i * 0x400));
      EXPECT_EQ(int(off >> 10) & 255, c.bank[i]) << i;
      if (c.upper) {
        EXPECT_EQ(off >> 18, i == 2 ? 1u : 0u);
      }
    }
  }
}

// The bank registers keep the number written; the CHR mode in force when the
// PPU fetches decides how large a bank it counts. So the registers written
// before the mode change show the same banks as written after it.
TEST_F(Mmc5Board, ChrBanksFollowTheModeInForceWhenUsed) {
  struct Case {
    uint8_t mode;
    int bank[8];  // 1 KB bank at $0000..$1C00 with $5120-$5127 = $20..$27
  };
  const Case cases[] = {
      {0, {312, 313, 314, 315, 316, 317, 318, 319}},  // $5127 = 39: 8 KB bank 39
      {1, {140, 141, 142, 143, 156, 157, 158, 159}},  // $5123 = 35, $5127 = 39: 4 KB banks
      {2, {66, 67, 70, 71, 74, 75, 78, 79}},          // $5121, $5123, $5125, $5127: 2 KB banks
      {3, {32, 33, 34, 35, 36, 37, 38, 39}},
  };
  for (const Case& c : cases) {
    for (const bool mode_first : {true, false}) {
      SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + (mode_first ? ", set first" : ", set last"));
      load({.mapper = 5, .prg_kb = 64, .chr_kb = 1024});
      // Written under another mode, whichever order comes.
      write(0x5101, mode_first ? c.mode : uint8_t(3 - c.mode));
      for (int i = 0; i < 8; i++) write(uint16_t(0x5120 + i), uint8_t(0x20 + i));
      write(0x5101, c.mode);
      for (int i = 0; i < 8; i++) EXPECT_EQ(int(cart_mmc5_chr_offset(uint16_t(i * 0x400)) >> 10), c.bank[i]) << i;
    }
  }
}

TEST_F(Mmc5Board, TallSpritesUseSetAAndBackgroundSetB) {
  load({.mapper = 5, .prg_kb = 64, .chr_kb = 256});
  write(0x5101, 3);
  for (int i = 0; i < 8; i++) write(uint16_t(0x5120 + i), uint8_t(0x10 + i));
  for (int i = 0; i < 4; i++) write(uint16_t(0x5128 + i), uint8_t(0x20 + i));
  // 8x8 sprites: set A for everything, even right after a set B write.
  write(0x2000, 0x00);
  EXPECT_EQ(pattern(0x0400), 0x11);
  // 8x16, outside the frame: the set written last.
  write(0x2000, 0x20);
  EXPECT_EQ(pattern(0x0400), 0x21);
  EXPECT_EQ(pattern(0x1400), 0x21);
  write(0x5120, 0x10);
  EXPECT_EQ(pattern(0x0400), 0x11);
  // In the frame with rendering on: background fetches set B, sprite fetches set A.
  rendering_on();
  write(0x5128, 0x20);
  render_line();
  render_line();
  line_reads(0, 2);  // the third identical read, then the frame begins
  ASSERT_EQ(cart.regs.mmc5.in_frame, 1);
  EXPECT_EQ(pattern(0x1C00), 0x23);  // read index 2: a background fetch
  line_reads(3, 129);
  ASSERT_EQ(cart.regs.mmc5.read_index, 128);
  EXPECT_EQ(pattern(0x1C00), 0x17);  // read index 129: a sprite fetch
  line_reads(130, 160);
  EXPECT_EQ(pattern(0x1C00), 0x23);  // read index 160: the next line's first tile
}

TEST_F(Mmc5Board, NametableSourcesAndFill) {
  load_default();
  write(0x5104, 0);          // ExRAM as nametable
  write(0x5105, 0xE4);       // quadrants: CIRAM 0, CIRAM 1, ExRAM, fill
  write(0x5106, 0x42);
  write(0x5107, 2);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  ppu.ciram[0x010] = 0x11;
  ppu.ciram[0x410] = 0x22;
  cart.exram[0x010] = 0x33;
  struct Case { uint16_t addr; uint8_t value; };
  for (Case c : std::vector<Case>{{0x2010, 0x11}, {0x2410, 0x22}, {0x2810, 0x33}, {0x2C10, 0x42},
                                  {0x2FC0, 0xAA}, {0x2BD0, 0}}) {
    EXPECT_EQ(nametable(c.addr), c.value) << std::hex << c.addr;
  }
  // ExRAM as nametable only in modes 0-1; otherwise it reads 0.
  write(0x5104, 2);
  EXPECT_EQ(nametable(0x2810), 0);
  // Writes: every one is taken; CIRAM pages and ExRAM (modes 0-1) change.
  write(0x5104, 1);
  EXPECT_TRUE(cart_nametable_write(0x2411, 0x5E));
  EXPECT_EQ(ppu.ciram[0x411], 0x5E);
  EXPECT_TRUE(cart_nametable_write(0x2811, 0x6E));
  EXPECT_EQ(cart.exram[0x011], 0x6E);
  EXPECT_TRUE(cart_nametable_write(0x2C11, 0x7E));
  // Without the strobe the board only says it answers.
  uint8_t v = 0xEE;
  const Mmc5Block before = cart.regs.mmc5;
  EXPECT_TRUE(cart_nametable_read(0x2010, 0, &v));
  EXPECT_EQ(v, 0xEE);
  EXPECT_EQ(std::memcmp(&before, &cart.regs.mmc5, sizeof before), 0);
}

TEST_F(Mmc5Board, ExramCpuAccessByMode) {
  struct Case { uint8_t mode; bool in_frame; uint8_t stored; int read; };
  const std::vector<Case> cases = {
      {0, false, 0x00, kOpen}, {1, true, 0x9C, kOpen}, {2, false, 0x9C, 0x9C}, {3, false, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    load_default();
    write(0x5104, c.mode);
    cart.regs.mmc5.in_frame = c.in_frame;
    write(0x5C05, 0x9C);
    EXPECT_EQ(cart.exram[5], c.stored);
    EXPECT_EQ(read(0x5C05), c.read);
  }
}

TEST_F(Mmc5Board, ExtendedAttributesPickBankAndPalettePerTile) {
  load({.mapper = 5, .prg_kb = 64, .chr_kb = 1024});
  write(0x5104, 1);
  write(0x5130, 2);
  cart.exram[0x005] = 0xC7;  // palette 3, 4 KB bank 7 (+ $5130 << 6)
  rendering_on();
  render_line();
  render_line();
  // Index 0 is column 2; three tiles later, index 12, column 5.
  line_reads(0, 12);
  EXPECT_EQ(cart.regs.mmc5.read_index, 11);
  nametable(0x2005);
  EXPECT_EQ(nametable(0x23C1), 0xFF);
  EXPECT_EQ(cart_mmc5_chr_offset(0x0410) >> 10, (2u * 64 + 7) * 4 + 1);
  // Outside the extended fetch the normal banks apply.
  cart.exram[0x006] = 0x01;
  nametable(0x2006);
  EXPECT_EQ(nametable(0x23C1), 0x00);
  write(0x2001, 0x00);
  EXPECT_EQ(cart_mmc5_chr_offset(0x0410) >> 10, 1u);
}

TEST_F(Mmc5Board, FrameStartsWithoutIrqAndScanlineIrqFires) {
  load_default();
  write(0x5203, 2);
  write(0x5204, 0x80);
  rendering_on();
  render_line();  // ends with two identical reads
  EXPECT_EQ(cart.regs.mmc5.in_frame, 0);
  render_line();  // its first read is the third: the frame begins at the second, scanline 0
  EXPECT_EQ(cart.regs.mmc5.in_frame, 1);
  EXPECT_EQ(cart.regs.mmc5.scanline, 0);
  render_line();
  EXPECT_EQ(cart.regs.mmc5.scanline, 1);
  EXPECT_FALSE(cart_irq_line());
  render_line();
  EXPECT_EQ(cart.regs.mmc5.scanline, 2);
  EXPECT_TRUE(cart_irq_line());
  // Reading $5204 clears pending, not the in-frame bit.
  EXPECT_EQ(read(0x5204), 0xC0);
  EXPECT_FALSE(cart_irq_line());
  EXPECT_EQ(read(0x5204), 0x40);
  // Three CPU cycles without a PPU read end the frame.
  cart_m2_clock();
  cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.in_frame, 1);
  cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.in_frame, 0);
  EXPECT_EQ(read(0x5204), 0x00);
  // The next scanline start begins a new frame at scanline 0, no IRQ.
  render_line();
  render_line();
  EXPECT_EQ(cart.regs.mmc5.in_frame, 1);
  EXPECT_EQ(cart.regs.mmc5.scanline, 0);
  EXPECT_FALSE(cart_irq_line());
  // An IRQ pending but disabled does not reach the line.
  render_line();
  render_line();
  EXPECT_TRUE(cart_irq_line());
  write(0x5204, 0);
  EXPECT_FALSE(cart_irq_line());
  EXPECT_EQ(read(0x5204), 0xC0);
}

TEST_F(Mmc5Board, NmiVectorFetchAndRenderingEnableRestartDetection) {
  load_default();
  rendering_on();
  render_line();
  render_line();
  ASSERT_EQ(cart.regs.mmc5.in_frame, 1);
  cart.regs.mmc5.irq_pending = 1;
  cart_cpu_read_snoop(0xFFFA, 0);
  EXPECT_EQ(cart.regs.mmc5.in_frame, 0);
  EXPECT_EQ(cart.regs.mmc5.irq_pending, 0);
  EXPECT_EQ(cart.regs.mmc5.last_ppu_addr, 0xFFFF);
  render_line();
  render_line();
  ASSERT_EQ(cart.regs.mmc5.in_frame, 1);
  write(0x2001, 0x00);
  EXPECT_EQ(cart.regs.mmc5.ext_fetch, 0);
  write(0x2001, 0x08);
  EXPECT_EQ(cart.regs.mmc5.in_frame, 0);
}

TEST_F(Mmc5Board, SplitRegionFetchesTileAttributeAndBank) {
  load({.mapper = 5, .prg_kb = 64, .chr_kb = 256});
  write(0x5104, 0);
  write(0x5200, 0x80 | 4);  // split left of column 4
  write(0x5201, 16);        // split starts at row 16 (tile row 2)
  write(0x5202, 5);
  for (int i = 0; i < 1024; i++) cart.exram[i] = uint8_t(i);
  cart.exram[960 + 0] = 0xE4;  // attribute bytes of the split's top rows
  rendering_on();
  render_line();
  render_line();
  render_line();  // in frame, scanline 1: the stored split row is 17
  ASSERT_EQ(cart.regs.mmc5.split_y, 17);
  // The first tile fetch (index 0, column 2) already uses the coming row 18.
  line_reads(0, 1);
  ASSERT_EQ(cart.regs.mmc5.in_split, 1);
  EXPECT_EQ(cart.regs.mmc5.split_nt_index, 2 * 32 + 2);
  EXPECT_EQ(cart.regs.mmc5.split_tile, uint8_t(2 * 32 + 2));
  // Tile row 2 is the bottom half of attribute row 0, column 2 the right
  // half: bits 6-7 of $E4 = 3.
  EXPECT_EQ(nametable(0x23C0), 0xFF);
  // Pattern fetches of the split use the $5202 4 KB bank and the split row.
  EXPECT_EQ(cart_mmc5_chr_offset(0x0000) >> 10, 5u * 4);
  EXPECT_EQ(cart_mmc5_chr_offset(0x1C20) & 0x3FF, 0x20u | (18 & 7));
  line_reads(2, 5);  // the patterns, then column 3: split
  EXPECT_EQ(cart.regs.mmc5.in_split, 1);
  line_reads(5, 9);  // column 4: not split
  EXPECT_EQ(cart.regs.mmc5.in_split, 0);
  // Inside the split region the tile comes from ExRAM, outside from CIRAM.
  ppu.ciram[0x044] = 0x99;
  EXPECT_EQ(nametable(0x2044), 0x99);
}

TEST_F(Mmc5Board, TimerSkipsItsStampedCycleAndFlagsOnOneToZero) {
  load_default();
  hw.cycles = 1000;
  cart_cpu_write(0x520A, 0);
  cart_cpu_write(0x5209, 2);  // stamp = 1001
  hw.cycles = 1001;
  cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.timer, 2);
  hw.cycles = 1002;
  cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.timer, 1);
  EXPECT_FALSE(cart_irq_line());
  hw.cycles = 1003;
  cart_m2_clock();
  EXPECT_TRUE(cart_irq_line());
  EXPECT_EQ(cart.regs.mmc5.timer_running, 0);
  hw.cycles = 1004;
  cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.timer, 0);
  EXPECT_EQ(read(0x5209), 0x80);
  EXPECT_FALSE(cart_irq_line());
  EXPECT_EQ(read(0x5209), 0x00);
  // A zero write stops it.
  cart_cpu_write(0x5209, 0);
  EXPECT_EQ(cart.regs.mmc5.timer_running, 0);
}

TEST_F(Mmc5Board, MultiplierAndPort) {
  load_default();
  struct Case { uint8_t a, b; };
  for (Case c : std::vector<Case>{{0, 0}, {255, 255}, {17, 15}, {200, 3}}) {
    write(0x5205, c.a);
    write(0x5206, c.b);
    EXPECT_EQ(read(0x5205), (c.a * c.b) & 255);
    EXPECT_EQ(read(0x5206), (c.a * c.b) >> 8);
  }
  hw.data_bus = 0x2A;
  write(0x5208, 0xC0);
  hw.data_bus = 0x2A;
  EXPECT_EQ(read(0x5208), 0x2A);  // both port bits set as outputs
  write(0x5207, 0x40);
  hw.data_bus = 0x2A;
  EXPECT_EQ(read(0x5208), 0xAA);
}

TEST_F(Mmc5Board, PulseLengthEnvelopeAndStatus) {
  load_default();
  write(0x5015, 0x01);
  write(0x5000, 0x3F);  // halt, constant volume 15
  write(0x5003, 0x08);  // length index 1: 254
  write(0x5007, 0x08);  // pulse 2 disabled: no load
  EXPECT_EQ(cart.regs.mmc5.pulse[0].length, apu_length_table[1]);
  EXPECT_EQ(read(0x5015), 0x01);
  write(0x5000, 0x10);  // not halted
  for (int i = 0; i < 7457 * 3; i++) cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.pulse[0].length, apu_length_table[1] - 3);
  write(0x5015, 0x00);
  EXPECT_EQ(read(0x5015), 0x00);
  // Envelope: start, then one step per 7457 cycles with period 0.
  write(0x5015, 0x01);
  write(0x5000, 0x00);
  write(0x5003, 0x08);
  for (int i = 0; i < 7457 * 4; i++) cart_m2_clock();
  EXPECT_EQ(cart.regs.mmc5.pulse[0].env_volume, 12);
}

TEST_F(Mmc5Board, PulsePeriodDutyAndMix) {
  load_default();
  write(0x5011, 0x00);  // level stays, flag set
  EXPECT_EQ(cart.regs.mmc5.pcm_level, 0xFF);
  write(0x5011, 0x40);
  EXPECT_EQ(cart.regs.mmc5.pcm_level, 0x40);
  write(0x5015, 0x01);
  write(0x5000, 0x9F);  // duty 2, constant volume 15
  write(0x5002, 9);     // period 9: 160 cycles per sequence
  write(0x5003, 0x08);
  const double low = -(0x40 * 0.004420049150665695);
  const double high_level = -(0x40 * 0.004420049150665695 + 15 * 0.00992);
  int high = 0, edges = 0;
  double prev = cart_expansion_audio();
  for (int i = 0; i < 1600; i++) {
    cart_m2_clock();
    const double s = cart_expansion_audio();
    ASSERT_TRUE(s == low || s == high_level) << s;
    if (s != prev) edges++;
    prev = s;
    if (s == high_level) high++;
  }
  EXPECT_EQ(edges, 20);  // two edges per period, ten periods of 16 x (9 + 1) cycles
  EXPECT_EQ(high, 800);  // duty 2: four of eight steps
}

TEST_F(Mmc5Board, PcmReadModeAndIrq) {
  load_default();
  write(0x5010, 0x81);  // read mode, IRQ on
  cart_cpu_read_snoop(0x8123, 0x37);
  EXPECT_EQ(cart.regs.mmc5.pcm_level, 0x37);
  cart_cpu_read_snoop(0xC000, 0x99);  // outside $8000-$BFFF
  EXPECT_EQ(cart.regs.mmc5.pcm_level, 0x37);
  write(0x5011, 0x55);  // write mode only
  EXPECT_EQ(cart.regs.mmc5.pcm_level, 0x37);
  EXPECT_FALSE(cart_irq_line());
  cart_cpu_read_snoop(0x9000, 0x00);
  EXPECT_TRUE(cart_irq_line());
  EXPECT_EQ(read(0x5010), 0x81);
  EXPECT_FALSE(cart_irq_line());
  EXPECT_EQ(read(0x5010), 0x01);
}

// A state file may hold any bytes in the block: every entry point must stay
// inside its arrays (the sanitizer build checks each access).
TEST_F(Mmc5Board, AnyBlockBytesFromAStateStayInBounds) {
  for (uint8_t layout : {0x00, 0x07, 0x0A, 0x77}) {
    // 64 KB of RAM goes with 8 KB of CHR-RAM: the CHR-RAM path too.
    load({.mapper = 5, .prg_kb = 64, .chr_kb = layout == 0x0A ? 0u : 16u, .flags6 = uint8_t(layout == 0x77 ? 2 : 0),
          .nes2 = true, .byte10 = layout, .byte11 = uint8_t(layout == 0x0A ? 0x07 : 0)});
    uint32_t seed = 12345u + layout;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return uint8_t(seed >> 16);
    };
    for (int round = 0; round < 300; round++) {
      uint8_t* block = reinterpret_cast<uint8_t*>(&cart.regs.mmc5);
      for (size_t i = 0; i < sizeof(Mmc5Block); i++) block[i] = next();
      for (uint16_t a = 0x5100; a <= 0x5117; a++) write(a, next());
      for (int i = 0; i < 40; i++) {
        const uint16_t nt = uint16_t(0x2000 | (next() << 4 | next()) % 0x1000);
        nametable(nt);
        pattern(uint16_t((next() << 8 | next()) & 0x1FFF));
        cart_nametable_write(nt, next());
        read(uint16_t(0x5C00 + next() * 4));
        read(uint16_t(0x6000 + (next() << 5)));
        write(uint16_t(0x6000 + (next() << 5)), next());
        cart_m2_clock();
        (void)cart_expansion_audio();
      }
    }
  }
}

TEST_F(Mmc5Board, EveryBlockByteReachesTheHash) {
  load_default();
  const uint64_t base = cart_state_hash(7);
  uint8_t* block = reinterpret_cast<uint8_t*>(&cart.regs.mmc5);
  for (size_t i = 0; i < sizeof(Mmc5Block); i++) {
    block[i] ^= 0x01;
    EXPECT_NE(cart_state_hash(7), base) << "byte " << i;
    block[i] ^= 0x01;
  }
  EXPECT_EQ(cart_state_hash(7), base);
}

}  // namespace

}  // namespace mmc5_board_test
