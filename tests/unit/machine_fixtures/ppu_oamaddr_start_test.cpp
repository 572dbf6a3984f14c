// OAMADDR left non-zero when rendering starts, seen by a fixture cartridge
// that reads OAM back through $2004 after one rendered frame.
//
// Hardware (2C02): when rendering starts with OAMADDR at 8 or more, the eight
// bytes from OAMADDR AND $F8 are copied over OAM bytes 0-7. Below 8 nothing is
// copied. The PAL 2C07 keeps OAM as written.
#include <gtest/gtest.h>

#include "console/machine.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace ppu_oamaddr_start_test {

namespace {

struct OamAddrCase {
  const char* name;
  uint8_t oamaddr;
  uint8_t pal;
  uint8_t first_row;  // what OAM bytes 0-7 hold afterwards: this row's bytes
};

const OamAddrCase kCases[] = {
    {"OAMADDR 0", 0x00, 0, 0x00},
    {"OAMADDR 4: below 8, no copy", 0x04, 0, 0x00},
    {"OAMADDR 8: sprites 2-3 over 0-1", 0x08, 0, 0x08},
    {"OAMADDR $0B: the row of $08", 0x0B, 0, 0x08},
    {"OAMADDR $F9: the last row", 0xF9, 0, 0xF8},
    {"PAL, OAMADDR 8: no copy", 0x08, 1, 0x00},
};

TEST(PpuOamAddrAtRenderStart, CopiesTheRowAtOamAddrOverTheFirstRow) {
  std::vector<uint8_t> image = fixture_image("ppu_oamaddr_start");
  if (image.empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const OamAddrCase& c : kCases) {
    for (uint8_t align = 0; align < (c.pal ? 1 : 4); ++align) {
      const std::string where = std::string(c.name) + ", alignment " + std::to_string(align);
      fixture_patch_prg(&image, 0, {c.oamaddr});
      region_next = c.pal;
      ASSERT_TRUE(fixture_power(image, align)) << where;
      fixture_run_frames(6);
      region_next = 0;
      uint8_t nmis = 0;
      cpu_peek(0x00, &nmis);
      ASSERT_GE(nmis, 2) << where;
      for (int i = 0; i < 16; ++i) {
        uint8_t got = 0;
        cpu_peek(uint16_t(0x10 + i), &got);
        // OAM byte i was written as i; byte 2 of each sprite keeps only its
        // bits 7-5 and 1-0.
        uint8_t want = uint8_t(i < 8 ? c.first_row + i : i);
        if ((i & 3) == 2) want &= 0xE3;
        EXPECT_EQ(got, want) << where << ", OAM byte " << i;
      }
    }
  }
}

}  // namespace

}  // namespace ppu_oamaddr_start_test
