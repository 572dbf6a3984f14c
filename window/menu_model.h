// The in-game settings menu as data: items filed under section paths, the
// built-in catalogue, navigation, change rules, confirmations, the toast line
// and the status box. It owns no settings: values come and go through the
// client's callbacks. Drawing lives in menu_view. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum RuntimeMenuItemKind : uint32_t {
  RUNTIME_MENU_TOGGLE = 0,
  RUNTIME_MENU_INTEGER = 1,
  RUNTIME_MENU_CHOICE = 2,
  RUNTIME_MENU_ACTION = 3,
  RUNTIME_MENU_TEXT = 4,
};

enum RuntimeMenuNav : uint32_t {
  RUNTIME_MENU_NAV_TOGGLE = 0,
  RUNTIME_MENU_NAV_BACK = 1,
  RUNTIME_MENU_NAV_UP = 2,
  RUNTIME_MENU_NAV_DOWN = 3,
  RUNTIME_MENU_NAV_LEFT = 4,
  RUNTIME_MENU_NAV_RIGHT = 5,
  RUNTIME_MENU_NAV_ACCEPT = 6,
};

struct RuntimeMenuItem {
  const char* key;
  const char* section;  // '/'-separated; null or "" is "Settings"
  const char* label;
  const char* description;
  uint32_t kind;  // RuntimeMenuItemKind
  int32_t min, max, step;
  const char* const* options;
  uint64_t option_count;
  const int32_t* option_values;  // null: option k has the value min + k
  // An action's value text, the verb it does ("SAVE", "QUIT"); null: "OPEN".
  const char* action_text = nullptr;
};

struct RuntimeMenuCallbacks {
  bool (*get_int)(void* user, const RuntimeMenuItem* item, int32_t* out);
  bool (*set_int)(void* user, const RuntimeMenuItem* item, int32_t value, int32_t old_value);
  bool (*activate)(void* user, const RuntimeMenuItem* item);
  bool (*is_enabled)(void* user, const RuntimeMenuItem* item);
  void (*persist)(void* user);
  void (*on_open_close)(void* user, bool open);
  bool (*get_text)(void* user, const RuntimeMenuItem* item, char* buf, size_t size);
  bool (*set_text)(void* user, const RuntimeMenuItem* item, const char* text);
};

// builtin_flags bits.
constexpr uint64_t RUNTIME_MENU_FULLSCREEN = 0x1;
constexpr uint64_t RUNTIME_MENU_WINDOW_SCALE = 0x2;
constexpr uint64_t RUNTIME_MENU_VIEW_MODE = 0x4;
constexpr uint64_t RUNTIME_MENU_WIDESCREEN_HUD = 0x8;
constexpr uint64_t RUNTIME_MENU_INTEGER_SCALE = 0x10;
constexpr uint64_t RUNTIME_MENU_LINEAR_FILTER = 0x20;
constexpr uint64_t RUNTIME_MENU_TEXTURE_FILTER = 0x40;
constexpr uint64_t RUNTIME_MENU_RESOLUTION_SCALE = 0x80;
constexpr uint64_t RUNTIME_MENU_COLOR_CORRECTION = 0x100;
constexpr uint64_t RUNTIME_MENU_LCD_GHOSTING = 0x200;
constexpr uint64_t RUNTIME_MENU_AUDIO_ENABLED = 0x400;
constexpr uint64_t RUNTIME_MENU_VOLUME = 0x800;
constexpr uint64_t RUNTIME_MENU_RESUME = 0x1000;
constexpr uint64_t RUNTIME_MENU_SAVE_STATE = 0x2000;
constexpr uint64_t RUNTIME_MENU_LOAD_STATE = 0x4000;
constexpr uint64_t RUNTIME_MENU_RESET = 0x8000;
constexpr uint64_t RUNTIME_MENU_FMV_FILTER = 0x10000;
constexpr uint64_t RUNTIME_MENU_RETURN_TO_LAUNCHER = 0x20000;
constexpr uint64_t RUNTIME_MENU_QUIT = 0x40000;
constexpr uint64_t RUNTIME_MENU_DIM_OPACITY = 0x80000;
constexpr uint64_t RUNTIME_MENU_PAUSE_IN_MENU = 0x100000;
constexpr uint64_t RUNTIME_MENU_STATE_SLOT = 0x200000;

struct RuntimeMenuSpec {
  const char* title;
  const char* platform_label;
  RuntimeMenuItem* items;
  uint64_t item_count;
  void* user;
  RuntimeMenuCallbacks callbacks;
  const char* console_id;
  const char* select_hint;
  const char* back_hint;
  uint32_t layout_flags;  // bit 0: large (touch) layout
  uint32_t nav_flags;     // bit 0: up/down skip disabled rows
  uint64_t builtin_flags;
  uint32_t view_mode_choices;  // bit 1 "16:9 fixed", bit 2 "Adaptive"
  const char* view_mode_labels[3];
  int32_t window_scale_max;
  int32_t resolution_scale_max;
  RuntimeMenuItem* extra_items;
  uint64_t extra_count;
  int32_t state_slot_max;
};

constexpr size_t RUNTIME_MENU_PATH_SIZE = 192;
constexpr size_t RUNTIME_MENU_MAX_DEPTH = 8;
constexpr size_t RUNTIME_MENU_TOAST_SIZE = 48;
constexpr size_t RUNTIME_MENU_EDIT_SIZE = 128;

struct RuntimeMenu {
  const char* title;
  const char* platform_label;
  RuntimeMenuItem* items;
  uint64_t item_count;
  void* user;
  RuntimeMenuCallbacks callbacks;
  const char* console_id;
  const char* select_hint;
  const char* back_hint;
  uint32_t layout_flags;
  uint32_t nav_flags;

  char** sections;
  uint64_t section_count;
  uint64_t current_section;
  uint64_t selection;
  uint32_t open;
  uint32_t items_focused;
  char path[RUNTIME_MENU_PATH_SIZE];
  uint64_t depth;
  uint64_t stack[RUNTIME_MENU_MAX_DEPTH];
  uint32_t toast_frames;
  float toast_carry;
  char toast[RUNTIME_MENU_TOAST_SIZE];

  // Owned when the menu came from the catalogue builder.
  RuntimeMenuItem* owned_items;
  const char** view_mode_labels;
  int32_t* view_mode_values;
  const char** confirm_texts;  // one per item, null for most

  const RuntimeMenuItem* pending_confirm;
  int32_t editing;
  char edit_buffer[RUNTIME_MENU_EDIT_SIZE];
  float dim;
  float opacity;
  char status_title[96];
  char status_body[320];
  // Counts toast writes, so an action that wrote its own message keeps it.
  uint32_t toast_serial;
};

RuntimeMenu* vui_runtime_menu_items(const RuntimeMenuSpec* spec);
RuntimeMenu* vui_settings_menu_create(const RuntimeMenuSpec* spec);
void vui_settings_menu_destroy(RuntimeMenu* menu);
int32_t vui_settings_menu_input(RuntimeMenu* menu, uint32_t nav, int pressed, int repeat);
void vui_settings_menu_open(RuntimeMenu* menu);
void vui_settings_menu_close(RuntimeMenu* menu);
bool vui_settings_menu_is_open(const RuntimeMenu* menu);
void vui_settings_menu_change(RuntimeMenu* menu, int direction, int accept, int repeat);
// index UINT64_MAX: the row count. Otherwise fills one row (item for an item
// row, name and length for a folder row) and returns 1, or 0 past the end.
uint64_t vui_settings_menu_rows(const RuntimeMenu* menu, uint64_t index, const RuntimeMenuItem** item,
                                const char** name, size_t* name_len);
uint64_t vui_settings_menu_row_count(const RuntimeMenu* menu);
const RuntimeMenuItem* vui_settings_menu_row(const RuntimeMenu* menu, uint64_t index, char* name, size_t size);
void vui_settings_menu_select_section(RuntimeMenu* menu, uint64_t index);
bool vui_settings_menu_enter_folder(RuntimeMenu* menu, uint64_t row);
bool vui_settings_menu_back(RuntimeMenu* menu);
void vui_settings_menu_focus_sections(RuntimeMenu* menu);
void vui_settings_menu_breadcrumb(const RuntimeMenu* menu, char* buf, size_t size);
bool vui_settings_menu_item_enabled(const RuntimeMenu* menu, const RuntimeMenuItem* item);
bool vui_settings_menu_get_int(const RuntimeMenu* menu, const RuntimeMenuItem* item, int32_t* out);
void vui_settings_menu_get_text(const RuntimeMenu* menu, const RuntimeMenuItem* item, char* buf, size_t size);
bool vui_settings_menu_commit_text(RuntimeMenu* menu, const RuntimeMenuItem* item, const char* text);
void vui_settings_menu_show_message(RuntimeMenu* menu, const char* text);
void vui_settings_menu_set_status(RuntimeMenu* menu, const char* title, const char* body);
bool vui_settings_menu_has_status(const RuntimeMenu* menu);
bool vui_settings_menu_row_selectable(const RuntimeMenu* menu, uint64_t row);
void vui_settings_menu_select_first(RuntimeMenu* menu);
