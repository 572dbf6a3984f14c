// Frame timing: vertical blank and its $2002 race, the odd-frame dot, PAL,
// extra scanlines, the hook line and the sprite-0 hit delay.
#include <gtest/gtest.h>

#include <vector>

#include "console/machine_state.h"
#include "console/ppu.h"
#include "tests/support/ppu_test_support.h"

namespace {

// Dots from one start of vertical blank to the next.
int frame_length() {
  int dots = 0;
  ppu_latch_step();
  do {
    ppu_dot_step();
    ++dots;
    if (ppu.scanline == 241 && ppu.dot == 1) break;
    ppu_latch_step();
  } while (dots < 200000);
  return dots;
}

}  // namespace

TEST(PpuTiming, VerticalBlankFlags) {
  for (uint8_t pal : {0, 1}) {
    SCOPED_TRACE(int(pal));
    PpuTestOptions o;
    o.pal = pal;
    ppu_test_power(o);
    ASSERT_TRUE(ppu_test_run_to(241, 0));
    EXPECT_EQ(ppu.vblank, 0);
    EXPECT_EQ(run_flags.frame_done, 0);
    ppu_latch_step();
    ppu_dot_step();
    EXPECT_EQ(ppu.vblank, 1) << "set at line 241 dot 1";
    EXPECT_EQ(run_flags.frame_done, 1);
    EXPECT_EQ(run_flags.leave_run, 1);
    ppu.s0hit = ppu.overflow = 1;
    const int pre = pal ? 311 : 261;
    ASSERT_TRUE(ppu_test_run_to(pre, 0));
    EXPECT_EQ(ppu.vblank, 1);
    ppu_latch_step();
    ppu_dot_step();
    EXPECT_EQ(ppu.vblank, 0) << "cleared at dot 1 of the pre-render line";
    EXPECT_EQ(ppu.s0hit, 0);
    EXPECT_EQ(ppu.overflow, 0);
  }
}

// A read one half-dot before the set point sees 0 and suppresses the flag
// (and so the NMI) for the frame; a read just after sees 1 and clears it.
TEST(PpuTiming, StatusReadRacesTheSetPoint) {
  struct Case {
    int line, dot;  // the read follows the latch step of this dot
    uint8_t read_bit7;
    uint8_t vblank_after;  // two dots later
  };
  const std::vector<Case> cases = {{240, 340, 0, 1}, {241, 0, 0, 0}, {241, 1, 0x80, 0}, {241, 2, 0x80, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << "," << c.dot);
    ppu_test_power();
    ASSERT_TRUE(ppu_test_run_to(c.line, c.dot));
    ppu_latch_step();
    EXPECT_EQ(ppu_test_read(0x2002) & 0x80, c.read_bit7);
    ppu_test_dots(2);
    EXPECT_EQ(ppu.vblank, c.vblank_after);
    ppu.nmi_enable = 1;
    EXPECT_EQ(ppu.nmi_enable && ppu.vblank, c.vblank_after != 0);
  }
}

TEST(PpuTiming, FrameLengths) {
  struct Case {
    const char* name;
    uint8_t pal;
    uint8_t mask;
    uint16_t extra;
    int first, second;
  };
  const std::vector<Case> cases = {
      {"NTSC rendering: odd frames are one dot short", 0, 0x08, 0, 89341, 89342},
      {"NTSC rendering off", 0, 0x00, 0, 89342, 89342},
      {"PAL never skips", 1, 0x08, 0, 106392, 106392},
      {"extra scanlines repeat line 240", 0, 0x00, 3, 89342 + 3 * 341, 89342 + 3 * 341},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpuTestOptions o;
    o.pal = c.pal;
    ppu_test_power(o);
    extra_lines.scanlines = c.extra;
    ppu_test_run_to(241, 1);
    ppu_test_write(0x2001, c.mask);
    const int a = frame_length();
    const int b = frame_length();
    // The power-on frame is odd, so the first full frame after it is even.
    EXPECT_EQ(std::min(a, b), c.first);
    EXPECT_EQ(std::max(a, b), c.second);
    EXPECT_NE(a == b, c.first != c.second);
  }
}

TEST(PpuTiming, ExtraScanlinesAndHookLine) {
  ppu_test_power();
  extra_lines.scanlines = 2;
  ppu_test_run_to(240, 340);
  EXPECT_EQ(extra_lines.active, 0);
  ppu_test_dots(1);
  EXPECT_EQ(ppu.scanline, 240);
  EXPECT_EQ(extra_lines.active, 1);
  EXPECT_EQ(extra_lines.line, 1);
  ppu_test_dots(341 * 2);
  EXPECT_EQ(ppu.scanline, 241);
  EXPECT_EQ(extra_lines.active, 0);
  EXPECT_EQ(extra_lines.line, 0);

  ppu_hook_line = 100;
  run_flags = {};
  ppu_test_run_to(99, 340);
  EXPECT_EQ(run_flags.hook_line_reached, 0);
  ppu_test_dots(1);
  EXPECT_EQ(run_flags.hook_line_reached, 1);
  EXPECT_EQ(run_flags.leave_run, 1);
  ppu_hook_line = 0xFFFF;
}

// A detected hit reaches s0hit two latch steps later and $2002 (s0hit_late)
// on the third.
TEST(PpuTiming, SpriteZeroHitDelay) {
  ppu_test_power();
  ppu.s0hit_pending1 = 1;
  ppu_latch_step();
  EXPECT_EQ(ppu.s0hit, 0);
  ppu_dot_step();
  ppu_latch_step();
  EXPECT_EQ(ppu.s0hit, 1);
  EXPECT_EQ(ppu_test_read(0x2002) & 0x40, 0);
  ppu_dot_step();
  ppu_latch_step();
  EXPECT_EQ(ppu_test_read(0x2002) & 0x40, 0x40);
}
