#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "runner/diag.h"
#include "window/window.h"

// The file's own names: a batch compiles it with its neighbours.
namespace state_slot_test {

namespace {

// A FIFO at the state slot's path, opened by a reader that never reads: the
// save-state hotkey (and the menu's Save state) must refuse it at once, as
// the automation server's save_state does, not stand in the write until the
// reader goes. Were it to wait, the test drains the FIFO so that it ends.
TEST(StateSlot, FifoAtTheSlotIsRefusedWithoutWaiting) {
  win_set_rom_path("state_slot_fifo_test.nes");
  char path[1024];
  win_state_path(path, sizeof path);
  unlink(path);
  ASSERT_EQ(mkfifo(path, 0600), 0) << path;
  const int reader = open(path, O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const bool verbose = diag_verbose;
  diag_verbose = true;  // the hotkey's "[dud state]" line goes to standard output
  testing::internal::CaptureStdout();
  std::atomic<bool> done{false};
  bool saved = true;
  std::thread hotkey([&] {
    saved = win_save_state_hotkey();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool waited = !done;
  char sink[65536];
  while (!done)
    if (read(reader, sink, sizeof sink) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hotkey.join();
  const std::string said = testing::internal::GetCapturedStdout();
  diag_verbose = verbose;

  EXPECT_FALSE(waited) << "the hotkey stood in the write to a FIFO nobody reads";
  EXPECT_FALSE(saved);
  EXPECT_NE(said.find("STATE NOT SAVED: cannot write the save state file: not a regular file"), std::string::npos)
      << said;
  struct stat st;
  ASSERT_EQ(lstat(path, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  close(reader);
  unlink(path);
  win_set_rom_path(nullptr);
}

}  // namespace

}  // namespace state_slot_test
