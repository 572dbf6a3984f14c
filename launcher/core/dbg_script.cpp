#include "dbg_script.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <imgui_impl_opengl3_loader.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <string>

#include "model.h"
#include "ui_probe.h"
#include "window.h"
#include "launcher/input/binding_capture.h"

namespace {

struct Script {
    char text[2048];
    const char* commands[64];
    int count;
    int next;
    int wait;
    bool active;
    // Passes since the last injected input; the script may only end once
    // SDL and the UI library have consumed every injected event.
    int settle;
};
Script g_script;

bool input_drained() {
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return false;
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g && g->InputEventsQueue.Size > 0) return false;
    return true;
}

void mark_input() { g_script.settle = 0; }

// "texts:FILE": what the next frame draws through the probes (texts and
// buttons, with whether each button is enabled), one line each, so that a
// test reads the picture's words without reading pixels.
struct TextsCapture {
    char path[512];
    bool armed;
    std::string lines;
};
TextsCapture g_texts;

void record_probe(int kind, const char* text, const float*, bool enabled) {
    if (kind == VUI_PROBE_BUTTON)
        g_texts.lines += std::string("button: ") + text + (enabled ? " (enabled)\n" : " (disabled)\n");
    else if (kind == VUI_PROBE_TEXT)
        g_texts.lines += std::string("text: ") + text + "\n";
}

// Called after each drawn frame: the frame after the command was recorded.
void finish_texts_capture() {
    if (!g_texts.armed) return;
    g_texts.armed = false;
    vui_ui_probe = nullptr;
    FILE* f = std::fopen(g_texts.path, "w");
    bool ok = f && std::fwrite(g_texts.lines.data(), 1, g_texts.lines.size(), f) == g_texts.lines.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    std::fprintf(stderr, "[dbg] texts %s -> %s\n", ok ? "" : "FAILED", g_texts.path);
}

void push_mouse(LauncherWindow* w, int x, int y) {
    Uint32 id = SDL_GetWindowID(w->sdl_window);
    SDL_WarpMouseInWindow(w->sdl_window, x, y);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    mark_input();
}

}  // namespace

void vui_dbg_cut_utf8(const char* text, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    out[0] = 0;
    if (!text) return;
    size_t n = std::strlen(text);
    if (n > out_size - 1) {
        n = out_size - 1;
        // Step back over continuation bytes to the start of the cut sequence,
        // and drop that sequence too when it does not fit whole.
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        n = start;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

int vui_dbg_script_parse(const char* text) {
    std::memset(&g_script, 0, sizeof g_script);
    if (!text || !*text) return 0;
    std::strncpy(g_script.text, text, sizeof g_script.text - 1);
    char* p = g_script.text;
    while (p) {
        char* semi = std::strchr(p, ';');
        if (semi) *semi = 0;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p && g_script.count < 64) g_script.commands[g_script.count++] = p;
        p = semi ? semi + 1 : nullptr;
    }
    g_script.active = g_script.count > 0;
    return g_script.count;
}

bool vui_dbg_script_active() { return g_script.active; }

void vui_dbg_script_load() {
    // The launcher opens again when the game it started could not start;
    // the first script (which may well press PLAY) must not run again, or a
    // scripted run would go round for ever.
    static bool opened_before = false;
    const char* s = std::getenv(opened_before ? "QEL_SCRIPT_REOPENED" : "QEL_SCRIPT");
    opened_before = true;
    std::memset(&g_script, 0, sizeof g_script);
    if (!s || !*s) return;
    int n = vui_dbg_script_parse(s);
    if (n > 0) std::fprintf(stderr, "[dbg] script: %d commands\n", n);
}

void vui_dbg_push_key(LauncherWindow* w, int32_t key) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = (w && w->sdl_window) ? SDL_GetWindowID(w->sdl_window) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    mark_input();
}

bool vui_dbg_screenshot(const char* path, int width, int height) {
    if (width <= 0 || height <= 0 || !path) return false;
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        unsigned char* dst = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &len);
    bool ok = false;
    if (png) {
        if (FILE* f = std::fopen(path, "wb")) {
            ok = std::fwrite(png, 1, size_t(len), f) == size_t(len);
            ok = (std::fclose(f) == 0) && ok;
        }
        STBIW_FREE(png);
    }
    if (ok) std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

bool vui_dbg_script_step(LauncherWindow* w, LauncherModel* m) {
    Script& s = g_script;
    finish_texts_capture();
    if (!s.active || (m && m->action != VUI_ACTION_NONE)) return false;
    ++s.settle;
    if (s.wait > 0) {
        --s.wait;
        return false;
    }
    if (s.next >= s.count) {
        // Give injected input two full passes after the queues empty, so a
        // click pushed by the last command reaches the UI before the end.
        if (!input_drained()) s.settle = 0;
        return s.settle > 2;
    }
    const char* c = s.commands[s.next];
    if (!m) {
        static const char* const allowed[] = {"size:", "click:", "key:", "text:", "wait:", "shot:", "texts:"};
        bool ok = std::strcmp(c, "quit") == 0;
        for (const char* a : allowed) ok |= std::strncmp(c, a, std::strlen(a)) == 0;
        if (!ok) return false;
    }
    ++s.next;
    if (std::strncmp(c, "view:", 5) == 0) {
        const char* n = c + 5;
        struct { const char* name; int page; } views[] = {
            {"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"assist_tools", 5},
            {"credits", 6},   {"netplay_mode", 8}, {"netplay", 3}, {"lobby", 7}};
        for (auto& v : views)
            if (std::strcmp(n, v.name) == 0) {
                if (v.page == 3) m->lobby_connect_started = 0;
                vui_set_page(m, v.page);
            }
    } else if (std::strncmp(c, "player:", 7) == 0) {
        m->config_player = vui_clamp_int(std::atoi(c + 7), 0, 7);
    } else if (std::strncmp(c, "capbtn:", 7) == 0) {
        vui_begin_key_capture(m, std::atoi(c + 7));
    } else if (std::strncmp(c, "caphk:", 6) == 0) {
        vui_begin_hotkey_capture(m, std::atoi(c + 6));
    } else if (std::strncmp(c, "size:", 5) == 0) {
        int a = 0, b = 0;
        if (std::sscanf(c + 5, "%dx%d", &a, &b) == 2 && a > 0 && b > 0 && w && w->sdl_window) {
            SDL_SetWindowSize(w->sdl_window, a, b);
            vui_window_refresh_metrics(w);
        }
    } else if (std::strncmp(c, "click:", 6) == 0) {
        float x = 0, y = 0;
        if (std::sscanf(c + 6, "%f,%f", &x, &y) == 2 && w && w->sdl_window) push_mouse(w, int(x), int(y));
    } else if (std::strncmp(c, "key:", 4) == 0) {
        const char* n = c + 4;
        SDL_Keycode k = std::strcmp(n, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(n);
        if (k == SDLK_UNKNOWN) std::fprintf(stderr, "[dbg] unknown key: %s\n", n);
        else vui_dbg_push_key(w, k);
    } else if (std::strncmp(c, "text:", 5) == 0) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        e.text.windowID = (w && w->sdl_window) ? SDL_GetWindowID(w->sdl_window) : 0;
        vui_dbg_cut_utf8(c + 5, e.text.text, sizeof e.text.text);
        SDL_PushEvent(&e);
        mark_input();
    } else if (std::strncmp(c, "wait:", 5) == 0) {
        s.wait = std::atoi(c + 5);
    } else if (std::strncmp(c, "texts:", 6) == 0) {
        std::snprintf(g_texts.path, sizeof g_texts.path, "%s", c + 6);
        g_texts.lines.clear();
        g_texts.armed = true;
        vui_ui_probe = record_probe;
    } else if (std::strncmp(c, "shot:", 5) == 0) {
        if (w) vui_dbg_screenshot(c + 5, w->drawable_width, w->drawable_height);
    } else if (std::strcmp(c, "quit") == 0) {
        // Hold the quit until input pushed by earlier commands has been seen.
        if (!input_drained()) s.settle = 0;
        if (s.settle <= 2) {
            --s.next;
            return false;
        }
        return true;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return false;
}
