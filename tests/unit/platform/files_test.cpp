#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/support/temp_folder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace files_test {

namespace {

std::string temp_dir() { return test_temp_dir("files"); }

TEST(PlatformFiles, AtomicWriteReplacesAndReadsBack) {
  std::string dir = temp_dir();
  std::string path = dir + "/save.sav";
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "old", 3, msg, sizeof msg)) << msg;
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "newer", 5, msg, sizeof msg)) << msg;
  std::vector<uint8_t> back;
  ASSERT_TRUE(plat_read_file(path.c_str(), &back, msg, sizeof msg)) << msg;
  EXPECT_EQ(std::string(back.begin(), back.end()), "newer");
  std::vector<std::string> names;
  ASSERT_TRUE(plat_list_dir(dir.c_str(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"save.sav"}) << "temporary file left behind";
}

TEST(PlatformFiles, MissingFileIsAnErrorWithMessage) {
  std::vector<uint8_t> back;
  char msg[256] = "";
  EXPECT_FALSE(plat_read_file("/nonexistent/kes/file.nes", &back, msg, sizeof msg));
  EXPECT_NE(std::string(msg).find("/nonexistent/kes/file.nes"), std::string::npos);
}

}  // namespace

namespace {

TEST(PlatformFiles, SameFileByIdentityNotSpelling) {
  std::string dir = temp_dir();
  std::string rom = dir + "/Game.nes";
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic(rom.c_str(), "x", 1, msg, sizeof msg));
  ASSERT_EQ(link(rom.c_str(), (dir + "/hard.nes").c_str()), 0);
  ASSERT_EQ(symlink(rom.c_str(), (dir + "/soft.nes").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {rom, rom, true},
      {rom, dir + "/sub/../Game.nes", true},   // another spelling
      {rom, dir + "/./Game.nes", true},
      {rom, dir + "/hard.nes", true},          // a hard link is the same file
      {rom, dir + "/soft.nes", true},          // so is a symbolic link to it
      {rom, dir + "/game.nes", false},         // letter case matters here
      {rom, dir + "/Game.sav", false},         // not created yet
      {dir + "/new.sav", dir + "/sub/../new.sav", true},
      {rom, "/nonexistent-folder/x.sav", true},  // unresolvable: treated as the same
  };
  for (const auto& c : cases) EXPECT_EQ(plat_same_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " vs " << c.b;
}

}  // namespace

namespace {

// The bounded door: what each kind of path gives, and that the cap holds
// even for what fstat cannot size.
TEST(PlatformFiles, ReadDoorRefusesWhatIsNotABoundedRegularFile) {
  std::string dir = temp_dir();
  const std::string fifo = dir + "/fifo", sparse = dir + "/sparse", small = dir + "/small", exact = dir + "/exact";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  char msg[512];
  ASSERT_TRUE(plat_write_file_atomic(small.c_str(), "abc", 3, msg, sizeof msg)) << msg;
  ASSERT_TRUE(plat_write_file_atomic(exact.c_str(), "0123456789", 10, msg, sizeof msg)) << msg;
  FILE* f = fopen(sparse.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), off_t(5) << 30), 0);  // 5 GiB of nothing
  fclose(f);
  struct Case {
    std::string path;
    uint64_t cap;
    PlatReadResult want;
    const char* text;  // in the message
    size_t size;       // bytes read on success
  } cases[] = {
      {dir + "/none", 100, PLAT_READ_MISSING, "cannot open", 0},
      {dir, 100, PLAT_READ_NOT_REGULAR, "is a folder", 0},
      {fifo, 100, PLAT_READ_NOT_REGULAR, "is not a regular file", 0},  // no writer: must not wait for one
      {"/dev/zero", 100, PLAT_READ_NOT_REGULAR, "is not a regular file", 0},
      {sparse, PLAT_READ_DEFAULT_CAP, PLAT_READ_TOO_LARGE, "5368709120 bytes", 0},
      {exact, 10, PLAT_READ_OK, "", 10},
      {exact, 9, PLAT_READ_TOO_LARGE, "at most 9", 0},
      {small, 100, PLAT_READ_OK, "", 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out{1, 2};
    msg[0] = 0;
    EXPECT_EQ(plat_read_file_capped(c.path.c_str(), c.cap, &out, msg, sizeof msg), c.want) << c.path;
    EXPECT_EQ(out.size(), c.size) << c.path;
    EXPECT_NE(std::string(msg).find(c.text), std::string::npos) << c.path << ": " << msg;
    if (c.want != PLAT_READ_OK) {
      EXPECT_NE(std::string(msg).find(c.path), std::string::npos) << msg;
    }
    // The line readers' stream and the check alone say the same.
    PlatReadResult why = PLAT_READ_OK;
    FILE* s = plat_open_read_capped(c.path.c_str(), c.cap, &why, nullptr, 0);
    EXPECT_EQ(why, c.want) << c.path;
    EXPECT_EQ(s != nullptr, c.want == PLAT_READ_OK) << c.path;
    if (s) fclose(s);
    EXPECT_EQ(plat_check_read(c.path.c_str(), c.cap, nullptr, 0), c.want) << c.path;
  }
  // A FIFO is not even opened as a stream of a schedule when it has no writer
  // to wait for; with pipes allowed it opens at once and reads as empty.
  PlatReadResult why;
  FILE* s = plat_open_read_capped(fifo.c_str(), 100, &why, nullptr, 0, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fgetc(s), EOF);
  fclose(s);
}

// A stream that fstat cannot size stops at the cap with its error flag set,
// so a reader can tell a whole file from a cut one.
TEST(PlatformFiles, StreamOfAnEndlessDeviceStopsAtTheCap) {
  PlatReadResult why;
  FILE* s = plat_open_read_capped("/dev/zero", 1000, &why, nullptr, 0, true);
  ASSERT_NE(s, nullptr);
  char buf[4096];
  size_t total = 0, n;
  while ((n = fread(buf, 1, sizeof buf, s)) > 0) total += n;
  EXPECT_EQ(total, 1000u);
  EXPECT_TRUE(ferror(s));
  fclose(s);
  // A regular file of exactly the cap ends cleanly.
  std::string path = temp_dir() + "/cap";
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "12345", 5, msg, sizeof msg));
  s = plat_open_read_capped(path.c_str(), 5, &why, nullptr, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fread(buf, 1, sizeof buf, s), 5u);
  EXPECT_FALSE(ferror(s));
  EXPECT_TRUE(feof(s));
  // Records at an offset are read by seeking; the cap still counts from the
  // start of the file.
  ASSERT_EQ(fseek(s, 3, SEEK_SET), 0);
  EXPECT_EQ(fread(buf, 1, sizeof buf, s), 2u);
  EXPECT_EQ(std::string(buf, 2), "45");
  EXPECT_FALSE(ferror(s));
  fclose(s);
}

// Writing to a FIFO nobody reads is refused at once instead of waiting for
// a reader; the FIFO stays as it was.
TEST(PlatformFiles, AtomicWriteToAFifoWithoutReaderIsRefusedAtOnce) {
  std::string fifo = temp_dir() + "/out";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  char msg[512] = "";
  EXPECT_FALSE(plat_write_file_atomic(fifo.c_str(), "x", 1, msg, sizeof msg));
  EXPECT_NE(std::string(msg).find("nothing reads from it"), std::string::npos) << msg;
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

}  // namespace files_test
