// The launcher's own SDL2 window with an OpenGL 3.3 core context, pictures
// turned into textures, the colour theme and the font atlas.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

struct LauncherWindow {
    SDL_Window* sdl_window;
    void* gl_context;
    int32_t logical_width;
    int32_t logical_height;
    int32_t drawable_width;
    int32_t drawable_height;
    float dpi_scale;
    float coord_scale;
    bool reveal_pending;  // opened hidden; shown by vui_window_reveal
};

struct LauncherTexture {
    uint32_t gl_name;
    int32_t width;
    int32_t height;
};

struct LauncherTheme {
    float bg[4], bg_mid[4], panel[4], panel_raised[4], control[4], control_hover[4], border[4], accent[4],
        accent_deep[4], on_accent[4], heading[4], text[4], text_muted[4], ok[4], warn[4], focus[4], scanline[4];
    float space_xs, space_s, space_m, space_l;
    float rounding_control, rounding_panel;
    float font_size;
    float focus_width;
    int32_t scanlines;
};

bool vui_window_open(LauncherWindow* w, const char* title, int width, int height);
void vui_window_refresh_metrics(LauncherWindow* w);
void vui_window_apply_size(LauncherWindow* w, int logical_width, int logical_height);
// Shows the window opened hidden by vui_window_open, once its first picture
// is about to be presented; nothing for a window already shown or one a test
// keeps hidden.
void vui_window_reveal(LauncherWindow* w);
void vui_window_swap(LauncherWindow* w);
void vui_window_close(LauncherWindow* w);
void vui_window_set_icon(LauncherWindow* w, const char* image_path);
void vui_set_quit_sdl_on_close(bool on);
bool vui_quit_sdl_on_close();
void vui_window_fit_request(int* width, int* height);
void vui_window_place(SDL_Window* win, const int bounds[4], int width, int height, int top, int left, int bottom,
                      int right);

unsigned char* vui_image_load_rgba(const char* path, int* width, int* height);
void vui_image_free(unsigned char* pixels);
// Makes every pixel within the tolerance of the top-left colour transparent.
void vui_image_color_key(unsigned char* rgba, int width, int height, int tolerance);
LauncherTexture vui_texture_create(const char* path, int tolerance);
LauncherTexture vui_texture_load(const char* path);
LauncherTexture vui_texture_load_keyed(const char* path, int tolerance);
void vui_texture_release(LauncherTexture* t);

LauncherTheme* vui_launcher_theme_default(LauncherTheme* t);
LauncherTheme* vui_launcher_theme_for_console(LauncherTheme* t, const char* console_id);
// The theme the widgets draw with; set by the back-end loop for its window.
const LauncherTheme* vui_current_theme();
void vui_set_current_theme(const LauncherTheme* t);

void vui_build_fonts_and_style(const LauncherTheme* t, float dpi_scale, const char* base_font_path,
                               const char* cjk_font_path, const char* symbols_font_path,
                               const char* emoji_outline_font_path);
// The fonts of the first picture: the base font and the symbols alone. The
// Japanese font, the outline emoji font and the colour emoji cost most of
// the launcher's start-up; until the complete build above follows, their
// glyphs are missing and emoji are drawn as plain text.
void vui_build_first_fonts_and_style(const LauncherTheme* t, float dpi_scale, const char* base_font_path,
                                     const char* symbols_font_path);
void vui_add_font_if_present(const char* path, float size, float density, const uint32_t* glyph_ranges);
std::string vui_asset_path(const char* path);
