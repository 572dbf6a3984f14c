// The dispatch's view of the sibling stores: players from 1, and each store
// on the file its last load named.
#include "launcher/input/sibling_stores.h"

#include <cstdio>
#include <cstring>

#include "launcher/input/binding_dispatch.h"
#include "launcher/input/genesis_input.h"
#include "launcher/input/gb_prefs.h"
#include "launcher/input/input_cfg.h"
#include "launcher/input/pad_binds_store.h"
#include "launcher/input/psx_keybinds.h"
#include "launcher/input/snes_pad_map.h"

namespace {

char g_n64_path[1024] = "input.cfg";
char g_genesis_path[1024] = "settings.ini";
char g_gb_path[1024] = "runtime_prefs.ini";

void remember(char* slot, size_t size, const char* path, const char* fallback) {
    std::snprintf(slot, size, "%s", (path && *path) ? path : fallback);
}

const PadBindsSpec* spec_of(VuiPadMapStore store) { return store == VUI_PADMAP_N64 ? &vui_n64_pad_spec : &vui_psx_pad_spec; }

const char* pad_path_of(VuiPadMapStore store) {
    return store == VUI_PADMAP_N64 ? vui_n64_pad_binds_path() : vui_psx_pad_binds_path();
}

}  // namespace

int vui_psx_keybinds_get(int player, int row, int slot) {
    return vui_psx_keybinds_get(vui_psx_keybinds_file(), player - 1, row, slot);
}

void vui_psx_keybinds_set(int player, int row, int slot, int code) {
    vui_psx_keybinds_set(vui_psx_keybinds_file(), player - 1, row, slot, code);
}

void vui_psx_keybinds_reset_player(int player) { vui_psx_keybinds_reset_player(vui_psx_keybinds_file(), player - 1); }

void vui_padmap_reload(VuiPadMapStore store, const char* path) { vui_pad_binds_reload(spec_of(store), path); }

void vui_padmap_label(VuiPadMapStore store, const char* guid, int row, char* out, size_t size) {
    vui_pad_binds_mapping_text(spec_of(store), pad_path_of(store), guid, row, out, size);
}

void vui_padmap_set(VuiPadMapStore store, const char* guid, int row, int kind, int value, int direction) {
    vui_pad_binds_set_input(spec_of(store), pad_path_of(store), guid, row, kind, value, direction);
}

void vui_padmap_reset_device(VuiPadMapStore store, const char* guid) {
    vui_pad_binds_reset_device(spec_of(store), pad_path_of(store), guid);
}

void vui_padmap_remember_device(VuiPadMapStore store, const char* guid, const char* name) {
    vui_pad_binds_remember_device(spec_of(store), pad_path_of(store), guid, name, -1);
}

void vui_n64_input_load(const char* path) {
    remember(g_n64_path, sizeof g_n64_path, path, "input.cfg");
    vui_input_cfg_load(g_n64_path);
}

void vui_n64_input_key_label(int row, char* out, size_t size) {
    int kind = 0, value = -1;
    vui_input_cfg_get(g_n64_path, 0, row, 0, &kind, &value);
    vui_input_cfg_label(kind, value, out, size);
}

// input.cfg has one keyboard and one controller shared by every player.
void vui_n64_input_set(int, int row, int slot, int controller_entry, int kind, int value) {
    vui_input_cfg_set(g_n64_path, controller_entry ? 1 : 0, row, slot, kind, value);
}

void vui_n64_input_reset(int, int controller_entry) { vui_input_cfg_reset_device(g_n64_path, controller_entry ? 1 : 0); }

void vui_snes_gamepad_label(const char* config_path, int player, int row, char* out, size_t size) {
    if (!out || size == 0) return;
    if (player < 1 || player > 2 || row < 0 || row >= VUI_SNES_BUTTONS) {
        std::snprintf(out, size, "(unbound)");
        return;
    }
    VuiSnesNames rows;
    vui_snes_pad_map_rows(config_path, player - 1, rows);
    vui_snes_pad_button_label(rows[row], out, size);
}

void vui_snes_gamepad_set(const char* config_path, int player, int row, int kind, int value, int direction) {
    vui_snes_pad_map_set_row(config_path, player - 1, row, kind, value, direction);
}

void vui_snes_gamepad_reset(const char* config_path, int player) {
    if (player >= 1 && player <= 2) vui_snes_pad_map_reset(config_path, player - 1);
}

void vui_genesis_settings_load(const char* path) {
    remember(g_genesis_path, sizeof g_genesis_path, path, "settings.ini");
    vui_genesis_input_reload(g_genesis_path);
}

int vui_genesis_key(int player, int row) { return vui_genesis_key_get(g_genesis_path, player - 1, row); }

void vui_genesis_pad(int player, int row, int* kind, int* value, int* direction) {
    vui_genesis_pad_get(g_genesis_path, player - 1, row, kind, value, direction);
}

void vui_genesis_set_key(int player, int row, int code) { vui_genesis_key_set(g_genesis_path, player - 1, row, code); }

void vui_genesis_set_pad(int player, int row, int kind, int value, int direction) {
    vui_genesis_pad_set(g_genesis_path, player - 1, row, kind, value, direction);
}

void vui_genesis_reset_player(int player) { vui_genesis_input_reset_player(g_genesis_path, player - 1); }

void vui_gb_prefs_load(const char* path) {
    remember(g_gb_path, sizeof g_gb_path, path, "runtime_prefs.ini");
    vui_gb_prefs_reload(g_gb_path);
}

int vui_gb_prefs_key(int row, int slot) { return vui_gb_prefs_get(g_gb_path, row, slot); }
void vui_gb_prefs_set_key(int row, int slot, int code) { vui_gb_prefs_set(g_gb_path, row, slot, code); }
void vui_gb_prefs_reset() { vui_gb_prefs_reset(g_gb_path); }
