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
    // Null for cards and pages whose drawers are not part of this build.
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
// The ROM PATCH section of page 4; nothing unless the game offers patches.
void vui_draw_rom_patch_section(LauncherModel* m, const LauncherTheme* t);
// PLAY: the BIOS prompt, else the ROM patch and then play; a failed patch
// shows page 4.
void vui_play_pressed(LauncherModel* m);
