// The mod catalogue: records from a careless provider made safe, order and
// search, the author line, and the walk over the files a feature needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/core/picker_core.h"
#include "model.h"
#include "mods_catalogue.h"
#include "tests/support/fake_mods_hook.h"

namespace {

std::unique_ptr<LauncherModel> make_model(const ModsHook* mods) {
  std::unique_ptr<LauncherModel> m(new LauncherModel());
  static ConsoleDescriptor d{};
  LauncherSettings s{};
  vui_model_init(m.get(), &s, &d, nullptr);
  m->mods = mods;
  return m;
}

template <size_t N>
void fill(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

// Every text field of the record ends inside it.
template <size_t N>
void expect_ends(const char (&field)[N], const char* name) {
  EXPECT_EQ(strnlen(field, N), N - 1) << name;
}

}  // namespace

TEST(ModsCatalogue, UnterminatedRecordsAreCutAtTheirLastByte) {
  FakeModsHook fake;
  fake.unterminated = true;
  ModFeatureEntry f = FakeModsHook::feature("pkg", "feat", "Name");
  f.link_count = 25;
  f.option_count = -4;
  fake.features.push_back(f);
  ModPackageEntry p = FakeModsHook::package("pkg");
  p.link_count = -1;
  p.option_count = 1 << 30;
  fake.packages.push_back(p);
  fake.files["pkg/feat"].push_back(FakeModsHook::file("rom", "Base ROM"));
  ModOptionEntry o = FakeModsHook::option("speed", 2, "3");
  o.choice_count = 5000;
  fake.feature_options["pkg/feat"].push_back(o);

  ModFeatureEntry rf;
  ASSERT_TRUE(vui_mod_read_feature(fake.table(), 0, &rf));
  expect_ends(rf.id, "id");
  expect_ends(rf.package_id, "package_id");
  expect_ends(rf.version, "version");
  expect_ends(rf.package_name, "package_name");
  expect_ends(rf.name, "name");
  expect_ends(rf.author, "author");
  expect_ends(rf.description, "description");
  expect_ends(rf.source_label, "source_label");
  expect_ends(rf.source_url, "source_url");
  expect_ends(rf.group, "group");
  expect_ends(rf.notice, "notice");
  for (const ModAuthorLink& l : rf.links) {
    expect_ends(l.name, "link name");
    expect_ends(l.url, "link url");
  }
  EXPECT_EQ(rf.link_count, 20);
  EXPECT_EQ(rf.option_count, 0);

  ModPackageEntry rp;
  ASSERT_TRUE(vui_mod_read_package(fake.table(), 0, &rp));
  expect_ends(rp.id, "id");
  expect_ends(rp.license, "license");
  expect_ends(rp.problem, "problem");
  EXPECT_EQ(rp.link_count, 0);
  EXPECT_EQ(rp.option_count, VUI_MOD_MAX_COUNT);

  ModFileEntry rfile;
  ASSERT_TRUE(vui_mod_read_file(fake.table(), "pkg", "feat", 0, &rfile));
  expect_ends(rfile.path, "path");
  expect_ends(rfile.kind, "kind");
  expect_ends(rfile.pattern_name, "pattern_name");

  ModOptionEntry ro;
  ASSERT_TRUE(vui_mod_read_feature_option(fake.table(), "pkg", "feat", 0, &ro));
  expect_ends(ro.value, "value");
  expect_ends(ro.help, "help");
  EXPECT_EQ(ro.choice_count, VUI_MOD_MAX_COUNT);
}

TEST(ModsCatalogue, CountsAndFailingSlots) {
  struct Case {
    int answer;
    int count;
  } cases[] = {{-3, 0}, {0, 0}, {17, 17}, {4096, 4096}, {4097, 4096}, {2000000000, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeModsHook fake;
    fake.set_result("feature_count", c.answer);
    fake.set_result("file_count", c.answer);
    EXPECT_EQ(vui_mod_read_feature_count(fake.table()), c.count);
    EXPECT_EQ(vui_mod_read_file_count(fake.table(), "p", "f"), c.count);
  }
  FakeModsHook fake;
  fake.features.push_back(FakeModsHook::feature("pkg", "feat"));
  fake.set_throw("feature_count", FakeModsHook::THROW_OTHER);
  fake.set_throw("feature_entry", FakeModsHook::THROW_STD);
  EXPECT_EQ(vui_mod_read_feature_count(fake.table()), 0);
  ModFeatureEntry f;
  EXPECT_FALSE(vui_mod_read_feature(fake.table(), 0, &f));
  fake.null_slot("package_count");
  EXPECT_EQ(vui_mod_read_package_count(fake.table()), 0);
  EXPECT_EQ(vui_mod_read_feature_count(nullptr), 0);
}

TEST(ModsCatalogue, FeatureOrderIsStableByGroupNamePackageId) {
  std::vector<ModFeatureEntry> list = {
      FakeModsHook::feature("b", "x", "Zoom", "Video"),   FakeModsHook::feature("a", "y", "Zoom", "Video"),
      FakeModsHook::feature("a", "b", "Zoom", "Video"),   FakeModsHook::feature("a", "a", "Alpha", "Video"),
      FakeModsHook::feature("z", "z", "Music", "Audio"),  FakeModsHook::feature("c", "c", "Title", ""),
      FakeModsHook::feature("a", "b", "Zoom", "Video"),  // equal to the third: keeps its later place
  };
  for (size_t i = 0; i < list.size(); ++i) list[i].option_count = int(i);
  std::stable_sort(list.begin(), list.end(), vui_mod_feature_order);
  std::vector<std::string> got;
  for (const ModFeatureEntry& f : list) got.push_back(std::string(f.package_id) + "/" + f.id + "#" + std::to_string(f.option_count));
  EXPECT_EQ(got, (std::vector<std::string>{"c/c#5", "z/z#4", "a/a#3", "a/b#2", "a/b#6", "a/y#1", "b/x#0"}));
}

TEST(ModsCatalogue, Search) {
  ModFeatureEntry plain = FakeModsHook::feature("pkg.core", "hud", "Minimal HUD", "Interface");
  ModFeatureEntry dev = FakeModsHook::feature("pkg.tools", "trace", "Tracer", "Tools");
  dev.maturity = 2;
  ModFeatureEntry exp = FakeModsHook::feature("pkg.tools", "fast", "Turbo", "Tools");
  exp.maturity = 1;
  fill(exp.notice, "May desync netplay");
  fill(plain.author, "Ada Lovelace");
  fill(plain.package_name, "Core Pack");
  struct Case {
    const char* search;
    bool plain, dev, exp;
  } cases[] = {
      {"", true, true, true},
      {"dev", false, true, false},       // the badge word of maturity 2 only
      {"DEVELOPER", false, true, false},
      {"experimental", false, false, true},
      {"hud", true, false, false},
      {"minimal hud", true, false, false},
      {"LOVELACE", true, false, false},
      {"core pack", true, false, false},
      {"pkg.tools", false, true, true},
      {"desync", false, false, true},
      {"interface", true, false, false},
      {"nothing like it", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(vui_mod_matches_search(c.search, plain), c.plain);
    EXPECT_EQ(vui_mod_matches_search(c.search, dev), c.dev);
    EXPECT_EQ(vui_mod_matches_search(c.search, exp), c.exp);
  }
  EXPECT_TRUE(vui_mod_matches_search(nullptr, plain));

  ModPackageEntry p = FakeModsHook::package("pkg.sound", "Orchestral Score");
  fill(p.author, "Studio Nine");
  fill(p.description, "Re-recorded music");
  fill(p.license, "GPL");
  EXPECT_TRUE(vui_mod_package_matches_search("studio", p));
  EXPECT_TRUE(vui_mod_package_matches_search("RECORDED", p));
  EXPECT_TRUE(vui_mod_package_matches_search("pkg.sound", p));
  EXPECT_FALSE(vui_mod_package_matches_search("gpl", p));  // the licence is not searched
}

TEST(ModsCatalogue, FolderKind) {
  struct Case {
    const char* kind;
    bool folder;
  } cases[] = {{"directory", true}, {"folder", true}, {"Folder", false}, {"file", false}, {"", false},
               {"directory ", false}};
  for (const Case& c : cases) {
    ModFileEntry f = FakeModsHook::file("id", "label", 1, "", c.kind);
    EXPECT_EQ(vui_mod_file_is_folder(f), c.folder) << c.kind;
  }
}

TEST(ModsCatalogue, AuthorSegments) {
  ModAuthorLink links[3] = {};
  fill(links[0].name, "Ann");
  fill(links[0].url, "https://a.example");
  fill(links[1].name, "Anna");
  fill(links[1].url, "https://b.example");
  fill(links[2].name, "Bob");  // no url: never a link
  struct Case {
    const char* author;
    int count;
    std::string expected;
  } cases[] = {
      {"Anna and Bob", 3, "[Ann:0]|a and Bob"},  // same position: the earlier link
      {"Bob, Ann", 3, "Bob, |[Ann:0]"},
      {"Ann Ann", 3, "[Ann:0]| |[Ann:0]"},
      {"Ann", 0, "Ann"},
      {"Ann", -5, "Ann"},
      {"Carol", 3, "Carol"},
      {"", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.author);
    std::vector<ModAuthorSegment> segs;
    vui_mod_author_segments(c.author, links, c.count, &segs);
    std::string got;
    for (const ModAuthorSegment& s : segs) {
      if (!got.empty()) got += "|";
      std::string text(c.author + s.start, size_t(s.length));
      got += s.link < 0 ? text : "[" + text + ":" + std::to_string(s.link) + "]";
    }
    EXPECT_EQ(got, c.expected);
  }
}

class ModsFiles : public ::testing::Test {
 protected:
  void SetUp() override { vui_picker_init("", false); }  // the built-in browser answers every chooser
  void TearDown() override {
    if (vui_builtin_picker_state()->open) vui_builtin_picker_cancel();
  }
};

TEST_F(ModsFiles, TwoRequiredFilesAcceptFirstCancelSecond) {
  FakeModsHook fake;
  auto& files = fake.files["pkg/feat"];
  files.push_back(FakeModsHook::file("opt", "Optional pack", 0));
  files.push_back(FakeModsHook::file("done", "Chosen already", 1, "/data/chosen.bin"));
  ModFileEntry rom = FakeModsHook::file("rom", "Base ROM");
  fill(rom.patterns, "*.nes,,*.fds");
  fill(rom.pattern_name, "Game images");
  files.push_back(rom);
  files.push_back(FakeModsHook::file("music", "Music folder", 1, "", "directory"));
  auto m = make_model(fake.table());

  vui_mod_prompt_required_files(m.get(), "pkg", "feat", 0);
  BuiltinPickerState* st = vui_builtin_picker_state();
  ASSERT_TRUE(st->open);
  EXPECT_STREQ(st->title, "Base ROM");
  EXPECT_EQ(st->kind, 0);
  EXPECT_EQ(st->patterns, (std::vector<std::string>{"*.nes", "*.fds"}));
  EXPECT_EQ(st->description, "Game images");

  vui_builtin_picker_finish("/roms/base.nes");
  EXPECT_STREQ(m->status_line, "Base ROM verified. Changes apply on PLAY.");
  ASSERT_TRUE(st->open);  // the next missing file is asked for at once
  EXPECT_STREQ(st->title, "Music folder");
  EXPECT_EQ(st->kind, 2);
  vui_builtin_picker_cancel();
  EXPECT_STREQ(m->status_line, "Music folder not selected. Select it under Files before PLAY.");
  EXPECT_FALSE(st->open);
  EXPECT_EQ(fake.count_calls("set_file"), 1);
  const std::vector<std::string> calls = fake.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set_file pkg feat rom /roms/base.nes"), calls.end());
}

TEST_F(ModsFiles, RefusedFileStopsTheWalk) {
  FakeModsHook fake;
  fake.files["pkg/feat"].push_back(FakeModsHook::file("rom", "Base ROM"));
  fake.files["pkg/feat"].push_back(FakeModsHook::file("bios", "BIOS"));
  fake.answer("set_file pkg feat rom /roms/wrong.nes", 0);
  fake.set_last_error("Wrong ROM revision");
  auto m = make_model(fake.table());
  vui_mod_prompt_required_files(m.get(), "pkg", "feat", 0);
  vui_builtin_picker_finish("/roms/wrong.nes");
  EXPECT_STREQ(m->status_line, "Wrong ROM revision");
  EXPECT_FALSE(vui_builtin_picker_state()->open);

  // Without set_file nothing is asked at all.
  fake.null_slot("set_file");
  fake.clear_calls();
  vui_mod_prompt_required_files(m.get(), "pkg", "feat", 0);
  EXPECT_FALSE(vui_builtin_picker_state()->open);
  bool called = false;
  vui_mod_pick_resource(m.get(), "pkg", "feat", fake.files["pkg/feat"][0], [&](const char*, bool) { called = true; });
  EXPECT_FALSE(vui_builtin_picker_state()->open);
  EXPECT_FALSE(called);
}

TEST(ModsCatalogue, RequiredFileLabels) {
  FakeModsHook fake;
  fake.files["pkg/hd"].push_back(FakeModsHook::file("a", "Base ROM"));
  fake.files["pkg/hd"].push_back(FakeModsHook::file("b", "Optional", 0));
  fake.files["pkg/hd"].push_back(FakeModsHook::file("c", "Texture folder"));
  auto m = make_model(fake.table());
  std::vector<std::string> out = {"Texture folder"};
  vui_mod_required_file_labels(m.get(), "pkg/hd", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"Texture folder", "Base ROM"}));

  out.clear();
  fake.clear_calls();
  vui_mod_required_file_labels(m.get(), "pkg/sub/feat", &out);  // split at the first '/'
  EXPECT_EQ(out, (std::vector<std::string>{"sub/feat"}));
  EXPECT_EQ(fake.calls().front().rfind("file_count pkg sub/feat", 0), 0u);

  out.clear();
  vui_mod_required_file_labels(m.get(), "no-slash", &out);
  EXPECT_TRUE(out.empty());
  fake.null_slot("file_entry");
  vui_mod_required_file_labels(m.get(), "pkg/hd", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"hd"}));
}

TEST(ModsCatalogue, LobbyMissingFiles) {
  FakeModsHook fake;
  ModFileEntry ok = FakeModsHook::file("a", "Base ROM", 1, "/r.nes");
  ok.satisfied = 1;
  ModFileEntry chosen_but_refused = FakeModsHook::file("b", "BIOS", 1, "/bad.bin");
  chosen_but_refused.satisfied = 0;
  fake.files["pkg/f1"] = {ok, chosen_but_refused, FakeModsHook::file("c", "Optional", 0),
                          FakeModsHook::file("d", "Music")};
  fake.files["pkg/f2"] = {FakeModsHook::file("e", "Music")};  // same label as in f1
  auto m = make_model(fake.table());
  std::vector<ModMissingFile> out;
  vui_lobby_missing_mod_files(m.get(), "pkg", "Big Pack", "f1", &out);
  vui_lobby_missing_mod_files(m.get(), "pkg", "Big Pack", "f2", &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].file.label, "BIOS");
  EXPECT_STREQ(out[1].file.label, "Music");
  EXPECT_EQ(out[1].feature_id, "f1");
  EXPECT_EQ(out[1].package_name, "Big Pack");
  fake.null_slot("file_count");
  out.clear();
  vui_lobby_missing_mod_files(m.get(), "pkg", "Big Pack", "f1", &out);
  EXPECT_TRUE(out.empty());
}
