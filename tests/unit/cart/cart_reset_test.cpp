// Reset rules for records the loader does not build (the disk system's) and
// for battery-backed internal RAM, and the state text and hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/cart.h"
#include "tests/support/cart_rom_builder.h"

namespace {

TEST(CartReset, DiskRecordKeepsIts32KbOfRam) {
  cart_unload();
  cart.header.prg_size = 8192;
  cart.header.prg_ram_size = 32768;
  cart.header.chr_ram_size = 8192;
  cart.header.mapper = 20;
  cart.header.battery = 1;
  cart.mapper = 20;
  cart.prg_ram_size = 32768;
  cart_reset();
  EXPECT_EQ(cart.prg_ram_size, 32768u);
  EXPECT_EQ(cart.has_prg_ram, 1);
  EXPECT_EQ(cart.is_fds, 1);
  // Without header sizes the board default applies and a preset size is kept.
  cart.header.prg_size = 0;
  cart_reset();
  EXPECT_EQ(cart.prg_ram_size, 32768u);
  cart.prg_ram_size = 0;
  cart_reset();
  EXPECT_EQ(cart.prg_ram_size, 8192u);
  cart_unload();
}

struct ExramCase {
  const char* name;
  uint16_t mapper;
  uint8_t submapper, battery;
  bool kept;
  uint32_t region_c;
};

TEST(CartReset, InternalRamInASaveRegionSurvivesReset) {
  const ExramCase cases[] = {
      {"namco 163 submapper 1, no battery bit", 19, 1, 0, true, 128},
      {"namco 163 battery", 19, 0, 1, true, 128},
      {"namco 163 plain", 19, 0, 0, false, 0},
      {"mmc5 battery", 5, 0, 1, true, 1024},
      {"mmc5 plain", 5, 0, 0, false, 0},
  };
  for (const ExramCase& c : cases) {
    SCOPED_TRACE(c.name);
    cart_unload();
    cart.header.prg_size = 32768;
    cart.header.mapper = c.mapper;
    cart.header.submapper = c.submapper;
    cart.header.battery = c.battery;
    cart.mapper = c.mapper;
    std::memset(cart.exram, 0xA5, sizeof cart.exram);
    cart_reset();
    EXPECT_EQ(cart.exram[5] == 0xA5, c.kept);
    EXPECT_EQ(cart_save_region(0).len[2], c.region_c);
  }
  cart_unload();
}

TEST(CartState, TextAndHashFollowTheRegisters) {
  ASSERT_TRUE(cart_load_spec({.mapper = 4, .prg_kb = 128, .chr_kb = 128}));
  const uint64_t before = cart_state_hash(0);
  EXPECT_EQ(before, cart_state_hash(0));
  EXPECT_NE(before, cart_state_hash(1));
  cart_cpu_write(0xC000, 0x33);
  const uint64_t after = cart_state_hash(0);
  EXPECT_NE(before, after);

  char buf[8192] = {};
  FILE* f = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(f, nullptr);
  cart_dump_state(f);
  std::fclose(f);
  const std::string text(buf);
  EXPECT_EQ(text.rfind("cart.prg_off[0] 000000\n", 0), 0u);
  EXPECT_NE(text.find("cart.prg_off[7] 01F000\n"), std::string::npos);
  EXPECT_NE(text.find("cart.irq_latch 33\n"), std::string::npos);
  EXPECT_NE(text.find("cart.reg[7] 01\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 14), "cart.latch 00\n");
}

}  // namespace
