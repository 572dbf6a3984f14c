// CPU RAM at power-on, for each --ram-init word: all 2,048 bytes. The
// pattern is $F0 $F0 $0F $0F four times, then the same inverted, every 32
// bytes; the conformance runs rely on it (one test ROM counts in a byte its
// own code never clears).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "runner/options.h"
#include "tests/support/cart_rom_builder.h"

namespace {

std::vector<uint8_t> pattern_ram() {
  static const uint8_t kBlock[32] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F,
                                     0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F,
                                     0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0};
  std::vector<uint8_t> ram;
  for (int i = 0; i < 2048; ++i) ram.push_back(kBlock[i % 32]);
  return ram;
}

TEST(MachinePowerRam, EachRamInitWordFillsAllOfRam) {
  struct Case {
    const char* word;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"pattern", pattern_ram()},
      {"zeros", std::vector<uint8_t>(2048, 0x00)},
      {"ones", std::vector<uint8_t>(2048, 0xFF)},
  };
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const char* argv[] = {"kestrune", "game.nes", "--headless", "--frames", "1", "--ram-init", c.word};
    HostOptions o;
    ASSERT_TRUE(host_parse_options(7, const_cast<char**>(argv), &o));
    ram_init_mode = uint8_t(o.ram_init);
    std::fill(hw.ram, hw.ram + 2048, uint8_t(0x55));
    cpu_power_on_machine(0);
    const std::vector<uint8_t> got(hw.ram, hw.ram + 2048);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(got[i], c.want[i]) << "byte $" << std::hex << i;
  }
  ram_init_mode = 0;
}

}  // namespace
