// The sound path in lock step: with audio on, the catch-up mixes each
// stretch of steps whose channel outputs stay the same in one go, and an
// expansion board's sound comes in ahead of its steps (summed as they are
// owed, or by the catch-ups of the board's owed clocks); every sample must
// equal the per-step mixer's. A stretch run one step past the change that
// ends it, and an owed step's expansion output left out, are each caught in
// the frame where they happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/machine.h"
#include "exec/run.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// All five 2A03 channels sounding: pulse 1 at 50% duty and constant volume,
// pulse 2 at 12.5% with a looping envelope, the triangle, the noise with a
// short period at constant volume, and a looping DMC sample at the fastest
// rate. The main loop reads $2002 (settle points between stretches) and
// every 256 reads writes pulse 1's period and the noise mode, so register
// writes land between catch-ups. On a VRC6 (board 24) the program also
// plays the chip's pulse and sawtooth; the code sits in the fixed last 8 KB.
// With `quiet` the triangle and pulse 2 are silent, so only pulse 1 ends
// the stretches, and the noise goes quiet and loud in turn (in both modes):
// a quiet noise at the shortest period shifts many times inside one
// stretch, and what it shifted to is heard once it sounds again. With
// `shrill` both pulses play short periods (pulse 1's period is the byte the
// loop writes), so each moves several times inside one stretch of steps
// between two $2002 reads.
bool load_sound_cart(uint16_t mapper, bool quiet, bool shrill = false) {
  CartRomSpec spec;
  spec.mapper = mapper;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  std::vector<uint8_t> code;
  auto store = [&code](uint16_t addr, uint8_t v) {  // LDA #v / STA addr
    const uint8_t op[] = {0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)};
    code.insert(code.end(), op, op + 5);
  };
  const uint16_t apu_regs[][2] = {
      {0x4015, 0x0F}, {0x4000, 0xBF}, {0x4001, 0x00}, {0x4002, 0xA0}, {0x4003, 0x01},
      {0x4004, 0x2C}, {0x4005, 0x00}, {0x4006, 0x53}, {0x4007, 0x00},
      {0x4008, 0xFF}, {0x400A, 0x80}, {0x400B, 0x00},
      {0x400C, 0x3A}, {0x400E, 0x03}, {0x400F, 0x00},
      {0x4010, 0x4F}, {0x4011, 0x40}, {0x4012, 0x00}, {0x4013, 0x04}, {0x4015, 0x1F}};
  for (const auto& r : apu_regs) store(r[0], uint8_t(r[1]));
  if (quiet) {
    store(0x4008, 0x80);  // linear counter reloads 0: the triangle holds
    store(0x4004, 0x30);  // pulse 2 at constant volume 0
  }
  if (shrill) {
    store(0x4003, 0x08);  // pulse 1's period $0A0, then the byte the loop writes
    store(0x4004, 0x7C);  // pulse 2 at 25% duty, constant volume 12
    store(0x4006, 0x10);
    store(0x4007, 0x08);  // period $010
  }
  if (mapper == 24) {
    const uint16_t vrc6_regs[][2] = {{0x9000, 0x3F}, {0x9001, 0x40}, {0x9002, 0x80},
                                     {0xB000, 0x2B}, {0xB001, 0x80}, {0xB002, 0x80}};
    for (const auto& r : vrc6_regs) store(r[0], uint8_t(r[1]));
  }
  const uint16_t base = 0xE000;
  const uint16_t loop = uint16_t(base + code.size());
  const uint8_t body[] = {
      0xAD, 0x02, 0x20,                    // loop: LDA $2002
      0xE8,                                // INX
      0xD0, 0xFA,                          // BNE loop
      0xC8, 0x8C, 0x02, 0x40,              // INY / STY $4002: pulse 1's period
      0x98,                                // TYA
  };
  code.insert(code.end(), body, body + sizeof body);
  if (quiet) {
    const uint8_t shift[] = {0x0A, 0x0A, 0x0A, 0x0A};  // ASL x4: the mode from bit 3
    code.insert(code.end(), shift, shift + sizeof shift);
  }
  const uint8_t mode[] = {
      0x29, 0x80, 0x09, uint8_t(quiet ? 0x00 : 0x03),  // AND #$80 / ORA #period
      0x8D, 0x0E, 0x40,  // STA $400E: the noise's mode flips every 128 (quiet: 8) turns
  };
  code.insert(code.end(), mode, mode + sizeof mode);
  if (quiet) {
    const uint8_t volume[] = {
        0x98, 0x29, 0x01,  // TYA / AND #$01
        0xD0, 0x04,        // BNE the quiet one
        0xA9, 0x3A,        // LDA #$3A: constant volume 10
        0xD0, 0x02,        // BNE the store
        0xA9, 0x30,        // LDA #$30: constant volume 0
        0x8D, 0x0C, 0x40,  // STA $400C: the noise is quiet every other turn
    };
    code.insert(code.end(), volume, volume + sizeof volume);
  }
  const uint8_t tail[] = {
      0x4C, uint8_t(loop), uint8_t(loop >> 8),  // JMP loop
      0x40,                                     // NMI and IRQ: RTI
  };
  code.insert(code.end(), tail, tail + sizeof tail);
  const uint16_t rti = uint16_t(base + code.size() - 1);
  const size_t prg = 16;
  const size_t at = prg + (base - 0x8000);
  for (size_t i = 0; i < code.size(); i++) rom[at + i] = code[i];
  // The sample at $C000: any bytes play (on the VRC6 whatever bank the
  // reset leaves there).
  const uint8_t sample[8] = {0x0F, 0xF0, 0x33, 0xCC, 0x5A, 0xA5, 0x69, 0x96};
  for (size_t i = 0; i < 65; i++) rom[prg + 0x4000 + i] = sample[(i * 3) & 7];
  const uint8_t vectors[6] = {uint8_t(rti), uint8_t(rti >> 8), uint8_t(base), uint8_t(base >> 8),
                              uint8_t(rti), uint8_t(rti >> 8)};
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct SoundCase {
  uint16_t mapper;    // 0 NROM, 24 VRC6
  int align;
  bool pal;
  int fault;          // SpeedFaults::apu_sound armed before frame 2; 0 none
  int failing_frame;  // -1 none
  bool quiet = false;   // see load_sound_cart
  bool shrill = false;  // see load_sound_cart
};

class LockstepSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(LockstepSound, SamplesEqualThePerStepMixer) {
  const SoundCase& c = GetParam();
  ASSERT_TRUE(load_sound_cart(c.mapper, c.quiet, c.shrill));
  region_next = c.pal ? 1 : 0;
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  ASSERT_TRUE(apu_set_output_rate(44100));
  const uint64_t steps_before = SpeedCounters::apu_batched_steps;
  const uint64_t segments_before = SpeedCounters::apu_sound_segments;
  const uint64_t owed_before = SpeedCounters::apu_expansion_owed_steps;
  const uint64_t fed_before = SpeedCounters::sound_fed_steps;
  const LockstepFrames run = lockstep_frames(5, [&](int f) { SpeedFaults::apu_sound = uint8_t(f == 2 ? c.fault : 0); });
  apu_set_output_rate(0);
  region_next = 0;
  lockstep_expect_first_difference(run, c.failing_frame);
  // The steps must have been caught up in stretches of several steps each,
  // or the comparison proves nothing; on the VRC6 with the chip's sound
  // brought into the mix ahead of them: summed as the steps were owed, or
  // by the catch-ups of the board's owed clocks.
  const uint64_t steps = SpeedCounters::apu_batched_steps - steps_before;
  const uint64_t segments = SpeedCounters::apu_sound_segments - segments_before;
  EXPECT_GT(steps, 40000u);
  EXPECT_GT(steps, 4 * segments);
  if (c.mapper == 24) {
    const uint64_t owed = SpeedCounters::apu_expansion_owed_steps - owed_before;
    EXPECT_GT(owed + SpeedCounters::sound_fed_steps - fed_before, 40000u);
    // The planted fault of an owed step's sum needs such steps to land on.
    if (c.fault == 2) EXPECT_GT(owed, 0u);
  }
}

const SoundCase kSoundCases[] = {
    {0, 0, false, 0, -1}, {0, 1, false, 0, -1}, {0, 2, false, 0, -1}, {0, 3, false, 0, -1},
    {0, 1, true, 0, -1},  {24, 0, false, 0, -1}, {24, 3, false, 0, -1}, {24, 2, true, 0, -1},
    {0, 2, false, 1, 2},  {24, 1, false, 1, 2}, {24, 0, false, 2, 2},
    {0, 0, false, 0, -1, true}, {0, 3, true, 0, -1, true},
    {0, 1, false, 0, -1, false, true}, {0, 2, true, 0, -1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepSound, ::testing::ValuesIn(kSoundCases),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                           const SoundCase& c = info.param;
                           return std::string(c.mapper ? "vrc6" : "nrom") + (c.quiet ? "_quiet" : "") +
                                  (c.shrill ? "_shrill" : "") + "_a" +
                                  std::to_string(c.align) +
                                  (c.pal ? "_pal" : "") +
                                  (c.fault ? "_fault_" + std::to_string(c.fault) : std::string("_clean"));
                         });

}  // namespace
