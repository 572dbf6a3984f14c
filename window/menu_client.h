// The game's own in-game menu: its item list, the answers to the menu's
// callbacks against the live GameSettings, and the ImGui context that draws
// the menu on the game window's SDL_Renderer. Log tag "dud ui". Main thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/menu_model.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;
struct GameSettings;
struct GameExtensionHook;
struct ModsHook;

// The game extension's answers for the items it adds to the menu.
struct RuntimeMenuValueProvider {
  void* user;
  bool (*get)(void* user, const RuntimeMenuItem* item, int32_t* out);
  bool (*set)(void* user, const RuntimeMenuItem* item, int32_t value);
  bool (*activate)(void* user, const RuntimeMenuItem* item);
  bool (*is_enabled)(void* user, const RuntimeMenuItem* item);
};

// What the game window hands over; the client keeps a copy.
struct DudUiHost {
  GameSettings* settings;
  const GameExtensionHook* extension;  // may be null
  bool disk_program;
  void (*apply_video)();
  void (*save_settings)();
  void (*quit)();
  int32_t (*current_frame)();
  uint64_t (*now_ms)();
  const char* title;
  bool (*save_state)();  // may be null
  bool (*load_state)();  // may be null
  const ModsHook* mods;  // may be null
  const char* rom_path;
  void (*mods_started)();
  // A quit held for want of the saves, and the way out without them (may be null).
  bool (*quit_held)();
  void (*quit_unsaved)();
};

constexpr int DUD_UI_MAX_ITEMS = 128;
constexpr int DUD_UI_MAX_MOD_ROWS = 48;
constexpr int DUD_UI_MOD_CHOICES = 16;

// One menu row made from the mods provider: a feature's switch or one of its
// options, named by the provider's own identifiers.
struct DudUiModRow {
  char key[24];  // "dud.mod.%d"
  char label[160];
  char description[512];
  char package[96];
  char feature[96];
  char option[96];
  int32_t kind;  // -1 feature switch, 0 option toggle, 1 option choice, 2 option integer
  char choice_values[DUD_UI_MOD_CHOICES][128];
  char choice_labels[DUD_UI_MOD_CHOICES][128];
  const char* choice_label_ptrs[DUD_UI_MOD_CHOICES];
  int32_t choice_count;
};

// Builds the item list and the menu without touching ImGui. False when the
// menu could not be made.
bool dud_ui_build_nes_menu_items(const DudUiHost* host);
// Builds the menu, then the ImGui context and its two back ends.
bool dud_ui_create(SDL_Window* window, SDL_Renderer* renderer, const DudUiHost* host);
void dud_ui_handle_event(const SDL_Event* event);
void dud_ui_render();
// Tears down ImGui (when it was set up) and the menu; safe to call twice.
void dud_ui_shutdown();
bool dud_ui_is_open();
int32_t dud_ui_navigate(int code, int repeat);
void dud_ui_toggle();
void dud_ui_set_status(const char* title, const char* body);
RuntimeMenu* dud_ui_menu();
// A quit is held because the saves could not be written: the menu gains the
// row that goes without them (enabled while the hold lasts) and opens on it,
// with the message why.
void dud_ui_hold_quit();
void dud_ui_refresh_menu_status_texts();
// Applies a mod row's new value through the provider, then commits it for the
// loaded ROM; the toast line says how it went.
bool dud_ui_mod_apply(const DudUiModRow* row, int32_t value);
// The mod rows of the last build (tests).
int dud_ui_mod_row_count();
const DudUiModRow* dud_ui_mod_row(int index);

bool dud_ui_menu_get_value(void* user, const RuntimeMenuItem* item, int32_t* out);
bool dud_ui_menu_set_value(void* user, const RuntimeMenuItem* item, int32_t value, int32_t old_value);
bool dud_ui_menu_activate(void* user, const RuntimeMenuItem* item);
bool dud_ui_menu_item_enabled(void* user, const RuntimeMenuItem* item);
void dud_ui_menu_persist(void* user);
void dud_ui_menu_open_close(void* user, bool open);

// Puts the client into the game window's part hooks (win_part_hooks).
void menu_install_window_hooks();
