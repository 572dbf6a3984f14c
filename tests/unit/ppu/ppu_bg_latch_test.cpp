// The background fetch's latch steps (console/ppu_bg_latch.h): a whole
// tile's form (eight shifter steps at once, then the tile's latches) must
// leave the shifters, the fetch latches and v exactly as the eight per-dot
// latch halves the reference model takes, from any state of the latches and
// any place of v (the attribute quads, coarse x's wrap into the other
// nametable).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "console/ppu_bg_latch.h"

namespace {

struct TileBytes {
  uint8_t name, attr_byte, lo, hi;
};

// The eight dots of a tile as the reference takes them: each latch half
// steps the shifters, and the odd phases commit what the fetch before read.
void per_dot(PpuKernelLatches& l, uint16_t& v, const TileBytes& t) {
  const uint8_t read[4] = {t.name, t.attr_byte, t.lo, t.hi};
  for (int phase = 0; phase < 8; ++phase) {
    ppu_bg_shift(l);
    if (phase & 1) {
      l.fetch_data = read[phase >> 1];
      ppu_bg_latch(l, uint8_t(1 << (phase >> 1)), t.name, v);
    }
  }
}

void whole_tile(PpuKernelLatches& l, uint16_t& v, const TileBytes& t) {
  const uint8_t quad = uint8_t((t.attr_byte >> ((v & 2) | ((v >> 4) & 4))) & 3);
  const uint16_t hi_addr = uint16_t(0x1000 | (t.name << 4) | 8 | ((v >> 12) & 7));
  uint8_t octal = 0;
  uint16_t vbus = 0;
  ppu_bg_shift8(l);
  ppu_bg_tile_latch(l, t.lo, t.hi, quad, hi_addr, octal, vbus, v);
  EXPECT_EQ(octal, uint8_t(hi_addr));
  EXPECT_EQ(vbus, uint16_t((hi_addr & 0xFF00) | t.hi));
  EXPECT_EQ(l.par_chr, hi_addr);
}

TEST(PpuBgLatch, AWholeTileLeavesWhatItsEightDotsLeave) {
  std::mt19937 rng(63);
  // Every coarse x (the wrap at 31 included) and both quads' halves, over
  // random latches and tile bytes.
  for (int i = 0; i < 4096; ++i) {
    PpuKernelLatches start;
    start.par_chr = uint16_t(rng());
    start.fetch_data = uint8_t(rng());
    start.commit = 0;
    start.lo_plane = uint8_t(rng());
    start.hi_plane = uint8_t(rng());
    start.attribute = uint8_t(rng() & 3);
    start.attr_latch = uint8_t(rng() & 3);
    start.bg_lo = uint16_t(rng());
    start.bg_hi = uint16_t(rng());
    start.attr_lo = uint16_t(rng());
    start.attr_hi = uint16_t(rng());
    const uint16_t v0 = uint16_t((rng() & 0x7FE0) | (i & 31));
    const TileBytes t{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    PpuKernelLatches a = start, b = start;
    uint16_t va = v0, vb = v0;
    per_dot(a, va, t);
    whole_tile(b, vb, t);
    SCOPED_TRACE(::testing::Message() << "case " << i << " v=" << std::hex << v0);
    EXPECT_EQ(a.bg_lo, b.bg_lo);
    EXPECT_EQ(a.bg_hi, b.bg_hi);
    EXPECT_EQ(a.attr_lo, b.attr_lo);
    EXPECT_EQ(a.attr_hi, b.attr_hi);
    EXPECT_EQ(a.attr_latch, b.attr_latch);
    EXPECT_EQ(a.attribute, b.attribute);
    EXPECT_EQ(a.lo_plane, b.lo_plane);
    EXPECT_EQ(a.hi_plane, b.hi_plane);
    EXPECT_EQ(a.fetch_data, b.fetch_data);
    EXPECT_EQ(va, vb);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
