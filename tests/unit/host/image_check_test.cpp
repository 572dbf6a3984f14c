// The loader's check of an image file, asked by the runner before it loads
// and by the launcher before it offers PLAY: which files it takes, and the
// one line it gives for each file it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "runner/image_check.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

namespace {

void write_image(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// A disk image in the header form, declaring `sides` sides and holding
// `held` whole ones (each an empty side of 65,500 bytes).
std::vector<uint8_t> disk_image(uint8_t sides, int held) {
  std::vector<uint8_t> v = {'F', 'D', 'S', 0x1A, sides};
  v.resize(16, 0);
  v.resize(16 + size_t(held) * 65500, 0);
  return v;
}

}  // namespace

TEST(ImageCheck, TakesWhatTheLoaderTakesAndSaysWhyNot) {
  const std::string dir = test_temp_dir("image_check");
  CartRomSpec board28;
  board28.mapper = 28;
  std::vector<uint8_t> truncated = cart_build_rom(CartRomSpec{});
  truncated.resize(truncated.size() - 100);
  const std::string text = "hello, this is not a cartridge\n";
  struct Case {
    const char* name;
    const char* file;               // null: nothing is written there
    std::vector<uint8_t> bytes;
    bool ok;
    bool disk;
    const char* reason;             // "%s" stands for the path
  } cases[] = {
      {"a cartridge of a board this build has", "good.nes", cart_build_rom(CartRomSpec{}), true, false, ""},
      {"a board this build does not have", "m28.nes", cart_build_rom(board28), false, false,
       "unsupported board (mapper 28)"},
      {"a text file named .nes", "notes.nes", std::vector<uint8_t>(text.begin(), text.end()), false, false,
       "%s is not a ROM image: it begins with neither an iNES header nor a disk header"},
      {"a header asking for more bytes than the file holds", "short.nes", truncated, false, false,
       "%s: not a valid iNES / NES 2.0 image: truncated (its header asks for 40976 bytes, the file has 40876)"},
      {"an empty file", "empty.nes", {}, false, false, "%s is empty"},
      {"no file at all", nullptr, {}, false, false, "%s: no such file"},
      {"a disk image holding its sides", "two.fds", disk_image(2, 2), true, true, ""},
      {"a disk image missing a side its header declares", "one.fds", disk_image(2, 1), false, true,
       "%s: its header declares 2 disk sides, but the file holds 1 (65500 of 131000 bytes)"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + (c.file ? c.file : "missing.nes");
    if (c.file) write_image(path, c.bytes);
    HostImage image;
    char msg[512];
    EXPECT_EQ(host_check_image(path.c_str(), &image, msg, sizeof msg, nullptr), c.ok) << c.name << ": " << msg;
    char want[600];
    snprintf(want, sizeof want, c.reason, path.c_str());
    EXPECT_STREQ(msg, want) << c.name;
    if (c.ok) EXPECT_EQ(image.disk, c.disk) << c.name;
    // The launcher's callback gives the same verdict and the same line.
    char reason[512] = "untouched";
    EXPECT_EQ(host_image_playable(nullptr, path.c_str(), reason, sizeof reason), c.ok ? 1 : 0) << c.name;
    EXPECT_STREQ(reason, want) << c.name;
  }
  const std::string folder = test_temp_dir("image_check_folder");
  HostImage image;
  char msg[512];
  EXPECT_FALSE(host_check_image(folder.c_str(), &image, msg, sizeof msg, nullptr));
  EXPECT_EQ(std::string(msg), folder + " is a folder, not a ROM image");
}
