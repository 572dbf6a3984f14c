// Whole-file reads, file copies, the battery save and blank memory cards.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "launcher/core/media_ops.h"
#include "platform/platform.h"

bool vui_read_whole_file(const char* path, uint8_t** data, size_t* size) {
  if (!data || !size) return false;
  *data = nullptr;
  *size = 0;
  uint64_t n = 0;
  if (!path || !*path || !plat_file_size(path, &n) || n > SIZE_MAX - 1) return false;
  FILE* f = plat_open_read_capped(path, n, nullptr, nullptr, 0);
  if (!f) return false;
  // At least one byte, so an empty file still gives a valid buffer.
  uint8_t* buf = new (std::nothrow) uint8_t[n ? n : 1];
  if (!buf) {
    fclose(f);
    return false;
  }
  size_t got = n ? fread(buf, 1, n, f) : 0;
  fclose(f);
  if (got != n) {
    delete[] buf;
    return false;
  }
  *data = buf;
  *size = got;
  return true;
}

bool vui_copy_file(const char* source, const char* destination) {
  if (!source || !*source || !destination || !*destination) return false;
  FILE* in = plat_open_read_capped(source, UINT64_MAX, nullptr, nullptr, 0);
  if (!in) return false;
  FILE* out = fopen(destination, "wb");
  if (!out) {
    fclose(in);
    return false;
  }
  uint8_t buf[8192];
  bool ok = true;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0)
    if (fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  if (ferror(in)) ok = false;
  fclose(in);
  if (fclose(out) != 0) ok = false;
  return ok;
}

static bool backup_path(const char* save, char* out, size_t size) {
  int n = snprintf(out, size, "%s.bak", save);
  return n > 0 && static_cast<size_t>(n) < size;
}

// Battery saves are small; a file far larger than any of them is refused
// rather than read whole.
static constexpr uint64_t kBatterySaveCap = 64ull * 1024 * 1024;

static bool read_save_file(const char* path, uint8_t** data, size_t* size) {
  uint64_t n = 0;
  if (!plat_file_size(path, &n) || n > kBatterySaveCap) return false;
  return vui_read_whole_file(path, data, size);
}

// Writes `path` + ".bak" with the bytes of `path`, through a temporary name
// so that an older backup is only replaced by a complete new one.
static bool write_backup(const char* save, char* bak, size_t bak_size) {
  if (!backup_path(save, bak, bak_size)) return false;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!read_save_file(save, &data, &size)) return false;
  bool ok = plat_write_file_atomic(bak, data, size, nullptr, 0);
  delete[] data;
  return ok;
}

void vui_delete_battery_save(MediaModel* m) {
  if (!m || !m->desc || !m->desc->battery_save_path || !*m->desc->battery_save_path) return;
  const char* save = m->desc->battery_save_path;
  if (plat_check_read(save, UINT64_MAX, nullptr, 0) != PLAT_READ_OK) return;
  char bak[600];
  // The save goes only once its copy is safely on disk.
  if (!write_backup(save, bak, sizeof bak)) {
    snprintf(m->status_text, sizeof m->status_text, "Save kept: its backup %s could not be written",
             vui_path_file_name(bak[0] ? bak : save));
    return;
  }
  if (!plat_remove_file(save)) {
    snprintf(m->status_text, sizeof m->status_text, "The save could not be removed (backup kept)");
    return;
  }
  m->status_text[0] = 0;
}

void vui_import_battery_save(MediaModel* m, const char* source) {
  if (!m || !m->desc || !m->desc->battery_save_path || !*m->desc->battery_save_path || !source || !*source) return;
  const char* save = m->desc->battery_save_path;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!read_save_file(source, &data, &size)) {
    snprintf(m->status_text, sizeof m->status_text, "The chosen save could not be read; the current save is kept");
    return;
  }
  char bak[600] = {0};
  if (plat_file_exists(save) && !write_backup(save, bak, sizeof bak)) {
    delete[] data;
    snprintf(m->status_text, sizeof m->status_text, "Save kept: its backup could not be written, nothing imported");
    return;
  }
  // Through a temporary name: a failed write leaves the old save whole.
  bool ok = plat_write_file_atomic(save, data, size, nullptr, 0);
  delete[] data;
  if (!ok) {
    snprintf(m->status_text, sizeof m->status_text, "The save could not be written; the previous file is retained");
    return;
  }
  m->status_text[0] = 0;
}

void vui_memcard_format_blank(uint8_t* buf) {
  if (!buf) return;
  memset(buf, 0, VUI_MEMCARD_SIZE);
  auto seal = [](uint8_t* frame) {
    uint8_t x = 0;
    for (int i = 0; i < 127; i++) x ^= frame[i];
    frame[127] = x;
  };
  buf[0] = 'M', buf[1] = 'C';
  seal(buf);
  for (int k = 0; k < 15; k++) {
    uint8_t* f = buf + 0x80 + 128 * k;
    f[0] = 0xA0;
    f[8] = f[9] = 0xFF;
    seal(f);
  }
  for (int k = 0; k < 20; k++) {
    uint8_t* f = buf + 0x800 + 128 * k;
    f[0] = f[1] = f[2] = f[3] = 0xFF;
    f[8] = f[9] = 0xFF;
    seal(f);
  }
  memcpy(buf + 0x1F80, buf, 128);
  memset(buf + 0x2000, 0xFF, VUI_MEMCARD_SIZE - 0x2000);
}

int vui_memcard_write_blank(const char* path) {
  if (!path || !*path) return -1;
  uint8_t* buf = new (std::nothrow) uint8_t[VUI_MEMCARD_SIZE];
  if (!buf) return -1;
  vui_memcard_format_blank(buf);
  FILE* f = fopen(path, "wb");
  bool ok = f && fwrite(buf, 1, VUI_MEMCARD_SIZE, f) == VUI_MEMCARD_SIZE;
  if (f) {
    bool flushed = fflush(f) == 0;
    bool closed = fclose(f) == 0;
    ok = ok && flushed && closed;
  }
  delete[] buf;
  return ok ? 0 : -1;
}
