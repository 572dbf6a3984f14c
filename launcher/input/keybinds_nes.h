// The NES form of keybinds.ini: four players' eight buttons, the Zapper
// switches and twelve 3D-camera keys, kept in one process-wide store.
// Players 0..3; rows up, down, left, right, a, b, start, select.
#pragma once

void vui_nes_keybinds_load(const char* path);
void vui_nes_keybinds_parse(const char* path);
bool vui_nes_keybinds_write(const char* path);
int vui_nes_keybinds_get_key(const char* path, int player, int row);
void vui_nes_keybinds_set_key(const char* path, int player, int row, int scancode);
void vui_nes_keybinds_reset_player(const char* path, int player);
int vui_nes_keybinds_get_camera_key(const char* path, int row);
void vui_nes_keybinds_set_camera_key(const char* path, int row, int scancode);
void vui_nes_keybinds_reset_camera(const char* path);
void vui_nes_keybinds_get_zapper(const char* path, int* mouse, int* crosshair);
void vui_nes_keybinds_set_zapper(const char* path, int mouse, int crosshair);

// The built-in defaults (row order as above), for tests and the reset.
int vui_nes_default_key(int player, int row);
int vui_nes_default_camera_key(int row);
// Forget the loaded state, so the next accessor loads again.
void vui_nes_keybinds_forget();
