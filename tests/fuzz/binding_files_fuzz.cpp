// Fuzz target for the launcher's binding files: the NES and the generic
// keybinds.ini, config.ini [KeyMap], the 16-bit settings bridge and the INI
// line setter. Any bytes are read without harm; a set line is always found
// again in its section afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_file.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/ini_set_value.h"
#include "launcher/input/keybinds_generic.h"
#include "launcher/input/keybinds_nes.h"
#include "launcher/input/keymap_hotkeys.h"
#include "model.h"
#include "platform/platform.h"
#include "sibling16_bridge.h"

namespace {

bool line_in_section(const std::string& text, const char* section, const std::string& line) {
  bool inside = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(pos, end - pos);
    pos = end + 1;
    size_t a = l.find_first_not_of(" \t");
    if (a != std::string::npos && l[a] == '[') {
      size_t close = l.find(']', a);
      std::string name = l.substr(a + 1, close == std::string::npos ? std::string::npos : close - a - 1);
      inside = strcasecmp(name.c_str(), section) == 0;
      continue;
    }
    if (inside && l == line) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LauncherModel* m = static_cast<LauncherModel*>(calloc(1, sizeof(LauncherModel)));
  const char* path = fuzz_file_with(data, size);
  vui_nes_keybinds_parse(path);
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < 8; ++r) {
      int k = vui_nes_keybinds_get_key(path, p, r);
      if (k < 0 || k >= 512) abort();
    }
  vui_keybinds_parse(path);
  vui_bindings_load_for_console(nullptr, path, "/nonexistent-folder/keybinds.ini");
  vui_keymap_load(m);
  for (int i = 0; i < 18; ++i)
    if (strnlen(m->hotkey_label[i], 32) > 31) abort();

  static ConsoleDescriptor d;
  vui_fill_console_descriptor("snes", &d);
  d.config_path = path;
  d.shader_presets = d.rewind_option = d.vsync_option = d.display_aspect_option = 1;
  static LauncherSettings s;
  memset(&s, 0, sizeof s);
  vui_snes_settings_import(&s, &d);
  if (s.volume < 0 || s.volume > 100 || strnlen(s.shader_preset, 512) > 511 || strnlen(s.pad_guid[0], 40) > 39) abort();

  // The line setter works on a real file beside the process's own name;
  // its commits to the disk are skipped, they prove nothing here.
  static const PlatFileOps no_sync = [] {
    PlatFileOps ops = plat_system_file_ops;
    ops.fsync = [](int) { return 0; };
    ops.fsync_dir = [](const char*) { return 0; };
    return ops;
  }();
  plat_set_file_ops(&no_sync);
  static const std::string copy = [] {
    char folder[] = "/tmp/kes_binding_fuzz_XXXXXX";  // a folder of its own: the writer scans it
    if (!mkdtemp(folder)) abort();
    static std::string made = folder;
    atexit([] {
      unlink((made + "/config.ini").c_str());
      rmdir(made.c_str());
    });
    return made + "/config.ini";
  }();
  FILE* f = fopen(copy.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  if (!vui_ini_set_value(copy.c_str(), "KeyMap", "Fullscreen", "Ctrl+F5")) abort();
  size_t n = 0;
  char* text = vui_read_text_file(copy.c_str(), &n);
  if (!text) abort();
  if (!line_in_section(std::string(text, n), "KeyMap", "Fullscreen = Ctrl+F5")) abort();
  free(text);
  return 0;
}
