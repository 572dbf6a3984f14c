#include "launcher/input/keymap_hotkeys.h"
#include "launcher/input/ini_set_value.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/input/binding_dispatch.h"
#include "launcher/input/ini_set_value.h"
#include "model.h"

namespace {

const char* const kKeys[18] = {"Fullscreen",   "Reset",         "Pause",         "PauseDimmed", "Turbo",
                               "WindowBigger", "WindowSmaller", "VolumeUp",      "VolumeDown",  "DisplayPerf",
                               "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",   "Rewind",
                               "SaveStateMenu", "OpenLauncher", "TurboToggle"};
const char* const kDefaults[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "",   "",   "Keypad +", "Keypad -",
                                   "F",          "R",      "",        "",   "",    "F8", "F7", "Ctrl+L",   "F9"};


void set_label(LauncherModel* m, int i, const char* text) { vui_copy_text(m->hotkey_label[i], 32, text); }

}  // namespace

const char* vui_keymap_key(int i) { return (i >= 0 && i < 18) ? kKeys[i] : ""; }
const char* vui_keymap_default_label(int i) { return (i >= 0 && i < 18) ? kDefaults[i] : ""; }

void vui_keymap_load(LauncherModel* m) {
    if (!m) return;
    for (int i = 0; i < 18; ++i) set_label(m, i, kDefaults[i]);
    size_t size = 0;
    char* text = vui_read_text_file(vui_bindings_config_file(), &size);
    if (!text) return;
    bool in_keymap = false;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        size_t a = pos, b = end;
        pos = end + 1;
        while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r' || text[b - 1] == '\n')) --b;
        if (a == b || text[a] == '#') continue;
        if (text[a] == '[') {
            size_t c = a + 1;
            while (c < b && text[c] != ']') ++c;
            in_keymap = vui_same_nocase(text + a + 1, c - a - 1, "KeyMap");
            continue;
        }
        if (!in_keymap) continue;
        size_t eq = a;
        while (eq < b && text[eq] != '=') ++eq;
        if (eq == b) continue;
        size_t ke = eq;
        while (ke > a && (text[ke - 1] == ' ' || text[ke - 1] == '\t')) --ke;
        // The value runs to the line's end: '#' is a key of its own here
        // ("#", "Keypad #"), and comments only start a line.
        size_t vs = eq + 1;
        while (vs < b && (text[vs] == ' ' || text[vs] == '\t')) ++vs;
        for (int i = 0; i < 18; ++i) {
            if (!vui_same_nocase(text + a, ke - a, kKeys[i])) continue;
            size_t n = b - vs;
            const char* v = text + vs;
            if (n == 0 || vui_same_nocase(v, n, "None") || vui_same_nocase(v, n, "(unbound)")) {
                set_label(m, i, "(unbound)");
            } else {
                char val[32];
                size_t k = n < 31 ? n : 31;
                std::memcpy(val, v, k);
                val[k] = 0;
                set_label(m, i, val);
            }
        }
    }
    std::free(text);
}

void vui_keymap_set(LauncherModel* m, int index, int32_t keycode, uint32_t mods) {
    if (!m || index < 0 || index > 17) return;
    char text[64] = "";
    if (keycode != 0) {
        const char* name = SDL_GetKeyName(SDL_Keycode(keycode));
        if (name && *name)
            std::snprintf(text, sizeof text, "%s%s%s%s", (mods & KMOD_CTRL) ? "Ctrl+" : "",
                          (mods & KMOD_ALT) ? "Alt+" : "", (mods & KMOD_SHIFT) ? "Shift+" : "", name);
    }
    vui_ini_set_value(vui_bindings_config_file(), "KeyMap", kKeys[index], text[0] ? text : "None");
    set_label(m, index, text[0] ? text : "(unbound)");
}
