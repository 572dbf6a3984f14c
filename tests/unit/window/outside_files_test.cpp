// Every reader of a file the player or a script names, given what is not a
// file of a sane size: an endless device, a FIFO nobody writes, a folder and
// a sparse file of gigabytes. Each must give up at once with its reason and
// write nothing. Each reader runs in a child process, so one that blocks or
// reads on forever fails its row instead of hanging the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exec/capture_log.h"
#include "fds/fds_bios.h"
#include "fds/fds_saves.h"
#include "console/cart.h"
#include "platform/platform.h"
#include "runner/host.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"
#include "window/settings.h"
#include "window/window.h"

namespace {

enum Kind { ENDLESS_DEVICE, FIFO, FOLDER, SPARSE, KIND_COUNT };
const char* const kind_names[KIND_COUNT] = {"/dev/zero", "a FIFO", "a folder", "a sparse 5 GiB file"};

int run_host(std::vector<std::string> args) {
  args.insert(args.begin(), "kestrune");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return host_main(int(args.size()), argv.data());
}

struct Outcome {
  bool finished = false;  // ended by itself within the bound
  bool refused = false;
  std::string text;       // what the reader said on stdout and stderr
};

// Runs `reader` in a child whose output comes back through a pipe. A child
// still running at the bound is killed: a reader that blocks or reads an
// endless file must fail here, not hang the suite.
Outcome in_child(const std::function<bool()>& reader) {
  Outcome o;
  int fds[2];
  if (pipe(fds) != 0) return o;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    const bool refused = reader();
    fflush(stdout);
    fflush(stderr);
    _exit(refused ? 10 : 11);
  }
  close(fds[1]);
  // Generous: only a reader that waits or reads on forever comes near it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    o.text.append(buf, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    // The pipe closed but the child lives on, or the bound passed.
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < grace) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return o;
    }
  }
  o.finished = WIFEXITED(status);
  o.refused = o.finished && WEXITSTATUS(status) == 10;
  return o;
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  plat_list_dir(dir.c_str(), &names);
  std::sort(names.begin(), names.end());
  return names;
}

struct OutsideFiles : ::testing::Test {
  std::string dir, rom, battery_rom, paths[KIND_COUNT];
  void SetUp() override {
    dir = test_temp_dir("outside");
    rom = dir + "/game.nes";
    battery_rom = dir + "/battery.nes";
    char msg[256];
    std::vector<uint8_t> img = cart_build_rom({});
    ASSERT_TRUE(plat_write_file_atomic(rom.c_str(), img.data(), img.size(), msg, sizeof msg)) << msg;
    CartRomSpec battery;
    battery.mapper = 1;
    battery.flags6 = 0x02;
    img = cart_build_rom(battery);
    ASSERT_TRUE(plat_write_file_atomic(battery_rom.c_str(), img.data(), img.size(), msg, sizeof msg)) << msg;
    paths[ENDLESS_DEVICE] = "/dev/zero";
    paths[FIFO] = dir + "/fifo.bin";
    ASSERT_EQ(mkfifo(paths[FIFO].c_str(), 0600), 0);
    paths[FOLDER] = dir + "/folder.bin";
    ASSERT_EQ(mkdir(paths[FOLDER].c_str(), 0700), 0);
    paths[SPARSE] = dir + "/sparse.bin";
    int fd = open(paths[SPARSE].c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(5) << 30), 0);
    close(fd);
  }
};

struct Reader {
  const char* name;
  // Runs the reader on the path; true when it refused.
  std::function<bool(const OutsideFiles& t, const std::string& path)> run;
  // What the refusal says for each kind ("" when the reader is silent).
  const char* says[KIND_COUNT];
};

TEST_F(OutsideFiles, EveryReaderRefusesAtOnceWithItsReasonAndWritesNothing) {
  const Reader readers[] = {
      {"ROM image",
       [](const OutsideFiles&, const std::string& p) { return run_host({p, "--headless", "--frames", "1"}) == 2; },
       {"is not a regular file", "is not a regular file", "is a folder, not a ROM image", "larger than any cartridge image"}},
      {"save state (--load-state)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.rom, "--headless", "--no-save", "--frames", "1", "--load-state", p}) == 2;
       },
       {"(not a regular file)", "(not a regular file)", "(not a regular file)", "save state file too large"}},
      {"battery save (--save-file)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.battery_rom, "--headless", "--frames", "1", "--save-file", p}) == 2;
       },
       {"is not a regular file", "is not a regular file", "is a folder", "expected exactly"}},
      {"capture log (--capture-log)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.rom, "--headless", "--no-save", "--frames", "1", "--capture-log", p}) == 2;
       },
       {"is not a regular file", "is not a regular file", "is a folder", "is too large"}},
      {"miss log (--miss-log)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.rom, "--headless", "--no-save", "--frames", "1", "--miss-log", p}) == 2;
       },
       {"is not a regular file", "is not a regular file", "is a folder", "is too large"}},
      {"input schedule (--input)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.rom, "--headless", "--no-save", "--frames", "1", "--input", p}) == 2;
       },
       {": not a file", ": not a file", ": not a file", "is too large"}},
      {"Zapper schedule (--zapper-input)",
       [](const OutsideFiles& t, const std::string& p) {
         return run_host({t.rom, "--headless", "--no-save", "--frames", "1", "--zapper-port", "1", "--zapper-input", p}) == 2;
       },
       {": not a file", ": not a file", ": not a file", "is too large"}},
      {"disk-system BIOS (--fds-bios)",
       [](const OutsideFiles&, const std::string& p) {
         FdsBiosSources sources{p.c_str(), nullptr, nullptr, 0};
         FdsBiosCheck check;
         const int status = fds_bios_resolve(&sources, true, &check);
         fprintf(stderr, "%s\n", check.message);
         return status != 0;
       },
       {"not a regular file", "not a regular file", "not a regular file", "Not the FDS BIOS: 5368709120 bytes"}},
      {"disk save and IPS file",
       [](const OutsideFiles&, const std::string& p) {
         size_t size = 0;
         bool missing = false;
         char msg[600] = "";
         uint8_t* data = fds_read_whole_file(p.c_str(), &size, &missing, msg, sizeof msg);
         fprintf(stderr, "%s\n", msg);
         free(data);
         return data == nullptr && !missing;
       },
       {"is not a regular file", "is not a regular file", "is a folder", "is too large"}},
      {"config.ini and keybinds.ini",
       [](const OutsideFiles&, const std::string& p) {
         GameSettings s;
         config_set_defaults(&s);
         return !config_read(&s, p.c_str(), stderr, nullptr);
       },
       {"", "", "", ""}},
      {"virtual controller script (--virtual-pad)",
       [](const OutsideFiles&, const std::string& p) { return !win_load_virtual_pad_script(p.c_str()); },
       {"is not a regular file", "is not a regular file", "is a folder", "is too large"}},
      {"disk-image probe of the chosen file",
       [](const OutsideFiles&, const std::string& p) { return !cart_is_disk_image_file(p.c_str()); },
       {"", "", "", ""}},
  };
  const std::vector<std::string> before = listing(dir);
  for (const Reader& r : readers) {
    for (int k = 0; k < KIND_COUNT; k++) {
      const std::string& path = paths[k];
      const Outcome o = in_child([&] { return r.run(*this, path); });
      const std::string where = std::string(r.name) + " given " + kind_names[k] + ":\n" + o.text;
      ASSERT_TRUE(o.finished) << where << "\n(still running at the bound: it waited or read on)";
      EXPECT_TRUE(o.refused) << where;
      EXPECT_NE(o.text.find(r.says[k]), std::string::npos) << where << "\n(expected: " << r.says[k] << ")";
      // Nothing written: no file appeared, the FIFO is still one, the folder
      // is empty and the sparse file keeps its size.
      EXPECT_EQ(listing(dir), before) << where;
      struct stat st;
      ASSERT_EQ(stat(paths[FIFO].c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << where;
      EXPECT_TRUE(listing(paths[FOLDER]).empty()) << where;
      ASSERT_EQ(stat(paths[SPARSE].c_str(), &st), 0);
      EXPECT_EQ(uint64_t(st.st_size), uint64_t(5) << 30) << where;
      EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(1) << 20) << where << "\n(the sparse file was filled)";
    }
  }
}

}  // namespace
