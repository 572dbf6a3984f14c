#include "window/renderer_pick.h"

#include <strings.h>

#include <cstring>

bool win_gl_is_software(const char* gl_renderer) {
  if (!gl_renderer) return false;
  // Mesa's rasterisers (llvmpipe, softpipe, the old swrast and OpenSWR, and
  // zink over lavapipe, which names llvmpipe), Windows' GDI fallback and
  // Apple's software renderer.
  static const char* const kSoftware[] = {"llvmpipe", "softpipe",  "software rasterizer",    "swrast",
                                          "swr (",    "gdi generic", "apple software renderer"};
  for (const char* w : kSoftware)
    if (strcasestr(gl_renderer, w)) return true;
  return false;
}

WinRendererKind win_renderer_pick(const char* override_text, const char* backend, const char* gl_renderer) {
  if (override_text && strcasecmp(override_text, "software") == 0) return WIN_RENDERER_SOFTWARE;
  if (!backend) return WIN_RENDERER_SOFTWARE;
  if (override_text && strcasecmp(override_text, "accelerated") == 0) return WIN_RENDERER_ACCELERATED;
  return win_gl_is_software(gl_renderer) ? WIN_RENDERER_SOFTWARE : WIN_RENDERER_ACCELERATED;
}
