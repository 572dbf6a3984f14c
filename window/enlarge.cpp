#include "window/enlarge.h"

#include <algorithm>
#include <cstring>

namespace {
void fill(uint32_t* row, int n, uint32_t v) {
  for (int i = 0; i < n; i++) row[i] = v;
}
}  // namespace

bool win_enlarge(const WinEnlargeTarget& t, const uint32_t* picture, int w, int h, int k, int x, int y) {
  if (k < 1 || !t.pixels || t.width <= 0 || t.height <= 0) return false;
  auto row = [&](int r) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(t.pixels) + int64_t(r) * t.pitch); };
  const uint32_t alpha = t.black & 0xFF000000u;
  // The picture's columns and rows that land on the target.
  const int x0 = std::max(x, 0), x1 = int(std::min<int64_t>(int64_t(x) + int64_t(w) * k, t.width));
  const int y0 = std::max(y, 0), y1 = int(std::min<int64_t>(int64_t(y) + int64_t(h) * k, t.height));
  for (int r = 0; r < t.height; r++) {
    uint32_t* d = row(r);
    if (r < y0 || r >= y1 || x0 >= x1) {
      fill(d, t.width, t.black);
      continue;
    }
    // The rows of one picture row after the first are copies of it.
    if (r > y0 && (r - y) % k != 0) {
      memcpy(d, row(r - 1), size_t(t.width) * 4);
      continue;
    }
    fill(d, x0, t.black);
    const uint32_t* s = picture + int64_t((r - y) / k) * w;
    int c = x0;
    int sx = (x0 - x) / k;
    // A first block cut by the left edge.
    for (int left = k - (x0 - x) % k; left > 0 && left < k && c < x1; left--) d[c++] = (s[sx] & 0x00FFFFFFu) | alpha;
    if ((x0 - x) % k != 0) sx++;
    for (; c < x1; sx++) {
      const uint32_t v = (s[sx] & 0x00FFFFFFu) | alpha;
      const int n = std::min(k, x1 - c);
      for (int i = 0; i < n; i++) d[c + i] = v;
      c += n;
    }
    fill(d + x1, t.width - x1, t.black);
  }
  return true;
}
