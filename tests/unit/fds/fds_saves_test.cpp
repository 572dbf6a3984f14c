#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_saves.h"
#include "fds_support.h"

// The file's own names: a batch compiles it with its neighbours.
namespace fds_saves_test {

using namespace fdstest;

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/fds_saves_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const char* name) const { return path + "/" + name; }
};

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
  fclose(f);
  return out;
}

void write_file(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

std::vector<uint8_t> g_image;

void load(const std::vector<uint8_t>& img) {
  g_image = img;
  const std::vector<uint8_t> bios(8192, 0xEA);
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), g_image.data(), g_image.size(), nullptr));
  ring_reset();
}

// Changes one stored byte of a side as a drive write would.
void poke_side(uint32_t side, uint32_t position, uint8_t value) {
  uint32_t len = 0;
  std::vector<uint8_t> s(fds_side_data(side, &len), fds_side_data(side, &len) + len);
  s[position] = value;
  ASSERT_TRUE(fds_replace_side(side, s.data(), len));
}

uint32_t crc32_of(const std::vector<uint8_t>& d, size_t n) { return cart_crc32(0, d.data(), n); }

void reseal(std::vector<uint8_t>& d) {
  const uint32_t c = crc32_of(d, d.size() - 4);
  std::memcpy(&d[d.size() - 4], &c, 4);
}

}  // namespace

TEST(FdsSaves, SaveThenRestoreOnTheNextRun) {
  TempDir dir;
  const std::string save = dir.file("disk.fdssave");
  load(two_sides(true));
  ASSERT_TRUE(fds_saves_open(save.c_str(), nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_STREQ(fds_save_status_text(), "NO SAVE YET");
  EXPECT_TRUE(fds_save_disk(FDS_SAVE_EXIT));  // nothing changed: nothing written
  EXPECT_TRUE(read_file(save).empty());
  poke_side(1, 4000, 0x42);
  fds_save_tick(10);
  EXPECT_STREQ(fds_save_status_text(), "UNSAVED");
  // Sixty idle frames (10 to 69) save with reason 1.
  for (long f = 11; f < 69; f++) fds_save_tick(f);
  EXPECT_STREQ(fds_save_status_text(), "UNSAVED");
  fds_save_tick(69);
  EXPECT_STREQ(fds_save_status_text(), "SAVED F69");
  const auto saves = ring_events_of("fds.save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].detail, "saved (idle) sides=1 bytes=65556");
  const std::vector<uint8_t> file = read_file(save);
  ASSERT_EQ(file.size(), 44u + 12 + 65500);
  EXPECT_EQ(file[35], 1);
  EXPECT_EQ(file[40], 1);

  // The next run puts the side back.
  load(two_sides(true));
  ASSERT_TRUE(fds_saves_open(save.c_str(), nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_STREQ(fds_save_status_text(), "SAVE LOADED");
  uint32_t len = 0;
  EXPECT_EQ(fds_side_data(1, &len)[4000], 0x42);
  EXPECT_EQ(fds_save_loaded_record()->sides, 1u);
  EXPECT_TRUE(fds_save_disk(FDS_SAVE_EXIT));  // what was loaded counts as saved
  fds_saves_close();
}

TEST(FdsSaves, ValidationOrderAndMessages) {
  load(two_sides(true));
  poke_side(0, 5000, 1);
  fds_saves_open(nullptr, nullptr, nullptr, g_image.data(), g_image.size(), nullptr);
  FdsImageInfo info;
  ASSERT_TRUE(fds_probe_image(g_image.data(), g_image.size(), 0, &info));
  FdsSaveFingerprint fp;
  fds_save_fingerprint(&info, &fp);
  EXPECT_EQ(fp.crc32, cart_crc32(0, g_image.data() + 16, 2 * 65500));
  const uint32_t changed[] = {0};
  std::vector<uint8_t> good(fds_save_encode(changed, 1, nullptr, 0));
  fds_save_encode(changed, 1, good.data(), good.size());
  EXPECT_EQ(fds_save_validate(good.data(), good.size(), &fp), nullptr);

  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    const char* reason;
  } cases[] = {
      {"trailing CRC", [](std::vector<uint8_t>& d) { d.back() ^= 1; }, "corrupt or truncated"},
      {"truncated", [](std::vector<uint8_t>& d) { d.resize(43); }, "corrupt or truncated"},
      {"version 2", [](std::vector<uint8_t>& d) { d[8] = 2, reseal(d); }, "written by a newer version"},
      {"version 0", [](std::vector<uint8_t>& d) { d[8] = 0, reseal(d); }, "corrupt or truncated"},
      {"reserved field", [](std::vector<uint8_t>& d) { d[36] = 1, reseal(d); }, "corrupt or truncated"},
      {"record CRC", [](std::vector<uint8_t>& d) { d[40 + 12] ^= 1, reseal(d); }, "corrupt or truncated"},
      {"side out of range", [](std::vector<uint8_t>& d) { d[40] = 2, reseal(d); }, "corrupt or truncated"},
      {"record padding", [](std::vector<uint8_t>& d) { d[41] = 1, reseal(d); }, "corrupt or truncated"},
      {"more records than sides", [](std::vector<uint8_t>& d) { d[35] = 3, reseal(d); }, "corrupt or truncated"},
      {"another image", [](std::vector<uint8_t>& d) { d[12] ^= 1, reseal(d); }, "made for a different disk image"},
      {"records out of order",
       [](std::vector<uint8_t>& d) {
         std::vector<uint8_t> rec(d.begin() + 40, d.end() - 4);
         std::vector<uint8_t> first = rec;
         first[0] = 1;
         std::vector<uint8_t> out(d.begin(), d.begin() + 40);
         out[35] = 2;
         out.insert(out.end(), first.begin(), first.end());
         out.insert(out.end(), rec.begin(), rec.end());
         out.resize(out.size() + 4);
         d = out;
         reseal(d);
       },
       "corrupt or truncated"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = good;
    c.edit(d);
    const char* why = fds_save_validate(d.data(), d.size(), &fp);
    ASSERT_NE(why, nullptr) << c.name;
    EXPECT_STREQ(why, c.reason) << c.name;
  }
  fds_saves_close();
}

TEST(FdsSaves, BadFileStopsTheRunAndStaysUntouched) {
  TempDir dir;
  const std::string save = dir.file("disk.fdssave");
  const std::vector<uint8_t> junk(100, 0x5A);
  write_file(save, junk);
  load(two_sides(true));
  EXPECT_FALSE(fds_saves_open(save.c_str(), nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_EQ(read_file(save), junk);
  fds_saves_close();
}

TEST(FdsSaves, TooManySidesForTheFileIsRefusedAtStart) {
  // A headerless image of 256 sides cannot be described by a disk save.
  std::vector<uint8_t> img = two_sides(false);
  img.resize(size_t(65500) * 256, 0);
  TempDir dir;
  const std::string save = dir.file("disk.fdssave");
  load(img);
  EXPECT_FALSE(fds_saves_open(save.c_str(), nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_TRUE(read_file(save).empty());
  EXPECT_TRUE(fds_saves_open(nullptr, nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  fds_saves_close();
}

TEST(FdsSaves, IpsExportForms) {
  TempDir dir;
  const std::string ips = dir.file("disk.ips");
  load(two_sides(true));
  ASSERT_TRUE(fds_saves_open(nullptr, nullptr, ips.c_str(), g_image.data(), g_image.size(), nullptr));
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_TRUE(fds_ips_build(&out, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "PATCHEOF");
  std::free(out);

  // 300 changed bytes of one value inside the data of side 0's only file:
  // make the file 300 bytes long in the stream and fill it.
  uint32_t len = 0;
  std::vector<uint8_t> s(fds_side_data(0, &len), fds_side_data(0, &len) + len);
  const size_t hdr = 3537 + 56 + 3 + 122 + 2 + 3 + 122 + 1;  // block 3's code byte
  s[hdr + 13] = uint8_t(300 & 0xFF);
  s[hdr + 14] = uint8_t(300 >> 8);
  const size_t data = hdr + 16 + 2 + 122 + 1 + 1;  // after block 4's start mark and code
  for (size_t i = 0; i < 300; i++) s[data + i] = 0xAB;
  ASSERT_TRUE(fds_replace_side(0, s.data(), len));
  ASSERT_TRUE(fds_ips_build(&out, &size));
  // The header's size field as data, then one RLE record of 300.
  const std::vector<uint8_t> patch(out, out + size);
  std::free(out);
  const size_t file_at = 16 + 56 + 2 + 16 + 1;  // image offset of the file's data
  bool found = false;
  for (size_t i = 5; i + 8 <= patch.size(); i++) {
    const size_t off = size_t(patch[i]) << 16 | size_t(patch[i + 1]) << 8 | patch[i + 2];
    if (off == file_at && patch[i + 3] == 0 && patch[i + 4] == 0) {
      EXPECT_EQ(patch[i + 5] << 8 | patch[i + 6], 300);
      EXPECT_EQ(patch[i + 7], 0xAB);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  uint8_t* rebuilt = nullptr;
  size_t rebuilt_size = 0;
  ASSERT_TRUE(fds_ips_apply(g_image.data(), g_image.size(), patch.data(), patch.size(), &rebuilt, &rebuilt_size));
  EXPECT_EQ(rebuilt_size, g_image.size());
  EXPECT_EQ(rebuilt[file_at + 299], 0xAB);
  std::free(rebuilt);
  fds_saves_close();
}

TEST(FdsSaves, IpsExportFailsWhenASideOverflows) {
  TempDir dir;
  const std::string ips = dir.file("disk.ips");
  load(two_sides(true));
  ASSERT_TRUE(fds_saves_open(nullptr, nullptr, ips.c_str(), g_image.data(), g_image.size(), nullptr));
  // A stream whose blocks hold more than 65500 bytes: one huge data block.
  uint32_t len = 0;
  std::vector<uint8_t> s(fds_side_data(0, &len), fds_side_data(0, &len) + len);
  const size_t hdr = 3537 + 56 + 3 + 122 + 2 + 3 + 122 + 1;
  s[hdr + 13] = 0xFF;
  s[hdr + 14] = 0xFF;
  s.resize(70000 + 65535 + 10, 0x11);
  ASSERT_TRUE(fds_replace_side(0, s.data(), uint32_t(s.size())));
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_FALSE(fds_ips_build(&out, &size));
  fds_save_tick(5);
  EXPECT_FALSE(fds_save_disk(FDS_SAVE_EXIT));
  EXPECT_STREQ(fds_save_status_text(), "SAVE FAILED F5");
  EXPECT_TRUE(read_file(ips).empty());
  fds_saves_close();
}

TEST(FdsSaves, IpsApplyRefusals) {
  const std::vector<uint8_t> img(100, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> patch;
    bool ok;
  } cases[] = {
      {"empty patch", {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'}, true},
      {"short", {'P', 'A', 'T', 'C', 'H', 'E', 'O'}, false},
      {"wrong magic", {'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}, false},
      {"truncated record", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 5, 1, 2}, false},
      {"no EOF", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 9}, false},
      {"truncation shorter than the image", {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0, 0, 50}, false},
      {"truncation at the end", {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0, 0, 100}, true},
      {"RLE grows the image", {'P', 'A', 'T', 'C', 'H', 0, 0, 99, 0, 0, 0, 3, 7, 'E', 'O', 'F'}, true},
  };
  for (const Case& c : cases) {
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(fds_ips_apply(img.data(), img.size(), c.patch.data(), c.patch.size(), &out, &size), c.ok) << c.name;
    if (c.ok && std::strcmp(c.name, "RLE grows the image") == 0) {
      EXPECT_EQ(size, 102u);
      EXPECT_EQ(out[101], 7);
    }
    std::free(out);
  }
}

TEST(FdsSaves, ImportThatWouldUndoTheDiskSaveIsRefused) {
  TempDir dir;
  const std::string save = dir.file("disk.fdssave");
  const std::string ips = dir.file("disk.ips");
  // A disk save with side 0 changed.
  load(two_sides(true));
  ASSERT_TRUE(fds_saves_open(save.c_str(), nullptr, nullptr, g_image.data(), g_image.size(), nullptr));
  poke_side(0, 5000, 9);
  ASSERT_TRUE(fds_save_disk(FDS_SAVE_EXIT));
  // A patch that changes nothing on side 0 (it touches side 1's header).
  std::vector<uint8_t> patch = {'P', 'A', 'T', 'C', 'H'};
  const size_t off = 16 + 65500 + 30;
  patch.insert(patch.end(), {uint8_t(off >> 16), uint8_t(off >> 8), uint8_t(off), 0, 1, 0x77, 'E', 'O', 'F'});
  write_file(ips, patch);
  const std::vector<uint8_t> save_before = read_file(save);
  load(two_sides(true));
  EXPECT_FALSE(fds_saves_open(save.c_str(), ips.c_str(), nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_EQ(read_file(save), save_before);
  EXPECT_EQ(read_file(ips), patch);
  // Without the disk save the same patch applies.
  load(two_sides(true));
  EXPECT_TRUE(fds_saves_open(nullptr, ips.c_str(), nullptr, g_image.data(), g_image.size(), nullptr));
  EXPECT_STREQ(fds_save_status_text(), "MESEN SAVE LOADED");
  fds_saves_close();
}

TEST(FdsSaves, IpsRecordAtTheOffsetThatReadsEofStartsEarlier) {
  // A change at image offset 0x454F46 ("EOF") would read as the patch's end:
  // its record starts one byte sooner. Seventy headerless sides, each with
  // one 30000-byte file, put that offset inside side 69's file data.
  std::vector<std::vector<std::vector<uint8_t>>> sides;
  for (int i = 0; i < 70; i++) sides.push_back(side_blocks(uint8_t(i), {std::vector<uint8_t>(30000, 0)}));
  TempDir dir;
  const std::string ips = dir.file("disk.ips");
  load(image(sides, false));
  ASSERT_TRUE(fds_saves_open(nullptr, nullptr, ips.c_str(), g_image.data(), g_image.size(), nullptr));
  const size_t eof_at = 0x454F46;
  const size_t in_side = eof_at - size_t(69) * 65500;       // offset in side 69's area
  const size_t data_at = 56 + 2 + 16 + 1;                   // the file's first data byte there
  const size_t stream_at = 3537 + (56 + 3 + 122) + (2 + 3 + 122) + (16 + 3 + 122) + 2 + (in_side - data_at);
  uint32_t len = 0;
  std::vector<uint8_t> s(fds_side_data(69, &len), fds_side_data(69, &len) + len);
  s[stream_at] = 0x99;
  ASSERT_TRUE(fds_replace_side(69, s.data(), len));
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_TRUE(fds_ips_build(&out, &size));
  const std::vector<uint8_t> patch(out, out + size);
  std::free(out);
  const std::vector<uint8_t> want = {'P', 'A', 'T', 'C', 'H', 0x45, 0x4F, 0x45, 0x00, 0x02, 0x00, 0x99, 'E', 'O', 'F'};
  EXPECT_EQ(patch, want);
  uint8_t* rebuilt = nullptr;
  size_t rebuilt_size = 0;
  ASSERT_TRUE(fds_ips_apply(g_image.data(), g_image.size(), patch.data(), patch.size(), &rebuilt, &rebuilt_size));
  EXPECT_EQ(rebuilt[eof_at], 0x99);
  std::free(rebuilt);
  fds_saves_close();
}

}  // namespace fds_saves_test
