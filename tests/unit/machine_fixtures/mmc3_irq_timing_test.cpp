// Where the MMC3 scanline counter raises its IRQ, measured on the whole
// machine with a fixture cartridge, for both pattern-table arrangements, a
// target at the top of the picture and one mid-frame, at every CPU/PPU
// alignment.
//
// Hardware: the counter clocks on a rise of PPU A12 after at least three M2
// falls with A12 low. With the background at $0000 and sprites at $1000 the
// one rise per line is the first sprite pattern fetch, whose address goes out
// on dot 261; with the background at $1000 and sprites at $0000 it is the
// first background pattern fetch for the next line, on dot 325 (the in-line
// background fetches are too close together to count). The first rise of a
// frame reloads the counter: dot 261 of the pre-render line in the first
// arrangement, dot 5 of the pre-render line in the second, because A12 is
// low through the vertical blank (the bus then carries v).
#include <gtest/gtest.h>

#include "console/cart.h"
#include "console/ppu.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace mmc3_irq_timing_test {

namespace {

struct IrqRise {
  int scanline = -1;
  int dot = -1;
};

// Runs the fixture to an even frame (no skipped dot before line 0) or to an
// odd one (the pre-render line one dot short) and returns where the picture
// is at the end of the first CPU cycle that sees the IRQ output up.
IrqRise measure(uint8_t ctrl, uint8_t latch, uint8_t align, bool odd) {
  std::vector<uint8_t> image = fixture_image("timing_mmc3_irq");
  fixture_patch_prg(&image, 0, {ctrl, latch});
  IrqRise rise;
  if (!fixture_power(image, align)) return rise;
  fixture_run_frames(4);  // warm-up, set-up, one frame with the counter running
  // The flag flips at the end of the vertical blank; set now, the next frame
  // keeps its dot 0 on line 0, clear now, the next frame skips a dot.
  if (bool(ppu.odd_frame) == odd) fixture_run_frames(1);
  uint8_t last = cart.regs.irq_out;
  fixture_on_cycle = [&](char, uint16_t, uint8_t) {
    if (cart.regs.irq_out && !last && rise.scanline < 0) {
      rise.scanline = ppu.scanline;
      rise.dot = ppu.dot;
    }
    last = cart.regs.irq_out;
  };
  fixture_run_frames(1);
  fixture_on_cycle = nullptr;
  return rise;
}

struct IrqCase {
  const char* name;
  uint8_t ctrl;    // $2000
  uint8_t latch;   // reload value
  int line;        // line of the clock that reaches zero (261: pre-render)
  int dot;         // dot whose address rise clocks it
  bool odd = false;  // measured in a frame whose pre-render line skips a dot
};

const IrqCase kCases[] = {
    {"sprites at $1000, line 0", 0x08, 1, 0, 261},
    {"sprites at $1000, line 99", 0x08, 100, 99, 261},
    {"background at $1000, before line 0", 0x10, 1, 261, 325},
    {"background at $1000, before line 1", 0x10, 2, 0, 325},
    {"background at $1000, before line 99", 0x10, 100, 98, 325},
    // The skipped dot comes after both pre-render rises: an odd frame moves
    // neither the reload nor the first clock.
    {"odd frame, sprites at $1000, line 0", 0x08, 1, 0, 261, true},
    {"odd frame, background at $1000, before line 0", 0x10, 1, 261, 325, true},
};

TEST(Mmc3IrqTiming, RisesOnTheFetchThatClocksTheCounterAtEveryAlignment) {
  if (fixture_image("timing_mmc3_irq").empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const IrqCase& c : kCases) {
    for (uint8_t align = 0; align < 4; ++align) {
      const IrqRise r = measure(c.ctrl, c.latch, align, c.odd);
      // The CPU cycle that first sees the output ends within three dots of
      // the rise.
      EXPECT_EQ(r.scanline, c.line) << c.name << ", alignment " << int(align);
      EXPECT_GE(r.dot, c.dot) << c.name << ", alignment " << int(align);
      EXPECT_LE(r.dot, c.dot + 2) << c.name << ", alignment " << int(align);
    }
  }
}

// With the background at $1000, A12 is low from the pre-render line's two
// dummy nametable fetches (dot 337) to the first pattern fetch of line 0
// (dot 5), except on line 0's idle dot, whose bus already carries that
// pattern address: the rise at dot 5 comes too soon and does not count. An
// odd frame skips exactly that idle dot, so A12 stays low for eight dots, and
// whether that spans three M2 falls depends on how the dots fall within CPU
// cycles: where it does, line 0's first fetch clocks the counter once more.
TEST(Mmc3IrqTiming, AnOddFrameClocksAtLineZeroWhenTheShortGapSpansThreeCpuCycles) {
  if (fixture_image("timing_mmc3_irq").empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  const IrqRise expected[4] = {{0, 5}, {0, 325}, {0, 325}, {0, 325}};
  for (uint8_t align = 0; align < 4; ++align) {
    const IrqRise r = measure(0x10, 2, align, true);
    EXPECT_EQ(r.scanline, expected[align].scanline) << "alignment " << int(align);
    EXPECT_GE(r.dot, expected[align].dot) << "alignment " << int(align);
    EXPECT_LE(r.dot, expected[align].dot + 2) << "alignment " << int(align);
  }
}

}  // namespace

}  // namespace mmc3_irq_timing_test
