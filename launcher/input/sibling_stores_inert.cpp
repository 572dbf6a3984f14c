// Stand-ins for the sibling consoles' binding stores: this program's game is
// an NES game, and the stores of the other families come with their own
// work. Each keeps nothing, so a dispatch to them changes no file.
#include "launcher/input/sibling_stores.h"

#include <cstdio>

namespace {
void unbound(char* out, size_t size) {
    if (out && size) std::snprintf(out, size, "(unbound)");
}
}  // namespace

void vui_psx_keybinds_load(const char*) {}
int vui_psx_keybinds_get(int, int, int) { return 0; }
void vui_psx_keybinds_set(int, int, int, int) {}
void vui_psx_keybinds_reset_player(int) {}
void vui_psx_fill_pad_names(LauncherModel*) {}
void vui_padmap_reload(VuiPadMapStore, const char*) {}
void vui_padmap_label(VuiPadMapStore, const char*, int, char* out, size_t size) { unbound(out, size); }
void vui_padmap_set(VuiPadMapStore, const char*, int, int, int, int) {}
void vui_padmap_reset_device(VuiPadMapStore, const char*) {}
void vui_padmap_remember_device(VuiPadMapStore, const char*, const char*) {}
void vui_n64_input_load(const char*) {}
void vui_n64_input_key_label(int, char* out, size_t size) { unbound(out, size); }
void vui_n64_input_set(int, int, int, int, int, int) {}
void vui_n64_input_reset(int, int) {}
void vui_snes_gamepad_label(const char*, int, int, char* out, size_t size) { unbound(out, size); }
void vui_snes_gamepad_set(const char*, int, int, int, int, int) {}
void vui_snes_gamepad_reset(const char*, int) {}
void vui_genesis_settings_load(const char*) {}
int vui_genesis_key(int, int) { return 0; }
void vui_genesis_pad(int, int, int* kind, int* value, int* direction) {
    if (kind) *kind = 0;
    if (value) *value = 0;
    if (direction) *direction = 0;
}
void vui_genesis_set_key(int, int, int) {}
void vui_genesis_set_pad(int, int, int, int, int) {}
void vui_genesis_reset_player(int) {}
void vui_gb_prefs_load(const char*) {}
int vui_gb_prefs_key(int, int) { return 0; }
void vui_gb_prefs_set_key(int, int, int) {}
void vui_gb_prefs_reset() {}
