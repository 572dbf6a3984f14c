#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
      // A byte-order mark before the first header is not part of its text.
      {"\xEF\xBB\xBF[Display]\nWindowScale = 5\n", &GameSettings::WindowScale, 5, ""},
      {"\xEF\xBB\xBF# settings\n[Audio]\nVolume = 7\n", &GameSettings::Volume, 7, ""},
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
    const char* after_header;  // the section header the kept line must follow; "": the file's first line
    std::string kept;
  } cases[] = {
      {"overlong, in [Display]", "[Display]\n" + longline + "\nWindowScale = 4\n", "[Display]\n", longline},
      {"NUL, in [Audio] spelt in lower case", "[audio]\n" + nul_line + "\r\n", "[audio]\n", nul_line + "\r"},
      {"overlong, before any header", top_long + "\n[Display]\n", "", top_long},
      {"overlong, in the shortcut rows", "[Keyboard.SHORTCUTS]\n" + longline + "\n", "[Keyboard.SHORTCUTS]\n",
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
      const size_t at = ("\n" + text).find("\n" + c.kept + "\n");
      ASSERT_NE(at, std::string::npos) << c.name << " round " << round;
      EXPECT_EQ(("\n" + text).find("\n" + c.kept + "\n", at + 1), std::string::npos) << c.name;
      if (!*c.after_header) {
        EXPECT_EQ(at, 0u) << c.name;
        continue;
      }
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

// `text` with the first `from` replaced by `to`; `from` must be there.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A hand-edited file read, changed in one key and saved: the saved file is
// the old one with that key's value changed, and whatever the writer had to
// add, and nothing else. Saving again changes nothing, and reading the file
// back gives the saved record.
TEST(ConfigWrite, HandEditsSurviveASave) {
  const std::string d = kDefaultsFile;
  const std::string six = with(d, "WindowScale = 3\n", "WindowScale = 6\n");  // the save of an untouched file
  const std::string long_header = "[" + std::string(1100, 'h') + "]";
  std::string no_break_at_end = d + "Camera = far";
  const std::string skipped = "Note = " + std::string(1100, 'n');  // overlong: the reader skips it
  struct Case {
    const char* name;
    std::string old_file;
    std::string want;
  } cases[] = {
      {"a line without '=' in a known section", with(d, "[Display]\n", "[Display]\nthis line is junk\n"),
       with(six, "[Display]\n", "[Display]\nthis line is junk\n")},
      {"keys a known section does not have",
       with(d, "Player2Deadzone = 30\n", "Player2Deadzone = 30\nPlayer3Source = 2\nplayer1Source = 0\nBass = +3 dB\n"),
       with(six, "Player2Deadzone = 30\n", "Player2Deadzone = 30\nPlayer3Source = 2\nplayer1Source = 0\nBass = +3 dB\n")},
      {"a key under an overlong section header", with(d, "[Audio]\n", long_header + "\nCustom = 1\n[Audio]\n"),
       with(six, "[Audio]\n", long_header + "\nCustom = 1\n[Audio]\n")},
      {"a byte-order mark before the first header", "\xEF\xBB\xBF" + d.substr(d.find("[Display]")),
       "\xEF\xBB\xBF" + six.substr(six.find("[Display]"))},
      {"comments and blank lines", with(d, "[Audio]\n", "\n; my sound\n[Audio]\n  # louder at night\n"),
       with(six, "[Audio]\n", "\n; my sound\n[Audio]\n  # louder at night\n")},
      {"a key before any header", "Owner = Ada\n" + d, "Owner = Ada\n" + six},
      {"a foreign section between known ones", with(d, "[Launcher]\n", "[KeyMap]\nJump = Space\n[Launcher]\n"),
       with(six, "[Launcher]\n", "[KeyMap]\nJump = Space\n[Launcher]\n")},
      {"a section the reader takes for foreign", with(d, "[Game]\n", "[keyboard.player1]\na = Q\n[Game]\n"),
       with(six, "[Game]\n", "[keyboard.player1]\na = Q\n[Game]\n")},
      {"[Game] keys the game does not know", d + "Camera = far\n", six + "Camera = far\n"},
      {"no line break after the last line", no_break_at_end, six + "Camera = far\n"},
      {"the writer's keys spelt another way", with(d, "WindowScale = 3\n", "  windowscale=3\t\n"), six},
      {"a repeated key", with(d, "VSync = 0\n", "VSync = 0\nWindowScale = 2\n"),
       with(six, "VSync = 0\n", "VSync = 0\nWindowScale = 6\n")},
      {"a missing key, after its section's last key",
       with(d, "Volume = 100\n", "# end of the sound\n"), with(six, "Volume = 100\n", "Volume = 100\n# end of the sound\n")},
      {"a missing key, after a line the reader skipped at its section's end",
       with(d, "Volume = 100\n", skipped + "\n"), with(six, "Volume = 100\n", skipped + "\nVolume = 100\n")},
      {"a missing section, at the end", with(d, "[Launcher]\nSkipLauncher = 0\n", ""),
       with(six, "[Launcher]\nSkipLauncher = 0\n", "") + "[Launcher]\nSkipLauncher = 0\n"},
      {"CR LF line breaks, kept and followed", crlf(with(d, "VSync = 0\n", "")),
       crlf(with(with(six, "VSync = 0\n", ""), "HdPackDir = \n", "HdPackDir = \nVSync = 0\n"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_dir() + "/config.ini";
    put(path, c.old_file);
    GameSettings s;
    config_set_defaults(&s);
    ASSERT_TRUE(config_read(&s, path.c_str(), nullptr, nullptr));
    s.WindowScale = 6;
    ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
    EXPECT_EQ(get(path), c.want);
    ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
    EXPECT_EQ(get(path), c.want) << "a second save";
    GameSettings back;
    config_set_defaults(&back);
    ASSERT_TRUE(config_read(&back, path.c_str(), nullptr, nullptr));
    EXPECT_EQ(memcmp(&s, &back, sizeof s), 0);
  }
  // A file the writer wrote is its own pattern: a save over it is a fresh file.
  const std::string path = temp_dir() + "/config.ini";
  GameSettings s;
  config_set_defaults(&s);
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  s.Volume = 40, s.FdsAutoSwap = 1;
  snprintf(s.PlayerName, sizeof s.PlayerName, "Ada");
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  const std::string over = get(path);
  const std::string fresh_path = temp_dir() + "/config.ini";
  ASSERT_TRUE(config_write(&s, fresh_path.c_str(), nullptr));
  EXPECT_EQ(over, get(fresh_path));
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

// The file a save would write byte for byte is not written again: same
// file (inode), same date. A save that changes something replaces it.
TEST(ConfigWrite, SameBytesAreNotWrittenAgain) {
  const std::string path = temp_dir() + "/config.ini";
  auto identity = [&](struct stat* st) { ASSERT_EQ(stat(path.c_str(), st), 0); };
  GameSettings s;
  config_set_defaults(&s);
  for (const std::string& old : {std::string(), with(kDefaultsFile, "[Audio]\n", "; mine\n[Audio]\n")}) {
    SCOPED_TRACE(old.empty() ? "a fresh file" : "a hand-edited file");
    if (old.empty()) ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
    else put(path, old);
    struct stat before, after;
    identity(&before);
    ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
    identity(&after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  struct stat before, after;
  identity(&before);
  s.Volume = 40;
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  identity(&after);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_NE(get(path).find("Volume = 40\n"), std::string::npos);
}

// A value the reader refuses is said with its line, and why where that is
// plain; a save keeps the player's line as written while the setting holds
// what the file gives, and says so when it has to replace it.
TEST(ConfigWrite, RefusedValueLineIsKeptAndItsReplacementSaid) {
  struct Case {
    const char* from;
    const char* line;
    const char* warning;
  } cases[] = {
      {"WindowScale = 3\n", "WindowScale = 3 ; mine",
       "F:4: WindowScale = 3 ; mine ignored: a comment needs a line of its own (the line stays as written)\n"},
      {"Volume = 100\n", "Volume = 80 # quiet at night",
       "F:13: Volume = 80 # quiet at night ignored: a comment needs a line of its own (the line stays as written)\n"},
      {"start = Return\n", "start = Return ; the big key",
       "F:38: start = Return ; the big key ignored: a comment needs a line of its own (the line stays as written)\n"},
      {"WindowScale = 3\n", "WindowScale = big", "F:4: cannot read WindowScale = big (kept the default)\n"},
      {"AutoSwap = default\n", "AutoSwap = #on", "F:30: cannot read AutoSwap = #on (kept the default)\n"},
  };
  const GameSettings defaults = read_text(kDefaultsFile).s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = with(kDefaultsFile, c.from, std::string(c.line) + "\n");
    ReadResult r = read_text(file);
    EXPECT_EQ(r.warnings, c.warning);
    EXPECT_EQ(memcmp(&r.s, &defaults, sizeof r.s), 0) << "the refused value is not taken";
    const std::string path = temp_dir() + "/config.ini";
    put(path, file);
    ASSERT_TRUE(config_write(&r.s, path.c_str(), nullptr));
    EXPECT_EQ(get(path), file);
  }
  // Changed in the menu, the setting is saved and the replaced line said.
  const std::string path = temp_dir() + "/config.ini";
  put(path, with(kDefaultsFile, "WindowScale = 3\n", "WindowScale = 3 ; mine\n"));
  GameSettings s;
  config_set_defaults(&s);
  ASSERT_TRUE(config_read(&s, path.c_str(), nullptr, nullptr));
  s.WindowScale = 4;
  char* buf = nullptr;
  size_t size = 0;
  FILE* warn = open_memstream(&buf, &size);
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr, warn));
  fclose(warn);
  EXPECT_EQ(std::string(buf), path + ":4: replaced WindowScale = 3 ; mine, which could not be read, by WindowScale = 4\n");
  free(buf);
  EXPECT_EQ(get(path), with(kDefaultsFile, "WindowScale = 3\n", "WindowScale = 4\n"));
}

TEST(ConfigWrite, ForeignSectionsAreCarriedOverVerbatim) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, std::string("[Display]\nWindowScale = 2\n[KeyMap]\n  Jump = Space ; kept as is\r\n\n[Audio]\nVolume = 5\n"
                        "[keyboard.player1]\na = Q"));
  GameSettings s;
  config_set_defaults(&s);
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  // Each foreign section stays where it was; the keys and sections the file
  // lacked follow its last line of their section, or its end.
  const std::string defaults(kDefaultsFile);
  const std::string want =
      defaults.substr(defaults.find("[Display]"), defaults.find("[Audio]") - defaults.find("[Display]")) +
      "[KeyMap]\n  Jump = Space ; kept as is\r\n\n[Audio]\nVolume = 100\nEnabled = 1\n[keyboard.player1]\na = Q\n" +
      defaults.substr(defaults.find("[Input]"));
  EXPECT_EQ(get(path), want);
  // Writing again keeps exactly one copy.
  ASSERT_TRUE(config_write(&s, path.c_str(), nullptr));
  EXPECT_EQ(get(path), want);
}

TEST(ConfigWrite, RefusesRatherThanDamages) {
  std::string dir = temp_dir();
  std::string path = dir + "/config.ini";
  put(path, "old");
  GameSettings s;
  config_set_defaults(&s);
  // A text with a line break would split the file into other keys.
  snprintf(s.HdPackDir, sizeof s.HdPackDir, "a\n[Launcher]\nSkipLauncher = 1");
  char reason[640];
  EXPECT_FALSE(config_write(&s, path.c_str(), nullptr, nullptr, reason, sizeof reason));
  EXPECT_STREQ(reason, "a setting holds a line break");
  EXPECT_EQ(get(path), "old");
  EXPECT_FALSE(config_refuse_line_breaks(&s, nullptr));
  EXPECT_STREQ(s.HdPackDir, "");
  EXPECT_TRUE(config_refuse_line_breaks(&s, nullptr));

  // The move cannot replace a folder: nothing changes, no temporary is left.
  std::string folder = dir + "/folder.ini";
  mkdir(folder.c_str(), 0700);
  EXPECT_FALSE(config_write(&s, folder.c_str(), nullptr, nullptr, reason, sizeof reason));
  EXPECT_EQ(std::string(reason), folder + " is a folder");
  EXPECT_NE(access((folder + ".tmp").c_str(), F_OK), 0);
  // A folder that does not exist: the system's own reason.
  EXPECT_FALSE(config_write(&s, (dir + "/none/config.ini").c_str(), nullptr, nullptr, reason, sizeof reason));
  EXPECT_STREQ(reason, "No such file or directory");
  EXPECT_FALSE(config_write(&s, "", nullptr));
}

// An old file that exists but cannot be read would lose its lines to a
// fresh file: the writer leaves it alone. Permissions do not stop root, so
// the cases that hold for every user come first.
TEST(ConfigWrite, UnreadableOldFileIsNotReplaced) {
  const std::string old_text = "[KeyMap]\nx = 1\n";
  struct Case {
    const char* name;
    bool (*make)(const std::string& path);  // true when it made an unreadable file
  };
  std::vector<Case> cases = {
      {"larger than the reader takes",
       [](const std::string& path) { return truncate(path.c_str(), off_t(CONFIG_FILE_SIZE_MAX + 1)) == 0; }},
      // A pipe is written straight through while a reader holds it open:
      // that reader must see nothing.
      {"a pipe another program reads",
       [](const std::string& path) { return unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0600) == 0; }},
  };
  if (geteuid() != 0)
    cases.push_back({"no read permission", [](const std::string& path) { return chmod(path.c_str(), 0) == 0; }});
  for (const Case& c : cases) {
    std::string path = temp_dir() + "/config.ini";
    put(path, old_text);
    ASSERT_TRUE(c.make(path)) << c.name;
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0) << c.name;
    const int pipe_reader = S_ISFIFO(before.st_mode) ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    GameSettings s;
    config_set_defaults(&s);
    EXPECT_FALSE(config_write(&s, path.c_str(), nullptr)) << c.name;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0) << c.name;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": the file was replaced";
    EXPECT_EQ(after.st_size, before.st_size) << c.name;
    if (pipe_reader >= 0) {
      char byte;
      EXPECT_LE(read(pipe_reader, &byte, 1), 0) << c.name << ": the settings went into the pipe";
      close(pipe_reader);
    } else {
      chmod(path.c_str(), 0600);
      std::ifstream in(path, std::ios::binary);
      std::string head(old_text.size(), '\0');
      in.read(head.data(), std::streamsize(head.size()));
      EXPECT_EQ(head, old_text) << c.name;
    }
  }
}

// A line break in any text field would write keys of its own into the file:
// each field is checked, by the writer and by the clean-up.
TEST(ConfigWrite, LineBreakInAnyTextFieldIsRefused) {
  struct Case {
    const char* key;
    char* (*field)(GameSettings*);
  } cases[] = {
      {"PlayerName", [](GameSettings* s) { return s->PlayerName; }},
      {"HdPackDir", [](GameSettings* s) { return s->HdPackDir; }},
      {"Bios", [](GameSettings* s) { return s->FdsBios; }},
      {"Player1Device", [](GameSettings* s) { return s->Bindings.Device[0]; }},
      {"Player2Device", [](GameSettings* s) { return s->Bindings.Device[1]; }},
  };
  const std::string path = temp_dir() + "/config.ini";
  for (const Case& c : cases) {
    for (const char* brk : {"\n", "\r"}) {
      SCOPED_TRACE(std::string(c.key) + (brk[0] == '\n' ? " LF" : " CR"));
      put(path, "old");
      GameSettings s;
      config_set_defaults(&s);
      snprintf(c.field(&s), 32, "x%s[Launcher]%sSkipLauncher = 1", brk, brk);
      EXPECT_FALSE(config_write(&s, path.c_str(), nullptr));
      EXPECT_EQ(get(path), "old");
      char* buf = nullptr;
      size_t size = 0;
      FILE* warn = open_memstream(&buf, &size);
      EXPECT_FALSE(config_refuse_line_breaks(&s, warn));
      fclose(warn);
      EXPECT_EQ(std::string(buf), std::string("the setting ") + c.key + " holds a line break; the value was refused\n");
      free(buf);
      EXPECT_STREQ(c.field(&s), "");
      GameSettings clean;
      config_set_defaults(&clean);
      snprintf(c.field(&clean), 32, "x%s[Launcher]%sSkipLauncher = 1", brk, brk);
      c.field(&clean)[0] = 0;
      EXPECT_EQ(memcmp(&s, &clean, sizeof s), 0) << "only the field with the break is cleared";
      EXPECT_TRUE(config_write(&s, path.c_str(), nullptr));
    }
  }
}

TEST(ConfigTrim, CutsBothEnds) {
  char t[] = " \t\v a b \r\n\f";
  EXPECT_STREQ(config_trim(t), "a b");
}

}  // namespace
