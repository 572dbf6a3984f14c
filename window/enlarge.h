// The picture enlarged by a whole factor straight into a 32-bit window
// surface, the bars around it black: what clearing the renderer and copying
// the texture with nearest sampling give at a whole scale, where every
// picture pixel becomes a k x k block and no sampling position falls on a
// texel edge, written row by row with plain copies instead of a general
// scaler that converts pixel formats one pixel at a time.
#pragma once
#include <cstdint>

struct WinEnlargeTarget {
  uint32_t* pixels;  // the surface's first pixel
  int width, height;
  int pitch;         // bytes from one row to the next
  uint32_t black;    // opaque black in the surface's format
};

// Writes the w x h picture (0xAARRGGBB, opaque) k times enlarged with its
// top-left corner at (x, y) of the target, clipped to it, and black
// everywhere else. Each written pixel keeps the picture's red, green and blue
// and takes the alpha bits of `black`. False (nothing written) when k < 1.
bool win_enlarge(const WinEnlargeTarget& target, const uint32_t* picture, int w, int h, int k, int x, int y);
