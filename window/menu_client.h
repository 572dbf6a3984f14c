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
};

constexpr int DUD_UI_MAX_ITEMS = 128;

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
void dud_ui_refresh_menu_status_texts();

bool dud_ui_menu_get_value(void* user, const RuntimeMenuItem* item, int32_t* out);
bool dud_ui_menu_set_value(void* user, const RuntimeMenuItem* item, int32_t value, int32_t old_value);
bool dud_ui_menu_activate(void* user, const RuntimeMenuItem* item);
bool dud_ui_menu_item_enabled(void* user, const RuntimeMenuItem* item);
void dud_ui_menu_persist(void* user);
void dud_ui_menu_open_close(void* user, bool open);

// Puts the client into the game window's later hooks.
void menu_install_window_hooks();
