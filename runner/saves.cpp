#include "runner/saves.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/cart.h"
#include "fds/fds.h"
#include "fds/fds_saves.h"
#include "platform/platform.h"

namespace {

using Buffer = std::unique_ptr<uint8_t, decltype(&free)>;

// The executable folder is read into a buffer this large; a longer path
// falls back to the working folder, which keeps every formed path short.
constexpr size_t MODULE_PATH_MAX = 900;
constexpr size_t SAVES_DIR_MAX = 1000;

}  // namespace

bool save_path_for_rom(const char* rom_path, const char* extension, char* out, size_t out_size) {
  if (!rom_path || !extension || !out || out_size == 0) return false;
  std::string dir = plat_executable_dir();
  if (dir.empty() || dir.size() >= MODULE_PATH_MAX) dir = ".";
  if (dir == "/") dir.clear();  // "/saves", not "//saves"

  char saves[SAVES_DIR_MAX];
  int n = snprintf(saves, sizeof saves, "%s/saves", dir.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof saves) return false;
  if (!plat_make_dir(saves)) return false;

  // The stem: after the last '/' and the last '\', up to the last '.'.
  const char* base = rom_path;
  for (const char* p = rom_path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* dot = strrchr(base, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - base) : strlen(base);
  if (stem > static_cast<size_t>(INT32_MAX)) return false;

  n = snprintf(out, out_size, "%s/%.*s.%s", saves, static_cast<int>(stem), base, extension);
  return n >= 0 && static_cast<size_t>(n) < out_size;
}

bool save_load_region(const char* path, unsigned region) {
  if (!path) return true;
  const size_t size = cart_save_region_size(static_cast<int>(region));
  if (size == 0) {
    fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
    return false;
  }
  // Never more than the region is read: a larger file, a device or a FIFO
  // is refused before it can hold up the start or fill memory.
  std::vector<uint8_t> bytes;
  char why[600];
  const PlatReadResult r = plat_read_file_capped(path, size, &bytes, why, sizeof why);
  const int err = errno;
  // No save yet: the region keeps what it has and the file is made at the end.
  if (r == PLAT_READ_MISSING) return true;
  if (r == PLAT_READ_NOT_REGULAR) {
    fprintf(stderr, "cannot read save %s: %s\n", path, why);
    return false;
  }
  if (r == PLAT_READ_FAILED) {
    fprintf(stderr, "cannot read save %s: %s\n", path, strerror(err));
    return false;
  }
  // Exactly the region's size; only then does the region change.
  bool ok = r == PLAT_READ_OK && bytes.size() == size;
  ok = ok && cart_write_save_region(static_cast<int>(region), bytes.data(), size);
  if (!ok) {
    fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
    return false;
  }
  return true;
}

bool save_store_region(const char* path, unsigned region) { return save_store_region_why(path, region, nullptr, 0); }

bool save_store_region_why(const char* path, unsigned region, char* why, size_t why_size) {
  if (why && why_size) why[0] = 0;
  if (!path) return true;
  const size_t size = cart_save_region_size(static_cast<int>(region));
  if (size == 0) return false;
  Buffer bytes(static_cast<uint8_t*>(malloc(size)), free);
  if (!bytes) return false;
  char reason[256] = "the region cannot be read";
  if (!cart_read_save_region(static_cast<int>(region), bytes.get(), size) ||
      plat_write_file_to(path, bytes.get(), size, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) != PLAT_WRITE_OK) {
    char line[1400];
    snprintf(line, sizeof line, "cannot write save %s: %s; previous file retained", path, reason);
    fprintf(stderr, "%s\n", line);
    if (why && why_size) snprintf(why, why_size, "%s", line);
    return false;
  }
  return true;
}

namespace {

const char* exit_cart_path = nullptr;
const char* exit_datach_path = nullptr;
int exit_outcome = -1;

}  // namespace

void save_set_exit_paths(const char* cart, const char* datach) {
  exit_cart_path = cart;
  exit_datach_path = datach;
  exit_outcome = -1;
}

bool save_store_exit(char* why, size_t why_size) {
  if (why && why_size) why[0] = 0;
  bool ok = true;
  if (fds_active() && !fds_save_disk(FDS_SAVE_EXIT)) {
    ok = false;
    if (why && why_size) snprintf(why, why_size, "%s", fds_save_last_error());
  }
  for (unsigned region = 0; region < 2; region++) {
    char line[1400];
    if (save_store_region_why(region == 0 ? exit_cart_path : exit_datach_path, region, line, sizeof line)) continue;
    // A region that cannot even be read out says nothing of its own.
    if (!line[0]) snprintf(line, sizeof line, "cannot write save %s; previous file retained",
                           region == 0 ? exit_cart_path : exit_datach_path);
    if (ok && why && why_size) snprintf(why, why_size, "%s", line);
    ok = false;
  }
  exit_outcome = ok ? 1 : 0;
  return ok;
}

int save_exit_outcome() { return exit_outcome; }
