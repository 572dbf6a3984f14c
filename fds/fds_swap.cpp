// The disk key: the first press shows the drive, the next ones swap to the
// next side or move the target on; the new side goes in a fixed number of
// frames after the old one came out, never while the disk is being written.
// Also the status texts and their box, drawn with a 3x5 font so headless
// captures and windows without a text renderer can show them.
#include "fds/fds_swap.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kStatusWindowMs = 3000;
constexpr uint32_t kInsertDelay = 30;

int32_t current_side(const FdsSwapController* c) {
  return c->cb.current_side ? c->cb.current_side(c->cb.user) : -1;
}

uint32_t side_count(const FdsSwapController* c) { return c->cb.side_count ? c->cb.side_count(c->cb.user) : 0; }

void show(FdsSwapController* c, uint64_t now_ms) {
  c->shown = 1;
  c->shown_until = now_ms + c->status_window_ms;
}

bool window_lapsed(const FdsSwapController* c, uint64_t now_ms) {
  return now_ms >= c->shown_until && c->target < 0 && !c->waiting_write;
}

// Appends with snprintf's cut: whatever does not fit is dropped.
void append(char* buf, size_t size, const char* fmt, const char* a, const char* b = nullptr) {
  const size_t used = strnlen(buf, size);
  if (used + 1 >= size) return;
  snprintf(buf + used, size - used, fmt, a, b);
}

// Glyph rows, top to bottom, bit 2 the left column.
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";
const uint8_t kGlyphs[][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}, {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5},
    {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7}, {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5},
    {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5}, {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2},
    {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5}, {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
    {0, 0, 7, 0, 0}, {0, 0, 0, 0, 2}, {0, 2, 0, 2, 0}, {1, 1, 2, 4, 4}, {1, 2, 2, 2, 1}, {4, 2, 2, 2, 4},
    {0, 7, 0, 7, 0}, {0, 2, 7, 2, 0}, {2, 2, 2, 0, 2}, {7, 1, 3, 0, 2}, {0, 0, 0, 2, 4}, {2, 2, 0, 0, 0},
};
static_assert(sizeof kGlyphs / sizeof kGlyphs[0] == sizeof kAlphabet - 1);

void put_pixel(uint32_t* pixels, int width, int height, int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
}

}  // namespace

const char* fds_disk_action_name(int action) {
  static const char* const names[] = {"none", "peek", "swap", "next side", "insert"};
  return action >= 0 && action <= 4 ? names[action] : "none";
}

void fds_swap_init(FdsSwapController* c, const FdsSwapCallbacks* callbacks) {
  *c = FdsSwapController{};
  if (callbacks) c->cb = *callbacks;
  c->status_window_ms = kStatusWindowMs;
  c->insert_delay = kInsertDelay;
  c->target = -1;
  c->last_side = current_side(c);
}

int32_t fds_swap_next_side(const FdsSwapController* c, int32_t side) {
  const uint32_t count = side_count(c);
  if (!c->cb.side_count || count == 0) return -1;
  if (side < 0) return 0;
  return int32_t((uint32_t(side) + 1) % count);
}

int fds_swap_start(FdsSwapController* c, int32_t frame, int32_t side) {
  c->target = side;
  c->insert_frame = frame + int32_t(c->insert_delay);
  const int32_t cur = current_side(c);
  if (!c->cb.current_side || cur < 0) return FDS_ACTION_INSERT;
  c->swaps++;
  c->last_side = cur;
  if (c->cb.writing && c->cb.writing(c->cb.user)) {
    c->waiting_write = 1;
  } else if (c->cb.eject) {
    c->cb.eject(c->cb.user);
  }
  return FDS_ACTION_SWAP;
}

int fds_swap_press(FdsSwapController* c, uint64_t now_ms, int32_t frame) {
  if (!c->cb.side_count || side_count(c) == 0) return FDS_ACTION_NONE;
  c->presses++;
  if (!c->shown || window_lapsed(c, now_ms)) {
    show(c, now_ms);
    c->peeks++;
    return FDS_ACTION_PEEK;
  }
  show(c, now_ms);
  if (c->target >= 0) {
    c->target = fds_swap_next_side(c, c->target);
    if (!c->waiting_write) c->insert_frame = frame + int32_t(c->insert_delay);
    return FDS_ACTION_NEXT;
  }
  const int32_t cur = current_side(c);
  return fds_swap_start(c, frame, fds_swap_next_side(c, cur >= 0 ? cur : c->last_side));
}

int fds_swap_choose(FdsSwapController* c, uint64_t now_ms, int32_t frame, int32_t side) {
  // A negative side is no side at all: refused like one past the count.
  if (!c->cb.side_count || side < 0 || uint32_t(side) >= side_count(c)) return FDS_ACTION_NONE;
  show(c, now_ms);
  if (c->target < 0) {
    if (current_side(c) == side) return FDS_ACTION_PEEK;
    return fds_swap_start(c, frame, side);
  }
  c->target = side;
  if (!c->waiting_write) c->insert_frame = frame + int32_t(c->insert_delay);
  return FDS_ACTION_NEXT;
}

bool fds_swap_tick(FdsSwapController* c, uint64_t now_ms, int32_t frame) {
  const int32_t cur = current_side(c);
  if (!c->waiting_write && cur >= 0) c->last_side = cur;
  if (c->waiting_write) {
    if (cur < 0) {
      c->waiting_write = 0;
      c->insert_frame = frame + int32_t(c->insert_delay);
      return false;
    }
    if (c->cb.writing && c->cb.writing(c->cb.user)) return false;
    c->waiting_write = 0;
    if (c->cb.eject) c->cb.eject(c->cb.user);
    c->insert_frame = frame + int32_t(c->insert_delay);
    return true;
  }
  if (c->target >= 0 && frame >= c->insert_frame) {
    const int32_t target = c->target;
    c->target = -1;
    if (cur < 0 && c->cb.insert && c->cb.insert(c->cb.user, target)) {
      c->inserts++;
      c->last_side = target;
      show(c, now_ms);
      return true;
    }
  }
  return false;
}

void fds_swap_cancel(FdsSwapController* c) {
  c->target = -1;
  c->waiting_write = 0;
}

bool fds_swap_status(const FdsSwapController* c, uint64_t now_ms, FdsSwapStatus* out) {
  FdsSwapStatus s{};
  s.current = current_side(c);
  s.target = c->target;
  s.side_count = int32_t(side_count(c));
  s.swapping = c->target >= 0;
  s.waiting_write = c->waiting_write;
  s.motor = s.current >= 0 && c->cb.spinning && c->cb.spinning(c->cb.user);
  const char* save = c->cb.save_text ? c->cb.save_text(c->cb.user) : nullptr;
  s.save_text = save && save[0] ? save : nullptr;
  if (s.side_count <= 0)
    s.next = -1;
  else if (c->target >= 0)
    s.next = fds_swap_next_side(c, c->target);
  else
    s.next = fds_swap_next_side(c, s.current >= 0 ? s.current : c->last_side);
  s.visible = s.side_count > 0 && c->shown && !window_lapsed(c, now_ms);
  if (out) *out = s;
  return s.visible;
}

void fds_side_label(char* buf, size_t size, int32_t side) {
  if (!buf || !size) return;
  if (side < 0)
    snprintf(buf, size, "NO DISK");
  else
    snprintf(buf, size, "DISK %d SIDE %c", int(side / 2 + 1), char('A' + side % 2));
}

void fds_swap_status_text(const FdsSwapStatus* s, const char* key_name, char* title, size_t title_size, char* body,
                          size_t body_size) {
  const char* key = key_name && key_name[0] ? key_name : "DISK";
  char current[32], target[32], next[32];
  fds_side_label(current, sizeof current, s->current);
  fds_side_label(target, sizeof target, s->target);
  fds_side_label(next, sizeof next, s->next);
  if (title && title_size) {
    if (s->waiting_write)
      snprintf(title, title_size, "%s", current);
    else if (s->swapping)
      snprintf(title, title_size, "SWAPPING TO %s", target);
    else if (s->current < 0)
      snprintf(title, title_size, "DRIVE EMPTY");
    else
      snprintf(title, title_size, "%s", current);
  }
  if (!body || !body_size) return;
  body[0] = 0;
  if (s->waiting_write)
    snprintf(body, body_size, "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO %s", target);
  else if (s->swapping)
    snprintf(body, body_size, "DRIVE EMPTY");
  else if (s->current < 0)
    snprintf(body, body_size, "NO DISK IN THE DRIVE");
  else
    snprintf(body, body_size, "MOTOR %s", s->motor ? "ON" : "OFF");
  if (s->save_text) append(body, body_size, "\nSAVE: %s", s->save_text);
  if (s->side_count <= 1 && s->current >= 0 && !s->swapping)
    append(body, body_size, "\n%s AGAIN: REINSERT %s", key, next);
  else
    append(body, body_size, "\n%s AGAIN: %s", key, next);
}

bool fds_font_glyph(char c, uint8_t rows[5]) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c == 0) return false;
  const char* at = strchr(kAlphabet, c);
  if (!at) return false;
  memcpy(rows, kGlyphs[at - kAlphabet], 5);
  return true;
}

int fds_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                  const char* text) {
  if (!text) return x;
  const uint32_t argb = 0xFF000000u | (colour & 0xFFFFFFu);
  for (const char* p = text; *p; p++) {
    uint8_t rows[5];
    if (pixels && fds_font_glyph(*p, rows)) {
      for (int r = 0; r < 5; r++)
        for (int col = 0; col < 3; col++) {
          if (!(rows[r] >> (2 - col) & 1)) continue;
          for (int dy = 0; dy < scale; dy++)
            for (int dx = 0; dx < scale; dx++)
              put_pixel(pixels, width, height, x + scale * col + dx, y + scale * r + dy, argb);
        }
    }
    x += 4 * scale;
  }
  return x;
}

void fds_draw_status_box(uint32_t* pixels, int width, int height, const char* title, const char* body) {
  if (!pixels || width <= 0 || height <= 0) return;
  constexpr int kMaxLines = 8;
  constexpr int kMaxChars = 95;
  char lines[kMaxLines][kMaxChars + 1];
  int count = 0;
  auto add_line = [&](const char* text, size_t length) {
    if (count >= kMaxLines) return;
    const size_t n = length > size_t(kMaxChars) ? size_t(kMaxChars) : length;
    memcpy(lines[count], text, n);
    lines[count][n] = 0;
    count++;
  };
  if (title && title[0]) add_line(title, strlen(title));
  if (body && body[0]) {
    const char* p = body;
    for (;;) {
      const char* end = strchr(p, '\n');
      add_line(p, end ? size_t(end - p) : strlen(p));
      if (!end) break;
      p = end + 1;
    }
  }
  if (count == 0) return;
  int longest = 0;
  for (int i = 0; i < count; i++) {
    const int n = int(strlen(lines[i]));
    if (n > longest) longest = n;
  }
  int box_w = longest * 4 + 7;
  if (box_w > width - 4) box_w = width - 4;
  int left = (width - box_w) / 2;
  if (left < 0) {
    box_w += left;
    left = 0;
  }
  const int top = 6;
  const int bottom_bar = count * 8 + 10;
  int end_row = count * 8 + 11;
  if (end_row > height) end_row = height;
  // A frame too small for any row of the box (an extension's picture may be
  // a single pixel) gets nothing.
  if (box_w <= 0 || end_row <= top) return;
  const int right = left + box_w < width ? left + box_w : width;
  static const uint32_t dim[3] = {0x18, 0x18, 0x20};  // red, green, blue
  for (int y = top; y < end_row; y++) {
    uint32_t* row = pixels + size_t(y) * size_t(width);
    for (int x = left; x < right; x++) {
      const uint32_t c = row[x];
      const uint32_t r = ((c >> 16 & 0xFF) * 9 + dim[0] * 76) / 85;
      const uint32_t g = ((c >> 8 & 0xFF) * 9 + dim[1] * 76) / 85;
      const uint32_t b = ((c & 0xFF) * 9 + dim[2] * 76) / 85;
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  for (int x = left; x < right; x++) {
    put_pixel(pixels, width, height, x, top, 0xFFFFD25Au);
    put_pixel(pixels, width, height, x, bottom_bar, 0xFFFFD25Au);
  }
  for (int k = 0; k < count; k++)
    fds_draw_text(pixels, width, height, left + 4, k * 8 + 10, 1, k == 0 && title && title[0] ? 0xFFD25Au : 0xE6E6E6u,
                  lines[k]);
}
