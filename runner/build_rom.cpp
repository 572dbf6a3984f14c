#include "runner/build_rom.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/cart.h"
#include "platform/platform.h"

namespace {

// The largest file read to tell its program: the header, a trainer and PRG
// and CHR ROMs of the header's 64 MB cap each.
constexpr uint64_t CANDIDATE_SIZE_MAX = 16 + 512 + 2 * (64ull << 20);
// A folder of thousands of files is not the place an installed game lives;
// only so many of them are opened.
constexpr size_t CANDIDATES_MAX = 64;

bool has_nes_extension(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".nes") == 0;
}

bool prg_matches(const std::string& path, uint32_t prg_hash) {
  std::vector<uint8_t> image;
  if (plat_read_file_capped(path.c_str(), CANDIDATE_SIZE_MAX, &image, nullptr, 0) != PLAT_READ_OK) return false;
  CartHeader h{};
  if (!cart_parse_header(image.data(), image.size(), &h)) return false;
  if (h.data_offset > image.size() || h.prg_size > image.size() - h.data_offset) return false;
  return cart_fnv1a(0x811C9DC5u, image.data() + h.data_offset, h.prg_size) == prg_hash;
}

// The first line of rom.cfg, when it names a regular file.
bool remembered_rom(const std::string& cfg, std::string* out) {
  std::vector<uint8_t> text;
  if (plat_read_file_capped(cfg.c_str(), 4096, &text, nullptr, 0) != PLAT_READ_OK) return false;
  size_t n = 0;
  while (n < text.size() && text[n] != '\n' && text[n] != 0) n++;
  while (n > 0 && text[n - 1] == '\r') n--;
  std::string line(text.begin(), text.begin() + long(n));
  if (line.empty() || !plat_is_regular_file(line.c_str())) return false;
  *out = line;
  return true;
}

}  // namespace

const char* host_path_file_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

bool host_find_build_rom(const BuildRomSearch& s, std::string* found, std::string* looked) {
  const std::string dir = s.program_dir && *s.program_dir ? s.program_dir : ".";
  const char* name = s.default_rom && *s.default_rom ? host_path_file_name(s.default_rom) : "";
  if (*name) {
    std::string beside = dir + "/" + name;
    if (plat_is_regular_file(beside.c_str())) {
      *found = beside;
      return true;
    }
  }
  if (s.by_content) {
    std::vector<PlatDirEntry> entries;
    char msg[256];
    if (plat_list_dir(dir.c_str(), &entries, msg, sizeof msg)) {
      std::vector<std::string> names;
      for (const PlatDirEntry& e : entries)
        if (!e.is_dir && has_nes_extension(e.name)) names.push_back(e.name);
      std::sort(names.begin(), names.end());
      if (names.size() > CANDIDATES_MAX) names.resize(CANDIDATES_MAX);
      for (const std::string& n : names) {
        std::string path = dir + "/" + n;
        if (plat_is_regular_file(path.c_str()) && prg_matches(path, s.prg_hash)) {
          *found = path;
          return true;
        }
      }
    }
  }
  if (s.default_rom && *s.default_rom && plat_is_regular_file(s.default_rom)) {
    *found = s.default_rom;
    return true;
  }
  const std::string cfg = dir + "/rom.cfg";
  if (remembered_rom(cfg, found)) return true;
  std::vector<std::string> places;
  if (*name) places.push_back(dir + "/" + name);
  if (s.by_content) places.push_back("a .nes file in " + dir + " holding its program");
  if (s.default_rom && *s.default_rom && dir + "/" + name != s.default_rom) places.push_back(s.default_rom);
  places.push_back("the path in " + cfg);
  std::string where;
  for (size_t i = 0; i < places.size(); i++)
    where += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
  *looked = where;
  return false;
}
