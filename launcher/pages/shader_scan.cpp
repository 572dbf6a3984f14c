#include "shader_scan.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "window.h"

namespace fs = std::filesystem;

std::vector<ShaderPresetEntry> vui_shader_presets;

const std::string& vui_shader_folder() {
    static const std::string folder = vui_asset_path("assets/shaders");
    return folder;
}

bool vui_is_shader_file(const char* path) {
    if (!path) return false;
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".glsl" || ext == ".glslp";
}

bool vui_shader_path_is_hidden(const char* relative_path) {
    if (!relative_path) return false;
    for (const fs::path& part : fs::path(relative_path)) {
        std::string s = part.string();
        if (!s.empty() && (s[0] == '_' || s[0] == '.') && s != "." && s != "..") return true;
    }
    return false;
}

std::string vui_shader_display_name(const char* relative_path) {
    if (!relative_path) return std::string();
    std::string s = relative_path;
    size_t slash = s.find_last_of('/');
    size_t dot = s.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
    bool word_start = true;
    for (char& c : s) {
        if (c == '-' || c == '_' || c == '/') c = ' ';
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            word_start = true;
            continue;
        }
        if (word_start) c = char(std::toupper(u));
        word_start = false;
    }
    return s;
}

void vui_scan_shader_presets_in(const char* folder) {
    vui_shader_presets.clear();
    if (!folder || !*folder) return;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    fs::path base = fs::absolute(folder, ec);
    if (ec) return;
    // Directory links are not followed: a link back up the tree would walk forever.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe) continue;
        std::string path = it->path().string();
        if (!vui_is_shader_file(path.c_str())) continue;
        fs::path abs = fs::absolute(it->path(), fe);
        if (fe) continue;
        fs::path rel = abs.lexically_normal().lexically_relative(base.lexically_normal());
        if (rel.empty()) continue;
        std::string r = rel.generic_string();
        if (vui_shader_path_is_hidden(r.c_str())) continue;
        vui_shader_presets.push_back({vui_shader_display_name(r.c_str()), path});
    }
    std::stable_sort(vui_shader_presets.begin(), vui_shader_presets.end(),
                     [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

void vui_scan_shader_presets() { vui_scan_shader_presets_in(vui_shader_folder().c_str()); }

bool vui_shader_path_matches(const char* entry_path, const char* selected_path) {
    if (!selected_path || !*selected_path || !entry_path || !*entry_path) return false;
    std::error_code ec;
    if (fs::equivalent(entry_path, selected_path, ec) && !ec) return true;
    std::error_code ec2;
    std::string asset = vui_asset_path(selected_path);
    return fs::equivalent(entry_path, asset, ec2) && !ec2;
}

std::string vui_shader_stored_path(const char* entry_path, bool sibling16) {
    if (!entry_path) return std::string();
    std::error_code ec;
    fs::path abs = fs::absolute(entry_path, ec);
    if (ec) return entry_path;
    if (sibling16) {
        fs::path base = fs::absolute(vui_shader_folder(), ec);
        if (ec) return entry_path;
        fs::path rel = abs.lexically_normal().lexically_relative(base.lexically_normal());
        if (rel.empty()) return entry_path;
        return (fs::path("assets/shaders") / rel).generic_string();
    }
    fs::path cwd = fs::current_path(ec);
    if (ec) return entry_path;
    fs::path rel = abs.lexically_normal().lexically_relative(cwd.lexically_normal());
    return rel.empty() ? std::string(entry_path) : rel.string();
}

std::string vui_file_url(const char* absolute_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char* p = absolute_path ? absolute_path : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool vui_open_folder_in_shell(const char* folder) {
    if (!folder || !*folder) return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path abs = fs::absolute(folder, ec);
    if (ec) return false;
    // The desktop opener is handed one URL argument, never a shell line.
    return SDL_OpenURL(vui_file_url(abs.lexically_normal().string().c_str()).c_str()) == 0;
}
