// The 16-bit console's controller mapping in the game's config.ini:
// [GamepadMap] "Controls" (player 0) and "ControlsP2" (player 1), each a
// list of twelve pad-button names in the file order Up, Down, Left, Right,
// Select, Start, A, B, X, Y, L, R; and the saved per-controller profiles in
// [Controller.<guid>]. Nothing is kept in memory: every read goes to the file.
#pragma once
#include <cstddef>

struct LauncherModel;

enum { VUI_SNES_BUTTONS = 12 };
typedef char VuiSnesNames[VUI_SNES_BUTTONS][48];

// File entry of each launcher binding row (Up, Down, Left, Right, A, B, X,
// Y, L, R, Start, Select).
extern const int vui_snes_row_entry[VUI_SNES_BUTTONS];
const char* vui_snes_default_name(int entry);

// config_path null or empty: "config.ini". Any player other than 1 is player 0.
void vui_snes_pad_map_read(const char* config_path, int player, VuiSnesNames out);
void vui_snes_pad_map_rows(const char* config_path, int player, VuiSnesNames out);
bool vui_snes_pad_map_write(const char* config_path, int player, const VuiSnesNames names);
void vui_snes_pad_map_reset(const char* config_path, int player);
// The list joined by ", " (at most 767 characters), as "Controls" holds it.
void vui_snes_pad_map_join(const VuiSnesNames names, char* out, size_t size);
// The name for a captured input: kind 0 unbinds, kind 1 names SDL button
// 0..14, kind 2 with direction >= 0 names the triggers (axis 4 "L2", 5
// "R2"). False for anything else.
bool vui_snes_pad_name_for(int kind, int value, int direction, char* out, size_t size);
// Replaces one row of player 0/1 and writes the list back; false (nothing
// changed) for a row above 11 or an input the console cannot name.
bool vui_snes_pad_map_set_row(const char* config_path, int player, int row, int kind, int value, int direction);
// The same, then the model's controller label of (player, row) from the new name.
bool vui_snes_pad_map_set(LauncherModel* m, int player, int row, int kind, int value, int direction);
void vui_snes_pad_button_label(const char* name, char* buffer, size_t size);
// The value of key in [Controller.<guid>]; false when empty or absent.
bool vui_snes_controller_value(const char* config_path, const char* guid, const char* key, char* out, size_t size);
char* vui_ini_trim(char* text);
