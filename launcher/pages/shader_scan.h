// The shader presets under assets/shaders: scan, display names and the
// path rules the DISPLAY card uses.
#pragma once
#include <string>
#include <vector>

struct ShaderPresetEntry {
    std::string name;  // display name
    std::string path;  // the file's path as walked
};

extern std::vector<ShaderPresetEntry> vui_shader_presets;
// The shader folder: the asset path of "assets/shaders", computed once.
const std::string& vui_shader_folder();
void vui_scan_shader_presets();
// The same scan over any folder (the one above passes the shader folder).
void vui_scan_shader_presets_in(const char* folder);
std::string vui_shader_display_name(const char* relative_path);
bool vui_is_shader_file(const char* path);
bool vui_shader_path_matches(const char* entry_path, const char* selected_path);
bool vui_shader_path_is_hidden(const char* relative_path);
// The path stored for a chosen entry: relative to the working folder, or
// under "assets/shaders" for the 16-bit console; the path as found when
// either absolute path fails.
std::string vui_shader_stored_path(const char* entry_path, bool sibling16);
// "file://" URL of an absolute path, bytes outside the unreserved set escaped.
std::string vui_file_url(const char* absolute_path);
// Creates the folder when missing and asks the desktop to open it.
bool vui_open_folder_in_shell(const char* folder);
