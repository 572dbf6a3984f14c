#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "window/launcher_gate.h"
#include "window/window.h"
#include "tests/support/temp_folder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace startup_test {

namespace {

struct LauncherCall {
  int calls = 0;
  int result = 0;
  std::string settings_path;
  int disk_program = -1;
  const char* new_rom = nullptr;
  int scale_written = 0;
} launcher;

int launcher_double(GameSettings* s, const char* path, const GameExtensionHook*, const char** rom, int disk,
                    const FdsBiosSources*, const ModsHook*) {
  launcher.calls++;
  launcher.settings_path = path;
  launcher.disk_program = disk;
  if (launcher.scale_written) s->WindowScale = launcher.scale_written;
  if (launcher.new_rom) *rom = launcher.new_rom;
  return launcher.result;
}

std::string get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct StartupTest : ::testing::Test {
  std::string dir, config;
  void SetUp() override {
    dir = test_temp_dir("startup");
    config = dir + "/config.ini";
    launcher = LauncherCall{};
    win_launcher_entry = launcher_double;
    win_reset_options();
    win_parse_option("--config", config.c_str());
    unsetenv("KESTRUNE_NO_LAUNCHER");
  }
  void TearDown() override {
    win_launcher_entry = vui_enter_launcher_from_game;
    unsetenv("KESTRUNE_NO_LAUNCHER");
  }
  int prepare(const char** rom) {
    uint16_t features = 0;
    const char* bios = nullptr;
    return win_prepare(rom, nullptr, &features, &bios);
  }
};

TEST_F(StartupTest, LauncherGateFollowsTheEnvironmentAndTheSetting) {
  struct Case {
    const char* env;  // null: unset
    int skip_setting;
    bool opens;
  } cases[] = {{nullptr, 0, true}, {"", 0, true},   {"0", 0, true},   {"0x10", 0, true},
               {"1", 0, false},    {"yes", 0, false}, {nullptr, 1, false}, {"0", 1, false}};
  for (const Case& c : cases) {
    launcher.calls = 0;
    if (c.env) setenv("KESTRUNE_NO_LAUNCHER", c.env, 1);
    else unsetenv("KESTRUNE_NO_LAUNCHER");
    std::ofstream(config) << "[Launcher]\nSkipLauncher = " << c.skip_setting << "\n";
    const char* rom = "game.nes";
    EXPECT_EQ(prepare(&rom), 0);
    EXPECT_EQ(launcher.calls, c.opens ? 1 : 0) << (c.env ? c.env : "(unset)") << " " << c.skip_setting;
  }
  // --launcher opens it in spite of both, once.
  setenv("KESTRUNE_NO_LAUNCHER", "1", 1);
  launcher.calls = 0;
  win_parse_option("--launcher", "");
  const char* rom = "game.nes";
  prepare(&rom);
  prepare(&rom);
  EXPECT_EQ(launcher.calls, 1);
}

TEST_F(StartupTest, LauncherOutcomesAndSettingsSavedWhatever) {
  struct Case {
    int result;
    int want;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}};
  for (const Case& c : cases) {
    launcher.result = c.result;
    launcher.scale_written = 6;
    launcher.new_rom = "chosen.nes";
    unlink(config.c_str());
    const char* rom = "game.nes";
    EXPECT_EQ(prepare(&rom), c.want);
    EXPECT_EQ(launcher.settings_path, config);
    EXPECT_EQ(launcher.disk_program, 0);
    EXPECT_NE(get(config).find("WindowScale = 6\n"), std::string::npos) << c.result;
    if (c.result == 0) {
      EXPECT_STREQ(rom, "chosen.nes");
    }
  }
}

TEST_F(StartupTest, MissingConfigIsCreatedUnreadableOneIsLeftAlone) {
  setenv("KESTRUNE_NO_LAUNCHER", "1", 1);
  const char* rom = "game.nes";
  ASSERT_EQ(prepare(&rom), 0);
  EXPECT_NE(get(config).find("[Display]\nWindowScale = 3\n"), std::string::npos);

  // A config.ini that exists but cannot be read (here a folder) is neither
  // replaced by the defaults nor by the end-of-run save.
  std::string odd = dir + "/odd.ini";
  mkdir(odd.c_str(), 0700);
  win_reset_options();
  win_parse_option("--config", odd.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(prepare(&rom), 0);
  win_save_settings();
  std::string err = testing::internal::GetCapturedStderr();
  struct stat st;
  ASSERT_EQ(stat(odd.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(err.find("cannot read the settings file " + odd), std::string::npos) << err;
  EXPECT_EQ(win_settings.WindowScale, 3);
}

// --no-save: the settings file is read, and changed in memory, but never
// written: not at start, not after the launcher, not at the end of the run.
TEST_F(StartupTest, NoSaveLeavesTheSettingsFileAsItIs) {
  const std::string odd = std::string("# mine\n[display]\nwindowscale=2\n") + std::string(1500, 'x') + "\n" +
                          std::string("[Audio]\nVolume = 9\0x\n", 21) + "[KeyMap]\nJump = Space";
  struct Case {
    const char* name;
    bool exists;
    bool launcher_shown;
  } cases[] = {{"existing file, launcher skipped", true, false},
               {"existing file, launcher shown and changing the scale", true, true},
               {"no file at all", false, false}};
  for (const Case& c : cases) {
    win_reset_options();
    win_parse_option("--config", config.c_str());
    win_parse_option("--no-save", "");
    unlink(config.c_str());
    if (c.exists) std::ofstream(config, std::ios::binary) << odd;
    if (c.launcher_shown) unsetenv("KESTRUNE_NO_LAUNCHER");
    else setenv("KESTRUNE_NO_LAUNCHER", "1", 1);
    launcher.scale_written = 6;
    testing::internal::CaptureStderr();
    const char* rom = "game.nes";
    EXPECT_EQ(prepare(&rom), 0) << c.name;
    win_settings.Volume = 12;  // as the menu or a shortcut would
    win_save_settings();
    testing::internal::GetCapturedStderr();
    if (c.exists) {
      EXPECT_EQ(get(config), odd) << c.name;
      EXPECT_EQ(win_settings.WindowScale, c.launcher_shown ? 6 : 2) << c.name;
    } else {
      EXPECT_FALSE(plat_path_exists(config.c_str())) << c.name;
    }
  }
  // Without the option the same save does write.
  win_options.no_save = false;
  std::ofstream(config, std::ios::binary) << odd;
  win_save_settings();
  EXPECT_NE(get(config), odd);
}

TEST_F(StartupTest, OutputsAndOptions) {
  setenv("KESTRUNE_NO_LAUNCHER", "1", 1);
  std::ofstream(config) << "[FDS]\nAutoSwap = on\nFastLoad = off\nBios = /x/bios.rom\n";
  const char* rom = "game.nes";
  uint16_t features = 0;
  const char* bios = nullptr;
  ASSERT_EQ(win_prepare(&rom, nullptr, &features, &bios), 0);
  EXPECT_EQ(features, 0x0001);
  EXPECT_STREQ(bios, "/x/bios.rom");

  win_parse_option("--exit-after", "600");
  win_parse_option("--tcp", "8123x");
  win_parse_option("--hidden", "ignored");
  win_parse_option("--frames", "5");
  EXPECT_EQ(win_options.exit_after, 600);
  EXPECT_EQ(win_options.tcp_port, 8123);
  EXPECT_TRUE(win_options.hidden);
  EXPECT_FALSE(win_options.uncapped);

  // Hidden, or a dummy video driver: the box stays shut.
  EXPECT_FALSE(win_error_box("Cannot start game", "text"));
  win_options.hidden = false;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_FALSE(win_error_box("Cannot start game", "text"));
}

TEST_F(StartupTest, ZapperKeysComeFromKeybindsWhenConfigLacksThem) {
  setenv("KESTRUNE_NO_LAUNCHER", "1", 1);
  std::string keybinds = plat_executable_dir() + "/keybinds.ini";
  std::ofstream(keybinds) << "[zapper]\nmouse = false\ncrosshair = off\n[Keys]\nWindowScale = 7\n";
  std::ofstream(config) << "[Zapper]\nCrosshair = 1\n";
  const char* rom = "game.nes";
  prepare(&rom);
  unlink(keybinds.c_str());
  EXPECT_EQ(win_settings.ZapperMouse, 0);
  EXPECT_EQ(win_settings.ZapperCrosshair, 1);
  EXPECT_EQ(win_settings.WindowScale, 3);
}

}  // namespace

}  // namespace startup_test
