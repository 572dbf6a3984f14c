// The picture enlarged straight into a 32-bit window surface, the bars
// around it black: what clearing the renderer and copying the texture with
// nearest sampling give, written row by row with plain copies instead of a
// general scaler that converts pixel formats one pixel at a time. Each
// output pixel shows the picture pixel under its centre, the rule of a GPU's
// nearest sampling; at a whole scale every picture pixel becomes a k x k
// block and no centre lies on a pixel edge, so any nearest scaler agrees.
#pragma once
#include <cstdint>

struct WinEnlargeTarget {
  uint32_t* pixels;  // the surface's first pixel
  int width, height;
  int pitch;         // bytes from one row to the next
  uint32_t black;    // opaque black in the surface's format
};

// Writes the w x h picture (0xAARRGGBB, opaque) enlarged by `scale` into the
// whole-pixel area of floor(w * scale) x floor(h * scale) pixels whose
// top-left corner is (x, y) of the target, clipped to it, and black
// everywhere else. Each written pixel keeps the picture's red, green and blue
// and takes the alpha bits of `black`. False (nothing written) when the
// scale is not positive.
bool win_enlarge(const WinEnlargeTarget& target, const uint32_t* picture, int w, int h, double scale, int x, int y);
