// Register side: open bus, the $2007 data path, OAM access and the
// alignment-dependent delays of $2001/$2005/$2006.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "console/ppu.h"
#include "tests/support/ppu_test_support.h"

namespace {

constexpr uint64_t kDecayDots = 1786830;

void set_addr(uint16_t addr) {
  ppu_test_write(0x2006, uint8_t(addr >> 8));
  ppu_test_write(0x2006, uint8_t(addr));
  ppu_test_dots(6);
}

uint8_t read_2007() {
  const uint8_t r = ppu_test_read(0x2007);
  ppu_test_dots(6);
  return r;
}

}  // namespace

TEST(PpuRegisters, OpenBusRules) {
  struct Case {
    const char* name;
    std::function<uint8_t()> run;  // returns the byte read at the end
    uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"a write drives all bits, write-only $2000 reads them", [] { ppu_test_write(0x2003, 0x5A); return ppu_test_read(0x2000); }, 0x5A},
      {"write-only $2001", [] { ppu_test_write(0x2003, 0xC3); return ppu_test_read(0x2001); }, 0xC3},
      {"write-only $2005", [] { ppu_test_write(0x2006, 0x3C); return ppu_test_read(0x2005); }, 0x3C},
      {"write-only $2006 (mirror $3FFE)", [] { ppu_test_write(0x2003, 0x81); return ppu_test_read(0x3FFE); }, 0x81},
      {"$2002 drives bits 7-5, keeps 4-0",
       [] { ppu_test_run_to(241, 2); ppu_test_write(0x2003, 0x7F); return ppu_test_read(0x2002); }, 0x9F},
      {"$2002 result becomes the latch",
       [] { ppu_test_write(0x2003, 0xFF); ppu_test_read(0x2002); return ppu_test_read(0x2000); }, 0x1F},
      {"all bits decay after the interval",
       [] { ppu_test_write(0x2003, 0xFF); ppu_test_dots(int(kDecayDots)); return ppu_test_read(0x2000); }, 0x00},
      {"nothing decays one dot early",
       [] { ppu_test_write(0x2003, 0xFF); ppu_test_dots(int(kDecayDots) - 1); return ppu_test_read(0x2000); }, 0xFF},
      {"bits 7-5 a $2002 read drives decay on its own deadline",
       [] { ppu_test_run_to(241, 2); ppu_test_read(0x2002); ppu_test_dots(int(kDecayDots)); return ppu_test_read(0x2000); },
       0x00},
      {"bits 7-5 a $2002 read drives last until one dot before it",
       [] { ppu_test_run_to(241, 2); ppu_test_read(0x2002); ppu_test_dots(int(kDecayDots) - 1); return ppu_test_read(0x2000); },
       0x80},
      {"a palette read refreshes bits 5-0 only: 7-6 decay on the first deadline",
       [] {
         ppu_test_vram_write(0x3F01, {0x3F});
         set_addr(0x3F01);
         ppu_test_write(0x2003, 0xFF);  // deadline of all bits: D after now
         ppu_test_dots(1000);
         ppu_test_read(0x2007);  // palette 0x3F | latch 0xC0, refreshes bits 5-0
         ppu_test_dots(int(kDecayDots) - 1000);
         return ppu_test_read(0x2000);
       }, 0x3F},
      {"a buffered $2007 read refreshes all bits",
       [] {
         set_addr(0x2000);
         ppu_test_write(0x2003, 0xFF);
         ppu_test_dots(1000);
         ppu.read_buffer = 0xF0;
         ppu_test_read(0x2007);
         ppu_test_dots(int(kDecayDots) - 1000);
         return ppu_test_read(0x2000);
       }, 0xF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ppu_test_power();
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(PpuRegisters, DataPortReads) {
  ppu_test_power();
  ppu_test_vram_write(0x2000, {0x11, 0x22});
  ppu_test_vram_write(0x2F01, {0x77});
  ppu_test_vram_write(0x3F01, {0x16});

  set_addr(0x2000);
  ppu.read_buffer = 0x99;
  EXPECT_EQ(read_2007(), 0x99) << "below $3F00 the previous buffer comes back";
  EXPECT_EQ(read_2007(), 0x11);
  EXPECT_EQ(read_2007(), 0x22);

  set_addr(0x3F01);
  ppu_test_write(0x2003, 0xC0);  // latch bits 7-6 set
  EXPECT_EQ(ppu_test_read(0x2007), 0xD6) << "palette entry at once, bits 7-6 from the latch";
  ppu_test_dots(6);
  EXPECT_EQ(ppu.read_buffer, 0x77) << "the buffer takes the nametable byte underneath";

  set_addr(0x3F01);
  ppu_test_write(0x2001, 0x01);
  ppu_test_dots(3);
  ppu_test_write(0x2003, 0x00);
  EXPECT_EQ(ppu_test_read(0x2007), 0x10) << "greyscale keeps bits 5-4";
}

// Where the palette begins and where it mirrors: each address reads either
// the read buffer (below $3F00) or a palette entry at once.
TEST(PpuRegisters, DataPortReadsAtThePaletteEdges) {
  struct Case {
    uint16_t addr;
    int expected;  // -1: the read buffer
  };
  const Case cases[] = {{0x3EFF, -1},   {0x3F00, 0x21}, {0x3F01, 0x16}, {0x3F10, 0x21},
                        {0x3F1F, 0x2A}, {0x3F20, 0x21}, {0x3FFF, 0x2A}, {0x7F00, 0x21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    ppu_test_power();
    ppu.palette[0x00] = 0x21;
    ppu.palette[0x01] = 0x16;
    ppu.palette[0x1F] = 0x2A;
    set_addr(c.addr);
    ppu_test_write(0x2003, 0x00);  // latch bits 7-6 clear
    ppu.read_buffer = 0x99;
    EXPECT_EQ(ppu_test_read(0x2007), c.expected < 0 ? 0x99 : c.expected);
  }
}

TEST(PpuRegisters, DataPortWritesAndPaletteMirrors) {
  struct Case {
    uint16_t addr;
    int entry;
  };
  const std::vector<Case> cases = {{0x3F10, 0x00}, {0x3F14, 0x04}, {0x3F18, 0x08}, {0x3F1C, 0x0C},
                                   {0x3F11, 0x11}, {0x3F03, 0x03}, {0x3FF0, 0x00}, {0x3F3D, 0x1D}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    ppu_test_power();
    ppu_test_vram_write(c.addr, {0xE5});
    EXPECT_EQ(ppu.palette[c.entry], 0x25) << "6 bits stored";
  }
  ppu_test_power();
  ppu_test_vram_write(0x0123, {0xAB});
  EXPECT_EQ(ppu_test_chr()[0x123], 0xAB) << "pattern write to CHR-RAM";
  ppu_test_vram_write(0x2400, {0x31, 0x32});
  EXPECT_EQ(ppu.ciram[0x400], 0x31) << "vertical mirroring: $2400 is page 1";
  EXPECT_EQ(ppu.ciram[0x401], 0x32) << "increment by 1";
  ppu_test_write(0x2000, 0x04);
  ppu_test_vram_write(0x2000, {0x41, 0x42});
  EXPECT_EQ(ppu.ciram[0x000], 0x41);
  EXPECT_EQ(ppu.ciram[0x020], 0x42) << "increment by 32";
}

TEST(PpuRegisters, OamPort) {
  ppu_test_power();
  ppu_test_write(0x2003, 0x00);
  for (uint8_t b : {0x10, 0x20, 0xFF, 0x40}) ppu_test_write(0x2004, b);
  EXPECT_EQ(ppu.oam[0], 0x10);
  EXPECT_EQ(ppu.oam[2], 0xE3) << "attribute bits 2-4 do not exist";
  EXPECT_EQ(ppu.oam[3], 0x40);
  EXPECT_EQ(ppu.oam_addr, 4);
  ppu_test_write(0x2003, 0x02);
  EXPECT_EQ(ppu_test_read(0x2004), 0xE3);

  // While rendering, a write only moves the address to the next sprite.
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2001, 0x18);
  ppu_test_run_to(10, 100);
  ppu_test_write(0x2003, 0x05);
  ppu_test_write(0x2004, 0x77);
  EXPECT_EQ(ppu.oam_addr, 0x08);
  EXPECT_EQ(ppu.oam[5], 0x00);
}

TEST(PpuRegisters, WriteDelaysByAlignment) {
  struct Case {
    uint8_t align;
    int render_dots, scroll_dots, addr_dots;
    bool emphasis_at_once;
  };
  const std::vector<Case> cases = {
      {0, 2, 1, 4, true}, {1, 2, 1, 4, false}, {2, 3, 2, 5, false}, {3, 2, 1, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.align));
    PpuTestOptions o;
    o.align = c.align;
    ppu_test_power(o);
    ppu_test_run_to(250, 10);
    ppu_latch_step();

    ppu_test_write(0x2001, 0x89);  // background on, greyscale, blue emphasis
    EXPECT_EQ(ppu.greyscale, c.emphasis_at_once ? 1 : 0);
    EXPECT_EQ(ppu.emphasis, c.emphasis_at_once ? 4 : 0);
    int dots = 0;
    while (!ppu.show_bg && dots < 10) ppu_test_dot(), ++dots;
    EXPECT_EQ(dots, c.render_dots);
    EXPECT_EQ(ppu.emphasis, 4);
    EXPECT_EQ(ppu.greyscale, 1);
    ppu_test_write(0x2001, 0x00);
    ppu_test_dots(4);

    ppu_test_write(0x2005, 0x00);
    dots = 0;
    while (!ppu.addr_latch && dots < 10) ppu_test_dot(), ++dots;
    EXPECT_EQ(dots, c.scroll_dots) << "$2005 toggles the latch when its countdown expires";
    ppu_test_read(0x2002);
    EXPECT_EQ(ppu.addr_latch, 0);

    ppu_test_write(0x2006, 0x23);
    EXPECT_EQ(ppu.addr_latch, 1) << "$2006 toggles at once";
    ppu_test_write(0x2006, 0x45);
    dots = 0;
    while (ppu.v != 0x2345 && dots < 10) ppu_test_dot(), ++dots;
    EXPECT_EQ(dots, c.addr_dots);
  }
}

// A $2006 copy landing in the dot step just before the dot-256 vertical
// increment leaves v = written AND old; one dot earlier the increment acts
// on the written value.
TEST(PpuRegisters, AddressCopyMeetsVerticalIncrement) {
  for (uint8_t align : {0, 1, 2, 3}) {
    for (int early : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "align " << int(align) << " early " << early);
      PpuTestOptions o;
      o.align = align;
      ppu_test_power(o);
      ppu_test_run_to(241, 1);
      ppu_test_write(0x2001, 0x08);
      const int delay = align == 2 ? 5 : 4;
      ppu_test_run_to(20, 256 - delay - early);
      ppu_latch_step();
      ppu_test_write(0x2006, 0x2C);
      const uint16_t old_v = ppu.v;
      ppu_test_write(0x2006, 0x63);
      while (!(ppu.scanline == 20 && ppu.dot == 257)) ppu_test_dot();
      if (!early) EXPECT_EQ(ppu.v, 0x2C63 & old_v);
      else EXPECT_EQ(ppu.v, 0x3C64) << "the dot-256 fetch bumps coarse X, then fine Y 2 -> 3";
    }
  }
}
