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
  FILE* f = fopen(path, "rb");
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
  FILE* in = fopen(source, "rb");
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

void vui_delete_battery_save(MediaModel* m) {
  if (!m || !m->desc || !m->desc->battery_save_path || !*m->desc->battery_save_path) return;
  const char* save = m->desc->battery_save_path;
  FILE* f = fopen(save, "rb");
  if (!f) return;
  fclose(f);
  char bak[600];
  if (backup_path(save, bak, sizeof bak)) vui_copy_file(save, bak);
  plat_remove_file(save);
}

void vui_import_battery_save(MediaModel* m, const char* source) {
  if (!m || !m->desc || !m->desc->battery_save_path || !*m->desc->battery_save_path || !source || !*source) return;
  const char* save = m->desc->battery_save_path;
  char bak[600];
  if (plat_file_exists(save) && backup_path(save, bak, sizeof bak)) vui_copy_file(save, bak);
  vui_copy_file(source, save);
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
