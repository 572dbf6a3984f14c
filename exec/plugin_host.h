// The game extension: an optional table of callbacks through which a game's
// own code can compose the picture, take command-line options, see the pads,
// hear the audio and follow frames. A build without an extension answers
// null, and every wrapper then falls back to the plain behaviour.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

union SDL_Event;
struct RuntimeMenuItem;
struct RuntimeMenuValueProvider;

struct GameOption {
  const char* name;
  int takes_value;
  const char* help;
};

struct GameExtensionHook {
  void* user;
  const uint32_t* (*frame)(void* user, int* width, int* height);
  uint32_t view_modes;
  int32_t (*get_view_mode)(void* user);
  bool (*set_view_mode)(void* user, int32_t mode);
  const RuntimeMenuItem* menu_items;
  uint32_t menu_item_count;
  const RuntimeMenuValueProvider* menu_values;
  void (*config_key)(void* user, const char* key, const char* value);
  void (*write_config)(void* user, FILE* file);
  void (*start)(void* user);
  void (*frame_begin)(void* user);
  void (*frame_end)(void* user);
  const GameOption* options;
  uint32_t option_count;
  bool (*apply_option)(void* user, const char* name, const char* value);
  void (*tcp_commands)(void* user);
  void (*pads)(void* user, uint8_t pads[2]);
  void (*sdl_event)(void* user, const SDL_Event* event, int player);
  int32_t audio_rate;
  void (*audio_samples)(void* user, const int16_t* samples, int count);
  void (*state_loaded)(void* user);
};

struct PendingGameOption {
  std::string name;
  const char* value;  // the argument's text, or null
};

// The game's getter; the build without an extension installs hook_null_table.
using GameExtensionGetter = const GameExtensionHook* (*)();
const GameExtensionHook* hook_null_table();
extern GameExtensionGetter hook_game_extension_getter;
// Other parts (presentation, diagnostics) that want to hear about frames and
// state loads install these; null while they are absent.
extern void (*hook_present_invalidate)();
extern void (*hook_frame_heartbeat)();
// The diagnostics log, reached from here without depending on it: its
// opener (when the build enables it) and a line writer. Null: left out.
extern void (*hook_diag_open_if_enabled)();
extern void (*hook_diag_line)(const char* text);

extern uint8_t host_pads[4];
extern std::vector<PendingGameOption> pending_game_options;

const GameExtensionHook* hook_game_extension();
void hook_reset_for_tests();
void hook_frame_begin();
void hook_frame_end();
void hook_note_pad_bytes(const uint8_t* bytes, int length);
void hook_filter_pads(uint8_t pads[2]);
void hook_sdl_event(const SDL_Event* event, int player);
int hook_audio_rate(int default_rate);
void hook_audio_samples(const int16_t* samples, int count);
void hook_after_state_load();
bool hook_take_game_option(int argc, char** argv, int* index, bool* needs_value);
void hook_print_game_options(FILE* file);
bool hook_apply_game_options();
bool hook_load_mods(const char* folder, char* error, size_t error_size);
bool hook_start_plugins(const char* rom_path, char* error, size_t error_size);
// The in-game menu's callback after a mod setting took effect.
void hook_menu_mods_started();
