// Fuzz target for the colour emoji text code: clusters and flag letters in
// any bytes, flag-sheet acceptance of any image size, both conversions at
// every buffer size, and the edit callback's rewrite. A fake rasteriser
// stands in for the font, so the whole path runs without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emoji.h"

namespace {

bool fake_raster(const uint8_t* b, size_t n, int px, VuiEmojiImage* img) {
  if (n % 3 == 0) return false;  // some clusters cannot be drawn
  img->width = px;
  img->height = px;
  img->pixels = new uint8_t[size_t(px) * size_t(px) * 4]();
  (void)b;
  return true;
}

}  // namespace

int emoji_text_fuzz_one(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    vui_emoji_reset_for_tests(4);
    vui_emoji_set_rasterizer(fake_raster);
    ready = true;
  }
  size_t at = 0, start = 0, len = 0;
  while (at < size && vui_emoji_next_cluster(data, size, at, &start, &len)) {
    if (start < at || len == 0 || start + len > size) __builtin_trap();
    char a, b;
    (void)vui_flag_letters(data + start, len, &a, &b);
    (void)vui_emoji_glyph_for_sequence(data + start, len);
    at = start + len;
  }
  (void)vui_emoji_cluster_length(data, size);

  std::string text(reinterpret_cast<const char*>(data), size);
  text = std::string(text.c_str());  // the conversions take NUL-terminated text
  std::string display = vui_emoji_display_string(text);
  std::string stored = vui_emoji_stored_string(display);
  if (display.find('\0') != std::string::npos) __builtin_trap();
  for (size_t cap : {size_t(1), size_t(2), size_t(5), size_t(17), display.size() + 1}) {
    std::vector<char> out(cap + 4, '#');
    vui_emoji_to_display_text(text.c_str(), out.data(), cap);
    if (std::strlen(out.data()) >= cap || out[cap] != '#') __builtin_trap();
    vui_display_text_to_emoji(display.c_str(), out.data(), cap);
    if (std::strlen(out.data()) >= cap || out[cap] != '#') __builtin_trap();
  }
  std::string rewritten;
  size_t cursor = 0;
  size_t field = size > 0 ? 8 + data[0] : 8;
  if (vui_emoji_edit_rewrite(display, field, size / 2, &rewritten, &cursor)) {
    if (rewritten.size() >= field || cursor > rewritten.size()) __builtin_trap();
  }

  if (size >= 4) {
    int w = (data[0] | (data[1] << 8)) % 400, h = (data[2] | (data[3] << 8)) % 400;
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < px.size(); ++i) px[i] = data[i % size];
    if (vui_flag_sheet_set_pixels(px.data(), w, h)) {
      VuiEmojiImage img{};
      if (vui_flag_sheet_render(char('A' + data[1] % 26), char('A' + data[2] % 26), 1 + data[3] % 40, &img))
        vui_emoji_image_free(&img);
      vui_flag_sheet_unload();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return emoji_text_fuzz_one(data, size); }
