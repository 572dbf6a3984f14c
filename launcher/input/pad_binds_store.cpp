#include "launcher/input/pad_binds_store.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/paths_files.h"
#include "launcher/input/keybinds_text.h"
#include "platform/platform.h"

namespace {

const char* const kPsxInputs[24] = {"up",     "down",     "left",    "right",    "triangle", "circle",
                                    "cross",  "square",   "l1",      "l2",       "r1",       "r2",
                                    "l3",     "r3",       "start",   "select",   "ls_up",    "ls_down",
                                    "ls_left", "ls_right", "rs_up",  "rs_down",  "rs_left",  "rs_right"};
const char* const kPsxSources[24] = {"dpup",          "dpdown",       "dpleft",    "dpright",    "y",
                                     "b",             "a",            "x",         "leftshoulder", "lefttrigger",
                                     "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",
                                     "back",          "lefty-",       "lefty+",    "leftx-",     "leftx+",
                                     "righty-",       "righty+",      "rightx-",   "rightx+"};
const char* const kPsxMarkers[] = {"ls_", "rs_", nullptr};
const char kPsxHeader[] =
    "; Dannoch input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

const char* const kN64Inputs[18] = {"a",       "b",        "z",         "start",      "dpad_up",   "dpad_down",
                                    "dpad_left", "dpad_right", "l",       "r",          "c_up",      "c_down",
                                    "c_left",  "c_right",  "stick_up",  "stick_down", "stick_left", "stick_right"};
const char* const kN64Sources[18] = {"a",       "b",       "lefttrigger+", "start",  "dpup",    "dpdown",
                                     "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                     "rightx-", "rightx+", "lefty-",       "lefty+", "leftx-",  "leftx+"};
const char kN64Header[] =
    "; halvic input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

PadBindsStore g_stores[VUI_PAD_MAX_STORES];

int count_of(const PadBindsSpec* s) {
    int n = s->input_count;
    return n < 0 ? 0 : (n > VUI_PAD_MAX_INPUTS ? VUI_PAD_MAX_INPUTS : n);
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void copy(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

void lower_copy(char* out, size_t size, const char* text, size_t max_chars) {
    size_t n = 0;
    for (; text[n] && n < max_chars && n + 1 < size; ++n)
        out[n] = char(std::tolower(static_cast<unsigned char>(text[n])));
    out[n] = 0;
}

const char* file_of(const char* path) { return (path && *path) ? path : "input.ini"; }

const char* default_of(const PadBindsSpec* s, int i) {
    return (s->default_sources && s->default_sources[i]) ? s->default_sources[i] : "";
}

bool unset_name(const char* n) { return !n || !*n || std::strcmp(n, "Gamepad") == 0; }

PadBindsDevice* find_device(PadBindsStore* st, const char* guid) {
    if (!guid || !*guid) return nullptr;
    char want[40];
    lower_copy(want, sizeof want, guid, 39);
    for (PadBindsDevice& d : st->devices)
        if (d.used && std::strcmp(d.guid, want) == 0) return &d;
    return nullptr;
}

void defaults_into(const PadBindsSpec* s, char (*rows)[48]) {
    for (int i = 0; i < VUI_PAD_MAX_INPUTS; ++i) rows[i][0] = 0;
    for (int i = 0; i < count_of(s); ++i) copy(rows[i], 48, default_of(s, i));
}

// Two rows of the repair range bound to the same default source of that
// range: the row for which that source is not its own default gives it up.
bool repair_rows(const PadBindsSpec* s, char (*rows)[48]) {
    int n = count_of(s);
    int first = s->swap_first < 0 ? 0 : s->swap_first;
    int last = s->swap_first + s->swap_count;
    if (last > n) last = n;
    bool changed = false;
    // A row given back its own default can make another row's source taken,
    // so the pass repeats until nothing moves (each pass settles one row).
    for (bool again = true; again;) {
        again = false;
        for (int i = first; i < last; ++i) {
            if (!rows[i][0] || std::strcmp(rows[i], default_of(s, i)) == 0) continue;
            for (int j = first; j < last; ++j) {
                if (j == i || std::strcmp(rows[j], default_of(s, j)) != 0) continue;
                if (std::strcmp(rows[i], default_of(s, j)) != 0) continue;
                copy(rows[i], 48, default_of(s, i));
                changed = again = true;
                break;
            }
        }
    }
    return changed;
}

// Sets the row named by key to the first source of value.
void set_row(const PadBindsSpec* s, char (*rows)[48], const char* key, const char* value) {
    char k[32];
    lower_copy(k, sizeof k, key, 31);
    for (int i = 0; i < count_of(s); ++i) {
        if (!s->input_names[i] || std::strcmp(k, s->input_names[i]) != 0) continue;
        char v[48];
        copy(v, sizeof v, value);
        if (char* comma = std::strchr(v, ',')) *comma = 0;
        char* t = vui_trim_line(v);
        char low[48];
        lower_copy(low, sizeof low, t, 47);
        if (std::strcmp(low, "none") == 0 || std::strcmp(low, "disabled") == 0) low[0] = 0;
        copy(rows[i], 48, low);
        return;
    }
}

void parse_file(PadBindsStore* st, const char* file) {
    const PadBindsSpec* s = st->spec;
    defaults_into(s, st->mapping);
    std::memset(st->devices, 0, sizeof st->devices);
    FILE* f = vui_open_binding_file(file);
    if (!f) return;
    enum { OTHER, MAPPING, DEVICE, GAMEPADS } section = OTHER;
    PadBindsDevice* dev = nullptr;
    char buf[256];
    while (vui_read_line_cut(f, buf, sizeof buf)) {
        char* line = vui_trim_line(buf);
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            char name[96];
            size_t n = 0;
            for (const char* p = line + 1; *p && *p != ']' && n < 95; ++p) name[n++] = char(std::tolower(static_cast<unsigned char>(*p)));
            name[n] = 0;
            section = OTHER;
            dev = nullptr;
            if (std::strcmp(name, "mapping") == 0) {
                section = MAPPING;
            } else if (std::strcmp(name, "gamepads") == 0) {
                section = GAMEPADS;
            } else if (std::strncmp(name, "mapping.", 8) == 0 && vui_pad_guid_valid(name + 8)) {
                dev = vui_pad_binds_find_or_add_device(st, name + 8);
                section = DEVICE;
            }
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq || section == OTHER) continue;
        *eq = 0;
        char* key = vui_trim_line(line);
        char* value = vui_trim_line(eq + 1);
        if (section == MAPPING) {
            set_row(s, st->mapping, key, value);
        } else if (section == DEVICE) {
            if (!dev) continue;
            char k[32];
            lower_copy(k, sizeof k, key, 31);
            if (std::strcmp(k, "deadzone") == 0) {
                dev->deadzone = clamp(int(std::strtol(value, nullptr, 10)), 0, 100);
            } else if (std::strcmp(k, "name_custom") == 0) {
                dev->name_custom = std::strtol(value, nullptr, 10) != 0;
            } else if (std::strcmp(k, "name") == 0) {
                if (!dev->name[0]) vui_pad_name_clean(value, dev->name, sizeof dev->name);
            } else {
                set_row(s, dev->rows, key, value);
            }
        } else {
            char guid[40];
            lower_copy(guid, sizeof guid, key, 39);
            if (!vui_pad_guid_valid(guid)) continue;
            if (PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid))
                vui_pad_name_clean(value, d->name, sizeof d->name);
        }
    }
    std::fclose(f);
}

bool store_section(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '[') return false;
    char name[96];
    size_t n = 0;
    for (++p; *p && *p != ']' && n < 95; ++p) name[n++] = char(std::tolower(static_cast<unsigned char>(*p)));
    name[n] = 0;
    return std::strcmp(name, "mapping") == 0 || std::strncmp(name, "mapping.", 8) == 0 ||
           std::strcmp(name, "gamepads") == 0;
}

bool is_header_line(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '[';
}

void append_row(std::string* t, int width, const char* key, const char* value) {
    char line[160];
    std::snprintf(line, sizeof line, "%-*s = %s\n", width, key, value);
    *t += line;
}

PadBindsStore* loaded_store(const PadBindsSpec* spec, const char* path) { return vui_pad_binds_load(spec, path); }

}  // namespace

const PadBindsSpec vui_psx_pad_spec = {kPsxInputs, kPsxSources, 24, 4, 0, 10, 9, kPsxHeader, kPsxMarkers};
const PadBindsSpec vui_n64_pad_spec = {kN64Inputs, kN64Sources, 18, 4, 4, 15, 0, kN64Header, nullptr};

void vui_pad_name_clean(const char* name, char* out, size_t size) {
    if (!out || size == 0) return;
    size_t n = 0;
    for (const char* p = name ? name : ""; *p && n + 1 < size; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out[n++] = (c < 0x20 || c == 0x7f) ? ' ' : char(c);
    }
    out[n] = 0;
    // Blanks around a value vanish when the file is read, so none are kept;
    // and a '[' in front would open a section.
    while (n > 0 && out[n - 1] == ' ') out[--n] = 0;
    size_t lead = 0;
    while (out[lead] == ' ') ++lead;
    if (lead) std::memmove(out, out + lead, n - lead + 1);
    if (out[0] == '[') out[0] = '(';
}

bool vui_pad_guid_valid(const char* guid) {
    if (!guid || !*guid) return false;
    size_t n = 0;
    for (const char* p = guid; *p; ++p, ++n) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != ':') return false;
    }
    return n <= 39;
}

PadBindsStore* pad_binds(const PadBindsSpec* spec) {
    if (!spec) return nullptr;
    for (PadBindsStore& st : g_stores)
        if (st.spec == spec) return &st;
    for (PadBindsStore& st : g_stores)
        if (!st.spec) {
            std::memset(&st, 0, sizeof st);
            st.spec = spec;
            return &st;
        }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise VUI_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

PadBindsDevice* vui_pad_binds_find_or_add_device(PadBindsStore* st, const char* guid) {
    if (!st || !st->spec || !vui_pad_guid_valid(guid)) return nullptr;
    if (PadBindsDevice* d = find_device(st, guid)) return d;
    for (PadBindsDevice& d : st->devices) {
        if (d.used) continue;
        std::memset(&d, 0, sizeof d);
        d.used = 1;
        d.deadzone = clamp(st->spec->default_deadzone, 0, 100);
        lower_copy(d.guid, sizeof d.guid, guid, 39);
        defaults_into(st->spec, d.rows);
        for (int i = 0; i < count_of(st->spec); ++i)
            if (st->mapping[i][0]) copy(d.rows[i], 48, st->mapping[i]);
        return &d;
    }
    return nullptr;
}

bool vui_pad_binds_save(PadBindsStore* st) {
    if (!st || !st->spec) return false;
    const PadBindsSpec* s = st->spec;
    const char* file = file_of(st->path);
    int n = count_of(s);
    int width = s->name_width;
    if (width <= 0) {
        width = 11;
        for (int i = 0; i < n; ++i)
            if (s->input_names[i] && int(std::strlen(s->input_names[i])) > width) width = int(std::strlen(s->input_names[i]));
    }

    std::vector<uint8_t> old;
    if (!plat_read_file(file, &old, nullptr, 0)) {
        // Present but unreadable: never replaced by a file without its lines.
        if (plat_path_exists(file)) return false;
        old.clear();
    }
    std::string t;
    bool keeping = true;
    size_t pos = 0;
    while (pos < old.size()) {
        size_t end = pos;
        while (end < old.size() && old[end] != '\n') ++end;
        size_t stop = end;
        if (stop > pos && old[stop - 1] == '\r') --stop;
        std::string line(reinterpret_cast<const char*>(old.data()) + pos, stop - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (is_header_line(line.c_str())) keeping = !store_section(line.c_str());
        if (keeping) {
            t += line;
            t += '\n';
        }
    }
    if (t.empty() && s->header) t = s->header;

    bool named = false;
    for (const PadBindsDevice& d : st->devices) named = named || (d.used && d.name[0]);
    char line[200];
    if (named) {
        t += "[gamepads]\n";
        for (const PadBindsDevice& d : st->devices) {
            if (!d.used || !d.name[0]) continue;
            char name[64];
            vui_pad_name_clean(d.name, name, sizeof name);
            std::snprintf(line, sizeof line, "%s = %s\n", d.guid, name);
            t += line;
        }
        t += "\n";
    }
    t += "[mapping]\n";
    for (int i = 0; i < n; ++i) append_row(&t, width, s->input_names[i], st->mapping[i][0] ? st->mapping[i] : "none");
    t += "\n";
    for (const PadBindsDevice& d : st->devices) {
        if (!d.used) continue;
        std::snprintf(line, sizeof line, "[mapping.%s]\n", d.guid);
        t += line;
        std::snprintf(line, sizeof line, "%-*s = %d\n", width, "deadzone", clamp(d.deadzone, 0, 100));
        t += line;
        std::snprintf(line, sizeof line, "%-*s = %d\n", width, "name_custom", d.name_custom ? 1 : 0);
        t += line;
        for (int i = 0; i < n; ++i) append_row(&t, width, s->input_names[i], d.rows[i][0] ? d.rows[i] : "none");
        t += "\n";
    }
    if (vui_no_save()) return true;  // --no-save: nothing is kept, as asked
    return plat_write_file_atomic(file, t.data(), t.size(), nullptr, 0);
}

PadBindsStore* vui_pad_binds_load(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* st = pad_binds(spec);
    if (!st) return nullptr;
    const char* file = file_of(path);
    if (st->loaded && std::strcmp(st->path, file) == 0) return st;
    copy(st->path, sizeof st->path, file);
    parse_file(st, file);
    bool repaired = repair_rows(spec, st->mapping);
    for (PadBindsDevice& d : st->devices)
        if (d.used && repair_rows(spec, d.rows)) repaired = true;
    bool exists = plat_path_exists(file);
    bool save = !exists || repaired;
    if (exists && !repaired && spec->markers) {
        // A file from before the marker inputs gains them.
        save = true;
        if (FILE* f = vui_open_binding_file(file)) {
            char buf[256];
            while (save && vui_read_line_cut(f, buf, sizeof buf)) {
                const char* p = buf;
                while (*p == ' ' || *p == '\t') ++p;
                for (const char* const* mk = spec->markers; *mk && save; ++mk)
                    if (std::strncmp(p, *mk, std::strlen(*mk)) == 0) save = false;
            }
            std::fclose(f);
        } else {
            save = false;  // unreadable: left alone
        }
    }
    if (save) vui_pad_binds_save(st);
    st->loaded = 1;
    return st;
}

void vui_pad_binds_reload(const PadBindsSpec* spec, const char* path) {
    if (PadBindsStore* st = pad_binds(spec)) st->loaded = 0;
    vui_pad_binds_load(spec, path);
}

int vui_pad_binds_device_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
    int fallback = spec ? spec->default_deadzone : 0;
    PadBindsStore* st = loaded_store(spec, path);
    if (!st) return fallback;
    PadBindsDevice* d = find_device(st, guid);
    return d ? clamp(d->deadzone, 0, 100) : fallback;
}

int vui_pad_binds_device_count(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* st = loaded_store(spec, path);
    if (!st) return 0;
    int n = 0;
    for (const PadBindsDevice& d : st->devices) n += d.used ? 1 : 0;
    return n;
}

int vui_pad_binds_device_at(const PadBindsSpec* spec, const char* path, int n, char* guid_out, size_t guid_size,
                            char* name_out, size_t name_size) {
    PadBindsStore* st = loaded_store(spec, path);
    if (!st || n < 0) return 0;
    for (const PadBindsDevice& d : st->devices) {
        if (!d.used || n-- > 0) continue;
        copy(guid_out, guid_size, d.guid);
        if (!unset_name(d.name)) {
            copy(name_out, name_size, d.name);
        } else if (std::strlen(d.guid) < 8) {
            copy(name_out, name_size, "Controller");
        } else if (name_out && name_size) {
            std::snprintf(name_out, name_size, "Controller \xE2\x80\xA6%s", d.guid + std::strlen(d.guid) - 8);
        }
        return 1;
    }
    return 0;
}

void vui_pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out,
                               size_t size) {
    copy(out, size, "");
    PadBindsStore* st = loaded_store(spec, path);
    if (!st) return;
    if (PadBindsDevice* d = find_device(st, guid)) copy(out, size, d->name);
}

int vui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* st = loaded_store(spec, path);
    PadBindsDevice* d = st ? find_device(st, guid) : nullptr;
    return d && d->name_custom ? 1 : 0;
}

void vui_pad_binds_mapping_text(const PadBindsSpec* spec, const char* path, const char* guid, int input,
                                char* out, size_t size) {
    copy(out, size, "(unbound)");
    PadBindsStore* st = loaded_store(spec, path);
    if (!st || input < 0 || input >= count_of(spec)) return;
    PadBindsDevice* d = find_device(st, guid);
    if (d && d->rows[input][0]) copy(out, size, d->rows[input]);
    else if (st->mapping[input][0]) copy(out, size, st->mapping[input]);
    else if (*default_of(spec, input)) copy(out, size, default_of(spec, input));
}

void vui_pad_binds_remember_device(const PadBindsSpec* spec, const char* path, const char* guid,
                                   const char* name, int deadzone) {
    PadBindsStore* st = loaded_store(spec, path);
    PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid);
    if (!d) return;
    if (!unset_name(name) && (!d->name_custom || !d->name[0])) vui_pad_name_clean(name, d->name, sizeof d->name);
    if (deadzone >= 0) d->deadzone = deadzone > 100 ? 100 : deadzone;
    vui_pad_binds_save(st);
}

void vui_pad_binds_rename_device(const PadBindsSpec* spec, const char* path, const char* guid, const char* name) {
    if (!guid || !*guid || !name || !*name) return;
    PadBindsStore* st = loaded_store(spec, path);
    PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid);
    if (!d) return;
    vui_pad_name_clean(name, d->name, sizeof d->name);
    d->name_custom = 1;
    vui_pad_binds_save(st);
}

void vui_pad_binds_set_device(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                              int custom, int deadzone) {
    PadBindsStore* st = loaded_store(spec, path);
    PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid);
    if (!d) return;
    if (name && *name) vui_pad_name_clean(name, d->name, sizeof d->name);
    d->name_custom = custom != 0;
    if (deadzone >= 0) d->deadzone = deadzone > 100 ? 100 : deadzone;
    else d->deadzone = spec->default_deadzone < 0 ? 0 : clamp(spec->default_deadzone, 0, 100);
    vui_pad_binds_save(st);
}

void vui_pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* st = loaded_store(spec, path);
    PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid);
    if (!d) return;
    defaults_into(spec, d->rows);
    vui_pad_binds_save(st);
}

void vui_pad_binds_set_input(const PadBindsSpec* spec, const char* path, const char* guid, int input, int kind,
                             int value, int direction) {
    PadBindsStore* st = loaded_store(spec, path);
    if (!st || input < 0 || input >= count_of(spec)) return;
    PadBindsDevice* d = vui_pad_binds_find_or_add_device(st, guid);
    if (!d) return;
    d->rows[input][0] = 0;
    if (kind == 1) {
        const char* n = (value >= 0 && value < SDL_CONTROLLER_BUTTON_MAX)
                            ? SDL_GameControllerGetStringForButton(SDL_GameControllerButton(value))
                            : nullptr;
        copy(d->rows[input], 48, n);
    } else if (kind == 2) {
        const char* n = (value >= 0 && value < SDL_CONTROLLER_AXIS_MAX)
                            ? SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(value))
                            : nullptr;
        std::snprintf(d->rows[input], 48, "%s%s", (n && *n) ? n : "axis", direction < 0 ? "-" : "+");
    }
    vui_pad_binds_save(st);
}

void vui_pad_binds_forget_device(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* st = loaded_store(spec, path);
    if (!st) return;
    PadBindsDevice* d = find_device(st, guid);
    if (!d) return;
    std::memset(d, 0, sizeof *d);
    vui_pad_binds_save(st);
}
