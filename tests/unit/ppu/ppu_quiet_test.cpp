// Whole quiet stretches (rendering off, nothing pending) against the dot-by-dot
// steps: from random places anywhere in the frame, with the colours in flight,
// the backdrop (or the palette entry v points at), emphasis, greyscale, the
// open bus's decay deadlines, the sprite x counters, the sprite-0 pipeline,
// the hook line and the board's A12 level stirred, a catch-up of a random
// number of dots must leave the picture unit's record, the picture, the line
// snapshots, the opaque map, the run flags and the board's registers exactly
// as the same dots stepped one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "console/cart.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed.h"
#include "tests/support/ppu_test_support.h"

namespace {

struct Snapshot {
  PpuState ppu;
  uint16_t frame[PPU_WIDTH * PPU_HEIGHT];
  uint8_t opaque[PPU_WIDTH * PPU_HEIGHT];
  PpuLineSnapshot lines[PPU_HEIGHT];
  RunFlags flags;
  CartRegs regs;
};

void take(Snapshot* s) {
  s->ppu = ppu;
  std::memcpy(s->frame, ppu_frame, sizeof s->frame);
  std::memcpy(s->opaque, ppu_bg_opaque_map, sizeof s->opaque);
  std::memcpy(s->lines, ppu_line_snapshots, sizeof s->lines);
  s->flags = run_flags;
  s->regs = cart.regs;
}

void put(const Snapshot& s) {
  ppu = s.ppu;
  std::memcpy(ppu_frame, s.frame, sizeof s.frame);
  std::memcpy(ppu_bg_opaque_map, s.opaque, sizeof s.opaque);
  std::memcpy(ppu_line_snapshots, s.lines, sizeof s.lines);
  run_flags = s.flags;
  cart.regs = s.regs;
}

// Where the two records first differ, by part and byte; empty when equal.
std::string difference(const Snapshot& a, const Snapshot& b) {
  struct Part {
    const char* name;
    const void* x;
    const void* y;
    size_t size;
  };
  const Part parts[] = {
      {"ppu", &a.ppu, &b.ppu, sizeof a.ppu},           {"frame", a.frame, b.frame, sizeof a.frame},
      {"opaque", a.opaque, b.opaque, sizeof a.opaque}, {"lines", a.lines, b.lines, sizeof a.lines},
      {"flags", &a.flags, &b.flags, sizeof a.flags},   {"regs", &a.regs, &b.regs, sizeof a.regs},
  };
  for (const Part& p : parts) {
    const auto* x = static_cast<const uint8_t*>(p.x);
    const auto* y = static_cast<const uint8_t*>(p.y);
    for (size_t i = 0; i < p.size; ++i)
      if (x[i] != y[i])
        return std::string(p.name) + " byte " + std::to_string(i) + ": fast " + std::to_string(x[i]) +
               ", reference " + std::to_string(y[i]);
  }
  return "";
}

// The open bus holding `bits`, each decaying within `span` dots.
void stir_decay(std::mt19937& rng, uint32_t span) {
  ppu.io_bus = uint8_t(rng());
  uint64_t next = ~0ull;
  for (uint64_t& d : ppu.io_decay_deadline) {
    d = ppu.io_decay_clock + 1 + rng() % span;
    next = std::min(next, d);
  }
  ppu.io_decay_next = next;
}

}  // namespace

TEST(PpuQuiet, StretchMatchesDotByDot) {
  // Mapper 4 watches the PPU's address bus: the stretch must leave its A12
  // level (and the cycle it fell) as the dots would.
  for (const uint16_t mapper : {uint16_t(0), uint16_t(4)}) {
    SCOPED_TRACE(mapper ? "A12 watched" : "no watch");
    ppu_test_power({.mapper = mapper});
    cart.watches_ppu_bus = uint8_t(mapper == 4);
    std::mt19937 rng(mapper + 11);
    ppu_test_run_to(241, 1);
    ppu_test_run_frame();  // the power-on warm-up is over; rendering stays off
    auto fast = std::make_unique<Snapshot>();
    auto ref = std::make_unique<Snapshot>();
    auto start = std::make_unique<Snapshot>();
    const uint64_t quiet_before = SpeedCounters::quiet_dots;
    uint64_t total = 0;
    for (int trial = 0; trial < 2000; ++trial) {
      ppu_run_pairs(rng() % 30000);  // somewhere else in the frame
      if (rng() % 2 == 0) {
        // Next to a dot where the line's work changes.
        const int edges[] = {0, 1, 2, 3, 4, 255, 256, 257, 258, 259, 319, 320, 321, 338, 339, 340};
        const int to = edges[rng() % (sizeof edges / sizeof edges[0])];
        ppu_run_pairs(uint32_t((to - ppu.dot + 341) % 341));
      }
      ppu_hook_line = 0xFFFF;
      std::memset(&run_flags, 0, sizeof run_flags);
      switch (rng() % 4) {  // the colours in flight
        case 0: for (uint8_t& c : ppu.color) c = uint8_t(rng() & 0x3F); break;
        case 1: std::fill_n(ppu.color, 4, uint8_t(rng() & 0x3F)); break;
        default: break;
      }
      if (rng() % 3 == 0) {
        for (uint8_t& c : ppu.palette) c = uint8_t(rng() & 0x3F);
        ppu.v = uint16_t(rng() % 4 == 0 ? 0x3F00 | (rng() & 0xFF) : rng() & 0x7FFF);
        ppu.emphasis = uint8_t(rng() & 7);
        ppu.greyscale = uint8_t(rng() & 1);
      }
      if (rng() % 3 == 0) stir_decay(rng, rng() % 2 ? 400 : 40000);
      if (rng() % 3 == 0)
        for (uint8_t& x : ppu.spr_x) x = uint8_t(rng() % 3 ? rng() : 0);
      if (rng() % 2 == 0) {
        for (uint8_t& o : ppu.oam) o = uint8_t(rng());
        ppu.oam_addr = uint8_t(rng());
        ppu.next_has_s0 = uint8_t(rng() & 1);
        ppu.cur_has_s0 = uint8_t(rng() & 1);
      }
      if (rng() % 6 == 0) {
        ppu.s0hit_pending1 = uint8_t(rng() & 1);
        ppu.s0hit_pending2 = uint8_t(rng() & 1);
      }
      if (rng() % 5 == 0) ppu_hook_line = uint16_t(rng() % 262);
      if (mapper && rng() % 4 == 0) cart.regs.a12 = uint8_t(rng() & 1);
      const uint32_t r = rng() % 10;
      const uint32_t pairs = 1 + rng() % (r < 6 ? 700 : r < 9 ? 6000 : 100000);
      ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_QUIET);
      take(start.get());
      ppu_run_pairs(pairs);
      take(fast.get());
      put(*start);
      for (uint32_t k = 0; k < pairs; ++k) {
        ppu_dot_step();
        ppu_latch_step();
      }
      take(ref.get());
      const std::string diff = difference(*fast, *ref);
      ASSERT_EQ(diff, "") << "from line " << start->ppu.scanline << " dot " << start->ppu.dot << ", " << pairs
                          << " dots";
      total += pairs;
    }
    ppu_hook_line = 0xFFFF;
    // Most of the dots must have gone through whole stretches.
    EXPECT_GT(SpeedCounters::quiet_dots - quiet_before, total / 2);
  }
}
