#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "window/input.h"
#include "window/settings.h"
#include "tests/support/temp_folder.h"

namespace {

std::string temp_dir() {
  return test_temp_dir("config");
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Reads `text` over the defaults; warnings are collected.
struct ReadResult {
  GameSettings s;
  std::string warnings;
};
ReadResult read_text(const std::string& text, const ConfigFileHooks* hooks = nullptr) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, text);
  ReadResult r;
  config_set_defaults(&r.s);
  char* buf = nullptr;
  size_t size = 0;
  FILE* warn = open_memstream(&buf, &size);
  EXPECT_TRUE(config_read(&r.s, path.c_str(), warn, hooks));
  fclose(warn);
  r.warnings = buf;
  free(buf);
  // Warnings carry the path; tests compare from the line number on.
  for (size_t at; (at = r.warnings.find(path)) != std::string::npos;) r.warnings.replace(at, path.size(), "F");
  return r;
}

const char kDefaultsFile[] =
    "# Kestrune cycle-backend settings: the launcher, the in-game menu and the\n"
    "# window write this file. Keys are SDL key and controller names.\n"
    "[Display]\nWindowScale = 3\nFullscreen = 0\nIntegerScale = 1\nLinearFilter = 0\nVSync = 0\n"
    "HdPackEnabled = 1\nHdPackDir = \n"
    "[Audio]\nEnabled = 1\nVolume = 100\n"
    "[Input]\nPlayer1Source = 1\nPlayer1Device = \nPlayer1Deadzone = 30\n"
    "Player2Source = 2\nPlayer2Device = \nPlayer2Deadzone = 30\n"
    "[Launcher]\nSkipLauncher = 0\n"
    "[Netplay]\nPlayerName = \n"
    "[Zapper]\nMouse = 1\nCrosshair = 1\n"
    "[FDS]\n# on, off, or default (the game's own setting)\nAutoSwap = default\nFastLoad = default\n"
    "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\nBios = \n"
    "[Keyboard.Player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n"
    "[Gamepad.Player1]\na = a\nb = x\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\n"
    "[Keyboard.Player2]\na = None\nb = None\nselect = None\nstart = None\nup = None\ndown = None\nleft = None\n"
    "right = None\n"
    "[Gamepad.Player2]\na = a\nb = x\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\n"
    "[Keyboard.Shortcuts]\ndisk = D\nmenu = Escape\nfast_forward = Tab\nscreenshot = F12\nfullscreen = F11\n"
    "save_state = F8\nload_state = F9\n"
    "[Gamepad.Shortcuts]\ndisk = leftshoulder\nmenu = rightshoulder\nfast_forward = righttrigger+\n"
    "screenshot = none\nfullscreen = none\nsave_state = none\nload_state = none\n"
    "[Game]\nViewMode = 0\n";

TEST(ConfigRead, ValuesAreClampedSwitchedAndReported) {
  struct Case {
    const char* text;
    int32_t GameSettings::*field;
    int32_t want;
    const char* warning;
  } cases[] = {
      {"[Display]\nWindowScale = 9\n", &GameSettings::WindowScale, 8, ""},
      {"[display]\nWindowScale = 12\n", &GameSettings::WindowScale, 8, ""},
      {"[Display]\nWindowScale = 0\n", &GameSettings::WindowScale, 1, ""},
      {"[Display]\nWindowScale = -3\n", &GameSettings::WindowScale, 1, ""},
      {"[Display]\n\nWindowScale = 2x\n", &GameSettings::WindowScale, 3,
       "F:3: cannot read WindowScale = 2x (kept the default)\n"},
      {"[Display]\nFullscreen = 5\n", &GameSettings::Fullscreen, 2, ""},
      {"[Display]\nVSync = 7\n", &GameSettings::VSync, 1, ""},
      {"[Display]\nIntegerScale = 0\n", &GameSettings::IntegerScale, 0, ""},
      {"[Audio]\nVolume = 150\n", &GameSettings::Volume, 100, ""},
      {"[Audio]\nVolume = -4\n", &GameSettings::Volume, 0, ""},
      {"[AUDIO]\n  enabled =  0  \n", &GameSettings::AudioEnabled, 0, ""},
      {"[Launcher]\nSkipLauncher = 2\n", &GameSettings::SkipLauncher, 1, ""},
      {"[Game]\nViewMode = 3\n", &GameSettings::ViewMode, 2, ""},
      {"[Zapper]\nMouse = off\n", &GameSettings::ZapperMouse, 0, ""},
      {"[Zapper]\nCrosshair = FALSE\n", &GameSettings::ZapperCrosshair, 0, ""},
      {"[Zapper]\nOther = maybe\n", &GameSettings::ZapperMouse, 1, "F:2: cannot read Other = maybe (kept the default)\n"},
      {"[Zapper]\nOther = 1\n", &GameSettings::ZapperMouse, 1, ""},
      // Comments, blank lines and keys before any section are skipped.
      {"WindowScale = 5\n; c\n# c\n[Display]\n", &GameSettings::WindowScale, 3, ""},
      {"[KeyMap]\nWindowScale = 5\n", &GameSettings::WindowScale, 3, ""},
      {"[Display]\r\nWindowScale = 4\r\n", &GameSettings::WindowScale, 4, ""},
  };
  for (const Case& c : cases) {
    ReadResult r = read_text(c.text);
    EXPECT_EQ(r.s.*c.field, c.want) << c.text;
    EXPECT_EQ(r.warnings, c.warning) << c.text;
  }
}

TEST(ConfigRead, SectionsBindingsAndDiskSwitches) {
  ReadResult r = read_text(
      "[Input]\nPlayer2Source = 9\nplayer1Deadzone = 50\nPlayer1DEADZONE = 120\nPlayer2Device = abc\n"
      "[keyboard.player1]\na = Q\n"
      "[Keyboard.Player3]\na = Q\n"
      "[Keyboard.Player1x]\na = Q\n"
      "[Keyboard.SHORTCUTS]\nmenu = Esc\nDISK = ENTER\n"
      "[Gamepad.Player2]\nB = leftshoulder+rightshoulder\nstart = jump\n"
      "[FDS]\nAutoSwap =\nFastLoad = yes\nBios = /b/ios.rom\n"
      "[Zapper]\nMouse = 0\n");
  EXPECT_EQ(r.s.Bindings.Source[1], 2);
  EXPECT_EQ(r.s.Bindings.Deadzone[0], 100);  // "player1" is not a Player key
  EXPECT_STREQ(r.s.Bindings.Device[1], "abc");
  EXPECT_EQ(r.s.Bindings.Buttons[0][0].Key, 29);  // unknown sections left Z alone
  EXPECT_EQ(r.s.Bindings.Shortcuts[SHORTCUT_MENU].Key, 41);
  EXPECT_EQ(r.s.Bindings.Shortcuts[SHORTCUT_DISK].Key, 40);
  EXPECT_EQ(r.s.Bindings.Buttons[1][1].Pad, 2536);
  EXPECT_EQ(r.s.Bindings.Buttons[1][3].Pad, 7);
  EXPECT_EQ(r.s.FdsAutoSwap, -1);
  EXPECT_EQ(r.s.FdsFastLoad, -1);
  EXPECT_STREQ(r.s.FdsBios, "/b/ios.rom");
  EXPECT_EQ(r.s.ZapperMouse, 0);
  EXPECT_EQ(r.s.ZapperKeysSeen, 1u);
  EXPECT_EQ(r.warnings,
            "F:17: cannot read start = jump (kept the default)\n"
            "F:20: cannot read FastLoad = yes (kept the default)\n");
}

TEST(ConfigRead, OverlongLineIsRefusedWholeNotSplit) {
  // Split after 1,023 characters, the tail would read as "VSync = 1".
  std::string longline = "HdPackDir = " + std::string(1011, 'd') + "VSync = 1\n";
  ReadResult r = read_text("[Display]\n" + longline + "WindowScale = 2\n");
  EXPECT_EQ(r.s.VSync, 0);
  EXPECT_STREQ(r.s.HdPackDir, "");
  EXPECT_EQ(r.s.WindowScale, 2);
  EXPECT_EQ(r.warnings, "F:2: line longer than 1023 characters ignored\n");
  // 1,023 characters exactly is still a line.
  r = read_text("[Display]\nHdPackDir = " + std::string(1011, 'e') + "\n");
  EXPECT_EQ(strlen(r.s.HdPackDir), 511u);
  EXPECT_EQ(r.warnings, "");
}

TEST(ConfigRead, LineHoldingANulByteIsSkippedWithAWarning) {
  // Cut at the NUL, the line would read as "WindowScale = 5".
  ReadResult r = read_text(std::string("[Display]\nWindowScale = 5\0junk\nVSync = 1\n", 40));
  EXPECT_EQ(r.s.WindowScale, 3);
  EXPECT_EQ(r.s.VSync, 1);
  EXPECT_EQ(r.warnings, "F:2: line holding a NUL byte ignored\n");
}

// Lines the reader skips are not the writer's to drop: each one comes back
// verbatim, in its own section, save after save.
TEST(ConfigWrite, LinesTheReaderSkipsSurviveASave) {
  const std::string longline = "HdPackDir = " + std::string(1100, 'd');
  const std::string nul_line("Volume = 7\0tail", 16);
  const std::string top_long = "# " + std::string(1500, 'c');
  struct Case {
    const char* name;
    std::string old_file;
    const char* after_header;  // the section header the kept line must follow
    std::string kept;
  } cases[] = {
      {"overlong, in [Display]", "[Display]\n" + longline + "\nWindowScale = 4\n", "[Display]\n", longline},
      {"NUL, in [Audio] spelt in lower case", "[audio]\n" + nul_line + "\r\n", "[Audio]\n", nul_line + "\r"},
      {"overlong, before any header", top_long + "\n[Display]\n", "# window write this file.", top_long},
      {"overlong, in the shortcut rows", "[Keyboard.SHORTCUTS]\n" + longline + "\n", "[Keyboard.Shortcuts]\n",
       longline},
  };
  for (const Case& c : cases) {
    std::string path = temp_dir() + "/config.ini";
    put(path, c.old_file);
    GameSettings s;
    config_set_defaults(&s);
    ASSERT_TRUE(config_read(&s, path.c_str(), nullptr, nullptr)) << c.name;
    s.WindowScale = 6;  // a change to save
    for (int round = 0; round < 2; round++) {
      ASSERT_TRUE(config_write(&s, path.c_str(), nullptr)) << c.name;
      const std::string text = get(path);
      EXPECT_NE(text.find("WindowScale = 6\n"), std::string::npos) << c.name;
      // Exactly once, as a whole line, inside its section: after that
      // section's header and before the next one.
      const size_t at = text.find("\n" + c.kept + "\n");
      ASSERT_NE(at, std::string::npos) << c.name << " round " << round;
      EXPECT_EQ(text.find("\n" + c.kept + "\n", at + 1), std::string::npos) << c.name;
      const size_t header = text.find(c.after_header);
      ASSERT_NE(header, std::string::npos) << c.name;
      EXPECT_LT(header, at) << c.name;
      const size_t next_header = text.find("\n[", header + 1);
      EXPECT_LT(at, next_header) << c.name << "\n" << text.substr(0, 400);
    }
    // And the record read back is what was saved: the kept line changes nothing.
    GameSettings back;
    config_set_defaults(&back);
    ASSERT_TRUE(config_read(&back, path.c_str(), nullptr, nullptr));
    EXPECT_EQ(back.WindowScale, 6) << c.name;
    EXPECT_EQ(back.Volume, 100) << c.name;
  }
}

std::string seen_key, seen_value;
void remember_key(void*, const char* k, const char* v) { seen_key = k, seen_value = v; }

TEST(ConfigRead, UnknownGameKeysGoToTheHooksOnly) {
  ConfigFileHooks hooks{nullptr, remember_key, nullptr};
  read_text("[Game]\nCamera = far\n", &hooks);
  EXPECT_EQ(seen_key, "Camera");
  EXPECT_EQ(seen_value, "far");
  GameSettings s;
  config_set_defaults(&s);
  EXPECT_FALSE(config_read(&s, "/nonexistent/config.ini", stderr, nullptr));
}

TEST(ConfigWrite, DefaultsAreWrittenByteForByteAndReadBack) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  GameSettings s;
  config_set_defaults(&s);
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  EXPECT_EQ(get(path), kDefaultsFile);
  EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0);

  // A changed record survives the round trip.
  s.WindowScale = 5, s.Volume = 40, s.FdsAutoSwap = 1, s.FdsFastLoad = 0;
  snprintf(s.PlayerName, sizeof s.PlayerName, "Ada");
  s.Bindings.Buttons[0][1].Pad = 1000 + 0x401;  // a + rightshoulder
  s.Bindings.Shortcuts[SHORTCUT_SCREENSHOT].Pad = 1000;  // an empty chord is written as none
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  EXPECT_NE(get(path).find("b = a+rightshoulder\n"), std::string::npos);
  EXPECT_NE(get(path).find("AutoSwap = on\nFastLoad = off\n"), std::string::npos);
  GameSettings back;
  config_set_defaults(&back);
  ASSERT_TRUE(config_read(&back, path.c_str(), nullptr, nullptr));
  s.ZapperKeysSeen = 3;
  s.Bindings.Shortcuts[SHORTCUT_SCREENSHOT].Pad = 0;
  EXPECT_EQ(memcmp(&s, &back, sizeof s), 0);
}

TEST(ConfigWrite, ForeignSectionsAreCarriedOverVerbatim) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, std::string("[Display]\nWindowScale = 2\n[KeyMap]\n  Jump = Space ; kept as is\r\n\n[Audio]\nVolume = 5\n"
                        "[keyboard.player1]\na = Q"));
  GameSettings s;
  config_set_defaults(&s);
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  EXPECT_EQ(get(path), std::string(kDefaultsFile) + "[KeyMap]\n  Jump = Space ; kept as is\r\n\n[keyboard.player1]\na = Q\n");
  // Writing again keeps exactly one copy.
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  EXPECT_EQ(get(path), std::string(kDefaultsFile) + "[KeyMap]\n  Jump = Space ; kept as is\r\n\n[keyboard.player1]\na = Q\n");
}

TEST(ConfigWrite, RefusesRatherThanDamages) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, "old");
  GameSettings s;
  config_set_defaults(&s);
  // A text with a line break would split the file into other keys.
  snprintf(s.HdPackDir, sizeof s.HdPackDir, "a\n[Launcher]\nSkipLauncher = 1");
  EXPECT_FALSE(config_write(&s, path.c_str(), nullptr));
  EXPECT_EQ(get(path), "old");
  EXPECT_FALSE(config_refuse_line_breaks(&s, nullptr));
  EXPECT_STREQ(s.HdPackDir, "");
  EXPECT_TRUE(config_refuse_line_breaks(&s, nullptr));

  // The move cannot replace a folder: nothing changes, no temporary is left.
  std::string folder = dir + "/folder.ini";
  mkdir(folder.c_str(), 0700);
  EXPECT_FALSE(config_write(&s, folder.c_str(), nullptr));
  EXPECT_NE(access((folder + ".tmp").c_str(), F_OK), 0);
  EXPECT_FALSE(config_write(&s, "", nullptr));
}

TEST(ConfigWrite, UnreadableOldFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, "[KeyMap]\nx = 1\n");
  chmod(path.c_str(), 0);
  GameSettings s;
  config_set_defaults(&s);
  EXPECT_FALSE(config_write(&s, path.c_str(), nullptr));
  chmod(path.c_str(), 0600);
  EXPECT_EQ(get(path), "[KeyMap]\nx = 1\n");
}

TEST(ConfigTrim, CutsBothEnds) {
  char t[] = " \t\v a b \r\n\f";
  EXPECT_STREQ(config_trim(t), "a b");
}

}  // namespace
