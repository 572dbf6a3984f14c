// The 512-entry RGB palette: each pixel value (emphasis x 64 + colour) is
// turned into a composite signal sampled at twelve phases, decoded to YUV and
// then to RGB. Built once; the floating-point order is fixed so the table is
// identical on every build.
#include <cmath>

#include "console/ppu.h"

uint32_t ppu_palette_rgb[512];

namespace {

constexpr double kLow[4] = {0.350, 0.518, 0.962, 1.550};
constexpr double kHigh[4] = {1.094, 1.506, 1.962, 1.962};
constexpr double kBlack = 0.518;
constexpr double kPi = 3.14159265358979323846;

uint32_t ppu_channel(double c) {
  if (c <= 0.0) return 0;
  if (c >= 1.0) return 255;
  return uint32_t(c * 255.0 + 0.5);
}

}  // namespace

void ppu_build_palette() {
  for (int i = 0; i < 512; ++i) {
    const int hue = i & 15;
    const int level = (i >> 4) & 3;
    double lo, hi;
    if (hue == 0) {
      lo = hi = kHigh[level];
    } else if (hue == 13) {
      lo = hi = kLow[level];
    } else if (hue >= 14) {
      lo = hi = kBlack;
    } else {
      hi = kHigh[level];
      lo = kLow[level];
    }
    double y = 0.0, u = 0.0, v = 0.0;
    for (int j = 0; j < 12; ++j) {
      double s = (hue + j) % 12 < 6 ? hi : lo;
      if (((i & 0x40) && j % 12 < 6) || ((i & 0x80) && (j + 4) % 12 < 6) || ((i & 0x100) && (j + 8) % 12 < 6))
        s *= 0.746;
      const double f = (s - kBlack) / 1.444;
      const double a = (j - 0.5) * kPi / 6.0;
      y += f;
      u += std::cos(a) * f;
      v -= std::sin(a) * f;
    }
    y /= 12.0;
    u /= 6.0;
    v /= 6.0;
    const double r = y + 1.14 * v;
    const double g = y - 0.395 * u - 0.581 * v;
    const double b = y + 2.032 * u;
    ppu_palette_rgb[i] = 0xFF000000u | ppu_channel(r) << 16 | ppu_channel(g) << 8 | ppu_channel(b);
  }
}
