// Keyboard and controller bindings: their text forms, the open controllers,
// the per-pass snapshot and its mapping to two pad bytes and seven shortcuts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/settings.h"

constexpr int INPUT_KEY_COUNT = 512;
constexpr int INPUT_MAX_CONTROLLERS = 8;
constexpr int INPUT_BUTTON_COUNT = 21;
constexpr int INPUT_AXIS_COUNT = 6;

enum InputShortcut {
  SHORTCUT_DISK,
  SHORTCUT_MENU,
  SHORTCUT_FAST_FORWARD,
  SHORTCUT_SCREENSHOT,
  SHORTCUT_FULLSCREEN,
  SHORTCUT_SAVE_STATE,
  SHORTCUT_LOAD_STATE,
  SHORTCUT_COUNT
};

struct InputSnapshot {
  const uint8_t* keys;  // INPUT_KEY_COUNT bytes, 1 held
  int key_count;
  int controller_count;
  uint32_t buttons[INPUT_MAX_CONTROLLERS];
  int16_t axes[INPUT_MAX_CONTROLLERS][INPUT_AXIS_COUNT];
  const char* guid[INPUT_MAX_CONTROLLERS];
  // Went down since the last pass (null: none): keys by scancode, 1 pressed,
  // and a button mask per controller. Also counted in keys and buttons.
  const uint8_t* pressed_keys;
  uint32_t pressed_buttons[INPUT_MAX_CONTROLLERS];
};

struct MappedInput {
  uint8_t pads[2];
  uint8_t shortcuts[SHORTCUT_COUNT];
  // A shortcut's input went down since the last pass: a new press even when
  // the shortcut also looked held in the pass before (a second quick tap).
  uint8_t shortcut_presses[SHORTCUT_COUNT];
  int32_t controller[2];  // -1 none
};

// Keys the automation server holds: a key is held while its counter is above 0.
extern int32_t input_held_keys[INPUT_KEY_COUNT];

void input_bindings_defaults(InputBindings* b);
const char* input_button_name(int index);
const char* input_shortcut_name(int index);
const char* input_shortcut_label(int index);
bool input_parse_key(const char* text, int32_t* scancode);
void input_key_name(int32_t scancode, char* buf, size_t size);
bool input_parse_pad(const char* text, int32_t* code);
void input_pad_name(int32_t code, char* buf, size_t size);
void input_binding_label(const BindingPair* pair, char* buf, size_t size);

// Opens up to eight game controllers (SDL must be initialised).
void win_open_controllers();
void win_close_controllers();
int win_controller_instance(int slot);  // SDL instance id, -1 when none
// Keys and controller buttons that went down since the last pass count as
// held in that pass's snapshot, even when they are up again by then: a tap
// shorter than a frame is still one press. The loop hands every event to
// input_note_event and calls input_presses_taken once its pass has mapped
// the snapshot.
union SDL_Event;
void input_note_event(const SDL_Event* e);
void input_presses_taken();
// Fills out from SDL's keyboard state, the open controllers and the presses
// noted since the last pass; no allocation.
void input_snapshot(InputSnapshot* out);
void input_assign_controllers(const InputBindings* b, const InputSnapshot* snap, int32_t out[2]);
void input_map(const InputBindings* b, const InputSnapshot* snap, MappedInput* out);
