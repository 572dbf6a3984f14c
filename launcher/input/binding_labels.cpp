#include "launcher/input/binding_labels.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
void copy_cut(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}
}  // namespace

const char* vui_key_label(int code) {
    static char mouse[8];
    if (code == 0) return "(unbound)";
    if (code >= 513 && code <= 517) {
        std::snprintf(mouse, sizeof mouse, "Mouse%d", code - 512);
        return mouse;
    }
    if (code < 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
    const char* n = SDL_GetScancodeName(SDL_Scancode(code));
    return (n && *n) ? n : "(unbound)";
}

const char* vui_pad_button_short_name(int button) {
    const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    if (!n || !*n) return "button";
    static const struct { const char* sdl; const char* shown; } kShort[] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    for (const auto& s : kShort)
        if (std::strcmp(n, s.sdl) == 0) return s.shown;
    return n;
}

void vui_pad_binding_label(int code, char* out, size_t size) {
    if (!out || size == 0) return;
    char text[96];
    if (code <= 0) {
        std::snprintf(text, sizeof text, "(unbound)");
    } else if (code < 100) {
        std::snprintf(text, sizeof text, "%s", vui_pad_button_short_name(code - 1));
    } else if (code >= 1000) {
        unsigned mask = unsigned(code - 1000);
        size_t len = 0;
        text[0] = 0;
        for (int b = 0; b < 32; ++b) {
            if (!(mask & (1u << b))) continue;
            int n = std::snprintf(text + len, sizeof text - len, "%s%s", len ? " + " : "", vui_pad_button_short_name(b));
            if (n < 0) break;
            len += size_t(n);
            if (len >= sizeof text - 1) {
                len = sizeof text - 1;
                break;
            }
        }
        if (len == 0) std::snprintf(text, sizeof text, "(unbound)");
    } else {
        const char* axis = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis((code - 100) / 2));
        std::snprintf(text, sizeof text, "%s%c", (axis && *axis) ? axis : "axis", (code & 1) ? '+' : '-');
    }
    copy_cut(out, size, text);
}

void vui_pad_input_label(int kind, int value, int direction, char* out, size_t size) {
    if (!out || size == 0) return;
    char text[96];
    if (kind == 1) {
        const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(value));
        std::snprintf(text, sizeof text, "%s", (n && *n) ? n : "(unbound)");
    } else if (kind == 2) {
        const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(value));
        std::snprintf(text, sizeof text, "%s%s", (n && *n) ? n : "axis", direction < 0 ? "-" : "+");
    } else {
        std::snprintf(text, sizeof text, "(unbound)");
    }
    copy_cut(out, size, text);
}

int vui_text_equals_nocase(const char* text, size_t length, const char* string) {
    if (!text || !string || std::strlen(string) != length) return 0;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(string[i])))
            return 0;
    return 1;
}
