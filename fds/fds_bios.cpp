#include "fds/fds_bios.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <vector>

#include "console/cart.h"
#include "platform/platform.h"

#ifndef KES_FDS_BIOS_KNOWN_CRC32
#define KES_FDS_BIOS_KNOWN_CRC32 0x5E607DCFu
#endif
const uint32_t FDS_BIOS_BUILTIN_CRC32 = KES_FDS_BIOS_KNOWN_CRC32;

namespace {

void copy_text(char* out, size_t out_size, const char* text) {
  if (!out || out_size == 0) return;
  snprintf(out, out_size, "%s", text ? text : "");
}

}  // namespace

void fds_bios_toml_path(const char* bios_path, char* out, size_t out_size) {
  if (!out || out_size == 0) return;
  char buf[1024];
  copy_text(buf, sizeof buf, bios_path);
  const char* leaf = buf;
  for (const char* p = buf; *p; p++)
    if (*p == '/' || *p == '\\') leaf = p + 1;
  char* dot = strrchr(const_cast<char*>(leaf), '.');
  if (dot) *dot = 0;
  size_t n = strlen(buf);
  snprintf(buf + n, sizeof buf - n, ".toml");
  copy_text(out, out_size, buf);
}

static const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

bool fds_bios_toml_line(const char* line, uint32_t* crc, uint32_t* size) {
  if (!line) return false;
  const char* p = skip_blanks(line);
  bool is_crc = strncmp(p, "crc32", 5) == 0;
  bool is_size = !is_crc && strncmp(p, "size", 4) == 0;
  if (!is_crc && !is_size) return false;
  p = skip_blanks(p + (is_crc ? 5 : 4));
  if (*p != '=') return false;
  p = skip_blanks(p + 1);
  if (is_crc) {
    bool quoted = *p == '"';
    if (quoted) p++;
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !isxdigit(static_cast<unsigned char>(p[2]))) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(p + 2, &end, 16);
    if (errno || v > 0xFFFFFFFFull || (quoted && *end != '"')) return false;
    if (crc) *crc = static_cast<uint32_t>(v);
    return true;
  }
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(p, &end, 10);
  if (errno || v > 0xFFFFFFFFull) return false;
  if (size) *size = static_cast<uint32_t>(v);
  return true;
}

static void read_toml_companion(const char* bios_path, uint32_t* crc, uint32_t* size) {
  char toml[1024];
  fds_bios_toml_path(bios_path, toml, sizeof toml);
  FILE* f = plat_open_read_capped(toml, FDS_BIOS_TOML_SIZE_MAX, nullptr, nullptr, 0);
  if (!f) return;
  char line[256];
  // fgets hands over a long line in pieces; each piece is tried on its own,
  // as the line format is short and anything longer is not ours.
  while (fgets(line, sizeof line, f)) fds_bios_toml_line(line, crc, size);
  fclose(f);
}

int fds_bios_check(const char* path, uint32_t expected_crc32, bool keep_data, FdsBiosCheck* out) {
  if (!out) return 1;
  memset(out, 0, sizeof *out);
  copy_text(out->path, sizeof out->path, path);
  out->expected_size = FDS_BIOS_SIZE;
  if (!path || !*path) {
    out->status = 1;
    snprintf(out->message, sizeof out->message, "Cannot read (no file)");
    return 1;
  }
  // Bounded before a byte is read: a device, a FIFO or a file of gigabytes
  // is refused at once. Files a little larger than the BIOS are still read,
  // so that their CRC can be told.
  std::vector<uint8_t> bytes;
  char why[600];
  const PlatReadResult r = plat_read_file_capped(path, FDS_BIOS_READ_MAX, &bytes, why, sizeof why);
  if (r == PLAT_READ_TOO_LARGE) {
    uint64_t size = 0;
    plat_file_size(path, &size);
    out->size = size;
    out->expected_crc32 = expected_crc32 ? expected_crc32 : FDS_BIOS_BUILTIN_CRC32;
    out->status = 2;
    snprintf(out->message, sizeof out->message, "Not the FDS BIOS: %" PRIu64 " bytes (expected %u bytes)", size,
             out->expected_size);
    return 2;
  }
  if (r != PLAT_READ_OK) {
    out->status = 1;
    if (r == PLAT_READ_NOT_REGULAR)
      snprintf(out->message, sizeof out->message, "Cannot read %s: not a regular file", path);
    else
      snprintf(out->message, sizeof out->message, "Cannot read %s", path);
    return 1;
  }
  if (expected_crc32 == 0) {
    out->expected_crc32 = FDS_BIOS_BUILTIN_CRC32;
    read_toml_companion(path, &out->expected_crc32, &out->expected_size);
  } else {
    out->expected_crc32 = expected_crc32;
  }
  const uint64_t total = bytes.size();
  const uint32_t crc = cart_crc32(0, bytes.data(), bytes.size());
  out->size = total;
  out->crc32 = crc;
  if (total == out->expected_size && total == FDS_BIOS_SIZE && crc == out->expected_crc32) {
    out->status = 0;
    if (keep_data) {
      uint8_t* kept = new (std::nothrow) uint8_t[FDS_BIOS_SIZE];
      if (kept) memcpy(kept, bytes.data(), FDS_BIOS_SIZE);
      out->data = kept;
    }
    snprintf(out->message, sizeof out->message, "FDS BIOS OK (CRC %08X)", crc);
    return 0;
  }
  out->status = 2;
  snprintf(out->message, sizeof out->message, "Not the FDS BIOS: %zu bytes, CRC %08X (expected %u bytes, CRC %08X)",
           static_cast<size_t>(total), crc, out->expected_size, out->expected_crc32);
  return 2;
}

// Whether anything is there to check: a missing file counts as gone, while
// a folder or a FIFO is left to the check, which says what is wrong with it.
static bool opens(const char* path) {
  const PlatReadResult r = plat_check_read(path, UINT64_MAX, nullptr, 0);
  return r == PLAT_READ_OK || r == PLAT_READ_NOT_REGULAR;
}

int fds_bios_resolve(const FdsBiosSources* sources, bool keep_data, FdsBiosCheck* out) {
  if (!out) return 1;
  FdsBiosSources none = {};
  if (!sources) sources = &none;
  struct Candidate {
    const char* path;
    const char* label;
    bool is_config;
  } cands[2];
  int count = 0;
  const char* arg = sources->cli_path;
  if (arg && *arg) {
    cands[count++] = {arg, "--fds-bios", false};
  } else {
    if (sources->config_path && *sources->config_path)
      cands[count++] = {sources->config_path, "config.ini [FDS] Bios", true};
    if (sources->toml_path && *sources->toml_path) cands[count++] = {sources->toml_path, "game.toml [fds] bios", false};
  }
  bool gone = false, not_regular = false;
  for (int i = 0; i < count; i++) {
    if (!opens(cands[i].path)) {
      if (cands[i].is_config) gone = true;
      continue;
    }
    int st = fds_bios_check(cands[i].path, sources->expected_crc, keep_data, out);
    if (st == 1) {
      not_regular = not_regular || strstr(out->message, ": not a regular file") != nullptr;
      continue;
    }
    out->source = cands[i].label;
    if (st == 0 && !cands[i].is_config)
      snprintf(out->message, sizeof out->message, "%sFDS BIOS OK (CRC %08X), from %s",
               gone ? "The selected file is gone; " : "", out->crc32, cands[i].label);
    return st;
  }
  memset(out, 0, sizeof *out);
  out->status = 1;
  out->expected_size = FDS_BIOS_SIZE;
  if (arg && *arg) {
    copy_text(out->path, sizeof out->path, arg);
    out->source = "--fds-bios";
    snprintf(out->message, sizeof out->message, "Cannot read --fds-bios %s%s", arg,
             not_regular ? ": not a regular file" : "");
  } else {
    snprintf(out->message, sizeof out->message, "%sNo FDS BIOS selected", gone ? "The selected file is gone. " : "");
  }
  return 1;
}

