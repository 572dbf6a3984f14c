// The page table, the dashboard, the game card, the background and the footer.
#pragma once
#include <imgui.h>

#include <cstdint>

#include "model.h"
#include "window.h"

struct LauncherPageRow {
    const char* key;
    uint32_t group;
    uint32_t placement;
    int (*is_visible)(LauncherModel* m);
    // Null draws nothing: the card or page is left out where it would go.
    void (*draw)(LauncherModel* m, const LauncherTheme* t);
};

extern const LauncherPageRow vui_page_table[];
extern float vui_dashboard_window_height;
extern bool vui_game_card_fills_column;
extern bool vui_save_card_fills_column;
extern bool vui_settings_two_columns;

void vui_draw_dashboard(LauncherModel* m, const LauncherTheme* t, int width);
void vui_draw_game_card(LauncherModel* m, const LauncherTheme* t, bool fills_column);
void vui_draw_launcher_footer(LauncherModel* m, const LauncherTheme* t, float height);
void vui_draw_launcher_background(ImVec2 pos, ImVec2 size);
// The text of the disabled PLAY button's tooltip, or null when PLAY is enabled.
const char* vui_play_disabled_reason(LauncherModel* m, char* buf, int size);

// Settings page (page 1): frame, row functions and its cards.
void vui_draw_settings_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_row_label(const char* label, const LauncherTheme* t, float x);
void vui_draw_row_label_aligned(const char* label, const LauncherTheme* t, float control_width);
// The column rule of the settings page for an available width.
bool vui_settings_page_two_columns(float available_width, float gap);
bool vui_display_has_advanced_options(const LauncherModel* m);
bool vui_display_is_extended(const LauncherModel* m);
bool vui_audio_is_extended(const LauncherModel* m);
void vui_draw_display_section(LauncherModel* m, const LauncherTheme* t);
void vui_draw_window_scale_row(LauncherModel* m, const LauncherTheme* t);
void vui_draw_fullscreen_row(LauncherModel* m, const LauncherTheme* t);
void vui_draw_run_ahead_row(LauncherModel* m, const LauncherTheme* t);
void vui_draw_aspect_ratio_row(LauncherModel* m, const LauncherTheme* t);
void vui_draw_graphics_preset(LauncherModel* m, const LauncherTheme* t);
// The presets the graphics preset combo lists, in order; returns the count.
int vui_graphics_preset_entries(const LauncherModel* m, int out[4]);
void vui_draw_shader_selector(LauncherModel* m, const LauncherTheme* t, float x);
void vui_draw_audio_section(LauncherModel* m, const LauncherTheme* t);
void vui_draw_system_section(LauncherModel* m, const LauncherTheme* t);
void vui_draw_bios_row(LauncherModel* m, const LauncherTheme* t);
void vui_draw_input_section(LauncherModel* m, const LauncherTheme* t);
void vui_draw_solar_section(LauncherModel* m, const LauncherTheme* t);
// The full-sun value the SOLAR slider shows.
int vui_solar_full_sun_shown(const LauncherModel* m);
// Page-table drawers of the settings cards.
void vui_page_video_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_audio_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_input_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_system_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_solar_draw(LauncherModel* m, const LauncherTheme* t);
extern char vui_bios_picker_title[160];
// The ROM PATCH section of page 4; nothing unless the game offers patches.
void vui_draw_rom_patch_section(LauncherModel* m, const LauncherTheme* t);
// PLAY: the BIOS prompt, else the ROM patch and then play; a failed patch
// shows page 4.
void vui_play_pressed(LauncherModel* m);
