#include "runner/present.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "console/machine.h"
#include "console/ring.h"

namespace {

struct PresentState {
  int mode = PRESENT_STOCK;
  int width = 256;
  int pending_width = 256;
  bool pending = false;
  bool deferral = false;
  int drawable_w = 0, drawable_h = 0;
  uint64_t generation = 1;
  uint64_t cache_generation = 0;
  int cache_width = 0;
  int cached_native_x = 0;
  PresentCompositor compositor = nullptr;
  void* user = nullptr;
  int reported_native_x = 0;
  bool reported = false;
  int left_limit = -1, right_limit = -1;
  uint64_t composed = 0, pillarboxed = 0, native = 0;
};
PresentState ps;
uint32_t widened[PRESENT_MAX_WIDTH * PRESENT_HEIGHT];

void log_width() {
  ring_log_extra(RING_VIDEO, uint16_t(ps.width), uint32_t(ps.mode),
                 ps.mode == PRESENT_FIT ? uint32_t(ps.drawable_w < 0 ? 0 : ps.drawable_w) : 0);
}

}  // namespace

void present_reset() { ps = PresentState{}; }

int present_get_mode() { return ps.mode; }
int present_get_width() { return ps.width; }
int present_centre_offset() { return (ps.width - 256) / 2; }

int present_width_for_mode(int mode, int dw, int dh) {
  double r;
  switch (mode) {
    case PRESENT_16_9: r = 1.7777777777777777; break;
    case PRESENT_21_9: r = 2.3333333333333335; break;
    case PRESENT_32_9: r = 3.5555555555555554; break;
    case PRESENT_FIT:
      r = (dw <= 0 || dh <= 0) ? 1.0666666666666667 : double(dw) / double(dh);
      if (r < 1.0666666666666667) r = 1.0666666666666667;
      if (r > 3.5555555555555554) r = 3.5555555555555554;
      break;
    default: return 256;
  }
  int w = int(std::floor(r * 240.0 * 0.5 + 0.5)) * 2;
  return w < PRESENT_MIN_WIDTH ? PRESENT_MIN_WIDTH : w > PRESENT_MAX_WIDTH ? PRESENT_MAX_WIDTH : w;
}

void present_request_width(int width) {
  if (width < PRESENT_MIN_WIDTH) width = PRESENT_MIN_WIDTH;
  if (width > PRESENT_MAX_WIDTH) width = PRESENT_MAX_WIDTH;
  width &= ~1;
  if (ps.deferral) {
    ps.pending_width = width;
    ps.pending = width != ps.width;
    return;
  }
  if (width != ps.width) {
    ps.width = width;
    log_width();
  }
  ps.pending = false;
}

void present_set_mode(int mode) {
  if (mode < PRESENT_STOCK || mode > PRESENT_FIT) return;
  ps.mode = mode;
  present_request_width(present_width_for_mode(mode, ps.drawable_w, ps.drawable_h));
}

void present_set_drawable_size(int width, int height) {
  ps.drawable_w = width;
  ps.drawable_h = height;
  if (ps.mode == PRESENT_FIT) present_request_width(present_width_for_mode(PRESENT_FIT, width, height));
}

void present_defer_width_changes() { ps.deferral = true; }

bool present_apply_pending_width() {
  if (!ps.pending) return false;
  ps.pending = false;
  if (ps.pending_width == ps.width) return false;
  ps.width = ps.pending_width;
  log_width();
  return true;
}

void present_invalidate() { ps.generation++; }

const uint32_t* present_get_frame(int* width, int* height) {
  *height = PRESENT_HEIGHT;
  const uint32_t* native = ppu_frame_rgb();
  if (ps.width <= 256) {
    *width = 256;
    if (ps.cache_generation != ps.generation || ps.cache_width != 256) {
      ps.native++;
      ps.cache_generation = ps.generation;
      ps.cache_width = 256;
    }
    return native;
  }
  const int w = ps.width;
  if (ps.cache_generation != ps.generation || ps.cache_width != w) {
    for (int i = 0; i < w * PRESENT_HEIGHT; i++) widened[i] = 0xFF000000u;
    int native_x = (w - 256) / 2;
    ps.reported = false;
    bool composed = false;
    if (ps.compositor) {
      ps.cached_native_x = native_x;
      if (ps.compositor(widened, w, PRESENT_HEIGHT, native_x, native, ps.user)) {
        composed = true;
        ps.composed++;
        if (ps.reported) ps.cached_native_x = ps.reported_native_x;
        int nx = ps.cached_native_x;
        if (ps.left_limit != -1 || ps.right_limit != -1) {
          for (int y = 0; y < PRESENT_HEIGHT; y++) {
            uint32_t* row = widened + y * w;
            if (ps.left_limit >= 0 && ps.left_limit < nx)
              for (int x = 0; x < nx - ps.left_limit; x++) row[x] = 0xFF000000u;
            if (ps.right_limit >= 0)
              for (int x = nx + 256 + ps.right_limit; x < w; x++) row[x] = 0xFF000000u;
          }
        }
      }
    }
    if (!composed) {
      for (int y = 0; y < PRESENT_HEIGHT; y++) memcpy(widened + y * w + native_x, native + y * 256, 256 * 4);
      ps.cached_native_x = native_x;
      ps.pillarboxed++;
    }
    ps.cache_generation = ps.generation;
    ps.cache_width = w;
  }
  *width = w;
  return widened;
}

int present_picture_offset(int width) {
  if (width <= 256) return 0;
  if (width == ps.cache_width && ps.cache_generation != 0) return ps.cached_native_x;
  return (width - 256) / 2;
}

bool present_has_compositor() { return ps.compositor != nullptr; }

void present_get_stats(uint64_t out[3]) {
  out[0] = ps.composed;
  out[1] = ps.pillarboxed;
  out[2] = ps.native;
}

bool present_parse_mode_name(const char* text, int* mode) {
  if (!text || !mode) return false;
  char t[16];
  size_t n = 0;
  for (; text[n] && n < 15; n++) {
    char c = char(tolower((unsigned char)text[n]));
    t[n] = (c == '-' || c == '_' || c == 'x') ? ':' : c;
  }
  t[n] = 0;
  static const struct {
    const char* name;
    int mode;
  } names[] = {{"stock", 0}, {"4:3", 0}, {"off", 0},  {"0", 0},        {"16:9", 1},
               {"21:9", 2},  {"32:9", 3}, {"fit", 4}, {"adaptive", 4}, {"auto", 4}};
  for (const auto& e : names) {
    if (!strcmp(t, e.name)) {
      *mode = e.mode;
      return true;
    }
  }
  return false;
}
