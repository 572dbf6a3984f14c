// The diagnostics log with the switch on: the mods provider's commit and
// feature toggle leave their lines, enabled packages are listed with their
// enabled features, starting the plugins opens the log, and the frame-end
// heartbeat lands on frames 1, 300 and 600 only.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cpu.h"
#include "console/machine.h"
#include "console/ring.h"
#include "exec/mods_hook.h"
#include "exec/plugin_host.h"
#include "runner/diag.h"
#include "tests/support/temp_folder.h"

namespace {

struct Provider {
  int commit_result = 1;
  const char* error = nullptr;
  int commits = 0;
  int toggles = 0;
};
Provider provider;

int package_count(void*) { return 2; }
int package_entry(void*, int index, ModPackageEntry* out) {
  snprintf(out->id, sizeof out->id, "%s", index == 0 ? "pk.one" : "pk.two");
  snprintf(out->name, sizeof out->name, "%s", index == 0 ? "One" : "Two");
  snprintf(out->version, sizeof out->version, "1.%d", index);
  out->enabled = index == 0;
  return 1;
}
int feature_count(void*) { return 3; }
int feature_entry(void*, int index, ModFeatureEntry* out) {
  static const char* ids[] = {"fast", "slow", "loud"};
  snprintf(out->id, sizeof out->id, "%s", ids[index]);
  snprintf(out->package_id, sizeof out->package_id, "%s", index == 2 ? "pk.two" : "pk.one");
  out->enabled = index != 1;
  return 1;
}
int commit(void* user, const char*) {
  static_cast<Provider*>(user)->commits++;
  return static_cast<Provider*>(user)->commit_result;
}
const char* last_error(void* user) { return static_cast<Provider*>(user)->error; }
int enable_feature(void* user, const char*, const char*, int) {
  static_cast<Provider*>(user)->toggles++;
  return 7;
}

std::string read_log(const std::string& dir) {
  std::string text;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name);
      std::stringstream ss;
      ss << f.rdbuf();
      text += ss.str();
    }
    closedir(d);
  }
  return text;
}

struct DiagMods : ::testing::Test {
  std::string dir;
  ModsHook table{};
  void SetUp() override {
    dir = test_temp_dir("diag_mods");
    setenv("KESTRUNE_DIAGNOSTICS_DIR", dir.c_str(), 1);
    provider = Provider{};
    table.user = &provider;
    table.package_count = package_count;
    table.package_entry = package_entry;
    table.feature_count = feature_count;
    table.feature_entry = feature_entry;
    table.commit = commit;
    table.last_error = last_error;
    table.enable_feature = enable_feature;
    diag_install_plugin_hooks();
  }
  void TearDown() override {
    diag_stop();
    diag_enabled = 0;
    hook_frame_heartbeat = nullptr;
    hook_diag_open_if_enabled = nullptr;
    hook_diag_line = nullptr;
    unsetenv("KESTRUNE_DIAGNOSTICS_DIR");
  }
};

TEST_F(DiagMods, WrappersLeaveTheirLines) {
  EXPECT_EQ(diag_wrap_mods_hook(nullptr), nullptr);
  diag_enabled = 1;
  const ModsHook* wrapped = diag_wrap_mods_hook(&table);
  ASSERT_NE(wrapped, nullptr);
  ASSERT_NE(wrapped, &table);
  EXPECT_EQ(wrapped->user, table.user);
  EXPECT_EQ(wrapped->package_entry, table.package_entry);  // untouched slots stay the provider's
  EXPECT_EQ(wrapped->commit(wrapped->user, "game.nes"), 1);
  provider.commit_result = 0;
  provider.error = "no room";
  EXPECT_EQ(wrapped->commit(wrapped->user, "game.nes"), 0);
  EXPECT_EQ(wrapped->enable_feature(wrapped->user, "pk.one", "fast", 1), 7);  // the result passes through
  EXPECT_EQ(provider.commits, 2);
  EXPECT_EQ(provider.toggles, 1);
  diag_stop();
  const std::string log = read_log(dir);
  const char* lines[] = {
      "[diagnostics] PLAY: committing selected mods and verifying ROM\n"
      "[diagnostics] enabled mod package=One version=1.0 feature=fast\n"
      "[diagnostics] PLAY commit result=1\n",
      "[diagnostics] PLAY commit result=0 error=no room\n",
      "[diagnostics] launcher feature package=pk.one feature=fast enabled=1 result=7\n",
  };
  for (const char* l : lines) EXPECT_NE(log.find(l), std::string::npos) << l << "\nin:\n" << log;
  EXPECT_EQ(log.find("package=Two"), std::string::npos);
}

TEST_F(DiagMods, SwitchedOffTheWrappersStillCallTheProvider) {
  diag_enabled = 0;
  const ModsHook* wrapped = diag_wrap_mods_hook(&table);
  EXPECT_EQ(wrapped->commit(wrapped->user, ""), 1);
  EXPECT_EQ(provider.commits, 1);
  EXPECT_TRUE(read_log(dir).empty());
}

TEST_F(DiagMods, StartingPluginsOpensTheLogAndHeartbeatsFollowFrames) {
  diag_enabled = 1;
  char err[64] = "x";
  EXPECT_TRUE(hook_start_plugins("game.nes", err, sizeof err));
  EXPECT_STREQ(err, "");
  ASSERT_TRUE(diag_log_is_open());
  for (uint32_t f : {1u, 2u, 299u, 300u, 301u, 600u}) {
    frame_counter = f;
    hook_frame_end();
  }
  diag_stop();
  const std::string log = read_log(dir);
  EXPECT_NE(log.find("[diagnostics] starting selected mod plugins\n"), std::string::npos) << log;
  size_t beats = 0;
  for (size_t at = log.find("heartbeat frame="); at != std::string::npos; at = log.find("heartbeat frame=", at + 1))
    beats++;
  EXPECT_EQ(beats, 3u);
  for (const char* f : {"heartbeat frame=1 ", "heartbeat frame=300 ", "heartbeat frame=600 "})
    EXPECT_NE(log.find(f), std::string::npos) << f;
}

}  // namespace
