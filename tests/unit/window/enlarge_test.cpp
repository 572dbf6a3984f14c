#include <gtest/gtest.h>

#include <vector>

#include "window/enlarge.h"

namespace {

struct EnlargeCase {
  const char* what;
  int w, h;
  double scale;
  int x, y;                     // placement
  int tw, th, pitch_pixels;     // target
  uint32_t black;
};

// Every pixel of the target against nearest sampling at pixel centres, the
// rule of a GPU's scaled copy: a target pixel inside the enlarged picture
// (whole pixels only) shows the picture pixel under its centre, anything else
// black; the pixels past the target's width in each row are never touched.
TEST(WinEnlarge, MatchesNearestSamplingAtEveryPixel) {
  const EnlargeCase cases[] = {
      {"three times, exact fit", 5, 4, 3, 0, 0, 15, 12, 15, 0},
      {"three times, opaque black format", 5, 4, 3, 0, 0, 15, 12, 15, 0xFF000000u},
      {"bars on all sides", 5, 4, 2, 3, 1, 17, 11, 17, 0},
      {"row pitch wider than the rows", 5, 4, 3, 1, 2, 17, 15, 21, 0xFF000000u},
      {"cut on the right and bottom", 5, 4, 3, 2, 1, 14, 10, 14, 0},
      {"cut on the left and top mid-block", 5, 4, 3, -4, -2, 12, 12, 12, 0},
      {"once, no enlargement", 5, 4, 1, 1, 1, 8, 6, 8, 0},
      {"off the target entirely", 5, 4, 2, 20, 0, 8, 6, 8, 0},
      {"above the target entirely", 5, 4, 2, 0, -8, 8, 6, 8, 0},
      {"3.75 times: blocks of 4 and 3", 5, 4, 3.75, 2, 1, 23, 17, 23, 0},
      {"2.5 times, last partial pixel cut", 5, 4, 2.5, 0, 0, 13, 10, 13, 0xFF000000u},
      {"shrunk to 0.6", 5, 4, 0.6, 1, 0, 5, 4, 5, 0},
  };
  for (const EnlargeCase& c : cases) {
    std::vector<uint32_t> picture(size_t(c.w * c.h));
    for (int i = 0; i < c.w * c.h; i++) picture[size_t(i)] = 0xFF000000u | uint32_t(i * 0x050A11 + 0x102030);
    const uint32_t untouched = 0x12345678u;
    std::vector<uint32_t> surface(size_t(c.pitch_pixels * c.th), untouched);
    WinEnlargeTarget t{surface.data(), c.tw, c.th, c.pitch_pixels * 4, c.black};
    ASSERT_TRUE(win_enlarge(t, picture.data(), c.w, c.h, c.scale, c.x, c.y)) << c.what;
    const int ew = int(c.w * c.scale), eh = int(c.h * c.scale);
    int wrong = 0;
    for (int y = 0; y < c.th; y++)
      for (int x = 0; x < c.pitch_pixels; x++) {
        const int px = x - c.x, py = y - c.y;
        uint32_t want = untouched;
        if (x < c.tw)
          want = px >= 0 && py >= 0 && px < ew && py < eh
                     ? (picture[size_t(int((py + 0.5) / c.scale) * c.w + int((px + 0.5) / c.scale))] & 0xFFFFFFu) |
                           (c.black & 0xFF000000u)
                     : c.black;
        if (surface[size_t(y * c.pitch_pixels + x)] != want && wrong++ < 3)
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y;
      }
  }
}

TEST(WinEnlarge, RefusesAScaleOfZero) {
  uint32_t picture = 0xFFFFFFFFu, surface = 7;
  WinEnlargeTarget t{&surface, 1, 1, 4, 0};
  EXPECT_FALSE(win_enlarge(t, &picture, 1, 1, 0.0, 0, 0));
  EXPECT_EQ(surface, 7u);
}

}  // namespace
