// One launcher run: window, model, loop, result.
#pragma once
#include <cstdint>

#include "descriptor.h"
#include "model.h"
#include "window.h"

int run_window(const char* title, LauncherSettings* settings, const ConsoleDescriptor* d, const char* content_path,
               char* result_path, int result_size);
void vui_set_embedded(bool embedded);
const char* vui_ui_text(const char* text);
// Sees every label vui_ui_text hands out (null: none); tests read pages with it.
void vui_set_ui_text_observer(void (*fn)(const char*));
int vui_parse_window_dimension(const char* text);
int vui_run_launcher_backend(LauncherWindow* w, LauncherModel* m, const LauncherTheme* t);
void vui_draw_launcher_frame(LauncherModel* m, const LauncherTheme* t, int logical_width, int logical_height);
// The SDL event type a host pushes to close the launcher. SDL hands out user
// event numbers at run time, so the type is registered on first use.
uint32_t vui_close_event_type();
// Path of launcher-window.ini for a settings path; false when there is none.
bool vui_window_ini_path(const char* config_path, char* out, int size);
bool vui_read_window_ini(const char* path, int* width, int* height);
bool vui_write_window_ini(const char* path, int width, int height);

// Pictures the frame and pages draw, loaded by the back-end loop.
struct LauncherTextures {
    LauncherTexture boxart, pad, pad_analog, pad_digital, brand, wordmark;
    LauncherTexture verdict_ok, verdict_warn, verdict_bad, verdict_none, memcard;
    LauncherTexture cart[5], tpak;  // empty, red, blue, yellow, green; loaded with accessory ports
    bool brand_is_default;
};
const LauncherTextures* vui_textures();
