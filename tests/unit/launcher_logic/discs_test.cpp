// Multi-disc sets (test descriptors: this game has no disc set) and save
// media.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

TEST(Discs, RenumberTable) {
  struct Case {
    const char* source;
    const char* word;
    int blank, from, to;
    int matches;
    const char* result;
  } cases[] = {
      {"/g/Game (Disc 1).cue", "disc", 1, 1, 2, 1, "/g/Game (Disc 2).cue"},
      {"/g/Game (DISC 1).cue", "disc", 1, 1, 3, 1, "/g/Game (DISC 3).cue"},
      {"/g/game_disc12.cue", "disc", 0, 1, 2, 0, "/g/game_disc12.cue"},
      {"/g/game_cd1_cd1.bin", "cd", 0, 1, 10, 2, "/g/game_cd10_cd10.bin"},
      {"/g/Game (Disc 1).cue", "disc", 0, 1, 2, 0, "/g/Game (Disc 1).cue"},
  };
  for (const Case& c : cases) {
    char buf[64];
    EXPECT_EQ(vui_renumber_disc_path(c.source, c.word, c.blank, c.from, c.to, buf, sizeof buf), c.matches) << c.source;
    EXPECT_STREQ(buf, c.result) << c.source;
  }
  char tiny[8];
  EXPECT_EQ(vui_renumber_disc_path("disc 1 long name", "disc", 1, 1, 2, tiny, sizeof tiny), 0);
}

TEST(Discs, SameDiscFileAndSbi) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/x/Game.cue", "/y/game.CUE", true}, {"/x/.cue", "/y/.cue", true}, {"/x/.cue", "/y/.bin", false},
      {"/x/a.cue", "/x/b.cue", false},      {"", "", false},              {"C:\\g\\Game.bin", "/h/game.cue", true},
  };
  for (const Case& c : cases) EXPECT_EQ(vui_same_disc_file(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_TRUE(vui_is_sbi_path("x.SbI"));
  EXPECT_FALSE(vui_is_sbi_path("sbi"));
  EXPECT_FALSE(vui_is_sbi_path("x_sbi"));
}

TEST(Discs, SetFindsSiblingsAndFollowsSelection) {
  TempDir dir;
  std::string d1 = dir.write("Game (Disc 1).cue", {1});
  std::string d2 = dir.write("Game (Disc 2).cue", {2});
  std::string d3 = dir.write("Game (Disc 3).cue", {3});
  DiscSetEntry rows[3] = {{0, nullptr, d1.c_str()}, {0, "Second", "/missing/a.cue"}, {0, nullptr, "/missing/b.cue"}};
  MediaDescriptor d{};
  d.disc_set = rows;
  d.disc_set_count = 3;
  d.host_persists_media_paths = true;
  MediaModel m;
  vui_media_init(&m, &d);
  m.disc_profile = 1;
  EXPECT_STREQ(vui_disc_label(&m, 2), "Disc 3");
  EXPECT_STREQ(vui_disc_label(&m, 1), "Second");
  EXPECT_STREQ(vui_disc_label(&m, 3), "");
  m.disc_index = 9;
  EXPECT_EQ(vui_active_disc_index(&m), 2);

  EXPECT_EQ(vui_find_other_discs(&m), 2);
  EXPECT_STREQ(vui_disc_path(&m, 1), d2.c_str());
  EXPECT_STREQ(vui_disc_path(&m, 2), d3.c_str());
  EXPECT_EQ(vui_located_disc_count(&m), 3);

  // Selecting another slot's file makes that slot active without copying.
  vui_select_content_file(&m, d3.c_str());
  EXPECT_EQ(m.disc_index, 2);
  EXPECT_EQ(m.active_disc, 3);
  EXPECT_EQ(m.verdict, 0) << "disc profiles are not hashed";
  EXPECT_EQ(m.disc_info.status, 0) << "without the game's identity nothing vouches for the file";
  EXPECT_STREQ(m.disc_info.serial, "");
  EXPECT_FALSE(vui_can_play(&m));
  // A file of no slot goes into the active slot.
  std::string other = dir.write("Other.cue", {4});
  vui_select_content_file(&m, other.c_str());
  EXPECT_STREQ(m.disc_paths[2], other.c_str());
  // An SBI file for an empty slot changes nothing but the error text.
  MediaModel empty;
  DiscSetEntry none[2] = {{0, nullptr, nullptr}, {0, nullptr, "/missing/b.cue"}};
  MediaDescriptor d2x{};
  d2x.disc_set = none;
  d2x.disc_set_count = 2;
  vui_media_init(&empty, &d2x);
  vui_set_disc_path(&empty, 0, "x.sbi");
  EXPECT_STREQ(empty.error_text, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_STREQ(empty.disc_paths[0], "");
}

// Which rows of a host's disc table are discs: the unused rows at its end
// (no proposed file) are not, a row without a file between two with one is.
TEST(Discs, RowsWithoutAFileAtTheEndAreNotDiscs) {
  const char* a = "/g/a.cue";
  const char* b = "/g/b.cue";
  struct Case {
    const char* what;
    DiscSetEntry rows[10];
    int count;
    int discs;
    const char* second_label;  // "" when there is no second disc
  } cases[] = {
      {"three with files", {{1, "First", a}, {2, nullptr, b}, {3, "Third", a}}, 3, 3, "Disc 2"},
      {"a gap keeps the discs after it", {{1, "First", a}, {2, nullptr, nullptr}, {3, "Third", b}}, 3, 3, "Disc 2"},
      {"fixed table of eight, two used", {{1, nullptr, a}, {2, nullptr, b}, {3, nullptr, ""}, {4, nullptr, nullptr},
                                          {5, nullptr, nullptr}, {6, nullptr, nullptr}, {7, nullptr, nullptr},
                                          {8, nullptr, nullptr}}, 8, 2, "Disc 2"},
      {"only the first has a file", {{1, "First", a}, {2, nullptr, nullptr}, {3, "Third", ""}}, 3, 1, ""},
      {"no row has a file: no set", {{1, "First", nullptr}, {2, nullptr, ""}}, 2, 0, ""},
      {"the first has none, the second has", {{1, nullptr, nullptr}, {2, "Second", b}}, 2, 2, "Second"},
      {"at most eight", {{1, nullptr, a}, {2, nullptr, a}, {3, nullptr, a}, {4, nullptr, a}, {5, nullptr, a},
                         {6, nullptr, a}, {7, nullptr, a}, {8, nullptr, a}, {9, nullptr, a}, {10, nullptr, a}},
       10, 8, "Disc 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaDescriptor d{};
    d.disc_set = c.rows;
    d.disc_set_count = c.count;
    d.host_persists_media_paths = true;
    MediaModel m;
    vui_media_init(&m, &d);
    EXPECT_EQ(vui_disc_count(&m), c.discs);
    EXPECT_STREQ(vui_disc_label(&m, 1), c.second_label);
    EXPECT_STREQ(vui_disc_label(&m, c.discs), "") << "no row past the last disc";
    // The active disc stays inside the set; without one there is none.
    m.active_disc = 3;
    vui_restore_active_disc(&m);
    EXPECT_EQ(m.disc_index, c.discs == 0 ? -1 : (c.discs >= 3 ? 2 : 0));
  }
}

TEST(SaveMedia, BlankMemoryCardLayout) {
  std::vector<uint8_t> card(VUI_MEMCARD_SIZE);
  vui_memcard_format_blank(card.data());
  struct Probe {
    size_t offset;
    uint8_t value;
  } probes[] = {{0, 'M'},      {1, 'C'},      {0x7F, 0x0E},   {0x80, 0xA0},   {0x88, 0xFF}, {0xFF, 0xA0},
                {0x800, 0xFF}, {0x87F, 0x00}, {0x1200, 0x00}, {0x1F80, 'M'},  {0x1FFF, 0x0E}, {0x2000, 0xFF},
                {VUI_MEMCARD_SIZE - 1, 0xFF}};
  for (const Probe& p : probes) EXPECT_EQ(card[p.offset], p.value) << std::hex << p.offset;
  TempDir dir;
  EXPECT_EQ(vui_memcard_write_blank(dir.file("c.mcd").c_str()), 0);
  EXPECT_EQ(read_text(dir.file("c.mcd")), std::string(card.begin(), card.end()));
  EXPECT_EQ(vui_memcard_write_blank(dir.file("no/such/c.mcd").c_str()), -1);
  EXPECT_EQ(vui_memcard_write_blank(""), -1);
}

TEST(SaveMedia, BatterySaveKeepsBackup) {
  TempDir dir;
  std::string save = dir.write_text("game.sav", "old");
  std::string incoming = dir.write_text("in.sav", "new");
  MediaDescriptor d{};
  d.battery_save_path = save.c_str();
  MediaModel m;
  vui_media_init(&m, &d);
  vui_import_battery_save(&m, incoming.c_str());
  EXPECT_EQ(read_text(save), "new");
  EXPECT_EQ(read_text(save + ".bak"), "old");
  vui_delete_battery_save(&m);
  EXPECT_EQ(read_text(save), "<missing>");
  EXPECT_EQ(read_text(save + ".bak"), "new");
}
