// The controller configuration page (page 2) with its bindings tables and
// Auto Map, the dashboard's controller card, and the shortcut tables of the
// controller page and the Assist Tools page (page 5), with HOTKEYS.
#pragma once
#include <imgui.h>

#include <cstdint>

#include "model.h"
#include "window.h"

// Auto Map of the generic bindings table: the step (-1 idle) and the player
// it runs for (-1 none). The launcher loop keeps gamepad navigation off
// while a step runs.
extern int32_t vui_auto_map_step;
extern int32_t vui_auto_map_player;
// The player the dashboard's controller card shows.
extern int32_t vui_dashboard_player_tab;

// Page 2 and its parts.
void vui_draw_controller_config_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_shortcut_binds_table(LauncherModel* m, const LauncherTheme* t);
void vui_draw_input_source_list(LauncherModel* m, int player);
void vui_draw_pak_kind_combo(LauncherModel* m, int player, float width);
void vui_draw_binding_tables(LauncherModel* m, const LauncherTheme* t);

// The dashboard's controller card.
void vui_draw_controller_card(LauncherModel* m, const LauncherTheme* t);
void vui_draw_player_tabs(LauncherModel* m, const LauncherTheme* t, int count);
void vui_draw_player_card(LauncherModel* m, const LauncherTheme* t, int player, float width);
void vui_draw_controller_type_buttons(LauncherModel* m, const LauncherTheme* t, int player, float width);

// HOTKEYS, the Assist Tools page and the pieces both shortcut tables share.
void vui_draw_hotkeys_section(LauncherModel* m, const LauncherTheme* t);
void vui_draw_assist_tools_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_assist_shortcut_table(LauncherModel* m, const LauncherTheme* t, const char* table_id, int row_limit,
                                    bool show_reset);
bool vui_shortcuts_show_pad_column(const LauncherModel* m);
void vui_draw_shortcut_chord_hint(LauncherModel* m, const LauncherTheme* t);

// Page-table drawers.
void vui_page_controller_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_controller_config_draw(LauncherModel* m, const LauncherTheme* t);
void vui_page_hotkeys_draw(LauncherModel* m, const LauncherTheme* t);

// Rules of the pages, apart from the UI library.
// Index in vui_launcher_pads of the pad a gamepad player holds: the listed
// pad with the player's instance id, else the first listed pad with its
// GUID. -1 when the player has none or its pad is not plugged in.
int vui_player_listed_pad(const LauncherModel* m, int player);
// A keyboard player, or a gamepad player whose pad is plugged in.
bool vui_player_is_connected(const LauncherModel* m, int player);
// Ties a gamepad player to the instance id its pad has now: SDL hands a
// replugged pad a new id, and the release waits watch the id.
void vui_refresh_player_pad(LauncherModel* m, int player);
// The deadzone slider's top for a value: 50, or 100 above 50.
int vui_deadzone_slider_max(int value);
// Which hotkeys HOTKEYS lists (bit i = hotkey i).
uint32_t vui_hotkeys_visible_mask(const LauncherModel* m);
// Size of the pad picture in its 120 x 78 box; zero for a texture that
// cannot be drawn.
ImVec2 vui_pad_picture_size(const LauncherTexture* tex);
// The binding row a cell or an Auto Map step stands for.
int vui_binding_cell_row(const LauncherModel* m, int cell, int count);
// The same for a table of `columns` columns (fewer than the grid's own on a
// narrow window): the grid's order runs down the columns; -1 for a cell
// past the last row.
int vui_binding_cell_row_in(const LauncherModel* m, int cell, int count, int columns);
// Cell k (row by row) of a table of `columns` columns that lists `count`
// items down the columns: the item's index, or -1 for an empty cell.
int vui_column_major_cell(int k, int columns, int count);
int vui_auto_map_row(const LauncherModel* m, int step, int count);

// A button showing `text` with a fixed id, so that labels that change or
// repeat keep their place; a selectable item. Both are reported to the UI
// observers like vui_draw_button.
bool vui_draw_id_button(const char* text, const char* id, ImVec2 size, bool enabled = true);
bool vui_draw_selectable(const char* text, bool selected, bool enabled = true);
// Reports the last item's rectangle to the rect observer under `label`
// (sliders and combos, whose ids carry no visible text).
void vui_probe_last_item(const char* label);
