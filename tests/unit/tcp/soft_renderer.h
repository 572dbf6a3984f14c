// A renderer drawing into memory, standing for the window's: what the "ui"
// screenshots read after a present, with no video driver at all.
#pragma once
#include <SDL.h>

#include "window/window.h"

struct SoftRenderer {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Renderer* saved = nullptr;
  SoftRenderer(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
    saved = win_renderer;
    win_renderer = renderer;
  }
  ~SoftRenderer() {
    win_renderer = saved;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
};
