#include "mod_values.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <system_error>


namespace fs = std::filesystem;

int64_t vui_mod_int_parse(const char* text, int64_t fallback) {
    if (!text || !*text) return fallback;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return fallback;
    return static_cast<int64_t>(v);
}

int64_t vui_mod_int_clamp(int64_t value, int64_t min, int64_t max) {
    if (value > max) value = max;
    if (value < min) value = min;
    return value;
}

int64_t vui_mod_int_step(int64_t step) { return step < 1 ? 1 : step; }

int64_t vui_mod_int_snap(int64_t value, int64_t min, int64_t max, int64_t step) {
    value = vui_mod_int_clamp(value, min, max);
    if (value < min) return value;  // only when min > max: clamp already gave min
    // value >= min, so the distance fits an unsigned 64-bit number exactly;
    // the result stays between min and value.
    uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
    uint64_t off_grid = distance % static_cast<uint64_t>(vui_mod_int_step(step));
    return static_cast<int64_t>(static_cast<uint64_t>(value) - off_grid);
}

int64_t vui_mod_int_initial(const char* text, int64_t min, int64_t max) {
    return vui_mod_int_clamp(vui_mod_int_parse(text, min), min, max);
}

namespace {

bool url_byte_kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string vui_folder_to_file_url(const char* path) {
    std::string text = path ? path : "";
    std::error_code ec;
    fs::path p(text);
    if (!p.is_absolute()) {
        fs::path abs = fs::absolute(p, ec);
        if (!ec) p = abs;
    }
    std::string norm = p.lexically_normal().string();
    // One leading '/', whatever the path began with: on this system "//x"
    // is the same folder as "/x", not a network share.
    std::string collapsed;
    collapsed.reserve(norm.size() + 1);
    for (char c : norm) {
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
        collapsed += c;
    }
    if (collapsed.empty() || collapsed[0] != '/') collapsed.insert(collapsed.begin(), '/');
    // A trailing '/' of a folder name ("/a/b/") carries nothing.
    if (collapsed.size() > 1 && collapsed.back() == '/') collapsed.pop_back();
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char ch : collapsed) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (url_byte_kept(c)) {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool vui_validate_folder_choice(const char* path, std::string* url, std::string* error) {
    if (url) url->clear();
    if (error) error->clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!path || !*path) return fail("No folder selected.");
    try {
        std::error_code ec;
        fs::path abs = fs::absolute(fs::path(path), ec);
        if (ec) return fail(ec.message());
        fs::file_status st = fs::status(abs, ec);  // follows links
        if (!fs::is_directory(st)) {
            if (ec) return fail(ec.message());
            return fail("The selected folder does not exist.");
        }
        if (url) *url = vui_folder_to_file_url(abs.string().c_str());
        return true;
    } catch (const std::exception& e) {
        return fail(std::string("Invalid folder path: ") + e.what());
    }
}

bool vui_mod_link_openable(const char* url) {
    if (!url) return false;
    size_t skip;
    if (strncasecmp(url, "https://", 8) == 0) skip = 8;
    else if (strncasecmp(url, "http://", 7) == 0) skip = 7;
    else return false;
    const char* host = url + skip;
    if (!*host || *host == '/' || *host == '?' || *host == '#') return false;
    for (const char* p = url; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}
