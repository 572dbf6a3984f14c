// The disk-system BIOS check, its sources and the launcher's BIOS slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_bios.h"
#include "launcher/core/media_ops.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

namespace {
std::vector<uint8_t> bios_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 7 + 3);
  return v;
}
}  // namespace

TEST(FdsBios, CheckWithTomlCompanion) {
  TempDir dir;
  std::vector<uint8_t> good = bios_bytes(8192);
  uint32_t crc = vui_crc32(good.data(), good.size());
  char crc_text[16];
  snprintf(crc_text, sizeof crc_text, "0x%08X", crc);
  std::string with_toml = dir.write("disksys.rom", good);
  dir.write_text("disksys.toml", std::string("# bios\n  crc32 = \"") + crc_text + "\"\nsize=8192\n");
  std::string bare_toml = dir.write("plain.bin", good);
  dir.write_text("plain.toml", std::string("crc32 = ") + crc_text + "\n");
  std::string no_toml = dir.write("other.bin", good);
  std::string short_file = dir.write("short.rom", bios_bytes(100));
  dir.write_text("short.toml", std::string("crc32 = ") + crc_text + "\n");
  char wrong_msg[160];
  snprintf(wrong_msg, sizeof wrong_msg, "Not the FDS BIOS: 8192 bytes, CRC %08X (expected 8192 bytes, CRC %08X)", crc,
           FDS_BIOS_BUILTIN_CRC32);
  char ok_msg[64];
  snprintf(ok_msg, sizeof ok_msg, "FDS BIOS OK (CRC %08X)", crc);
  struct Case {
    const char* name;
    std::string path;
    uint32_t expected;
    int status;
    std::string message;
  } cases[] = {
      {"quoted_toml", with_toml, 0, 0, ok_msg},
      {"bare_toml", bare_toml, 0, 0, ok_msg},
      {"no_toml_builtin_crc", no_toml, 0, 2, wrong_msg},
      {"given_crc_wins", no_toml, crc, 0, ok_msg},
      {"given_crc_ignores_toml", with_toml, 0x12345678, 2, ""},
      {"wrong_size", short_file, 0, 2, ""},
      {"missing", dir.file("none.rom"), 0, 1, "Cannot read " + dir.file("none.rom")},
      {"empty_path", "", 0, 1, "Cannot read (no file)"},
  };
  for (const Case& c : cases) {
    FdsBiosCheck chk;
    EXPECT_EQ(fds_bios_check(c.path.c_str(), c.expected, true, &chk), c.status) << c.name;
    if (!c.message.empty()) {
      EXPECT_STREQ(chk.message, c.message.c_str()) << c.name;
    }
    EXPECT_EQ(chk.data != nullptr, c.status == 0) << c.name;
    if (chk.data) {
      EXPECT_EQ(memcmp(chk.data, good.data(), 8192), 0);
    }
    delete[] chk.data;
  }
}

TEST(FdsBios, TomlLines) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t crc, size;
  } cases[] = {
      {"crc32 = 0xABCDEF01", true, 0xABCDEF01, 0}, {"  crc32=\"0x1\"", true, 1, 0},
      {"crc32 = 1234", false, 0, 0},              {"crc32 = \"0x12", false, 0, 0},
      {"crc32 = 0x1FFFFFFFF", false, 0, 0},       {"size = 8192", true, 0, 8192},
      {"size = -1", false, 0, 0},                 {"sizes = 1", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t crc = 0, size = 0;
    EXPECT_EQ(fds_bios_toml_line(c.line, &crc, &size), c.ok) << c.line;
    EXPECT_EQ(crc, c.crc) << c.line;
    EXPECT_EQ(size, c.size) << c.line;
  }
  char out[64];
  fds_bios_toml_path("/a.b/bios", out, sizeof out);
  EXPECT_STREQ(out, "/a.b/bios.toml");
  fds_bios_toml_path("/a/bios.rom", out, sizeof out);
  EXPECT_STREQ(out, "/a/bios.toml");
}

TEST(FdsBios, ResolveSources) {
  TempDir dir;
  std::vector<uint8_t> good = bios_bytes(8192);
  uint32_t crc = vui_crc32(good.data(), good.size());
  std::string bios = dir.write("bios.rom", good);
  std::string gone = dir.file("gone.rom");
  char ok_from_toml[96];
  snprintf(ok_from_toml, sizeof ok_from_toml, "The selected file is gone; FDS BIOS OK (CRC %08X), from game.toml [fds] bios",
           crc);
  struct Case {
    const char* name;
    FdsBiosSources src;
    int status;
    std::string message;
  } cases[] = {
      {"arg_missing", {gone.c_str(), bios.c_str(), nullptr, crc}, 1, "Cannot read --fds-bios " + gone},
      {"config_gone_toml_ok", {nullptr, gone.c_str(), bios.c_str(), crc}, 0, ok_from_toml},
      {"config_gone_nothing_else", {nullptr, gone.c_str(), nullptr, crc}, 1,
       "The selected file is gone. No FDS BIOS selected"},
      {"none", {nullptr, nullptr, nullptr, crc}, 1, "No FDS BIOS selected"},
  };
  for (const Case& c : cases) {
    FdsBiosCheck chk;
    EXPECT_EQ(fds_bios_resolve(&c.src, false, &chk), c.status) << c.name;
    EXPECT_EQ(std::string(chk.message), c.message) << c.name;
  }
}

TEST(BiosSlot, FdsSlotCheckAndChoice) {
  TempDir dir;
  std::vector<uint8_t> good = bios_bytes(8192);
  uint32_t crc = vui_crc32(good.data(), good.size());
  std::string bios = dir.write("bios.rom", good);
  std::string wrong = dir.write("wrong.rom", bios_bytes(4096));
  std::string cart = dir.write("game.nes", {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  // A cartridge game of a build that expects no BIOS needs none.
  FdsBiosSources no_bios = {};
  BiosCheckResult r;
  ASSERT_EQ(vui_fds_bios_slot_check(&no_bios, "", cart.c_str(), &r), 1);
  EXPECT_TRUE(r.usable && r.not_needed);
  EXPECT_EQ(vui_fds_bios_slot_check(nullptr, "", cart.c_str(), &r), 0);

  FdsBiosSources src = {nullptr, nullptr, nullptr, crc};
  MediaDescriptor d{};
  d.bios_used = true;
  d.bios_name = "FDS BIOS";
  d.bios_check = vui_fds_bios_slot_check;
  d.bios_check_user = &src;
  d.host_persists_media_paths = true;
  MediaModel m;
  vui_media_init(&m, &d);
  vui_verify_bios(&m);
  EXPECT_FALSE(m.bios_usable);
  EXPECT_STREQ(m.bios_message, "No FDS BIOS selected");

  vui_choose_bios_file(&m, wrong.c_str());
  EXPECT_TRUE(m.bios_rejected);
  EXPECT_STREQ(m.bios_path, "");
  EXPECT_EQ(std::string(m.bios_message).rfind("Not the FDS BIOS: 4096 bytes", 0), 0u) << m.bios_message;

  vui_choose_bios_file(&m, bios.c_str());
  EXPECT_TRUE(m.bios_usable);
  EXPECT_FALSE(m.bios_rejected);
  char real[4096];
  ASSERT_TRUE(realpath(bios.c_str(), real));
  EXPECT_STREQ(m.bios_path, real);

  // Another letter case names another file on Linux: it is checked, and
  // refused when it does not exist, instead of being taken as "the same".
  std::string upper = dir.file("BIOS.ROM");
  vui_choose_bios_file(&m, upper.c_str());
  EXPECT_TRUE(m.bios_rejected);
  EXPECT_STREQ(m.bios_path, real);

  vui_choose_bios_file(&m, "");
  EXPECT_STREQ(m.bios_path, "");
  EXPECT_FALSE(m.bios_usable);
}
