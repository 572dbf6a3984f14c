// Small file helpers of the binding tests (each test process runs in a
// folder of its own).
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

inline void remove_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}
