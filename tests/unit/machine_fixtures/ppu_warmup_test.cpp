// The PPU's warm-up after power-on, seen by a fixture cartridge that writes
// the PPU straight from reset.
//
// Hardware: an internal reset signal, set at power-on and released at the
// end of the first vertical blank (the dot where the pre-render line clears
// the status flags), holds $2000, $2001, $2005 and $2006: writes to them are
// lost and the shared write toggle does not move, while $2002, $2003, $2004,
// $2007 and OAM DMA work at once. The picture starts at its top, so the
// release comes 261 lines in on NTSC (about 29,658 CPU cycles after the first
// instruction) and 311 lines in on PAL (about 33,132).
#include <gtest/gtest.h>

#include "console/hw.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "tests/unit/machine_fixtures/fixture_machine.h"
#include "tests/support/prerequisite.h"

// The file's own names: a batch compiles it with its neighbours.
namespace ppu_warmup_test {

namespace {

struct WarmupCase {
  const char* name;
  uint8_t pal;
  uint64_t first_kept_min, first_kept_max;  // CPU cycles since power-on
};

const WarmupCase kCases[] = {
    {"NTSC", 0, 29658, 29680},
    {"PAL", 1, 33132, 33160},
};

TEST(PpuWarmup, WritesBeforeTheFirstPreRenderLineAreLostAtEveryAlignment) {
  const std::vector<uint8_t> image = fixture_image("timing_ppu_warmup");
  if (image.empty()) TEST_MISSING("fixture cartridge not built (no ca65)");
  for (const WarmupCase& c : kCases) {
    for (uint8_t align = 0; align < (c.pal ? 1 : 4); ++align) {
      const std::string where = std::string(c.name) + ", alignment " + std::to_string(align);
      region_next = c.pal;
      ASSERT_TRUE(fixture_power(image, align)) << where;
      uint64_t first_kept = 0;
      uint64_t first_write = 0;
      fixture_on_cycle = [&](char access, uint16_t addr, uint8_t) {
        if (access != 'W' || addr != 0x2000) return;
        if (!first_write) first_write = hw.cycles;
        if (!first_kept && ppu.nmi_enable) first_kept = hw.cycles;
      };
      fixture_run_frames(4);
      fixture_on_cycle = nullptr;
      region_next = 0;
      EXPECT_LT(first_write, 60u) << where << ": the loop starts right after reset";
      EXPECT_GE(first_kept, c.first_kept_min) << where;
      EXPECT_LE(first_kept, c.first_kept_max) << where;
      uint8_t at_nt = 0, nmis = 0;
      cpu_peek(0x00, &at_nt);
      cpu_peek(0x02, &nmis);
      EXPECT_EQ(nmis, 1) << where << ": NMIs once $2000 is kept";
      EXPECT_EQ(at_nt, 0xF0) << where << ": $2108 keeps its power-on byte (the $2006 writes and the toggle were held)";
    }
  }
}

}  // namespace

}  // namespace ppu_warmup_test
