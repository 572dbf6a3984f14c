#include "launcher/input/keybinds_generic.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/paths_files.h"
#include "launcher/input/keybinds_text.h"
#include "platform/platform.h"

namespace {

const char* const kRows[16] = {"a",    "b",    "x",     "y",    "l",  "r",  "start", "select",
                               "up",   "down", "left",  "right", "l2", "r2", "l3",   "r3"};
const int kDefaults[16] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

struct GenericStore {
    int keys[2][16];
    char path[512];
    GenericStore() {
        for (int p = 0; p < 2; ++p) std::memcpy(keys[p], kDefaults, sizeof kDefaults);
        path[0] = 0;
    }
};
GenericStore g_generic;

int index_of(int player) { return player == 2 ? 1 : 0; }

}  // namespace

int vui_keybinds_default(int row) { return (row >= 0 && row < 16) ? kDefaults[row] : 0; }

void vui_keybinds_forget() { g_generic = GenericStore(); }

const char* vui_keybinds_file() { return g_generic.path[0] ? g_generic.path : "keybinds.ini"; }

void vui_keybinds_load(const char* path) {
    const char* chosen = "keybinds.ini";
    char built[512];
    if (path && *path) {
        const char* a = std::strrchr(path, '/');
        const char* b = std::strrchr(path, '\\');
        const char* sep = a > b ? a : b;
        if (sep) {
            size_t dir = size_t(sep - path + 1);
            if (dir + 14 < sizeof built) {
                std::snprintf(built, sizeof built, "%.*skeybinds.ini", int(dir), path);
                chosen = built;
            }
        }
    }
    std::snprintf(g_generic.path, sizeof g_generic.path, "%s", chosen);
    if (!vui_binding_file_missing(g_generic.path)) {
        vui_keybinds_parse(g_generic.path);
    } else {
        vui_keybinds_write(g_generic.path);
    }
}

void vui_keybinds_parse(const char* path) {
    FILE* f = vui_open_binding_file(path);
    if (!f) return;
    int player = -1;
    char buf[256];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        char* line = vui_trim_line(buf);
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            char* end = std::strchr(line + 1, ']');
            if (end) *end = 0;
            player = std::strcmp(line + 1, "player1") == 0 ? 0 : (std::strcmp(line + 1, "player2") == 0 ? 1 : -1);
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq || player < 0) continue;
        *eq = 0;
        char* key = vui_trim_line(line);
        for (char* k = key; *k; ++k)
            if (*k >= 'A' && *k <= 'Z') *k = char(*k - 'A' + 'a');
        const char* value = vui_trim_line(eq + 1);
        for (int r = 0; r < 16; ++r)
            if (std::strcmp(key, kRows[r]) == 0) g_generic.keys[player][r] = vui_key_name_to_scancode(value);
    }
    std::fclose(f);
    std::printf("[Keybinds] Loaded %s\n", path);
}

bool vui_keybinds_write(const char* path) {
    if (!path || !*path) return false;
    std::string t =
        "# Controller Keybinds\n"
        "# Edit values to customize. Restart the game to apply.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
        "#\n"
        "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
        "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
        "#\n"
        "# Both players default to the same keys. Only a player whose Input\n"
        "# source is Keyboard reads them, so this is not a conflict unless you\n"
        "# put BOTH players on the keyboard -- rebind one if you do.\n"
        "\n";
    char line[128];
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
        t += line;
        for (int r = 0; r < 16; ++r) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", kRows[r], vui_key_file_name(g_generic.keys[p][r]));
            t += line;
        }
        t += "\n";
    }
    if (vui_no_save()) return true;  // --no-save: nothing is kept, as asked
    if (!plat_write_file_atomic(path, t.data(), t.size(), nullptr, 0)) return false;
    std::printf("[Keybinds] Wrote %s\n", path);
    return true;
}

int vui_keybinds_get(int player, int row) {
    if (row < 0 || row > 15) return 0;
    return g_generic.keys[index_of(player)][row];
}

void vui_keybinds_set(int player, int row, int scancode) {
    if (row < 0 || row > 15) return;
    g_generic.keys[index_of(player)][row] = scancode;
}

void vui_keybinds_reset_player(int player) {
    std::memcpy(g_generic.keys[index_of(player)], kDefaults, sizeof kDefaults);
}

bool vui_keybinds_save() { return vui_keybinds_write(vui_keybinds_file()); }
