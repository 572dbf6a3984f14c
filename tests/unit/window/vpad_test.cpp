/*
 * Tests how the window layer reads pad scripts and derives names: screenshot numbers, window
 * titles and state slot paths. The script tests write real files, because the loader takes a path
 * and reports errors on stderr. The loaded steps, the ROM path and the list of run inputs are
 * global, so the state path tests put back what they set.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "window/window.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace vpad_test {

namespace {

std::string temp_dir() {
  return test_temp_dir("vpad");
}

std::string write_script(const std::string& text) {
  // Every script reuses this one path, so a new text replaces the last.
  std::string path = temp_dir() + "/pad.txt";
  // Binary mode keeps CRLF and NUL bytes as given, and the temporary stream closes at the end of
  // this statement, before the loader opens the file.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(VirtualPadScript, StepsInFileOrder) {
  std::string path = write_script(
      "# comment\n\n  120 a b\n180 -\n60 lefty-\n200 x - start\n210\n250 leftshoulder+rightshoulder\r\n");
  ASSERT_TRUE(win_load_virtual_pad_script(path.c_str()));
  ASSERT_EQ(win_virtual_pad_step_count(), 6);
  const VirtualPadStep* s = win_virtual_pad_steps();
  // Frame 60 stays after 180, as steps are not sorted. In "200 x - start" nothing after the lone
  // dash counts, which leaves 0x4, and a bare "210" releases everything.
  struct Want {
    int frame;
    uint32_t buttons;
    int16_t left_y;
  } want[] = {{120, 0x3, 0}, {180, 0, 0}, {60, 0, -32768}, {200, 0x4, 0}, {210, 0, 0}, {250, 0x600, 0}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(s[i].frame, want[i].frame) << i;
    EXPECT_EQ(s[i].buttons, want[i].buttons) << i;
    EXPECT_EQ(s[i].axes[1], want[i].left_y) << i;
  }
}

TEST(VirtualPadScript, RefusalsSayWhy) {
  struct Case {
    // A std::string can carry the NUL of the last case. Its length of 12 is passed because
    // construction from the literal alone would stop after 9 characters.
    std::string text;
    std::string message;  // after the path
  } cases[] = {
      {"10 a\n20 jump\n", ": unknown controller input jump\n"},
      {"10 a\n20 " + std::string(300, 'a') + "\n", ":2: line longer than 255 characters\n"},
      {"10 a\n99999999999999999999 b\n", ":2: frame number out of range\n"},
      {"2147483648 b\n", ":1: frame number out of range\n"},
      // Not a script at all: text without frames, a binary file.
      {"10 a\ntext without frame\n", ":2: no frame number: text without frame\n"},
      {"10a b\n", ":1: no frame number: 10a b\n"},
      {std::string("10 a\n20 b\0\x7f\n", 12), ":2: NUL byte in a line\n"},
  };
  for (const Case& c : cases) {
    std::string path = write_script(c.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(win_load_virtual_pad_script(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + c.message);
    // Most cases open with a valid "10 a", so a zero count shows that a refused script leaves no
    // partial steps behind.
    EXPECT_EQ(win_virtual_pad_step_count(), 0);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(win_load_virtual_pad_script("/nonexistent/pad.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read /nonexistent/pad.txt\n");
}

TEST(Screenshots, NumberingContinuesAfterTheHighestPresent) {
  std::string dir = temp_dir();
  EXPECT_EQ(win_next_screenshot_number(dir.c_str()), 0);
  // The highest match is 7, so the next is 8 and the gaps stay unfilled. Counting the .bak file
  // would give 13, and the foreign prefix 100.
  for (const char* name : {"dud_shot_0000.png", "dud_shot_0007.png", "dud_shot_0003.png", "dud_shot_12.png.bak",
                           "other_0099.png"})
    std::ofstream(dir + "/" + name) << "x";
  EXPECT_EQ(win_next_screenshot_number(dir.c_str()), 8);
}

TEST(WindowTitle, FileNameWithoutFolderAndExtension) {
  struct Case {
    const char* text;
    const char* title;
  } cases[] = {{"roms/Game.rev.nes", "Game.rev"}, {"C:\\g\\x.nes", "x"}, {"kestrune_demo", "kestrune_demo"},
               {"name.v2", "name.v2"},            {"dir/.hidden", ".hidden"}};
  for (const Case& c : cases) {
    char out[256];
    win_title_from(c.text, out, sizeof out);
    EXPECT_STREQ(out, c.title) << c.text;
  }
}

TEST(StatePath, RomStemInTheSavesFolder) {
  win_set_rom_path("roms/Game.rev.nes");
  char path[1024];
  win_state_path(path, sizeof path);
  std::string p = path;
  EXPECT_NE(p.find("/saves/Game.rev.cycstate"), std::string::npos) << p;
  // Null brings back the fallback stem "game", and also clears the global path for later tests.
  win_set_rom_path(nullptr);
  win_state_path(path, sizeof path);
  EXPECT_NE(std::string(path).find("/saves/game.cycstate"), std::string::npos) << path;
}

// The state slot the hotkey and the menu write is refused while it is one of
// the run's inputs (here a state the run was given), and left as it was.
TEST(StatePath, TheSlotIsNotWrittenWhileItIsAnInputOfTheRun) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  cpu_power_on_machine(0);
  win_set_rom_path("slot_guard.nes");
  char path[1024], msg[256];
  win_state_path(path, sizeof path);
  // Five bytes that are no saved state, so any write to the slot would show.
  ASSERT_TRUE(plat_write_file_atomic(path, "given", 5, msg, sizeof msg)) << msg;
  plat_run_inputs.files.clear();
  plat_run_input_add("the loaded state", path);
  EXPECT_FALSE(win_save_state_hotkey());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat_read_file(path, &bytes, msg, sizeof msg)) << msg;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "given");
  // Only the input list changes here, which ties the earlier refusal to it.
  plat_run_inputs.files.clear();
  EXPECT_TRUE(win_save_state_hotkey()) << "a slot that is no input is written";
  ASSERT_TRUE(plat_read_file(path, &bytes, msg, sizeof msg)) << msg;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "CYCSTATE");
  // The slot lies in the saves folder, not the test's temporary one, so it is removed by hand.
  plat_remove_file(path);
  win_set_rom_path(nullptr);
}

}  // namespace

}  // namespace vpad_test
