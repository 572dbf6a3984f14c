// Client-named paths resolved beneath a held folder, one name at a time,
// through no link: with the kernel's walk and with the walk by hand.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/beneath.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace beneath_test {

namespace {

TEST(PlatBeneath, PathsResolveBeneathTheFolderThroughNoLinkByEitherWalk) {
  const std::string dir = test_temp_dir("beneath");
  const std::string root = dir + "/root", outside = dir + "/outside";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((outside + "/e").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/sub/e").c_str(), 0755), 0);
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic((root + "/sub/file").c_str(), "in", 2, msg, sizeof msg)) << msg;
  ASSERT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/sub-link").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub/file").c_str(), (root + "/file-link").c_str()), 0);
  const int held = plat_folder_hold(root.c_str());
  ASSERT_GE(held, 0);
  struct Row {
    const char* path;
    PlatBeneathResult write, read;
    int err;  // errno of a FAILED row
  } rows[] = {
      {"new", PLAT_BENEATH_OK, PLAT_BENEATH_OK, 0},  // a free name: the reader says "no such file" itself
      {"sub/file", PLAT_BENEATH_OK, PLAT_BENEATH_OK, 0},
      {"./sub//./file", PLAT_BENEATH_OK, PLAT_BENEATH_OK, 0},
      {"sub/e/new", PLAT_BENEATH_OK, PLAT_BENEATH_OK, 0},
      {"out/e/new", PLAT_BENEATH_LINK, PLAT_BENEATH_LINK, 0},   // a link on the way, to outside
      {"out/new", PLAT_BENEATH_LINK, PLAT_BENEATH_LINK, 0},     // the last folder a link
      {"sub-link/file", PLAT_BENEATH_LINK, PLAT_BENEATH_LINK, 0},  // a link that stays inside
      {"file-link", PLAT_BENEATH_LINK, PLAT_BENEATH_LINK, 0},      // the last name a link
      {"sub/file/x", PLAT_BENEATH_FAILED, PLAT_BENEATH_FAILED, ENOTDIR},
      {"missing/x", PLAT_BENEATH_FAILED, PLAT_BENEATH_FAILED, ENOENT},
      {"..", PLAT_BENEATH_OUTSIDE, PLAT_BENEATH_OUTSIDE, 0},
      {"sub/..", PLAT_BENEATH_OUTSIDE, PLAT_BENEATH_OUTSIDE, 0},
      {"../root/new", PLAT_BENEATH_OUTSIDE, PLAT_BENEATH_OUTSIDE, 0},
      {"/etc/passwd", PLAT_BENEATH_OUTSIDE, PLAT_BENEATH_OUTSIDE, 0},
      {"", PLAT_BENEATH_NOT_FILE, PLAT_BENEATH_NOT_FILE, 0},
      {".", PLAT_BENEATH_NOT_FILE, PLAT_BENEATH_NOT_FILE, 0},
      {"sub/", PLAT_BENEATH_NOT_FILE, PLAT_BENEATH_NOT_FILE, 0},
      {"sub/.", PLAT_BENEATH_NOT_FILE, PLAT_BENEATH_NOT_FILE, 0},
  };
  for (bool walk : {false, true}) {
    plat_beneath_walk_only = walk;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(walk ? "walk " : "kernel ") + row.path);
      PlatBeneath b;
      int err = 0;
      EXPECT_EQ(plat_beneath_for_write(held, row.path, &b, &err), row.write);
      if (row.write == PLAT_BENEATH_FAILED) {
        EXPECT_EQ(err, row.err);
      }
      if (row.write == PLAT_BENEATH_OK) {
        // The path reaches the held folder's file, whatever the working folder is.
        char reason[256];
        EXPECT_EQ(plat_write_file_to(b.path.c_str(), "w", 1, PLAT_WRITE_REGULAR_ONLY, reason, sizeof reason),
                  PLAT_WRITE_OK)
            << reason;
      }
      plat_beneath_close(&b);
      EXPECT_EQ(plat_beneath_for_read(held, row.path, &b, &err), row.read);
      if (row.read == PLAT_BENEATH_OK) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(plat_read_file(b.path.c_str(), &bytes, msg, sizeof msg)) << msg;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "w");
      }
      plat_beneath_close(&b);
      EXPECT_EQ(b.fd, -1);
    }
  }
  plat_beneath_walk_only = false;
  plat_folder_release(held);
  std::vector<std::string> names;
  ASSERT_TRUE(plat_list_dir((outside + "/e").c_str(), &names));
  EXPECT_TRUE(names.empty()) << "written outside";
}

}  // namespace

}  // namespace beneath_test
