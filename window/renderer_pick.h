// Which SDL renderer draws the game window. An accelerated renderer is the
// right choice on a graphics card, but when OpenGL itself is a software
// rasteriser (Mesa's llvmpipe on a machine without a GPU, a virtual X server)
// every frame is scaled and filled by a shader compiled for the CPU and then
// copied to the X server: several times the cost of SDL's own software
// renderer, which scales the picture with plain copies into the window's
// shared-memory image. On integer scales both give the same pixels.
// KESTRUNE_RENDERER overrides the choice: "software" or "accelerated".
#pragma once

enum WinRendererKind { WIN_RENDERER_ACCELERATED, WIN_RENDERER_SOFTWARE };

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU.
bool win_gl_is_software(const char* gl_renderer);

// The renderer for the window: `override_text` is KESTRUNE_RENDERER (null when
// unset), `backend` the name of the accelerated SDL renderer that could be
// made (null when none) and `gl_renderer` its OpenGL renderer string (null
// when it is not an OpenGL one).
WinRendererKind win_renderer_pick(const char* override_text, const char* backend, const char* gl_renderer);
