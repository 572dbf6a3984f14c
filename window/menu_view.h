// Draws the in-game menu with Dear ImGui: a centred panel over the game and a
// status box at the top that shows even while the menu is closed. Mouse
// clicks and hovering become the same model operations as navigation codes.
// Called once per presented frame inside an ImGui frame, main thread only.
#pragma once
#include <cstddef>

#include "window/menu_model.h"

struct RuntimeMenuTheme {
  float window_bg[4];
  float panel_bg[4];
  float row_hover[4];
  float button[4];
  float row_selected[4];
  float border[4];
  float active[4];
  float accent[4];
  float text[4];
  float dim_text[4];
  float spacing;
  float text_inset;
  float window_padding;
  float frame_rounding;
  float window_rounding;
  float row_height;
};

RuntimeMenuTheme vui_runtime_menu_theme(const char* console_id);
RuntimeMenuTheme vui_default_runtime_menu_theme();
// The value text of a row (a buffer of 128 is enough).
void vui_format_menu_item_value(const RuntimeMenu* menu, const RuntimeMenuItem* item, char* buf, size_t size);

// These need a current ImGui context and run inside its frame.
void vui_draw_runtime_menu(RuntimeMenu* menu);
void vui_draw_runtime_menu_items(RuntimeMenu* menu, const RuntimeMenuTheme* theme, bool large);
void vui_draw_runtime_menu_toast(RuntimeMenu* menu, const RuntimeMenuTheme* theme);
void vui_push_runtime_menu_style(const RuntimeMenuTheme* theme, bool large, float opacity);
