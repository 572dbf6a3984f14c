#include "launcher/input/binding_dispatch.h"

#include <cstdio>
#include <cstring>

#include "launcher/input/binding_labels.h"
#include "launcher/input/ini_set_value.h"
#include "launcher/input/keybinds_generic.h"
#include "launcher/input/keybinds_nes.h"
#include "launcher/input/keymap_hotkeys.h"
#include "launcher/input/sibling_stores.h"
#include "model.h"

namespace {

char g_config_path[1024];
char g_keybinds_path[1024];
char g_psx_pad_path[1024];
char g_n64_pad_path[1024];

// Generic keybinds.ini rows of the 12-row and the 10-row ("gba") profiles.
const int kMap12[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
const int kMapGba[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

const char* key_of(const LauncherModel* m) { return (m && m->profile && m->profile->key) ? m->profile->key : ""; }
bool is(const LauncherModel* m, const char* key) { return std::strcmp(key_of(m), key) == 0; }
bool is_gb(const LauncherModel* m) { return is(m, "gb") || is(m, "gbc"); }

const char* default_keybinds_name(const char* key) {
    if (std::strcmp(key, "n64") == 0) return "input.cfg";
    if (std::strcmp(key, "genesis") == 0) return "settings.ini";
    if (std::strcmp(key, "gb") == 0 || std::strcmp(key, "gbc") == 0) return "runtime_prefs.ini";
    return "keybinds.ini";
}

void label(char* out, const char* text) { vui_copy_text(out, 32, text); }

const char* guid_of(const LauncherModel* m, int player) {
    return (player >= 1 && player <= 8) ? m->settings.pad_guid[player - 1] : "";
}

void clear_labels(LauncherModel* m) {
    for (int p = 0; p < 8; ++p)
        for (int r = 0; r < 24; ++r) {
            label(m->key_labels[p][r], "(unbound)");
            label(m->key_alt_labels[p][r], "(unbound)");
            label(m->pad_labels[p][r], "(unbound)");
        }
    for (int r = 0; r < 12; ++r) label(m->camera_labels[r], "(unbound)");
}

void psx_key_labels(LauncherModel* m, int n) {
    for (int r = 0; r < 24; ++r) {
        label(m->key_labels[n - 1][r], vui_key_label(vui_psx_keybinds_get(n, r, 0)));
        label(m->key_alt_labels[n - 1][r], vui_key_label(vui_psx_keybinds_get(n, r, 1)));
    }
}

}  // namespace

const char* vui_bindings_config_file() { return g_config_path[0] ? g_config_path : "config.ini"; }

const char* vui_bindings_keybinds_file(const LauncherModel* m) {
    return g_keybinds_path[0] ? g_keybinds_path : default_keybinds_name(key_of(m));
}

const char* vui_psx_pad_binds_path() { return g_psx_pad_path; }
const char* vui_n64_pad_binds_path() { return g_n64_pad_path; }

int vui_console_is_game_boy(const LauncherModel* m) { return is_gb(m) ? 1 : 0; }

void vui_bindings_load_for_console(LauncherModel* m, const char* config_path, const char* keybinds_path) {
    vui_copy_text(g_config_path, sizeof g_config_path, config_path);
    vui_copy_text(g_keybinds_path, sizeof g_keybinds_path, keybinds_path);
    const char* kb_psx = g_keybinds_path[0] ? g_keybinds_path : "keybinds.ini";
    const char* kb_n64 = g_keybinds_path[0] ? g_keybinds_path : "input.cfg";
    vui_path_beside(kb_psx, "input.ini", g_psx_pad_path, sizeof g_psx_pad_path);
    vui_path_beside(kb_n64, "input.ini", g_n64_pad_path, sizeof g_n64_pad_path);
    if (!m) {
        vui_keybinds_load(g_keybinds_path);
        return;
    }
    clear_labels(m);
    const char* kb = vui_bindings_keybinds_file(m);
    if (is(m, "psx")) {
        vui_psx_keybinds_load(kb);
        vui_padmap_reload(VUI_PADMAP_PSX, g_psx_pad_path);
        vui_psx_fill_pad_names(m);
    } else if (is(m, "n64")) {
        vui_n64_input_load(kb);
        vui_padmap_reload(VUI_PADMAP_N64, g_n64_pad_path);
    } else if (is(m, "nes")) {
        if (!m->bindings_in_settings) {
            vui_nes_keybinds_load(kb);
            int mouse = 1, cross = 1;
            vui_nes_keybinds_get_zapper(kb, &mouse, &cross);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = cross != 0;
        } else {
            m->zapper_mouse = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
        }
    } else if (is(m, "genesis")) {
        vui_genesis_settings_load(kb);
    } else if (is_gb(m)) {
        vui_gb_prefs_load(kb);
    } else {
        // The descriptor's keybinds path is honoured here too (its folder).
        vui_keybinds_load(g_keybinds_path);
    }
    vui_bindings_refresh_all_labels(m);
    vui_bindings_refresh_camera_labels(m);
    vui_keymap_load(m);
}

void vui_bindings_refresh_labels(LauncherModel* m, int n) {
    if (!m || n < 1 || n > 8) return;
    char text[32];
    if (is(m, "psx")) {
        psx_key_labels(m, n);
        for (int r = 0; r < 24; ++r) {
            vui_padmap_label(VUI_PADMAP_PSX, guid_of(m, n), r, text, sizeof text);
            label(m->pad_labels[n - 1][r], text);
        }
    } else if (is(m, "nes")) {
        if (m->bindings_in_settings) return;
        const char* kb = vui_bindings_keybinds_file(m);
        for (int r = 0; r < 8; ++r) label(m->key_labels[n - 1][r], vui_key_label(vui_nes_keybinds_get_key(kb, n - 1, r)));
    } else if (is(m, "genesis")) {
        for (int r = 0; r < 12; ++r) {
            label(m->key_labels[n - 1][r], vui_key_label(vui_genesis_key(n, r)));
            int kind = 0, value = 0, dir = 0;
            vui_genesis_pad(n, r, &kind, &value, &dir);
            vui_pad_input_label(kind, value, dir, text, sizeof text);
            label(m->pad_labels[n - 1][r], text);
        }
    } else if (is_gb(m)) {
        if (n != 1) return;
        for (int r = 0; r < 8; ++r) {
            label(m->key_labels[0][r], vui_key_label(vui_gb_prefs_key(r, 0)));
            label(m->key_alt_labels[0][r], vui_key_label(vui_gb_prefs_key(r, 1)));
        }
    } else if (is(m, "n64")) {
        for (int r = 0; r < 18; ++r) {
            vui_n64_input_key_label(r, text, sizeof text);
            label(m->key_labels[n - 1][r], text);
            vui_padmap_label(VUI_PADMAP_N64, guid_of(m, n), r, text, sizeof text);
            label(m->pad_labels[n - 1][r], text);
        }
    } else {
        if (n > 2) return;
        bool gba = is(m, "gba");
        int rows = gba ? 10 : 12;
        for (int r = 0; r < rows; ++r)
            label(m->key_labels[n - 1][r], vui_key_label(vui_keybinds_get(n, gba ? kMapGba[r] : kMap12[r])));
        if (is(m, "snes"))
            for (int r = 0; r < 12; ++r) {
                vui_snes_gamepad_label(vui_bindings_config_file(), n, r, text, sizeof text);
                label(m->pad_labels[n - 1][r], text);
            }
    }
}

void vui_bindings_refresh_all_labels(LauncherModel* m) {
    for (int n = 1; n <= 8; ++n) vui_bindings_refresh_labels(m, n);
}

void vui_bindings_refresh_camera_labels(LauncherModel* m) {
    if (!m || !is(m, "nes") || m->bindings_in_settings) return;
    const char* kb = vui_bindings_keybinds_file(m);
    for (int r = 0; r < 12; ++r) label(m->camera_labels[r], vui_key_label(vui_nes_keybinds_get_camera_key(kb, r)));
}

void vui_bindings_reset_camera(LauncherModel* m) {
    if (!m || !is(m, "nes") || m->bindings_in_settings) return;
    vui_nes_keybinds_reset_camera(vui_bindings_keybinds_file(m));
    vui_bindings_refresh_camera_labels(m);
}

void vui_bindings_reset_player(LauncherModel* m, int n) {
    if (!m || n < 1 || n > 8) return;
    const char* guid = guid_of(m, n);
    bool pad = m->settings.input_source[n - 1] == 2 && guid[0];
    if (is(m, "n64")) {
        if (pad) {
            vui_padmap_reset_device(VUI_PADMAP_N64, guid);
            vui_n64_input_reset(n, 1);
        } else {
            vui_n64_input_reset(n, 0);
        }
        vui_bindings_refresh_all_labels(m);
        return;
    }
    if (is(m, "psx")) {
        if (guid[0]) vui_padmap_reset_device(VUI_PADMAP_PSX, guid);
        else vui_psx_keybinds_reset_player(n);
    } else if (is(m, "nes")) {
        if (m->bindings_in_settings) return;
        vui_nes_keybinds_reset_player(vui_bindings_keybinds_file(m), n - 1);
    } else {
        if (n > 2) return;
        if (is(m, "genesis")) {
            vui_genesis_reset_player(n);
        } else if (is_gb(m)) {
            if (n != 1) return;
            vui_gb_prefs_reset();
        } else {
            vui_keybinds_reset_player(n);
            vui_keybinds_save();
            if (is(m, "snes")) vui_snes_gamepad_reset(vui_bindings_config_file(), n);
        }
    }
    vui_bindings_refresh_labels(m, n);
}

void vui_bindings_set_key(LauncherModel* m, int n, int r, int c) {
    if (!m) return;
    if (is(m, "n64")) {
        if (n < 1 || n > 8 || r < 0 || r > 17) return;
        vui_n64_input_set(n, r, 0, 0, 1, c);
        vui_bindings_refresh_all_labels(m);
        return;
    }
    if (is(m, "psx")) {
        vui_bindings_set_key_slot(m, n, r, 0, c);
        return;
    }
    if (is(m, "nes")) {
        // Bindings kept in the settings record never reach keybinds.ini.
        if (m->bindings_in_settings || n < 1 || n > 8 || r < 0 || r > 7) return;
        vui_nes_keybinds_set_key(vui_bindings_keybinds_file(m), n - 1, r, c);
    } else {
        if (n < 1 || n > 2) return;
        if (is(m, "genesis")) {
            if (r < 0 || r > 11) return;
            vui_genesis_set_key(n, r, c);
        } else if (is_gb(m)) {
            vui_bindings_set_key_slot(m, n, r, 0, c);
            return;
        } else {
            bool gba = is(m, "gba");
            if (r < 0 || r >= (gba ? 10 : 12)) return;
            vui_keybinds_set(n, gba ? kMapGba[r] : kMap12[r], c);
            vui_keybinds_save();
        }
    }
    label(m->key_labels[n - 1][r], vui_key_label(c));
}

void vui_bindings_set_key_slot(LauncherModel* m, int n, int r, int s, int c) {
    if (!m) return;
    if (is_gb(m)) {
        if (n != 1 || r < 0 || r > 7) return;
        vui_gb_prefs_set_key(r, s, c);
        vui_bindings_refresh_labels(m, 1);
    } else if (is(m, "psx")) {
        if (n < 1 || n > 8 || r < 0 || r > 23) return;
        vui_psx_keybinds_set(n, r, s, c);
        psx_key_labels(m, n);
    }
}

void vui_bindings_set_camera_key(LauncherModel* m, int row, int c) {
    if (!m || !is(m, "nes") || m->bindings_in_settings || row < 0 || row > 11) return;
    vui_nes_keybinds_set_camera_key(vui_bindings_keybinds_file(m), row, c);
    label(m->camera_labels[row], vui_key_label(c));
}

void vui_bindings_set_n64_input(LauncherModel* m, int n, int r, int slot, int kind, int value) {
    if (!m || !is(m, "n64") || n < 1 || n > 8 || r < 0 || r > 17) return;
    int controller = kind != 1 && m->settings.input_source[n - 1] == 2;
    vui_n64_input_set(n, r, slot, controller, kind, value);
    vui_bindings_refresh_all_labels(m);
}

void vui_bindings_set_pad(LauncherModel* m, int n, int r, int kind, int value, int dir) {
    if (!m || n < 1 || n > 8) return;
    const char* guid = guid_of(m, n);
    char text[32];
    if (is(m, "psx") || is(m, "n64")) {
        bool psx = is(m, "psx");
        if (r < 0 || r > (psx ? 23 : 17) || !guid[0]) return;
        VuiPadMapStore store = psx ? VUI_PADMAP_PSX : VUI_PADMAP_N64;
        vui_padmap_set(store, guid, r, kind, value, dir);
        vui_padmap_remember_device(store, guid, m->pad_name[n - 1]);
        if (!psx) {
            int cfg_kind = kind == 1 ? 2 : (kind == 2 ? (dir < 0 ? 4 : 3) : 0);
            vui_n64_input_set(n, r, 0, 1, cfg_kind, kind == 1 || kind == 2 ? value : -1);
        }
        vui_padmap_label(store, guid, r, text, sizeof text);
        label(m->pad_labels[n - 1][r], text);
    } else if (is(m, "snes")) {
        if (n > 2 || r < 0 || r > 11) return;
        vui_snes_gamepad_set(vui_bindings_config_file(), n, r, kind, value, dir);
        vui_snes_gamepad_label(vui_bindings_config_file(), n, r, text, sizeof text);
        label(m->pad_labels[n - 1][r], text);
    } else if (is(m, "genesis")) {
        if (n > 2 || r < 0 || r > 11) return;
        vui_genesis_set_pad(n, r, kind, value, dir);
        vui_pad_input_label(kind, value, dir, text, sizeof text);
        label(m->pad_labels[n - 1][r], text);
    }
}

void vui_bindings_write_zapper(LauncherModel* m) {
    if (!m || m->bindings_in_settings || !is(m, "nes")) return;
    vui_nes_keybinds_set_zapper(vui_bindings_keybinds_file(m), m->zapper_mouse, m->zapper_crosshair);
}
