// The floor under the game window's CPU share: an SDL window set up as the
// game window sets itself up (accelerated renderer, a 256x240 streaming
// ARGB picture copied without blending to a window three times its size
// through the renderer's logical size, cleared and presented) showing a
// picture that changes every frame, at the NTSC frame rate, with nothing
// else to do: no machine, no sound, no menu, no automation, and a plain
// sleep to each deadline. What it costs is the video driver's alone.
// The renderer is the game window's accelerated one, or with "software" the
// one the game window takes when OpenGL is a software rasteriser (SDL's
// software renderer drawing into the window's own surface), copying the
// picture through SDL's scaler; "direct" is that renderer with the picture
// written straight into the window's surface, as the game window writes it.
// Runs until killed, or for the seconds given.
// Usage: present_floor [seconds] [scale] [accelerated|software|direct]
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "window/enlarge.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 0.0;
  const int scale = argc > 2 ? atoi(argv[2]) : 3;
  const bool direct = argc > 3 && strcmp(argv[3], "direct") == 0;
  const bool software = direct || (argc > 3 && strcmp(argv[3], "software") == 0);
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "present_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("present floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 256 * scale,
                                        240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) : nullptr;
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 240) : nullptr;
  if (!texture) {
    fprintf(stderr, "present_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderSetLogicalSize(renderer, 256, 240);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  printf("present_floor: renderer %s, window %dx%d\n", info.name ? info.name : "unknown", 256 * scale, 240 * scale);
  fflush(stdout);

  std::vector<uint32_t> pixels(256 * 240);
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t period = uint64_t(0.016639267339780495 * double(freq));
  const uint64_t start = SDL_GetPerformanceCounter();
  uint64_t deadline = start;
  for (long frame = 0;; frame++) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) return 0;
    for (int y = 0; y < 240; y++)  // a picture scrolling by a pixel a frame
      for (int x = 0; x < 256; x++)
        pixels[y * 256 + x] = 0xFF000000u | uint32_t(((x + frame) ^ y) & 0xFF) * 0x010101u;
    SDL_Surface* surface = direct ? SDL_GetWindowSurface(window) : nullptr;
    if (surface && surface->format->BytesPerPixel == 4) {
      float k = 1;
      int x = 0, y = 0;
      SDL_RenderGetScale(renderer, &k, nullptr);
      SDL_RenderLogicalToWindow(renderer, 0, 0, &x, &y);
      const WinEnlargeTarget target{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                                    SDL_MapRGBA(surface->format, 0, 0, 0, 255)};
      win_enlarge(target, pixels.data(), 256, 240, k, x, y);
    } else {
      SDL_UpdateTexture(texture, nullptr, pixels.data(), 256 * 4);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_Rect dst{0, 0, 256, 240};
      SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
    deadline += period;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (seconds > 0 && double(now - start) >= seconds * double(freq)) break;
    if (deadline > now) plat_sleep_ns(uint64_t((unsigned __int128)(deadline - now) * 1000000000u / freq));
    else deadline = now;
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
