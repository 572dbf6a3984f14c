#include "sibling16_bridge.h"
#include "platform/platform.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/input/ini_set_value.h"

namespace {

enum Kind { INTEGER, BOOLEAN, TEXT, OUTPUT_METHOD, VSYNC, ASPECT };

struct BridgeRow {
    const char* section;
    const char* key;
    size_t offset;
    size_t length;  // text fields
    int32_t ConsoleDescriptor::*gate;
    Kind kind;
    int lo, hi;
};

#define F(field) offsetof(LauncherSettings, field)
const BridgeRow kRows[26] = {
    {"Graphics", "WindowScale", F(window_scale), 0, nullptr, INTEGER, 1, 8},
    {"Graphics", "Fullscreen", F(fullscreen_mode), 0, nullptr, INTEGER, 0, 2},
    {"Graphics", "IgnoreAspectRatio", F(ignore_aspect_ratio), 0, nullptr, BOOLEAN, 0, 1},
    {"Graphics", "LinearFiltering", F(linear_filter), 0, nullptr, BOOLEAN, 0, 1},
    {"Graphics", "OutputMethod", F(renderer_kind), 0, nullptr, OUTPUT_METHOD, 0, 2},
    {"Graphics", "Shader", F(shader_preset), 512, &ConsoleDescriptor::shader_presets, TEXT, 0, 0},
    {"Graphics", "DisplayAspect", F(aspect_index), 0, &ConsoleDescriptor::display_aspect_option, ASPECT, 0, 2},
    {"Graphics", "FrameBlend", F(frame_blend), 0, &ConsoleDescriptor::frame_blend_option, BOOLEAN, 0, 1},
    {"Graphics", "VSync", F(vsync_mode), 0, &ConsoleDescriptor::vsync_option, VSYNC, 1, 3},
    {"Graphics", "Renderer", F(renderer_name), 64, &ConsoleDescriptor::renderer_option, TEXT, 0, 0},
    {"Sound", "EnableAudio", F(audio_enabled), 0, nullptr, BOOLEAN, 0, 1},
    {"Sound", "AudioFreq", F(sample_rate), 0, nullptr, INTEGER, 8000, 96000},
    {"Sound", "Volume", F(volume), 0, nullptr, INTEGER, 0, 100},
    {"Sound", "Msu1Enabled", F(msu1_enabled), 0, &ConsoleDescriptor::msu1_offered, BOOLEAN, 0, 1},
    {"Sound", "Msu1Dir", F(msu1_folder), 512, &ConsoleDescriptor::msu1_offered, TEXT, 0, 0},
    {"General", "SkipLauncher", F(skip_launcher), 0, nullptr, BOOLEAN, 0, 1},
    {"General", "RunAhead", F(run_ahead), 0, &ConsoleDescriptor::run_ahead_option, INTEGER, 0, 4},
    {"Rewind", "Enabled", F(rewind_enabled), 0, &ConsoleDescriptor::rewind_option, BOOLEAN, 0, 1},
    {"Rewind", "Depth", F(rewind_buffer), 0, &ConsoleDescriptor::rewind_option, INTEGER, 1, 600},
    {"Rewind", "Interval", F(rewind_interval), 0, &ConsoleDescriptor::rewind_option, INTEGER, 1, 60},
    {"Controller", "SourceP1", F(input_source[0]), 0, nullptr, INTEGER, 0, 2},
    {"Controller", "SourceP2", F(input_source[1]), 0, nullptr, INTEGER, 0, 2},
    {"GamepadMap", "Deadzone", F(deadzone[0]), 0, nullptr, INTEGER, 0, 100},
    {"GamepadMap", "DeadzoneP2", F(deadzone[1]), 0, nullptr, INTEGER, 0, 100},
    {"Controller", "GuidP1", F(pad_guid[0]), 40, nullptr, TEXT, 0, 0},
    {"Controller", "GuidP2", F(pad_guid[1]), 40, nullptr, TEXT, 0, 0},
};
#undef F

int32_t* int_field(LauncherSettings* s, const BridgeRow& r) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + r.offset);
}
const int32_t* int_field(const LauncherSettings* s, const BridgeRow& r) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + r.offset);
}
char* text_field(LauncherSettings* s, const BridgeRow& r) { return reinterpret_cast<char*>(s) + r.offset; }
const char* text_field(const LauncherSettings* s, const BridgeRow& r) {
    return reinterpret_cast<const char*>(s) + r.offset;
}

bool gate_on(const BridgeRow& r, const ConsoleDescriptor* d) { return !r.gate || (d->*r.gate) != 0; }

bool parse_int(const char* v, int lo, int hi, int* out) {
    if (!*v) return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (errno || *end || end == v || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '+'))
        return false;
    if (n < lo || n > hi) return false;
    *out = int(n);
    return true;
}

const char* config_of(const ConsoleDescriptor* d) {
    return (d->config_path && *d->config_path) ? d->config_path : "config.ini";
}

bool guard(const ConsoleDescriptor* d) { return d && vui_is_sibling16(d); }

}  // namespace

int vui_snes_setting_row_count() { return 26; }

bool vui_text_equal_nocase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

char* vui_trim(char* t) {
    if (!t) return t;
    while (*t && std::isspace(static_cast<unsigned char>(*t))) ++t;
    size_t n = std::strlen(t);
    while (n > 0 && std::isspace(static_cast<unsigned char>(t[n - 1]))) t[--n] = 0;
    return t;
}

bool vui_is_sibling16(const ConsoleDescriptor* d) { return d && vui_text_equal_nocase(d->system_name, "SUPER NINTENDO"); }

bool vui_snes_setting_parse(int row, const char* v, LauncherSettings* s) {
    if (row < 0 || row >= 26 || !v || !s) return false;
    const BridgeRow& r = kRows[row];
    int n = 0;
    switch (r.kind) {
        case TEXT:
            if (std::strlen(v) >= r.length) return false;
            std::memcpy(text_field(s, r), v, std::strlen(v) + 1);
            return true;
        case BOOLEAN:
            if (vui_text_equal_nocase(v, "true")) n = 1;
            else if (vui_text_equal_nocase(v, "false")) n = 0;
            else if (!parse_int(v, r.lo, r.hi, &n)) return false;
            break;
        case INTEGER:
            if (!parse_int(v, r.lo, r.hi, &n)) return false;
            break;
        case OUTPUT_METHOD:
            if (vui_text_equal_nocase(v, "SDL")) n = 0;
            else if (vui_text_equal_nocase(v, "SDL-Software")) n = 1;
            else if (vui_text_equal_nocase(v, "OpenGL")) n = 2;
            else return false;
            break;
        case VSYNC:
            if (vui_text_equal_nocase(v, "adaptive")) n = 3;
            else if (vui_text_equal_nocase(v, "0") || vui_text_equal_nocase(v, "false")) n = 2;
            else if (vui_text_equal_nocase(v, "1") || vui_text_equal_nocase(v, "true")) n = 1;
            else return false;
            break;
        case ASPECT:
            if (vui_text_equal_nocase(v, "4:3") || vui_text_equal_nocase(v, "CRT") || std::strcmp(v, "0") == 0) n = 0;
            else if (vui_text_equal_nocase(v, "8:7") || vui_text_equal_nocase(v, "SquarePixels") || std::strcmp(v, "1") == 0) n = 1;
            else if (vui_text_equal_nocase(v, "1:1") || vui_text_equal_nocase(v, "SquareFrame") || std::strcmp(v, "2") == 0) n = 2;
            else return false;
            break;
    }
    *int_field(s, r) = n;
    return true;
}

void vui_snes_settings_import(LauncherSettings* s, const ConsoleDescriptor* d) {
    if (!s || !guard(d)) return;
    FILE* f = plat_open_read_capped(config_of(d), 16u << 20, nullptr, nullptr, 0);
    if (!f) return;
    char buf[2048];
    char section[64] = "";
    while (std::fgets(buf, sizeof buf, f)) {
        size_t len = std::strlen(buf);
        if (len == sizeof buf - 1 && buf[len - 1] != '\n') {
            // Too long for a setting: skipped whole, never read in pieces.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        char* line = vui_trim(buf);
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            char* end = std::strchr(line + 1, ']');
            if (!end) {
                section[0] = 0;
                continue;
            }
            *end = 0;
            std::snprintf(section, sizeof section, "%s", vui_trim(line + 1));
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq || !section[0]) continue;
        *eq = 0;
        char* key = vui_trim(line);
        char* value = vui_trim(eq + 1);
        for (int i = 0; i < 26; ++i) {
            const BridgeRow& r = kRows[i];
            if (!vui_text_equal_nocase(section, r.section) || !vui_text_equal_nocase(key, r.key) || !gate_on(r, d))
                continue;
            if (r.kind != TEXT) {
                value[std::strcspn(value, "#;")] = 0;
                value = vui_trim(value);
            }
            vui_snes_setting_parse(i, value, s);
            break;
        }
    }
    std::fclose(f);
}

void vui_snes_settings_export(const LauncherSettings* now, const LauncherSettings* snap, const ConsoleDescriptor* d) {
    if (!now || !snap || !guard(d)) return;
    const char* path = config_of(d);
    for (const BridgeRow& r : kRows) {
        if (!gate_on(r, d)) continue;
        char text[600];
        if (r.kind == TEXT) {
            const char* a = text_field(now, r);
            const char* b = text_field(snap, r);
            if (strnlen(a, r.length) >= r.length || strnlen(b, r.length) >= r.length) continue;
            if (std::strcmp(a, b) == 0 || std::strpbrk(a, "\r\n")) continue;
            vui_ini_set_value(path, r.section, r.key, a);
            continue;
        }
        int v = *int_field(now, r);
        if (v == *int_field(snap, r) || v < r.lo || v > r.hi) continue;
        switch (r.kind) {
            case OUTPUT_METHOD: std::snprintf(text, sizeof text, "%s", v == 0 ? "SDL" : v == 1 ? "SDL-Software" : "OpenGL"); break;
            case VSYNC: std::snprintf(text, sizeof text, "%s", v == 1 ? "1" : v == 2 ? "0" : "adaptive"); break;
            case ASPECT: std::snprintf(text, sizeof text, "%s", v == 0 ? "4:3" : v == 1 ? "8:7" : "1:1"); break;
            default: std::snprintf(text, sizeof text, "%d", v); break;
        }
        vui_ini_set_value(path, r.section, r.key, text);
    }
    for (int p = 0; p < 2; ++p) {
        if (now->input_source[p] == snap->input_source[p]) continue;
        vui_ini_set_value(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                          now->input_source[p] == 2 ? "true" : "false");
    }
}
