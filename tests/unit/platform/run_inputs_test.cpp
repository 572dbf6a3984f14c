// The one check every writer asks: is this output one of the run's inputs?
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "tests/support/temp_folder.h"

namespace run_inputs_test {

namespace {

void write(const std::string& path, const char* text) {
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), text, strlen(text), msg, sizeof msg)) << msg;
}

struct RunInputs : ::testing::Test {
  std::string dir;
  int save_id = -1;
  void SetUp() override {
    plat_run_inputs.files.clear();
    dir = test_temp_dir("inputs");
    write(dir + "/game.nes", "rom");
    write(dir + "/input.txt", "10 A");
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(link((dir + "/game.nes").c_str(), (dir + "/hard.nes").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/game.nes").c_str(), (dir + "/soft.nes").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/sublink").c_str()), 0);
    plat_run_input_add("the ROM image", (dir + "/game.nes").c_str());
    // Spelled through "..": the resolved path is what counts.
    plat_run_input_add("the input schedule", (dir + "/sub/../input.txt").c_str());
    // A battery save that does not exist yet.
    save_id = plat_run_input_add("the battery save", (dir + "/sub/game.sav").c_str());
  }
  void TearDown() override { plat_run_inputs.files.clear(); }
};

TEST_F(RunInputs, AnOutputNamingAnInputIsRefusedByIdentityOrResolvedPath) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  struct Case {
    std::string output;
    int own;
    const char* input;  // the input named in the refusal; null: allowed
  } cases[] = {
      {dir + "/game.nes", -1, "the ROM image"},
      {dir + "/./sub/../game.nes", -1, "the ROM image"},  // another spelling
      {dir + "/hard.nes", -1, "the ROM image"},           // a hard link is the same file
      {dir + "/soft.nes", -1, "the ROM image"},           // a link is followed
      {dir + "/input.txt", -1, "the input schedule"},
      {dir + "/sub/game.sav", -1, "the battery save"},      // not there yet: by resolved path
      {dir + "/sublink/game.sav", -1, "the battery save"},  // through a linked folder
      {exe, -1, "the program"},                             // the running program's own file
      {dir + "/sub/game.sav", save_id, nullptr},            // the save rewrites itself
      {dir + "/other.png", -1, nullptr},
      {dir + "/sub/other.png", -1, nullptr},
      {dir + "/missing/game.nes", -1, nullptr},  // a folder that does not exist: the write will say so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    char msg[2048];
    const bool allowed = plat_output_allowed("--screenshot", c.output.c_str(), nullptr, c.own, msg, sizeof msg);
    EXPECT_EQ(allowed, c.input == nullptr) << msg;
    if (c.input) {
      // One line naming both: the output as given and the input with its path.
      EXPECT_EQ(std::string(msg).rfind("--screenshot " + c.output + " is " + c.input + " ", 0), 0u) << msg;
      EXPECT_EQ(std::string(msg).find('\n'), std::string::npos);
    } else {
      EXPECT_STREQ(msg, "");
    }
  }
}

TEST_F(RunInputs, AnInputReplacedDuringTheRunIsStillRefusedAndTheShownNameIsTheUsers) {
  // A settings file rewritten through a temporary is a new file at the same path.
  const std::string config = dir + "/config.ini";
  write(config, "[Video]\n");
  const int id = plat_run_input_add("the settings file", config.c_str());
  EXPECT_EQ(plat_run_input_add("the settings file", config.c_str()), id) << "added twice";
  write(config, "[Video]\nScale=2\n");
  char msg[2048];
  EXPECT_FALSE(plat_output_allowed("screenshot", config.c_str(), "config.ini", -1, msg, sizeof msg));
  EXPECT_EQ(std::string(msg).rfind("screenshot config.ini is the settings file " + config + ";", 0), 0u) << msg;
  EXPECT_TRUE(plat_output_allowed("the settings file", config.c_str(), nullptr, id, msg, sizeof msg)) << msg;
}

}  // namespace

}  // namespace run_inputs_test
