#include "launcher/input/input_cfg.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/keybinds_text.h"
#include "launcher/input/line_file.h"

InputCfgStore vui_input_cfg;

namespace {

const char* const kInputs[VUI_N64_INPUTS] = {"A",         "B",          "Z",        "START",    "DPAD_UP",
                                             "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",      "R",
                                             "C_UP",      "C_DOWN",     "C_LEFT",   "C_RIGHT",  "STICK_UP",
                                             "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char* const kDevices[2] = {"kb", "pad"};
const char* const kKinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
const char* const kHeader[4] = {"# Tremvasse input bindings - managed by the launcher's",
                                "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>",
                                "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)",
                                "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none"};

// {kind, value} of slots 0 and 1 per input, keyboard then controller.
const InputCfgEntry kDefaults[2][VUI_N64_INPUTS][2] = {
    {{{1, 27}, {0, -1}},  {{1, 29}, {0, -1}},  {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, {0, -1}},
     {{1, 81}, {0, -1}},  {{1, 80}, {0, -1}},  {{1, 79}, {0, -1}},  {{1, 20}, {0, -1}}, {{1, 8}, {0, -1}},
     {{1, 12}, {0, -1}},  {{1, 14}, {0, -1}},  {{1, 13}, {0, -1}},  {{1, 15}, {0, -1}}, {{1, 26}, {0, -1}},
     {{1, 22}, {0, -1}},  {{1, 4}, {0, -1}},   {{1, 7}, {0, -1}}},
    {{{2, 0}, {0, -1}},   {{2, 1}, {0, -1}},   {{3, 4}, {3, 5}},    {{2, 6}, {0, -1}},  {{2, 11}, {0, -1}},
     {{2, 12}, {0, -1}},  {{2, 13}, {0, -1}},  {{2, 14}, {0, -1}},  {{2, 9}, {0, -1}},  {{2, 10}, {0, -1}},
     {{4, 3}, {0, -1}},   {{3, 3}, {0, -1}},   {{4, 2}, {0, -1}},   {{3, 2}, {0, -1}},  {{4, 1}, {0, -1}},
     {{3, 1}, {0, -1}},   {{4, 0}, {0, -1}},   {{3, 0}, {0, -1}}}};

InputCfgStore& S = vui_input_cfg;

const char* file_of(const char* path) { return (path && *path) ? path : "input.cfg"; }

// A decimal integer at the start of text (optional sign), within int.
bool leading_int(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = int(v);
    return true;
}

// The device, input and slot a binding key "<dev>.<input>.<idx>" names.
bool parse_key(const char* key, size_t len, int* dev, int* input, int* slot) {
    std::string k(key, len);
    size_t first = k.find('.');
    size_t last = k.rfind('.');
    if (first == std::string::npos || first == last) return false;
    std::string d = k.substr(0, first), in = k.substr(first + 1, last - first - 1), idx = k.substr(last + 1);
    *dev = -1;
    for (int i = 0; i < 2; ++i)
        if (d == kDevices[i]) *dev = i;
    *input = -1;
    for (int i = 0; i < VUI_N64_INPUTS; ++i)
        if (in == kInputs[i]) *input = i;
    int s = 0;
    if (*dev < 0 || *input < 0 || !leading_int(idx.c_str(), &s) || s < 0 || s > 1) return false;
    *slot = s;
    return true;
}

void set_defaults(int device) {
    for (int i = 0; i < VUI_N64_INPUTS; ++i)
        for (int s = 0; s < 2; ++s) S.bindings[device][i][s] = kDefaults[device][i][s];
}

void ensure(const char* path) {
    if (!S.loaded) vui_input_cfg_load(path);
}

bool in_range(int device, int input, int slot) {
    return device >= 0 && device <= 1 && input >= 0 && input < VUI_N64_INPUTS && slot >= 0 && slot <= 1;
}

}  // namespace

const char* vui_input_cfg_input_name(int input) { return (input >= 0 && input < VUI_N64_INPUTS) ? kInputs[input] : ""; }

InputCfgEntry vui_input_cfg_default(int device, int input, int slot) {
    return in_range(device, input, slot) ? kDefaults[device][input][slot] : InputCfgEntry{0, -1};
}

bool vui_input_cfg_parse_field(const char* text, InputCfgEntry* out) {
    if (!text) return false;
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    size_t n = size_t(colon - text);
    for (int k = 1; k <= 7; ++k) {
        if (std::strlen(kKinds[k]) != n || std::strncmp(text, kKinds[k], n) != 0) continue;
        int v = 0;
        if (!leading_int(colon + 1, &v)) return false;
        if (out) *out = InputCfgEntry{k, v};
        return true;
    }
    return false;
}

void vui_input_cfg_load(const char* path) {
    set_defaults(0);
    set_defaults(1);
    S.loaded = true;
    FILE* f = vui_open_binding_file(file_of(path));
    if (!f) return;
    char buf[256];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        size_t n = std::strlen(buf);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
        if (!n || buf[0] == '#') continue;
        char* eq = std::strchr(buf, '=');
        if (!eq) continue;
        int dev, input, slot;
        if (!parse_key(buf, size_t(eq - buf), &dev, &input, &slot)) continue;
        InputCfgEntry e{0, -1};
        if (std::strcmp(eq + 1, "none") != 0 && !vui_input_cfg_parse_field(eq + 1, &e)) continue;
        S.bindings[dev][input][slot] = e;
        if (slot == 0) S.bindings[dev][input][1] = InputCfgEntry{0, -1};
    }
    std::fclose(f);
}

void vui_input_cfg_get(const char* path, int device, int input, int slot, int* kind, int* value) {
    if (kind) *kind = 0;
    if (value) *value = -1;
    if (!in_range(device, input, slot)) return;
    ensure(path);
    if (kind) *kind = S.bindings[device][input][slot].kind;
    if (value) *value = S.bindings[device][input][slot].value;
}

void vui_input_cfg_set(const char* path, int device, int input, int slot, int kind, int value) {
    if (!in_range(device, input, slot)) return;
    ensure(path);
    S.bindings[device][input][slot] = (kind >= 1 && kind <= 7) ? InputCfgEntry{kind, value} : InputCfgEntry{0, -1};
    vui_input_cfg_write(path);
}

void vui_input_cfg_reset_device(const char* path, int device) {
    if (device < 0 || device > 1) return;
    ensure(path);
    set_defaults(device);
    vui_input_cfg_write(path);
}

void vui_input_cfg_label(int kind, int value, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    static const char* const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                             "Start", "L3", "R3",     "LB",         "RB",         "D-Pad Up",
                                             "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down",
                                             "LT", "RT"};
    static const char* const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    switch (kind) {
    case 1: {
        const char* n = (value > 0 && value < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(SDL_Scancode(value)) : "";
        if (n && *n) std::snprintf(buffer, size, "%s", n);
        else std::snprintf(buffer, size, "Key %d", value);
        break;
    }
    case 2: std::snprintf(buffer, size, "%s", (value >= 0 && value < 15) ? kButtons[value] : "Button"); break;
    case 3: std::snprintf(buffer, size, "%s", (value >= 0 && value < 6) ? kAxisPlus[value] : "Axis+"); break;
    case 4: std::snprintf(buffer, size, "%s", (value >= 0 && value < 6) ? kAxisMinus[value] : "Axis-"); break;
    case 5: std::snprintf(buffer, size, "Btn %d", value); break;
    case 6: std::snprintf(buffer, size, "Axis %d+", value); break;
    case 7: std::snprintf(buffer, size, "Axis %d-", value); break;
    default: std::snprintf(buffer, size, "\xE2\x80\x94"); break;
    }
}

bool vui_input_cfg_write(const char* path) {
    const char* file = file_of(path);
    std::vector<std::string> old;
    if (!vui_line_file_read(file, &old)) return false;
    std::vector<std::string> out(std::begin(kHeader), std::end(kHeader));
    // Lines that are not bindings (the game's own notes and settings) stay.
    for (const std::string& l : old) {
        bool header = false;
        for (const char* h : kHeader) header = header || l == h;
        size_t eq = l.find('=');
        int dev, input, slot;
        bool binding = !l.empty() && l[0] != '#' && eq != std::string::npos && parse_key(l.c_str(), eq, &dev, &input, &slot);
        if (!header && !binding) out.push_back(l);
    }
    while (out.size() > 4 && out.back().empty()) out.pop_back();
    char line[96];
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < VUI_N64_INPUTS; ++i)
            for (int s = 0; s < 2; ++s) {
                const InputCfgEntry& e = S.bindings[d][i][s];
                if (e.kind >= 1 && e.kind <= 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d", kDevices[d], kInputs[i], s, kKinds[e.kind], e.value);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=none", kDevices[d], kInputs[i], s);
                out.emplace_back(line);
            }
    return vui_line_file_write(file, out);
}
