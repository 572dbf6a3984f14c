// Fuzz target for config.ini: any bytes are read over the defaults, with a
// warning stream and the extension hooks, and every text field comes out
// terminated and free of line breaks once the line-break check has run.
// Then the writer takes the same bytes as the old file, with and without an
// extension that writes lines of its own: a second save over the text it
// made changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_file.h"
#include "window/settings.h"

namespace {

size_t unknown_keys = 0;
void count_unknown(void*, const char* key, const char* value) {
  if (!key || !value) abort();
  unknown_keys += strlen(key) + strlen(value);
}

bool terminated(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// An extension that keeps a key in [Game] and a section of its own.
void write_extension(void*, FILE* f) { fputs("# extension\nCamera = far\n[Extension]\nLevel = 3\n", f); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* warn = fopen("/dev/null", "w");
  static GameSettings s;
  config_set_defaults(&s);
  ConfigFileHooks hooks{nullptr, count_unknown, nullptr};
  static const ConfigFileHooks writing{nullptr, count_unknown, write_extension};
  if (!config_read(&s, fuzz_file_with(data, size), warn, &hooks)) abort();  // the file exists
  config_refuse_line_breaks(&s, warn);
  const struct {
    const char* text;
    size_t size;
  } fields[] = {{s.HdPackDir, sizeof s.HdPackDir},
                {s.PlayerName, sizeof s.PlayerName},
                {s.FdsBios, sizeof s.FdsBios},
                {s.Bindings.Device[0], sizeof s.Bindings.Device[0]},
                {s.Bindings.Device[1], sizeof s.Bindings.Device[1]}};
  for (const auto& f : fields) {
    if (!terminated(f.text, f.size)) abort();
    if (strchr(f.text, '\n') || strchr(f.text, '\r')) abort();
  }
  for (const ConfigFileHooks* with : {static_cast<const ConfigFileHooks*>(nullptr), &writing}) {
    std::string once, twice;
    if (!config_render(&s, std::string(reinterpret_cast<const char*>(data), size), with, &once)) abort();
    if (!config_render(&s, once, with, &twice)) abort();
    if (once != twice) abort();
  }
  return 0;
}
