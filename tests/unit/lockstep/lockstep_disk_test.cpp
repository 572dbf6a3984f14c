// The disk system in lock step: a BIOS that writes the disk while the
// frames run. Both runs of a frame start from the same disk, and the kept
// machine's change count (what the disk save watches) ends where a plain
// run's does: the lock-step's own rewinds to the frame's start are no
// change of the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/machine.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "tests/support/lockstep_frames.h"
#include "tests/unit/fds/fds_support.h"

namespace {

// Disk registers and sound on, $55 as the byte to write, then the motor on
// in write mode with transfers enabled; the head rewinds, and from then on
// every byte time stores $55 over the side's gaps and blocks. A disk-sound
// tone plays meanwhile, so the audio rows hear the board's own channel.
bool load_writing_disk() {
  std::vector<uint8_t> bios(8192, 0xEA);
  const uint8_t program[] = {
      0x78,                          // $E000: SEI
      0xA9, 0x83, 0x8D, 0x23, 0x40,  // LDA #$83 / STA $4023: disk and sound registers on
      0xA9, 0x80, 0x8D, 0x89, 0x40,  // LDA #$80 / STA $4089: wave writes on
      0xA2, 0x3F,                    // LDX #$3F
      0x8A, 0x9D, 0x40, 0x40,        // $E00D: TXA / STA $4040,X: a rising saw
      0xCA, 0x10, 0xF9,              // DEX / BPL $E00D
      0xA9, 0x00, 0x8D, 0x89, 0x40,  // LDA #$00 / STA $4089: wave writes off, full volume
      0xA9, 0xBF, 0x8D, 0x80, 0x40,  // LDA #$BF / STA $4080: volume envelope off, gain 63
      0xA9, 0x80, 0x8D, 0x82, 0x40,  // LDA #$80 / STA $4082: pitch low
      0xA9, 0x03, 0x8D, 0x83, 0x40,  // LDA #$03 / STA $4083: pitch high, channel on
      0xA9, 0x55, 0x8D, 0x24, 0x40,  // LDA #$55 / STA $4024: the byte to write
      0xA9, 0x41, 0x8D, 0x25, 0x40,  // LDA #$41 / STA $4025: motor on, write mode, transfers on
      0x4C, 0x32, 0xE0,              // $E032: JMP $E032
  };
  for (size_t i = 0; i < sizeof program; i++) bios[i] = program[i];
  const uint8_t vectors[6] = {0x32, 0xE0, 0x00, 0xE0, 0x32, 0xE0};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) bios[0x1FFA + i] = vectors[i];
  const std::vector<uint8_t> img = fdstest::two_sides(true);
  return fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr);
}

struct DiskCase {
  int align;
  bool audio;
};

class LockstepDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(LockstepDisk, WritesAgreeAndCountAsInAPlainRun) {
  const DiskCase& c = GetParam();
  constexpr int kFrames = 8;
  auto power_on = [&c] {
    ASSERT_TRUE(load_writing_disk());
    apu_set_output_rate(c.audio ? 44100 : 0);
    cpu_power_on_machine(uint8_t(c.align));
    run_power_on();
  };
  power_on();
  const uint64_t count_before = fds_disk_change_count();
  const uint64_t owed_before = SpeedCounters::apu_expansion_owed_steps;
  const LockstepFrames run = lockstep_frames(kFrames, [](int) {});
  lockstep_expect_first_difference(run, -1);
  const uint64_t lockstep_count = fds_disk_change_count();
  const uint32_t lockstep_written = fds_disk_bytes_written();
  // With audio on, the disk's channel was summed as its steps were owed.
  if (c.audio) {
    EXPECT_GT(SpeedCounters::apu_expansion_owed_steps - owed_before, 40000u);
  }

  power_on();
  for (int f = 0; f < kFrames; f++) run_frame();
  const uint64_t plain_count = fds_disk_change_count();
  apu_set_output_rate(0);
  // The disk was written in these frames, or the count proves nothing.
  EXPECT_GT(lockstep_written, 500u);
  EXPECT_EQ(lockstep_written, fds_disk_bytes_written());
  EXPECT_EQ(lockstep_count - count_before, plain_count - count_before);
  fds_unload();
}

const DiskCase kDiskCases[] = {{0, false}, {1, true}, {2, false}, {3, true}};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDisk, ::testing::ValuesIn(kDiskCases),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                           return "a" + std::to_string(info.param.align) + (info.param.audio ? "_audio" : "_silent");
                         });

}  // namespace
