// The game's menu client without a window: its item list, the answers it
// gives against GameSettings, the Quit double press, state actions, the game
// extension's items, and the settings written back to config.ini.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cart_rom_builder.h"
#include "console/cart.h"
#include "console/machine.h"
#include "exec/plugin_host.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "window/input.h"
#include "window/menu_client.h"
#include "window/menu_view.h"
#include "window/settings.h"

namespace {

struct Calls {
  int apply_video = 0, save_settings = 0, quit = 0;
  uint64_t now = 1000;
  bool save_ok = true, load_ok = true;
  std::string config_path;
};
Calls calls;
GameSettings settings;

void apply_video() { calls.apply_video++; }
void save_settings() {
  calls.save_settings++;
  if (!calls.config_path.empty()) config_write(&settings, calls.config_path.c_str(), nullptr);
}
void quit() { calls.quit++; }
int32_t frame() { return 42; }
uint64_t now_ms() { return calls.now; }
bool save_state() { return calls.save_ok; }
bool load_state() { return calls.load_ok; }

DudUiHost make_host(bool with_states = true, bool disk = false, const GameExtensionHook* ext = nullptr) {
  DudUiHost h{};
  h.settings = &settings;
  h.extension = ext;
  h.disk_program = disk;
  h.apply_video = apply_video;
  h.save_settings = save_settings;
  h.quit = quit;
  h.current_frame = frame;
  h.now_ms = now_ms;
  h.title = "Kestrune Demo";
  if (with_states) {
    h.save_state = save_state;
    h.load_state = load_state;
  }
  return h;
}

class MenuClient : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = Calls{};
    config_set_defaults(&settings);
    cpu_set_zapper_port(0);
  }
  void TearDown() override {
    dud_ui_shutdown();
    cpu_set_zapper_port(0);
  }
  RuntimeMenu* build(const DudUiHost& host) {
    EXPECT_TRUE(dud_ui_build_nes_menu_items(&host));
    return dud_ui_menu();
  }
  static const RuntimeMenuItem* find(const char* key) {
    RuntimeMenu* m = dud_ui_menu();
    for (uint64_t i = 0; i < m->item_count; i++)
      if (m->items[i].key && !strcmp(m->items[i].key, key)) return &m->items[i];
    return nullptr;
  }
  static std::vector<std::string> sections() {
    std::vector<std::string> out;
    RuntimeMenu* m = dud_ui_menu();
    for (uint64_t s = 0; s < m->section_count; s++) out.push_back(m->sections[s]);
    return out;
  }
  static std::vector<std::string> rows_of(const char* section) {
    RuntimeMenu* m = dud_ui_menu();
    for (uint64_t s = 0; s < m->section_count; s++)
      if (!strcmp(m->sections[s], section)) vui_settings_menu_select_section(m, s);
    std::vector<std::string> out;
    for (uint64_t r = 0; r < vui_settings_menu_row_count(m); r++) {
      const RuntimeMenuItem* it = vui_settings_menu_row(m, r, nullptr, 0);
      out.push_back(it ? it->key : "(folder)");
    }
    return out;
  }
  // Selects `key` in its section with the menu open, as a player would.
  static void select(const char* key) {
    RuntimeMenu* m = dud_ui_menu();
    if (!vui_settings_menu_is_open(m)) dud_ui_toggle();
    const RuntimeMenuItem* it = find(key);
    ASSERT_NE(it, nullptr) << key;
    std::vector<std::string> rows = rows_of(it->section);
    for (size_t r = 0; r < rows.size(); r++)
      if (rows[r] == key) m->selection = r;
  }
  static int32_t value(const char* key) {
    int32_t v = -999;
    EXPECT_TRUE(dud_ui_menu_get_value(nullptr, find(key), &v)) << key;
    return v;
  }
};

TEST_F(MenuClient, CartridgeMenuLayout) {
  RuntimeMenu* m = build(make_host());
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Kestrune Demo");
  EXPECT_STREQ(m->platform_label, "NES");
  EXPECT_STREQ(m->console_id, "nes");
  EXPECT_STREQ(m->select_hint, "Enter / A");
  EXPECT_STREQ(m->back_hint, "Backspace / B");
  EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Controls"}));
  EXPECT_EQ(rows_of("Display"), (std::vector<std::string>{"display.fullscreen", "display.window_scale"}));
  EXPECT_EQ(rows_of("System"),
            (std::vector<std::string>{"system.resume", "system.save_state", "system.load_state", "dud.quit"}));
  EXPECT_EQ(rows_of("Controls"), (std::vector<std::string>{"dud.shortcut.1", "dud.shortcut.2", "dud.shortcut.3",
                                                           "dud.shortcut.4", "dud.shortcut.5", "dud.shortcut.6"}));
  EXPECT_EQ(find("display.view_mode"), nullptr);
  EXPECT_STREQ(find("dud.quit")->label, "Quit");
}

// Quit's help says what the way out really writes, and each System row
// names what it does instead of one word for all.
TEST_F(MenuClient, QuitHelpAndActionWordsFitTheProgram) {
  struct Case {
    const char* name;
    bool disk;
    uint8_t flags6;  // bit 1: battery
    const char* quit_help;
  } cases[] = {
      {"cartridge without a battery", false, 0x00, "Close the game."},
      {"cartridge with a battery", false, 0x02, "Close the game (the battery save is written first)."},
      {"disk program", true, 0x00, "Close the game (the disk save is written first)."},
  };
  for (const Case& c : cases) {
    CartRomSpec spec;
    spec.flags6 = c.flags6;
    ASSERT_TRUE(cart_load_spec(spec)) << c.name;
    build(make_host(true, c.disk));
    EXPECT_STREQ(find("dud.quit")->description, c.quit_help) << c.name;
    std::vector<std::string> words;
    for (const std::string& key : rows_of("System")) {
      char buf[128];
      vui_format_menu_item_value(dud_ui_menu(), find(key.c_str()), buf, sizeof buf);
      words.push_back(buf);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"RESUME", "SAVE", "LOAD", "QUIT"})) << c.name;
    dud_ui_shutdown();
  }
  cart_unload();
}

TEST_F(MenuClient, StateActionsNeedBothOperations) {
  struct Case {
    bool save, load, listed;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    DudUiHost h = make_host(false);
    if (c.save) h.save_state = save_state;
    if (c.load) h.load_state = load_state;
    build(h);
    EXPECT_EQ(find("system.save_state") != nullptr, c.listed) << c.save << c.load;
    EXPECT_EQ(find("system.load_state") != nullptr, c.listed) << c.save << c.load;
  }
}

TEST_F(MenuClient, DiskProgramAddsTheDiskKeyRowAndZapperAddsItsSection) {
  cpu_set_zapper_port(2);
  RuntimeMenu* m = build(make_host(true, true));
  EXPECT_STREQ(m->platform_label, "FAMICOM DISK SYSTEM");
  EXPECT_EQ(rows_of("Controls").size(), 7u);
  EXPECT_EQ(rows_of("Controls")[0], "dud.shortcut.0");
  EXPECT_EQ(rows_of("Zapper"), (std::vector<std::string>{"dud.zapper.mouse", "dud.zapper.crosshair"}));
  EXPECT_EQ(sections().back(), "Zapper");
  // Quit stays in System, after the built-ins.
  EXPECT_EQ(rows_of("System").back(), "dud.quit");
}

TEST_F(MenuClient, ShortcutRowsNameTheirBindingAndAreNeverEnabled) {
  settings.Bindings.Shortcuts[SHORTCUT_FAST_FORWARD] = BindingPair{0, 0};
  build(make_host());
  char menu_binding[64];
  input_binding_label(&settings.Bindings.Shortcuts[SHORTCUT_MENU], menu_binding, sizeof menu_binding);
  EXPECT_EQ(std::string(find("dud.shortcut.1")->label), std::string("Menu: ") + menu_binding);
  EXPECT_STREQ(find("dud.shortcut.2")->label, "Fast-forward (hold): unbound");
  for (int s = 1; s < SHORTCUT_COUNT; s++) {
    std::string key = "dud.shortcut." + std::to_string(s);
    const RuntimeMenuItem* it = find(key.c_str());
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(dud_ui_menu_item_enabled(nullptr, it));
    EXPECT_STREQ(it->description, "Change bindings in the launcher's Controls page.");
  }
  // Labels follow the bindings when the menu opens again.
  settings.Bindings.Shortcuts[SHORTCUT_FAST_FORWARD] = BindingPair{0, 7};
  dud_ui_toggle();
  EXPECT_EQ(std::string(find("dud.shortcut.2")->label), "Fast-forward (hold): START");
}

TEST_F(MenuClient, GettersReadTheSettings) {
  cpu_set_zapper_port(1);
  settings.Fullscreen = 2;
  settings.WindowScale = 5;
  settings.IntegerScale = 1;
  settings.LinearFilter = 0;
  settings.AudioEnabled = 0;
  settings.Volume = 35;
  settings.ZapperMouse = 1;
  settings.ZapperCrosshair = 0;
  build(make_host());
  struct Case {
    const char* key;
    int32_t want;
  } cases[] = {{"display.fullscreen", 2}, {"display.window_scale", 5}, {"graphics.integer_scale", 1},
               {"graphics.linear_filter", 0}, {"audio.enabled", 0},   {"audio.volume", 35},
               {"dud.zapper.mouse", 1},     {"dud.zapper.crosshair", 0}};
  for (const Case& c : cases) EXPECT_EQ(value(c.key), c.want) << c.key;
  int32_t v;
  EXPECT_FALSE(dud_ui_menu_get_value(nullptr, find("system.resume"), &v));
  EXPECT_FALSE(dud_ui_menu_get_value(nullptr, find("dud.shortcut.1"), &v));
}

TEST_F(MenuClient, SettersClampAndReapplyTheVideo) {
  cpu_set_zapper_port(1);
  build(make_host());
  struct Case {
    const char* key;
    int32_t v;
    int32_t GameSettings::*field;
    int32_t want;
  } cases[] = {
      {"display.fullscreen", -3, &GameSettings::Fullscreen, 0},  {"display.fullscreen", 5, &GameSettings::Fullscreen, 2},
      {"display.fullscreen", 1, &GameSettings::Fullscreen, 1},   {"display.window_scale", 0, &GameSettings::WindowScale, 1},
      {"display.window_scale", 9, &GameSettings::WindowScale, 8}, {"display.window_scale", 3, &GameSettings::WindowScale, 3},
      {"audio.volume", 150, &GameSettings::Volume, 100},          {"audio.volume", -5, &GameSettings::Volume, 0},
      {"graphics.integer_scale", 7, &GameSettings::IntegerScale, 1},
      {"graphics.linear_filter", 0, &GameSettings::LinearFilter, 0},
      {"audio.enabled", -1, &GameSettings::AudioEnabled, 1},      {"dud.zapper.mouse", 2, &GameSettings::ZapperMouse, 1},
      {"dud.zapper.crosshair", 0, &GameSettings::ZapperCrosshair, 0},
  };
  for (const Case& c : cases) {
    int before = calls.apply_video;
    EXPECT_TRUE(dud_ui_menu_set_value(nullptr, find(c.key), c.v, 0)) << c.key;
    EXPECT_EQ(settings.*c.field, c.want) << c.key << " " << c.v;
    EXPECT_EQ(calls.apply_video, before + 1) << c.key;
  }
  // Nothing behind these keys: refused without touching the window.
  RuntimeMenuItem odd{};
  odd.key = "display.view_mode";
  int before = calls.apply_video;
  EXPECT_FALSE(dud_ui_menu_set_value(nullptr, &odd, 1, 0));
  odd.key = "dud.unknown";
  EXPECT_FALSE(dud_ui_menu_set_value(nullptr, &odd, 1, 0));
  odd.key = "game.speed";  // an extension key without an extension
  EXPECT_FALSE(dud_ui_menu_set_value(nullptr, &odd, 1, 0));
  int32_t v;
  EXPECT_FALSE(dud_ui_menu_get_value(nullptr, &odd, &v));
  EXPECT_EQ(calls.apply_video, before);
}

TEST_F(MenuClient, WindowScaleIsGreyedOutInFullscreen) {
  build(make_host());
  const RuntimeMenuItem* scale = find("display.window_scale");
  struct Case {
    int32_t fullscreen;
    bool enabled;
  } cases[] = {{0, true}, {1, false}, {2, false}};
  for (const Case& c : cases) {
    settings.Fullscreen = c.fullscreen;
    EXPECT_EQ(dud_ui_menu_item_enabled(nullptr, scale), c.enabled) << c.fullscreen;
  }
  EXPECT_TRUE(dud_ui_menu_item_enabled(nullptr, find("audio.volume")));
  // Through the menu: right on the greyed row changes nothing.
  settings.Fullscreen = 1;
  select("display.window_scale");
  int32_t before = settings.WindowScale;
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 0);
  EXPECT_EQ(settings.WindowScale, before);
  EXPECT_EQ(calls.save_settings, 0);
}

TEST_F(MenuClient, QuitNeedsASecondPressWithinThreeSeconds) {
  struct Case {
    uint64_t second_after;
    bool quits;
  } cases[] = {{2900, true}, {2999, true}, {3000, false}, {3100, false}};
  for (const Case& c : cases) {
    calls = Calls{};
    build(make_host());
    select("dud.quit");
    dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
    EXPECT_EQ(calls.quit, 0);
    EXPECT_STREQ(dud_ui_menu()->toast, "Press again to quit");
    EXPECT_EQ(dud_ui_menu()->toast_frames, 180u);
    calls.now += c.second_after;
    dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
    EXPECT_EQ(calls.quit, c.quits ? 1 : 0) << c.second_after;
    EXPECT_STREQ(dud_ui_menu()->toast, c.quits ? "Done" : "Press again to quit") << c.second_after;
  }
  // Closing and opening the menu forgets the first press.
  calls = Calls{};
  build(make_host());
  select("dud.quit");
  dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
  dud_ui_toggle();
  select("dud.quit");
  calls.now += 100;
  dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
  EXPECT_EQ(calls.quit, 0);
}

TEST_F(MenuClient, StateActionsReportTheirOutcome) {
  struct Case {
    const char* key;
    bool ok;
    const char* toast;
    bool open_after;
  } cases[] = {
      {"system.save_state", true, "State saved", true},
      {"system.save_state", false, "The state was not saved", true},
      {"system.load_state", true, "State loaded", false},
      {"system.load_state", false, "No state to load for this game", true},
  };
  for (const Case& c : cases) {
    build(make_host());
    calls.save_ok = calls.load_ok = c.ok;
    select(c.key);
    dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
    EXPECT_STREQ(dud_ui_menu()->toast, c.toast) << c.key << c.ok;
    EXPECT_EQ(dud_ui_is_open(), c.open_after) << c.key << c.ok;
  }
  build(make_host());
  select("system.resume");
  dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
  EXPECT_FALSE(dud_ui_is_open());
}

TEST_F(MenuClient, AChangeFromTheMenuIsWrittenToConfigIni) {
  auto dir = std::filesystem::temp_directory_path() / ("kes_menu_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  calls.config_path = (dir / "config.ini").string();
  settings.Volume = 50;
  settings.IntegerScale = 0;
  build(make_host());
  select("audio.volume");
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 0);
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 1);
  select("graphics.integer_scale");
  dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
  EXPECT_EQ(calls.save_settings, 3);
  GameSettings back;
  config_set_defaults(&back);
  back.Volume = -1;
  ASSERT_TRUE(config_read(&back, calls.config_path.c_str(), nullptr, nullptr));
  EXPECT_EQ(back.Volume, 60);
  EXPECT_EQ(back.IntegerScale, 1);
  std::filesystem::remove_all(dir);
}

TEST_F(MenuClient, NavigateWithoutAMenuHandsTheCodeBack) {
  EXPECT_EQ(dud_ui_menu(), nullptr);
  EXPECT_EQ(dud_ui_navigate(3, 0), 3);
  EXPECT_FALSE(dud_ui_is_open());
  dud_ui_toggle();
  dud_ui_set_status("a", "b");
  dud_ui_render();  // not ready: draws nothing and does not crash
  build(make_host());
  EXPECT_EQ(dud_ui_navigate(RUNTIME_MENU_NAV_DOWN, 0), 0);  // closed stays closed
  EXPECT_EQ(dud_ui_navigate(RUNTIME_MENU_NAV_TOGGLE, 0), 1);
  EXPECT_TRUE(dud_ui_is_open());
  dud_ui_set_status("STATE SAVED", "slot 1");
  EXPECT_STREQ(dud_ui_menu()->status_title, "STATE SAVED");
}

// A game extension with one item of its own and two extra view modes.
struct FakeExtension {
  int32_t speed = 2;
  int32_t mode = 0;
  bool enabled = true;
  int activations = 0;
  bool accept_mode = true;
};
FakeExtension fake_ext;
bool ext_get(void*, const RuntimeMenuItem*, int32_t* out) {
  *out = fake_ext.speed;
  return true;
}
bool ext_set(void*, const RuntimeMenuItem*, int32_t v) {
  fake_ext.speed = v;
  return true;
}
bool ext_activate(void*, const RuntimeMenuItem*) { return ++fake_ext.activations > 0; }
bool ext_enabled(void*, const RuntimeMenuItem*) { return fake_ext.enabled; }
int32_t ext_get_mode(void*) { return fake_ext.mode; }
bool ext_set_mode(void*, int32_t m) {
  if (fake_ext.accept_mode) fake_ext.mode = m;
  return fake_ext.accept_mode;
}

TEST_F(MenuClient, ExtensionItemsAndViewModes) {
  fake_ext = FakeExtension{};
  static RuntimeMenuItem ext_items[2] = {};
  ext_items[0].key = "game.speed";
  ext_items[0].section = "Game";
  ext_items[0].label = "Speed";
  ext_items[0].kind = RUNTIME_MENU_INTEGER;
  ext_items[0].min = 1;
  ext_items[0].max = 4;
  ext_items[0].step = 1;
  ext_items[1].key = "game.reroll";
  ext_items[1].section = "Game";
  ext_items[1].label = "Reroll";
  ext_items[1].kind = RUNTIME_MENU_ACTION;
  static RuntimeMenuValueProvider provider{nullptr, ext_get, ext_set, ext_activate, ext_enabled};
  GameExtensionHook ext{};
  ext.view_modes = 6;
  ext.get_view_mode = ext_get_mode;
  ext.set_view_mode = ext_set_mode;
  ext.menu_items = ext_items;
  ext.menu_item_count = 2;
  ext.menu_values = &provider;
  build(make_host(true, false, &ext));
  const RuntimeMenuItem* vm = find("display.view_mode");
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(vm->option_count, 3u);
  EXPECT_EQ(rows_of("Controls").size() + 0, 6u);
  EXPECT_EQ(rows_of("Game"), (std::vector<std::string>{"game.speed", "game.reroll"}));

  select("game.speed");
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 0);
  EXPECT_EQ(fake_ext.speed, 3);
  select("game.reroll");
  dud_ui_navigate(RUNTIME_MENU_NAV_ACCEPT, 0);
  EXPECT_EQ(fake_ext.activations, 1);
  fake_ext.enabled = false;
  EXPECT_FALSE(dud_ui_menu_item_enabled(nullptr, find("game.speed")));

  select("display.view_mode");
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 0);
  EXPECT_EQ(fake_ext.mode, 1);
  EXPECT_EQ(settings.ViewMode, 1);
  EXPECT_EQ(value("display.view_mode"), 1);
  fake_ext.accept_mode = false;
  dud_ui_navigate(RUNTIME_MENU_NAV_RIGHT, 0);
  EXPECT_EQ(settings.ViewMode, 1);

  // Without set_view_mode the view-mode row is not offered.
  ext.set_view_mode = nullptr;
  build(make_host(true, false, &ext));
  EXPECT_EQ(find("display.view_mode"), nullptr);
}

TEST_F(MenuClient, AtMost128ItemsAreKept) {
  static std::vector<RuntimeMenuItem> many(200);
  static std::vector<std::string> keys(200);
  for (size_t i = 0; i < many.size(); i++) {
    keys[i] = "game.item" + std::to_string(i);
    many[i] = RuntimeMenuItem{};
    many[i].key = keys[i].c_str();
    many[i].section = "Game";
    many[i].label = keys[i].c_str();
    many[i].kind = RUNTIME_MENU_TOGGLE;
    many[i].max = 1;
  }
  GameExtensionHook ext{};
  ext.menu_items = many.data();
  ext.menu_item_count = uint32_t(many.size());
  RuntimeMenu* m = build(make_host(true, false, &ext));
  // 6 shortcut rows fill first; the extension's items take the rest; Quit is dropped.
  EXPECT_EQ(m->item_count, 9u + DUD_UI_MAX_ITEMS);
  EXPECT_EQ(find("dud.quit"), nullptr);
  EXPECT_EQ(rows_of("Game").size(), size_t(DUD_UI_MAX_ITEMS - 6));
}

}  // namespace

namespace {

// A disk of `count` sides, each a bare disk header, loaded with side 0 in.
void load_disk(int count) {
  std::vector<uint8_t> bios(8192, 0xEA);
  std::vector<uint8_t> img(16 + size_t(count) * 65500, 0);
  memcpy(img.data(), "FDS\x1a", 4);
  img[4] = uint8_t(count);
  for (int s = 0; s < count; s++) {
    uint8_t* side = img.data() + 16 + size_t(s) * 65500;
    side[0] = 0x01;
    memcpy(side + 1, "*NINTENDO-HVC*", 14);
    side[21] = uint8_t(s);
    side[56] = 0x02;
  }
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr));
  fds_front_clear();
}

class MenuClientDisk : public MenuClient {
 protected:
  void TearDown() override {
    MenuClient::TearDown();
    fds_front_clear();
    fds_hle_clear_options();
    fds_hle_configure(false, false, 0, 0);
    fds_unload();
  }
};

TEST_F(MenuClientDisk, DiskItemsAndTheirLabels) {
  load_disk(2);
  build(make_host(true, true));
  EXPECT_EQ(rows_of("Disk Drive"), (std::vector<std::string>{"dud.disk.side", "dud.disk.next", "dud.disk.eject",
                                                             "dud.hle.0", "dud.hle.1"}));
  const RuntimeMenuItem* side = find("dud.disk.side");
  ASSERT_EQ(side->option_count, 3u);
  EXPECT_STREQ(side->options[0], "Empty");
  EXPECT_STREQ(side->options[2], "Disk 1 Side B");
  EXPECT_EQ(side->option_values[0], -1);
  EXPECT_STREQ(find("dud.hle.0")->label, "Auto disk swap");
  EXPECT_STREQ(find("dud.hle.1")->label, "Fast disk loading");
  EXPECT_STREQ(find("dud.disk.eject")->label, "Eject the disk");
  EXPECT_EQ(std::string(side->description).rfind("Motor off.", 0), 0u) << side->description;
  EXPECT_EQ(value("dud.disk.side"), 0);
  // The 20-side disk offers "Empty" and 16 sides.
  load_disk(20);
  build(make_host(true, true));
  side = find("dud.disk.side");
  EXPECT_EQ(side->option_count, 17u);
  EXPECT_STREQ(side->options[16], "Disk 8 Side B");
  EXPECT_EQ(side->max, 15);
}

TEST_F(MenuClientDisk, DriveActionsGoThroughTheFrontEnd) {
  load_disk(2);
  build(make_host(true, true));
  testing::internal::CaptureStdout();
  // Eject, then the row offers the remembered side back.
  EXPECT_TRUE(dud_ui_menu_activate(nullptr, find("dud.disk.eject")));
  EXPECT_EQ(fds_inserted_side(), -1);
  dud_ui_refresh_menu_status_texts();
  EXPECT_STREQ(find("dud.disk.eject")->label, "Insert DISK 1 SIDE A");
  EXPECT_STREQ(find("dud.disk.side")->description, "The drive is empty.");
  EXPECT_TRUE(dud_ui_menu_activate(nullptr, find("dud.disk.eject")));
  EXPECT_EQ(fds_inserted_side(), 0);
  // Choosing side 1 swaps through the controller; the row shows the target.
  EXPECT_TRUE(dud_ui_menu_set_value(nullptr, find("dud.disk.side"), 1, 0));
  EXPECT_EQ(fds_inserted_side(), -1);
  EXPECT_EQ(value("dud.disk.side"), 1);
  dud_ui_refresh_menu_status_texts();
  EXPECT_STREQ(find("dud.disk.side")->description, "Swapping: the drive is empty for a moment.");
  // The eject row cancels a running swap.
  EXPECT_TRUE(dud_ui_menu_activate(nullptr, find("dud.disk.eject")));
  EXPECT_EQ(fds_swap_controller()->target, -1);
  // "Empty" ejects; with the drive empty that is refused.
  EXPECT_FALSE(dud_ui_menu_set_value(nullptr, find("dud.disk.side"), -1, 0));
  // Next side: shows the status first when it is hidden, then presses.
  fds_drive_insert(0);
  calls.now = 100000;
  EXPECT_TRUE(dud_ui_menu_activate(nullptr, find("dud.disk.next")));
  EXPECT_EQ(fds_inserted_side(), -1);
  EXPECT_EQ(fds_swap_controller()->target, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[dud disk] f=42 eject side 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[dud disk] f=42 disk action: peek (side 0, target -1)\n"), std::string::npos) << out;
}

TEST_F(MenuClientDisk, HleRowsFollowTheirDecidingSource) {
  load_disk(2);
  struct Case {
    const char* what;
    FdsHlePair env, cli;
    uint8_t anchor;
    int8_t setting;
    bool enabled;
    const char* description;
  } cases[] = {
      {"settings decide", {-1, -1}, {-1, -1}, 1, 1, true, "Put in the side the game asks for. Now on (your setting)."},
      {"env decides", {1, -1}, {-1, -1}, 1, -1, false, "Put in the side the game asks for. Now on (env)."},
      {"cli decides", {1, -1}, {0, -1}, 1, 1, false, "Put in the side the game asks for. Now off (cli)."},
      {"unavailable, forced on", {-1, -1}, {-1, -1}, 0, 1, true,
       "Unavailable: no disk-ID check anchor is known for this BIOS."},
      {"unavailable, not forced", {1, -1}, {-1, -1}, 0, -1, false,
       "Unavailable: no disk-ID check anchor is known for this BIOS."},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    fds_hle_clear_options();
    FdsHleOptions& o = fds_hle_options;
    o.disk_program = 1;
    o.anchor_known = c.anchor;
    o.anchor = c.anchor ? 0xE100 : 0;
    o.side_count = o.readable_sides = 2;
    o.env = c.env;
    o.cli = c.cli;
    o.settings.auto_swap = c.setting;
    settings.FdsAutoSwap = c.setting;
    fds_hle_resolve(false);
    build(make_host(true, true));
    EXPECT_EQ(dud_ui_menu_item_enabled(nullptr, find("dud.hle.0")), c.enabled) << c.what;
    EXPECT_STREQ(find("dud.hle.0")->description, c.description) << c.what;
    EXPECT_EQ(value("dud.hle.0"), c.setting) << c.what;
  }
  // Setting the row sets the byte and the settings source, and re-resolves.
  fds_hle_clear_options();
  fds_hle_options.disk_program = 1;
  build(make_host(true, true));
  EXPECT_TRUE(dud_ui_menu_set_value(nullptr, find("dud.hle.1"), 1, -1));
  EXPECT_EQ(settings.FdsFastLoad, 1);
  EXPECT_EQ(fds_hle_options.settings.fast_load, 1);
  EXPECT_EQ(fds_hle.fast_load, 1);
  EXPECT_EQ(calls.apply_video, 1);
  EXPECT_TRUE(dud_ui_menu_set_value(nullptr, find("dud.hle.1"), -1, 1));
  EXPECT_EQ(fds_hle_options.settings.fast_load, -1);
  testing::internal::GetCapturedStdout();
}

}  // namespace
