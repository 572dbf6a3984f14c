#include <gtest/gtest.h>

#include "window/renderer_pick.h"

namespace {

struct PickCase {
  const char* what;
  const char* override_text;
  const char* backend;
  const char* gl_renderer;
  WinRendererKind want;
};

// A graphics card keeps the accelerated renderer; a CPU rasteriser behind
// OpenGL, or no accelerated renderer at all, gives the software one; the
// override wins either way, except that "accelerated" cannot conjure up an
// accelerated renderer that could not be made.
TEST(WinRendererPick, SoftwareOnlyWhenGlRunsOnTheCpuOrWhenAsked) {
  const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const PickCase cases[] = {
      {"Mesa llvmpipe", nullptr, "opengl", llvmpipe, WIN_RENDERER_SOFTWARE},
      {"llvmpipe behind GLES", nullptr, "opengles2", llvmpipe, WIN_RENDERER_SOFTWARE},
      {"Mesa softpipe", nullptr, "opengl", "softpipe", WIN_RENDERER_SOFTWARE},
      {"old Mesa swrast", nullptr, "opengl", "Software Rasterizer", WIN_RENDERER_SOFTWARE},
      {"zink over lavapipe", nullptr, "opengl", "zink (llvmpipe (LLVM 15.0.6, 256 bits))", WIN_RENDERER_SOFTWARE},
      {"Windows' GDI fallback", nullptr, "opengl", "GDI Generic", WIN_RENDERER_SOFTWARE},
      {"Apple's software renderer", nullptr, "opengl", "Apple Software Renderer", WIN_RENDERER_SOFTWARE},
      {"Intel GPU", nullptr, "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", WIN_RENDERER_ACCELERATED},
      {"AMD GPU", nullptr, "opengl", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)",
       WIN_RENDERER_ACCELERATED},
      {"NVIDIA GPU", nullptr, "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", WIN_RENDERER_ACCELERATED},
      {"virgl in a VM", nullptr, "opengl", "virgl (AMD Radeon RX 6600)", WIN_RENDERER_ACCELERATED},
      {"Direct3D, no GL string", nullptr, "direct3d11", nullptr, WIN_RENDERER_ACCELERATED},
      {"no accelerated renderer", nullptr, nullptr, nullptr, WIN_RENDERER_SOFTWARE},
      {"forced software on a GPU", "software", "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", WIN_RENDERER_SOFTWARE},
      {"forced software, any case", "SOFTWARE", "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", WIN_RENDERER_SOFTWARE},
      {"forced accelerated on llvmpipe", "accelerated", "opengl", llvmpipe, WIN_RENDERER_ACCELERATED},
      {"forced accelerated, none to be had", "accelerated", nullptr, nullptr, WIN_RENDERER_SOFTWARE},
      {"unknown override: automatic", "fast", "opengl", llvmpipe, WIN_RENDERER_SOFTWARE},
      {"empty override: automatic", "", "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", WIN_RENDERER_ACCELERATED},
  };
  for (const PickCase& c : cases)
    EXPECT_EQ(win_renderer_pick(c.override_text, c.backend, c.gl_renderer), c.want) << c.what;
}

}  // namespace
