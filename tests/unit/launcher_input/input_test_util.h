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

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// A folder anyone may write to, for write_over_unreadable_file (remove it
// with remove_path afterwards).
inline std::string shared_temp_folder() {
    char folder[] = "/tmp/kes_unreadable_XXXXXX";
    if (!mkdtemp(folder) || chmod(folder, 0777) != 0) return "";
    return folder;
}

// Runs write(path) on a file in folder that the process cannot read, in
// the child process of a death test (as user nobody when the tests run as
// root, since root reads any file), and ends the child with 0 when the file
// kept its bytes. For use inside EXPECT_EXIT.
template <typename Write>
[[noreturn]] void write_over_unreadable_file(const std::string& folder, Write write) {
    if (folder.empty()) std::_Exit(2);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
    std::string path = folder + "/bindings.txt";
    const std::string text = "[player1]\ncross = X\n# the player's own note\n";
    write_text(path, text);
    if (chmod(path.c_str(), 0) != 0) std::_Exit(4);
    write(path.c_str());
    struct stat st;
    bool kept = stat(path.c_str(), &st) == 0 && size_t(st.st_size) == text.size();
    std::_Exit(kept ? 0 : 1);
}
