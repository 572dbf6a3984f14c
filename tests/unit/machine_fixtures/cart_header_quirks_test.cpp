// Two iNES 1.0 header conventions that real cartridges rely on, seen by a
// board-0 fixture cartridge that runs code out of battery RAM at $6000.
#include <gtest/gtest.h>

#include <cstring>

#include "console/cart.h"
#include "console/machine.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

namespace {

struct HeaderCase {
  const char* name;
  const char* bytes7_15;  // nullptr: the fixture's own header
  uint8_t flags6;
  bool loads;
  uint32_t nvram;         // PRG NVRAM bytes after loading
  bool junk_ignored;
};

const HeaderCase kCases[] = {
    // The battery bit with byte 8 = 0: one 8 KB unit of battery RAM.
    {"battery, no RAM size", nullptr, 0x02, true, 8192, false},
    // Text in bytes 7-15 (bytes 12-15 not zero): ignored, so byte 8 ('i')
    // is not read as 105 units of RAM and byte 7 not as a mapper nibble.
    {"battery, \"DiskDude!\" in bytes 7-15", "DiskDude!", 0x02, true, 8192, true},
    {"no battery, a name in bytes 7-15", "Ms.Pac-Ma", 0x00, true, 0, true},
};

TEST(CartHeaderQuirks, BatteryWithoutSizeAndJunkInBytes7To15) {
  const std::vector<uint8_t> fixture = fixture_image("cart_battery_ram");
  if (fixture.empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const HeaderCase& c : kCases) {
    std::vector<uint8_t> image = fixture;
    image[6] = c.flags6;
    if (c.bytes7_15) std::memcpy(&image[7], c.bytes7_15, 9);
    CartHeader h{};
    ASSERT_EQ(cart_parse_header(image.data(), image.size(), &h) && cart_header_valid(&h), c.loads) << c.name;
    EXPECT_EQ(h.mapper, 0) << c.name;
    EXPECT_EQ(h.prg_nvram_size, c.nvram) << c.name;
    EXPECT_EQ(h.junk_ignored != 0, c.junk_ignored) << c.name;
    ASSERT_TRUE(fixture_power(image, 0)) << c.name;
    fixture_run_frames(2);
    uint8_t result = 0, done = 0;
    cpu_peek(0x00, &result);
    cpu_peek(0x01, &done);
    if (c.nvram) {
      EXPECT_EQ(result, 0xA5) << c.name << ": the routine in battery RAM ran";
      EXPECT_EQ(done, 0x5A) << c.name;
    } else {
      // Open bus at $6000 reads back $60 (RTS): the call returns at once
      // with the $60 the copy loop left in A.
      EXPECT_NE(result, 0xA5) << c.name << ": no RAM at $6000 without a battery or a size";
    }
  }
}

}  // namespace
