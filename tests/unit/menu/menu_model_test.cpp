// The menu model without a window: catalogue, sections and rows, navigation,
// the change rules of each item kind, confirmations, toasts and folders.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "window/menu_model.h"

// The file's own names: a batch compiles it with its neighbours.
namespace menu_model_test {

namespace {

// Plays the client behind the menu. The callbacks below get it as their user pointer, answer from
// its maps and log what the menu asks, so a test can check both what was stored and which calls
// were made.
struct Fake {
  // A key that is absent here makes get_int fail, which is how a test sets up an item without a
  // value.
  std::map<std::string, int32_t> values;
  // Lists exceptions: an item counts as enabled unless its key is present and maps to true.
  std::map<std::string, bool> disabled;
  std::map<std::string, std::string> texts;
  std::vector<std::string> sets, activations, open_close;
  int persists = 0;
  // When false, set_int still logs the attempt but leaves `values` alone, so a refused change can
  // be told from one that was never tried.
  bool set_result = true;
  bool activate_result = true;
  // Not owned. It is filled in once the menu exists, because an action that posts its own message
  // needs the menu to post it to.
  RuntimeMenu* menu = nullptr;
  const char* message_from_action = nullptr;
};

bool get_int(void* u, const RuntimeMenuItem* it, int32_t* out) {
  auto* f = static_cast<Fake*>(u);
  auto v = f->values.find(it->key);
  if (v == f->values.end()) return false;
  *out = v->second;
  return true;
}
bool set_int(void* u, const RuntimeMenuItem* it, int32_t value, int32_t old) {
  auto* f = static_cast<Fake*>(u);
  // The log entry is written before the result is looked at, so refused changes count too. Going
  // from 50 to 55 on key "k" reads "k=55<-50".
  f->sets.push_back(std::string(it->key) + "=" + std::to_string(value) + "<-" + std::to_string(old));
  if (f->set_result) f->values[it->key] = value;
  return f->set_result;
}
bool activate(void* u, const RuntimeMenuItem* it) {
  auto* f = static_cast<Fake*>(u);
  f->activations.push_back(it->key);
  // The message is posted while the menu is still inside its activation call. That is the order
  // needed to see whether the menu's own "Done" overwrites it.
  if (f->message_from_action) vui_settings_menu_show_message(f->menu, f->message_from_action);
  return f->activate_result;
}
bool is_enabled(void* u, const RuntimeMenuItem* it) {
  auto* f = static_cast<Fake*>(u);
  auto d = f->disabled.find(it->key);
  // No entry and an entry of false both mean enabled.
  return d == f->disabled.end() || !d->second;
}
void persist(void* u) { static_cast<Fake*>(u)->persists++; }
void open_close(void* u, bool open) { static_cast<Fake*>(u)->open_close.push_back(open ? "open" : "close"); }
bool get_text(void* u, const RuntimeMenuItem* it, char* buf, size_t size) {
  auto* f = static_cast<Fake*>(u);
  auto t = f->texts.find(it->key);
  if (t == f->texts.end()) return false;
  // snprintf cuts a text that does not fit and still terminates it; the callback reports success
  // either way.
  snprintf(buf, size, "%s", t->second.c_str());
  return true;
}
bool set_text(void* u, const RuntimeMenuItem* it, const char* text) {
  static_cast<Fake*>(u)->texts[it->key] = text;
  return true;
}

RuntimeMenuCallbacks all_callbacks() {
  // The initialisers go by position and must follow the field order of RuntimeMenuCallbacks.
  // activate and is_enabled have the same signature, so the compiler would not notice if those two
  // were swapped.
  return RuntimeMenuCallbacks{get_int, set_int, activate, is_enabled, persist, open_close, get_text, set_text};
}

// Builds an item whose label is its key; the defaults give the 0 to 1 range of a toggle. The
// strings are stored as bare pointers, so a caller that passes c_str() must keep the string alive
// as long as the item is used.
RuntimeMenuItem item(const char* key, const char* section, uint32_t kind, int32_t min = 0, int32_t max = 1,
                     int32_t step = 1) {
  // Value initialisation leaves the option list, the option values and the description null or
  // zero unless a test fills them in.
  RuntimeMenuItem it{};
  it.key = key;
  it.section = section;
  it.label = key;
  it.kind = kind;
  it.min = min;
  it.max = max;
  it.step = step;
  return it;
}

// Ties a menu to its own Fake and destroys it at the end of the scope. The menu is given the
// address of `fake` and the destructor releases `m`, so an object of this type has to stay in
// place and must not be copied.
struct Menu {
  RuntimeMenu* m = nullptr;
  Fake fake;
  explicit Menu(RuntimeMenuSpec spec) {
    spec.user = &fake;
    spec.callbacks = all_callbacks();
    m = vui_runtime_menu_items(&spec);
    fake.menu = m;
  }
  // Combines catalogue items picked by `flags` with the test's own items. An empty vector gives a
  // count of zero, which leaves just the catalogue items.
  Menu(std::vector<RuntimeMenuItem>& extras, uint64_t flags = 0, uint32_t nav_flags = 0) {
    RuntimeMenuSpec spec{};
    spec.builtin_flags = flags;
    spec.extra_items = extras.data();
    spec.extra_count = extras.size();
    spec.nav_flags = nav_flags;
    spec.user = &fake;
    spec.callbacks = all_callbacks();
    m = vui_runtime_menu_items(&spec);
    fake.menu = m;
  }
  // The body of a destructor runs before the members go away, so a close reported while the menu
  // is destroyed still reaches a live `fake`.
  ~Menu() { vui_settings_menu_destroy(m); }
  // Sends a key press, never a release; a `repeat` of 1 stands for a key that is being held down.
  // Tests that need a release call the input function directly.
  int32_t press(uint32_t code, int repeat = 0) { return vui_settings_menu_input(m, code, 1, repeat); }
  std::vector<std::string> row_names() {
    std::vector<std::string> out;
    uint64_t n = vui_settings_menu_row_count(m);
    for (uint64_t r = 0; r < n; r++) {
      // Folder names longer than 63 characters are cut by this buffer, and the expected row in
      // FolderDepthAndPathLimits counts on that size.
      char name[64];
      const RuntimeMenuItem* it = vui_settings_menu_row(m, r, name, sizeof name);
      // A folder row has no item and comes back as null with its name in the buffer. The brackets
      // keep it apart from an item with the same name.
      out.push_back(it ? std::string(it->key) : std::string("[") + name + "]");
    }
    return out;
  }
  std::vector<std::string> sections() {
    std::vector<std::string> out;
    for (uint64_t s = 0; s < m->section_count; s++) out.push_back(m->sections[s]);
    return out;
  }
  // Opens the menu and focuses the rows of the section named `name`.
  void focus(const char* name) {
    // The toggle is sent just when the menu is closed, since on an open menu the same press would
    // close it.
    if (!vui_settings_menu_is_open(m)) press(RUNTIME_MENU_NAV_TOGGLE);
    // A name that matches no section leaves the current section and focus as they were.
    for (uint64_t s = 0; s < m->section_count; s++)
      if (!strcmp(m->sections[s], name)) vui_settings_menu_select_section(m, s);
  }
  // Writes the selection directly instead of sending keys, so no input rule of the menu comes into
  // play. It searches the rows of the current level; if the key is not among them, the selection
  // stays.
  void select_key(const char* key) {
    uint64_t n = vui_settings_menu_row_count(m);
    for (uint64_t r = 0; r < n; r++) {
      // The name buffer may be null with size zero here because just the item is wanted. Folder
      // rows give null and are passed over.
      const RuntimeMenuItem* it = vui_settings_menu_row(m, r, nullptr, 0);
      if (it && !strcmp(it->key, key)) m->selection = r;
    }
  }
};

std::vector<std::string> keys_of(const RuntimeMenu* m) {
  std::vector<std::string> out;
  // A null key is replaced by a visible word, since a std::string must not be built from a null
  // pointer.
  for (uint64_t i = 0; i < m->item_count; i++) out.push_back(m->items[i].key ? m->items[i].key : "(null)");
  return out;
}

// The flags are a set: the order of the items comes from the catalogue, not from how the bits are
// written down. The first case also shows that one bit can bring more than one item, as 0x80000
// adds both menu_dim and menu_opacity.
TEST(MenuCatalogue, FlagsPlaceTheirItemsInCatalogueOrder) {
  struct Case {
    uint64_t flags;
    std::vector<std::string> keys;
  } cases[] = {
      {0x80000, {"display.menu_dim", "display.menu_opacity"}},
      {0x1C33,
       {"display.fullscreen", "display.window_scale", "graphics.integer_scale", "graphics.linear_filter",
        "audio.enabled", "audio.volume", "system.resume"}},
      {0x7C33,
       {"display.fullscreen", "display.window_scale", "graphics.integer_scale", "graphics.linear_filter",
        "audio.enabled", "audio.volume", "system.resume", "system.save_state", "system.load_state"}},
      {0x40000 | 0x20000 | 0x8000 | 0x100000 | 0x200000 | 0x1000,
       {"system.resume", "system.state_slot", "system.pause_in_menu", "system.reset", "system.return_to_launcher",
        "system.quit"}},
      {0x10000 | 0x40 | 0x80 | 0x100 | 0x200 | 0x8 | 0x4,
       {"display.view_mode", "display.widescreen_hud", "graphics.texture_filter", "graphics.fmv_filter",
        "graphics.resolution_scale", "graphics.color_correction", "graphics.lcd_ghosting"}},
  };
  for (const Case& c : cases) {
    RuntimeMenuSpec spec{};
    spec.builtin_flags = c.flags;
    RuntimeMenu* m = vui_runtime_menu_items(&spec);
    // ASSERT leaves the test on a null menu, because keys_of reads through the pointer on the next
    // line. The flags are printed in hex to match the table.
    ASSERT_NE(m, nullptr) << std::hex << c.flags;
    EXPECT_EQ(keys_of(m), c.keys) << std::hex << c.flags;
    vui_settings_menu_destroy(m);
  }
}

// Both ways of making a menu answer null for a null spec, and the catalogue form also does so when
// the spec yields no items. A caller therefore has to check the result before using it.
TEST(MenuCatalogue, NothingToShowGivesNoMenu) {
  RuntimeMenuSpec spec{};
  EXPECT_EQ(vui_runtime_menu_items(&spec), nullptr);
  EXPECT_EQ(vui_runtime_menu_items(nullptr), nullptr);
  EXPECT_EQ(vui_settings_menu_create(nullptr), nullptr);
  // A bit the catalogue does not know adds no blank item.
  spec.builtin_flags = 0x400000;
  EXPECT_EQ(vui_runtime_menu_items(&spec), nullptr);
  spec.builtin_flags = 0x400000 | 0x1;
  RuntimeMenu* m = vui_runtime_menu_items(&spec);
  ASSERT_NE(m, nullptr);
  // The known bit still works next to the unknown one, and the count of 1 shows that the unknown
  // bit was dropped without leaving an entry.
  EXPECT_EQ(m->item_count, 1u);
  vui_settings_menu_destroy(m);
}

TEST(MenuCatalogue, RangesLabelsAndMaximums) {
  RuntimeMenuSpec spec{};
  // Seven bits give the eight items below, because 0x80000 stands for two of them.
  spec.builtin_flags = 0x1 | 0x2 | 0x80 | 0x200000 | 0x800 | 0x80000 | 0x10;
  RuntimeMenu* m = vui_runtime_menu_items(&spec);
  ASSERT_NE(m, nullptr);
  struct Want {
    const char* key;
    const char* label;
    int32_t min, max, step;
  } want[] = {
      {"display.fullscreen", "Fullscreen", 0, 2, 1},     {"display.window_scale", "Window scale", 1, 8, 1},
      {"display.menu_dim", "Game dimming", 0, 100, 10},  {"display.menu_opacity", "Menu opacity", 0, 100, 10},
      {"graphics.integer_scale", "Integer scaling", 0, 1, 1},
      {"graphics.resolution_scale", "Resolution scale", 1, 8, 1},
      {"audio.volume", "Volume", 0, 100, 5},             {"system.state_slot", "State slot", 1, 10, 1},
  };
  // The loop indexes the menu's items by the length of `want`, so a shorter list has to stop the
  // test here.
  ASSERT_EQ(m->item_count, std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    const RuntimeMenuItem& it = m->items[i];
    EXPECT_STREQ(it.key, want[i].key);
    EXPECT_STREQ(it.label, want[i].label);
    EXPECT_EQ(it.min, want[i].min) << it.key;
    EXPECT_EQ(it.max, want[i].max) << it.key;
    EXPECT_EQ(it.step, want[i].step) << it.key;
  }
  // The choice runs from 0 to 2, which needs three option names.
  EXPECT_EQ(m->items[0].option_count, 3u);
  EXPECT_STREQ(m->items[0].options[1], "Borderless");
  EXPECT_STREQ(m->items[0].description, "Choose windowed or fullscreen output.");
  vui_settings_menu_destroy(m);

  // These three fields were zero above, and the maximums came out as 8, 8 and 10. A non-zero value
  // replaces them. The positions 1, 5 and 7 below are those of window_scale, resolution_scale and
  // state_slot in `want`.
  spec.window_scale_max = 4;
  spec.resolution_scale_max = 3;
  spec.state_slot_max = 5;
  m = vui_runtime_menu_items(&spec);
  EXPECT_EQ(m->items[1].max, 4);
  EXPECT_EQ(m->items[5].max, 3);
  EXPECT_EQ(m->items[7].max, 5);
  vui_settings_menu_destroy(m);
}

// The word is a bit set in which bit n adds the choice with value n, while choice 0 is there even
// for word 0. Word 6 is 2 + 4 and gives values 0, 1 and 2. Word 4 gives 0 and 2, so "Adaptive"
// sits at position 1 but stores 2: position and value must not be mixed up.
TEST(MenuCatalogue, ViewModeChoicesFollowTheWord) {
  struct Case {
    uint32_t word;
    const char* labels[3];
    std::vector<std::string> options;
    std::vector<int32_t> values;
  } cases[] = {
      {0, {}, {"Native"}, {0}},
      {2, {}, {"Native", "16:9 fixed"}, {0, 1}},
      {4, {}, {"Native", "Adaptive"}, {0, 2}},
      {6, {}, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
      {6, {"Pixel", nullptr, "Live"}, {"Pixel", "16:9 fixed", "Live"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    RuntimeMenuSpec spec{};
    spec.builtin_flags = 0x4;
    spec.view_mode_choices = c.word;
    // A null label keeps the built-in name. In the last case the first and third are replaced and
    // the middle one stays "16:9 fixed".
    for (int i = 0; i < 3; i++) spec.view_mode_labels[i] = c.labels[i];
    RuntimeMenu* m = vui_runtime_menu_items(&spec);
    ASSERT_NE(m, nullptr);
    const RuntimeMenuItem& it = m->items[0];
    ASSERT_EQ(it.option_count, c.options.size()) << c.word;
    for (size_t k = 0; k < c.options.size(); k++) {
      // One side is a std::string, so the characters are compared and not the pointers.
      EXPECT_EQ(it.options[k], c.options[k]) << c.word;
      EXPECT_EQ(it.option_values[k], c.values[k]) << c.word;
    }
    vui_settings_menu_destroy(m);
  }
}

// A null or empty section falls back to "Settings", which gathers b and g. An empty part anywhere
// else in a path hides the item: "/Root" makes no section, and "Audio//Deep" and "Video/" give no
// row.
TEST(MenuSections, FirstAppearanceOrderAndInvisiblePaths) {
  std::vector<RuntimeMenuItem> items = {
      item("a", "Audio", RUNTIME_MENU_TOGGLE),        item("b", nullptr, RUNTIME_MENU_TOGGLE),
      item("c", "/Root", RUNTIME_MENU_TOGGLE),        item("d", "Audio//Deep", RUNTIME_MENU_TOGGLE),
      item("e", "Video/", RUNTIME_MENU_TOGGLE),       item("f", "Video/Advanced", RUNTIME_MENU_TOGGLE),
      item("g", "", RUNTIME_MENU_TOGGLE),             item("h", "Audio", RUNTIME_MENU_TOGGLE),
  };
  Menu menu(items);
  ASSERT_NE(menu.m, nullptr);
  EXPECT_EQ(menu.sections(), (std::vector<std::string>{"Audio", "Settings", "Video"}));
  menu.focus("Audio");
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"a", "h"}));
  menu.focus("Settings");
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"b", "g"}));
  menu.focus("Video");
  // This folder row comes from f alone; e, with its trailing slash, does not appear.
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"[Advanced]"}));
}

// A folder gets one row, placed where the first item anywhere below it stands in the array. deep1
// lies two levels down but comes first, so [Advanced] leads the list even though adv itself is
// third.
TEST(MenuRows, FolderRowsTakeThePlaceOfTheirFirstItem) {
  std::vector<RuntimeMenuItem> items = {
      item("deep1", "Audio/Advanced/More", RUNTIME_MENU_TOGGLE), item("a", "Audio", RUNTIME_MENU_TOGGLE),
      item("adv", "Audio/Advanced", RUNTIME_MENU_TOGGLE),        item("b", "Audio", RUNTIME_MENU_TOGGLE),
      item("mix", "Audio/Mixer", RUNTIME_MENU_TOGGLE),
  };
  Menu menu(items);
  menu.focus("Audio");
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"[Advanced]", "a", "b", "[Mixer]"}));
  // Rows through the index form: -1 counts, a folder row gives its name.
  const RuntimeMenuItem* it = nullptr;
  const char* name = nullptr;
  size_t len = 0;
  // Asking for the count needs no output pointers.
  EXPECT_EQ(vui_settings_menu_rows(menu.m, UINT64_MAX, nullptr, nullptr, nullptr), 4u);
  EXPECT_EQ(vui_settings_menu_rows(menu.m, 3, &it, &name, &len), 1u);
  EXPECT_EQ(it, nullptr);
  // The name is read together with its length, so exactly `len` characters are taken.
  EXPECT_EQ(std::string(name, len), "Mixer");
  // Index 4 equals the row count and is the first one past the end; the call answers 0.
  EXPECT_EQ(vui_settings_menu_rows(menu.m, 4, &it, &name, &len), 0u);
  char cut[4];
  // Four bytes hold three characters and the terminator, so "Advanced" becomes "Adv".
  EXPECT_EQ(vui_settings_menu_row(menu.m, 0, cut, sizeof cut), nullptr);
  EXPECT_STREQ(cut, "Adv");

  // Into Advanced: the item and the deeper folder, in array order.
  menu.m->selection = 0;
  // Accept on a folder row enters it. The path is kept relative to the section, which is why
  // "Audio" shows up in the breadcrumb but not in `path`.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->path, "Advanced");
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"[More]", "adv"}));
  char crumb[64];
  vui_settings_menu_breadcrumb(menu.m, crumb, sizeof crumb);
  EXPECT_STREQ(crumb, "Audio > Advanced");
  // The selection was not touched since entering Advanced, so this press also shows that a new
  // level starts at row 0, here [More].
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->path, "Advanced/More");
  EXPECT_EQ(menu.m->depth, 2u);
  vui_settings_menu_breadcrumb(menu.m, crumb, sizeof crumb);
  EXPECT_STREQ(crumb, "Audio > Advanced > More");
  // A small buffer stops while fewer than four bytes remain.
  char small[10];
  // "Audio" and " > " take 8 of the 10 bytes. Two remain, fewer than four, so "Advanced" is not
  // started.
  vui_settings_menu_breadcrumb(menu.m, small, sizeof small);
  EXPECT_STREQ(small, "Audio > ");

  // Back pops one level and restores the selection of that level.
  menu.press(RUNTIME_MENU_NAV_BACK);
  EXPECT_STREQ(menu.m->path, "Advanced");
  EXPECT_EQ(menu.m->selection, 0u);
  // Moves to row 1 inside Advanced, so that the 0 seen after going back must be the outer level's
  // own saved selection and not the one left behind here.
  menu.press(RUNTIME_MENU_NAV_DOWN);
  menu.press(RUNTIME_MENU_NAV_BACK);
  EXPECT_STREQ(menu.m->path, "");
  EXPECT_EQ(menu.m->selection, 0u);
  EXPECT_TRUE(menu.m->items_focused);
  // The back function handles folder levels alone. At the top of a section it returns false and
  // leaves the focus as it is; the Back key then takes the two remaining steps itself.
  EXPECT_FALSE(vui_settings_menu_back(menu.m));
  // Back at the section's top returns to the sections list, then closes.
  menu.press(RUNTIME_MENU_NAV_BACK);
  EXPECT_FALSE(menu.m->items_focused);
  EXPECT_TRUE(vui_settings_menu_is_open(menu.m));
  EXPECT_EQ(menu.press(RUNTIME_MENU_NAV_BACK), 1);
  EXPECT_FALSE(vui_settings_menu_is_open(menu.m));
}

TEST(MenuRows, FolderDepthAndPathLimits) {
  // Nine nested levels: the ninth cannot be entered.
  std::string deep = "S";
  // Yields "S/L1/L2" and so on down to "/L9", one level more than the menu can hold.
  for (int i = 1; i <= 9; i++) deep += "/L" + std::to_string(i);
  // A folder whose name would push the path past 191 characters.
  std::string long_name = "S/" + std::string(185, 'x') + "/" + std::string(10, 'y');
  // The items keep the c_str() pointers, so both strings have to outlive them.
  std::vector<RuntimeMenuItem> items = {item("deep", deep.c_str(), RUNTIME_MENU_TOGGLE),
                                        item("long", long_name.c_str(), RUNTIME_MENU_TOGGLE)};
  Menu menu(items);
  menu.focus("S");
  for (int i = 1; i <= 8; i++) {
    menu.m->selection = 0;
    // ASSERT stops at the first level that fails; the depth checks after the loop would mean
    // nothing otherwise.
    ASSERT_TRUE(vui_settings_menu_enter_folder(menu.m, 0)) << i;
  }
  EXPECT_EQ(menu.m->depth, 8u);
  EXPECT_FALSE(vui_settings_menu_enter_folder(menu.m, 0));
  // Accept takes the same refusal as the direct call: the depth stays at 8.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(menu.m->depth, 8u);

  // Selecting the section again drops the whole folder path, so the rows are those of the top
  // level once more.
  menu.focus("S");
  EXPECT_EQ(menu.row_names(), (std::vector<std::string>{"[L1]", "[" + std::string(63, 'x') + "]"}));
  ASSERT_TRUE(vui_settings_menu_enter_folder(menu.m, 1));  // 185 characters fit
  EXPECT_FALSE(vui_settings_menu_enter_folder(menu.m, 0));  // 185 + 1 + 10 do not
  // A refused folder leaves the path as it was, with no part of the new name added.
  EXPECT_EQ(strlen(menu.m->path), 185u);
  // An item row is not a folder.
  std::vector<RuntimeMenuItem> flat = {item("x", "S", RUNTIME_MENU_TOGGLE)};
  Menu one(flat);
  one.focus("S");
  EXPECT_FALSE(vui_settings_menu_enter_folder(one.m, 0));
}

TEST(MenuNavigation, OpenCloseAndReturnValues) {
  std::vector<RuntimeMenuItem> items = {item("a", "A", RUNTIME_MENU_TOGGLE), item("b", "B", RUNTIME_MENU_TOGGLE)};
  Menu menu(items);
  // The steps run in order on one menu, so each starts from the state the previous one left. The
  // result tells whether the menu took the event: 0 while it is closed, 1 while it is open, even
  // for a release or a repeat that changes nothing.
  struct Step {
    uint32_t code;
    int pressed, repeat;
    int32_t result;
    bool open_after;
  } steps[] = {
      {RUNTIME_MENU_NAV_DOWN, 1, 0, 0, false},    // closed: only the toggle opens
      {RUNTIME_MENU_NAV_ACCEPT, 1, 0, 0, false},  //
      {RUNTIME_MENU_NAV_TOGGLE, 1, 1, 0, false},  // a held toggle key does not open
      {RUNTIME_MENU_NAV_TOGGLE, 0, 0, 0, false},  // a release does nothing
      {RUNTIME_MENU_NAV_TOGGLE, 1, 0, 1, true},   //
      {RUNTIME_MENU_NAV_TOGGLE, 1, 1, 1, true},   // repeat does not close
      {RUNTIME_MENU_NAV_DOWN, 0, 0, 1, true},     //
      {RUNTIME_MENU_NAV_TOGGLE, 1, 0, 1, false},  // the closing press still counts as taken
      {RUNTIME_MENU_NAV_BACK, 1, 0, 0, false},
  };
  for (size_t i = 0; i < std::size(steps); i++) {
    const Step& s = steps[i];
    EXPECT_EQ(vui_settings_menu_input(menu.m, s.code, s.pressed, s.repeat), s.result) << "step " << i;
    EXPECT_EQ(vui_settings_menu_is_open(menu.m), s.open_after) << "step " << i;
  }
  // Nine events led to one opening and one closing; the ignored ones must not reach the callback.
  EXPECT_EQ(menu.fake.open_close, (std::vector<std::string>{"open", "close"}));
  // Opening an open menu does not report again; it resets to the sections list.
  vui_settings_menu_open(menu.m);
  // Accept in the sections list moves the focus to the rows, which gives the second open something
  // to reset.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_TRUE(menu.m->items_focused);
  vui_settings_menu_open(menu.m);
  EXPECT_FALSE(menu.m->items_focused);
  // Open, close and the one further open make three; the call on the already open menu added none.
  EXPECT_EQ(menu.fake.open_close.size(), 3u);
  EXPECT_EQ(vui_settings_menu_input(nullptr, RUNTIME_MENU_NAV_TOGGLE, 1, 0), 0);
}

// With three sections, Up from section 0 lands on 2 and Down returns to 0. Once Accept has focused
// the rows, the same keys wrap over the three rows of A. Back returns to the sections and sets the
// selection from 1 to 0.
TEST(MenuNavigation, SectionsAndRowsWrap) {
  std::vector<RuntimeMenuItem> items = {item("a1", "A", RUNTIME_MENU_TOGGLE), item("a2", "A", RUNTIME_MENU_TOGGLE),
                                        item("a3", "A", RUNTIME_MENU_TOGGLE), item("b", "B", RUNTIME_MENU_TOGGLE),
                                        item("c", "C", RUNTIME_MENU_TOGGLE)};
  Menu menu(items);
  menu.press(RUNTIME_MENU_NAV_TOGGLE);
  struct Step {
    uint32_t code;
    uint64_t section, selection;
    uint32_t focused;
  } steps[] = {
      {RUNTIME_MENU_NAV_UP, 2, 0, 0},     {RUNTIME_MENU_NAV_DOWN, 0, 0, 0}, {RUNTIME_MENU_NAV_DOWN, 1, 0, 0},
      {RUNTIME_MENU_NAV_UP, 0, 0, 0},     {RUNTIME_MENU_NAV_ACCEPT, 0, 0, 1}, {RUNTIME_MENU_NAV_UP, 0, 2, 1},
      {RUNTIME_MENU_NAV_DOWN, 0, 0, 1},   {RUNTIME_MENU_NAV_DOWN, 0, 1, 1}, {RUNTIME_MENU_NAV_BACK, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(steps); i++) {
    menu.press(steps[i].code);
    EXPECT_EQ(menu.m->current_section, steps[i].section) << "step " << i;
    EXPECT_EQ(menu.m->selection, steps[i].selection) << "step " << i;
    EXPECT_EQ(menu.m->items_focused, steps[i].focused) << "step " << i;
  }
  // Out-of-range sections are ignored.
  vui_settings_menu_select_section(menu.m, 3);
  // Valid indexes are 0 to 2, so 3 must leave section 0 selected.
  EXPECT_EQ(menu.m->current_section, 0u);
}

TEST(MenuNavigation, SkippingDisabledRows) {
  std::vector<RuntimeMenuItem> items = {item("a", "A", RUNTIME_MENU_TOGGLE), item("b", "A", RUNTIME_MENU_TOGGLE),
                                        item("c", "A", RUNTIME_MENU_TOGGLE), item("d", "A", RUNTIME_MENU_TOGGLE)};
  // The last argument is nav_flags, where 1 turns on the skipping of disabled rows.
  Menu skip(items, 0, 1);
  skip.fake.disabled = {{"a", true}, {"c", true}};
  skip.press(RUNTIME_MENU_NAV_TOGGLE);
  skip.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(skip.m->selection, 1u);  // the first selectable row
  // Row 2 is disabled, so Down goes from 1 to 3. The next Down wraps and passes row 0 to reach 1,
  // and Up takes the same way back to 3.
  skip.press(RUNTIME_MENU_NAV_DOWN);
  EXPECT_EQ(skip.m->selection, 3u);
  skip.press(RUNTIME_MENU_NAV_DOWN);
  EXPECT_EQ(skip.m->selection, 1u);
  skip.press(RUNTIME_MENU_NAV_UP);
  EXPECT_EQ(skip.m->selection, 3u);
  // Everything disabled: the selection stays where it is.
  skip.fake.disabled = {{"a", true}, {"b", true}, {"c", true}, {"d", true}};
  skip.press(RUNTIME_MENU_NAV_UP);
  EXPECT_EQ(skip.m->selection, 3u);
  skip.press(RUNTIME_MENU_NAV_DOWN, 1);
  EXPECT_EQ(skip.m->selection, 3u);

  // Without the flag disabled rows are stepped on like any other.
  Menu plain(items, 0, 0);
  plain.fake.disabled = {{"a", true}, {"c", true}};
  plain.press(RUNTIME_MENU_NAV_TOGGLE);
  plain.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(plain.m->selection, 0u);
  // Two presses go 0, 1, 2 and stop on c, although it is disabled.
  plain.press(RUNTIME_MENU_NAV_DOWN);
  plain.press(RUNTIME_MENU_NAV_DOWN);
  EXPECT_EQ(plain.m->selection, 2u);
}

// One key press on one item. The loop in EachKindFollowsItsRule looks for key "k" in section "S",
// so an item in this table must use those names.
struct ChangeCase {
  const char* what;
  RuntimeMenuItem it;
  int32_t start;
  uint32_t code;
  int repeat;
  int32_t expect;  // value after; equal to start means nothing was stored
};

const char* const kOpts3[] = {"x", "y", "z"};
const int32_t kVals3[] = {10, 20, 40};

// Makes a choice item in one of three forms. With a value table the stored value is looked up in
// it; with options alone it is min plus the position, so min -1 and three options mean -1, 0 and
// 1; with neither, the range itself supplies the values.
RuntimeMenuItem choice(const char* const* options, uint64_t count, const int32_t* values, int32_t min, int32_t max) {
  RuntimeMenuItem it = item("k", "S", RUNTIME_MENU_CHOICE, min, max);
  it.options = options;
  it.option_count = count;
  it.option_values = values;
  return it;
}

// Toggles flip in both directions, and any non-zero value counts as on: 5 becomes 0. Integers are
// stepped and then limited: 98 + 5 is cut to 100, and -40 + 5 is raised to 10. Choices wrap
// instead. A value missing from the table acts like position 0, so 7 goes forward to position 1,
// which is 20, or backward to the last, which is 40.
TEST(MenuChange, EachKindFollowsItsRule) {
  const ChangeCase cases[] = {
      {"toggle right", item("k", "S", RUNTIME_MENU_TOGGLE), 0, RUNTIME_MENU_NAV_RIGHT, 0, 1},
      {"toggle left also flips", item("k", "S", RUNTIME_MENU_TOGGLE), 1, RUNTIME_MENU_NAV_LEFT, 0, 0},
      {"toggle accept", item("k", "S", RUNTIME_MENU_TOGGLE), 5, RUNTIME_MENU_NAV_ACCEPT, 0, 0},
      {"held key never flips a toggle", item("k", "S", RUNTIME_MENU_TOGGLE), 0, RUNTIME_MENU_NAV_RIGHT, 1, 0},
      {"integer step up", item("k", "S", RUNTIME_MENU_INTEGER, 0, 100, 5), 50, RUNTIME_MENU_NAV_RIGHT, 0, 55},
      {"integer repeats", item("k", "S", RUNTIME_MENU_INTEGER, 0, 100, 5), 50, RUNTIME_MENU_NAV_RIGHT, 1, 55},
      {"integer step down", item("k", "S", RUNTIME_MENU_INTEGER, 0, 100, 5), 50, RUNTIME_MENU_NAV_LEFT, 0, 45},
      {"integer accept steps up", item("k", "S", RUNTIME_MENU_INTEGER, 1, 8, 1), 3, RUNTIME_MENU_NAV_ACCEPT, 0, 4},
      {"integer stops at max", item("k", "S", RUNTIME_MENU_INTEGER, 0, 100, 5), 98, RUNTIME_MENU_NAV_RIGHT, 0, 100},
      {"integer at max calls nothing", item("k", "S", RUNTIME_MENU_INTEGER, 0, 100, 5), 100, RUNTIME_MENU_NAV_RIGHT,
       0, 100},
      {"integer raised to min", item("k", "S", RUNTIME_MENU_INTEGER, 10, 20, 5), -40, RUNTIME_MENU_NAV_RIGHT, 0, 10},
      {"integer step 0 counts as 1", item("k", "S", RUNTIME_MENU_INTEGER, 0, 9, 0), 3, RUNTIME_MENU_NAV_LEFT, 0, 2},
      {"choice forward", choice(kOpts3, 3, nullptr, 0, 2), 1, RUNTIME_MENU_NAV_RIGHT, 0, 2},
      {"choice wraps forward", choice(kOpts3, 3, nullptr, 0, 2), 2, RUNTIME_MENU_NAV_RIGHT, 0, 0},
      {"choice wraps backward", choice(kOpts3, 3, nullptr, 0, 2), 0, RUNTIME_MENU_NAV_LEFT, 0, 2},
      {"choice with min", choice(kOpts3, 3, nullptr, -1, 1), 1, RUNTIME_MENU_NAV_RIGHT, 0, -1},
      {"choice without options uses the range", choice(nullptr, 0, nullptr, -1, 1), -1, RUNTIME_MENU_NAV_LEFT, 0, 1},
      {"value table forward", choice(kOpts3, 3, kVals3, 0, 0), 20, RUNTIME_MENU_NAV_RIGHT, 0, 40},
      {"value table wraps", choice(kOpts3, 3, kVals3, 0, 0), 40, RUNTIME_MENU_NAV_ACCEPT, 0, 10},
      {"value not in table: forward to option 1", choice(kOpts3, 3, kVals3, 0, 0), 7, RUNTIME_MENU_NAV_RIGHT, 0, 20},
      {"value not in table: backward to the last", choice(kOpts3, 3, kVals3, 0, 0), 7, RUNTIME_MENU_NAV_LEFT, 0, 40},
      {"empty range changes nothing", choice(nullptr, 0, nullptr, 3, 1), 2, RUNTIME_MENU_NAV_RIGHT, 0, 2},
  };
  for (const ChangeCase& c : cases) {
    std::vector<RuntimeMenuItem> items = {c.it};
    // A fresh menu for each case keeps the logs, the counters and the toast from carrying over.
    Menu menu(items);
    menu.fake.values["k"] = c.start;
    menu.focus("S");
    menu.press(c.code, c.repeat);
    EXPECT_EQ(menu.fake.values["k"], c.expect) << c.what;
    // A result equal to the start must leave no trace at all: no set call, no save and no toast.
    // This covers a held toggle, an integer already at its maximum and an empty range.
    const bool stored = c.expect != c.start;
    EXPECT_EQ(menu.fake.sets.size(), stored ? 1u : 0u) << c.what;
    EXPECT_EQ(menu.fake.persists, stored ? 1 : 0) << c.what;
    EXPECT_STREQ(menu.m->toast, stored ? "Saved" : "") << c.what;
    if (stored) {
      // The old value passed to the setter must be the one that get_int returned before the
      // change.
      EXPECT_EQ(menu.fake.sets[0], "k=" + std::to_string(c.expect) + "<-" + std::to_string(c.start)) << c.what;
      EXPECT_EQ(menu.m->toast_frames, 90u) << c.what;
    }
  }
}

TEST(MenuChange, RefusalsAndMissingPieces) {
  std::vector<RuntimeMenuItem> items = {item("k", "S", RUNTIME_MENU_INTEGER, 0, 10, 1)};
  {
    Menu menu(items);
    menu.fake.values["k"] = 3;
    menu.fake.set_result = false;
    menu.focus("S");
    menu.press(RUNTIME_MENU_NAV_RIGHT);
    // The setter was asked once and refused, so neither the save nor the "Saved" notice may
    // follow.
    EXPECT_EQ(menu.fake.sets.size(), 1u);
    EXPECT_EQ(menu.fake.persists, 0);
    EXPECT_STREQ(menu.m->toast, "");
  }
  {
    Menu menu(items);  // no value: nothing happens
    menu.focus("S");
    menu.press(RUNTIME_MENU_NAV_RIGHT);
    EXPECT_TRUE(menu.fake.sets.empty());
  }
  {
    Menu menu(items);  // disabled: nothing happens
    menu.fake.values["k"] = 3;
    menu.fake.disabled["k"] = true;
    menu.focus("S");
    menu.press(RUNTIME_MENU_NAV_RIGHT);
    EXPECT_TRUE(menu.fake.sets.empty());
  }
  {
    RuntimeMenuSpec spec{};
    spec.items = items.data();
    spec.item_count = 1;
    // This form takes a ready item list through `items`, without the catalogue flags or extras
    // used elsewhere.
    RuntimeMenu* m = vui_settings_menu_create(&spec);  // no callbacks at all
    ASSERT_NE(m, nullptr);
    vui_settings_menu_open(m);
    vui_settings_menu_select_section(m, 0);
    // With every callback null, the key press must pass without a call through a null pointer.
    vui_settings_menu_input(m, RUNTIME_MENU_NAV_RIGHT, 1, 0);
    int32_t v = 0;
    EXPECT_FALSE(vui_settings_menu_get_int(m, &items[0], &v));
    // Without an is_enabled callback an item counts as enabled.
    EXPECT_TRUE(vui_settings_menu_item_enabled(m, &items[0]));
    // The buffer starts with other text so that the check can see get_text write the empty string
    // itself.
    char text[8] = "junk";
    vui_settings_menu_get_text(m, &items[0], text, sizeof text);
    EXPECT_STREQ(text, "");
    vui_settings_menu_destroy(m);
  }
}

// The first Accept stores the action in pending_confirm and shows a prompt for 180 frames; a
// second one on the same item, while the prompt lasts, runs it.
TEST(MenuActions, ConfirmedActionsNeedTwoPresses) {
  std::vector<RuntimeMenuItem> none;
  Menu menu(none, RUNTIME_MENU_RESUME | RUNTIME_MENU_RETURN_TO_LAUNCHER | RUNTIME_MENU_QUIT);
  menu.focus("System");
  menu.select_key("system.quit");
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_TRUE(menu.fake.activations.empty());
  EXPECT_STREQ(menu.m->toast, "Press again to quit");
  EXPECT_EQ(menu.m->toast_frames, 180u);
  menu.press(RUNTIME_MENU_NAV_ACCEPT, 1);  // a held key is not a second press
  EXPECT_TRUE(menu.fake.activations.empty());
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(menu.fake.activations, (std::vector<std::string>{"system.quit"}));
  EXPECT_STREQ(menu.m->toast, "Done");
  EXPECT_EQ(menu.m->toast_frames, 90u);
  // Running the action clears the pending item, so a later press starts with the prompt again.
  EXPECT_EQ(menu.m->pending_confirm, nullptr);

  // Another confirmed action in between restarts the confirmation.
  menu.fake.activations.clear();
  // Arms quit; the launcher action then takes its place, and the later press on quit must ask
  // anew. Were the first press still remembered, quit would run there.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  menu.select_key("system.return_to_launcher");
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->toast, "Press again for the launcher");
  menu.select_key("system.quit");
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_TRUE(menu.fake.activations.empty());
  EXPECT_STREQ(menu.m->toast, "Press again to quit");
  // A prompt that ran out asks again.
  menu.m->toast_frames = 0;
  // The counter was set to zero by hand because no frames pass in this test. The prompt's lifetime
  // is also the time limit for the second press.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_TRUE(menu.fake.activations.empty());
  // A message cancels the pending press; so does closing (which also clears the prompt).
  vui_settings_menu_show_message(menu.m, "hello");
  // The previous press had armed quit, so without the cancelling message this one would run it.
  // Instead it arms quit again, which gives the close below something to clear.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_TRUE(menu.fake.activations.empty());
  vui_settings_menu_close(menu.m);
  EXPECT_EQ(menu.m->pending_confirm, nullptr);
  EXPECT_STREQ(menu.m->toast, "");
  EXPECT_EQ(menu.m->toast_frames, 0u);

  // Plain actions run at once; left/right and repeats do not run them.
  menu.focus("System");
  menu.select_key("system.resume");
  // The menu was closed above and `focus` has opened it again. Neither this press nor the repeat
  // after it may reach the action.
  menu.press(RUNTIME_MENU_NAV_RIGHT);
  menu.press(RUNTIME_MENU_NAV_ACCEPT, 1);
  EXPECT_TRUE(menu.fake.activations.empty());
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(menu.fake.activations, (std::vector<std::string>{"system.resume"}));
  EXPECT_STREQ(menu.m->toast, "Done");
}

TEST(MenuActions, AnActionsOwnMessageIsKeptAndFailureShowsNothing) {
  std::vector<RuntimeMenuItem> items = {item("act", "S", RUNTIME_MENU_ACTION)};
  Menu menu(items);
  menu.focus("S");
  menu.fake.message_from_action = "State saved";
  // The callback posts its message first and then returns success, and the usual "Done" must not
  // replace it. The 180 frames are those of a message, not the 90 of a "Done" notice.
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->toast, "State saved");
  EXPECT_EQ(menu.m->toast_frames, 180u);
  menu.fake.message_from_action = nullptr;
  menu.fake.activate_result = false;
  // A null message empties the toast. Without this step "State saved" would still be there, and
  // the check after the failing action could not show that it adds nothing.
  vui_settings_menu_show_message(menu.m, nullptr);
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->toast, "");
  // The failing action was called as well; its result affects the notice, not whether it runs.
  EXPECT_EQ(menu.fake.activations.size(), 2u);
}

TEST(MenuText, EditingStartsWithTheCurrentTextAndCommitSaves) {
  std::vector<RuntimeMenuItem> items = {item("name", "S", RUNTIME_MENU_TEXT), item("other", "S", RUNTIME_MENU_TEXT)};
  Menu menu(items);
  menu.fake.texts["name"] = "Player";
  menu.focus("S");
  // Right does not start an edit; on a text item Accept does.
  menu.press(RUNTIME_MENU_NAV_RIGHT);
  EXPECT_EQ(menu.m->editing, 0);
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_EQ(menu.m->editing, 1);
  EXPECT_STREQ(menu.m->edit_buffer, "Player");
  // The text to store is the argument, not edit_buffer, which still holds "Player" here. A
  // successful commit goes through set_text and then saves and shows the toast, like a changed
  // value.
  EXPECT_TRUE(vui_settings_menu_commit_text(menu.m, &menu.m->items[0], "Ada"));
  EXPECT_EQ(menu.fake.texts["name"], "Ada");
  EXPECT_EQ(menu.fake.persists, 1);
  EXPECT_STREQ(menu.m->toast, "Saved");
  // A text the client cannot give starts an empty edit.
  menu.press(RUNTIME_MENU_NAV_DOWN);
  // Leftover text is planted so that the empty buffer after Accept proves it was cleared. get_text
  // fails for "other" because `texts` has no entry for it.
  strcpy(menu.m->edit_buffer, "stale");
  menu.press(RUNTIME_MENU_NAV_ACCEPT);
  EXPECT_STREQ(menu.m->edit_buffer, "");
  // Closing in the middle of an edit ends the edit too.
  vui_settings_menu_close(menu.m);
  EXPECT_EQ(menu.m->editing, 0);
}

// Over-long texts are shortened, not refused. The lengths 47, 95 and 319 leave room for a
// terminator in buffers of 48, 96 and 320 bytes.
TEST(MenuToast, TextsAreCut) {
  std::vector<RuntimeMenuItem> items = {item("a", "S", RUNTIME_MENU_TOGGLE)};
  Menu menu(items);
  std::string long_text(100, 'm');
  vui_settings_menu_show_message(menu.m, long_text.c_str());
  EXPECT_EQ(strlen(menu.m->toast), 47u);
  EXPECT_EQ(menu.m->toast_frames, 180u);
  vui_settings_menu_show_message(menu.m, "");
  // An empty message sets no display time, so it clears the toast that was showing.
  EXPECT_EQ(menu.m->toast_frames, 0u);

  EXPECT_FALSE(vui_settings_menu_has_status(menu.m));
  std::string title(200, 't'), body(500, 'b');
  vui_settings_menu_set_status(menu.m, title.c_str(), body.c_str());
  EXPECT_EQ(strlen(menu.m->status_title), 95u);
  EXPECT_EQ(strlen(menu.m->status_body), 319u);
  // One of the two texts is enough for a status; it takes both being null to remove it.
  vui_settings_menu_set_status(menu.m, nullptr, "body");
  EXPECT_TRUE(vui_settings_menu_has_status(menu.m));
  vui_settings_menu_set_status(menu.m, nullptr, nullptr);
  EXPECT_FALSE(vui_settings_menu_has_status(menu.m));
}

TEST(MenuLifecycle, DestroyingAnOpenMenuReportsTheClose) {
  std::vector<RuntimeMenuItem> items = {item("a", "S", RUNTIME_MENU_TOGGLE)};
  // Built by hand instead of through Menu, because the log has to be read after the menu is
  // destroyed. The Fake must still be alive when the close is reported.
  Fake fake;
  RuntimeMenuSpec spec{};
  spec.extra_items = items.data();
  spec.extra_count = 1;
  spec.user = &fake;
  spec.callbacks = all_callbacks();
  RuntimeMenu* m = vui_runtime_menu_items(&spec);
  ASSERT_NE(m, nullptr);
  // The spec sets neither value, so these are the defaults: 150 / 255 is about 0.59 for the
  // dimming, with full opacity.
  EXPECT_FLOAT_EQ(m->dim, 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(m->opacity, 1.0f);
  vui_settings_menu_open(m);
  // The menu is still open here, so destroying it has to call open_close with false before it is
  // gone.
  vui_settings_menu_destroy(m);
  EXPECT_EQ(fake.open_close, (std::vector<std::string>{"open", "close"}));
  // Destroying null does nothing, which lets ~Menu run even when no menu was created.
  vui_settings_menu_destroy(nullptr);
}

}  // namespace

}  // namespace menu_model_test
