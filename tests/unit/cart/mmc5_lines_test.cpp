// The MMC5's side of the line kernels (console/boards/mmc5_lines.h) against
// the board's own per-read functions: whole tiles and whole line ends read
// through the view and the shaped tiles, then told at once, must fetch the
// same bytes and leave the same record as the same reads made one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/boards/mmc5_lines.h"
#include "console/cart.h"
#include "console/ppu.h"
#include "console/speed.h"
#include "tests/support/cart_rom_builder.h"

namespace {

struct Fetch {
  uint8_t name, attr, lo, hi;
  bool operator==(const Fetch& o) const { return name == o.name && attr == o.attr && lo == o.lo && hi == o.hi; }
};

struct LinesCase {
  const char* name;
  uint8_t in_frame;
  uint8_t read_index;  // before the first tile (the line's dot is 2 * (it + 1) + 8 in a frame)
  uint8_t exram_mode;
  uint8_t split;       // $5200
  uint8_t ctrl;        // the $2000 copy (bit 5: 8x16 sprites)
  uint8_t mapping;     // $5105
  uint8_t last_chr_high;
  uint16_t v;          // at the first tile
  uint8_t split_y;
  uint8_t in_split;    // left by the name read before
};

const uint16_t kBgTable = 0x1000;

Mmc5Block& m5() { return cart.regs.mmc5; }

class Mmc5Lines : public ::testing::TestWithParam<LinesCase> {
 protected:
  void SetUp() override {
    CartRomSpec spec;
    spec.mapper = 5;
    spec.prg_kb = 128;
    spec.chr_kb = 1024;  // the upper bank bits ($5130) reach into all of it
    std::vector<uint8_t> rom = cart_build_rom(spec);
    // Every byte its bank's own, so that a read from another bank shows.
    for (size_t i = 0; i < size_t(spec.chr_kb) * 1024; i++)
      rom[16 + spec.prg_kb * 1024 + i] = uint8_t((uint32_t(i) * 2654435761u) >> 24);
    ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
    const LinesCase& c = GetParam();
    for (int i = 0; i < 1024; i++) cart.exram[i] = uint8_t(i * 73 + (i >> 5));
    for (int i = 0; i < 2048; i++) ppu.ciram[i] = uint8_t(i * 29 + 7);
    Mmc5Block& r = m5();
    r.chr_mode = 3;
    for (int i = 0; i < 12; i++) r.chr[i] = uint16_t(0x13 + 11 * i);
    r.chr_upper = 1;
    r.exram_mode = c.exram_mode;
    r.nt_mapping = c.mapping;
    r.fill_tile = 0x5A;
    r.fill_attr = 2;
    r.split_ctrl = c.split;
    r.split_bank = 0x09;
    r.split_y = c.split_y;
    r.ppu_ctrl = c.ctrl;
    r.ppu_mask = 0x1E;
    r.last_chr_high = c.last_chr_high;
    r.in_frame = c.in_frame;
    r.read_index = c.read_index;
    r.nt_repeat = 0;  // the last read a pattern plane
    r.last_ppu_addr = 0x1ABF;
    r.in_split = c.in_split;
    r.ext_fetch = c.in_frame;
    r.ext_attr = 0x3C;
    r.split_nt_index = 0x155;
    r.split_tile = 0x77;
    r.scanline = 17;
  }

  // One background tile's four reads made by the board, as the PPU's dots
  // make them.
  static Fetch tile_by_reads(uint16_t v) {
    Fetch f;
    f.name = cart_mmc5_kernel_read(uint16_t(0x2000 | (v & 0x0FFF)));
    uint8_t a = cart_mmc5_kernel_read(uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7)));
    if (v & 0x02) a >>= 2;
    if (v & 0x40) a >>= 4;
    f.attr = a & 3;
    const uint16_t pc = uint16_t(kBgTable | (f.name << 4) | ((v >> 12) & 7));
    f.lo = cart_mmc5_kernel_read(pc);
    f.hi = cart_mmc5_kernel_read(uint16_t(pc | 8));
    return f;
  }

  // The same tile as a kernel takes it: the shaped tile, or the view.
  static Fetch tile_by_view(const Mmc5LineView& view, uint16_t v, uint32_t index, bool in_frame) {
    if (in_frame && view.shaped) {
      const Mmc5Tile t = cart_mmc5_shaped_tile(view, v, index, kBgTable);
      return {t.name, t.attr, t.lo, t.hi};
    }
    const uint8_t* page = view.nt[(v >> 10) & 3];
    Fetch f;
    f.name = page[v & 0x3FF];
    f.attr = uint8_t((page[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] >> ((v & 2) | ((v >> 4) & 4))) & 3);
    const uint16_t pc = uint16_t(kBgTable | (f.name << 4) | ((v >> 12) & 7));
    const uint8_t* w = (in_frame ? view.bg : view.idle)[(pc >> 10) & 7];
    f.lo = w[pc & 0x3FF];
    f.hi = w[(pc | 8) & 0x3FF];
    return f;
  }

  static uint16_t next_column(uint16_t v) {
    return uint16_t(((v & 0x1F) == 0x1F ? (v & 0xFFE0) ^ 0x0400 : v + 1) & 0x7FFF);
  }

  static std::string differing(const Mmc5Block& a, const Mmc5Block& b) {
    std::string out;
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof a; i++)
      if (x[i] != y[i]) out += " +" + std::to_string(i);
    return out;
  }
};

// The cases in a frame: outside one no tile is shaped and the reads go one
// at a time.
class Mmc5LinesInFrame : public Mmc5Lines {};

// Whole tiles of a visible line.
TEST_P(Mmc5Lines, WholeTilesToldAtOnceMatchTheReads) {
  const LinesCase& c = GetParam();
  const uint32_t tiles = c.in_frame ? std::min<uint32_t>(8, (127u - c.read_index) / 4) : 8;
  ASSERT_TRUE(cart_mmc5_tiles_ok(tiles));
  const Mmc5Block start = m5();
  std::vector<Fetch> by_reads;
  uint16_t v = c.v;
  for (uint32_t t = 0; t < tiles; t++, v = next_column(v)) by_reads.push_back(tile_by_reads(v));
  const Mmc5Block after_reads = m5();

  m5() = start;
  Mmc5LineView view;
  cart_mmc5_line_view(&view);
  v = c.v;
  uint16_t last_v = v, hi_addr = 0;
  for (uint32_t t = 0; t < tiles; t++, v = next_column(v)) {
    const Fetch f = tile_by_view(view, v, start.read_index + 1 + 4 * t, c.in_frame);
    EXPECT_TRUE(f == by_reads[t]) << "tile " << t;
    last_v = v;
    hi_addr = uint16_t(kBgTable | (f.name << 4) | ((v >> 12) & 7) | 8);
  }
  cart_mmc5_tiles_seen(tiles, last_v, hi_addr);
  EXPECT_EQ(differing(m5(), after_reads), "");
}

// A stretch of whole tiles in a frame made in one pass, up to the sprite
// fetches' read counts: the split's columns, the ExRAM attributes and the
// plain tiles between them, across the wrap into the other nametable.
TEST_P(Mmc5LinesInFrame, ShapedRowMatchesTheReads) {
  const LinesCase& c = GetParam();
  const uint32_t tiles = (127u - c.read_index) / 4;
  const Mmc5Block start = m5();
  std::vector<Fetch> by_reads;
  uint16_t v = c.v;
  for (uint32_t t = 0; t < tiles; t++, v = next_column(v)) by_reads.push_back(tile_by_reads(v));

  m5() = start;
  Mmc5LineView view;
  cart_mmc5_line_view(&view);
  Mmc5Tile row[32];
  const uint64_t rows = SpeedCounters::mmc5_shaped_rows;
  cart_mmc5_shaped_row(view, c.v, start.read_index + 1u, kBgTable, tiles, row);
  EXPECT_EQ(SpeedCounters::mmc5_shaped_rows, rows + 1);
  for (uint32_t t = 0; t < tiles; t++) {
    const Fetch f{row[t].name, row[t].attr, row[t].lo, row[t].hi};
    EXPECT_TRUE(f == by_reads[t]) << "tile " << t;
  }
  EXPECT_EQ(differing(m5(), start), "");  // the board hears of them after (cart_mmc5_tiles_seen)
}

// Part of a tile made at once: the first one to four of its reads, past a
// plane's read in the line and at the line's start, where the name read is
// the third of its address and the attribute read the scanline mark.
TEST_P(Mmc5LinesInFrame, PartOfATileMadeAtOnceMatchesTheReads) {
  const LinesCase& c = GetParam();
  const uint16_t name_addr = uint16_t(0x2000 | (c.v & 0x0FFF));
  for (const bool line_start : {false, true}) {
    for (uint32_t reads = 1; reads <= 4; reads++) {
      SetUp();
      Mmc5Block& r = m5();
      if (line_start) {  // the line end's two name reads of the same address
        r.read_index = 169;
        r.nt_repeat = 2;
        r.last_ppu_addr = name_addr;
        r.irq_compare = uint8_t(r.scanline + 1);  // the mark raises the IRQ
      }
      const Mmc5Block start = m5();
      const Fetch all = tile_by_reads(c.v);
      m5() = start;
      uint8_t by_reads[4];
      by_reads[0] = cart_mmc5_kernel_read(name_addr);
      const uint16_t attr_addr = uint16_t(0x23C0 | (c.v & 0x0C00) | ((c.v >> 4) & 0x38) | ((c.v >> 2) & 7));
      if (reads > 1) by_reads[1] = cart_mmc5_kernel_read(attr_addr);
      const uint16_t pc = uint16_t(kBgTable | (all.name << 4) | ((c.v >> 12) & 7));
      if (reads > 2) by_reads[2] = cart_mmc5_kernel_read(pc);
      if (reads > 3) by_reads[3] = cart_mmc5_kernel_read(uint16_t(pc | 8));
      const Mmc5Block after_reads = m5();

      m5() = start;
      Mmc5LineView view;
      cart_mmc5_line_view(&view);
      uint8_t made[4];
      const uint64_t parts = SpeedCounters::mmc5_parts;
      ASSERT_TRUE(cart_mmc5_part_tile(view, name_addr, c.v, kBgTable, reads, made));
      EXPECT_EQ(SpeedCounters::mmc5_parts, parts + 1);
      for (uint32_t k = 0; k < reads; k++)
        EXPECT_EQ(made[k], by_reads[k]) << "read " << k << " of " << reads << (line_start ? " at the line's start" : "");
      EXPECT_EQ(differing(m5(), after_reads), "") << reads << (line_start ? " at the line's start" : "");
    }
  }
}

// A line end: eight sprite slots (two name reads of the next row, both
// planes of a sprite pattern), the next line's first two tiles and the two
// name reads of its third.
TEST_P(Mmc5Lines, WholeLineEndToldAtOnceMatchesTheReads) {
  const LinesCase& c = GetParam();
  Mmc5Block& r = m5();
  r.read_index = c.in_frame ? 127 : c.read_index;
  ASSERT_TRUE(cart_mmc5_line_end_ok());
  const Mmc5Block start = m5();
  const uint16_t slot_nt = uint16_t(0x2000 | (c.v & 0x0FFF));
  uint8_t planes[16];
  for (int k = 0; k < 8; k++) {
    const uint16_t pc = uint16_t((k & 1) << 12 | (0x31 + 9 * k) << 4 | (k & 7));
    cart_mmc5_kernel_read(slot_nt);
    cart_mmc5_kernel_read(slot_nt);
    planes[2 * k] = cart_mmc5_kernel_read(pc);
    planes[2 * k + 1] = cart_mmc5_kernel_read(uint16_t(pc | 8));
  }
  const Fetch t0 = tile_by_reads(c.v), t1 = tile_by_reads(next_column(c.v));
  const uint16_t v2 = next_column(next_column(c.v));
  const uint16_t nt = uint16_t(0x2000 | (v2 & 0x0FFF));
  const uint8_t name = cart_mmc5_kernel_read(nt);
  EXPECT_EQ(cart_mmc5_kernel_read(nt), name);
  const Mmc5Block after_reads = m5();

  m5() = start;
  Mmc5LineView view;
  cart_mmc5_line_view(&view);
  const bool in_frame = cart_mmc5_fetching_in_frame();
  for (int k = 0; k < 8; k++) {
    const uint16_t pc = uint16_t((k & 1) << 12 | (0x31 + 9 * k) << 4 | (k & 7));
    const uint8_t* w = (in_frame ? view.spr : view.idle)[(pc >> 10) & 7];
    EXPECT_EQ(w[pc & 0x3FF], planes[2 * k]) << "slot " << k;
    EXPECT_EQ(w[(pc | 8) & 0x3FF], planes[2 * k + 1]) << "slot " << k;
  }
  EXPECT_TRUE(tile_by_view(view, c.v, 160, in_frame) == t0);
  EXPECT_TRUE(tile_by_view(view, next_column(c.v), 164, in_frame) == t1);
  EXPECT_EQ(in_frame ? cart_mmc5_line_end_name(view, v2) : view.nt[(v2 >> 10) & 3][v2 & 0x3FF], name);
  cart_mmc5_line_end_seen(nt);
  EXPECT_EQ(differing(m5(), after_reads), "");
}

const LinesCase kLinesCases[] = {
    // name, in frame, read count, ExRAM mode, split, $2000, map, set B last, v, split y, in split
    {"plain", 1, 3, 0, 0x00, 0x00, 0x44, 0, 0x1AC5, 37, 0},
    {"plain_8x16_sets", 1, 43, 0, 0x00, 0x20, 0x44, 0, 0x3B1D, 90, 0},
    {"exram_nametable_and_fill", 1, 87, 0, 0x00, 0x20, 0xE4, 1, 0x2B9E, 12, 0},
    {"exram_zeros_as_ram", 1, 19, 2, 0x00, 0x00, 0xAA, 0, 0x0862, 5, 0},
    {"exram_attributes", 1, 7, 1, 0x00, 0x20, 0x50, 0, 0x25B3, 200, 0},
    {"split_left", 1, 11, 0, 0x8C, 0x00, 0x44, 0, 0x1C40, 64, 0},
    {"split_right", 1, 51, 0, 0xD3, 0x20, 0x44, 0, 0x7FBC, 238, 1},
    {"split_over_attributes", 1, 23, 1, 0x9A, 0x00, 0x44, 0, 0x4A2F, 239, 0},
    {"split_off_left_on", 1, 67, 0, 0x00, 0x00, 0x44, 0, 0x1101, 3, 1},
    {"split_as_ram", 1, 31, 2, 0x88, 0x20, 0x44, 0, 0x3333, 44, 0},
    {"outside_the_frame", 0, 169, 1, 0x88, 0x20, 0x44, 1, 0x2467, 99, 0},
    {"outside_set_a_last", 0, 12, 0, 0x00, 0x20, 0x44, 0, 0x0C9A, 0, 1},
};

// The room before the scanline IRQ's output can move, against the marks
// stepped one line at a time from the board's record: each visible line's
// dot 4 either starts a frame (count 0, flag clear) or counts on, the
// compare's count setting the flag and the count past 239 ending the frame
// with it clear. Every kind of record: out of the frame, at the frame's
// start and end, the compare behind, at and ahead of the count, a compare
// the frame never reaches, and the flag already set.
TEST(Mmc5DeferRoom, MatchesTheMarksSteppedOneByOne) {
  auto stepped = [](uint32_t line, uint32_t dot, bool latch) {
    const Mmc5Block& r = m5();
    uint8_t in_frame = r.in_frame, count = r.scanline, pending = r.irq_pending;
    for (uint32_t mark = line < 240 && dot < 4 ? line : line + 1; mark < 240; ++mark) {
      const uint8_t was = pending;
      if (!in_frame) {
        in_frame = 1;
        count = 0;
        pending = 0;
      } else if (count == 239) {
        in_frame = 0;
        count = 0;
        pending = 0;
      } else if (++count == r.irq_compare && r.irq_compare != 0) {
        pending = 1;
      }
      if (pending != was) {
        const uint32_t k = mark * 341u + 4u - (line * 341u + dot);
        return latch ? 2 * k - 1 : 2 * k - 2;
      }
    }
    return UINT32_MAX;
  };
  SpeedFaults::mmc5_room = 0;
  Mmc5Block& r = m5();
  r.irq_enable = 1;
  const uint8_t counts[] = {0, 1, 2, 99, 100, 101, 237, 238, 239, 240, 255};
  const uint8_t compares[] = {0, 1, 2, 50, 100, 101, 102, 200, 238, 239, 240, 255};
  const uint16_t lines[] = {0, 1, 60, 100, 200, 238, 239, 240, 241, 261};
  const uint16_t dots[] = {0, 3, 4, 5, 256, 340};
  int checked = 0;
  for (uint8_t in_frame : {0, 1})
    for (uint8_t pending : {0, 1})
      for (uint8_t count : counts)
        for (uint8_t compare : compares)
          for (uint16_t line : lines)
            for (uint16_t dot : dots)
              for (bool latch : {false, true}) {
                r.in_frame = in_frame;
                r.irq_pending = pending;
                r.scanline = in_frame ? count : 0;
                r.irq_compare = compare;
                ppu.scanline = line;
                ppu.dot = dot;
                ASSERT_EQ(cart_mmc5_defer_room(latch), stepped(line, dot, latch))
                    << "in_frame " << int(in_frame) << " pending " << int(pending) << " count " << int(count)
                    << " compare " << int(compare) << " line " << line << " dot " << dot << " latch " << latch;
                ++checked;
              }
  EXPECT_GT(checked, 0);
  r.irq_enable = 0;
  EXPECT_EQ(cart_mmc5_defer_room(false), UINT32_MAX);  // no IRQ to move
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5Lines, ::testing::ValuesIn(kLinesCases),
                         [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

std::vector<LinesCase> in_frame_cases() {
  std::vector<LinesCase> out;
  for (const LinesCase& c : kLinesCases)
    if (c.in_frame) out.push_back(c);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5LinesInFrame, ::testing::ValuesIn(in_frame_cases()),
                         [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

}  // namespace
