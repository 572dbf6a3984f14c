#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <SDL.h>

#include "window/input.h"

namespace {

TEST(InputText, PadCodesParseAndPrint) {
  struct Case {
    const char* text;
    bool ok;
    int32_t code;
    const char* printed;  // null: not checked
  } cases[] = {
      {"leftshoulder+rightshoulder", true, 2536, "leftshoulder+rightshoulder"},
      {"a+a", true, 1, "a"},
      {"a,b", true, 1, "a"},
      {"  A  ", true, 1, "a"},
      {"lefty-", true, 102, "lefty-"},
      {"righttrigger+", true, 111, "righttrigger+"},
      {"rightshoulder+a", true, 1000 + 0x401, "a+rightshoulder"},
      {"none", true, 0, "none"},
      {"", true, 0, "none"},
      {"jump", false, 0, nullptr},
      {"a+", false, 0, nullptr},
      {"wheel+", false, 0, nullptr},
      {"a++b", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    int32_t code = -7;
    EXPECT_EQ(input_parse_pad(c.text, &code), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(code, c.code) << c.text;
    char buf[96];
    input_pad_name(code, buf, sizeof buf);
    EXPECT_STREQ(buf, c.printed) << c.text;
  }
  char buf[96];
  input_pad_name(1000, buf, sizeof buf);
  EXPECT_STREQ(buf, "none");
  input_pad_name(1000 + 0x3, buf, 4);  // "a+b" needs 4 bytes with the terminator
  EXPECT_STREQ(buf, "a+b");
  input_pad_name(1000 + 0x3, buf, 3);
  EXPECT_STREQ(buf, "a");
}

TEST(InputText, KeysAliasesAndLabels) {
  struct Case {
    const char* text;
    bool ok;
    int32_t code;
  } cases[] = {{"Esc", true, 41},   {"ENTER", true, 40}, {"none", true, 0}, {"", true, 0},
               {"Return", true, 40}, {" Z", true, 29},   {"lshift", true, 225}, {"nokey", false, 0}};
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_EQ(input_parse_key(c.text, &code), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(code, c.code) << c.text;
    }
  }
  char buf[64];
  input_key_name(0, buf, sizeof buf);
  EXPECT_STREQ(buf, "None");
  input_key_name(600, buf, sizeof buf);
  EXPECT_STREQ(buf, "None");

  InputBindings b;
  input_bindings_defaults(&b);
  input_binding_label(&b.Shortcuts[SHORTCUT_DISK], buf, sizeof buf);
  EXPECT_STREQ(buf, "D / LB");
  input_binding_label(&b.Shortcuts[SHORTCUT_FAST_FORWARD], buf, sizeof buf);
  EXPECT_STREQ(buf, "TAB / RT");
  BindingPair none{0, 0}, pad_only{0, 1};
  input_binding_label(&none, buf, sizeof buf);
  EXPECT_STREQ(buf, "DISK");
  input_binding_label(&pad_only, buf, sizeof buf);
  EXPECT_STREQ(buf, "A");

  EXPECT_STREQ(input_shortcut_label(0), "Disk (show / swap side)");
  EXPECT_STREQ(input_shortcut_label(2), "Fast-forward (hold)");
  EXPECT_STREQ(input_shortcut_label(7), "");
  EXPECT_STREQ(input_button_name(-1), "");
  EXPECT_STREQ(input_shortcut_name(6), "load_state");
}

// A snapshot built by hand: keys held by scancode, controllers by mask/axes.
struct Snap {
  uint8_t keys[INPUT_KEY_COUNT] = {};
  InputSnapshot s{};
  const char* guids[2] = {"g0", "g1"};
  explicit Snap(int controllers) {
    s.keys = keys;
    s.key_count = INPUT_KEY_COUNT;
    s.controller_count = controllers;
    for (int i = 0; i < controllers; i++) s.guid[i] = guids[i];
  }
};

TEST(InputMap, ControllersAreAssignedByGuidThenFreeSlots) {
  InputBindings b;
  input_bindings_defaults(&b);
  MappedInput m;
  Snap one(1), two(2);
  input_map(&b, &one.s, &m);
  EXPECT_EQ(m.controller[0], 0);
  EXPECT_EQ(m.controller[1], -1);
  input_map(&b, &two.s, &m);
  EXPECT_EQ(m.controller[0], 0);
  EXPECT_EQ(m.controller[1], 1);
  snprintf(b.Device[1], sizeof b.Device[1], "g0");
  input_map(&b, &two.s, &m);
  EXPECT_EQ(m.controller[1], 0);
  EXPECT_EQ(m.controller[0], 1);
}

TEST(InputMap, ShortcutsTakeTheirInputsAndDirectionsCancel) {
  InputBindings b;
  input_bindings_defaults(&b);
  MappedInput m;
  {
    Snap k(0);
    k.keys[29] = 1;  // Z: a
    k.keys[82] = k.keys[81] = 1;  // up and down cancel
    k.keys[41] = 1;  // Escape: menu
    input_map(&b, &k.s, &m);
    EXPECT_EQ(m.pads[0], 0x80);
    EXPECT_EQ(m.shortcuts[SHORTCUT_MENU], 1);
    EXPECT_EQ(m.pads[1], 0);
  }
  {
    // Z bound to a and to the screenshot shortcut acts only as the shortcut.
    b.Shortcuts[SHORTCUT_SCREENSHOT].Key = 29;
    b.Shortcuts[SHORTCUT_SAVE_STATE].Pad = 1;  // button A too
    Snap k(1);
    k.keys[29] = 1;
    k.s.buttons[0] = 1u << 0 | 1u << 11;  // A and D-pad up
    input_map(&b, &k.s, &m);
    EXPECT_EQ(m.shortcuts[SHORTCUT_SCREENSHOT], 1);
    EXPECT_EQ(m.shortcuts[SHORTCUT_SAVE_STATE], 1);
    EXPECT_EQ(m.pads[0], 0x08);
  }
}

TEST(InputMap, DeadzoneIsClampedAndSticksActAsDpad) {
  struct Case {
    int deadzone;
    int16_t left_y;
    uint8_t pad;
  } cases[] = {
      {0, -1638, 0x08}, {0, -1637, 0x00}, {100, -31128, 0x08}, {100, -31127, 0x00}, {30, 9830, 0x04}, {30, 9829, 0},
  };
  for (const Case& c : cases) {
    InputBindings b;
    input_bindings_defaults(&b);
    b.Deadzone[0] = c.deadzone;
    Snap k(1);
    k.s.axes[0][1] = c.left_y;
    MappedInput m;
    input_map(&b, &k.s, &m);
    EXPECT_EQ(m.pads[0], c.pad) << c.deadzone << " " << c.left_y;
  }
  // Source 0 ignores everything; the right trigger is the fast-forward shortcut.
  InputBindings b;
  input_bindings_defaults(&b);
  b.Source[0] = 0;
  Snap k(1);
  k.keys[29] = 1;
  k.s.axes[0][5] = 20000;
  MappedInput m;
  input_map(&b, &k.s, &m);
  EXPECT_EQ(m.pads[0], 0);
  EXPECT_EQ(m.shortcuts[SHORTCUT_FAST_FORWARD], 1);
}

// Key events of one pass, as SDL hands them over between two frames.
SDL_Event key_event(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  return e;
}

// A press that is already up again when the pass looks still counts in that
// pass, once: a quick F8 saves, a quick Escape toggles the menu, a tapped
// button reaches the game for one frame. SDL's own keyboard state stays
// untouched here (pushed events do not change it), as after a real tap.
TEST(InputPresses, ATapBetweenTwoPassesCountsInOnePass) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    bool repeat;
    int shortcut;  // -1: a pad button
    uint8_t pad;
    bool counts;
  } cases[] = {
      {"F8 tap saves", SDL_SCANCODE_F8, false, SHORTCUT_SAVE_STATE, 0, true},
      {"Escape tap toggles the menu", SDL_SCANCODE_ESCAPE, false, SHORTCUT_MENU, 0, true},
      {"Z tap presses A", SDL_SCANCODE_Z, false, -1, 0x80, true},
      {"a key repeat is no press", SDL_SCANCODE_F8, true, SHORTCUT_SAVE_STATE, 0, false},
  };
  InputBindings b;
  input_bindings_defaults(&b);
  for (const Case& c : cases) {
    input_presses_taken();
    SDL_Event down = key_event(c.key, true, c.repeat), up = key_event(c.key, false);
    input_note_event(&down);
    input_note_event(&up);
    MappedInput first{}, second{};
    InputSnapshot snap{};
    input_snapshot(&snap);
    input_map(&b, &snap, &first);
    input_presses_taken();
    input_snapshot(&snap);
    input_map(&b, &snap, &second);
    if (c.shortcut >= 0) {
      EXPECT_EQ(first.shortcuts[c.shortcut], c.counts ? 1 : 0) << c.name;
      EXPECT_EQ(first.shortcut_presses[c.shortcut], c.counts ? 1 : 0) << c.name;
      EXPECT_EQ(second.shortcuts[c.shortcut], 0) << c.name << ": counted twice";
      EXPECT_EQ(second.shortcut_presses[c.shortcut], 0) << c.name << ": counted twice";
    } else {
      EXPECT_EQ(first.pads[0], c.counts ? c.pad : 0) << c.name;
      EXPECT_EQ(second.pads[0], 0) << c.name << ": counted twice";
    }
  }
  // Two taps in one pass are still one press of that pass.
  input_presses_taken();
  for (int i = 0; i < 2; i++) {
    SDL_Event down = key_event(SDL_SCANCODE_F9, true), up = key_event(SDL_SCANCODE_F9, false);
    input_note_event(&down);
    input_note_event(&up);
  }
  InputSnapshot snap{};
  MappedInput m{};
  input_snapshot(&snap);
  input_map(&b, &snap, &m);
  EXPECT_EQ(m.shortcuts[SHORTCUT_LOAD_STATE], 1);
  input_presses_taken();
  input_snapshot(&snap);
  input_map(&b, &snap, &m);
  EXPECT_EQ(m.shortcuts[SHORTCUT_LOAD_STATE], 0);
  // Taps in two passes back to back are two new presses, although the
  // shortcut looks held in both: a quick second Escape closes the menu.
  for (int pass = 0; pass < 2; pass++) {
    SDL_Event down = key_event(SDL_SCANCODE_ESCAPE, true), up = key_event(SDL_SCANCODE_ESCAPE, false);
    input_note_event(&down);
    input_note_event(&up);
    input_snapshot(&snap);
    input_map(&b, &snap, &m);
    input_presses_taken();
    EXPECT_EQ(m.shortcuts[SHORTCUT_MENU], 1) << "pass " << pass;
    EXPECT_EQ(m.shortcut_presses[SHORTCUT_MENU], 1) << "pass " << pass;
  }
}

}  // namespace
