#include "window/enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
void fill(uint32_t* row, int n, uint32_t v) {
  for (int i = 0; i < n; i++) row[i] = v;
}

// For each of `n` output pixels: the picture index under its centre, or -1
// outside the `extent` pixels of the enlarged picture from `origin` on.
void sample_positions(std::vector<int>* map, int n, int origin, double extent, int size, double scale) {
  map->assign(size_t(n), -1);
  for (int i = std::max(origin, 0); i < n && double(i) - double(origin) < extent; i++) {
    const int s = int((double(i - origin) + 0.5) / scale);
    (*map)[size_t(i)] = std::min(s, size - 1);
  }
}
}  // namespace

bool win_enlarge(const WinEnlargeTarget& t, const uint32_t* picture, int w, int h, double scale, int x, int y) {
  if (!(scale > 0) || !t.pixels || t.width <= 0 || t.height <= 0 || w <= 0 || h <= 0) return false;
  static thread_local std::vector<int> columns, rows;
  sample_positions(&columns, t.width, x, std::floor(double(w) * scale), w, scale);
  sample_positions(&rows, t.height, y, std::floor(double(h) * scale), h, scale);
  // The columns that show the picture form one run.
  const auto first = std::find_if(columns.begin(), columns.end(), [](int c) { return c >= 0; });
  const int x0 = int(first - columns.begin());
  int x1 = x0;
  while (x1 < t.width && columns[size_t(x1)] >= 0) x1++;
  const uint32_t alpha = t.black & 0xFF000000u;
  auto row = [&](int r) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(t.pixels) + int64_t(r) * t.pitch); };
  for (int r = 0; r < t.height; r++) {
    uint32_t* d = row(r);
    const int sy = rows[size_t(r)];
    if (sy < 0 || x0 >= x1) {
      fill(d, t.width, t.black);
    } else if (r > 0 && rows[size_t(r - 1)] == sy) {
      // The rows of one picture row after the first are copies of it.
      memcpy(d, row(r - 1), size_t(t.width) * 4);
    } else {
      const uint32_t* s = picture + int64_t(sy) * w;
      fill(d, x0, t.black);
      for (int c = x0; c < x1; c++) d[c] = (s[columns[size_t(c)]] & 0x00FFFFFFu) | alpha;
      fill(d + x1, t.width - x1, t.black);
    }
  }
  return true;
}
