// Which binding store belongs to which console: loads the stores when the
// launcher opens, routes set/reset requests and fills the model's labels.
// Players are numbered from 1 here.
#pragma once
#include <cstddef>

struct LauncherModel;

void vui_bindings_load_for_console(LauncherModel* m, const char* config_path, const char* keybinds_path);
void vui_bindings_refresh_labels(LauncherModel* m, int player);
void vui_bindings_refresh_all_labels(LauncherModel* m);
void vui_bindings_refresh_camera_labels(LauncherModel* m);
void vui_bindings_reset_player(LauncherModel* m, int player);
void vui_bindings_reset_camera(LauncherModel* m);
void vui_bindings_set_key(LauncherModel* m, int player, int row, int scancode);
void vui_bindings_set_key_slot(LauncherModel* m, int player, int row, int slot, int code);
void vui_bindings_set_camera_key(LauncherModel* m, int row, int scancode);
void vui_bindings_set_n64_input(LauncherModel* m, int player, int row, int slot, int kind, int value);
void vui_bindings_set_pad(LauncherModel* m, int player, int row, int kind, int value, int direction);
// The keybinds-file half of the Zapper switches: with bindings kept in the
// keybinds file, the model's pair is written to its [zapper] section.
void vui_bindings_write_zapper(LauncherModel* m);
int vui_console_is_game_boy(const LauncherModel* m);
const char* vui_psx_pad_binds_path();
const char* vui_n64_pad_binds_path();

// The config.ini the bindings load was given ("config.ini" when none), and
// the console's keybinds file (its default name when none was given).
const char* vui_bindings_config_file();
const char* vui_bindings_keybinds_file(const LauncherModel* m);

