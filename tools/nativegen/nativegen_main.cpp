// kestrune-nativegen --rom FILE [--toml FILE] [--miss-log FILE]... [--files N] --out DIR
// kestrune-nativegen --disk-bios FILE [--toml FILE] [--files N] --out DIR
//
// Writes DIR/native_game.cpp: the translation of the ROM's PRG code with
// the entry table and build constants (the same symbols as
// exec/native_none.cpp). With --files N (2 to 1024) the translated functions
// are shared out over DIR/native_part_1.cpp ... native_part_<N-1>.cpp, so
// that a large translation compiles as several units. Exit code 0 on success, 2 on bad input or when the
// output cannot be written. A disk build names the disk system's BIOS
// instead of a ROM: its game code lives in RAM and runs as RAM views.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "tools/nativegen/nativegen.h"

// Every input goes through the platform's bounded door: a FIFO, a device, a
// folder or a file past the cap is refused with its reason, never read on.
static std::string read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  char msg[600];
  if (plat_read_file_capped(path.c_str(), PLAT_READ_DEFAULT_CAP, &bytes, msg, sizeof msg) != PLAT_READ_OK)
    throw NativegenError(msg);
  return std::string(bytes.begin(), bytes.end());
}

// What the translation left out and why, one line per group, so that no
// code goes to the interpreter without the build saying so.
static void print_reasons(const NativegenReasons& r) {
  for (const std::string& line : {nativegen_left_text(r), nativegen_not_followed_text(r)})
    if (!line.empty()) std::printf("kestrune-nativegen: %s\n", line.c_str());
}

static int usage() {
  std::fprintf(stderr,
               "usage: kestrune-nativegen (--rom FILE | --disk-bios FILE) [--toml FILE] [--miss-log FILE]... "
               "[--files N] --out DIR\n");
  return 2;
}

// Writes text to path through a temporary file. An unchanged file keeps its
// contents and time stamp, so that the build does not recompile it; returns
// false for that case.
static bool write_if_changed(const std::string& path, const std::string& text) {
  std::vector<uint8_t> old;
  if (plat_read_file_capped(path.c_str(), PLAT_READ_DEFAULT_CAP, &old, nullptr, 0) == PLAT_READ_OK &&
      std::string(old.begin(), old.end()) == text)
    return false;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    if (!out) throw NativegenError("cannot create " + tmp);
    out << text;
    if (!out.flush()) throw NativegenError("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw NativegenError("cannot replace " + path);
  return true;
}

int main(int argc, char** argv) {
  std::string rom_path, toml_path, out_dir;
  bool disk = false;
  uint32_t file_count = 1;
  std::vector<std::string> miss_logs;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--files" && k + 1 < argc) {
      const std::string v = argv[++k];
      char* end = nullptr;
      const unsigned long n = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > 1024) {
        std::fprintf(stderr, "kestrune-nativegen: --files takes a number from 1 to 1024, not '%s'\n", v.c_str());
        return usage();
      }
      file_count = uint32_t(n);
    } else if ((a == "--rom" || a == "--disk-bios" || a == "--toml" || a == "--miss-log" || a == "--out") &&
               k + 1 < argc) {
      const std::string v = argv[++k];
      if (a == "--rom" || a == "--disk-bios") rom_path = v, disk = a == "--disk-bios";
      else if (a == "--toml") toml_path = v;
      else if (a == "--miss-log") miss_logs.push_back(v);
      else out_dir = v;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "kestrune-nativegen: unknown or incomplete option '%s'\n", a.c_str());
      return usage();
    }
  }
  if (rom_path.empty() || out_dir.empty()) return usage();
  try {
    const std::string image = read_file(rom_path);
    const std::vector<uint8_t> bytes(image.begin(), image.end());
    const NativegenRom rom = disk ? nativegen_load_disk_bios(bytes) : nativegen_load_rom(bytes);
    NativegenToml toml;
    if (!toml_path.empty()) toml = nativegen_parse_toml(read_file(toml_path), toml_path);
    if (toml.game_name.empty()) {
      // A game build always has a name: the ROM's file name without folder
      // and extension stands in when game.toml gives none.
      std::string stem = rom_path.substr(rom_path.find_last_of('/') + 1);
      stem = stem.substr(0, stem.find_last_of('.'));
      toml.game_name = stem.empty() ? "game" : stem;
    }
    for (const std::string& log : toml.miss_logs) miss_logs.push_back(log);
    NativegenLogSkips skips;
    for (const std::string& log : miss_logs)
      nativegen_read_miss_log(read_file(log), rom.page_count, &toml.seeds, &skips);
    NativegenProgram prog = nativegen_discover(rom, toml);
    prog.reasons.log = skips;
    NativegenCapture capture;
    for (const std::string& log : toml.capture_logs) nativegen_read_capture_log(read_file(log), &capture);
    prog.views = nativegen_compile_views(capture);
    const std::vector<std::string> files = nativegen_emit_files(rom, toml, prog, file_count);
    const std::string out_path = out_dir + "/native_game.cpp";
    bool changed = false;
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string path = k ? out_dir + "/native_part_" + std::to_string(k) + ".cpp" : out_path;
      changed = write_if_changed(path, files[k]) || changed;
    }
    std::printf("kestrune-nativegen: %s: %u instructions translated, %u left to the interpreter, %zu RAM views -> %s%s\n",
                rom_path.c_str(), prog.instructions, prog.left_to_interpreter, prog.views.size(), out_path.c_str(),
                changed ? "" : " (unchanged)");
    print_reasons(prog.reasons);
    return 0;
  } catch (const NativegenError& e) {
    std::fprintf(stderr, "kestrune-nativegen: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-nativegen: internal error: %s\n", e.what());
    return 2;
  }
}
