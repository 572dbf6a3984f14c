#include <gtest/gtest.h>

#include "console/machine.h"
#include "console/ring.h"
#include "window/present.h"
#include "window/window.h"

namespace {

struct PresentTest : ::testing::Test {
  void SetUp() override { present_reset(); }
  void TearDown() override { present_reset(); }
};

TEST_F(PresentTest, WidthsOfModesAndRequests) {
  struct Case {
    int mode, dw, dh, width;
  } cases[] = {
      {PRESENT_STOCK, 0, 0, 256},      {PRESENT_16_9, 0, 0, 426},       {PRESENT_21_9, 0, 0, 560},
      {PRESENT_32_9, 0, 0, 854},       {PRESENT_FIT, 1920, 1080, 426},  {PRESENT_FIT, 2560, 1080, 568},
      {PRESENT_FIT, 0, 0, 256},        {PRESENT_FIT, 100, 1000, 256},   {PRESENT_FIT, 10000, 100, 854},
  };
  for (const Case& c : cases) EXPECT_EQ(present_width_for_mode(c.mode, c.dw, c.dh), c.width) << c.mode;
  struct Req {
    int asked, got;
  } reqs[] = {{255, 256}, {861, 860}, {900, 864}, {427, 426}};
  for (const Req& r : reqs) {
    present_request_width(r.asked);
    EXPECT_EQ(present_get_width(), r.got);
  }
}

TEST_F(PresentTest, ModeNames) {
  struct Case {
    const char* text;
    bool ok;
    int mode;
  } cases[] = {{"16X9", true, 1}, {"16-9", true, 1}, {"16_9", true, 1}, {"Auto", true, 4}, {"adaptive", true, 4},
               {"4:3", true, 0},  {"OFF", true, 0},  {"21:9", true, 2}, {"32x9", true, 3}, {"wide", false, 0},
               {"16:9 and more text", false, 0}};
  for (const Case& c : cases) {
    int mode = -1;
    EXPECT_EQ(present_parse_mode_name(c.text, &mode), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.text;
    }
  }
  int mode;
  EXPECT_FALSE(present_parse_mode_name(nullptr, &mode));
  EXPECT_FALSE(present_parse_mode_name("fit", nullptr));
}

TEST_F(PresentTest, PillarboxCentresThePictureBetweenBlackBars) {
  cpu_power_on_machine(0);
  present_set_drawable_size(1920, 1080);
  present_set_mode(PRESENT_FIT);
  ASSERT_EQ(present_get_width(), 426);
  int w, h;
  const uint32_t* frame = present_get_frame(&w, &h);
  ASSERT_EQ(w, 426);
  ASSERT_EQ(h, 240);
  const uint32_t* native = ppu_frame_rgb();
  for (int y = 0; y < 240; y++) {
    for (int x = 0; x < 85; x++) ASSERT_EQ(frame[y * w + x], 0xFF000000u) << x << "," << y;
    for (int x = 0; x < 256; x++) ASSERT_EQ(frame[y * w + 85 + x], native[y * 256 + x]) << x << "," << y;
    for (int x = 341; x < 426; x++) ASSERT_EQ(frame[y * w + x], 0xFF000000u) << x << "," << y;
  }
  EXPECT_EQ(present_picture_offset(426), 85);
  EXPECT_EQ(present_picture_offset(256), 0);
  // Same generation: the same buffer, not built again.
  EXPECT_EQ(present_get_frame(&w, &h), frame);
  uint64_t stats[3];
  present_get_stats(stats);
  EXPECT_EQ(stats[0], 0u);
  EXPECT_EQ(stats[1], 1u);
  present_invalidate();
  present_get_frame(&w, &h);
  present_get_stats(stats);
  EXPECT_EQ(stats[1], 2u);

  // In the widened picture, presented x 85 is machine x 0 and 84 is off screen.
  int px, py, sx, sy;
  win_logical_to_picture(85.0f, 10.0f, 426, 240, &px, &py, &sx, &sy);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(sx, 85);
  win_logical_to_picture(84.9f, 10.0f, 426, 240, &px, &py, &sx, &sy);
  EXPECT_EQ(px, -1);
  EXPECT_EQ(sx, 84);
  win_logical_to_picture(426.0f, 10.0f, 426, 240, &px, &py, nullptr, nullptr);
  EXPECT_EQ(px, -1);
}

TEST_F(PresentTest, DeferredChangesWaitForThePresent) {
  cpu_power_on_machine(0);
  present_defer_width_changes();
  uint64_t before = ring_kind_total(RING_VIDEO);
  present_set_mode(PRESENT_16_9);
  EXPECT_EQ(present_get_width(), 256);
  EXPECT_TRUE(present_apply_pending_width());
  EXPECT_EQ(present_get_width(), 426);
  EXPECT_EQ(ring_kind_total(RING_VIDEO), before + 1);
  present_set_mode(PRESENT_16_9);  // the current width again: no event
  EXPECT_FALSE(present_apply_pending_width());
  EXPECT_EQ(ring_kind_total(RING_VIDEO), before + 1);

  present_reset();
  int w, h;
  for (int i = 0; i < 10; i++) {
    present_get_frame(&w, &h);
    present_invalidate();
    present_request_width(256);
  }
  uint64_t stats[3];
  present_get_stats(stats);
  EXPECT_EQ(stats[0], 0u);
  EXPECT_EQ(stats[1], 0u);
  EXPECT_EQ(stats[2], 10u);
}

}  // namespace
