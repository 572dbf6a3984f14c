#include "launcher/input/binding_capture.h"

#include <cstring>

#include "launcher/input/binding_dispatch.h"
#include "launcher/input/binding_labels.h"
#include "launcher/input/keymap_hotkeys.h"
#include "launcher/input/pad_registry.h"
#include "model.h"

const int vui_map_all_order[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

bool profile_is(const LauncherModel* m, const char* key) {
    return m->profile && m->profile->key && std::strcmp(m->profile->key, key) == 0;
}

int key_columns(const LauncherModel* m) { return m->profile ? m->profile->key_slots : 0; }

int selected(const LauncherModel* m) { return vui_clamp_int(m->config_player, 0, 7); }

bool into_model(const LauncherModel* m) { return m->capture.shortcut_target || m->bindings_in_settings; }

bool uses_gamepad(const LauncherModel* m) {
    int p = selected(m);
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0] != 0;
}

void end_capture(LauncherModel* m) {
    if (m->capture.map_all) vui_advance_map_all_bindings(m);
    else vui_cancel_binding_capture(m);
}

// The selected player's pad: the recorded instance, else the listed pad whose
// GUID the player chose. -1 when the player has none.
int player_pad(const LauncherModel* m) {
    int p = selected(m);
    if (m->pad_instance[p] >= 0) return m->pad_instance[p];
    if (m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0]) {
        for (int i = 0; i < vui_launcher_pad_count && i < 8; ++i)
            if (std::strcmp(vui_launcher_pads[i].guid, m->settings.pad_guid[p]) == 0) return vui_launcher_pads[i].instance_id;
    }
    return -1;
}

bool accepted(const LauncherModel* m, int pad, int from) {
    if (pad >= 0) return from == pad;
    return !(profile_is(m, "psx") || profile_is(m, "n64"));
}

int dpad_button_of_row(int row) { return (row >= 0 && row <= 3) ? 11 + row : -1; }

bool is_modifier(int scancode) { return scancode >= 224 && scancode <= 231; }

// Releases and device or window changes go on to the UI as well.
bool passes_through(const SDL_Event* ev) {
    switch (ev->type) {
        case SDL_KEYUP:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_JOYBUTTONUP:
        case SDL_MOUSEBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMAPPED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_WINDOWEVENT:
            return true;
        default:
            return false;
    }
}

void unbind_row(LauncherModel* m) {
    BindingCapture& c = m->capture;
    int player = selected(m) + 1;
    if (into_model(m)) {
        if (c.pad_column) vui_store_captured_pad(m, 0);
        else vui_store_captured_key(m, 0);
    } else if (c.pad_column) {
        vui_bindings_set_pad(m, player, c.row, 0, 0, 0);
    } else if (key_columns(m) >= 2) {
        if (profile_is(m, "psx")) vui_bindings_set_key_slot(m, player, c.row, c.slot, 0);
        else vui_bindings_set_n64_input(m, player, c.row, c.slot, 0, -1);
    } else {
        vui_bindings_set_key(m, player, c.row, 0);
    }
    end_capture(m);
}

void capture_pad_into_model(LauncherModel* m, const SDL_Event* ev) {
    BindingCapture& c = m->capture;
    if (ev->type == SDL_CONTROLLERBUTTONDOWN) {
        int button = ev->cbutton.button;
        uint32_t held = vui_pad_buttons(ev->cbutton.which);
        if (button < 32) held |= 1u << button;
        int code;
        if (held & (held - 1)) {
            code = 1000 + int(held);
        } else {
            // A lone Back is the way out of a shortcut capture on a pad; a
            // player row may bind it (this game's Select is Back by default).
            if (c.shortcut_target && std::strcmp(vui_pad_button_short_name(button), "select") == 0) return;
            code = c.shortcut_target ? vui_shortcut_button_code(m, c.row, button) : (button < 32 ? button + 1 : 0);
            if (code == 0) return;
        }
        vui_store_captured_pad(m, code);
        vui_cancel_binding_capture(m);
    } else if (ev->type == SDL_CONTROLLERAXISMOTION) {
        int v = ev->caxis.value;
        if (v > -20000 && v < 20000) return;
        vui_store_captured_pad(m, 100 + 2 * ev->caxis.axis + (v > 0 ? 1 : 0));
        vui_cancel_binding_capture(m);
    }
}

void capture_pad_into_store(LauncherModel* m, const SDL_Event* ev) {
    BindingCapture& c = m->capture;
    int pad = player_pad(m);
    int player = selected(m) + 1;
    bool psx = profile_is(m, "psx");
    if (ev->type == SDL_CONTROLLERBUTTONDOWN || ev->type == SDL_CONTROLLERBUTTONUP) {
        int from = ev->cbutton.which;
        if (!accepted(m, pad, from)) return;
        if (c.wait_release) {
            if (vui_pad_is_released(from)) c.wait_release = 0;
            return;
        }
        if (ev->type != SDL_CONTROLLERBUTTONDOWN) return;
        int button = ev->cbutton.button;
        if (psx) {
            int want = dpad_button_of_row(c.row);
            if (want >= 0 ? button != want : (button >= 11 && button <= 14)) return;
        }
        vui_bindings_set_pad(m, player, c.row, 1, button, 0);
        end_capture(m);
    } else if (ev->type == SDL_CONTROLLERAXISMOTION) {
        int from = ev->caxis.which;
        if (!accepted(m, pad, from)) return;
        if (c.wait_release) {
            if (vui_pad_is_released(from)) c.wait_release = 0;
            return;
        }
        int v = ev->caxis.value;
        if (v > -20000 && v < 20000) return;
        int axis = ev->caxis.axis;
        if (psx && axis <= 3 && (c.row < 16 || c.row > 23)) return;
        vui_bindings_set_pad(m, player, c.row, 2, axis, v < 0 ? -1 : 1);
        end_capture(m);
    }
}

void capture_key(LauncherModel* m, const SDL_Event* ev) {
    BindingCapture& c = m->capture;
    int player = selected(m) + 1;
    if (ev->type == SDL_MOUSEBUTTONDOWN) {
        int b = ev->button.button;
        if (!into_model(m) && key_columns(m) >= 2 && c.mouse_ok && b >= 1 && b <= 5) {
            vui_bindings_set_key_slot(m, player, c.row, c.slot, 512 + b);
            end_capture(m);
        }
        return;
    }
    if (ev->type != SDL_KEYDOWN) return;
    if (ev->key.repeat && c.map_all) return;
    int sc = ev->key.keysym.scancode;
    if (into_model(m)) vui_store_captured_key(m, sc);
    else if (key_columns(m) >= 2 && profile_is(m, "n64")) vui_bindings_set_n64_input(m, player, c.row, c.slot, 1, sc);
    else if (key_columns(m) >= 2) vui_bindings_set_key_slot(m, player, c.row, c.slot, sc);
    else vui_bindings_set_key(m, player, c.row, sc);
    end_capture(m);
}

}  // namespace

bool vui_capture_armed(const LauncherModel* m) {
    return m && (m->capture.active || m->capture.hotkey_active || m->capture.camera_active);
}

int vui_begin_key_capture(LauncherModel* m, int row) {
    if (!m) return 0;
    int count = vui_player_binding_count(m, selected(m));
    if (row >= 0 && row < count) {
        BindingCapture& c = m->capture;
        c.shortcut_target = 0;
        c.hotkey_active = 0;
        c.mouse_ok = 1;
        c.camera_active = 0;
        c.active = 1;
        c.row = row;
        c.slot = 0;
        c.pad_column = 0;
    }
    return count;
}

void vui_begin_key_capture_slot(LauncherModel* m, int row, int slot) {
    if (!m) return;
    vui_begin_key_capture(m, row);
    if (m->capture.active && m->capture.row == row) m->capture.slot = slot == 1 ? 1 : 0;
}

int vui_begin_pad_capture(LauncherModel* m, int row) {
    int count = vui_begin_key_capture(m, row);
    if (m && m->capture.active) m->capture.pad_column = 1;
    return count;
}

void vui_begin_shortcut_capture(LauncherModel* m, int index, int column) {
    if (!m || index < 0 || index >= m->shortcut_count) return;
    BindingCapture& c = m->capture;
    c.shortcut_target = 1;
    c.hotkey_active = 0;
    c.camera_active = 0;
    c.active = 1;
    c.pad_column = column == 1 ? 1 : 0;
    c.row = index;
    c.slot = 0;
}

void vui_begin_camera_capture(LauncherModel* m, int action) {
    if (!m || action < 0 || action > 11) return;
    BindingCapture& c = m->capture;
    c.active = 0;
    c.pad_column = 0;
    c.hotkey_active = 0;
    c.camera_active = 1;
    c.camera_action = action;
}

void vui_begin_hotkey_capture(LauncherModel* m, int index) {
    if (!m || index < 0 || index > 17) return;
    BindingCapture& c = m->capture;
    c.active = 0;
    c.camera_active = 0;
    c.hotkey_active = 1;
    c.hotkey_index = index;
}

void vui_cancel_binding_capture(LauncherModel* m) {
    if (!m) return;
    BindingCapture& c = m->capture;
    c.active = c.pad_column = c.map_all = c.shortcut_target = c.wait_release = 0;
    c.map_all_step = 0;
}

void vui_cancel_camera_capture(LauncherModel* m) {
    if (m) m->capture.camera_active = 0;
}

void vui_cancel_hotkey_capture(LauncherModel* m) {
    if (m) m->capture.hotkey_active = 0;
}

void vui_begin_map_all_bindings(LauncherModel* m) {
    if (!m || !profile_is(m, "psx")) return;
    BindingCapture& c = m->capture;
    c.map_all = 1;
    c.wait_release = 0;
    c.map_all_step = 0;
    if (uses_gamepad(m)) vui_begin_pad_capture(m, 0);
    else if (m->profile->binding_count >= 1) vui_begin_key_capture(m, 0);
}

void vui_advance_map_all_bindings(LauncherModel* m) {
    if (!m || !m->capture.map_all) return;
    BindingCapture& c = m->capture;
    int step = c.map_all_step + 1;
    if (step >= 24) {
        c.map_all = c.wait_release = 0;
        c.map_all_step = 0;
        c.active = c.pad_column = 0;
        return;
    }
    c.map_all_step = step;
    int row = vui_map_all_order[step];
    if (uses_gamepad(m)) {
        c.wait_release = 1;
        vui_begin_key_capture(m, row);
        if (c.active) c.pad_column = 1;
    } else {
        c.wait_release = 0;
        vui_begin_key_capture(m, row);
    }
}

int vui_shortcut_button_code(const LauncherModel* m, int row, int button) {
    if (button < 0 || button >= 32) return 0;
    if (m && row == m->default_shortcut) return 1000 + int(1u << button);
    return button + 1;
}

void vui_store_captured_key(LauncherModel* m, int code) {
    if (!m) return;
    BindingCapture& c = m->capture;
    if (!c.active || c.pad_column != 0 || c.row < 0) return;
    if (c.shortcut_target) {
        if (c.row < m->shortcut_count && c.row < 8) m->settings.shortcut_keys[c.row] = code;
    } else if (c.row < vui_player_binding_count(m, selected(m))) {
        m->settings.player_keys[selected(m)][c.row] = code;
    }
}

void vui_store_captured_pad(LauncherModel* m, int code) {
    if (!m) return;
    BindingCapture& c = m->capture;
    if (!c.active || c.pad_column != 1 || c.row < 0) return;
    if (c.shortcut_target) {
        if (c.row < m->shortcut_count && c.row < 8) m->settings.shortcut_pads[c.row] = code;
    } else if (c.row < vui_player_binding_count(m, selected(m))) {
        m->settings.player_pads[selected(m)][c.row] = code;
    }
}

bool vui_capture_binding_event(LauncherModel* m, const SDL_Event* ev) {
    if (!vui_capture_armed(m) || !ev) return false;
    BindingCapture& c = m->capture;
    bool taken = !passes_through(ev);
    if (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_ESCAPE) {
        vui_cancel_binding_capture(m);
        vui_cancel_hotkey_capture(m);
        vui_cancel_camera_capture(m);
        return true;
    }
    if (ev->type == SDL_KEYDOWN && ev->key.keysym.sym == SDLK_BACKSPACE && !ev->key.repeat) {
        if (c.camera_active) {
            vui_bindings_set_camera_key(m, c.camera_action, 0);
            c.camera_active = 0;
        } else if (c.hotkey_active) {
            vui_keymap_set(m, c.hotkey_index, 0, 0);
            c.hotkey_active = 0;
        } else if (c.active) {
            unbind_row(m);
        }
        return true;
    }
    if (c.camera_active) {
        if (ev->type == SDL_KEYDOWN) {
            vui_bindings_set_camera_key(m, c.camera_action, ev->key.keysym.scancode);
            c.camera_active = 0;
        }
        return taken;
    }
    if (c.active) {
        if (c.pad_column) {
            if (into_model(m)) capture_pad_into_model(m, ev);
            else capture_pad_into_store(m, ev);
        } else {
            capture_key(m, ev);
        }
        return taken;
    }
    if (c.hotkey_active && ev->type == SDL_KEYDOWN && !is_modifier(ev->key.keysym.scancode)) {
        vui_keymap_set(m, c.hotkey_index, ev->key.keysym.sym, ev->key.keysym.mod);
        c.hotkey_active = 0;
    }
    return taken;
}

void vui_capture_poll(LauncherModel* m) {
    if (!m) return;
    BindingCapture& c = m->capture;
    if (!c.active || !c.pad_column) return;
    int pad = m->pad_instance[selected(m)];
    if (pad < 0) return;
    if (c.wait_release) {
        if (vui_pad_is_released(pad)) c.wait_release = 0;
        return;
    }
    if (c.row >= 0 && c.row <= 3 && profile_is(m, "psx")) {
        int button = dpad_button_of_row(c.row);
        if (vui_pad_buttons(pad) & (1u << button)) {
            vui_bindings_set_pad(m, selected(m) + 1, c.row, 1, button, 0);
            end_capture(m);
        }
    }
}
