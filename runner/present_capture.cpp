#include <cstdlib>
#include <cstring>
#include <string>

#include "exec/plugin_host.h"
#include "fds/fds_front.h"
#include "runner/host.h"
#include "runner/png.h"
#include "runner/present.h"
#include "runner/run_outputs.h"

namespace {

// Grows to the largest picture seen and is never shrunk.
uint32_t* capture_pixels = nullptr;
size_t capture_capacity = 0;

// The extension's composed picture, when it gives one of a usable size.
const uint32_t* extension_picture(int* width, int* height) {
  const GameExtensionHook* t = hook_game_extension();
  if (!t || !t->frame) return nullptr;
  int w = 0, h = 0;
  const uint32_t* pixels = t->frame(t->user, &w, &h);
  if (!pixels || w < 1 || w > 8192 || h < 1 || h > 8192) return nullptr;
  *width = w;
  *height = h;
  return pixels;
}

}  // namespace

void host_numbered_name(const char* path, long frame, char* out, size_t size) {
  std::string p(path);
  size_t slash = p.find_last_of("/\\");
  size_t dot = p.rfind('.');
  std::string stem = p, ext = ".png";
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = p.substr(0, dot);
    ext = p.substr(dot);
  }
  snprintf(out, size, "%s_%05ld%s", stem.c_str(), frame, ext.c_str());
}

bool host_write_presentation_capture(const char* path, long frame, uint64_t now_ms, bool numbered) {
  int width = 0, height = 0;
  const uint32_t* pixels = extension_picture(&width, &height);
  if (!pixels) pixels = present_get_frame(&width, &height);
  const size_t need = size_t(width) * size_t(height);
  if (need > capture_capacity) {
    uint32_t* grown = static_cast<uint32_t*>(realloc(capture_pixels, need * sizeof(uint32_t)));
    if (!grown) {
      fprintf(stderr, "cannot allocate presentation screenshot\n");
      return false;
    }
    capture_pixels = grown;
    capture_capacity = need;
  }
  memcpy(capture_pixels, pixels, need * sizeof(uint32_t));
  // A disk program's status box shows in the capture as it does in the window.
  fds_draw_disk_status(capture_pixels, width, height, now_ms);
  char name[1024];
  if (numbered) host_numbered_name(path, frame, name, sizeof name);
  else snprintf(name, sizeof name, "%s", path);
  if (!host_output_allowed("--present-out", name)) return false;
  char reason[256];
  if (png_write_to(name, capture_pixels, width, height, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) !=
      PLAT_WRITE_OK) {
    fprintf(stderr, "cannot write %s: %s\n", name, reason);
    return false;
  }
  return true;
}
