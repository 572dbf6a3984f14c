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
#include "console/hw.h"
#include "console/machine.h"
#include "console/ring.h"
#include "exec/capture_log.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "fds/fds_hle.h"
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
  const uint64_t fed_before = SpeedCounters::sound_fed_steps;
  const LockstepFrames run = lockstep_frames(kFrames, [](int) {});
  lockstep_expect_first_difference(run, -1);
  const uint64_t lockstep_count = fds_disk_change_count();
  const uint32_t lockstep_written = fds_disk_bytes_written();
  // With audio on, the disk's channel came into the mix ahead of the steps:
  // summed as they were owed, or by the catch-ups of the adapter's clocks.
  if (c.audio) {
    EXPECT_GT(SpeedCounters::apu_expansion_owed_steps - owed_before + SpeedCounters::sound_fed_steps - fed_before,
              40000u);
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

// The adapter's clocks owed while they only count. The BIOS fills the wave
// and the modulation table, starts a modulated tone with both envelopes
// running (their steps end the rooms) and the timer, then copies a loop
// into the RAM at $6000 and runs it there: CLI, SEI, INX and a branch, and
// every 256 turns a read of the status (a settle point) and a fresh timer.
// The IRQ handler acknowledges the timer and restarts it from its own write
// with a period moved by a count in $11, so that IRQs land at many places.
// A catch-up one clock short, a room one clock too long (the clock that
// raises the timer's IRQ or steps an envelope owed with the rest) and a
// grant of calm cycles (the loop's reads of $6000 take no device) that owes
// one clock more than it grants cycles are each caught in the frame where
// they happen; with audio on the tone's samples
// must equal the per-step mixer's, and a stretch of sound fed with its
// first step at the value before is caught too.
// With `idle` above 0, the loop at $6000 is the wait a disk game's main
// program makes in its RAM between interrupts: 1, CLI and a JMP to itself;
// 2, CLI and a LDA zero page and BEQ back; 3, a CMP absolute and BEQ back.
bool load_sounding_disk(uint16_t* irq_at = nullptr, int idle = 0) {
  std::vector<uint8_t> bios(8192, 0xEA);
  std::vector<uint8_t> code;
  auto store = [&code](uint16_t addr, uint8_t v) {  // LDA #v / STA addr
    code.insert(code.end(), {0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)});
  };
  auto arm = [&store] {
    store(0x4021, 0x01);
    store(0x4022, 0x02);  // the timer on, once, from the reload just set
  };
  code.push_back(0x78);  // SEI
  // The idle wait leaves the IRQs on: the frame counter's must stay off.
  if (idle) store(0x4017, 0x40);
  if (idle >= 2) store(0x0012, 0x00);  // what the waits in RAM read
  store(0x4023, 0x83);   // disk and sound registers on
  store(0x4089, 0x80);   // wave writes on
  code.insert(code.end(), {0xA2, 0x3F, 0x8A, 0x0A, 0x29, 0x3F, 0x9D, 0x40, 0x40, 0xCA, 0x10, 0xF6});
  // LDX #$3F / loop: TXA / ASL A / AND #$3F / STA $4040,X / DEX / BPL loop
  store(0x4089, 0x00);  // wave writes off, full volume
  store(0x4087, 0x80);  // the modulator halted for table writes
  for (int i = 0; i < 32; i++) store(0x4088, uint8_t((i * 3) & 7));
  const uint16_t regs[][2] = {{0x4080, 0x42}, {0x4084, 0x41}, {0x4085, 0x05}, {0x4086, 0x23},
                              {0x4087, 0x01}, {0x4082, 0x80}, {0x4083, 0x02}, {0x408A, 0xE8},
                              {0x4020, 0x40}};
  for (const auto& r : regs) store(r[0], uint8_t(r[1]));
  arm();
  // The loop, copied to $6000 and run there.
  std::vector<uint8_t> loop = {0x58, 0x78, 0xE8, 0xD0, 0xFB, 0xC8,  // CLI / SEI / INX / BNE / INY
                               0xAD, 0x30, 0x40,                    // LDA $4030
                               0xA9, 0x01, 0x8D, 0x21, 0x40,        // LDA #$01 / STA $4021
                               0xA9, 0x02, 0x8D, 0x22, 0x40,        // LDA #$02 / STA $4022
                               0x4C, 0x00, 0x60};                   // JMP $6000
  if (idle == 1) loop = {0x58, 0x4C, 0x01, 0x60};                   // CLI / JMP $6001
  if (idle == 2) loop = {0x58, 0xA5, 0x12, 0xF0, 0xFC};             // CLI / LDA $12 / BEQ $6001
  if (idle == 3) loop = {0x58, 0xA9, 0x00, 0xCD, 0x12, 0x00, 0xF0, 0xFB};  // CLI / LDA #0 / CMP $0012 / BEQ $6003
  for (size_t i = 0; i < loop.size(); i++) store(uint16_t(0x6000 + i), loop[i]);
  code.insert(code.end(), {0x4C, 0x00, 0x60});  // JMP $6000
  const uint16_t irq = uint16_t(0xE000 + code.size());
  if (irq_at) *irq_at = irq;
  code.insert(code.end(), {0x48, 0xAD, 0x30, 0x40});                    // PHA / LDA $4030: acknowledges
  code.insert(code.end(), {0xE6, 0x11, 0xA5, 0x11, 0x29, 0x0F, 0x09, 0x40});  // INC $11 / LDA $11 / AND #$0F / ORA #$40
  code.insert(code.end(), {0x8D, 0x20, 0x40});                          // STA $4020
  arm();
  code.insert(code.end(), {0xE6, 0x10, 0x68, 0x40});  // INC $10 / PLA / RTI
  const uint16_t rti = uint16_t(0xE000 + code.size() - 1);
  for (size_t i = 0; i < code.size(); i++) bios[i] = code[i];
  const uint8_t vectors[6] = {uint8_t(rti), uint8_t(rti >> 8), 0x00, 0xE0, uint8_t(irq), uint8_t(irq >> 8)};
  for (size_t i = 0; i < 6; i++) bios[0x1FFA + i] = vectors[i];
  const std::vector<uint8_t> img = fdstest::two_sides(true);
  return fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr);
}

struct ClockCase {
  int align;
  bool audio;
  int fault;          // SpeedFaults::disk armed before frame 2; 0 none
  int feed_fault;     // SpeedFaults::sound_feed armed before frame 2
  int failing_frame;  // -1 none
};

class LockstepDiskClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(LockstepDiskClock, OwedClocksMatchThePerCycleModel) {
  const ClockCase& c = GetParam();
  ASSERT_TRUE(load_sounding_disk());
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t batched_before = SpeedCounters::disk_batched;
  const uint64_t fed_before = SpeedCounters::sound_fed_steps;
  const uint64_t calm_before = SpeedCounters::calm_cycles;
  // The handler counts in $10: it must move in the first frame.
  const uint8_t irqs_before = hw.ram[0x10];
  uint8_t irqs_after_frame_0 = irqs_before;
  const LockstepFrames run = lockstep_frames(
      6,
      [&](int f) {
        SpeedFaults::disk = uint8_t(f == 2 ? c.fault : 0);
        SpeedFaults::sound_feed = uint8_t(f == 2 ? c.feed_fault : 0);
      },
      [&](int f) {
        if (f == 0) irqs_after_frame_0 = hw.ram[0x10];
      });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The clocks must have been owed in numbers, cycles run calm, the timer's
  // IRQ must have run and, with audio on, the tone come in with the catch-ups, or the
  // comparison proves nothing.
  EXPECT_GT(SpeedCounters::disk_batched - batched_before, 20000u);
  EXPECT_GT(SpeedCounters::calm_cycles - calm_before, 20000u);
  EXPECT_NE(irqs_after_frame_0, irqs_before);
  if (c.audio) EXPECT_GT(SpeedCounters::sound_fed_steps - fed_before, 20000u);
  fds_unload();
}

const ClockCase kClockCases[] = {
    {0, false, 0, 0, -1}, {1, true, 0, 0, -1}, {2, true, 0, 0, -1}, {3, false, 0, 0, -1},
    {1, false, 1, 0, 2},  {2, true, 1, 0, 2},  {0, false, 2, 0, 2}, {3, true, 2, 0, 2},
    {0, true, 0, 1, 2},   {1, false, 3, 0, 2}, {2, true, 3, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDiskClock, ::testing::ValuesIn(kClockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                           const ClockCase& c = info.param;
                           return "a" + std::to_string(c.align) + (c.audio ? "_audio" : "_silent") +
                                  (c.fault        ? "_fault_" + std::to_string(c.fault)
                                   : c.feed_fault ? "_sound_feed_fault"
                                                  : std::string("_clean"));
                         });

// The disk-ID watch reads the BIOS's fetches at its anchor, here the IRQ
// handler's first instruction: with the watch on, calm cycles read the RAM
// but never the BIOS, so the watch sees as many anchor fetches as on the
// per-cycle model, while most of the loop at $6000 runs calm. Calm cycles
// that read the BIOS too (the fault) hide the anchor's fetches from it.
class LockstepDiskWatch : public ::testing::TestWithParam<int> {};

TEST_P(LockstepDiskWatch, CalmCyclesLeaveTheBiosReadsToTheWatch) {
  const int fault = GetParam();
  uint32_t requests[2] = {0, 0};
  uint64_t calm[2] = {0, 0};
  for (int fast = 1; fast >= 0; fast--) {
    uint16_t irq = 0;
    ASSERT_TRUE(load_sounding_disk(&irq));
    fds_hle_configure(false, false, irq, 0x00);
    apu_set_output_rate(0);
    cpu_power_on_machine(0);
    run_power_on();
    speed_fast_paths = uint8_t(fast);
    SpeedFaults::disk = uint8_t(fast ? fault : 0);
    const uint32_t requests_before = fds_hle.id_requests;
    const uint64_t calm_before = SpeedCounters::calm_cycles;
    for (int f = 0; f < 4; f++) run_frame();
    speed_fast_paths = 1;
    requests[fast] = fds_hle.id_requests - requests_before;
    calm[fast] = SpeedCounters::calm_cycles - calm_before;
    if (fast) {
      // The same cycles on the reference model.
      const LockstepFrames run = lockstep_frames(2, [](int) {});
      lockstep_expect_first_difference(run, fault ? 0 : -1);
    }
    SpeedFaults::disk = 0;
    fds_hle_configure(false, false, 0, 0x00);
    fds_unload();
  }
  EXPECT_GT(requests[0], 400u);
  if (fault) EXPECT_NE(requests[1], requests[0]);
  else EXPECT_EQ(requests[1], requests[0]);
  EXPECT_GT(calm[1], 20000u);
  EXPECT_EQ(calm[0], 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDiskWatch, ::testing::Values(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "fault_" + std::to_string(info.param) : std::string("clean");
                         });

// A wait in the disk's RAM between the timer's IRQs (a JMP to itself, or a
// load or compare and a branch back): the passes the calm grant covers are
// taken at once, and counted and logged as the RAM instructions they stand
// for. A grant of passes one cycle short (the fault) is caught in its frame,
// and the counts of a run with the fast paths off are the counts of one with
// them on.
struct IdleCase {
  int align;
  bool audio;
  int wait;  // as load_sounding_disk's `idle`
  bool fault;
};

class LockstepDiskIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(LockstepDiskIdle, RamWaitPassesMatchThePerStepRun) {
  const IdleCase& c = GetParam();
  auto power_on = [&c] {
    ASSERT_TRUE(load_sounding_disk(nullptr, c.wait));
    apu_set_output_rate(c.audio ? 44100 : 0);
    cpu_power_on_machine(uint8_t(c.align));
    run_power_on();
  };
  power_on();
  uint8_t& fault = c.wait == 1 ? SpeedFaults::interp_calm_jump : SpeedFaults::interp_loop;
  const uint64_t& counter = c.wait == 1 ? SpeedCounters::interp_calm_jump_passes : SpeedCounters::interp_loop_passes;
  const uint64_t passes_before = counter;
  const LockstepFrames run = lockstep_frames(7, [&](int f) { fault = uint8_t(c.fault && f == 4); });
  fault = 0;
  lockstep_expect_first_difference(run, c.fault ? 4 : -1);
  EXPECT_GT(counter - passes_before, 5000u);
  if (c.fault) {
    apu_set_output_rate(0);
    fds_unload();
    return;
  }
  // With a capture log on, every instruction from RAM is recorded: the
  // passes are run one by one, and the loop's count is the per-step run's.
  const uint16_t loop_at = c.wait == 3 ? 0x6003 : 0x6001;
  uint32_t loop_position = 0;
  ASSERT_TRUE(capture_position(loop_at, &loop_position));
  for (int capture = 0; capture < 2; capture++) {
    uint64_t insns[2], logged[2], passes[2], captured[2] = {0, 0};
    uint8_t irqs[2];
    for (int fast = 0; fast < 2; fast++) {
      power_on();
      if (capture) capture_enable();
      speed_fast_paths = uint8_t(fast);
      const uint64_t insns_before = ram_view_stats.ram_insns_interpreted;
      const uint64_t logged_before = ring_kind_total(RING_RAM_INTERP);
      const uint64_t jumps_before = counter;
      for (int f = 0; f < 8; f++) run_frame();
      speed_fast_paths = 1;
      insns[fast] = ram_view_stats.ram_insns_interpreted - insns_before;
      logged[fast] = ring_kind_total(RING_RAM_INTERP) - logged_before;
      passes[fast] = counter - jumps_before;
      irqs[fast] = hw.ram[0x10];
      if (capture) {
        const CaptureSlot& slot = capture_slots[loop_position];
        for (uint32_t i = 0; i < slot.count; i++) captured[fast] += slot.variants[i].count;
        capture_free();
      }
    }
    SCOPED_TRACE(capture ? "capture log on" : "capture log off");
    EXPECT_EQ(passes[0], 0u);
    if (capture) {
      EXPECT_EQ(passes[1], 0u);
      EXPECT_GT(captured[0], 5000u);
      EXPECT_EQ(captured[1], captured[0]);
    } else {
      EXPECT_GT(passes[1], 5000u);
    }
    EXPECT_GT(insns[0], 20000u);
    EXPECT_EQ(insns[1], insns[0]);
    EXPECT_EQ(logged[1], logged[0]);
    EXPECT_EQ(irqs[1], irqs[0]);
  }
  apu_set_output_rate(0);
  fds_unload();
}

const char* const kIdleWaits[] = {"jump", "lda_zp", "cmp_abs"};

const IdleCase kIdleCases[] = {
    {0, false, 1, false}, {1, true, 1, false}, {2, false, 1, true}, {3, true, 1, true},
    {1, false, 2, false}, {2, true, 3, false}, {0, true, 2, true},  {3, false, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDiskIdle, ::testing::ValuesIn(kIdleCases),
                         [](const ::testing::TestParamInfo<IdleCase>& info) {
                           const IdleCase& c = info.param;
                           return "a" + std::to_string(c.align) + (c.audio ? "_audio_" : "_silent_") +
                                  kIdleWaits[c.wait - 1] + (c.fault ? "_fault" : "_clean");
                         });

}  // namespace
