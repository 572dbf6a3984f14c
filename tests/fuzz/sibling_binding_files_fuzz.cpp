// Fuzz target for the binding files of the sibling consoles: the pad mapping
// file (input.ini), the disc console's keybinds.ini, input.cfg, the 16-bit
// [GamepadMap] and [Controller.<guid>], settings.ini and runtime_prefs.ini.
// Any bytes are read without harm, and what a store writes reads back as the
// same bindings (parse -> write -> parse is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "fuzz_file.h"
#include "launcher/input/gb_prefs.h"
#include "launcher/input/genesis_input.h"
#include "launcher/input/input_cfg.h"
#include "launcher/input/pad_binds_store.h"
#include "launcher/input/psx_keybinds.h"
#include "launcher/input/snes_pad_map.h"
#include "platform/platform.h"

namespace {

std::string g_folder;

std::string copy_of(const char* name, const uint8_t* data, size_t size) {
  std::string path = g_folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

void check_text(const char* s, size_t size) {
  if (strnlen(s, size) >= size) abort();
}

// The devices of a store by GUID (slot order may change with a rewrite).
std::map<std::string, std::string> devices_of(const PadBindsStore* st) {
  std::map<std::string, std::string> out;
  for (const PadBindsDevice& d : st->devices) {
    if (!d.used) continue;
    check_text(d.guid, sizeof d.guid);
    check_text(d.name, sizeof d.name);
    if (!vui_pad_guid_valid(d.guid) || d.deadzone < 0 || d.deadzone > 100) abort();
    std::string v = std::string(d.name) + "|" + std::to_string(d.deadzone) + "|" + std::to_string(d.name_custom);
    for (int i = 0; i < VUI_PAD_MAX_INPUTS; ++i) {
      check_text(d.rows[i], sizeof d.rows[i]);
      v += "|" + std::string(d.rows[i]);
    }
    out[d.guid] = v;
  }
  return out;
}

std::string mapping_of(const PadBindsStore* st) {
  std::string v;
  for (int i = 0; i < VUI_PAD_MAX_INPUTS; ++i) {
    check_text(st->mapping[i], sizeof st->mapping[i]);
    v += std::string(st->mapping[i]) + "|";
  }
  return v;
}

void pad_binds_round_trip(const PadBindsSpec* spec, const uint8_t* data, size_t size) {
  std::string path = copy_of("input.ini", data, size);
  vui_pad_binds_reload(spec, path.c_str());
  PadBindsStore* st = pad_binds(spec);
  if (!st) abort();
  std::string mapping = mapping_of(st);
  auto devices = devices_of(st);
  if (!vui_pad_binds_save(st)) abort();
  vui_pad_binds_reload(spec, path.c_str());
  if (mapping_of(st) != mapping || devices_of(st) != devices) {
    fprintf(stderr, "[mapping] %s\n       -> %s\n", mapping.c_str(), mapping_of(st).c_str());
    for (const auto& d : devices) fprintf(stderr, "%s: %s\n", d.first.c_str(), d.second.c_str());
    for (const auto& d : devices_of(st)) fprintf(stderr, "-> %s: %s\n", d.first.c_str(), d.second.c_str());
    abort();
  }
}

void psx_keybinds_round_trip(const uint8_t* data, size_t size) {
  std::string path = copy_of("keybinds.ini", data, size);
  vui_psx_keybinds_load(path.c_str());
  PsxKeybinds first = vui_psx_keybinds;
  if (!vui_psx_keybinds_write(path.c_str())) abort();
  vui_psx_keybinds_load(path.c_str());
  if (memcmp(first.primary, vui_psx_keybinds.primary, sizeof first.primary) != 0 ||
      memcmp(first.alternate, vui_psx_keybinds.alternate, sizeof first.alternate) != 0)
    abort();
}

void input_cfg_round_trip(const uint8_t* data, size_t size) {
  std::string path = copy_of("input.cfg", data, size);
  vui_input_cfg_load(path.c_str());
  InputCfgStore first = vui_input_cfg;
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < VUI_N64_INPUTS; ++i)
      for (int s = 0; s < 2; ++s) {
        char label[32];
        vui_input_cfg_label(first.bindings[d][i][s].kind, first.bindings[d][i][s].value, label, sizeof label);
        check_text(label, sizeof label);
      }
  if (!vui_input_cfg_write(path.c_str())) abort();
  vui_input_cfg_load(path.c_str());
  if (memcmp(first.bindings, vui_input_cfg.bindings, sizeof first.bindings) != 0) abort();
}

void snes_round_trip(const char* source, const uint8_t* data, size_t size) {
  std::string path = copy_of("config.ini", data, size);
  for (int player = 0; player < 2; ++player) {
    VuiSnesNames names, again;
    vui_snes_pad_map_read(source, player, names);
    for (auto& n : names) {
      check_text(n, sizeof n);
      char label[32];
      vui_snes_pad_button_label(n, label, sizeof label);
    }
    vui_snes_pad_map_write(path.c_str(), player, names);
    vui_snes_pad_map_read(path.c_str(), player, again);
    for (int i = 0; i < VUI_SNES_BUTTONS; ++i)
      if (strcmp(names[i], again[i]) != 0) abort();
  }
  char value[64];
  if (vui_snes_controller_value(source, "030000005e0400008e02000010010000", "Name", value, sizeof value))
    check_text(value, sizeof value);
}

void genesis_round_trip(const uint8_t* data, size_t size) {
  std::string path = copy_of("settings.ini", data, size);
  vui_genesis_input_reload(path.c_str());
  GenesisInput first = vui_genesis_input;
  for (int p = 0; p < VUI_GENESIS_PLAYERS; ++p)
    if (!vui_genesis_input_write_player(path.c_str(), p)) abort();
  vui_genesis_input_reload(path.c_str());
  if (memcmp(first.keys, vui_genesis_input.keys, sizeof first.keys) != 0 ||
      memcmp(first.pads, vui_genesis_input.pads, sizeof first.pads) != 0)
    abort();
}

void gb_round_trip(const uint8_t* data, size_t size) {
  std::string path = copy_of("runtime_prefs.ini", data, size);
  vui_gb_prefs_reload(path.c_str());
  GbPrefs first = vui_gb_prefs;
  for (int b = 0; b < VUI_GB_BUTTONS; ++b)
    for (int s = 0; s < 2; ++s) {
      int k = first.keys[b][s];
      if (k < 0 || k >= 512) abort();
      for (int bb = 0; bb < VUI_GB_BUTTONS; ++bb)
        for (int ss = 0; ss < 2; ++ss)
          if (k && (bb != b || ss != s) && first.keys[bb][ss] == k) abort();  // a key holds one slot
    }
  if (!vui_gb_prefs_write(path.c_str())) abort();
  vui_gb_prefs_reload(path.c_str());
  if (memcmp(first.keys, vui_gb_prefs.keys, sizeof first.keys) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PlatFileOps no_sync = [] {
    PlatFileOps ops = plat_system_file_ops;
    ops.fsync = [](int) { return 0; };
    ops.fsync_dir = [](const char*) { return 0; };
    return ops;
  }();
  static bool ready = [] {
    plat_set_file_ops(&no_sync);
    char folder[] = "/tmp/kes_sibling_fuzz_XXXXXX";  // a folder of its own: the writers scan it
    if (!mkdtemp(folder)) abort();
    g_folder = folder;
    atexit([] {
      for (const char* n : {"input.ini", "keybinds.ini", "input.cfg", "config.ini", "settings.ini", "runtime_prefs.ini"})
        unlink((g_folder + "/" + n).c_str());
      rmdir(g_folder.c_str());
    });
    return true;
  }();
  (void)ready;
  const char* source = fuzz_file_with(data, size);
  pad_binds_round_trip(&vui_psx_pad_spec, data, size);
  pad_binds_round_trip(&vui_n64_pad_spec, data, size);
  psx_keybinds_round_trip(data, size);
  input_cfg_round_trip(data, size);
  snes_round_trip(source, data, size);
  genesis_round_trip(data, size);
  gb_round_trip(data, size);
  return 0;
}
