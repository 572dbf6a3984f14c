// The menu's mod rows from a stand-in mods provider: which features and
// options become rows and of what kind, the 48-row cap, the values and
// enabled states read back from the provider, and applying a row, which
// commits for the loaded ROM and says how it went.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/machine.h"
#include "exec/mods_hook.h"
#include "window/menu_client.h"
#include "window/settings.h"

namespace {

struct FakeOption {
  const char* id;
  const char* label;
  const char* help;
  int32_t kind;
  std::string value;
  int64_t min, max, step;
  int32_t disabled;
  std::vector<const char*> choices;  // values; labels are upper-cased copies
};

struct FakeFeature {
  const char* id;
  const char* package;
  const char* name;
  int32_t enabled;
  int32_t hidden_when_off;
  std::vector<FakeOption> options;
};

struct Fake {
  std::vector<FakeFeature> features;
  bool commit_ok = true;
  bool set_ok = true;
  const char* error = nullptr;
  std::vector<std::string> log;  // what the menu asked the provider to do
};
Fake fake;
int mods_started = 0;

int feature_count(void*) { return int(fake.features.size()); }
int feature_entry(void*, int index, ModFeatureEntry* out) {
  if (index < 0 || index >= int(fake.features.size())) return 0;
  const FakeFeature& f = fake.features[size_t(index)];
  snprintf(out->id, sizeof out->id, "%s", f.id);
  snprintf(out->package_id, sizeof out->package_id, "%s", f.package);
  snprintf(out->name, sizeof out->name, "%s", f.name);
  snprintf(out->description, sizeof out->description, "About %s", f.name);
  out->enabled = f.enabled;
  out->hidden_when_off = f.hidden_when_off;
  return 1;
}
FakeFeature* feature_of(const char* package, const char* id) {
  for (FakeFeature& f : fake.features)
    if (!strcmp(f.package, package) && !strcmp(f.id, id)) return &f;
  return nullptr;
}
int option_entry(void*, const char* package, const char* feature, int index, ModOptionEntry* out) {
  FakeFeature* f = feature_of(package, feature);
  if (!f || index < 0 || index >= int(f->options.size())) return 0;
  const FakeOption& o = f->options[size_t(index)];
  snprintf(out->id, sizeof out->id, "%s", o.id);
  snprintf(out->label, sizeof out->label, "%s", o.label);
  snprintf(out->help, sizeof out->help, "%s", o.help);
  snprintf(out->value, sizeof out->value, "%s", o.value.c_str());
  out->kind = o.kind;
  out->min = o.min;
  out->max = o.max;
  out->step = o.step;
  out->disabled = o.disabled;
  out->choice_count = int32_t(o.choices.size());
  return 1;
}
int option_choice(void*, const char* package, const char* feature, ModOptionEntry* option, int index,
                  ModOptionChoice* out) {
  FakeFeature* f = feature_of(package, feature);
  for (const FakeOption& o : f->options) {
    if (strcmp(o.id, option->id) != 0) continue;
    if (index < 0 || index >= int(o.choices.size())) return 0;
    snprintf(out->value, sizeof out->value, "%s", o.choices[size_t(index)]);
    std::string label = o.choices[size_t(index)];
    for (char& c : label) c = char(toupper(c));
    snprintf(out->label, sizeof out->label, "%s", label.c_str());
    return 1;
  }
  return 0;
}
int enable_feature(void*, const char* package, const char* feature, int on) {
  fake.log.push_back(std::string("enable ") + package + "/" + feature + "=" + std::to_string(on));
  if (FakeFeature* f = feature_of(package, feature)) f->enabled = on;
  return fake.set_ok;
}
int set_option(void*, const char* package, const char* feature, ModOptionEntry* option, const char* value) {
  fake.log.push_back(std::string("set ") + package + "/" + feature + "/" + option->id + "=" + value);
  return fake.set_ok;
}
int commit(void*, const char* path) {
  fake.log.push_back(std::string("commit ") + path);
  return fake.commit_ok;
}
const char* last_error(void*) { return fake.error; }
void started() { mods_started++; }

ModsHook table() {
  ModsHook t{};
  t.feature_count = feature_count;
  t.feature_entry = feature_entry;
  t.feature_option_entry = option_entry;
  t.feature_option_choice = option_choice;
  t.enable_feature = enable_feature;
  t.set_feature_option = set_option;
  t.commit = commit;
  t.last_error = last_error;
  return t;
}

std::vector<FakeFeature> catalogue() {
  return {
      {"speed",
       "pk.one",
       "Speed",
       1,
       0,
       {{"turbo", "Turbo", "Runs faster", MOD_OPTION_SWITCH, "true", 0, 0, 0, 0, {}},
        {"mode", "Mode", "", MOD_OPTION_CHOICE, "b", 0, 0, 0, 0, {"a", "b", "c"}},
        {"level", "Level", "How much", 2, "7", -5000000000ll, 10, 0, 0, {}},
        {"note", "Note", "", MOD_OPTION_TEXT, "text", 0, 0, 0, 0, {}},
        {"empty", "Empty", "", MOD_OPTION_CHOICE, "", 0, 0, 0, 0, {}},
        {"fixed", "Fixed", "", 5, "3", 0, 9, 2, 1, {}}}},
      {"secret", "pk.one", "Secret", 0, 1, {{"x", "X", "", MOD_OPTION_SWITCH, "false", 0, 0, 0, 0, {}}}},
      {"extra", "pk.two", "Extra", 0, 0, {{"y", "Y", "", MOD_OPTION_SWITCH, "1", 0, 0, 0, 0, {}}}},
  };
}

class MenuClientMods : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake{};
    fake.features = catalogue();
    mods_started = 0;
    config_set_defaults(&settings);
    cpu_set_zapper_port(0);
    hook = table();
  }
  void TearDown() override { dud_ui_shutdown(); }
  void build() {
    DudUiHost h{};
    h.settings = &settings;
    h.title = "Test";
    h.mods = &hook;
    h.rom_path = "roms/game.nes";
    h.mods_started = started;
    ASSERT_TRUE(dud_ui_build_nes_menu_items(&h));
  }
  static const RuntimeMenuItem* item(const char* key) {
    RuntimeMenu* m = dud_ui_menu();
    for (uint64_t i = 0; i < m->item_count; i++)
      if (m->items[i].key && !strcmp(m->items[i].key, key)) return &m->items[i];
    return nullptr;
  }
  static std::string toast() { return dud_ui_menu()->toast; }
  GameSettings settings;
  ModsHook hook;
};

TEST_F(MenuClientMods, RowsOfEveryKind) {
  build();
  struct Row {
    const char* key;
    int32_t kind;  // of the row
    uint32_t item_kind;
    const char* label;
    const char* description;
    int32_t min, max, step;
  };
  const Row rows[] = {
      {"dud.mod.0", -1, RUNTIME_MENU_TOGGLE, "Speed", "About Speed", 0, 1, 1},
      {"dud.mod.1", 0, RUNTIME_MENU_TOGGLE, "Turbo", "Speed: Runs faster", 0, 1, 1},
      {"dud.mod.2", 1, RUNTIME_MENU_CHOICE, "Mode", "Speed", 0, 2, 1},
      {"dud.mod.3", 2, RUNTIME_MENU_INTEGER, "Level", "Speed: How much", INT32_MIN, 10, 1},
      {"dud.mod.4", 2, RUNTIME_MENU_INTEGER, "Fixed", "Speed", 0, 9, 2},
      {"dud.mod.5", -1, RUNTIME_MENU_TOGGLE, "Extra", "About Extra", 0, 1, 1},
      {"dud.mod.6", 0, RUNTIME_MENU_TOGGLE, "Y", "Extra", 0, 1, 1},
  };
  ASSERT_EQ(dud_ui_mod_row_count(), int(std::size(rows)));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    const RuntimeMenuItem* it = item(r.key);
    ASSERT_NE(it, nullptr);
    EXPECT_STREQ(it->section, "Mods");
    EXPECT_EQ(it->kind, r.item_kind);
    EXPECT_STREQ(it->label, r.label);
    EXPECT_STREQ(it->description, r.description);
    EXPECT_EQ(it->min, r.min);
    EXPECT_EQ(it->max, r.max);
    EXPECT_EQ(it->step, r.step);
  }
  const RuntimeMenuItem* mode = item("dud.mod.2");
  ASSERT_EQ(mode->option_count, 3u);
  EXPECT_STREQ(mode->options[1], "B");
  EXPECT_EQ(item("dud.mod.7"), nullptr);
}

TEST_F(MenuClientMods, NoRowsWithoutTheListingSlots) {
  hook.feature_option_entry = nullptr;
  build();
  EXPECT_EQ(dud_ui_mod_row_count(), 0);
  EXPECT_EQ(item("dud.mod.0"), nullptr);
}

TEST_F(MenuClientMods, AtMost48Rows) {
  fake.features.clear();
  static char ids[60][8];
  for (int i = 0; i < 60; i++) {
    snprintf(ids[i], sizeof ids[i], "f%d", i);
    fake.features.push_back({ids[i], "pk", ids[i], 1, 0, {}});
  }
  build();
  EXPECT_EQ(dud_ui_mod_row_count(), DUD_UI_MAX_MOD_ROWS);
  EXPECT_NE(item("dud.mod.47"), nullptr);
  EXPECT_EQ(item("dud.mod.48"), nullptr);
  EXPECT_NE(item("dud.quit"), nullptr);
}

TEST_F(MenuClientMods, ValuesAndEnabledStatesComeFromTheProvider) {
  build();
  const struct {
    const char* key;
    bool has_value;
    int32_t value;
    bool enabled;
  } cases[] = {
      {"dud.mod.0", true, 1, true},   {"dud.mod.1", true, 1, true},
      {"dud.mod.2", true, 1, true},   {"dud.mod.3", true, 7, true},
      {"dud.mod.4", true, 3, false},  // locked
      {"dud.mod.5", true, 0, true},   // a feature switch is always enabled
      {"dud.mod.6", true, 1, false},  // its feature is off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t v = -99;
    EXPECT_EQ(dud_ui_menu_get_value(nullptr, item(c.key), &v), c.has_value);
    if (c.has_value) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(dud_ui_menu_item_enabled(nullptr, item(c.key)), c.enabled);
  }
  // A feature the provider no longer lists gives no value and greys its options.
  fake.features.erase(fake.features.begin());
  int32_t v;
  EXPECT_FALSE(dud_ui_menu_get_value(nullptr, item("dud.mod.0"), &v));
  EXPECT_FALSE(dud_ui_menu_get_value(nullptr, item("dud.mod.1"), &v));
  EXPECT_FALSE(dud_ui_menu_item_enabled(nullptr, item("dud.mod.1")));
}

TEST_F(MenuClientMods, ApplyingARowCommitsForTheLoadedRom) {
  build();
  const struct {
    const char* key;
    int32_t value;
    const char* call;
  } cases[] = {
      {"dud.mod.0", 0, "enable pk.one/speed=0"},
      {"dud.mod.1", 0, "set pk.one/speed/turbo=false"},
      {"dud.mod.2", 2, "set pk.one/speed/mode=c"},
      {"dud.mod.3", -4, "set pk.one/speed/level=-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    fake.log.clear();
    fake.features = catalogue();
    const int before = mods_started;
    EXPECT_TRUE(dud_ui_menu_set_value(nullptr, item(c.key), c.value, 0));
    ASSERT_EQ(fake.log.size(), 2u);
    EXPECT_EQ(fake.log[0], c.call);
    EXPECT_EQ(fake.log[1], "commit roms/game.nes");
    EXPECT_EQ(mods_started, before + 1);
    EXPECT_EQ(toast(), "Mod setting applied");
  }
  // A choice index outside the row's choices applies nothing.
  fake.log.clear();
  EXPECT_FALSE(dud_ui_menu_set_value(nullptr, item("dud.mod.2"), 3, 0));
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(MenuClientMods, FailuresToastTheProvidersError) {
  build();
  const struct {
    bool set_ok, commit_ok;
    const char* error;
    const char* toast;
    size_t calls;
  } cases[] = {
      {false, true, "option refused", "option refused", 1},
      {true, false, "disk full", "disk full", 2},
      {true, false, nullptr, "The mod setting was not applied", 2},
      {true, false, "", "The mod setting was not applied", 2},
  };
  for (const auto& c : cases) {
    fake.log.clear();
    fake.set_ok = c.set_ok;
    fake.commit_ok = c.commit_ok;
    fake.error = c.error;
    EXPECT_FALSE(dud_ui_menu_set_value(nullptr, item("dud.mod.1"), 1, 0));
    EXPECT_EQ(fake.log.size(), c.calls);
    EXPECT_EQ(toast(), c.toast);
  }
  EXPECT_EQ(mods_started, 0);
}

}  // namespace
