// The 18 launcher-editable hotkeys of config.ini [KeyMap], kept as display
// text in the model's hotkey labels.
#pragma once
#include <cstdint>

struct LauncherModel;

// Key name of hotkey i in [KeyMap] ("Fullscreen", "Reset", ...), "" outside 0..17.
const char* vui_keymap_key(int index);
const char* vui_keymap_default_label(int index);
// Labels to the defaults, then the [KeyMap] values of the bindings' config.ini.
void vui_keymap_load(LauncherModel* m);
// Writes hotkey index as "Ctrl+Alt+Shift+<key name>" (or "None" for keycode 0).
void vui_keymap_set(LauncherModel* m, int index, int32_t keycode, uint32_t modifiers);
