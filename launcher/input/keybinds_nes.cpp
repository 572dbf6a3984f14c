#include "launcher/input/keybinds_nes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/paths_files.h"
#include "launcher/input/ini_set_value.h"
#include "launcher/input/keybinds_text.h"
#include "platform/platform.h"

namespace {

const char* const kRowNames[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char* const kCameraNames[12] = {"look_up",  "look_down", "look_left",      "look_right",
                                      "roll_left", "roll_right", "zoom_in",      "zoom_out",
                                      "sprite_smaller", "sprite_larger", "reset", "toggle"};
// Player 2's Start has a key of its own: Backslash is player 1's Select.
const int kDefaultKeys[2][8] = {{82, 81, 80, 79, 29, 27, 40, 49}, {26, 22, 4, 7, 14, 15, 228, 229}};
const int kDefaultCamera[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

struct NesStore {
    int keys[4][8];
    int camera[12];
    int camera_present[12];
    int loaded;
    int zapper_mouse = 1;
    int zapper_crosshair = 1;
};
NesStore g_nes;

void ensure(const char* path) {
    if (!g_nes.loaded) vui_nes_keybinds_load(path);
}

const char* file_of(const char* path) { return (path && *path) ? path : "keybinds.ini"; }

void set_line(const char* path, const char* section, const char* key, int code) {
    vui_ini_set_value(file_of(path), section, key, vui_key_file_name(code));
}

void player_section(int player, char* out, size_t size) { std::snprintf(out, size, "player%d", player + 1); }

}  // namespace

int vui_nes_default_key(int player, int row) {
    if (player < 0 || player > 1 || row < 0 || row > 7) return 0;
    return kDefaultKeys[player][row];
}

int vui_nes_default_camera_key(int row) { return (row >= 0 && row < 12) ? kDefaultCamera[row] : 0; }

void vui_nes_keybinds_forget() { g_nes.loaded = 0; }

void vui_nes_keybinds_load(const char* path) {
    g_nes.zapper_mouse = 1;
    g_nes.zapper_crosshair = 1;
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 8; ++r) g_nes.keys[p][r] = vui_nes_default_key(p, r);
    for (int r = 0; r < 12; ++r) {
        g_nes.camera[r] = kDefaultCamera[r];
        g_nes.camera_present[r] = 0;
    }
    const char* file = file_of(path);
    if (!vui_binding_file_missing(file)) {
        vui_nes_keybinds_parse(file);
        // An older file gains the camera lines it lacks.
        for (int r = 0; r < 12; ++r)
            if (!g_nes.camera_present[r]) set_line(file, "camera", kCameraNames[r], g_nes.camera[r]);
    } else {
        vui_nes_keybinds_write(file);
    }
    g_nes.loaded = 1;
}

void vui_nes_keybinds_parse(const char* path) {
    FILE* f = vui_open_binding_file(file_of(path));
    if (!f) return;
    enum { NONE, PLAYER, ZAPPER, CAMERA } section = NONE;
    int player = 0;
    char buf[256];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        char* line = vui_trim_line(buf);
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            char* end = std::strchr(line + 1, ']');
            if (end) *end = 0;
            const char* name = line + 1;
            section = NONE;
            for (int p = 0; p < 4; ++p) {
                char want[16];
                player_section(p, want, sizeof want);
                if (std::strcmp(name, want) == 0) {
                    section = PLAYER;
                    player = p;
                }
            }
            if (std::strcmp(name, "zapper") == 0) section = ZAPPER;
            if (std::strcmp(name, "camera") == 0) section = CAMERA;
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq || section == NONE) continue;
        *eq = 0;
        char* key = vui_trim_line(line);
        for (char* k = key; *k; ++k)
            if (*k >= 'A' && *k <= 'Z') *k = char(*k - 'A' + 'a');
        char* value = vui_trim_line(eq + 1);
        if (section == PLAYER) {
            for (int r = 0; r < 8; ++r)
                if (std::strcmp(key, kRowNames[r]) == 0) g_nes.keys[player][r] = vui_key_name_to_scancode(value);
        } else if (section == ZAPPER) {
            char v[16];
            size_t n = 0;
            for (; value[n] && n < 15; ++n) v[n] = (value[n] >= 'A' && value[n] <= 'Z') ? char(value[n] - 'A' + 'a') : value[n];
            v[n] = 0;
            int on = std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0 || std::strcmp(v, "yes") == 0;
            if (std::strcmp(key, "mouse") == 0) g_nes.zapper_mouse = on;
            if (std::strcmp(key, "crosshair") == 0) g_nes.zapper_crosshair = on;
        } else {
            for (int r = 0; r < 12; ++r)
                if (std::strcmp(key, kCameraNames[r]) == 0) {
                    g_nes.camera[r] = vui_key_name_to_scancode(value);
                    g_nes.camera_present[r] = 1;
                }
        }
    }
    std::fclose(f);
}

bool vui_nes_keybinds_write(const char* path) {
    static const int kFileOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};  // a, b, select, start, up, down, left, right
    std::string t =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    char line[160];
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        t += line;
        for (int r : kFileOrder) {
            std::snprintf(line, sizeof line, "%s = %s\n", kRowNames[r], vui_key_file_name(g_nes.keys[p][r]));
            t += line;
        }
        t += "\n";
    }
    t += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    t += g_nes.zapper_mouse ? "mouse = true\n" : "mouse = false\n";
    t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    t += g_nes.zapper_crosshair ? "crosshair = true\n" : "crosshair = false\n";
    t += "\n[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int r = 0; r < 12; ++r) {
        std::snprintf(line, sizeof line, "%s = %s\n", kCameraNames[r], vui_key_file_name(g_nes.camera[r]));
        t += line;
    }
    t += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a,b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    for (int n = 1; n <= 2; ++n) {
        std::snprintf(line, sizeof line, "[gamepad%d]\n", n);
        t += line;
        t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    if (vui_no_save()) return true;  // --no-save: nothing is kept, as asked
    return plat_write_file_atomic(file_of(path), t.data(), t.size(), nullptr, 0);
}

int vui_nes_keybinds_get_key(const char* path, int player, int row) {
    ensure(path);
    if (player < 0 || player > 3 || row < 0 || row > 7) return 0;
    return g_nes.keys[player][row];
}

void vui_nes_keybinds_set_key(const char* path, int player, int row, int scancode) {
    ensure(path);
    if (player < 0 || player > 3 || row < 0 || row > 7) return;
    g_nes.keys[player][row] = scancode;
    char section[16];
    player_section(player, section, sizeof section);
    set_line(path, section, kRowNames[row], scancode);
}

void vui_nes_keybinds_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player > 3) return;
    char section[16];
    player_section(player, section, sizeof section);
    for (int r = 0; r < 8; ++r) g_nes.keys[player][r] = vui_nes_default_key(player, r);
    for (int r = 0; r < 8; ++r) set_line(path, section, kRowNames[r], g_nes.keys[player][r]);
}

int vui_nes_keybinds_get_camera_key(const char* path, int row) {
    ensure(path);
    return (row >= 0 && row < 12) ? g_nes.camera[row] : 0;
}

void vui_nes_keybinds_set_camera_key(const char* path, int row, int scancode) {
    ensure(path);
    if (row < 0 || row > 11) return;
    g_nes.camera[row] = scancode;
    set_line(path, "camera", kCameraNames[row], scancode);
}

void vui_nes_keybinds_reset_camera(const char* path) {
    ensure(path);
    for (int r = 0; r < 12; ++r) g_nes.camera[r] = kDefaultCamera[r];
    for (int r = 0; r < 12; ++r) set_line(path, "camera", kCameraNames[r], g_nes.camera[r]);
}

void vui_nes_keybinds_get_zapper(const char* path, int* mouse, int* crosshair) {
    ensure(path);
    if (mouse) *mouse = g_nes.zapper_mouse;
    if (crosshair) *crosshair = g_nes.zapper_crosshair;
}

void vui_nes_keybinds_set_zapper(const char* path, int mouse, int crosshair) {
    g_nes.zapper_mouse = mouse != 0;
    g_nes.zapper_crosshair = crosshair != 0;
    vui_ini_set_value(file_of(path), "zapper", "mouse", g_nes.zapper_mouse ? "true" : "false");
    vui_ini_set_value(file_of(path), "zapper", "crosshair", g_nes.zapper_crosshair ? "true" : "false");
}
