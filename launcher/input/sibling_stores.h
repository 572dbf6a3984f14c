// The binding stores of the sibling console families (disc console, 64-bit,
// 16-bit, Sega, Game Boy), as the per-console dispatch calls them: players
// numbered from 1, and each store working on the file its last load named
// (its default file name before any). The stores themselves live in
// psx_keybinds, pad_binds_store, input_cfg, snes_pad_map, genesis_input and
// gb_prefs.
#pragma once
#include <cstddef>

struct LauncherModel;

enum VuiPadMapStore { VUI_PADMAP_PSX = 0, VUI_PADMAP_N64 = 1 };

// Disc console keybinds.ini: two key slots per row, players 1..5 (6..8 read
// 0 and keep nothing), rows 0..23.
void vui_psx_keybinds_load(const char* path);
int vui_psx_keybinds_get(int player, int row, int slot);
void vui_psx_keybinds_set(int player, int row, int slot, int code);
void vui_psx_keybinds_reset_player(int player);
void vui_psx_fill_pad_names(LauncherModel* m);

// Pad mapping files (input.ini beside the keybinds file): rows per device GUID.
void vui_padmap_reload(VuiPadMapStore store, const char* path);
void vui_padmap_label(VuiPadMapStore store, const char* guid, int row, char* out, size_t size);
void vui_padmap_set(VuiPadMapStore store, const char* guid, int row, int kind, int value, int direction);
void vui_padmap_reset_device(VuiPadMapStore store, const char* guid);
void vui_padmap_remember_device(VuiPadMapStore store, const char* guid, const char* name);

// 64-bit console input.cfg: keyboard and controller entries, rows 0..17.
void vui_n64_input_load(const char* path);
void vui_n64_input_key_label(int row, char* out, size_t size);
void vui_n64_input_set(int player, int row, int slot, int controller_entry, int kind, int value);
void vui_n64_input_reset(int player, int controller_entry);

// 16-bit console config.ini [GamepadMap], players 1..2, rows 0..11.
void vui_snes_gamepad_label(const char* config_path, int player, int row, char* out, size_t size);
void vui_snes_gamepad_set(const char* config_path, int player, int row, int kind, int value, int direction);
void vui_snes_gamepad_reset(const char* config_path, int player);

// Sega settings.ini, players 1..2, rows 0..11.
void vui_genesis_settings_load(const char* path);
int vui_genesis_key(int player, int row);
void vui_genesis_pad(int player, int row, int* kind, int* value, int* direction);
void vui_genesis_set_key(int player, int row, int code);
void vui_genesis_set_pad(int player, int row, int kind, int value, int direction);
void vui_genesis_reset_player(int player);

// Game Boy runtime_prefs.ini: one player, rows 0..7, two key slots. The load
// reads the file over fresh defaults and settles keys bound twice.
void vui_gb_prefs_load(const char* path);
int vui_gb_prefs_key(int row, int slot);
void vui_gb_prefs_set_key(int row, int slot, int code);
void vui_gb_prefs_reset();
