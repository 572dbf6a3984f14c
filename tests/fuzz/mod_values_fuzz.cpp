// Fuzz target for the mods page's rules over third-party values: integer
// option texts and bounds (parse, clamp, step grid at any 64-bit bounds),
// folder paths turned into file URLs, and link targets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/pages/mod_values.h"

namespace {

int64_t take64(const uint8_t* data, size_t size, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (at + i < size ? data[at + i] : 0);
  return static_cast<int64_t>(v);
}

bool url_byte_ok(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/' || c == '%';
}

}  // namespace

int mod_values_fuzz_one(const uint8_t* data, size_t size) {
  int64_t min = take64(data, size, 0), max = take64(data, size, 8), step = take64(data, size, 16),
          edit = take64(data, size, 24);
  std::string rest = size > 32 ? std::string(reinterpret_cast<const char*>(data) + 32, size - 32) : std::string();
  std::string text(rest.c_str());

  int64_t start = vui_mod_int_initial(text.c_str(), min, max);
  int64_t stored = vui_mod_int_snap(edit, min, max, step);
  if (min <= max) {
    if (start < min || start > max || stored < min || stored > max) __builtin_trap();
    uint64_t s = static_cast<uint64_t>(vui_mod_int_step(step));
    if ((static_cast<uint64_t>(stored) - static_cast<uint64_t>(min)) % s != 0) __builtin_trap();
  } else if (start != min || stored != min) {
    __builtin_trap();
  }

  std::string url = vui_folder_to_file_url(text.c_str());
  if (url.compare(0, 8, "file:///") != 0) __builtin_trap();
  for (size_t i = 7; i < url.size(); ++i) {
    if (!url_byte_ok(static_cast<unsigned char>(url[i]))) __builtin_trap();
    if (url[i] == '/' && url[i - 1] == '/' && i > 7) __builtin_trap();
  }
  (void)vui_mod_link_openable(text.c_str());

  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mod_values_fuzz_one(data, size); }
