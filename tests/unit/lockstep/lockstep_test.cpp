// The lock-step check: frames on the fast paths and on the reference model
// agree on a small cartridge that renders, at every alignment, and a
// deliberate one-dot fault in the fast schedule is caught in the frame where
// it happens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "console/speed_watch.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"

namespace {

// NROM: a steady pulse tone, background and sprites on, then a loop that
// reads $2002 so that register accesses fall between the fast stretches. The
// control and mask writes repeat every 256 reads: the first ones land while
// the PPU still ignores them after power-on.
bool load_rendering_cart() {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0xA9, 0x01, 0x8D, 0x15, 0x40,  // LDA #$01 / STA $4015: pulse 1 on
      0xA9, 0xBF, 0x8D, 0x00, 0x40,  // LDA #$BF / STA $4000: constant volume 15, length held
      0xA9, 0x08, 0x8D, 0x02, 0x40,  // LDA #$08 / STA $4002: a step every 18 cycles
      0xA9, 0x00, 0x8D, 0x03, 0x40,  // LDA #$00 / STA $4003
      0xA9, 0x80, 0x8D, 0x00, 0x20,  // $8014: LDA #$80 / STA $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0xAD, 0x02, 0x20,              // loop: LDA $2002
      0xE8,                          // INX
      0xD0, 0xFA,                    // BNE loop
      0x4C, 0x14, 0x80,              // JMP $8014
      0x40,                          // NMI handler: RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t vectors[6] = {0x27, 0x80, 0x00, 0x80, 0x1E, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct LockstepCase {
  int align;
  uint64_t fault_after;  // fast cycles before the one-dot fault; 0 none
  int frames;
  int failing_frame;     // frame whose check fails; -1 none
  bool kernel_fault;     // drop one dot in the line kernel's first run of frame 2
  bool line_end_fault;   // the same in the line-end kernel (dots 257-340)
  int apu_fault = 0;     // in the APU's first catch-up of frame 2: 1 drops one DMC timer
                         // count, 2 holds the mix value (audio on)
  bool audio = false;    // audio output on
  bool calm_fault = false;  // a calm stretch granted in frame 2 runs one cycle past its room
};

class Lockstep : public ::testing::TestWithParam<LockstepCase> {};

TEST_P(Lockstep, ComparesEveryFrame) {
  const LockstepCase& c = GetParam();
  ASSERT_TRUE(load_rendering_cart());
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  speed_fast_cycles = 0;
  speed_fault_after = c.fault_after;
  int failed_at = -1;
  std::string message;
  std::vector<int16_t> samples;
  const uint64_t kernel_before = speed_kernel_dots;
  const uint64_t line_end_before = speed_line_end_dots;
  const uint64_t apu_before = apu_batched_steps;
  const uint64_t calm_before = speed_calm_cycles;
  for (int f = 0; f < c.frames && failed_at < 0; f++) {
    char msg[256] = "";
    speed_fault_kernel = uint8_t(c.kernel_fault && f == 2);
    speed_fault_line_end = uint8_t(c.line_end_fault && f == 2);
    apu_fault_settle = uint8_t(f == 2 ? c.apu_fault : 0);
    speed_fault_calm = uint8_t(c.calm_fault && f == 2);
    if (!lockstep_run_frame(&samples, msg, sizeof msg)) {
      failed_at = f;
      message = msg;
    }
  }
  speed_fault_after = 0;
  speed_fault_kernel = 0;
  speed_fault_line_end = 0;
  apu_fault_settle = 0;
  speed_fault_calm = 0;
  apu_set_output_rate(0);
  EXPECT_EQ(failed_at, c.failing_frame) << message;
  // The frames must have gone through the line kernels, or it proves nothing.
  EXPECT_GT(speed_kernel_dots, kernel_before);
  EXPECT_GT(speed_line_end_dots, line_end_before);
  // Likewise the APU steps owed and caught up in batches.
  EXPECT_GT(apu_batched_steps, apu_before);
  // And the cycles between register accesses must have run calm.
  EXPECT_GT(speed_calm_cycles, calm_before);
  if (c.failing_frame >= 0) {
    EXPECT_NE(message.find("differs"), std::string::npos) << message;
  }
}

// A frame is about 29,780 CPU cycles: a fault after 40,000 fast cycles lands
// in the second frame (index 1), after 100,000 in the fourth.
const LockstepCase kCases[] = {
    {0, 0, 6, -1, false},     {1, 0, 6, -1, false},     {2, 0, 6, -1, false},    {3, 0, 6, -1, false},
    {0, 40000, 6, 1, false},  {1, 40000, 6, 1, false},  {2, 100000, 6, 3, false}, {3, 100000, 6, 3, false},
    {0, 0, 6, 2, true},       {3, 0, 6, 2, true},
    {1, 0, 6, 2, false, true},  {2, 0, 6, 2, false, true},
    {1, 0, 6, 2, false, false, 1},   {2, 0, 6, 2, false, false, 1},
    {0, 0, 6, -1, false, false, 0, true}, {3, 0, 6, -1, false, false, 0, true},
    {1, 0, 6, 2, false, false, 2, true},  {2, 0, 6, 2, false, false, 2, true},
    {0, 0, 6, 2, false, false, 0, false, true}, {3, 0, 6, 2, false, false, 0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, Lockstep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LockstepCase>& info) {
                           return "a" + std::to_string(info.param.align) +
                                  (info.param.audio ? std::string("_audio") : std::string()) +
                                  (info.param.calm_fault     ? std::string("_calm_fault")
                                   : info.param.apu_fault    ? "_apu_fault_" + std::to_string(info.param.apu_fault)
                                   : info.param.kernel_fault ? std::string("_kernel_fault")
                                   : info.param.line_end_fault ? std::string("_line_end_fault")
                                   : info.param.fault_after ? "_fault_" + std::to_string(info.param.fault_after)
                                                            : std::string("_clean"));
                         });

// MMC3 with 32 KB of program ROM (the reset banking maps it straight) and the
// scanline IRQ armed in every vertical blank: background from $0000, 8x8
// sprites from $1000, so the counter sees one rise per line. The IRQ handler
// acknowledges, moves the scroll and arms the counter again for a second
// split; the main loop touches no register for long stretches (so the PPU
// falls far behind) and writes the control and mask registers again every
// 256 turns.
bool load_mmc3_split_cart() {
  CartRomSpec spec;
  spec.mapper = 4;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x40, 0x8D, 0x17, 0x40,  // LDA #$40 / STA $4017: no frame IRQ
      0xA9, 0x88, 0x8D, 0x00, 0x20,  // $8006: LDA #$88 / STA $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0x58,                          // CLI
      0xE8,                          // $8011 loop: INX
      0xD0, 0xFD,                    // BNE loop
      0x4C, 0x06, 0x80,              // JMP $8006
      0x48,                          // $8017 NMI: PHA
      0xA9, 0x20, 0x8D, 0x00, 0xC0,  // LDA #$20 / STA $C000: latch
      0x8D, 0x01, 0xC0,              // STA $C001: reload
      0x8D, 0x01, 0xE0,              // STA $E001: enable
      0x68, 0x40,                    // PLA / RTI
      0x48,                          // $8025 IRQ: PHA
      0x8D, 0x00, 0xE0,              // STA $E000: acknowledge
      0xA9, 0x30, 0x8D, 0x05, 0x20,  // LDA #$30 / STA $2005
      0x8D, 0x00, 0xC0,              // STA $C000: latch 48
      0x8D, 0x01, 0xC0,              // STA $C001
      0x8D, 0x01, 0xE0,              // STA $E001
      0x68, 0x40,                    // PLA / RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t vectors[6] = {0x17, 0x80, 0x00, 0x80, 0x25, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct Mmc3Case {
  int align;
  int fault;          // speed_fault_board during frame 3; 0 none
  int failing_frame;  // -1 none
};

class LockstepMmc3 : public ::testing::TestWithParam<Mmc3Case> {};

TEST_P(LockstepMmc3, ComparesEveryFrame) {
  const Mmc3Case& c = GetParam();
  ASSERT_TRUE(load_mmc3_split_cart());
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  int failed_at = -1;
  std::string message;
  std::vector<int16_t> samples;
  const uint64_t caught_up_before = speed_caught_up;
  for (int f = 0; f < 8 && failed_at < 0; f++) {
    char msg[256] = "";
    speed_fault_board = uint8_t(f == 3 ? c.fault : 0);
    if (!lockstep_run_frame(&samples, msg, sizeof msg)) {
      failed_at = f;
      message = msg;
    }
  }
  speed_fault_board = 0;
  EXPECT_EQ(failed_at, c.failing_frame) << message;
  // The board must have let the PPU fall behind, or it proves nothing.
  EXPECT_GT(speed_caught_up, caught_up_before);
}

const Mmc3Case kMmc3Cases[] = {
    {0, 0, -1}, {1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {0, 1, 3}, {3, 1, 3}, {1, 2, 3}, {2, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepMmc3, ::testing::ValuesIn(kMmc3Cases),
                         [](const ::testing::TestParamInfo<Mmc3Case>& info) {
                           return "a" + std::to_string(info.param.align) +
                                  (info.param.fault ? "_board_fault_" + std::to_string(info.param.fault)
                                                    : std::string("_clean"));
                         });

}  // namespace
