#include "launcher/input/line_file.h"

#include <cstdint>

#include "launcher/core/paths_files.h"
#include "platform/platform.h"

bool vui_line_file_read(const char* path, std::vector<std::string>* lines) {
    lines->clear();
    if (!path || !*path) return false;
    std::vector<uint8_t> bytes;
    if (!plat_read_file(path, &bytes, nullptr, 0)) return !plat_path_exists(path);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        size_t stop = end;
        if (end < bytes.size() && stop > pos && bytes[stop - 1] == '\r') --stop;
        lines->emplace_back(reinterpret_cast<const char*>(bytes.data()) + pos, stop - pos);
        pos = end + 1;
    }
    return true;
}

bool vui_line_file_write(const char* path, const std::vector<std::string>& lines) {
    if (!path || !*path) return false;
    if (vui_no_save()) return true;  // --no-save: nothing is kept, as asked
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\n';
    }
    return plat_write_file_atomic(path, text.data(), text.size(), nullptr, 0);
}

const char* vui_skip_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}
