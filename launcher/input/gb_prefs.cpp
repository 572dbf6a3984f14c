#include "launcher/input/gb_prefs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/keybinds_text.h"
#include "launcher/input/line_file.h"

GbPrefs vui_gb_prefs;

namespace {

const char* const kButtons[VUI_GB_BUTTONS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kDefaults[VUI_GB_BUTTONS][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

GbPrefs& S = vui_gb_prefs;

bool has_path(const char* path) { return path && *path; }

void set_defaults() {
    for (int b = 0; b < VUI_GB_BUTTONS; ++b)
        for (int s = 0; s < 2; ++s) S.keys[b][s] = kDefaults[b][s];
}

void ensure(const char* path, bool dedupe) {
    if (S.loaded) return;
    set_defaults();
    vui_gb_prefs_read(path);
    if (dedupe) vui_gb_prefs_dedupe();
    S.loaded = true;
}

// The key text of a slot: "keyboard.<button>.<slot>".
void key_of(int b, int s, char* out, size_t size) { std::snprintf(out, size, "keyboard.%s.%d", kButtons[b], s); }

}  // namespace

const char* vui_gb_button_name(int button) { return (button >= 0 && button < VUI_GB_BUTTONS) ? kButtons[button] : ""; }

int vui_gb_default_key(int button, int slot) {
    return (button >= 0 && button < VUI_GB_BUTTONS && slot >= 0 && slot <= 1) ? kDefaults[button][slot] : 0;
}

void vui_gb_prefs_read(const char* path) {
    if (!has_path(path)) return;
    FILE* f = vui_open_binding_file(path);
    if (!f) return;
    char buf[256];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        char* line = buf;
        while (*line == ' ' || *line == '\t') ++line;
        char* eq = std::strchr(line, '=');
        if (*line == '#' || *line == ';' || !eq) continue;
        *eq = 0;
        char* key = vui_trim_line(line);
        char* value = vui_trim_line(eq + 1);
        for (int b = 0; b < VUI_GB_BUTTONS; ++b)
            for (int s = 0; s < 2; ++s) {
                char want[32];
                key_of(b, s, want, sizeof want);
                if (std::strcmp(key, want) != 0) continue;
                if (std::strcmp(value, "none") == 0) {
                    S.keys[b][s] = 0;
                } else if (std::strncmp(value, "key:", 4) == 0) {
                    char* end = nullptr;
                    errno = 0;
                    long v = std::strtol(value + 4, &end, 10);
                    // Only codes a key can have: mouse buttons and beyond are not keys here.
                    if (end != value + 4 && errno == 0 && v >= 0 && v < 512) S.keys[b][s] = int(v);
                }
            }
    }
    std::fclose(f);
}

void vui_gb_prefs_clear_key_elsewhere(int code, int button, int slot) {
    if (code == 0) return;
    for (int b = 0; b < VUI_GB_BUTTONS; ++b)
        for (int s = 0; s < 2; ++s)
            if ((b != button || s != slot) && S.keys[b][s] == code) S.keys[b][s] = 0;
}

void vui_gb_prefs_dedupe() {
    for (int b = 0; b < VUI_GB_BUTTONS; ++b)
        for (int s = 0; s < 2; ++s) {
            int k = S.keys[b][s];
            if (k == 0) continue;
            // Owner: a slot holding k away from its default first, then slot
            // 0 before slot 1, then the lower button.
            int ob = -1, os = -1, orank = 0;
            for (int bb = 0; bb < VUI_GB_BUTTONS; ++bb)
                for (int ss = 0; ss < 2; ++ss) {
                    if (S.keys[bb][ss] != k) continue;
                    int rank = (k == kDefaults[bb][ss] ? 1 : 0) * 1000 + ss * 100 + bb;
                    if (ob < 0 || rank < orank) {
                        ob = bb;
                        os = ss;
                        orank = rank;
                    }
                }
            vui_gb_prefs_clear_key_elsewhere(k, ob, os);
        }
}

int vui_gb_prefs_get(const char* path, int button, int slot) {
    if (button < 0 || button >= VUI_GB_BUTTONS || slot < 0 || slot > 1) return 0;
    ensure(path, true);
    return S.keys[button][slot];
}

void vui_gb_prefs_reload(const char* path) {
    S.loaded = false;
    ensure(path, true);
}

void vui_gb_prefs_set(const char* path, int button, int slot, int scancode) {
    if (button < 0 || button >= VUI_GB_BUTTONS || slot < 0 || slot > 1 || scancode < 0 || scancode >= 512) return;
    ensure(path, true);
    vui_gb_prefs_clear_key_elsewhere(scancode, button, slot);
    S.keys[button][slot] = scancode;
    vui_gb_prefs_write(path);
}

void vui_gb_prefs_reset(const char* path) {
    ensure(path, false);
    set_defaults();
    vui_gb_prefs_write(path);
}

bool vui_gb_prefs_write(const char* path) {
    if (!has_path(path)) return false;
    std::vector<std::string> lines;
    if (!vui_line_file_read(path, &lines)) return false;
    for (int b = 0; b < VUI_GB_BUTTONS; ++b)
        for (int s = 0; s < 2; ++s) {
            char key[32], line[64];
            key_of(b, s, key, sizeof key);
            if (S.keys[b][s]) std::snprintf(line, sizeof line, "%s=key:%d", key, S.keys[b][s]);
            else std::snprintf(line, sizeof line, "%s=none", key);
            bool done = false;
            size_t n = std::strlen(key);
            for (std::string& l : lines) {
                const char* p = vui_skip_blanks(l.c_str());
                if (std::strncmp(p, key, n) != 0 || *vui_skip_blanks(p + n) != '=') continue;
                l = line;
                done = true;
                break;
            }
            if (!done) lines.emplace_back(line);
        }
    return vui_line_file_write(path, lines);
}
