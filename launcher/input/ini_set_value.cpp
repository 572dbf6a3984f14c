// The line setter every INI-style binding store writes through.
#include "launcher/input/ini_set_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/paths_files.h"
#include "launcher/input/line_file.h"
#include "platform/platform.h"

namespace {

bool has_break(const char* s) { return s && (std::strchr(s, '\n') || std::strchr(s, '\r')); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }


const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool is_blank(const std::string& l) { return *skip_blanks(l.c_str()) == 0; }

// A section header: its name (up to ']' or the line's end) in *name, *len.
bool header_of(const std::string& l, const char** name, size_t* len) {
    const char* p = skip_blanks(l.c_str());
    if (*p != '[') return false;
    ++p;
    const char* end = std::strchr(p, ']');
    *name = p;
    *len = end ? size_t(end - p) : std::strlen(p);
    return true;
}

// `key`, optional blanks, then '=' at p.
bool key_at(const char* p, const char* key) {
    size_t n = std::strlen(key);
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0 || lower(p[i]) != lower(key[i])) return false;
    return *skip_blanks(p + n) == '=';
}

bool active_line_for(const std::string& l, const char* key) {
    const char* p = skip_blanks(l.c_str());
    return *p != '#' && key_at(p, key);
}

bool commented_line_for(const std::string& l, const char* key) {
    const char* p = skip_blanks(l.c_str());
    if (*p == '#') p = skip_blanks(p + 1);
    return key_at(p, key);
}

}  // namespace

bool vui_same_nocase(const char* a, size_t n, const char* b) {
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

char* vui_read_text_file(const char* path, size_t* count) {
    if (count) *count = 0;
    if (!path || !*path) return nullptr;
    std::vector<uint8_t> bytes;
    if (!plat_read_file(path, &bytes, nullptr, 0)) return nullptr;
    char* out = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!out) return nullptr;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    if (count) *count = bytes.size();
    return out;
}

void vui_path_beside(const char* base, const char* name, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!name || !*name) return;
    size_t folder = 0;
    if (base) {
        const char* a = std::strrchr(base, '/');
        const char* b = std::strrchr(base, '\\');
        const char* sep = a > b ? a : b;
        if (sep) folder = size_t(sep - base + 1);
    }
    std::snprintf(out, size, "%.*s%s", int(folder), base ? base : "", name);
}

bool vui_ini_set_value(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key || !*key) return false;
    if (!value) value = "";
    // A line break would let a value start a section or key of its own.
    if (has_break(section) || has_break(key) || has_break(value)) return false;
    if (vui_no_save()) return true;  // --no-save: nothing is kept, as asked

    // Missing is empty; present but unreadable is left alone, never truncated.
    std::vector<std::string> lines;
    if (!vui_line_file_read(path, &lines)) return false;

    char buf[768];
    std::snprintf(buf, sizeof buf, "%s = %s", key, value);
    std::string entry = buf;

    long start = -1, stop = long(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* name;
        size_t len;
        if (!header_of(lines[i], &name, &len)) continue;
        if (start >= 0) {
            stop = long(i);
            break;
        }
        if (vui_same_nocase(name, len, section)) start = long(i) + 1;
    }

    if (start < 0) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        char head[96];
        std::snprintf(head, sizeof head, "[%s]", section);
        lines.emplace_back(head);
        lines.push_back(entry);
    } else {
        long hit = -1;
        for (long i = start; i < stop && hit < 0; ++i)
            if (active_line_for(lines[size_t(i)], key)) hit = i;
        for (long i = start; i < stop && hit < 0; ++i)
            if (commented_line_for(lines[size_t(i)], key)) hit = i;
        if (hit >= 0) {
            lines[size_t(hit)] = entry;
        } else {
            long at = start;
            for (long i = start; i < stop; ++i)
                if (!is_blank(lines[size_t(i)])) at = i + 1;
            lines.insert(lines.begin() + at, entry);
        }
    }

    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\n';
    }
    return plat_write_file_atomic(path, text.data(), text.size(), nullptr, 0);
}
