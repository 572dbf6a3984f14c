// What the launcher remembers on disk about the player's files.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "platform/platform.h"

static const size_t kMaxLine = 1023;

bool vui_parse_path_line(const char* text, size_t length, char* out, size_t out_size) {
  if (!out || out_size == 0) return false;
  out[0] = 0;
  if (!text) return false;
  size_t n = 0;
  // The line ends at the first line feed; a NUL inside the file ends it too,
  // since no path can hold one.
  while (n < length && n < kMaxLine && text[n] != '\n' && text[n] != 0) n++;
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
  if (n == 0) return false;
  if (n >= out_size) n = out_size - 1;
  memcpy(out, text, n);
  out[n] = 0;
  return true;
}

// Asked without waiting: a FIFO named in a remembered path must not hold the
// launcher.
static bool opens_for_reading(const char* path) {
  return plat_check_read(path, UINT64_MAX, nullptr, 0) == PLAT_READ_OK;
}

static int read_first_line(const char* file, char* buf, size_t size) {
  FILE* f = plat_open_read_capped(file, UINT64_MAX, nullptr, nullptr, 0);
  if (!f) return 0;
  char text[kMaxLine + 1];
  size_t n = fread(text, 1, sizeof text, f);
  fclose(f);
  char line[kMaxLine + 1];
  if (!vui_parse_path_line(text, n, line, sizeof line) || !plat_is_regular_file(line) || !opens_for_reading(line))
    return 0;
  vui_copy_text(buf, size, line);
  return 1;
}

static bool has_separator_or_drive(const char* name) {
  return strchr(name, '/') || strchr(name, '\\') || (strlen(name) > 2 && name[1] == ':');
}

int vui_read_path_file(const char* name, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  if (name && *name && strlen(name) < 1024 && read_first_line(name, buf, size)) return 1;
  char folder[1024];
  if (!name || !*name || !vui_program_folder(folder, sizeof folder)) return 0;
  std::string path = has_separator_or_drive(name) ? std::string(name) : std::string(folder) + "/" + name;
  if (path.size() >= 1024) return 0;
  return read_first_line(path.c_str(), buf, size);
}

namespace {
bool g_no_save = false;
}  // namespace

void vui_set_no_save(bool on) { g_no_save = on; }
bool vui_no_save() { return g_no_save; }

void vui_write_path_file(const char* folder, const char* name, const char* value) {
  if (!name || !*name || g_no_save) return;
  std::string path;
  if (folder && *folder) {
    path = folder;
    char last = path.back();
    if (last != '/' && last != '\\') path += '/';
  }
  path += name;
  if (path.size() >= 1100) return;
  if (!value || !*value) {
    plat_remove_file(path.c_str());
    return;
  }
  std::string line = std::string(value) + "\n";
  // Through a temporary and a replacing move, so a crash never leaves half
  // a path behind.
  plat_write_file_atomic(path.c_str(), line.data(), line.size(), nullptr, 0);
}

int vui_program_folder(char* buf, size_t size) {
  if (!buf || size < 2) return 0;
  std::string dir = plat_executable_dir();
  if (dir.empty() || dir.size() >= PATH_MAX || dir.size() + 1 > size) return 0;
  memcpy(buf, dir.c_str(), dir.size() + 1);
  return 1;
}

static bool name_is(const char* path, const char* name) {
  return strcasecmp(vui_path_file_name(path), name) == 0;
}

int vui_find_remembered_content(const MediaDescriptor* desc, const char* current_path, char* buf, size_t size) {
  const char* cfg = desc && desc->rom_cfg_path && *desc->rom_cfg_path ? desc->rom_cfg_path : "rom.cfg";
  if (current_path && *current_path && opens_for_reading(current_path)) return 0;
  if (vui_read_path_file(cfg, buf, size)) return 1;
  if (!name_is(cfg, "rom.cfg") && vui_read_path_file("rom.cfg", buf, size)) return 1;
  if (!name_is(cfg, "disc.cfg")) return vui_read_path_file("disc.cfg", buf, size) != 0;
  return 0;
}

int vui_find_gone_remembered_content(const MediaDescriptor* desc, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  const char* cfg = desc && desc->rom_cfg_path && *desc->rom_cfg_path ? desc->rom_cfg_path : "rom.cfg";
  std::string path = cfg;
  char folder[1024];
  if (!has_separator_or_drive(cfg) && !plat_is_regular_file(cfg) && vui_program_folder(folder, sizeof folder))
    path = std::string(folder) + "/" + cfg;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  char text[kMaxLine + 1];
  size_t n = fread(text, 1, sizeof text, f);
  fclose(f);
  char line[kMaxLine + 1];
  if (!vui_parse_path_line(text, n, line, sizeof line) || !line[0] || plat_path_exists(line)) return 0;
  vui_copy_text(buf, size, line);
  return 1;
}

void vui_persist_media_choice(MediaModel* m) {
  if (!m) return;
  const MediaDescriptor* d = m->desc;
  const char* rom = m->content_path[0] ? m->content_path : "";
  const char* bios = d && d->bios_used && m->bios_path[0] ? m->bios_path : "";
  int discs = vui_disc_count(m);
  std::string disc = rom;
  if (discs >= 2 && vui_located_disc_count(m) > 0) {
    std::string joined;
    for (int i = 0; i < discs; i++) joined += std::string(i ? "\n" : "") + vui_disc_path(m, i);
    if (joined.size() + 1 < 4160) disc = joined;
  }
  if (!d || !d->host_persists_media_paths) {
    char program[1024];
    bool have_program = vui_program_folder(program, sizeof program);
    std::string out_dir;
    const char* b = m->build_output_dir;
    const char* s1 = strrchr(b, '/');
    const char* s2 = strrchr(b, '\\');
    const char* sep = s1 > s2 ? s1 : s2;
    if (sep && sep != b && sep - b < 1024) out_dir.assign(b, sep);
    const char* folders[3] = {nullptr, have_program ? program : nullptr, out_dir.empty() ? nullptr : out_dir.c_str()};
    for (int k = 0; k < 3; k++) {
      if (k > 0 && !folders[k]) continue;
      vui_write_path_file(folders[k], "rom.cfg", rom);
      vui_write_path_file(folders[k], "disc.cfg", disc.c_str());
      vui_write_path_file(folders[k], "bios.cfg", bios);
    }
  }
  if (!d) return;
  if (discs >= 2 && d->persist_media_paths_multi) {
    const char* paths[VUI_MAX_DISCS];
    int n = discs < VUI_MAX_DISCS ? discs : VUI_MAX_DISCS;
    for (int i = 0; i < n; i++) paths[i] = vui_disc_path(m, i);
    d->persist_media_paths_multi(d->persist_media_paths_user, paths, n, bios);
  } else if (d->persist_media_paths) {
    d->persist_media_paths(d->persist_media_paths_user, rom, bios, discs);
  }
}

void vui_save_rom_cfg(MediaModel* m) {
  if (!m) return;
  const MediaDescriptor* d = m->desc;
  if (d && d->setup_jobs) return;
  if (vui_disc_count(m) > 1 || m->disc_profile) return;
  if (!m->content_path[0] || !opens_for_reading(m->content_path)) return;
  if (vui_content_expected(m) && !vui_is_content_verified(m)) return;
  // Remembered, a file that cannot play would be offered again next time.
  if (vui_content_refused(m)) return;
  char full[PATH_MAX];
  if (!plat_full_path(m->content_path, full, sizeof full) || strlen(full) > 1023) return;
  const char* cfg = d && d->rom_cfg_path && *d->rom_cfg_path ? d->rom_cfg_path : "rom.cfg";
  vui_write_path_file(nullptr, cfg, full);
  if (!has_separator_or_drive(cfg)) {
    char program[1024];
    if (vui_program_folder(program, sizeof program)) vui_write_path_file(program, cfg, full);
  }
}
