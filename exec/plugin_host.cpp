#include "exec/plugin_host.h"

#include <cstring>

#include "exec/hook_sites.h"

GameExtensionGetter hook_game_extension_getter = hook_null_table;
void (*hook_present_invalidate)() = nullptr;
void (*hook_frame_heartbeat)() = nullptr;
void (*hook_diag_open_if_enabled)() = nullptr;
void (*hook_diag_line)(const char* text) = nullptr;
uint8_t host_pads[4];
std::vector<PendingGameOption> pending_game_options;

static bool table_fetched = false;
static const GameExtensionHook* table = nullptr;

const GameExtensionHook* hook_null_table() { return nullptr; }

const GameExtensionHook* hook_game_extension() {
  if (!table_fetched) {
    table = hook_game_extension_getter ? hook_game_extension_getter() : nullptr;
    table_fetched = true;
  }
  return table;
}

void hook_reset_for_tests() {
  table_fetched = false;
  table = nullptr;
  pending_game_options.clear();
}

static void present_invalidate() {
  if (hook_present_invalidate) hook_present_invalidate();
}

void hook_frame_begin() {
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->frame_begin) t->frame_begin(t->user);
}

void hook_frame_end() {
  if (hook_frame_heartbeat) hook_frame_heartbeat();
  present_invalidate();
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->frame_end) t->frame_end(t->user);
  hook_flush_call_events();
}

void hook_note_pad_bytes(const uint8_t* bytes, int length) {
  memset(host_pads, 0, sizeof host_pads);
  if (!bytes) return;
  for (int i = 0; i < length && i < 4; i++) host_pads[i] = bytes[i];
}

void hook_filter_pads(uint8_t pads[2]) {
  host_pads[0] = pads[0];
  host_pads[1] = pads[1];
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->pads) t->pads(t->user, pads);
}

void hook_sdl_event(const SDL_Event* event, int player) {
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->sdl_event) t->sdl_event(t->user, event, player);
}

int hook_audio_rate(int default_rate) {
  const GameExtensionHook* t = hook_game_extension();
  return (t && t->audio_rate) ? t->audio_rate : default_rate;
}

void hook_audio_samples(const int16_t* samples, int count) {
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->audio_samples) t->audio_samples(t->user, samples, count);
}

void hook_after_state_load() {
  const GameExtensionHook* t = hook_game_extension();
  if (t && t->state_loaded) t->state_loaded(t->user);
  present_invalidate();
}

bool hook_take_game_option(int argc, char** argv, int* index, bool* needs_value) {
  *needs_value = false;
  const GameExtensionHook* t = hook_game_extension();
  if (!t || !t->options || !t->option_count) return false;
  for (uint32_t i = 0; i < t->option_count; i++) {
    const GameOption& opt = t->options[i];
    if (!opt.name || strcmp(argv[*index], opt.name) != 0) continue;
    const char* value = nullptr;
    if (opt.takes_value) {
      if (*index + 1 >= argc) {
        *needs_value = true;
        return true;
      }
      *index += 1;
      value = argv[*index];
    }
    pending_game_options.push_back(PendingGameOption{opt.name, value});
    return true;
  }
  return false;
}

void hook_print_game_options(FILE* file) {
  const GameExtensionHook* t = hook_game_extension();
  if (!t || !t->options || !t->option_count) return;
  fprintf(file, "       game options:\n");
  for (uint32_t i = 0; i < t->option_count; i++) {
    const GameOption& opt = t->options[i];
    fprintf(file, "         %s%s  %s\n", opt.name, opt.takes_value ? " VALUE" : "", opt.help ? opt.help : "");
  }
}

bool hook_apply_game_options() {
  if (!hook_register_sites()) {
    fprintf(stderr,
            "[dud hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
            "[[mod_function_hook]] or the plugin\n");
    return false;
  }
  const GameExtensionHook* t = hook_game_extension();
  for (const PendingGameOption& p : pending_game_options) {
    if (!t || !t->apply_option || !t->apply_option(t->user, p.name.c_str(), p.value)) {
      fprintf(stderr, "%s: invalid value%s%s\n", p.name.c_str(), p.value ? " " : "", p.value ? p.value : "");
      return false;
    }
  }
  if (t && t->start) t->start(t->user);
  present_invalidate();
  return true;
}

bool hook_load_mods(const char* folder, char* error, size_t error_size) {
  if (error && error_size) error[0] = 0;
  if (folder) fprintf(stderr, "[mods] this program is built without mod support; %s is not read\n", folder);
  return true;
}

bool hook_start_plugins(const char* rom_path, char* error, size_t error_size) {
  (void)rom_path;
  if (error && error_size) error[0] = 0;
  if (hook_diag_open_if_enabled) hook_diag_open_if_enabled();
  if (hook_diag_line) hook_diag_line("starting selected mod plugins");
  return true;
}

void hook_menu_mods_started() {
  if (hook_diag_open_if_enabled) hook_diag_open_if_enabled();
}
