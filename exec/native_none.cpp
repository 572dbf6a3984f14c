// The generic build's translation: no game, no code. Every row is empty, so
// native_is_entry is false everywhere and every instruction is interpreted.
// A game build links the generator's output instead, which defines the same
// symbols.
#include "exec/native.h"

const uint32_t native_prg_hash = 0;
const uint32_t native_meta_hash = 0;
const uint32_t native_bios_crc = 0;
const uint8_t native_console = 0;
const RamView* const native_views[1] = {nullptr};
const uint32_t native_view_count = 0;
const HookSite native_hook_sites[1] = {{nullptr, 0, 0, 0}};
const uint32_t native_hook_site_count = 0;
const uint32_t native_entry_page_count = 0;
const NativeEntryRow* const native_entry_table[1] = {nullptr};

const char* const native_game_name = nullptr;
const char* const native_window_title = nullptr;
const char* const native_default_rom = nullptr;
const char* const native_toml_bios_path = nullptr;
const char* const native_toml_hle_words = nullptr;

bool native_self_check(char* msg, uint32_t msg_size) {
  if (msg && msg_size) msg[0] = 0;
  return true;
}
