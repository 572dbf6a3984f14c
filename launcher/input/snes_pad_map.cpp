#include "launcher/input/snes_pad_map.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/input/binding_dispatch.h"
#include "launcher/input/ini_set_value.h"
#include "launcher/input/line_file.h"
#include "model.h"

const int vui_snes_row_entry[VUI_SNES_BUTTONS] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

const char* const kDefaults[VUI_SNES_BUTTONS] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                 "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
const char* const kButtonNames[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                      "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

const char* file_of(const char* path) { return (path && *path) ? path : "config.ini"; }


void copy(char* out, size_t size, const char* text) {
    if (out && size) std::snprintf(out, size, "%s", text ? text : "");
}

// The file's non-empty lines, trimmed; false when it cannot be read.
bool trimmed_lines(const char* path, std::vector<std::string>* out) {
    std::vector<std::string> lines;
    if (!vui_line_file_read(file_of(path), &lines) || lines.empty()) return false;
    for (std::string& l : lines) {
        std::vector<char> buf(l.begin(), l.end());
        buf.push_back(0);
        const char* t = vui_ini_trim(buf.data());
        if (*t) out->emplace_back(t);
    }
    return true;
}

// For a "[" line, the section name (up to ']' or the line's end).
bool section_name(const std::string& l, const char** name, size_t* len) {
    if (l.empty() || l[0] != '[') return false;
    const char* p = l.c_str() + 1;
    const char* end = std::strchr(p, ']');
    *name = p;
    *len = end ? size_t(end - p) : std::strlen(p);
    return true;
}

// The key of a "key = value" line (trailing blanks and tabs cut) and its value.
bool key_value(const std::string& l, std::string* key, std::string* value) {
    size_t eq = l.find('=');
    if (eq == std::string::npos) return false;
    size_t k = eq;
    while (k > 0 && (l[k - 1] == ' ' || l[k - 1] == '\t')) --k;
    *key = l.substr(0, k);
    *value = l.substr(eq + 1);
    return true;
}

}  // namespace

const char* vui_snes_default_name(int entry) {
    return (entry >= 0 && entry < VUI_SNES_BUTTONS) ? kDefaults[entry] : "";
}

char* vui_ini_trim(char* text) {
    if (!text) return text;
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r')) text[--n] = 0;
    return text;
}

void vui_snes_pad_map_read(const char* config_path, int player, VuiSnesNames out) {
    for (int i = 0; i < VUI_SNES_BUTTONS; ++i) copy(out[i], 48, kDefaults[i]);
    std::vector<std::string> lines;
    if (!trimmed_lines(config_path, &lines)) return;
    const char* want = player == 1 ? "ControlsP2" : "Controls";
    bool inside = false;
    for (const std::string& l : lines) {
        if (l[0] == '#') continue;
        const char* name;
        size_t len;
        if (section_name(l, &name, &len)) {
            inside = vui_same_nocase(name, len, "GamepadMap");
            continue;
        }
        std::string key, value;
        if (!inside || !key_value(l, &key, &value) || !vui_same_nocase(key.data(), key.size(), want)) continue;
        size_t hash = value.find('#');
        if (hash != std::string::npos) value.resize(hash);
        size_t pos = 0;
        for (int i = 0; i < VUI_SNES_BUTTONS; ++i) {
            size_t comma = value.find(',', pos);
            std::string item = value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            std::vector<char> buf(item.begin(), item.end());
            buf.push_back(0);
            copy(out[i], 48, vui_ini_trim(buf.data()));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        return;
    }
}

void vui_snes_pad_map_rows(const char* config_path, int player, VuiSnesNames out) {
    VuiSnesNames file;
    vui_snes_pad_map_read(config_path, player, file);
    for (int r = 0; r < VUI_SNES_BUTTONS; ++r) copy(out[r], 48, file[vui_snes_row_entry[r]]);
}

void vui_snes_pad_map_join(const VuiSnesNames names, char* out, size_t size) {
    if (!out || size == 0) return;
    std::string t;
    for (int i = 0; i < VUI_SNES_BUTTONS; ++i) {
        if (i) t += ", ";
        t += names[i];
    }
    if (size > 768) size = 768;
    copy(out, size, t.c_str());
}

bool vui_snes_pad_map_write(const char* config_path, int player, const VuiSnesNames names) {
    char text[768];
    vui_snes_pad_map_join(names, text, sizeof text);
    return vui_ini_set_value(file_of(config_path), "GamepadMap", player == 1 ? "ControlsP2" : "Controls", text);
}

void vui_snes_pad_map_reset(const char* config_path, int player) {
    VuiSnesNames names;
    for (int i = 0; i < VUI_SNES_BUTTONS; ++i) copy(names[i], 48, kDefaults[i]);
    vui_snes_pad_map_write(config_path, player, names);
}

bool vui_snes_pad_name_for(int kind, int value, int direction, char* out, size_t size) {
    if (kind == 0) {
        copy(out, size, "");
        return true;
    }
    if (kind == 1 && value >= 0 && value < 15) {
        copy(out, size, kButtonNames[value]);
        return true;
    }
    if (kind == 2 && direction >= 0 && (value == 4 || value == 5)) {
        copy(out, size, value == 4 ? "L2" : "R2");
        return true;
    }
    return false;
}

bool vui_snes_pad_map_set_row(const char* config_path, int player, int row, int kind, int value, int direction) {
    if (player < 0 || player > 1 || row < 0 || row >= VUI_SNES_BUTTONS) return false;
    char name[48];
    if (!vui_snes_pad_name_for(kind, value, direction, name, sizeof name)) return false;
    VuiSnesNames names;
    vui_snes_pad_map_read(config_path, player, names);
    copy(names[vui_snes_row_entry[row]], 48, name);
    vui_snes_pad_map_write(config_path, player, names);
    return true;
}

bool vui_snes_pad_map_set(LauncherModel* m, int player, int row, int kind, int value, int direction) {
    if (!m || player < 0 || player > 1 || row < 0 || row >= VUI_SNES_BUTTONS) return false;
    if (!vui_snes_pad_map_set_row(vui_bindings_config_file(), player, row, kind, value, direction)) return false;
    VuiSnesNames rows;
    vui_snes_pad_map_rows(vui_bindings_config_file(), player, rows);
    vui_snes_pad_button_label(rows[row], m->pad_labels[player][row], sizeof m->pad_labels[player][row]);
    return true;
}

void vui_snes_pad_button_label(const char* name, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    if (!name || !*name) {
        copy(buffer, size, "(unbound)");
        return;
    }
    static const struct { const char* name; const char* label; } kLabels[] = {
        {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
        {"Back", "Back"},       {"Guide", "Guide"},         {"Start", "Start"},          {"L1", "L1"},
        {"Lb", "L1"},           {"R1", "R1"},               {"Rb", "R1"},                {"L2", "L2"},
        {"R2", "R2"},           {"L3", "L3"},               {"R3", "R3"}};
    for (const auto& l : kLabels)
        if (vui_same_nocase(name, std::strlen(name), l.name)) {
            copy(buffer, size, l.label);
            return;
        }
    copy(buffer, size, name);
}

bool vui_snes_controller_value(const char* config_path, const char* guid, const char* key, char* out, size_t size) {
    copy(out, size, "");
    if (!guid || !*guid || !key || !*key) return false;
    char want[128];
    std::snprintf(want, sizeof want, "Controller.%s", guid);
    std::vector<std::string> lines;
    if (!trimmed_lines(config_path, &lines)) return false;
    bool inside = false;
    for (const std::string& l : lines) {
        if (l[0] == '#' || l[0] == ';') continue;
        const char* name;
        size_t len;
        if (section_name(l, &name, &len)) {
            inside = vui_same_nocase(name, len, want);
            continue;
        }
        std::string k, value;
        if (!inside || !key_value(l, &k, &value) || !vui_same_nocase(k.data(), k.size(), key)) continue;
        std::vector<char> buf(value.begin(), value.end());
        buf.push_back(0);
        const char* v = vui_ini_trim(buf.data());
        copy(out, size, v);
        return *v != 0;
    }
    return false;
}
