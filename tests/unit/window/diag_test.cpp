#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "window/diag.h"
#include "tests/support/temp_folder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace diag_test {

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

std::string get(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct DiagTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = test_temp_dir("diag");
    setenv("KESTRUNE_DIAGNOSTICS_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    diag_stop();
    diag_enabled = 0;
    unsetenv("KESTRUNE_DIAGNOSTICS_DIR");
  }
};

TEST_F(DiagTest, SwitchedOffNothingIsWritten) {
  diag_enabled = 0;
  diag_open_if_enabled();
  EXPECT_FALSE(diag_log_is_open());
  diag_log("not written");
  testing::internal::CaptureStderr();
  diag_eprintf("to stderr %d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr 1\n");
  EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(DiagTest, SessionLogHeartbeatAndExitRecord) {
  diag_enabled = 1;
  diag_open_if_enabled();
  ASSERT_TRUE(diag_log_is_open());
  for (uint64_t f = 1; f <= 900; f++) diag_heartbeat(f, f * 100, 0xC000);
  testing::internal::CaptureStderr();
  diag_eprintf("refused %s\n", "here");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "refused here\n");
  diag_record_exit(2);
  diag_stop();
  EXPECT_FALSE(diag_log_is_open());
  std::vector<std::string> files = files_in(dir);
  ASSERT_EQ(files.size(), 1u);
  std::string log = get(files[0]);
  EXPECT_EQ(log.rfind("[diagnostics] session version=development revision=unknown pointer_bits=64 time=UTC backend=cycle\n", 0), 0u) << log;
  EXPECT_NE(log.find("[diagnostics] heartbeat frame=1 cycles=100 pc=C000\n"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] heartbeat frame=600 cycles=60000 pc=C000\n"), std::string::npos);
  EXPECT_EQ(log.find("heartbeat frame=2 "), std::string::npos);
  EXPECT_NE(log.find("refused here\n"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] exit code=2 frame=900 cycles=90000 pc=C000\n"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] diagnostics stopped frame=900"), std::string::npos);
}

TEST_F(DiagTest, CrashWritesALineAndAReport) {
  pid_t child = fork();
  if (child == 0) {
    diag_enabled = 1;
    diag_open_if_enabled();
    diag_heartbeat(300, 5, 0x8123);
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  std::string log, report;
  for (const std::string& f : files_in(dir)) (f.find(".crash.txt") != std::string::npos ? report : log) = get(f);
  EXPECT_NE(log.find("[diagnostics] CRASH signal=11 "), std::string::npos) << log;
  EXPECT_NE(log.find(" frame=300 cycles=5 pc=8123\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[diagnostics] crash_report=written\n"), std::string::npos) << log;
  EXPECT_EQ(report.rfind("CRASH signal=11 ", 0), 0u) << report;
  EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
}

TEST_F(DiagTest, UncreatableFolderGivesOneMessage) {
  setenv("KESTRUNE_DIAGNOSTICS_DIR", "/proc/kes_no_such_dir", 1);
  diag_enabled = 1;
  testing::internal::CaptureStderr();
  diag_open_if_enabled();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(diag_log_is_open());
  EXPECT_EQ(err.rfind("[diagnostics] Cannot create a session log (errno=", 0), 0u) << err;
}

}  // namespace

}  // namespace diag_test
