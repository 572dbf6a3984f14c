// The generic build's empty translation: nothing is ever an entry, and
// the dispatcher returns without running a cycle.
#include <gtest/gtest.h>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "exec/native.h"

namespace {

TEST(NativeNone, NoEntriesNoCyclesNoGame) {
  static uint8_t prg[0x8000];
  for (int w = 0; w < 8; ++w) cart.prg_off[w] = uint32_t(w) * 0x1000u;
  cart.prg = prg;
  cart.prg_size = sizeof prg;
  cart.prg_banks = 8;
  for (uint32_t pc : {0x8000u, 0xC123u, 0xFFFFu}) EXPECT_FALSE(native_is_entry(uint16_t(pc)));
  cpu.pc = 0x8000;
  const uint64_t before = hw.cycles;
  native_dispatch();
  EXPECT_EQ(hw.cycles, before);
  char msg[64];
  EXPECT_TRUE(native_self_check(msg, sizeof msg));
  EXPECT_EQ(native_game_name, nullptr);
  EXPECT_EQ(native_window_title, nullptr);
  EXPECT_EQ(native_view_count, 0u);
  EXPECT_EQ(native_views[0], nullptr);
  EXPECT_EQ(native_hook_site_count, 0u);
  EXPECT_EQ(native_hook_sites[0].address, 0);
  EXPECT_EQ(native_prg_hash, 0u);
}

}  // namespace
