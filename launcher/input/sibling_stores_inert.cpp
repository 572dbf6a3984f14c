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

// Device profiles: no console of this program remembers devices.
#include "launcher/input/device_profiles.h"
void vui_psx_sync_pads(LauncherModel*, const LauncherPadInfo*, int) {}
void vui_snes_sync_pads(LauncherModel*, const LauncherPadInfo*, int) {}
void vui_psx_save_pads(LauncherModel*, const LauncherPadInfo*, int) {}
void vui_psx_load_pad_profile(LauncherModel*, int) {}
void vui_snes_load_pad_profile(LauncherModel*, int) {}
void vui_psx_save_pad_profile(LauncherModel*, int) {}
void vui_n64_save_pad_profile(LauncherModel*, int) {}
void vui_snes_save_pad_profile(LauncherModel*, int) {}
void vui_psx_save_key_profile(LauncherModel*, int) {}
void vui_psx_rename_pad(LauncherModel*, int, const char*) {}
void vui_n64_rename_pad(LauncherModel*, int, const char*) {}
void vui_snes_rename_pad(LauncherModel*, int, const char*) {}
void vui_psx_forget_pad(LauncherModel*, int) {}
void vui_n64_forget_pad(LauncherModel*, int) {}
void vui_snes_reset_pad_profile(LauncherModel*, int) {}
int vui_psx_known_pad_count() { return 0; }
void vui_psx_known_pad(int, char* g, size_t gs, char* n, size_t ns) {
    if (g && gs) g[0] = 0;
    if (n && ns) n[0] = 0;
}
int vui_psx_pad_name_is_custom(const char*) { return 0; }
int vui_pad_used_by_other_player(const LauncherModel*, int, const char*) { return 0; }
