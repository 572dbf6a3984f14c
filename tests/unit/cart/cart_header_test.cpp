// Header parsing, the ROM database, validation, hashing and the build check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "tests/support/cart_rom_builder.h"

namespace {

// One row of the table below. The expected values have defaults so that a refused row can end at
// accepted, since nothing after it is compared for such a row.
struct HeaderCase {
  const char* name;
  CartRomSpec spec;
  std::vector<std::pair<int, uint8_t>> patch;  // raw header byte overrides
  bool accepted;
  uint16_t mapper = 0;
  uint8_t submapper = 0;
  uint32_t prg_ram = 0, prg_nvram = 0, chr_ram = 0;
  uint8_t four_screen = 0;
  uint64_t data_offset = 0;
};

// Each row builds an image, overwrites raw header bytes where the row asks for it, parses it and
// compares the fields the parser derived.
TEST(CartHeader, ParsesOrRefusesEachHeader) {
  CartRomSpec nrom;
  CartRomSpec mmc1{.mapper = 1, .prg_kb = 128, .chr_kb = 0};
  CartRomSpec mmc1_batt = mmc1;
  mmc1_batt.flags6 = 2;
  CartRomSpec mmc1_r1 = mmc1;
  mmc1_r1.byte8 = 1;
  CartRomSpec mmc1_bigchr{.mapper = 1, .prg_kb = 128, .chr_kb = 32};
  CartRomSpec trainer{.flags6 = 4};
  // The four-screen bit (flags6 = 8) on this mapper ends up as submapper 3, and four_screen itself
  // is expected to stay 0.
  CartRomSpec m78{.mapper = 78, .prg_kb = 128, .chr_kb = 64, .flags6 = 8};
  // Without a submapper in the header, the battery bit tells the two 210 boards apart: set gives
  // submapper 1 with 8 KB of battery RAM, clear gives submapper 2 with none.
  CartRomSpec n175_batt{.mapper = 210, .prg_kb = 128, .chr_kb = 128, .flags6 = 2};
  CartRomSpec n340{.mapper = 210, .prg_kb = 128, .chr_kb = 128};
  // NES 2.0 RAM sizes are shift counts, 64 << n bytes. Byte 10 = 0x77 gives 64 << 7 = 8192 bytes
  // of volatile and the same of battery PRG RAM; byte 11 = 0x07 gives 8192 bytes of CHR RAM.
  CartRomSpec nes2_ram{.mapper = 4, .prg_kb = 128, .chr_kb = 0, .nes2 = true, .byte10 = 0x77, .byte11 = 0x07};
  CartRomSpec nes2 = nes2_ram;
  CartRomSpec cprom{.mapper = 13, .prg_kb = 32, .chr_kb = 0};
  // In the NES 2.0 rows, a low nibble of 0xF in byte 9 switches PRG byte 4 to the exponent form,
  // 2^(byte >> 2) x ((byte & 3) x 2 + 1). So 0x6A is 2^26 x 5, 108 is 2^27 x 1 and 0x2C is 2^11 x
  // 1 = 2048 bytes, each outside the accepted range.
  const std::vector<HeaderCase> cases = {
      {"nrom", nrom, {}, true, 0, 0, 0, 0, 0, 0, 16},
      {"prg byte 0", nrom, {{4, 0}}, false},
      {"bad magic", nrom, {{3, 0x1B}}, false},
      {"nes2 exponent 0x6A is above 64 MB", nes2, {{4, 0x6A}, {9, 0x0F}}, false},
      {"nes2 exponent 27", nes2, {{4, 108}, {9, 0x0F}}, false},
      {"nes2 PRG below 4 KB", nes2, {{4, 0x2C}, {9, 0x0F}}, false},
      {"nes2 CHR nibble overflow", nes2, {{5, 0xFF}, {9, 0xE0}}, false},
      {"trainer", trainer, {}, true, 0, 0, 0, 0, 0, 0, 528},
      {"mmc1 byte 8 = 0", mmc1, {}, true, 1, 0, 32768, 0, 8192, 0, 16},
      {"mmc1 byte 8 = 0 battery", mmc1_batt, {}, true, 1, 0, 0, 32768, 8192, 0, 16},
      {"mmc1 byte 8 = 1", mmc1_r1, {}, true, 1, 0, 8192, 0, 8192, 0, 16},
      {"mmc1 with 32 KB CHR ROM keeps one 8 KB bank", mmc1_bigchr, {}, true, 1, 0, 8192, 0, 0, 0, 16},
      {"mapper 78 four-screen", m78, {}, true, 78, 3, 0, 0, 0, 0, 16},
      {"210 battery", n175_batt, {}, true, 210, 1, 0, 8192, 0, 0, 16},
      {"210 no battery", n340, {}, true, 210, 2, 0, 0, 0, 0, 16},
      {"nes2 ram shifts", nes2_ram, {}, true, 4, 0, 8192, 8192, 8192, 0, 16},
      {"cprom 16 KB CHR-RAM", cprom, {}, true, 13, 0, 0, 0, 16384, 0, 16},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> img = cart_build_rom(c.spec);
    // The patch goes in after the build, so the file keeps the length its spec asked for while the
    // header claims something else.
    for (auto [at, v] : c.patch) img[at] = v;
    CartHeader h;
    const bool ok = cart_parse_header(img.data(), img.size(), &h);
    ASSERT_EQ(ok, c.accepted);
    // A refused header has no fields worth comparing.
    if (!ok) continue;
    EXPECT_EQ(h.mapper, c.mapper);
    EXPECT_EQ(h.submapper, c.submapper);
    EXPECT_EQ(h.prg_ram_size, c.prg_ram);
    EXPECT_EQ(h.prg_nvram_size, c.prg_nvram);
    EXPECT_EQ(h.chr_ram_size, c.chr_ram);
    EXPECT_EQ(h.four_screen, c.four_screen);
    EXPECT_EQ(h.data_offset, c.data_offset);
  }
}

TEST(CartHeader, RefusesImagesShorterThanTheHeaderClaims) {
  const std::vector<uint8_t> full = cart_build_rom(CartRomSpec{});
  CartHeader h;
  // The default image is 16 + 32768 + 8192 = 40976 bytes. The lengths are an empty file, one byte
  // less than a header, a header with no data, and one byte less than the whole.
  for (size_t len : {size_t(0), size_t(15), size_t(16), full.size() - 1}) {
    SCOPED_TRACE(len);
    EXPECT_FALSE(cart_parse_header(full.data(), len, &h));
  }
  EXPECT_FALSE(cart_parse_header(nullptr, 100, &h));
  // A trainer flag on a 16-byte file: data offset beyond the end.
  std::vector<uint8_t> hdr(full.begin(), full.begin() + 16);
  // The flag adds 512 bytes before the PRG data, which moves its start to 528 in a file of 16
  // bytes.
  hdr[6] |= 4;
  EXPECT_FALSE(cart_parse_header(hdr.data(), hdr.size(), &h));
}

// Input and result of one cart_rom_size call. The size is compared just for rows with ok set.
struct RomSizeCase {
  uint8_t byte, nibble;
  uint32_t unit;
  bool ok;
  uint32_t size;
};

TEST(CartHeader, Nes2RomSizes) {
  // Plain form is (nibble << 8 | byte) x unit, so 0x01 with nibble 1 is 0x101 = 257 units. Nibble
  // 0xF selects the exponent form: 0x2D is exponent 11 and multiplier 3, 6144 bytes.
  const std::vector<RomSizeCase> cases = {
      {2, 0, 16384, true, 32768},
      {0x01, 0x1, 16384, true, 257 * 16384},
      {0xFF, 0xE, 16384, true, 3839u * 16384},  // the largest plain form still fits
      {0x00, 0x1, 16384, true, 0x400000},   // 4 MB
      {0x68, 0xF, 1, true, 1u << 26},       // exponent 26, multiplier 1: exactly 64 MB
      {0x6A, 0xF, 1, false, 0},             // 2^26 x 5
      {108, 0xF, 1, false, 0},              // exponent 27
      {0x2D, 0xF, 1, true, 2048 * 3},
  };
  for (const RomSizeCase& c : cases) {
    // The casts make the trace print numbers; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << int(c.byte) << "/" << int(c.nibble));
    uint32_t out = 0;
    ASSERT_EQ(cart_rom_size(c.byte, c.nibble, c.unit, &out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.size);
    }
  }
}

// Images whose PRG+CHR CRC-32 is forced to a database row's value.
std::vector<uint8_t> rom_with_crc(const CartRomSpec& spec, uint32_t crc) {
  std::vector<uint8_t> img = cart_build_rom(spec);
  // The CRC leaves out the 16-byte header. This holds for specs without a trainer, whose 512 bytes
  // would otherwise be counted in.
  const size_t len = img.size() - 16;
  // The position len - 4 puts the adjustment in the last four bytes of the data, as many as a
  // 32-bit CRC needs to reach any value.
  cart_force_crc32(img.data() + 16, len, len - 4, crc);
  return img;
}

// Checks the helper on its own, so that a failure in the row tests below points at the database
// and not at the forged image.
TEST(CartRomDb, ForcedCrcReachesTheTarget) {
  std::vector<uint8_t> img = rom_with_crc(CartRomSpec{}, 0x12345678u);
  EXPECT_EQ(cart_crc32(0, img.data() + 16, img.size() - 16), 0x12345678u);
}

// The spec gives what the header says and crc picks the row; the remaining fields are the header
// expected once both are combined.
struct DbCase {
  const char* name;
  CartRomSpec spec;
  uint32_t crc;
  uint16_t mapper;
  uint8_t submapper, vertical, four_screen, battery;
  uint32_t prg_ram, prg_nvram;
};

TEST(CartRomDb, RowsRefineTheHeader) {
  // The last row repeats the first one's CRC with mapper 4, which shows that a CRC match is not
  // enough: the header's mapper must fit the row too.
  const std::vector<DbCase> cases = {
      // Old Namco 163 number, found as 175/340 with the row's submapper and mirroring.
      {"19 -> 210", {.mapper = 19, .prg_kb = 128, .chr_kb = 128}, 0x077A9F0E, 210, 1, 1, 0, 0, 0, 0},
      {"mmc1 row ram", {.mapper = 1, .prg_kb = 64, .chr_kb = 32}, 0x2B85420E, 1, 0, 0, 1, 0, 2048, 0},
      // ram_valid 0: the header's RAM sizes stay; mirroring 0 keeps the header's.
      {"33 -> 48", {.mapper = 33, .prg_kb = 128, .chr_kb = 256, .flags6 = 1}, 0x043268BB, 48, 0, 1, 0, 0, 0, 0},
      {"16 -> 159 eeprom", {.mapper = 16, .prg_kb = 128, .chr_kb = 128}, 0x0CF42E69, 159, 0, 0, 0, 1, 0, 128},
      // Same CRC but a board the row does not name: no refinement.
      {"wrong board", {.mapper = 4, .prg_kb = 128, .chr_kb = 128}, 0x077A9F0E, 4, 0, 0, 0, 0, 8192, 0},
  };
  for (const DbCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> img = rom_with_crc(c.spec, c.crc);
    CartHeader h;
    ASSERT_TRUE(cart_parse_header(img.data(), img.size(), &h));
    EXPECT_EQ(h.mapper, c.mapper);
    EXPECT_EQ(h.submapper, c.submapper);
    EXPECT_EQ(h.vertical, c.vertical);
    EXPECT_EQ(h.four_screen, c.four_screen);
    EXPECT_EQ(h.battery, c.battery);
    EXPECT_EQ(h.prg_ram_size, c.prg_ram);
    EXPECT_EQ(h.prg_nvram_size, c.prg_nvram);
  }
}

TEST(CartRomDb, Mmc1WithRamByteKeepsItsRamAgainstTheRow) {
  // Byte 8 = 1 states 8 KB of PRG RAM outright. The same CRC with byte 8 = 0 takes the row's 2048
  // bytes in the test above.
  CartRomSpec spec{.mapper = 1, .prg_kb = 64, .chr_kb = 32, .byte8 = 1};
  const std::vector<uint8_t> img = rom_with_crc(spec, 0x2B85420E);
  CartHeader h;
  ASSERT_TRUE(cart_parse_header(img.data(), img.size(), &h));
  EXPECT_EQ(h.prg_ram_size, 8192u);
  EXPECT_EQ(h.battery, 0);
  EXPECT_EQ(h.four_screen, 1);  // the rest of the row still applies
}

TEST(CartRomDb, SizeFixTakesTheRowsChrSize) {
  // Header claims 128 KB CHR; the file holds the row's 256 KB.
  CartRomSpec spec{.mapper = 33, .prg_kb = 128, .chr_kb = 256};
  std::vector<uint8_t> img = rom_with_crc(spec, 0x043268BB);
  // Byte 5 counts 8 KB units, so 16 claims 128 KB. The header lies outside the CRC, so the row
  // still matches after this change.
  img[5] = 16;
  CartHeader h;
  ASSERT_TRUE(cart_parse_header(img.data(), img.size(), &h));
  EXPECT_EQ(h.chr_size, 262144u);
  EXPECT_EQ(h.mapper, 48);

  // With a trainer the size fix never runs, so the lying header is refused
  // only where the data runs short; here it is long enough and keeps 128 KB.
  CartRomSpec tspec = spec;
  tspec.flags6 = 4;
  std::vector<uint8_t> timg = cart_build_rom(tspec);
  // rom_with_crc would count the trainer in, so the CRC is forced here over the data from 16 + 512
  // = 528 on.
  cart_force_crc32(timg.data() + 528, timg.size() - 528, timg.size() - 528 - 4, 0x043268BB);
  timg[5] = 16;
  // The header asks for 528 + 131072 + 131072 = 262672 bytes and the file holds 128 KB more, so
  // the length check passes.
  ASSERT_TRUE(cart_parse_header(timg.data(), timg.size(), &h));
  EXPECT_EQ(h.chr_size, 131072u);
}

TEST(CartHash, CheckValues) {
  const char* digits = "123456789";
  EXPECT_EQ(cart_crc32(0, reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
  // Chained calls give the same value as one call.
  const uint32_t part = cart_crc32(0, reinterpret_cast<const uint8_t*>(digits), 4);
  // The result of the first call is handed over as the start value of the second, 4 + 5 bytes in
  // all.
  EXPECT_EQ(cart_crc32(part, reinterpret_cast<const uint8_t*>(digits) + 4, 5), 0xCBF43926u);
  // Empty input returns the start value unchanged, and a null pointer is accepted with length 0.
  EXPECT_EQ(cart_fnv1a(0x811C9DC5u, nullptr, 0), 0x811C9DC5u);
  EXPECT_EQ(cart_fnv1a(0x811C9DC5u, reinterpret_cast<const uint8_t*>("a"), 1), 0xE40C292Cu);
}

struct BuildCase {
  const char* name;
  CartHeader header;
  uint32_t expected;
};

// Uses EXPECT_TRUE because ASSERT_TRUE needs a function returning void. The header starts zeroed,
// so a failed parse does not hand back indeterminate fields.
CartHeader parsed(const CartRomSpec& spec) {
  const std::vector<uint8_t> img = cart_build_rom(spec);
  CartHeader h{};
  EXPECT_TRUE(cart_parse_header(img.data(), img.size(), &h));
  return h;
}

TEST(CartHash, HeaderMatchesBuild) {
  CartHeader disk{};
  disk.prg_size = 8192;
  disk.prg_ram_size = 32768;
  disk.chr_ram_size = 8192;
  disk.mapper = 20;
  disk.vertical = 1;  // the disk road's synthetic header: no battery flag
  // The expected values are literals, so a change in how a header's value is computed fails here.
  const std::vector<BuildCase> cases = {
      {"nrom", parsed({.prg_kb = 32, .chr_kb = 8, .flags6 = 1}), 0xF9A1D004u},
      {"mmc1", parsed({.mapper = 1, .prg_kb = 128, .chr_kb = 0, .flags6 = 2}), 0x79AE6897u},
      {"disk", disk, 0x549E9B70u},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(cart_header_matches_build(&c.header, c.expected, false));
    // Flipping the lowest bit must be enough to break the match.
    EXPECT_FALSE(cart_header_matches_build(&c.header, c.expected ^ 1, false));
  }
}

TEST(CartHash, RegionGateNamesTheOption) {
  // Byte 12 holds the timing in its low two bits; 1 is PAL, 2 is multi-region.
  CartHeader pal_only = parsed({.prg_kb = 32, .chr_kb = 8, .nes2 = true, .byte12 = 1});
  char msg[160] = "";
  EXPECT_FALSE(cart_header_region_ok(&pal_only, false, msg, sizeof msg));
  EXPECT_NE(std::string(msg).find("--region pal"), std::string::npos);
  EXPECT_TRUE(cart_header_region_ok(&pal_only, true, msg, sizeof msg));
  EXPECT_FALSE(cart_header_matches_build(&pal_only, 0, false));
  CartHeader multi = pal_only;
  multi.timing = 2;
  // Multi-region passes with the PAL argument off and on, and the message buffer may be null with
  // size 0.
  EXPECT_TRUE(cart_header_region_ok(&multi, false, nullptr, 0));
  EXPECT_TRUE(cart_header_region_ok(&multi, true, nullptr, 0));
}

}  // namespace
