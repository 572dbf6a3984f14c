// The line kernels' sprite evaluation and sprite fetches against the
// dot-by-dot steps: from many places in visible lines and the line ends, with
// OAM crowded around the line (eight and more sprites in range, bytes that
// the diagonal walk after the eighth takes for y, an odd OAM address before
// evaluation starts), a catch-up of a random number of dots must leave every
// byte of the picture unit's record exactly as the same dots stepped one by
// one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed.h"
#include "tests/support/ppu_test_support.h"

namespace {

// OAM for line `line`: each byte lands in range (y = line - 0..h-1) with the
// given percentage, else anywhere.
void crowd_oam(std::mt19937& rng, int line, int h, int percent) {
  for (int i = 0; i < 256; ++i) {
    const bool near = int(rng() % 100) < percent;
    ppu.oam[i] = near ? uint8_t(line - int(rng() % h)) : uint8_t(rng());
  }
}

size_t first_difference(const PpuState& a, const PpuState& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  for (size_t i = 0; i < sizeof(PpuState); ++i)
    if (x[i] != y[i]) return i;
  return sizeof(PpuState);
}

}  // namespace

TEST(PpuKernelEval, CatchUpMatchesDotByDot) {
  for (const bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "8x16" : "8x8");
    ppu_test_power();
    std::mt19937 rng(tall ? 7 : 3);
    for (int i = 0; i < 8192; ++i) ppu_test_chr()[i] = uint8_t(rng());
    ppu_test_run_to(241, 1);
    ppu_test_write(0x2000, tall ? 0x20 : 0x08);
    ppu_test_write(0x2001, 0x1E);
    ppu_test_run_frame();
    const int h = tall ? 16 : 8;
    const uint64_t runs_before = SpeedCounters::sprite_eval_runs;
    const uint64_t line_end_before = SpeedCounters::line_end_dots;
    const uint64_t slots_before = SpeedCounters::line_end_slots;
    const uint64_t copies_before = SpeedCounters::sprite_copies;
    int checked = 0;
    int line = 0;
    for (int trial = 0; trial < 600; ++trial) {
      // Forward through a few frames; after each pass over the picture, the
      // pre-render line's end (with its vertical scroll copy).
      const int next = (line + 1 + int(rng() % 3)) % 240;
      line = next < line && line != 261 ? 261 : next;
      // From the evaluation's dots (mostly within the line kernel's dots,
      // sometimes on into the line's end), or from the line's end.
      const bool end = line == 261 || rng() % 3 == 0;
      const int dot = end ? 256 + (rng() % 4 ? int(rng() % 84) : 0) : 1 + int(rng() % 254);
      ASSERT_TRUE(ppu_test_run_to(line, dot));
      ppu_latch_step();
      crowd_oam(rng, line, h, int(rng() % 4) * 15);
      if (dot < 64 && rng() % 4 == 0) ppu.oam_addr = uint8_t(rng());
      if (end && rng() % 2 == 0) {
        // Pipelines still moving as the line ends: a sprite-0 hit in its
        // last pixels, rendering just turned on, colours in flight.
        switch (rng() % 3) {
          case 0:
            ppu.s0hit_pending1 = uint8_t(rng() & 1);
            ppu.s0hit_pending2 = uint8_t(rng() & 1);
            break;
          case 1:
            ppu.render_count = uint8_t(1 + rng() % 5);
            break;
          default:
            for (uint8_t& c : ppu.color) c = uint8_t(rng() & 0x3F);
            break;
        }
      }
      const uint32_t pairs = 1 + rng() % uint32_t((end || rng() % 8 == 0 ? 340 : 255) - dot);
      ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
      const PpuState start = ppu;
      ppu_run_pairs(pairs);
      const PpuState fast = ppu;
      ppu = start;
      for (uint32_t k = 0; k < pairs; ++k) {
        ppu_dot_step();
        ppu_latch_step();
      }
      const size_t at = first_difference(fast, ppu);
      ASSERT_EQ(at, sizeof(PpuState)) << "line " << line << " from dot " << dot << ", " << pairs
                                      << " dots: byte " << at << " fast "
                                      << int(reinterpret_cast<const uint8_t*>(&fast)[at]) << " reference "
                                      << int(reinterpret_cast<const uint8_t*>(&ppu)[at]);
      ++checked;
    }
    EXPECT_EQ(checked, 600);
    // The catch-ups must have gone through the whole-stretch moves, the
    // whole-sprite copies, the line-end kernel and its whole slots.
    EXPECT_GT(SpeedCounters::sprite_eval_runs, runs_before + 300);
    EXPECT_GT(SpeedCounters::sprite_copies, copies_before + 100);
    EXPECT_GT(SpeedCounters::line_end_dots, line_end_before);
    EXPECT_GT(SpeedCounters::line_end_slots, slots_before + 100);
  }
}
