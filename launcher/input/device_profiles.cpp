// Gamepad players of the consoles that remember devices stay tied to their
// device by GUID; the connected-pad list only tells which instance id the
// device has right now (-1: not connected).
#include "launcher/input/device_profiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/input/binding_dispatch.h"
#include "launcher/input/ini_set_value.h"
#include "launcher/input/pad_binds_store.h"
#include "launcher/input/pad_registry.h"
#include "launcher/input/psx_keybinds.h"
#include "launcher/input/snes_pad_map.h"
#include "model.h"

namespace {

const char* key_of(const LauncherModel* m) { return (m && m->profile && m->profile->key) ? m->profile->key : ""; }
bool is(const LauncherModel* m, const char* key) { return m && std::strcmp(key_of(m), key) == 0; }

const char* psx_path() { return vui_psx_pad_binds_path(); }
const char* n64_path() { return vui_n64_pad_binds_path(); }

bool unset(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

void fallback_name(const char* guid, char* out, size_t size) {
    size_t n = guid ? std::strlen(guid) : 0;
    if (n == 0) std::snprintf(out, size, "Controller");
    else if (n < 8) std::snprintf(out, size, "Controller %s", guid);
    else std::snprintf(out, size, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

bool gamepad(const LauncherModel* m, int i) { return m->settings.input_source[i] == 2; }
const char* guid_at(const LauncherModel* m, int i) { return m->settings.pad_guid[i]; }

void set_name(LauncherModel* m, int i, const char* name) { vui_copy_text(m->pad_name[i], sizeof m->pad_name[i], name); }

void set_instance(LauncherModel* m, int i, int id) {
    m->pad_instance[i] = id;
    m->settings.pad_instance_plus1[i] = id + 1;
}

const LauncherPadInfo* listed(const LauncherPadInfo* pads, int count, const char* guid) {
    if (!pads || !guid || !*guid) return nullptr;
    for (int k = 0; k < count; ++k)
        if (std::strcmp(pads[k].guid, guid) == 0) return &pads[k];
    return nullptr;
}

void assign(LauncherModel* m, int i, const LauncherPadInfo& pad) {
    vui_set_player_input_source(m, i, 2, pad.instance_id, pad.name, pad.guid);
}

// Players 1..n of a profile operation, as an index; -1 when out of range or
// without a gamepad GUID.
int pad_player(const LauncherModel* m, int player, int last) {
    if (!m || player < 1 || player > last) return -1;
    return guid_at(m, player - 1)[0] ? player - 1 : -1;
}

int clamp100(int v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }

void save_pad_profile(LauncherModel* m, const PadBindsSpec* spec, const char* path, int i) {
    char name[64];
    if (!unset(m->pad_name[i])) vui_copy_text(name, sizeof name, m->pad_name[i]);
    else fallback_name(guid_at(m, i), name, sizeof name);
    int custom = vui_pad_binds_name_is_custom(spec, path, guid_at(m, i));
    vui_pad_binds_set_device(spec, path, guid_at(m, i), name, custom, clamp100(m->settings.deadzone[i]));
    vui_pad_name_clean(name, m->pad_name[i], sizeof m->pad_name[i]);
}

void rename_pad(LauncherModel* m, const PadBindsSpec* spec, const char* path, int player, const char* name) {
    int i = pad_player(m, player, 8);
    if (i < 0 || !name || !*name) return;
    vui_pad_binds_rename_device(spec, path, guid_at(m, i), name);
    vui_pad_name_clean(name, m->pad_name[i], sizeof m->pad_name[i]);
}

void forget_pad(LauncherModel* m, const PadBindsSpec* spec, const char* path, int player) {
    int i = pad_player(m, player, 8);
    if (i < 0) return;
    char guid[40];
    vui_copy_text(guid, sizeof guid, guid_at(m, i));
    vui_pad_binds_forget_device(spec, path, guid);
    for (int p = 0; p < 8; ++p)
        if (gamepad(m, p) && std::strcmp(guid_at(m, p), guid) == 0) vui_set_player_input_source(m, p, 1, -1, nullptr, nullptr);
    vui_bindings_refresh_all_labels(m);
}

void controller_section(const char* guid, char* out, size_t size) { std::snprintf(out, size, "Controller.%s", guid); }

}  // namespace

int vui_pad_used_by_other_player(const LauncherModel* m, int player_index, const char* guid) {
    if (!m || !guid || !*guid) return 0;
    for (int p = 0; p < 8; ++p)
        if (p != player_index && gamepad(m, p) && std::strcmp(guid_at(m, p), guid) == 0) return 1;
    return 0;
}

void vui_psx_sync_pads(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "psx")) return;
    if (!pads) count = 0;
    int ports = vui_player_port_count(m);
    for (int i = 0; i < ports; ++i) {
        if (!gamepad(m, i)) continue;
        if (!guid_at(m, i)[0]) {
            if (count > 0) {
                int pick = 0;
                for (int k = 0; k < count; ++k)
                    if (pads[k].guid[0] && !vui_pad_used_by_other_player(m, i, pads[k].guid)) {
                        pick = k;
                        break;
                    }
                assign(m, i, pads[pick]);
            } else {
                char guid[40], name[64];
                int known = vui_pad_binds_device_count(&vui_psx_pad_spec, psx_path());
                for (int k = 0; k < known; ++k) {
                    if (!vui_pad_binds_device_at(&vui_psx_pad_spec, psx_path(), k, guid, sizeof guid, name, sizeof name))
                        break;
                    if (vui_pad_used_by_other_player(m, i, guid)) continue;
                    vui_set_player_input_source(m, i, 2, -1, name, guid);
                    break;
                }
            }
            if (!guid_at(m, i)[0]) continue;
        }
        const char* guid = guid_at(m, i);
        char stored[64];
        vui_pad_binds_device_name(&vui_psx_pad_spec, psx_path(), guid, stored, sizeof stored);
        if (const LauncherPadInfo* pad = listed(pads, count, guid)) {
            set_instance(m, i, pad->instance_id);
            if (vui_pad_binds_name_is_custom(&vui_psx_pad_spec, psx_path(), guid)) {
                if (stored[0]) set_name(m, i, stored);
            } else if (!unset(pad->name)) {
                bool changed = std::strcmp(pad->name, m->pad_name[i]) != 0;
                set_name(m, i, pad->name);
                if (changed) vui_pad_binds_remember_device(&vui_psx_pad_spec, psx_path(), guid, pad->name, -1);
            }
        } else {
            if (!unset(stored)) set_name(m, i, stored);
            else if (unset(m->pad_name[i])) fallback_name(guid, m->pad_name[i], sizeof m->pad_name[i]);
            set_instance(m, i, -1);
        }
    }
}

void vui_snes_sync_pads(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "snes")) return;
    if (!pads) count = 0;
    for (int i = 0; i < 2; ++i) {
        if (!gamepad(m, i) || guid_at(m, i)[0]) continue;
        int other = 1 - i;
        for (int k = 0; k < count; ++k) {
            if (!pads[k].guid[0]) continue;
            if (gamepad(m, other) && std::strcmp(guid_at(m, other), pads[k].guid) == 0) continue;
            assign(m, i, pads[k]);
            vui_snes_load_pad_profile(m, i + 1);
            break;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!gamepad(m, i) || !guid_at(m, i)[0]) continue;
        const LauncherPadInfo* pad = listed(pads, count, guid_at(m, i));
        char name[64];
        if (vui_snes_controller_value(vui_bindings_config_file(), guid_at(m, i), "Name", name, sizeof name))
            set_name(m, i, name);
        else if (pad)
            set_name(m, i, pad->name);
        // The instance follows the GUID whatever the name: after a replug the
        // pad has a new id, and a capture must wait on that one.
        set_instance(m, i, pad ? pad->instance_id : -1);
    }
}

void vui_psx_save_pads(LauncherModel* m, const LauncherPadInfo* pads, int count) {
    if (!is(m, "psx")) return;
    if (!pads) count = 0;
    for (int p = 0; p < 8; ++p) {
        if (!gamepad(m, p)) continue;
        if (!guid_at(m, p)[0] && count > 0) {
            int pick = 0;
            for (int k = 0; k < count; ++k) {
                bool taken = false;
                for (int q = 0; q < p; ++q) taken = taken || (gamepad(m, q) && std::strcmp(guid_at(m, q), pads[k].guid) == 0);
                if (!taken) {
                    pick = k;
                    break;
                }
            }
            assign(m, p, pads[pick]);
        }
        const char* guid = guid_at(m, p);
        if (!guid[0]) continue;
        int custom = vui_pad_binds_name_is_custom(&vui_psx_pad_spec, psx_path(), guid);
        char name[64];
        if (custom) {
            vui_pad_binds_device_name(&vui_psx_pad_spec, psx_path(), guid, name, sizeof name);
            if (!name[0]) fallback_name(guid, name, sizeof name);
        } else {
            if (!unset(m->pad_name[p])) vui_copy_text(name, sizeof name, m->pad_name[p]);
            else fallback_name(guid, name, sizeof name);
            const LauncherPadInfo* pad = listed(pads, count, guid);
            if (pad && pad->name[0]) {
                vui_copy_text(name, sizeof name, pad->name);
                set_name(m, p, pad->name);
                set_instance(m, p, pad->instance_id);
            }
        }
        vui_pad_binds_set_device(&vui_psx_pad_spec, psx_path(), guid, name, custom, clamp100(m->settings.deadzone[p]));
    }
}

void vui_psx_load_pad_profile(LauncherModel* m, int player_index) {
    if (!is(m, "psx")) return;
    int i = player_index < 0 ? 0 : (player_index > 7 ? 7 : player_index);
    if (!gamepad(m, i) || !guid_at(m, i)[0]) return;
    char name[64];
    vui_pad_binds_device_name(&vui_psx_pad_spec, psx_path(), guid_at(m, i), name, sizeof name);
    if (!unset(name)) set_name(m, i, name);
    m->settings.deadzone[i] = vui_pad_binds_device_deadzone(&vui_psx_pad_spec, psx_path(), guid_at(m, i));
    vui_bindings_refresh_labels(m, i + 1);
}

void vui_snes_load_pad_profile(LauncherModel* m, int player) {
    if (!is(m, "snes")) return;
    int i = pad_player(m, player, 2);
    if (i < 0) return;
    const char* config = vui_bindings_config_file();
    const char* guid = guid_at(m, i);
    char value[768];
    if (vui_snes_controller_value(config, guid, "Controls", value, sizeof value))
        vui_ini_set_value(config, "GamepadMap", i == 1 ? "ControlsP2" : "Controls", value);
    int dz = 10;
    if (vui_snes_controller_value(config, guid, "Deadzone", value, sizeof value)) dz = clamp100(std::atoi(value));
    m->settings.deadzone[i] = dz;
    if (vui_snes_controller_value(config, guid, "Name", value, sizeof value)) set_name(m, i, value);
    vui_bindings_refresh_labels(m, player);
}

void vui_psx_save_pad_profile(LauncherModel* m, int player) {
    if (!is(m, "psx")) return;
    int i = pad_player(m, player, 8);
    if (i < 0 || !gamepad(m, i)) return;
    save_pad_profile(m, &vui_psx_pad_spec, psx_path(), i);
    vui_bindings_refresh_labels(m, player);
}

void vui_n64_save_pad_profile(LauncherModel* m, int player) {
    if (!is(m, "n64")) return;
    int i = pad_player(m, player, 8);
    if (i < 0 || !gamepad(m, i)) return;
    save_pad_profile(m, &vui_n64_pad_spec, n64_path(), i);
    vui_bindings_refresh_all_labels(m);
}

void vui_snes_save_pad_profile(LauncherModel* m, int player) {
    if (!is(m, "snes")) return;
    int i = pad_player(m, player, 2);
    if (i < 0) return;
    const char* config = vui_bindings_config_file();
    char section[64], text[768], number[16];
    controller_section(guid_at(m, i), section, sizeof section);
    VuiSnesNames names;
    vui_snes_pad_map_read(config, i, names);
    vui_snes_pad_map_join(names, text, sizeof text);
    vui_ini_set_value(config, section, "Controls", text);
    std::snprintf(number, sizeof number, "%d", clamp100(m->settings.deadzone[i]));
    vui_ini_set_value(config, section, "Deadzone", number);
    if (m->pad_name[i][0]) {
        char name[64];
        vui_pad_name_clean(m->pad_name[i], name, sizeof name);
        vui_ini_set_value(config, section, "Name", name);
    }
}

void vui_psx_save_key_profile(LauncherModel* m, int player) {
    if (!is(m, "psx") || player < 1 || player > 8) return;
    vui_psx_keybinds_save(vui_bindings_keybinds_file(m));
    vui_bindings_refresh_labels(m, player);
}

void vui_psx_rename_pad(LauncherModel* m, int player, const char* name) {
    if (is(m, "psx")) rename_pad(m, &vui_psx_pad_spec, psx_path(), player, name);
}

void vui_n64_rename_pad(LauncherModel* m, int player, const char* name) {
    if (is(m, "n64")) rename_pad(m, &vui_n64_pad_spec, n64_path(), player, name);
}

void vui_snes_rename_pad(LauncherModel* m, int player, const char* name) {
    if (!is(m, "snes")) return;
    int i = pad_player(m, player, 2);
    if (i < 0 || !name || !*name) return;
    char section[64], clean[64];
    controller_section(guid_at(m, i), section, sizeof section);
    vui_pad_name_clean(name, clean, sizeof clean);
    vui_ini_set_value(vui_bindings_config_file(), section, "Name", clean);
    vui_ini_set_value(vui_bindings_config_file(), section, "NameCustom", "1");
    set_name(m, i, clean);
}

void vui_psx_forget_pad(LauncherModel* m, int player) {
    if (is(m, "psx")) forget_pad(m, &vui_psx_pad_spec, psx_path(), player);
}

void vui_n64_forget_pad(LauncherModel* m, int player) {
    if (is(m, "n64")) forget_pad(m, &vui_n64_pad_spec, n64_path(), player);
}

void vui_snes_reset_pad_profile(LauncherModel* m, int player) {
    if (!is(m, "snes")) return;
    int i = pad_player(m, player, 2);
    if (i < 0) return;
    char section[64];
    controller_section(guid_at(m, i), section, sizeof section);
    const char* config = vui_bindings_config_file();
    vui_ini_set_value(config, section, "Controls", "");
    vui_ini_set_value(config, section, "Name", "");
    vui_ini_set_value(config, section, "NameCustom", "0");
    vui_ini_set_value(config, section, "Deadzone", "");
}

void vui_psx_fill_pad_names(LauncherModel* m) {
    if (!is(m, "psx")) return;
    for (int i = 0; i < 8; ++i) {
        if (!gamepad(m, i) || !guid_at(m, i)[0] || !unset(m->pad_name[i])) continue;
        char name[64];
        vui_pad_binds_device_name(&vui_psx_pad_spec, psx_path(), guid_at(m, i), name, sizeof name);
        if (!unset(name)) set_name(m, i, name);
        else fallback_name(guid_at(m, i), m->pad_name[i], sizeof m->pad_name[i]);
    }
}

int vui_psx_known_pad_count() { return vui_pad_binds_device_count(&vui_psx_pad_spec, psx_path()); }

void vui_psx_known_pad(int index, char* guid_out, size_t guid_size, char* name_out, size_t name_size) {
    if (guid_out && guid_size) guid_out[0] = 0;
    if (name_out && name_size) name_out[0] = 0;
    vui_pad_binds_device_at(&vui_psx_pad_spec, psx_path(), index, guid_out, guid_size, name_out, name_size);
}

int vui_psx_pad_name_is_custom(const char* guid) {
    if (!guid || !*guid) return 0;
    return vui_pad_binds_name_is_custom(&vui_psx_pad_spec, psx_path(), guid);
}
