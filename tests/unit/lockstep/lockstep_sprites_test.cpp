// The lock-step check over sprite evaluation: a cartridge whose OAM crowds
// lines with more than eight sprites (the ninth found straight away, and found
// or missed along the diagonal walk through tile, attribute and x bytes),
// in 8x8 and 8x16 mode. Frames on the fast paths and on the reference model
// agree, the line kernel's whole-stretch evaluation moves run, and one
// in-range sprite taken for out of range there is caught in its frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// The sprite table the cartridge copies to $0200 and sends to OAM in every
// vertical blank.
std::vector<uint8_t> crowded_oam() {
  std::vector<uint8_t> oam(256);
  auto put = [&](int i, int y, int tile, int attr, int x) {
    oam[i * 4] = uint8_t(y);
    oam[i * 4 + 1] = uint8_t(tile);
    oam[i * 4 + 2] = uint8_t(attr);
    oam[i * 4 + 3] = uint8_t(x);
  };
  for (int i = 0; i < 64; i++) put(i, 0xF8, 0xF9, 0x03, 0xFA);  // below the picture
  put(0, 20, 1, 0, 40);
  // Eleven on one band: the ninth sets the overflow flag at once.
  for (int i = 1; i <= 11; i++) put(i, 50, 2, i & 3, 16 * i);
  // Exactly eight on another band, flipped; the walk after the eighth reads
  // sprite 20's y, 21's tile, 22's attribute and 23's x, and the x of 123
  // counts as in range on some of the band's lines only.
  for (int i = 12; i <= 19; i++) put(i, 120, 3, 0xC0 | (i & 3), 20 * (i - 12) + 5);
  put(23, 0xF8, 0xF9, 0x03, 123);
  // Two bands that overlap only as 8x16 sprites.
  for (int i = 24; i <= 27; i++) put(i, 180, 4 + i, 0x20, 24 * (i - 24));
  for (int i = 28; i <= 33; i++) put(i, 188, 5 + i, 0x01, 20 * (i - 28) + 8);
  // Scattered singles, some near the bottom edge.
  for (int i = 34; i < 60; i++) put(i, 60 + 7 * (i - 34), i, i & 0xC3, 9 * (i - 34));
  put(60, 238, 6, 0, 100);
  put(61, 239, 7, 0, 110);
  return oam;
}

// NROM: copies the table, waits out the PPU's start-up through two vertical
// blanks, turns on rendering with the given control value once (a mask write
// keeps the PPU on its per-dot path for the batch after it), then counts X
// through 64 turns between reads of $2004 (kept in RAM, so that what the
// evaluation leaves in the OAM latch at a batch's end is compared) and
// $2002; the batches end at changing dots. The NMI handler runs the OAM DMA.
bool load_sprite_cart(uint8_t control) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                    // $8000: SEI
      0xA2, 0x00,              // LDX #$00
      0xBD, 0x00, 0x81,        // $8003 copy: LDA $8100,X
      0x9D, 0x00, 0x02,        // STA $0200,X
      0xE8,                    // INX
      0xD0, 0xF7,              // BNE copy
      0x2C, 0x02, 0x20,        // $800C wait1: BIT $2002
      0x10, 0xFB,              // BPL wait1
      0x2C, 0x02, 0x20,        // $8011 wait2: BIT $2002
      0x10, 0xFB,              // BPL wait2
      0xA9, control,           // LDA #control
      0x8D, 0x00, 0x20,        // STA $2000
      0xA9, 0x1E,              // LDA #$1E
      0x8D, 0x01, 0x20,        // STA $2001
      0xA2, 0xC0,              // $8020 loop: LDX #$C0
      0xE8,                    // $8022 inner: INX
      0xD0, 0xFD,              // BNE inner
      0xAD, 0x04, 0x20,        // LDA $2004
      0x99, 0x00, 0x03,        // STA $0300,Y
      0xC8,                    // INY
      0xAD, 0x02, 0x20,        // LDA $2002
      0x4C, 0x20, 0x80,        // JMP loop
      0x48,                    // $8032 NMI: PHA
      0xA9, 0x00, 0x8D, 0x03, 0x20,  // LDA #$00 / STA $2003
      0xA9, 0x02, 0x8D, 0x14, 0x40,  // LDA #$02 / STA $4014
      0x68, 0x40,              // PLA / RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const std::vector<uint8_t> oam = crowded_oam();
  for (size_t i = 0; i < oam.size(); i++) rom[prg + 0x100 + i] = oam[i];
  const uint8_t vectors[6] = {0x32, 0x80, 0x00, 0x80, 0x00, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct SpriteEvalCase {
  int align;
  bool tall;          // 8x16 sprites
  bool fault;         // SpeedFaults::sprite_eval during frame 3
  int failing_frame;  // -1 none
  bool copy_fault = false;  // SpeedFaults::sprite_copy during frame 3
};

class LockstepSpriteEval : public ::testing::TestWithParam<SpriteEvalCase> {};

TEST_P(LockstepSpriteEval, ComparesEveryFrame) {
  const SpriteEvalCase& c = GetParam();
  // NMI on, sprites from $1000, background from $0000.
  ASSERT_TRUE(load_sprite_cart(c.tall ? 0xA8 : 0x88));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t runs_before = SpeedCounters::sprite_eval_runs;
  const uint64_t copies_before = SpeedCounters::sprite_copies;
  const LockstepFrames run = lockstep_frames(6, [&](int f) {
    SpeedFaults::sprite_eval = uint8_t(c.fault && f == 3);
    SpeedFaults::sprite_copy = uint8_t(c.copy_fault && f == 3);
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  // The evaluation must have gone through the whole-stretch moves and the
  // whole-sprite copies.
  EXPECT_GT(SpeedCounters::sprite_eval_runs, runs_before);
  EXPECT_GT(SpeedCounters::sprite_copies, copies_before);
}

const SpriteEvalCase kSpriteEvalCases[] = {
    {0, false, false, -1}, {1, false, false, -1}, {2, false, false, -1}, {3, false, false, -1},
    {0, true, false, -1},  {1, true, false, -1},  {2, true, false, -1},  {3, true, false, -1},
    {1, false, true, 3},   {2, true, true, 3},
    {0, false, false, 3, true}, {3, true, false, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepSpriteEval, ::testing::ValuesIn(kSpriteEvalCases),
                         [](const ::testing::TestParamInfo<SpriteEvalCase>& info) {
                           return "a" + std::to_string(info.param.align) + (info.param.tall ? "_8x16" : "_8x8") +
                                  (info.param.copy_fault ? std::string("_copy_fault")
                                   : info.param.fault    ? std::string("_eval_fault")
                                                         : std::string("_clean"));
                         });

}  // namespace
