// The atomic writer seen step by step: an operations table that records each
// call and fails a chosen one shows the order of the steps and that a failure
// at any of them leaves a complete file behind and no temporary.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"

namespace {

std::string temp_dir() {
  char tmpl[] = "/tmp/kes_atomic_XXXXXX";
  return mkdtemp(tmpl);
}

void remove_tree(const std::string& dir) {
  std::vector<std::string> names;
  plat_list_dir(dir.c_str(), &names);
  for (const std::string& n : names) unlink((dir + "/" + n).c_str());
  rmdir(dir.c_str());
}

std::string read_all(const std::string& path) {
  std::vector<uint8_t> b;
  char msg[256];
  if (!plat_read_file(path.c_str(), &b, msg, sizeof msg)) return "<missing>";
  return std::string(b.begin(), b.end());
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  plat_list_dir(dir.c_str(), &names);
  std::sort(names.begin(), names.end());
  return names;
}

// The recording table: every call is logged by its step name; the step named
// in fail_step fails with EIO instead of running.
std::vector<std::string> calls;
std::string fail_step;

bool fails(const char* step) {
  calls.push_back(step);
  if (fail_step != step) return false;
  errno = EIO;
  return true;
}
int rec_create(const char* p, unsigned m) { return fails("create") ? -1 : plat_system_file_ops.create(p, m); }
long rec_write(int fd, const void* d, size_t n) { return fails("write") ? -1 : plat_system_file_ops.write(fd, d, n); }
int rec_fsync(int fd) { return fails("fsync") ? -1 : plat_system_file_ops.fsync(fd); }
int rec_close(int fd) {
  // A failed close still releases the descriptor, as close(2) does.
  if (fails("close")) {
    plat_system_file_ops.close(fd);
    errno = EIO;
    return -1;
  }
  return plat_system_file_ops.close(fd);
}
int rec_rename(const char* a, const char* b) { return fails("rename") ? -1 : plat_system_file_ops.rename(a, b); }
int rec_fsync_dir(const char* d) { return fails("fsync_dir") ? -1 : plat_system_file_ops.fsync_dir(d); }
int rec_remove(const char* p) {
  calls.push_back("remove");
  return plat_system_file_ops.remove(p);
}
const PlatFileOps recording = {rec_create, rec_write, rec_fsync, rec_close, rec_rename, rec_fsync_dir, rec_remove};

struct Recording {
  Recording() { plat_set_file_ops(&recording); }
  ~Recording() { plat_set_file_ops(nullptr); }
};

TEST(AtomicWrite, EachStepInOrderAndAFailureAnywhereLeavesACompleteFile) {
  struct Case {
    const char* fail;
    bool ok;
    std::vector<std::string> steps;
    const char* content;  // what the target holds afterwards
    const char* message;  // start of the reason
  } cases[] = {
      {"", true, {"create", "write", "fsync", "close", "rename", "fsync_dir"}, "new content", ""},
      {"create", false, {"create"}, "old content", "cannot create "},
      {"write", false, {"create", "write", "close", "remove"}, "old content", "cannot write "},
      {"fsync", false, {"create", "write", "fsync", "close", "remove"}, "old content", "cannot write "},
      {"close", false, {"create", "write", "fsync", "close", "remove"}, "old content", "cannot write "},
      {"rename", false, {"create", "write", "fsync", "close", "rename", "remove"}, "old content", "cannot replace "},
      // The move is done: the new file is complete, but it may not survive a
      // power cut, and the caller hears so.
      {"fsync_dir", false, {"create", "write", "fsync", "close", "rename", "fsync_dir"}, "new content",
       "cannot commit the folder of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("failing step: ") + c.fail);
    const std::string dir = temp_dir();
    const std::string path = dir + "/game.sav";
    char msg[512];
    ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "old content", 11, msg, sizeof msg)) << msg;
    {
      Recording rec;
      calls.clear();
      fail_step = c.fail;
      msg[0] = 0;
      EXPECT_EQ(plat_write_file_atomic(path.c_str(), "new content", 11, msg, sizeof msg), c.ok);
    }
    EXPECT_EQ(calls, c.steps);
    EXPECT_EQ(read_all(path), c.content);
    EXPECT_EQ(std::string(msg).rfind(c.message, 0), 0u) << msg;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"game.sav"}) << "a temporary was left behind";
    remove_tree(dir);
  }
}

// A stream output goes to a temporary beside its target and replaces it
// only at the commit: a failure anywhere, or a stream let go, leaves the
// old file whole and no temporary; a device takes the bytes straight away.
TEST(StreamOutput, ReplacesTheOldFileOnlyWhenCommitted) {
  struct Case {
    const char* fail;  // the step that fails; "abandon": let go instead of committed
    bool ok;
    const char* content;  // what the target holds afterwards
    const char* reason;
  } cases[] = {
      {"", true, "new content", ""},
      {"create", false, "old content", "Input/output error"},
      {"fsync", false, "old content", "Input/output error"},
      {"rename", false, "old content", "Input/output error"},
      {"abandon", false, "old content", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("failing step: ") + c.fail);
    const std::string dir = temp_dir();
    const std::string path = dir + "/hash.txt";
    char reason[256];
    ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "old content", 11, reason, sizeof reason)) << reason;
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    bool ok = false;
    {
      Recording rec;
      fail_step = c.fail;
      reason[0] = 0;
      PlatStreamOut out;
      if (plat_stream_open(path.c_str(), &out, reason, sizeof reason)) {
        fputs("new ", out.file);
        EXPECT_EQ(read_all(path), "old content") << "the target changed before the commit";
        fputs("content", out.file);
        if (!strcmp(c.fail, "abandon")) plat_stream_abandon(&out);
        else ok = plat_stream_commit(&out, reason, sizeof reason);
      }
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_STREQ(reason, c.reason);
    EXPECT_EQ(read_all(path), c.content);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"hash.txt"}) << "a temporary was left behind";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its mode";
    remove_tree(dir);
  }
  // A device is written through, never replaced.
  PlatStreamOut out;
  char reason[256];
  ASSERT_TRUE(plat_stream_open("/dev/null", &out, reason, sizeof reason)) << reason;
  EXPECT_TRUE(out.temp.empty());
  fputs("bytes", out.file);
  EXPECT_TRUE(plat_stream_commit(&out, reason, sizeof reason)) << reason;
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(AtomicWrite, KeepsTheOldModeAndFollowsLinks) {
  const std::string dir = temp_dir();
  char msg[512];
  for (mode_t mode : {0644, 0640, 0600, 0664}) {
    const std::string path = dir + "/config.ini";
    ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "a", 1, msg, sizeof msg)) << msg;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "b", 1, msg, sizeof msg)) << msg;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    unlink(path.c_str());
  }
  // A link stays a link; the file it names gets the content.
  const std::string real = dir + "/real.ini", link = dir + "/link.ini";
  ASSERT_TRUE(plat_write_file_atomic(real.c_str(), "a", 1, msg, sizeof msg)) << msg;
  ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
  ASSERT_TRUE(plat_write_file_atomic(link.c_str(), "linked", 6, msg, sizeof msg)) << msg;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_all(real), "linked");
  remove_tree(dir);
}

TEST(AtomicWrite, DevicesAreWrittenThroughAndFoldersRefused) {
  char msg[512];
  const std::string dir = temp_dir();
  // Devices made in the test's folder where the test may make them (as
  // root), so a faulty writer replaces or removes no device of the system's;
  // elsewhere the system's own, which such a user cannot replace.
  std::string null_dev = dir + "/null", full_dev = dir + "/full";
  if (mknod(null_dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) null_dev = "/dev/null";
  if (mknod(full_dev.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) full_dev = "/dev/full";
  struct stat st;
  ASSERT_TRUE(plat_write_file_atomic(null_dev.c_str(), "x", 1, msg, sizeof msg)) << msg;
  ASSERT_EQ(stat(null_dev.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  if (stat(full_dev.c_str(), &st) == 0) {
    EXPECT_FALSE(plat_write_file_atomic(full_dev.c_str(), "x", 1, msg, sizeof msg));
    EXPECT_EQ(std::string(msg).rfind("cannot write " + full_dev, 0), 0u) << msg;
    ASSERT_EQ(stat(full_dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  unlink((dir + "/null").c_str());
  unlink((dir + "/full").c_str());
  const std::string folder = dir + "/folder.sav";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(plat_write_file_atomic(folder.c_str(), "x", 1, msg, sizeof msg));
  EXPECT_EQ(std::string(msg), "cannot replace " + folder + ": not a regular file");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"folder.sav"});
  rmdir(folder.c_str());
  remove_tree(dir);
}

// A link to a pipe that no path names (as /dev/stdout is when the output
// is piped): the bytes go into the pipe, and the link stays.
TEST(AtomicWrite, ALinkToAPipeIsWrittenThroughAndKept) {
  const std::string dir = temp_dir();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string link = dir + "/stdout";
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(p[1])).c_str(), link.c_str()), 0);
  char msg[512] = "";
  EXPECT_TRUE(plat_write_file_atomic(link.c_str(), "bytes", 5, msg, sizeof msg)) << msg;
  close(p[1]);
  char got[16] = {};
  EXPECT_EQ(read(p[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "bytes");
  close(p[0]);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  remove_tree(dir);
}

// Client-named targets: only a regular file or a free name is written, what
// stands there judged without waiting on it; a link is replaced, never
// followed. Each row makes one thing at the path and writes "new" there.
TEST(AtomicWrite, RegularOnlyTargetsRefuseWhatIsNoFileWithoutWaitingOnIt) {
  const std::string dir = temp_dir();
  const std::string outside = temp_dir();
  char msg[512];
  ASSERT_TRUE(plat_write_file_atomic((outside + "/kept.txt").c_str(), "outside", 7, msg, sizeof msg)) << msg;
  int reader = -1;  // holds a FIFO open and never reads
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    PlatWriteResult want;
    const char* reason;
    const char* after;  // what lstat says stands there afterwards: "file", "fifo", "dir", "char"
  } cases[] = {
      {"free name", [](const std::string&) {}, PLAT_WRITE_OK, "", "file"},
      {"regular file",
       [&](const std::string& p) { ASSERT_TRUE(plat_write_file_atomic(p.c_str(), "old", 3, msg, sizeof msg)); },
       PLAT_WRITE_OK, "", "file"},
      {"FIFO with a reader that never reads",
       [&](const std::string& p) {
         ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         reader = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(reader, 0);
       },
       PLAT_WRITE_NOT_REGULAR, "not a regular file", "fifo"},
      {"FIFO nobody reads", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       PLAT_WRITE_NOT_REGULAR, "not a regular file", "fifo"},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, PLAT_WRITE_NOT_REGULAR,
       "not a regular file", "dir"},
      {"link to a file outside",
       [&](const std::string& p) { ASSERT_EQ(symlink((outside + "/kept.txt").c_str(), p.c_str()), 0); },
       PLAT_WRITE_OK, "", "file"},
      {"link to a FIFO", [&](const std::string& p) {
         ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
         ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
       },
       PLAT_WRITE_OK, "", "file"},
      {"dangling link", [&](const std::string& p) { ASSERT_EQ(symlink((outside + "/new.txt").c_str(), p.c_str()), 0); },
       PLAT_WRITE_OK, "", "file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/target" + std::to_string(n++);
    c.make(path);
    char reason[256] = "untouched";
    EXPECT_EQ(plat_write_file_to(path.c_str(), "new", 3, PLAT_WRITE_REGULAR_ONLY, reason, sizeof reason), c.want);
    EXPECT_STREQ(reason, c.reason);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    const char* kind = S_ISREG(st.st_mode) ? "file" : S_ISFIFO(st.st_mode) ? "fifo" : S_ISDIR(st.st_mode) ? "dir" : "other";
    EXPECT_STREQ(kind, c.after);
    if (c.want == PLAT_WRITE_OK) EXPECT_EQ(read_all(path), "new");
    if (reader >= 0) {
      char b;
      EXPECT_LE(read(reader, &b, 1), 0) << "a byte reached the FIFO";
      close(reader);
      reader = -1;
    }
  }
  EXPECT_EQ(read_all(outside + "/kept.txt"), "outside");
  EXPECT_FALSE(plat_path_exists((outside + "/new.txt").c_str()));
  for (const std::string& name : names_in(dir)) {
    const std::string p = dir + "/" + name;
    if (plat_is_directory(p.c_str())) rmdir(p.c_str());
  }
  remove_tree(dir);
  remove_tree(outside);
}

// The check made before a run's first frame: it creates nothing, and says
// why it refuses in the system's words.
TEST(AtomicWrite, TheWriteCheckCreatesNothingAndGivesTheReason) {
  const std::string dir = temp_dir();
  char msg[512];
  ASSERT_TRUE(plat_write_file_atomic((dir + "/old.png").c_str(), "old", 3, msg, sizeof msg)) << msg;
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool ok;
    const char* reason;
  } cases[] = {
      {dir + "/new.png", true, ""},
      {dir + "/old.png", true, ""},
      {dir + "/fifo", true, ""},  // written through when the time comes
      {"/dev/null", true, ""},
      {dir + "/missing/new.png", false, "No such file or directory"},
      {dir + "/old.png/new.png", false, "Not a directory"},
      {dir + "/folder", false, "Is a directory"},
  };
  const std::vector<std::string> before = names_in(dir);
  for (const Case& c : cases) {
    char reason[256] = "untouched";
    EXPECT_EQ(plat_check_write(c.path.c_str(), reason, sizeof reason), c.ok) << c.path;
    EXPECT_STREQ(reason, c.reason) << c.path;
  }
  EXPECT_EQ(names_in(dir), before);
  EXPECT_EQ(read_all(dir + "/old.png"), "old");
  unlink((dir + "/fifo").c_str());
  rmdir((dir + "/folder").c_str());
  remove_tree(dir);
}

// The id of a process that has ended (and was reaped), for stale names.
unsigned long ended_process_id() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status;
  waitpid(child, &status, 0);
  return static_cast<unsigned long>(child);
}

TEST(AtomicWrite, StaleTemporariesOfTheSameTargetAreRemovedAndNothingElse) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/game.sav";
  const std::string dead = std::to_string(ended_process_id());
  const std::string self = std::to_string(plat_process_id());
  const std::string live = std::to_string(static_cast<unsigned long>(getppid()));
  struct Entry {
    std::string name;
    bool stays;
  } entries[] = {
      {"game.sav.tmp-" + dead + "-0", false},  // a write killed midway
      {"game.sav.tmp-" + dead + "-17", false},
      {"game.sav.tmp-" + self + "-50", true},  // this process: may be in use
      {"game.sav.tmp-" + live + "-0", true},   // a running process
      {"other.sav.tmp-" + dead + "-0", true},  // another target
      {"game.sav.tmp-" + dead + "-0x", true},  // not a name this writer makes
      {"game.sav.tmp-" + dead, true},
      {"game.sav.tmp--0", true},
      {"game.sav.tmp", true},
      {"xgame.sav.tmp-" + dead + "-0", true},
  };
  char msg[512];
  for (const Entry& e : entries)
    ASSERT_TRUE(plat_write_file_atomic((dir + "/" + e.name).c_str(), "t", 1, msg, sizeof msg)) << msg;
  // A folder of the stale name's form is no file of ours.
  const std::string folder = dir + "/game.sav.tmp-" + dead + "-9";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), "new", 3, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_all(path), "new");
  for (const Entry& e : entries) EXPECT_EQ(plat_file_exists((dir + "/" + e.name).c_str()), e.stays) << e.name;
  EXPECT_TRUE(plat_is_directory(folder.c_str()));
  rmdir(folder.c_str());
  remove_tree(dir);
}

}  // namespace
