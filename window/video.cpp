#include <SDL.h>

#include "console/machine.h"
#include "window/enlarge.h"
#include "window/present.h"
#include "window/tcp_server.h"
#include "window/window.h"

SDL_Window* win_window = nullptr;
SDL_Renderer* win_renderer = nullptr;

namespace {
SDL_Texture* texture = nullptr;
int texture_w = 0, texture_h = 0;
// Rows added below the picture; nothing in this build asks for them.
constexpr int kStrip = 0;

void picture_size(int* w, int* h) { win_picture(w, h); }

bool renderer_is_software() {
  static SDL_Renderer* known = nullptr;
  static bool software = false;
  if (known != win_renderer) {
    SDL_RendererInfo info{};
    software = SDL_GetRendererInfo(win_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    known = win_renderer;
  }
  return software;
}

// The software renderer draws into the window's surface, so with nearest
// sampling the cleared output with the picture copied on top can be written
// there directly: the pixels an OpenGL renderer shows, without SDL's general
// scaler (which also rounds its sampling positions differently at scales
// that are not whole). False when the picture must go through the renderer.
bool enlarge_into_window_surface(const uint32_t* pixels, int w, int h) {
  if (!renderer_is_software() || win_settings.LinearFilter || present_has_compositor()) return false;
  float sx = 0, sy = 0;
  SDL_RenderGetScale(win_renderer, &sx, &sy);
  if (!(sx > 0) || sx != sy) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(win_window);
  if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000u ||
      surface->format->Gmask != 0xFF00u || surface->format->Bmask != 0xFFu)
    return false;
  // Where the renderer puts the picture's corner: the viewport's corner in
  // output pixels, which its logical rectangle (rounded to whole logical
  // units) does not always give. Window points are output pixels only
  // without high-DPI scaling.
  int ow = 0, oh = 0, ww = 0, wh = 0, x = 0, y = 0;
  SDL_GetRendererOutputSize(win_renderer, &ow, &oh);
  SDL_GetWindowSize(win_window, &ww, &wh);
  if (ow != ww || oh != wh || ow != surface->w || oh != surface->h) return false;
  SDL_RenderLogicalToWindow(win_renderer, 0.0f, 0.0f, &x, &y);
  // Whatever the renderer still holds is drawn first, under the picture.
  SDL_RenderFlush(win_renderer);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const WinEnlargeTarget target{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                                SDL_MapRGBA(surface->format, 0, 0, 0, 255)};
  const bool done = win_enlarge(target, pixels, w, h, sx, x, y);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return done;
}
}  // namespace

const uint32_t* win_picture(int* width, int* height) { return present_get_frame(width, height); }

bool win_menu_open() { return win_part_hooks.menu_is_open && win_part_hooks.menu_is_open(); }

void win_destroy_texture() {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
  texture_w = texture_h = 0;
}

void win_update_integer_scale() {
  if (!win_renderer) return;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(win_renderer, &ow, &oh);
  bool want = win_settings.IntegerScale && ow >= texture_w && oh >= texture_h + kStrip;
  if (bool(SDL_RenderGetIntegerScale(win_renderer)) != want)
    SDL_RenderSetIntegerScale(win_renderer, want ? SDL_TRUE : SDL_FALSE);
}

bool win_ensure_texture(int width, int height) {
  if (texture && texture_w == width && texture_h == height) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(win_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  texture_w = width;
  texture_h = height;
  if (texture) SDL_SetTextureScaleMode(texture, win_settings.LinearFilter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderSetLogicalSize(win_renderer, width, height + kStrip);
  win_update_integer_scale();
  return texture != nullptr;
}

int win_window_side(int picture, int32_t scale) {
  const int64_t side = int64_t(picture) * int64_t(scale < 1 ? 1 : scale);
  return int(side > WIN_SIDE_MAX ? WIN_SIDE_MAX : side);
}

void win_apply_video() {
  if (!win_window) return;
  int w, h;
  picture_size(&w, &h);
  uint32_t want = win_settings.Fullscreen == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP
                  : win_settings.Fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                 : 0;
  uint32_t now = SDL_GetWindowFlags(win_window) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_FULLSCREEN);
  if (now != want) SDL_SetWindowFullscreen(win_window, want);
  if (want == 0)
    SDL_SetWindowSize(win_window, win_window_side(w, win_settings.WindowScale),
                      win_window_side(h + kStrip, win_settings.WindowScale));
  if (win_renderer) {
    SDL_RenderSetLogicalSize(win_renderer, w, h + kStrip);
    win_update_integer_scale();
  }
  if (texture) SDL_SetTextureScaleMode(texture, win_settings.LinearFilter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void win_present() {
  int w, h;
  const uint32_t* pixels = win_picture(&w, &h);
  if (!win_ensure_texture(w, h)) return;
  if (!enlarge_into_window_surface(pixels, w, h)) {
    SDL_UpdateTexture(texture, nullptr, pixels, w * 4);
    // Every pixel of the presenter's own picture is opaque (palette colours and
    // black bars): copied without blending it gives the same pixels, and a
    // software rasteriser skips reading what lies beneath. A compositor's
    // picture may hold translucent pixels and keeps the blend.
    SDL_SetTextureBlendMode(texture, present_has_compositor() ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(win_renderer, 0, 0, 0, 255);
    SDL_RenderClear(win_renderer);
    SDL_Rect dst{0, 0, w, h};
    SDL_RenderCopy(win_renderer, texture, nullptr, &dst);
  }

  ZapperState z;
  cpu_get_zapper_state(&z);
  if (z.port != 0) {
    int x = -1, y = -1;
    if (win_zapper_automation) {
      if (z.x >= 0) x = z.x + present_picture_offset(w), y = z.y;
    } else {
      x = win_crosshair_x, y = win_crosshair_y;
    }
    if (win_settings.ZapperCrosshair && x >= 0 && x < w && !win_menu_open()) {
      SDL_SetRenderDrawColor(win_renderer, 0, 0, 0, 255);
      SDL_Rect a{x - 5, y - 1, 11, 3}, b{x - 1, y - 5, 3, 11};
      SDL_RenderFillRect(win_renderer, &a);
      SDL_RenderFillRect(win_renderer, &b);
      SDL_SetRenderDrawColor(win_renderer, 255, 255, 255, 255);
      SDL_RenderDrawLine(win_renderer, x - 4, y, x + 4, y);
      SDL_RenderDrawLine(win_renderer, x, y - 4, x, y + 4);
    }
  }
  if (win_part_hooks.menu_render) win_part_hooks.menu_render();
  tcp_after_present();
}
