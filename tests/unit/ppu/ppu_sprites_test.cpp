// Sprite-0 hit, sprite priority and the overflow flag's hardware walk.
#include <gtest/gtest.h>

#include <vector>

#include "console/ppu.h"
#include "tests/support/ppu_test_support.h"

namespace {

// Background of solid colour-3 tiles (palette 0: $0F $16 $2A $12), sprite
// palette 0 = $0F $30 $27 $11.
void solid_scene(uint8_t bg_tile) {
  ppu_test_chr_tile(3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ppu_test_chr_tile(1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  ppu_test_vram_write(0x3F00, {0x0F, 0x16, 0x2A, 0x12});
  ppu_test_vram_write(0x3F10, {0x0F, 0x30, 0x27, 0x11, 0x0F, 0x21, 0x22, 0x23});
  ppu_test_vram_fill(0x2000, bg_tile, 0x3C0);
  ppu_test_vram_fill(0x23C0, 0, 64);
}

void load_oam(const std::vector<uint8_t>& bytes) {
  ppu_test_write(0x2003, 0);
  for (int i = 0; i < 256; ++i) ppu_test_write(0x2004, i < int(bytes.size()) ? bytes[i] : 0xF8);
}

void render(uint8_t mask) {
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2000, 0);
  ppu_test_write(0x2005, 0);
  ppu_test_dots(3);  // the first write toggles the latch only when it lands
  ppu_test_write(0x2005, 0);
  ppu_test_dots(3);
  ppu_test_write(0x2001, mask);
  ppu_test_run_frame();
}

}  // namespace

TEST(PpuSprites, SpriteZeroHit) {
  struct Case {
    const char* name;
    uint8_t x;
    uint8_t mask;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"middle", 100, 0x1E, true},
      {"x 254 hits at 254", 254, 0x1E, true},
      {"never at x 255", 255, 0x1E, false},
      {"left edge, both left bits on", 0, 0x1E, true},
      {"left edge, no left bits", 0, 0x18, false},
      {"left edge, sprites clipped", 0, 0x1A, false},
      {"left edge, background clipped", 0, 0x1C, false},
      {"one pixel past the clip", 1, 0x18, true},
      {"background off", 100, 0x14, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ppu_test_power();
    solid_scene(3);
    load_oam({50, 1, 0, c.x});
    render(c.mask);
    EXPECT_EQ(ppu.s0hit, c.hit ? 1 : 0);
  }
  // A sprite 0 over transparent background never hits.
  ppu_test_power();
  solid_scene(0);
  load_oam({50, 1, 0, 100});
  render(0x1E);
  EXPECT_EQ(ppu.s0hit, 0);
}

// The first opaque sprite slot decides priority, even when it is behind the
// background and a later slot is in front.
TEST(PpuSprites, FirstOpaqueSlotDecidesPriority) {
  ppu_test_power();
  solid_scene(3);
  ppu_test_vram_fill(0x2000 + 6 * 32, 0, 32);  // row 6 (lines 48-55) transparent
  // Slot 0 behind (palette 0, colour 1 = $30); slot 1 in front (palette 1, colour 1 = $21).
  load_oam({44, 1, 0x20, 100, 44, 1, 0x01, 100});
  render(0x1E);
  const uint16_t bg = 0x12;  // palette 0, colour 3
  EXPECT_EQ(ppu_frame[46 * 256 + 104], bg) << "slot 0 behind an opaque background hides slot 1";
  EXPECT_EQ(ppu_frame[50 * 256 + 104], 0x30) << "over a transparent background slot 0 shows";
  EXPECT_EQ(ppu_frame[50 * 256 + 96], 0x0F) << "backdrop beside the sprites";
}

TEST(PpuSprites, OverflowFollowsTheHardwareWalk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> oam;
    uint8_t overflow;
  };
  std::vector<uint8_t> eight;
  for (int i = 0; i < 8; ++i) eight.insert(eight.end(), {100, 1, 0, uint8_t(i * 10)});
  auto with = [&](std::vector<uint8_t> extra) {
    std::vector<uint8_t> v = eight;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  const std::vector<Case> cases = {
      {"eight on a line", eight, 0},
      {"nine on a line", with({100, 1, 0, 90}), 1},
      // After the eighth, an out-of-range Y moves the address by 5: the tile
      // byte of sprite 9 is read as a Y coordinate and is in range.
      {"false positive from a tile byte", with({200, 1, 0, 0, 200, 100, 0, 0}), 1},
      // ... and a genuinely in-range sprite 9 is missed because its tile
      // byte is tested instead of its Y.
      {"false negative", with({200, 1, 0, 0, 100, 200, 0, 0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ppu_test_power();
    solid_scene(0);
    load_oam(c.oam);
    ppu_test_run_to(241, 1);
    ppu_test_write(0x2001, 0x18);
    ppu_test_run_to(120, 0);
    EXPECT_EQ(ppu.overflow, c.overflow);
    EXPECT_EQ(ppu_test_read(0x2002) & 0x20, c.overflow * 0x20);
  }
}
