#include "window/input.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "window/diag.h"

int32_t input_held_keys[INPUT_KEY_COUNT];

namespace {

const char* const kButtonNames[8] = {"a", "b", "select", "start", "up", "down", "left", "right"};
const char* const kShortcutNames[SHORTCUT_COUNT] = {"disk",       "menu",       "fast_forward", "screenshot",
                                                    "fullscreen", "save_state", "load_state"};
const char* const kShortcutLabels[SHORTCUT_COUNT] = {
    "Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save state", "Load state"};

struct OpenController {
  SDL_GameController* handle;
  SDL_JoystickID instance;
  char guid[40];
};
OpenController controllers[INPUT_MAX_CONTROLLERS];
int controller_count = 0;
uint8_t snapshot_keys[INPUT_KEY_COUNT];
// Went down since the last pass (see input_note_event).
uint8_t pressed_keys[INPUT_KEY_COUNT];
uint32_t pressed_buttons[INPUT_MAX_CONTROLLERS];

void copy_out(char* buf, size_t size, const char* text) {
  if (!size) return;
  snprintf(buf, size, "%s", text);
}

// Whether a controller code is active on one controller's state.
bool code_active(int32_t code, uint32_t buttons, const int16_t* axes, int threshold) {
  if (code <= 0) return false;
  if (code < 100) return code - 1 < 32 && (buttons >> (code - 1)) & 1;
  if (code < 1000) {
    int axis = (code - 100) / 2;
    if (axis >= INPUT_AXIS_COUNT) return false;
    return (code & 1) ? axes[axis] >= threshold : axes[axis] <= -threshold;
  }
  uint32_t mask = uint32_t(code - 1000);
  return mask && (buttons & mask) == mask;
}

uint32_t code_buttons(int32_t code) {
  if (code > 0 && code < 100) return code - 1 < 32 ? 1u << (code - 1) : 0;
  if (code >= 1000) return uint32_t(code - 1000);
  return 0;
}

}  // namespace

void input_bindings_defaults(InputBindings* b) {
  memset(b, 0, sizeof *b);
  b->Source[0] = 1;
  b->Source[1] = 2;
  b->Deadzone[0] = b->Deadzone[1] = 30;
  static const int32_t keys[8] = {29, 27, 49, 40, 82, 81, 80, 79};
  static const int32_t pads[8] = {1, 3, 5, 7, 12, 13, 14, 15};
  for (int i = 0; i < 8; i++) {
    b->Buttons[0][i] = BindingPair{keys[i], pads[i]};
    b->Buttons[1][i] = BindingPair{0, pads[i]};
  }
  static const BindingPair shortcuts[SHORTCUT_COUNT] = {{7, 10}, {41, 11}, {43, 111}, {69, 0},
                                                        {68, 0}, {65, 0},  {66, 0}};
  for (int i = 0; i < SHORTCUT_COUNT; i++) b->Shortcuts[i] = shortcuts[i];
}

const char* input_button_name(int i) { return i >= 0 && i < 8 ? kButtonNames[i] : ""; }
const char* input_shortcut_name(int i) { return i >= 0 && i < SHORTCUT_COUNT ? kShortcutNames[i] : ""; }
const char* input_shortcut_label(int i) { return i >= 0 && i < SHORTCUT_COUNT ? kShortcutLabels[i] : ""; }

bool input_parse_key(const char* text, int32_t* scancode) {
  while (*text == ' ' || *text == '\t') text++;
  if (!*text || !strcasecmp(text, "none")) {
    *scancode = 0;
    return true;
  }
  SDL_Scancode sc = SDL_GetScancodeFromName(text);
  if (sc != SDL_SCANCODE_UNKNOWN) {
    *scancode = int32_t(sc);
    return true;
  }
  static const struct {
    const char* name;
    int32_t code;
  } aliases[] = {{"enter", 40}, {"esc", 41}, {"lshift", 225}, {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}};
  for (const auto& a : aliases) {
    if (!strcasecmp(text, a.name)) {
      *scancode = a.code;
      return true;
    }
  }
  return false;
}

void input_key_name(int32_t scancode, char* buf, size_t size) {
  const char* name = nullptr;
  if (scancode >= 1 && scancode <= 511) name = SDL_GetScancodeName(SDL_Scancode(scancode));
  copy_out(buf, size, name && *name ? name : "None");
}

bool input_parse_pad(const char* text, int32_t* code) {
  while (*text == ' ' || *text == '\t') text++;
  char t[128];
  size_t n = 0;
  while (text[n] && n < sizeof t - 1) t[n] = text[n], n++;
  t[n] = 0;
  if (char* comma = strchr(t, ',')) *comma = 0;
  n = strlen(t);
  while (n && (t[n - 1] == ' ' || t[n - 1] == '\t')) t[--n] = 0;
  for (size_t i = 0; i < n; i++) t[i] = char(tolower((unsigned char)t[i]));
  if (!n || !strcmp(t, "none")) {
    *code = 0;
    return true;
  }
  if (t[n - 1] == '+' || t[n - 1] == '-') {
    bool plus = t[n - 1] == '+';
    t[n - 1] = 0;
    SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(t);
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    *code = 100 + 2 * int32_t(axis) + (plus ? 1 : 0);
    return true;
  }
  uint32_t mask = 0;
  char* start = t;
  for (;;) {
    char* plus = strchr(start, '+');
    if (plus) *plus = 0;
    if (!*start) return false;
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(start);
    if (b == SDL_CONTROLLER_BUTTON_INVALID || int(b) >= INPUT_BUTTON_COUNT) return false;
    mask |= 1u << int(b);
    if (!plus) break;
    start = plus + 1;
  }
  if ((mask & (mask - 1)) == 0) {
    int bit = 0;
    while (!((mask >> bit) & 1)) bit++;
    *code = bit + 1;
  } else {
    *code = 1000 + int32_t(mask);
  }
  return true;
}

void input_pad_name(int32_t code, char* buf, size_t size) {
  if (!size) return;
  if (code <= 0) return copy_out(buf, size, "none");
  if (code < 100) {
    const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(code - 1));
    return copy_out(buf, size, n ? n : "none");
  }
  if (code < 1000) {
    const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis((code - 100) / 2));
    snprintf(buf, size, "%s%c", n ? n : "none", (code & 1) ? '+' : '-');
    return;
  }
  uint32_t mask = uint32_t(code - 1000);
  size_t used = 0;
  buf[0] = 0;
  for (int bit = 0; bit < INPUT_BUTTON_COUNT; bit++) {
    if (!((mask >> bit) & 1)) continue;
    const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(bit));
    if (!n) n = "?";
    size_t need = strlen(n) + (used ? 1 : 0);
    if (used + need >= size) break;
    snprintf(buf + used, size - used, "%s%s", used ? "+" : "", n);
    used += need;
  }
  if (!used) copy_out(buf, size, "none");
}

void input_binding_label(const BindingPair* pair, char* buf, size_t size) {
  if (!size) return;
  char key[32] = "";
  if (pair->Key) {
    const char* n = pair->Key >= 1 && pair->Key <= 511 ? SDL_GetScancodeName(SDL_Scancode(pair->Key)) : nullptr;
    snprintf(key, sizeof key, "%s", n && *n ? n : "None");
  }
  char pad[48] = "";
  static const struct {
    int32_t code;
    const char* text;
  } shortnames[] = {{10, "LB"}, {11, "RB"},    {8, "L3"},    {9, "R3"},  {5, "BACK"},
                    {7, "START"}, {6, "GUIDE"}, {109, "LT"}, {111, "RT"}};
  if (pair->Pad) {
    for (const auto& s : shortnames)
      if (s.code == pair->Pad) snprintf(pad, sizeof pad, "%s", s.text);
    if (!pad[0]) input_pad_name(pair->Pad, pad, sizeof pad);
  }
  if (!key[0]) snprintf(buf, size, "%s", pad[0] ? pad : "DISK");
  else if (pad[0]) snprintf(buf, size, "%s / %s", key, pad);
  else snprintf(buf, size, "%s", key);
  for (char* c = buf; *c; c++) *c = char(toupper((unsigned char)*c));
}

void win_close_controllers() {
  for (int i = 0; i < controller_count; i++)
    if (controllers[i].handle) SDL_GameControllerClose(controllers[i].handle);
  controller_count = 0;
}

void win_open_controllers() {
  win_close_controllers();
  // The slots are numbered afresh: a press noted on the old numbering is dropped.
  memset(pressed_buttons, 0, sizeof pressed_buttons);
  int n = SDL_NumJoysticks();
  for (int j = 0; j < n && controller_count < INPUT_MAX_CONTROLLERS; j++) {
    if (!SDL_IsGameController(j)) continue;
    SDL_GameController* c = SDL_GameControllerOpen(j);
    if (!c) continue;
    OpenController& oc = controllers[controller_count];
    oc.handle = c;
    oc.instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(j), oc.guid, sizeof oc.guid);
    const char* name = SDL_GameControllerName(c);
    diag_note("[dud input] controller %d: %s (%s)\n", controller_count, name ? name : "", oc.guid);
    controller_count++;
  }
}

int win_controller_instance(int slot) {
  return slot >= 0 && slot < controller_count ? int(controllers[slot].instance) : -1;
}

void input_note_event(const SDL_Event* e) {
  if (!e) return;
  if (e->type == SDL_KEYDOWN && !e->key.repeat) {
    int sc = int(e->key.keysym.scancode);
    if (sc > 0 && sc < INPUT_KEY_COUNT) pressed_keys[sc] = 1;
  } else if (e->type == SDL_CONTROLLERBUTTONDOWN && e->cbutton.button < INPUT_BUTTON_COUNT) {
    for (int c = 0; c < controller_count; c++)
      if (controllers[c].instance == e->cbutton.which) pressed_buttons[c] |= 1u << e->cbutton.button;
  }
}

void input_presses_taken() {
  memset(pressed_keys, 0, sizeof pressed_keys);
  memset(pressed_buttons, 0, sizeof pressed_buttons);
}

void input_snapshot(InputSnapshot* out) {
  int sdl_count = 0;
  const uint8_t* sdl_keys = SDL_GetKeyboardState(&sdl_count);
  for (int i = 0; i < INPUT_KEY_COUNT; i++)
    snapshot_keys[i] =
        uint8_t(((sdl_keys && i < sdl_count && sdl_keys[i]) || input_held_keys[i] > 0 || pressed_keys[i]) ? 1 : 0);
  out->keys = snapshot_keys;
  out->key_count = INPUT_KEY_COUNT;
  out->pressed_keys = pressed_keys;
  out->controller_count = controller_count;
  for (int c = 0; c < controller_count; c++) {
    uint32_t mask = pressed_buttons[c];
    out->pressed_buttons[c] = pressed_buttons[c];
    for (int b = 0; b < INPUT_BUTTON_COUNT; b++)
      if (SDL_GameControllerGetButton(controllers[c].handle, SDL_GameControllerButton(b))) mask |= 1u << b;
    out->buttons[c] = mask;
    for (int a = 0; a < INPUT_AXIS_COUNT; a++)
      out->axes[c][a] = SDL_GameControllerGetAxis(controllers[c].handle, SDL_GameControllerAxis(a));
    out->guid[c] = controllers[c].guid;
  }
}

void input_assign_controllers(const InputBindings* b, const InputSnapshot* snap, int32_t out[2]) {
  int n = snap->controller_count < INPUT_MAX_CONTROLLERS ? snap->controller_count : INPUT_MAX_CONTROLLERS;
  out[0] = out[1] = -1;
  auto by_guid = [&](int p) {
    if (b->Source[p] != 2 || !b->Device[p][0]) return;
    for (int c = 0; c < n; c++) {
      if (c == out[1 - p]) continue;
      if (snap->guid[c] && !strcmp(snap->guid[c], b->Device[p])) {
        out[p] = c;
        return;
      }
    }
  };
  auto first_free = [&](int p) {
    for (int c = 0; c < n; c++)
      if (c != out[1 - p]) {
        out[p] = c;
        return;
      }
  };
  by_guid(0);
  by_guid(1);
  if (b->Source[0] == 1 && out[0] < 0) first_free(0);
  if (b->Source[0] == 2 && out[0] < 0) first_free(0);
  if (b->Source[1] == 2 && out[1] < 0) first_free(1);
}

void input_map(const InputBindings* b, const InputSnapshot* snap, MappedInput* out) {
  int n = snap->controller_count < INPUT_MAX_CONTROLLERS ? snap->controller_count : INPUT_MAX_CONTROLLERS;
  bool key_taken[INPUT_KEY_COUNT] = {};
  uint32_t buttons_taken[INPUT_MAX_CONTROLLERS] = {};
  int32_t axis_taken[INPUT_MAX_CONTROLLERS][SHORTCUT_COUNT] = {};
  int axis_taken_count[INPUT_MAX_CONTROLLERS] = {};
  auto key_held = [&](int32_t k) { return k > 0 && k < snap->key_count && k < INPUT_KEY_COUNT && snap->keys[k]; };

  for (int s = 0; s < SHORTCUT_COUNT; s++) {
    const BindingPair& bp = b->Shortcuts[s];
    bool held = false, pressed = false;
    if (key_held(bp.Key)) {
      held = true;
      key_taken[bp.Key] = true;
      pressed = snap->pressed_keys && snap->pressed_keys[bp.Key];
    }
    for (int c = 0; c < n; c++) {
      if (!code_active(bp.Pad, snap->buttons[c], snap->axes[c], 16384)) continue;
      held = true;
      buttons_taken[c] |= code_buttons(bp.Pad);
      if (bp.Pad >= 100 && bp.Pad < 1000) axis_taken[c][axis_taken_count[c]++] = bp.Pad;
      // A chord is new when one of its buttons is.
      if (code_buttons(bp.Pad) & snap->pressed_buttons[c]) pressed = true;
    }
    out->shortcuts[s] = held ? 1 : 0;
    out->shortcut_presses[s] = pressed ? 1 : 0;
  }
  input_assign_controllers(b, snap, out->controller);

  for (int p = 0; p < 2; p++) {
    int d = b->Deadzone[p] < 5 ? 5 : b->Deadzone[p] > 95 ? 95 : b->Deadzone[p];
    int threshold = d * 32767 / 100;
    int c = out->controller[p];
    uint8_t pad = 0;
    auto pad_pressed = [&](int32_t code) {
      if (c < 0 || code <= 0) return false;
      if (!code_active(code, snap->buttons[c], snap->axes[c], threshold)) return false;
      if (code_buttons(code) & buttons_taken[c]) return false;
      for (int i = 0; i < axis_taken_count[c]; i++)
        if (axis_taken[c][i] == code) return false;
      return true;
    };
    for (int row = 0; row < 8; row++) {
      const BindingPair& bp = b->Buttons[p][row];
      bool pressed = false;
      if (b->Source[p] == 1) pressed = (key_held(bp.Key) && !key_taken[bp.Key]) || pad_pressed(bp.Pad);
      else if (b->Source[p] == 2) pressed = pad_pressed(bp.Pad);
      if (pressed) pad |= uint8_t(0x80 >> row);
    }
    if (b->Source[p] != 0 && c >= 0) {
      if (snap->axes[c][1] <= -threshold) pad |= 0x08;
      if (snap->axes[c][1] >= threshold) pad |= 0x04;
      if (snap->axes[c][0] <= -threshold) pad |= 0x02;
      if (snap->axes[c][0] >= threshold) pad |= 0x01;
    }
    if ((pad & 0x0C) == 0x0C) pad &= uint8_t(~0x0C);
    if ((pad & 0x03) == 0x03) pad &= uint8_t(~0x03);
    out->pads[p] = pad;
  }
}
