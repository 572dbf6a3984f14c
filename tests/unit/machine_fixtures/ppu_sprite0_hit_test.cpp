// When the sprite-0 hit flag becomes visible to a $2002 read, measured with
// a fixture cartridge that polls for it every frame.
//
// The hit is on the line below sprite 0's Y, at the dot that draws pixel X
// (dot X + 1), and passes two latch stages before $2002 shows it. A read
// samples the flag partway into its CPU cycle, so in terms of the dot where
// the read cycle ends, the first read that can see it ends on dot X + 3 at
// alignments 0 and 1 and on dot X + 4 at alignments 2 and 3 (the PPU's dots
// sit one master-clock step later in the CPU cycle there). Over many frames
// the polling reads land on nearly every dot phase, so the last read that saw
// the flag clear and the first that saw it set pin that dot: a hit one dot
// early or late moves it. The same dot AccuracyCoin's sprite-0 hit timing tests
// accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "console/ppu.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace ppu_sprite0_hit_test {

namespace {

struct HitBracket {
  int line = -1;          // line of the first read that saw the flag set
  int last_clear = -1;    // latest dot on that line of a read that saw it clear
  int first_set = 1000;   // earliest dot on that line of a read that saw it set
};

// Positions are taken at the end of each read cycle.
HitBracket measure(uint8_t x, uint8_t y, uint8_t align, int frames) {
  std::vector<uint8_t> image = fixture_image("ppu_sprite0_hit");
  fixture_patch_prg(&image, 0, {x, y});
  HitBracket b;
  if (!fixture_power(image, align)) return b;
  fixture_run_frames(3);
  fixture_on_cycle = [&](char access, uint16_t addr, uint8_t value) {
    if (access != 'R' || addr != 0x2002 || ppu.scanline >= 240) return;
    const bool set = (value & 0x40) != 0;
    if (set && b.line < 0) b.line = ppu.scanline;
    if (ppu.scanline != b.line && b.line >= 0) return;
    if (set) b.first_set = std::min<int>(b.first_set, ppu.dot);
    else if (ppu.scanline == y + 1) b.last_clear = std::max<int>(b.last_clear, ppu.dot);
  };
  fixture_run_frames(frames);
  fixture_on_cycle = nullptr;
  return b;
}

struct HitCase {
  uint8_t x, y;
};

const HitCase kCases[] = {{0, 100}, {8, 30}, {100, 60}, {200, 150}};

TEST(PpuSprite0Hit, FirstVisibleOnTheDotAfterThePixelAtEveryAlignment) {
  if (fixture_image("ppu_sprite0_hit").empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const HitCase& c : kCases) {
    for (uint8_t align = 0; align < 4; ++align) {
      const std::string where =
          "sprite at " + std::to_string(c.x) + "," + std::to_string(c.y) + ", alignment " + std::to_string(align);
      const HitBracket b = measure(c.x, c.y, align, 60);
      const int first_visible = c.x + (align < 2 ? 3 : 4);
      EXPECT_EQ(b.line, c.y + 1) << where;
      EXPECT_EQ(b.first_set, first_visible) << where;
      // Not every X gets a read on every dot phase; most bracket it exactly.
      EXPECT_GE(b.last_clear, first_visible - 2) << where << ": the reads bracket the dot";
      EXPECT_LT(b.last_clear, first_visible) << where;
    }
  }
}

}  // namespace

}  // namespace ppu_sprite0_hit_test
