// Widgets shared by the launcher pages.
#pragma once
#include <imgui.h>

#include <cstddef>

#include "window.h"

struct LauncherModel;
struct LauncherPageRow;

bool vui_draw_card_button(const char* id, const char* text, ImVec2 size, bool enabled, bool play_icon);
void vui_draw_soft_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, const float* colour, float factor,
                          int layers);
void vui_draw_spaced_heading(const char* text);
void vui_draw_boxart(const LauncherTexture* tex, float height, float max_width);
void vui_draw_image_fit(const LauncherTexture* tex, float width, float height);
void vui_draw_verdict_icon(bool ok, const LauncherTheme* t);
// Left-elides text to fit a width, dropping whole UTF-8 sequences from the left.
// measure(text) gives a text's width; null uses the UI library's current font.
char* vui_fit_text_left_ellipsis(const char* text, float width, char* out, size_t out_size,
                                 float (*measure)(const char*) = nullptr);
const LauncherPageRow* vui_find_dashboard_page(const char* const* allowed, const char* key, LauncherModel* m);
ImU32 vui_color_with_alpha(const float* colour, float factor);
char* vui_string_to_lower(char* s);
// A dropdown whose list starts at its first item: the list keeps the
// panels' side padding but only a small margin above and below, where the
// UI library would give it a whole window padding.
bool vui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
// Box-art placement for a texture size: drawn width and height and the cursor shift.
void vui_boxart_layout(int tex_w, int tex_h, float height, float max_width, float* w, float* h, float* shift);
