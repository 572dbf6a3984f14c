#include "launcher/input/genesis_input.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/keybinds_text.h"
#include "launcher/input/line_file.h"

GenesisInput vui_genesis_input;

namespace {

const char* const kButtons[VUI_GENESIS_BUTTONS] = {"Up", "Down", "Left", "Right", "A", "B",
                                                   "C",  "Start", "X",   "Y",     "Z", "Mode"};
const int kKeys[2][VUI_GENESIS_BUTTONS] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                                           {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
const int kPadButtons[VUI_GENESIS_BUTTONS] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

GenesisInput& S = vui_genesis_input;

const char* file_of(const char* path) { return (path && *path) ? path : "settings.ini"; }

bool in_range(int player, int button) {
    return player >= 0 && player < VUI_GENESIS_PLAYERS && button >= 0 && button < VUI_GENESIS_BUTTONS;
}

void set_player_defaults(int p) {
    for (int b = 0; b < VUI_GENESIS_BUTTONS; ++b) {
        S.keys[p][b] = vui_genesis_default_key(p, b);
        S.pads[p][b] = vui_genesis_default_pad(b);
    }
}

void ensure(const char* path) {
    if (!S.loaded) vui_genesis_input_reload(path);
}

// Cuts trailing tabs, LFs, CRs and blanks and skips leading blanks and tabs.
char* trim(char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
    return s;
}

// A number as the file holds it: scancodes outside SDL's table count as none.
int scancode_of(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    return (v > 0 && v < SDL_NUM_SCANCODES) ? int(v) : 0;
}

GenesisPadEntry pad_of(const char* value) {
    GenesisPadEntry e{0, 0, 0};
    if (std::strncmp(value, "button:", 7) == 0) {
        long v = std::strtol(value + 7, nullptr, 10);
        if (v >= 0 && v < SDL_CONTROLLER_BUTTON_MAX) e = {1, int(v), 0};
    } else if (std::strncmp(value, "axis:", 5) == 0) {
        long v = std::strtol(value + 5, nullptr, 10);
        const char* last = std::strrchr(value, ':');
        if (v >= 0 && v < SDL_CONTROLLER_AXIS_MAX) e = {2, int(v), last[1] == '-' ? -1 : 1};
    }
    return e;
}

// The line starts (after blanks and tabs) with prefix, then blanks or tabs and '='.
bool line_for(const std::string& l, const char* prefix) {
    const char* p = vui_skip_blanks(l.c_str());
    size_t n = std::strlen(prefix);
    if (std::strncmp(p, prefix, n) != 0) return false;
    return *vui_skip_blanks(p + n) == '=';
}

bool blank(const std::string& l) { return *vui_skip_blanks(l.c_str()) == 0; }

}  // namespace

const char* vui_genesis_button_name(int button) {
    return (button >= 0 && button < VUI_GENESIS_BUTTONS) ? kButtons[button] : "";
}

int vui_genesis_button_index(const char* name) {
    if (!name) return -1;
    for (int b = 0; b < VUI_GENESIS_BUTTONS; ++b)
        if (std::strcmp(name, kButtons[b]) == 0) return b;
    return -1;
}

int vui_genesis_default_key(int player, int button) {
    if (player < 0 || player > 1 || button < 0 || button >= VUI_GENESIS_BUTTONS) return 0;
    return kKeys[player][button];
}

GenesisPadEntry vui_genesis_default_pad(int button) {
    if (button < 0 || button >= VUI_GENESIS_BUTTONS) return {0, 0, 0};
    return {1, kPadButtons[button], 0};
}

void vui_genesis_input_load(const char* path) {
    FILE* f = vui_open_binding_file(file_of(path));
    if (!f) return;
    int player = -1;
    char buf[512];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        char* line = trim(buf);
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            char* end = std::strchr(line, ']');
            if (!end) continue;
            *end = 0;
            player = -1;
            for (int p = 0; p < VUI_GENESIS_PLAYERS; ++p) {
                char want[16];
                std::snprintf(want, sizeof want, "input.p%d", p + 1);
                if (std::strcmp(line + 1, want) == 0) player = p;
            }
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (player < 0 || !eq) continue;
        *eq = 0;
        char* key = trim(line);
        char* value = trim(eq + 1);
        if (std::strncmp(key, "key.", 4) == 0) {
            int b = vui_genesis_button_index(key + 4);
            if (b >= 0) S.keys[player][b] = scancode_of(value);
        } else if (std::strncmp(key, "pad.", 4) == 0) {
            int b = vui_genesis_button_index(key + 4);
            if (b >= 0) S.pads[player][b] = pad_of(value);
        }
    }
    std::fclose(f);
}

void vui_genesis_input_reload(const char* path) {
    for (int p = 0; p < VUI_GENESIS_PLAYERS; ++p) set_player_defaults(p);
    vui_genesis_input_load(path);
    S.loaded = true;
}

int vui_genesis_key_get(const char* path, int player, int button) {
    if (!in_range(player, button)) return 0;
    ensure(path);
    return S.keys[player][button];
}

void vui_genesis_pad_get(const char* path, int player, int button, int* kind, int* value, int* direction) {
    GenesisPadEntry e{0, 0, 0};
    if (in_range(player, button)) {
        ensure(path);
        e = S.pads[player][button];
    }
    if (kind) *kind = e.kind;
    if (value) *value = e.value;
    if (direction) *direction = e.direction;
}

void vui_genesis_key_set(const char* path, int player, int button, int scancode) {
    if (!in_range(player, button)) return;
    ensure(path);
    S.keys[player][button] = scancode;
    vui_genesis_input_write_player(path, player);
}

void vui_genesis_pad_set(const char* path, int player, int button, int kind, int value, int direction) {
    if (!in_range(player, button)) return;
    ensure(path);
    S.pads[player][button] = {kind, value, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    vui_genesis_input_write_player(path, player);
}

void vui_genesis_input_reset_player(const char* path, int player) {
    if (player < 0 || player >= VUI_GENESIS_PLAYERS) return;
    ensure(path);
    set_player_defaults(player);
    vui_genesis_input_write_player(path, player);
}

bool vui_genesis_input_write_player(const char* path, int player) {
    if (player < 0 || player >= VUI_GENESIS_PLAYERS) return false;
    const char* file = file_of(path);
    std::vector<std::string> lines;
    if (!vui_line_file_read(file, &lines)) return false;
    char header[16];
    std::snprintf(header, sizeof header, "[input.p%d]", player + 1);

    std::vector<std::string> want, prefixes;
    char text[96];
    for (int b = 0; b < VUI_GENESIS_BUTTONS; ++b) {
        std::snprintf(text, sizeof text, "key.%s", kButtons[b]);
        prefixes.emplace_back(text);
        std::snprintf(text, sizeof text, "key.%s = %d", kButtons[b], S.keys[player][b]);
        want.emplace_back(text);
    }
    for (int b = 0; b < VUI_GENESIS_BUTTONS; ++b) {
        const GenesisPadEntry& e = S.pads[player][b];
        char field[32];
        if (e.kind == 1) std::snprintf(field, sizeof field, "button:%d", e.value);
        else if (e.kind == 2) std::snprintf(field, sizeof field, "axis:%d:%c", e.value, e.direction < 0 ? '-' : '+');
        else std::snprintf(field, sizeof field, "none");
        std::snprintf(text, sizeof text, "pad.%s", kButtons[b]);
        prefixes.emplace_back(text);
        std::snprintf(text, sizeof text, "pad.%s = %s", kButtons[b], field);
        want.emplace_back(text);
    }

    size_t start = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size() && !found; ++i)
        if (std::strncmp(vui_skip_blanks(lines[i].c_str()), header, std::strlen(header)) == 0) {
            start = i + 1;
            found = true;
        }
    if (!found) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.emplace_back(header);
        for (const std::string& w : want) lines.push_back(w);
    } else {
        size_t stop = start;
        while (stop < lines.size() && *vui_skip_blanks(lines[stop].c_str()) != '[') ++stop;
        for (size_t k = 0; k < want.size(); ++k) {
            bool done = false;
            for (size_t i = start; i < stop && !done; ++i)
                if (line_for(lines[i], prefixes[k].c_str())) {
                    lines[i] = want[k];
                    done = true;
                }
            if (done) continue;
            size_t at = start;
            for (size_t i = start; i < stop; ++i)
                if (!blank(lines[i])) at = i + 1;
            lines.insert(lines.begin() + long(at), want[k]);
            ++stop;
        }
    }
    return vui_line_file_write(file, lines);
}
