// The diagnostics log written from the mod worker and the UI thread at once:
// the wrapped commit opens and writes the log on the worker while the UI
// thread keeps logging. Built with ThreadSanitizer by scripts/test.sh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runner/diag.h"
#include "tests/support/fake_mods_hook.h"

TEST(ModsDiagLog, WorkerCommitAndUiLinesStayWhole) {
  char tmpl[] = "/tmp/kes_mods_diag_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  setenv("KESTRUNE_DIAGNOSTICS_DIR", dir.c_str(), 1);
  const uint8_t saved = diag_enabled;
  diag_enabled = 1;

  FakeModsHook fake;
  fake.packages.push_back(FakeModsHook::package("pkg", "Pack", 1));
  const ModsHook* wrapped = diag_wrap_mods_hook(fake.table());
  ASSERT_NE(wrapped, nullptr);
  // The worker opens the log through the wrapped commit while this thread
  // writes lines of its own.
  std::thread worker([wrapped] {
    for (int i = 0; i < 40; ++i) wrapped->commit(wrapped->user, "/roms/a.nes");
  });
  for (int i = 0; i < 400; ++i) diag_log("ui line %d", i);
  worker.join();
  diag_log("ui last line");
  diag_stop();
  diag_enabled = saved;
  unsetenv("KESTRUNE_DIAGNOSTICS_DIR");

  int files = 0, commits = 0, last = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".log") continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_EQ(line.rfind("[diagnostics] ", 0), 0u) << line;
      if (line == "[diagnostics] PLAY commit result=1") ++commits;
      if (line == "[diagnostics] ui last line") ++last;
    }
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(commits, 40);
  EXPECT_EQ(last, 1);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
