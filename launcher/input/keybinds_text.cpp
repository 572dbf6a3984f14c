#include "launcher/input/keybinds_text.h"

#include <SDL.h>

#include <cctype>
#include <cstring>

#include "platform/platform.h"

int vui_key_name_to_scancode(const char* text) {
    if (!text || !*text) return 0;
    SDL_Scancode sc = SDL_GetScancodeFromName(text);
    if (sc != SDL_SCANCODE_UNKNOWN) return int(sc);
    char low[32];
    size_t n = 0;
    for (; text[n] && n < 31; ++n) low[n] = char(std::tolower(static_cast<unsigned char>(text[n])));
    low[n] = 0;
    static const struct { const char* name; int code; } kAliases[] = {
        {"enter", 40},   {"return", 40},  {"tab", 43},       {"space", 44},
        {"lshift", 225}, {"rshift", 229}, {"lctrl", 224},    {"rctrl", 228},
        {"backslash", 49}, {"escape", 41}, {"esc", 41},      {"backspace", 42}};
    for (const auto& a : kAliases)
        if (std::strcmp(low, a.name) == 0) return a.code;
    return 0;
}

const char* vui_key_file_name(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "None";
    const char* n = SDL_GetScancodeName(SDL_Scancode(scancode));
    return (n && *n) ? n : "None";
}

namespace {
constexpr uint64_t kBindingFileSizeMax = 16ull << 20;
}  // namespace

FILE* vui_open_binding_file(const char* path) {
    if (!path || !*path) return nullptr;
    return plat_open_read_capped(path, kBindingFileSizeMax, nullptr, nullptr, 0);
}

bool vui_binding_file_missing(const char* path) {
    return path && *path && plat_check_read(path, kBindingFileSizeMax, nullptr, 0) == PLAT_READ_MISSING;
}

bool vui_read_line_cut(FILE* f, char* buf, size_t size) {
    if (!f || !buf || size < 2) return false;
    // Byte by byte rather than fgets: a NUL inside a line must not make the
    // line look cut and cost the next line.
    size_t n = 0;
    bool any = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (n + 1 < size) buf[n++] = char(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    return any;
}

char* vui_trim_line(char* s) {
    size_t n = std::strlen(s);
    while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = 0;
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}
