// The pre-render line's kernel against the dot-by-dot steps: from random
// places in line 261's dots 1-255, over random nametables, patterns, OAM,
// secondary OAM, evaluation state and sprite shifters, a catch-up must leave
// every byte of the picture unit's record exactly as the same dots stepped
// one by one. On the MMC1 (4 KB CHR mode, the two CHR selects apart, PRG-RAM
// banked by them) the board's record must match too, from either A12 level:
// the kernel folds the tiles' A12 changes and tells the board once.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "console/cart.h"
#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed.h"
#include "tests/support/ppu_test_support.h"

// The file's own names: a batch compiles it with its neighbours.
namespace ppu_kernel_pre_test {

namespace {

size_t first_difference(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return i;
  return size;
}

// The board's registers and what the MMC1 works out from them.
struct BoardSide {
  CartRegs regs;
  uint32_t chr_off[8];
  uint32_t prg_ram_bank;
  uint8_t mirroring, wram_readable, wram_writable;
};

BoardSide board_side() {
  BoardSide b;
  std::memset(&b, 0, sizeof b);
  b.regs = cart.regs;
  std::memcpy(b.chr_off, cart.chr_off, sizeof b.chr_off);
  b.prg_ram_bank = cart.prg_ram_bank;
  b.mirroring = cart.mirroring;
  b.wram_readable = cart.wram_readable;
  b.wram_writable = cart.wram_writable;
  return b;
}

void board_restore(const BoardSide& b) {
  cart.regs = b.regs;
  std::memcpy(cart.chr_off, b.chr_off, sizeof cart.chr_off);
  cart.prg_ram_bank = b.prg_ram_bank;
  cart.mirroring = b.mirroring;
  cart.wram_readable = b.wram_readable;
  cart.wram_writable = b.wram_writable;
}

struct PreCase {
  uint16_t mapper;  // 0 plain memory, 1 MMC1
  uint8_t ctrl;     // $2000: $10 background on $1000, $20 8x16 sprites
  uint8_t mirroring;
};

class PpuPreKernel : public ::testing::TestWithParam<PreCase> {};

TEST_P(PpuPreKernel, CatchUpMatchesDotByDot) {
  const PreCase& c = GetParam();
  PpuTestOptions options;
  options.mirroring = c.mirroring;
  options.mapper = c.mapper;
  ppu_test_power(options);
  std::mt19937 rng(c.ctrl * 7u + c.mapper * 11u + c.mirroring);
  for (int i = 0; i < 8192; ++i) ppu_test_chr()[i] = uint8_t(rng());
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = uint8_t(rng());
  for (uint8_t& e : ppu.palette) e = uint8_t(rng() & 0x3F);
  if (c.mapper == 1) {
    cart.watches_ppu_bus = 1;
    cart.prg_ram_size = 32768;  // banked by the CHR selects
  }
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2000, c.ctrl);
  ppu_test_write(0x2001, 0x1E);
  ppu_test_run_frame();
  ASSERT_TRUE(ppu_test_run_to(261, 1));
  ppu_latch_step();
  // Every trial starts again from the pre-render line's dot 1.
  const PpuState line_start = ppu;
  const BoardSide board_line_start = board_side();
  const uint64_t pre_before = SpeedCounters::pre_dots;
  const uint64_t folds_before = SpeedCounters::a12_folds;
  for (int trial = 0; trial < 300; ++trial) {
    ppu = line_start;
    board_restore(board_line_start);
    const int dot = 1 + int(rng() % 255);
    if (dot > 1) {
      ASSERT_TRUE(ppu_test_run_to(261, dot));
      ppu_latch_step();
    }
    // The state the sprite side may hold here: any OAM and secondary OAM,
    // evaluation and index state, read latches and sprite shifters, and
    // sprite-0 hits still on their way.
    for (uint8_t& b : ppu.oam) b = uint8_t(rng());
    for (uint8_t& b : ppu.oam2) b = uint8_t(rng());
    for (int k = 0; k < 8; ++k) {
      ppu.spr_x[k] = uint8_t(rng() % 3 == 0 ? rng() : rng() % 12);
      ppu.spr_lo[k] = uint8_t(rng());
      ppu.spr_hi[k] = uint8_t(rng());
    }
    ppu.oam_addr = uint8_t(rng());
    ppu.oam2_addr = uint8_t(rng() & 31);
    ppu.oam2_full = uint8_t(rng() & 1);
    ppu.eval_tick = uint8_t(rng() & 3);
    ppu.eval_wrapped = uint8_t(rng() % 4 == 0);
    ppu.oam_buffer = uint8_t(rng() % 4 == 0 ? 250 + rng() % 6 : rng());
    ppu.oam_buffer_in = uint8_t(rng());
    ppu.s0hit_pending1 = uint8_t(rng() & 1);
    ppu.s0hit_pending2 = uint8_t(rng() & 1);
    for (uint8_t& col : ppu.color) col = uint8_t(rng() & 0x3F);
    if (c.mapper == 1) {
      static const uint8_t kCtrlFor[4] = {3, 2, 0, 1};  // the control bits giving each mirroring
      cart.regs.ctrl = uint8_t(0x10 | kCtrlFor[c.mirroring & 3]);
      cart.regs.chr0 = uint8_t(rng() & 0x0D);
      cart.regs.chr1 = uint8_t(cart.regs.chr0 ^ 0x05);
      cart_mmc1_update();
      cart.regs.a12 = uint8_t(rng() & 1);
    }
    const uint32_t pairs = 1 + rng() % uint32_t(256 - dot);
    ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
    const PpuState start = ppu;
    const BoardSide board_start = board_side();
    ppu_run_pairs(pairs);
    const PpuState fast = ppu;
    const BoardSide board_fast = board_side();
    ppu = start;
    board_restore(board_start);
    for (uint32_t k = 0; k < pairs; ++k) {
      ppu_dot_step();
      ppu_latch_step();
    }
    const size_t at = first_difference(&fast, &ppu, sizeof(PpuState));
    ASSERT_EQ(at, sizeof(PpuState)) << "from dot " << dot << ", " << pairs << " dots: byte " << at << " fast "
                                    << int(reinterpret_cast<const uint8_t*>(&fast)[at]) << " reference "
                                    << int(reinterpret_cast<const uint8_t*>(&ppu)[at]);
    const BoardSide board_ref = board_side();
    const size_t board_at = first_difference(&board_fast, &board_ref, sizeof(BoardSide));
    ASSERT_EQ(board_at, sizeof(BoardSide)) << "from dot " << dot << ", " << pairs << " dots: board byte "
                                           << board_at;
  }
  // The catch-ups must have gone through the kernel, and on the MMC1 with
  // the background on $1000 folded their A12 changes.
  EXPECT_GT(SpeedCounters::pre_dots, pre_before + 10000);
  if (c.mapper == 1 && (c.ctrl & 0x10)) {
    EXPECT_GT(SpeedCounters::a12_folds, folds_before + 100);
  }
}

const PreCase kPreCases[] = {
    {0, 0x00, 1}, {0, 0x10, 0}, {0, 0x38, 2}, {1, 0x10, 2}, {1, 0x30, 3}, {1, 0x00, 2},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PpuPreKernel, ::testing::ValuesIn(kPreCases),
                         [](const ::testing::TestParamInfo<PreCase>& info) {
                           const PreCase& c = info.param;
                           return std::string(c.mapper == 1 ? "mmc1" : "plain") +
                                  ((c.ctrl & 0x10) ? "_bg1000" : "_bg0000") +
                                  ((c.ctrl & 0x20) ? "_spr8x16" : "_spr8x8") + "_mirroring" +
                                  std::to_string(c.mirroring);
                         });

}  // namespace

}  // namespace ppu_kernel_pre_test
