/*
 * Checks how a cartridge's battery storage is sized, copied, loaded from a file and stored to one,
 * and how the path of a save is formed. The region tests and the file tests work on the global
 * cart record: the cart_set helpers fill it in by hand, the functions under test read and write
 * it, and the fixtures zero it again in TearDown so that no test inherits a board. The file tests
 * run in a temporary folder and compare whole files, folder listings and the exact text on
 * standard error, so a reworded message fails here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/cart.h"
#include "platform/platform.h"
#include "runner/saves.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string temp_dir() {
  return test_temp_dir("saves");
}

// Gives 0 when the path cannot be examined, so a folder or permission check on a missing path
// fails instead of reading an unset struct.
unsigned stat_mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Follows symbolic links, as stat does, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives the same empty vector as an empty file. Tests that must tell
// the two apart also ask exists().
Bytes read_file(const std::string& path) {
  Bytes v;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return v;
  // An int, because EOF must stay distinct from the byte 0xFF.
  int c;
  while ((c = fgetc(f)) != EOF) v.push_back(uint8_t(c));
  fclose(f);
  return v;
}

// Replaces whatever the file held. The ASSERT only leaves this helper: the calling test is marked
// as failed but runs on.
void write_file(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // An empty vector may hand out a null pointer, and opening with "wb" has already made the empty
  // file.
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Names in a folder other than "." and "..".
std::vector<std::string> list_dir(const std::string& dir) {
  // The names come in whatever order readdir gives them, so callers with more than one entry sort
  // or just count. A folder that cannot be opened looks empty.
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
  closedir(d);
  return out;
}

// Byte i is seed + 7 * i modulo 256, so seed 3 starts 3, 10, 17. As 7 is odd the values repeat
// only after 256 bytes, which makes a copy shifted by a few bytes visible, and two different seeds
// differ at every position.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 7);
  return v;
}

// Cartridge records as a load leaves them, for the boards whose save regions
// the tests need. The header and the record agree, as after a real load.
void cart_clear() {
  // The RAM arrays are part of the record, so this wipes their contents along with the header and
  // sizes. Tests count on that when they expect untouched RAM to be 0.
  memset(&cart, 0, sizeof cart);
}

// Both kinds of PRG-RAM share one array with the volatile part first. Sizes 8192 and 8192 give a
// prg_ram_size of 16384, and the saved bytes start at offset 8192. The battery flag follows from
// nvram, so 0 there means a board with nothing to save.
void cart_set_battery_ram(uint16_t mapper, uint32_t volatile_ram, uint32_t nvram) {
  cart_clear();
  cart.mapper = cart.header.mapper = mapper;
  cart.header.prg_size = 32768;
  cart.header.chr_size = 8192;
  cart.header.battery = nvram != 0;
  cart.header.prg_ram_size = volatile_ram;
  cart.header.prg_nvram_size = nvram;
  cart.prg_ram_size = volatile_ram + nvram;
  cart.has_prg_ram = cart.prg_ram_size != 0;
}

// Datach: the game's own 24C01 (second EEPROM) in region 0, the base unit's
// 24C02 (first EEPROM) in region 1.
void cart_set_datach() {
  cart_clear();
  cart.mapper = cart.header.mapper = 157;
  cart.header.prg_size = 262144;
  cart.header.chr_ram_size = 8192;
  cart.header.battery = 1;
  cart.header.prg_nvram_size = 128;
  // The order is the reverse of the regions: the 256 bytes here belong to region 1 and the 128
  // bytes of eeprom2 to region 0, the same 128 that the header gives as prg_nvram_size.
  cart.eeprom.size = 256;
  cart.eeprom2.size = 128;
  // 0xFF is what an erased EEPROM reads as; cart_clear left zeros.
  memset(cart.eeprom.data, 0xFF, sizeof cart.eeprom.data);
  memset(cart.eeprom2.data, 0xFF, sizeof cart.eeprom2.data);
}

// TearDown also runs when an ASSERT has left the test early, so the board is cleared in that case
// as well.
class CartSaveRegion : public ::testing::Test {
 protected:
  void TearDown() override { cart_clear(); }
};

TEST_F(CartSaveRegion, SizesFollowTheBoard) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing, and it lets
    // cart_set_datach stand in the same table.
    void (*setup)();
    uint32_t region0, region1;
  } cases[] = {
      {"no battery", [] { cart_set_battery_ram(1, 8192, 0); }, 0, 0},
      {"MMC1 with 8 KB battery RAM", [] { cart_set_battery_ram(1, 0, 8192); }, 8192, 0},
      {"MMC5 battery RAM plus ExRAM", [] { cart_set_battery_ram(5, 8192, 8192); }, 8192 + 1024, 0},
      {"Datach", cart_set_datach, 128, 256},
  };
  // The MMC5 row expects 8192 + 1024 = 9216 bytes: the NVRAM and the ExRAM count, the 8192
  // volatile bytes do not. Each setup clears the record first, so the rows do not depend on their
  // order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_EQ(cart_save_region_size(0), c.region0);
    EXPECT_EQ(cart_save_region_size(1), c.region1);
    EXPECT_EQ(cart_save_region_size(2), 0u);
  }
}

TEST_F(CartSaveRegion, CopiesBlocksInFileOrderAndOnlyAtExactSize) {
  // MMC5: PRG NVRAM (after the volatile RAM) is block A, ExRAM block C.
  cart_set_battery_ram(5, 8192, 8192);
  memset(cart.prg_ram, 0xEE, 8192);  // volatile part: never part of the save
  const Bytes save = pattern(8192 + 1024, 3);
  // One byte too few, one too many and a null source are each refused although the other argument
  // is right.
  EXPECT_FALSE(cart_write_save_region(0, save.data(), save.size() - 1));
  EXPECT_FALSE(cart_write_save_region(0, save.data(), save.size() + 1));
  EXPECT_FALSE(cart_write_save_region(0, nullptr, save.size()));
  // This is the first NVRAM byte. It is still 0 from cart_clear, while even a partial copy would
  // have put the pattern's first byte, 3, here.
  EXPECT_EQ(cart.prg_ram[8192], 0) << "a refused write changed the machine";
  ASSERT_TRUE(cart_write_save_region(0, save.data(), save.size()));
  EXPECT_EQ(Bytes(cart.prg_ram + 8192, cart.prg_ram + 16384), Bytes(save.begin(), save.begin() + 8192));
  EXPECT_EQ(Bytes(cart.exram, cart.exram + 1024), Bytes(save.begin() + 8192, save.end()));
  EXPECT_EQ(cart.prg_ram[0], 0xEE);

  Bytes back(save.size(), 0);
  EXPECT_FALSE(cart_read_save_region(0, back.data(), back.size() - 1));
  EXPECT_FALSE(cart_read_save_region(0, nullptr, back.size()));
  ASSERT_TRUE(cart_read_save_region(0, back.data(), back.size()));
  EXPECT_EQ(back, save);
  // A region without storage accepts only the empty copy.
  EXPECT_TRUE(cart_read_save_region(1, nullptr, 0));
  // Region 1 has size 0 on this board, so a single byte is already the wrong size.
  EXPECT_FALSE(cart_write_save_region(1, save.data(), 1));
}

class Saves : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_dir();
    path = dir + "/game.sav";
    cart_set_battery_ram(1, 0, 8192);
  }
  void TearDown() override { cart_clear(); }

  // The NVRAM starts at offset 0 only because SetUp asks for no volatile RAM. With volatile RAM in
  // front, this would return the wrong part.
  static Bytes region0() { return Bytes(cart.prg_ram, cart.prg_ram + 8192); }

  std::string dir, path;
};

TEST_F(Saves, LoadAcceptsOnlyTheExactSize) {
  struct Case {
    const char* name;
    bool create;
    size_t size;
    bool ok;
    // Differs from ok in one row: a missing file is a successful load that leaves the RAM alone,
    // as on the first start of a game.
    bool applied;
    const char* message;  // %s is the path
  } cases[] = {
      {"exact size", true, 8192, true, true, ""},
      {"no file yet", false, 0, true, false, ""},
      {"one byte short", true, 8191, false, false, "invalid save %s: expected exactly 8192 bytes\n"},
      {"one byte long", true, 8193, false, false, "invalid save %s: expected exactly 8192 bytes\n"},
      {"empty file", true, 0, false, false, "invalid save %s: expected exactly 8192 bytes\n"},
      {"another board's save", true, 32768, false, false, "invalid save %s: expected exactly 8192 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file of the row before would still be there for "no file yet".
    unlink(path.c_str());
    const Bytes file = pattern(c.size, 9);
    if (c.create) write_file(path, file);
    // A known fill shows whether a refused load wrote anything; the file pattern starts with 9,
    // not 0x55.
    memset(cart.prg_ram, 0x55, 8192);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(save_load_region(path.c_str(), 0), c.ok);
    char expected[512];
    // The message doubles as the format. Rows that expect silence have an empty one, which ignores
    // the path and gives an empty string.
    snprintf(expected, sizeof expected, c.message, path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(region0(), c.applied ? file : Bytes(8192, 0x55));
    // The file itself is never touched by a load.
    if (c.create) {
      EXPECT_EQ(read_file(path), file);
    }
    // Also checks that loading a missing file does not create it.
    EXPECT_EQ(exists(path), c.create);
  }
}

TEST_F(Saves, LoadRefusalsWithTheirMessages) {
  write_file(path, pattern(8192, 1));
  const std::string under_file = path + "/x.sav";  // a path through a regular file

  ::testing::internal::CaptureStderr();
  // A null path means there is no file to use: it succeeds and adds nothing to the captured text.
  EXPECT_TRUE(save_load_region(nullptr, 0));
  EXPECT_FALSE(save_load_region(path.c_str(), 1));
  // The system reports "Not a directory" here, not a missing file, so it must not pass as a first
  // start.
  EXPECT_FALSE(save_load_region(under_file.c_str(), 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "save region 1 has no nonvolatile storage\n"
            "cannot read save " + under_file + ": Not a directory\n");
}

TEST_F(Saves, StoreCreatesAndReplacesWithTheRegionBytes) {
  const Bytes first = pattern(8192, 1), second = pattern(8192, 2);
  memcpy(cart.prg_ram, first.data(), 8192);
  ASSERT_TRUE(save_store_region(path.c_str(), 0));
  EXPECT_EQ(read_file(path), first);
  memcpy(cart.prg_ram, second.data(), 8192);
  ASSERT_TRUE(save_store_region(path.c_str(), 0));
  EXPECT_EQ(read_file(path), second);
  // A single expected name needs no sorting, and any leftover makes the list longer.
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"game.sav"}) << "temporary file left behind";
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(stat_mode(path) & 0777, 0600u);

  // And back in on the next start.
  memset(cart.prg_ram, 0, 8192);
  // The RAM was zeroed just before. Otherwise the comparison would pass on the bytes still there
  // from the second store.
  ASSERT_TRUE(save_load_region(path.c_str(), 0));
  EXPECT_EQ(region0(), second);
}

TEST_F(Saves, StoreFailuresKeepThePreviousFile) {
  const Bytes old = pattern(8192, 4);
  write_file(path, old);
  // A folder in the target's place: the replacing move fails.
  const std::string folder_target = dir + "/folder.sav";
  ASSERT_EQ(mkdir(folder_target.c_str(), 0755), 0);
  const std::string missing = dir + "/missing/game.sav";

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(save_store_region(nullptr, 0));
  EXPECT_FALSE(save_store_region(folder_target.c_str(), 0));
  EXPECT_FALSE(save_store_region(missing.c_str(), 0));
  EXPECT_FALSE(save_store_region(path.c_str(), 1));  // no storage: no message
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cannot write save " + folder_target + ": not a regular file; previous file retained\n"
            "cannot write save " + missing + ": No such file or directory; previous file retained\n");
  EXPECT_EQ(read_file(path), old);
  EXPECT_TRUE(list_dir(folder_target).empty());
  // readdir promises no order, so the names are sorted before the comparison. The exact list also
  // shows that the failed store did not create the "missing" folder.
  std::vector<std::string> names = list_dir(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.sav", "game.sav"})) << "temporary file left behind";
}

TEST_F(Saves, AtomicWriteSkipsTakenTemporaryNamesUpToAHundred) {
  // Repeats the naming scheme of plat_write_file_atomic: target, ".tmp-", process id, "-" and a
  // number. If that scheme changes, this line must follow, or the files made below block nothing.
  const std::string own = path + ".tmp-" + std::to_string(plat_process_id()) + "-";
  const Bytes old = {1, 2, 3}, data = {4, 5, 6, 7};
  write_file(path, old);
  // Leftovers of a crashed process with another id do not matter.
  write_file(path + ".tmp-1-0", {9});
  for (int n = 0; n < 99; n++) write_file(own + std::to_string(n), {});
  // Numbers 0 to 98 are taken, so only 99 is left to succeed with.
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), data.data(), data.size(), nullptr, 0));
  EXPECT_EQ(read_file(path), data);
  EXPECT_FALSE(exists(own + "99")) << "the last free name was used and moved";

  write_file(own + "99", {});
  // Writes the old bytes so that a write that wrongly went through would show as 1, 2, 3 in place
  // of 4, 5, 6, 7.
  EXPECT_FALSE(plat_write_file_atomic(path.c_str(), old.data(), old.size(), nullptr, 0));
  EXPECT_EQ(read_file(path), data);
  for (int n = 0; n < 100; n++) EXPECT_TRUE(read_file(own + std::to_string(n)).empty());
  // The hundred taken names, the target and the other process's leftover make 102. The count is
  // needed because read_file above would also call a deleted file empty.
  EXPECT_EQ(list_dir(dir).size(), 102u);
}

TEST_F(Saves, AtomicWriteOfNothingMakesAnEmptyFile) {
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), nullptr, 0, nullptr, 0));
  // read_file alone could not tell an empty file from none.
  EXPECT_TRUE(exists(path));
  EXPECT_TRUE(read_file(path).empty());
}

TEST(SavePath, StemAndExtensionBesideTheExecutable) {
  const std::string saves = plat_executable_dir() + "/saves/";
  struct Case {
    const char* rom;
    const char* ext;
    const char* file;
  } cases[] = {
      {"My.Game.nes", "sav", "My.Game.sav"},
      {"/roms/set.v2/Zelda.nes", "sav", "Zelda.sav"},
      {"C:\\roms\\Metroid.fds", "fdssave", "Metroid.fdssave"},
      {"a\\b/c.d\\e.x/game", "sav", "game.sav"},
      {"roms/.hidden", "sav", ".sav"},
  };
  // The stem starts after the last slash or backslash and ends at its last dot, so "My.Game.nes"
  // keeps "My.Game" and the dots in "c.d" and "e.x" do not matter. For ".hidden" the only dot
  // comes first, which leaves an empty stem and the name ".sav".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    char out[1024];
    ASSERT_TRUE(save_path_for_rom(c.rom, c.ext, out, sizeof out));
    EXPECT_EQ(std::string(out), saves + c.file);
  }
  struct stat st;
  ASSERT_EQ(stat(saves.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(SavePath, FolderCreationAcceptsOnlyAFolder) {
  const std::string dir = temp_dir();
  EXPECT_TRUE(plat_make_dir((dir + "/saves").c_str()));
  EXPECT_TRUE(S_ISDIR(stat_mode(dir + "/saves")));
  EXPECT_TRUE(plat_make_dir((dir + "/saves").c_str())) << "an existing folder is fine";
  write_file(dir + "/file", {1});
  EXPECT_FALSE(plat_make_dir((dir + "/file").c_str())) << "a file in the way is not";
  EXPECT_FALSE(plat_make_dir((dir + "/missing/saves").c_str()));
}

TEST(SavePath, RefusesAPathThatDoesNotFit) {
  const std::string expected = plat_executable_dir() + "/saves/game.sav";
  // One byte more than the text, for the terminating NUL. This is the smallest buffer that fits,
  // and the last check takes that byte away.
  std::vector<char> out(expected.size() + 1);
  EXPECT_TRUE(save_path_for_rom("game.nes", "sav", out.data(), out.size()));
  EXPECT_EQ(std::string(out.data()), expected);
  EXPECT_FALSE(save_path_for_rom("game.nes", "sav", out.data(), out.size() - 1));
}

}  // namespace
