// Small operations the pages call instead of writing the model directly.
#include <cstdio>
#include <cstring>

#include "model.h"

namespace {
int next_in(int v, const int* list, int n, int unknown) {
    for (int i = 0; i < n; ++i)
        if (list[i] == v) return list[(i + 1) % n];
    return unknown;
}
}  // namespace

void vui_toggle_skip_launcher(LauncherModel* m) {
    if (!m) return;
    // Switching the launcher off is asked for first; switching it back on is not.
    if (m->settings.skip_launcher) m->settings.skip_launcher = 0;
    else m->skip_launcher_confirm = 1;
}

void vui_confirm_skip_launcher(LauncherModel* m) {
    if (!m) return;
    m->settings.skip_launcher = 1;
    m->skip_launcher_confirm = 0;
}

void vui_ask_restore_defaults(LauncherModel* m) {
    if (m && m->has_defaults) m->restore_defaults_confirm = 1;
}

void vui_restore_defaults(LauncherModel* m) {
    if (!m) return;
    m->restore_defaults_confirm = 0;
    if (!m->has_defaults) return;
    // The media choices are not settings the player asked to reset.
    LauncherSettings keep = m->settings;
    m->settings = m->defaults;
    std::memcpy(m->settings.bios_path, keep.bios_path, sizeof keep.bios_path);
    std::memcpy(m->settings.memcard_path, keep.memcard_path, sizeof keep.memcard_path);
    m->settings.active_disc = keep.active_disc;
}

bool vui_has_defaults_snapshot(const LauncherModel* m) { return m && m->has_defaults; }

int vui_player_port_count(const LauncherModel* m) {
    if (!m || m->player_count <= 0) return 1;
    int n = m->player_count > 8 ? 8 : m->player_count;
    if (m->profile && std::strcmp(m->profile->key, "psx") == 0 && n > 2 && !m->settings.multitap) n = 2;
    return n;
}

const char* vui_vsync_text(const LauncherModel* m) {
    int v = m ? m->settings.vsync_mode : 1;
    return v == 2 ? "Off" : (v == 3 ? "Adaptive" : "On");
}

const char* vui_input_source_name(const LauncherModel* m, int player) {
    static const char* const names[] = {"None", "Keyboard", "Gamepad"};
    if (!m) return names[0];
    int p = vui_clamp_int(player, 0, 7);
    int src = vui_clamp_int(m->settings.input_source[p], 0, 2);
    if (src == 2) {
        if (m->pad_name[p][0] && std::strcmp(m->pad_name[p], "Gamepad") != 0) return m->pad_name[p];
        if (m->settings.pad_guid[p][0]) return m->settings.pad_guid[p];
        return "Gamepad";
    }
    if (src == 1 && p == 0 && m->mouse_supported) return m->settings.mouse_player ? "Keyboard + Mouse" : "Keyboard";
    return names[src];
}

const char* vui_window_size_text(const LauncherModel* m) {
    static char buf[32];
    int w = (m && m->settings.window_width > 0) ? m->settings.window_width : 960;
    int a = m ? m->settings.aspect_index : 0;
    int h = a == 1 ? w * 9 / 16 : (a >= 2 ? w * 9 / 21 : w * 3 / 4);
    std::snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
    return buf;
}

void vui_cycle_window_size(LauncherModel* m) {
    static const int l[] = {960, 1280, 1600, 1920};
    if (m) m->settings.window_width = next_in(m->settings.window_width, l, 4, 1280);
}
void vui_cycle_sample_rate(LauncherModel* m) {
    static const int l[] = {32040, 32000, 44100, 48000};
    if (m) m->settings.sample_rate = next_in(m->settings.sample_rate, l, 4, 32000);
}
void vui_cycle_rewind_interval(LauncherModel* m) {
    static const int l[] = {1, 4, 8, 12, 15, 30};
    if (m && m->desc && m->desc->rewind_option) m->settings.rewind_interval = next_in(m->settings.rewind_interval, l, 6, 30);
}
void vui_cycle_rewind_buffer(LauncherModel* m) {
    static const int l[] = {50, 100, 150, 200};
    if (m && m->desc && m->desc->rewind_option) m->settings.rewind_buffer = next_in(m->settings.rewind_buffer, l, 4, 100);
}
const char* vui_supersampling_text(const LauncherModel* m) {
    static char buf[24];
    int v = m ? m->settings.supersampling : 1;
    if (v <= 1) return "1x";
    std::snprintf(buf, sizeof buf, "%dx", v > 4 ? 4 : v);
    return buf;
}
void vui_cycle_supersampling(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.supersampling;
    v = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}
void vui_cycle_antialiasing(LauncherModel* m) {
    static const int l[] = {0, 2, 4, 8};
    if (m) m->settings.antialiasing = next_in(m->settings.antialiasing, l, 4, 0);
}
const char* vui_antialiasing_name(const LauncherModel* m) {
    int v = m ? m->settings.antialiasing : 0;
    return v == 0 ? "Off" : v == 2 ? "2x" : v == 4 ? "4x" : v == 8 ? "8x" : "On";
}
void vui_cycle_aspect_ratio(LauncherModel* m) {
    if (!m) return;
    LauncherSettings& s = m->settings;
    if (m->aspect_lock && s.aspect_lock_on && s.fullscreen_mode != 0) return;
    if (m->aspect_count > 0) {
        s.aspect_index = s.aspect_index < 0 ? 1 % m->aspect_count : (s.aspect_index + 1) % m->aspect_count;
        return;
    }
    if (!m->aspect_mask) return;
    int a = vui_clamp_int(s.aspect_index, 0, 2);
    for (int step = 0; step < 3; ++step) {
        a = (a + 1) % 3;
        if (a == 0 || (m->aspect_mask & (1 << a))) break;
    }
    s.aspect_index = a;
}
const char* vui_hotkey_name(int i) {
    static const char* const names[18] = {
        "Fullscreen",    "Reset",         "Pause",         "Pause (dimmed)",   "Fast-forward",
        "Window bigger", "Window smaller", "Volume up",    "Volume down",      "FPS readout",
        "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
        "Save states menu", "Open launcher", "Fast-forward toggle"};
    return (i >= 0 && i < 18) ? names[i] : "?";
}
