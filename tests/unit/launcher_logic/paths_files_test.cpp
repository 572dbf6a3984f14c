// rom.cfg: written at close only for a ROM that may be played, read back
// at the next start.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

// Follows a chosen path from selection to disk and back. vui_media_init ties a model to a
// descriptor, vui_select_content_file sets the path and verdict, and a save or commit writes the
// path as one line in a .cfg file. A new model at the next start then gets that line through
// vui_find_remembered_content or vui_read_path_file. The tests work in temporary folders, and the
// last one also moves the process's working folder and moves it back at the end.
TEST(RomCfg, RoundTripHoldsFullPathAndSelectsIt) {
  TempDir dir;
  // The temporary folder's own path may run through a link, so the expected text is built from its
  // resolved form, not from dir.path.
  char real[PATH_MAX];
  ASSERT_TRUE(realpath(dir.path.c_str(), real));
  dir.mkdir("sub");
  std::vector<uint8_t> rom(40, 0x33);
  dir.write("game.nes", rom);
  uint8_t sha[1][32];
  vui_sha256(rom.data(), rom.size(), sha[0]);
  std::string cfg = dir.file("rom.cfg");
  MediaDescriptor d{};
  d.expected_sha256 = sha;
  d.expected_sha256_count = 1;
  d.rom_cfg_path = cfg.c_str();
  MediaModel m;
  vui_media_init(&m, &d);
  // A path with a detour is written in its canonical form.
  vui_select_content_file(&m, (dir.path + "/sub/../game.nes").c_str());
  // The save depends on the verdict; without this check a missing file below could mean a digest
  // mismatch instead of a writer error.
  ASSERT_EQ(m.verdict, 1);
  vui_save_rom_cfg(&m);
  EXPECT_EQ(read_text(cfg), std::string(real) + "/game.nes\n");

  char found[VUI_PATH_FIELD];
  ASSERT_EQ(vui_find_remembered_content(&d, "", found, sizeof found), 1);
  // A second model stands for the next start: it shares nothing with the first but the descriptor
  // and the file on disk.
  MediaModel next;
  vui_media_init(&next, &d);
  vui_select_content_file(&next, found);
  EXPECT_EQ(next.verdict, 1);
  EXPECT_STREQ(next.content_path, (std::string(real) + "/game.nes").c_str());
  // A content path that opens is kept over the remembered one.
  std::string other = dir.write("other.nes", rom);
  EXPECT_EQ(vui_find_remembered_content(&d, other.c_str(), found, sizeof found), 0);
}

TEST(RomCfg, WrittenOnlyWhenPlayable) {
  TempDir dir;
  std::vector<uint8_t> rom(40, 0x33);
  uint8_t sha[1][32];
  vui_sha256(rom.data(), rom.size(), sha[0]);
  // One changed byte gives the same size but another digest, so the file fails a check against sha
  // and nothing else about it differs.
  std::vector<uint8_t> wrong = rom;
  wrong[3] = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool expect;
    bool written;
    VuiContentCheckFn loader = nullptr;  // the game's loader check, when it has one
  } cases[] = {
      {"verified", rom, true, true},
      {"unverified_with_expected_digest", wrong, true, false},
      {"unverifiable_nothing_expected", wrong, false, true},
      {"nothing_expected_loader_takes_it", wrong, false, true, [](void*, const char*, char*, size_t) { return 1; }},
      // Remembered, a file the loader refuses would be offered at every start.
      {"nothing_expected_loader_refuses", wrong, false, false,
       [](void*, const char*, char* r, size_t n) {
         snprintf(r, n, "unsupported board (mapper 28)");
         return 0;
       }},
      {"nothing_expected_archive", {'P', 'K', 3, 4, 0, 0}, false, false},
  };
  // With no digest expected, the written cases show a plain file is remembered unless a loader
  // refuses it. The archive case has no loader, yet its leading bytes P K 3 4, the ZIP signature,
  // keep it from being written.
  for (const Case& c : cases) {
    // Each case has its own .cfg name, so a file written by an earlier case can't pass for this
    // one's.
    std::string cfg = dir.file(std::string(c.name) + ".cfg");
    MediaDescriptor d{};
    if (c.expect) d.expected_sha256 = sha, d.expected_sha256_count = 1;
    d.rom_cfg_path = cfg.c_str();
    d.content_check = c.loader;
    MediaModel m;
    vui_media_init(&m, &d);
    vui_select_content_file(&m, dir.write(std::string(c.name) + ".nes", c.bytes).c_str());
    vui_save_rom_cfg(&m);
    EXPECT_EQ(read_text(cfg) != "<missing>", c.written) << c.name;
  }
}

TEST(RomCfg, ReadingTakesFirstLineOnly) {
  TempDir dir;
  std::string rom = dir.write("g.nes", {1, 2, 3});
  std::string sub = dir.mkdir("folder");
  struct Case {
    const char* name;
    // A std::string, since the last case carries a zero byte inside the text; its length is given
    // as 2 because a plain literal would end at that byte.
    std::string text;
    bool accepted;
  } cases[] = {
      {"lf", rom + "\n", true},
      {"crlf", rom + "\r\n", true},
      {"no_newline", rom, true},
      {"second_line_ignored", rom + "\n/nonexistent\n", true},
      {"trailing_blank_not_cut", rom + " \n", false},
      {"empty", "", false},
      {"names_missing_file", dir.file("nope.nes") + "\n", false},
      {"names_a_folder", sub + "\n", false},
      {"nul_inside", rom + std::string("\0x", 2), true},
  };
  for (const Case& c : cases) {
    std::string cfg = dir.write_text(std::string(c.name) + ".cfg", c.text);
    // The preset text makes a reader that returns 1 without filling the buffer fail the comparison
    // below.
    char buf[VUI_PATH_FIELD] = "unchanged";
    EXPECT_EQ(vui_read_path_file(cfg.c_str(), buf, sizeof buf), c.accepted ? 1 : 0) << c.name;
    if (c.accepted) {
      EXPECT_STREQ(buf, rom.c_str()) << c.name;
    }
  }
}

TEST(RomCfg, WriterRemovesFileForEmptyValue) {
  TempDir dir;
  vui_write_path_file(dir.path.c_str(), "bios.cfg", "/x/bios.rom");
  EXPECT_EQ(read_text(dir.file("bios.cfg")), "/x/bios.rom\n");
  // The folder is given with a trailing slash this time, and must still lead to the file written
  // without one.
  vui_write_path_file((dir.path + "/").c_str(), "bios.cfg", "");
  EXPECT_EQ(read_text(dir.file("bios.cfg")), "<missing>");
}

TEST(PersistMedia, WritesPathFilesAndNotifiesGame) {
  TempDir dir;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.path.c_str()), 0);  // the working-folder copies land here
  std::string out_dir = dir.mkdir("out");
  std::string rom = dir.write("g.nes", {1, 2});
  std::string bios = dir.write("bios.rom", {3});
  struct Seen {
    int calls = 0;
    std::string content, bios;
  } seen;
  MediaDescriptor d{};
  d.bios_used = true;
  // A lambda without captures converts to a plain function pointer, so its results travel through
  // the user pointer to seen.
  d.persist_media_paths = [](void* user, const char* c, const char* b, int) {
    Seen* s = static_cast<Seen*>(user);
    s->calls++, s->content = c, s->bios = b;
  };
  d.persist_media_paths_user = &seen;
  MediaModel m;
  vui_media_init(&m, &d);
  // The field holds the path of a built file, and the copies are expected in that file's folder:
  // out/game.bin leads to out/rom.cfg.
  snprintf(m.build_output_dir, sizeof m.build_output_dir, "%s/game.bin", out_dir.c_str());
  vui_select_content_file(&m, rom.c_str());
  vui_set_bios_path(&m, bios.c_str());  // commits the choice
  for (const std::string& folder : {dir.path, out_dir}) {
    EXPECT_EQ(read_text(folder + "/rom.cfg"), rom + "\n") << folder;
    EXPECT_EQ(read_text(folder + "/disc.cfg"), rom + "\n") << folder;
    EXPECT_NE(read_text(folder + "/bios.cfg"), "<missing>") << folder;
  }
  // One call after two setters: selecting the content alone commits nothing, setting the BIOS
  // does.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.content, rom);
  // Clearing the BIOS removes bios.cfg at the commit.
  vui_set_bios_path(&m, "");
  EXPECT_EQ(read_text(dir.file("bios.cfg")), "<missing>");
  EXPECT_EQ(read_text(out_dir + "/bios.cfg"), "<missing>");
  EXPECT_EQ(seen.bios, "");
  // A host that persists the paths itself gets no files written.
  TempDir other;
  ASSERT_EQ(chdir(other.path.c_str()), 0);
  // The model isn't initialised again; the changed descriptor has to take effect through the
  // pointer it was given earlier.
  d.host_persists_media_paths = true;
  m.build_output_dir[0] = 0;
  vui_persist_media_choice(&m);
  EXPECT_EQ(read_text(other.file("rom.cfg")), "<missing>");
  // Three commits so far: BIOS set, BIOS cleared, and this one. The game is still notified when no
  // files are written.
  EXPECT_EQ(seen.calls, 3);
  ASSERT_EQ(chdir(cwd), 0);
  // The commit also wrote copies beside the test program; take them away.
  char program[1024];
  if (vui_program_folder(program, sizeof program))
    for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"}) vui_write_path_file(program, name, "");
}
