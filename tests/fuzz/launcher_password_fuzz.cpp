// Fuzz target for the readers of a sibling title's game password: typed
// text, the 22-byte record, and a whole password save file read at any
// offset. Any bytes must be taken or refused without reading outside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_file.h"
#include "launcher/core/save_media.h"
#include "model.h"

int launcher_password_fuzz_one(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  uint8_t digits[12];
  if (vui_password_parse(text.c_str(), digits)) {
    uint8_t rec[VUI_PASSWORD_RECORD_SIZE];
    vui_password_record_make(digits, rec);
    char back[32];
    if (!vui_password_record_read(rec, sizeof rec, back, sizeof back)) __builtin_trap();
  }
  char out[32];
  (void)vui_password_record_read(data, size, out, sizeof out);
  char tiny[3];
  (void)vui_password_record_read(data, size, tiny, sizeof tiny);

  static LauncherModel m;
  static ConsoleDescriptor d;
  const char* path = fuzz_file_with(data, size);
  std::memset(&d, 0, sizeof d);
  d.password_save_path = path;
  d.password_offset = size > 0 ? int32_t(data[0]) - 16 : 0;
  std::memset(&m, 0, sizeof m);
  m.desc = &d;
  vui_read_password(&m);
  if (m.password_text[0] && std::strlen(m.password_text) != 14) __builtin_trap();
  d.password_save_path = nullptr;
  d.password_text_path = path;
  vui_read_password(&m);
  if (std::strlen(m.password_text) >= sizeof m.password_text) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return launcher_password_fuzz_one(data, size);
}
