#include "window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot_timing.h"
#include "note.h"
#include "platform/display.h"
#include "imgui_compat.h"

// The loader bundled with the OpenGL back end resolves the few GL entry points
// the texture code needs.
#include <imgui_impl_opengl3_loader.h>
#ifndef GL_TEXTURE_WRAP_S
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_UNPACK_ALIGNMENT
#define GL_UNPACK_ALIGNMENT 0x0CF5
#endif

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace {
bool g_quit_sdl_on_close = true;
const LauncherTheme* g_current_theme = nullptr;

float env_force_scale(bool* forced) {
    const char* v = std::getenv("QEL_FORCE_SCALE");
    if (forced) *forced = false;
    if (!v || !*v) return 0.0f;
    char* end = nullptr;
    float f = std::strtof(v, &end);
    if (end == v) return 0.0f;
    if (f > 1.0f && f <= 4.0f) {
        if (forced) *forced = true;
        return f;
    }
    return 0.0f;
}

bool env_usable_bounds(int* w, int* h) {
    const char* v = std::getenv("QEL_FORCE_USABLE_BOUNDS");
    int a = 0, b = 0;
    if (v && std::sscanf(v, "%dx%d", &a, &b) == 2 && a > 0 && b > 0) {
        *w = a;
        *h = b;
        return true;
    }
    return false;
}
}  // namespace

void vui_set_quit_sdl_on_close(bool on) { g_quit_sdl_on_close = on; }
bool vui_quit_sdl_on_close() { return g_quit_sdl_on_close; }
const LauncherTheme* vui_current_theme() { return g_current_theme; }
void vui_set_current_theme(const LauncherTheme* t) { g_current_theme = t; }

void vui_window_fit_request(int* width, int* height) {
    if (!width || !height || *width <= 0 || *height <= 0) return;
    int bw = 0, bh = 0;
    if (!env_usable_bounds(&bw, &bh)) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return;
        bw = r.w;
        bh = r.h;
    }
    // The same margin vui_window_apply_size keeps (16 on each side): a
    // window made smaller than that resize gives it is resized right after
    // it appears, and its first pictures go to the old, smaller surface.
    int aw = bw - 32, ah = bh - 32;
    if (aw <= 0 || ah <= 0) return;
    if (*width <= aw && *height <= ah) return;
    float s = std::fmin(float(aw) / float(*width), float(ah) / float(*height));
    if (!(s > 0.0f && s < 1.0f)) return;
    int nw = int(float(*width) * s), nh = int(float(*height) * s);
    if (nw < 820 && aw >= 820) nw = 820;
    if (nh < 600 && ah >= 600) nh = 600;
    if (nw > aw) nw = aw;
    if (nh > ah) nh = ah;
    if (nw > 0) *width = nw;
    if (nh > 0) *height = nh;
}

void vui_window_refresh_metrics(LauncherWindow* w) {
    if (!w || !w->sdl_window) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w->sdl_window, &ww, &wh);
    SDL_GL_GetDrawableSize(w->sdl_window, &dw, &dh);
    w->drawable_width = dw;
    w->drawable_height = dh;
    float s = 1.0f;
    if (ww > 0) s = dw > 0 ? float(dw) / float(ww) : 1.0f;
    if (!(s > 1.001f)) {
        float hdpi = 0.0f;
        int display = SDL_GetWindowDisplayIndex(w->sdl_window);
        if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &hdpi, nullptr) == 0 && hdpi > 0.0f)
            s = std::fmax(s, hdpi / 96.0f);
    }
    if (s <= 0.0f) s = 1.0f;
    bool forced = false;
    float f = env_force_scale(&forced);
    if (forced) s = f;
    w->logical_width = ww;
    w->logical_height = wh;
    w->coord_scale = 1.0f;
    w->dpi_scale = s;
    if (s > 1.0f && ww > 0 && (dw == ww || forced)) {
        w->logical_width = int(float(dw) / s);
        w->logical_height = int(float(dh) / s);
        if (w->logical_width > 0) w->coord_scale = float(ww) / float(w->logical_width);
    }
}

void vui_window_place(SDL_Window* win, const int b[4], int width, int height, int top, int left, int bottom,
                      int right) {
    if (!win) return;
    SDL_SetWindowSize(win, width, height);
    int x = b[0] + left + std::max(0, (b[2] - width - left - right) / 2);
    int y = b[1] + top + std::max(0, (b[3] - height - top - bottom) / 2);
    SDL_SetWindowPosition(win, x, y);
}

void vui_window_apply_size(LauncherWindow* w, int lw, int lh) {
    if (!w || !w->sdl_window) return;
    float k = w->coord_scale > 0.0f ? w->coord_scale : 1.0f;
    int tw = int(float(lw) * k), th = int(float(lh) * k);
    int b[4] = {0, 0, 0, 0};
    int fw = 0, fh = 0;
    if (env_usable_bounds(&fw, &fh)) {
        b[2] = fw;
        b[3] = fh;
    } else {
        SDL_Rect r;
        int display = SDL_GetWindowDisplayIndex(w->sdl_window);
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) {
            if (k != 1.0f) {
                SDL_SetWindowSize(w->sdl_window, tw, th);
                SDL_SetWindowPosition(w->sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                vui_window_refresh_metrics(w);
            }
            return;
        }
        b[0] = r.x; b[1] = r.y; b[2] = r.w; b[3] = r.h;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w->sdl_window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int m = 2 * int(16.0f * k);
    int aw = b[2] - m - left - right, ah = b[3] - m - top - bottom;
    if (aw <= 0 || ah <= 0 || (tw <= aw && th <= ah)) {
        vui_window_place(w->sdl_window, b, tw, th, top, left, bottom, right);
    } else {
        vui_window_place(w->sdl_window, b, std::min(tw, aw), std::min(th, ah), top, left, bottom, right);
        SDL_MaximizeWindow(w->sdl_window);
    }
    vui_window_refresh_metrics(w);
}

bool vui_window_open(LauncherWindow* w, const char* title, int width, int height) {
    if (!w) return false;
    std::memset(w, 0, sizeof *w);
    vui_boot_mark("vui:platform_open:begin");
    SDL_SetMainReady();
    SDL_SetHintWithPriority(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2", SDL_HINT_NORMAL);
    SDL_SetHintWithPriority(SDL_HINT_WINDOWS_DPI_SCALING, "0", SDL_HINT_NORMAL);
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drawing into memory: a launcher
    // there could never be clicked and would never end.
    if (plat_display_missing(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
        std::fprintf(stderr, "%s\n", plat_no_display_message);
        SDL_Quit();
        return false;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    vui_note("[launcher] SDL runtime %u.%u.%u (%s)", v.major, v.minor, v.patch, SDL_GetRevision());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    int cw = width, ch = height;
    vui_window_fit_request(&cw, &ch);
    bool forced = false;
    float f = env_force_scale(&forced);
    if (forced) {
        cw = int(float(width) * f);
        ch = int(float(height) * f);
    }
    // The window stays hidden until its first picture is ready
    // (vui_window_reveal): shown at once, it was an empty black window for
    // as long as the GL set-up, the fonts and the first layout took, seconds
    // on a software rasteriser. It also takes its final size (the fitted
    // request keeps the proportions, vui_window_apply_size the margins)
    // before its GL surface exists: a surface made at the creation size
    // presented the first pictures at that size, cut off or displaced from
    // the layout, with the buttons on the screen away from where clicks
    // find them.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    bool hidden = std::getenv("QEL_SCRIPT") && std::getenv("QEL_TEST_HIDDEN");
    w->sdl_window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw,
                                     ch, flags);
    if (!w->sdl_window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        if (g_quit_sdl_on_close) SDL_Quit();
        return false;
    }
    vui_window_refresh_metrics(w);
    vui_window_apply_size(w, width, height);
    w->gl_context = SDL_GL_CreateContext(w->sdl_window);
    if (!w->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(w->sdl_window);
        w->sdl_window = nullptr;
        if (g_quit_sdl_on_close) SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(w->sdl_window, w->gl_context);
    SDL_GL_SetSwapInterval(1);
    vui_window_refresh_metrics(w);
    w->reveal_pending = !hidden;
    vui_boot_mark("vui:platform_open:window+gl_ready");
    return true;
}

void vui_window_reveal(LauncherWindow* w) {
    if (!w || !w->sdl_window || !w->reveal_pending) return;
    w->reveal_pending = false;
    // SDL waits for the window to be mapped: the swap that follows is shown.
    SDL_ShowWindow(w->sdl_window);
    SDL_RaiseWindow(w->sdl_window);
    vui_window_refresh_metrics(w);
}

void vui_window_swap(LauncherWindow* w) {
    if (w && w->sdl_window) SDL_GL_SwapWindow(w->sdl_window);
}

void vui_window_close(LauncherWindow* w) {
    if (!w) return;
    if (w->gl_context) SDL_GL_DeleteContext(w->gl_context);
    if (w->sdl_window) SDL_DestroyWindow(w->sdl_window);
    w->gl_context = nullptr;
    w->sdl_window = nullptr;
    SDL_GL_ResetAttributes();
    if (g_quit_sdl_on_close) SDL_Quit();
}

unsigned char* vui_image_load_rgba(const char* path, int* width, int* height) {
    int w = 0, h = 0, n = 0;
    if (!path || !*path) return nullptr;
    unsigned char* px = stbi_load(path, &w, &h, &n, 4);
    if (width) *width = px ? w : 0;
    if (height) *height = px ? h : 0;
    return px;
}

void vui_image_free(unsigned char* pixels) { stbi_image_free(pixels); }

void vui_window_set_icon(LauncherWindow* w, const char* image_path) {
    if (!w || !w->sdl_window || !image_path || !*image_path) return;
    int iw = 0, ih = 0;
    unsigned char* px = vui_image_load_rgba(image_path, &iw, &ih);
    if (!px) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(px, iw, ih, 32, iw * 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (s) {
        SDL_SetWindowIcon(w->sdl_window, s);
        SDL_FreeSurface(s);
    }
    vui_image_free(px);
}

void vui_image_color_key(unsigned char* px, int w, int h, int tol) {
    if (!px || w <= 0 || h <= 0 || tol < 0) return;
    int kr = px[0], kg = px[1], kb = px[2];
    for (long i = 0; i < long(w) * h; ++i) {
        unsigned char* p = px + i * 4;
        if (std::abs(p[0] - kr) <= tol && std::abs(p[1] - kg) <= tol && std::abs(p[2] - kb) <= tol) p[3] = 0;
    }
}

LauncherTexture vui_texture_create(const char* path, int tolerance) {
    LauncherTexture t{0, 0, 0};
    int w = 0, h = 0;
    unsigned char* px = vui_image_load_rgba(path, &w, &h);
    if (!px) return t;
    if (tolerance >= 0) vui_image_color_key(px, w, h, tolerance);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    vui_image_free(px);
    t.gl_name = name;
    t.width = w;
    t.height = h;
    return t;
}

LauncherTexture vui_texture_load(const char* path) { return vui_texture_create(path, -1); }
LauncherTexture vui_texture_load_keyed(const char* path, int tolerance) {
    return vui_texture_create(path, tolerance < 0 ? 0 : tolerance);
}

void vui_texture_release(LauncherTexture* t) {
    if (!t) return;
    if (t->gl_name) {
        GLuint n = t->gl_name;
        glDeleteTextures(1, &n);
    }
    t->gl_name = 0;
}

std::string vui_asset_path(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    bool drive = p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
                 p[2] == '/';
    if ((!p.empty() && p[0] == '/') || drive) return p;
    std::string base;
    if (char* b = SDL_GetBasePath()) {
        base = b;
        SDL_free(b);
    }
    for (char& c : base)
        if (c == '\\') c = '/';
    if (!base.empty() && base.back() != '/' && !p.empty()) base += '/';
    return base + p;
}
