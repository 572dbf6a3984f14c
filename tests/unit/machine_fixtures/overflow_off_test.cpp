// The sprite-overflow flag when rendering is switched off mid-frame, read
// through $2002 by a fixture cartridge at every CPU/PPU alignment.
//
// Hardware: sprite evaluation runs only while rendering is on. With sprites
// 0-8 on lines 101-108, evaluation on line 100 copies sprites 0-7 in dots
// 65-128 and reads the ninth one's Y on dots 129-130, where the flag goes up.
// Rendering switched off before that point leaves the flag clear for the
// frame; switched off after it (or left on), the flag stays set until the
// pre-render line.
#include <gtest/gtest.h>

#include "console/ppu.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace overflow_off_test {

namespace {

struct OverflowRun {
  int off_line = -1;  // where the $2001 write that turns rendering off lands
  int off_dot = -1;
  int status = -1;    // the next frame's first $2002 read (in its NMI)
};

OverflowRun run_overflow(uint16_t delay, uint8_t align) {
  std::vector<uint8_t> image = fixture_image("timing_overflow_off");
  fixture_patch_prg(&image, 0, {uint8_t(delay), uint8_t(delay >> 8)});
  OverflowRun run;
  if (!fixture_power(image, align)) return run;
  fixture_run_frames(4);  // warm-up, set-up, and frames with the same cut
  bool cut = delay == 0xFFFF;
  fixture_on_cycle = [&](char access, uint16_t addr, uint8_t value) {
    if (access == 'W' && addr == 0x2001 && value == 0 && !cut) {
      cut = true;
      run.off_line = ppu.scanline;
      run.off_dot = ppu.dot;
    } else if (access == 'R' && addr == 0x2002 && (value & 0x80) && cut && run.status < 0) {
      run.status = value;
    }
  };
  fixture_run_frames(2);
  fixture_on_cycle = nullptr;
  return run;
}

struct OverflowCase {
  const char* name;
  uint16_t delay;   // loop passes from the NMI to the $2001 write ($FFFF: none)
  int line;         // where that write lands (checked, so the case keeps its meaning)
  int dot_min, dot_max;
  bool overflow;
};

const OverflowCase kCases[] = {
    {"off on the line before", 653, 99, 20, 40, false},
    {"off before evaluation of the line", 659, 100, 40, 60, false},
    {"off during evaluation, before the ninth sprite", 660, 100, 100, 120, false},
    {"off after the ninth sprite was read", 661, 100, 160, 180, true},
    {"off on the next line", 664, 101, 0, 20, true},
    {"off far below", 900, 142, 190, 205, true},
};

TEST(OverflowWithRenderingOff, SetOnlyWhenEvaluationReachedTheNinthSpriteAtEveryAlignment) {
  if (fixture_image("timing_overflow_off").empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const OverflowCase& c : kCases) {
    for (uint8_t align = 0; align < 4; ++align) {
      const OverflowRun r = run_overflow(c.delay, align);
      const std::string where = std::string(c.name) + ", alignment " + std::to_string(align);
      EXPECT_EQ(r.off_line, c.line) << where;
      EXPECT_GE(r.off_dot, c.dot_min) << where;
      EXPECT_LE(r.off_dot, c.dot_max) << where;
      ASSERT_GE(r.status, 0) << where << ": no vertical blank seen";
      EXPECT_EQ((r.status & 0x20) != 0, c.overflow) << where;
    }
  }
  for (uint8_t align = 0; align < 4; ++align) {
    const OverflowRun r = run_overflow(0xFFFF, align);
    ASSERT_GE(r.status, 0);
    EXPECT_TRUE(r.status & 0x20) << "rendering left on, alignment " << int(align);
  }
}

}  // namespace

}  // namespace overflow_off_test
