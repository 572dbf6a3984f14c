// The lock-step check over $2002 reads answered with the PPU's work still
// owed: a cartridge that reads $2002 every 12 CPU cycles all frame long and
// keeps each change of the answer in RAM with the read it came at, so the
// reads fall on drifting dots around the
// sprite-0 hit, the overflow flag setting, the vertical blank's edges and
// the frame's end. Its OAM puts sprite 0 at (40, 20) and nine sprites on
// line 50; rendering stays on, stays off, or goes on and off every frame.
// Frames on the fast paths and on the reference model agree, the reads go
// the owed way, and a read answered from before the status bit it should
// see, or one that restarts the open bus's decay from the wrong dot, is
// caught in its frame.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

std::vector<uint8_t> status_oam() {
  std::vector<uint8_t> oam(256, 0xF8);  // below the picture
  auto put = [&](int i, int y, int tile, int x) {
    oam[i * 4] = uint8_t(y);
    oam[i * 4 + 1] = uint8_t(tile);
    oam[i * 4 + 2] = 0;
    oam[i * 4 + 3] = uint8_t(x);
  };
  put(0, 20, 1, 40);
  for (int i = 1; i <= 9; i++) put(i, 50, 2, 24 * i);
  return oam;
}

// The start both cartridges make at $8000: copy the OAM table from $8100
// to $0200 and wait out the PPU's start-up (two vertical blanks).
const uint8_t kStartUp[] = {
      0x78,                          // $8000: SEI
      0xA2, 0x00,                    // LDX #$00
      0xBD, 0x00, 0x81,              // $8003 copy: LDA $8100,X
      0x9D, 0x00, 0x02,              // STA $0200,X
      0xE8,                          // INX
      0xD0, 0xF7,                    // BNE copy
      0x2C, 0x02, 0x20,              // $800C wait1: BIT $2002
      0x10, 0xFB,                    // BPL wait1
      0x2C, 0x02, 0x20,              // $8011 wait2: BIT $2002
      0x10, 0xFB,                    // BPL wait2
};

// NROM: copies the OAM table, waits out the PPU's start-up, sets the control
// and mask registers, then reads $2002 forever, counting the reads in X;
// each answer that differs from the one before goes to $0300,Y and the
// count it came at to $0400,Y (a read answered a few dots early or late
// shows in the counts). The NMI handler
// runs the OAM DMA and writes $2001 with the mask kept at $10 after
// flipping it by `toggle`.
bool load_status_cart(uint8_t control, uint8_t mask, uint8_t toggle) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  std::vector<uint8_t> program(std::begin(kStartUp), std::end(kStartUp));
  const uint8_t rest[] = {
      0xA9, control,                 // LDA #control
      0x8D, 0x00, 0x20,              // STA $2000
      0xA9, mask,                    // LDA #mask
      0x85, 0x10,                    // STA $10
      0x8D, 0x01, 0x20,              // STA $2001
      0xAD, 0x02, 0x20,              // $8022 loop: LDA $2002
      0xE8,                          // INX
      0xC5, 0x12,                    // CMP $12
      0xF0, 0xF8,                    // BEQ loop
      0x85, 0x12,                    // STA $12
      0x99, 0x00, 0x03,              // STA $0300,Y
      0x8A,                          // TXA
      0x99, 0x00, 0x04,              // STA $0400,Y
      0xC8,                          // INY
      0x4C, 0x22, 0x80,              // JMP loop
      0x48,                          // $8037 NMI: PHA
      0xA9, 0x00, 0x8D, 0x03, 0x20,  // LDA #$00 / STA $2003
      0xA9, 0x02, 0x8D, 0x14, 0x40,  // LDA #$02 / STA $4014
      0xA5, 0x10,                    // LDA $10
      0x49, toggle,                  // EOR #toggle
      0x85, 0x10,                    // STA $10
      0x8D, 0x01, 0x20,              // STA $2001
      0x68, 0x40,                    // PLA / RTI
  };
  program.insert(program.end(), std::begin(rest), std::end(rest));
  const size_t prg = 16;
  for (size_t i = 0; i < program.size(); i++) rom[prg + i] = program[i];
  const std::vector<uint8_t> oam = status_oam();
  for (size_t i = 0; i < oam.size(); i++) rom[prg + 0x100 + i] = oam[i];
  const uint8_t vectors[6] = {0x37, 0x80, 0x00, 0x80, 0x00, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct StatusCase {
  const char* name;
  int align;
  bool tall;          // 8x16 sprites
  uint8_t mask;       // $2001 at the start
  uint8_t toggle;     // flipped in $2001 by every NMI
  uint8_t fault;      // SpeedFaults::status_read during frame 3
  int failing_frame;  // -1 none
};

class LockstepStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LockstepStatus, ComparesEveryFrame) {
  const StatusCase& c = GetParam();
  // NMI on, sprites from $1000, background from $0000.
  ASSERT_TRUE(load_status_cart(c.tall ? 0xA8 : 0x88, c.mask, c.toggle));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t owed_before = SpeedCounters::status_reads;
  uint8_t seen = 0;  // every status bit some kept answer showed
  const LockstepFrames run = lockstep_frames(
      16, [&](int f) { SpeedFaults::status_read = uint8_t(f == 3 ? c.fault : 0); },
      [&](int) {
        for (int i = 0; i < 256; i++) seen |= hw.ram[0x300 + i];
      });
  lockstep_expect_first_difference(run, c.failing_frame);
  EXPECT_GT(SpeedCounters::status_reads, owed_before);
  // The reads saw the bits they are there to race: the vertical blank, and
  // with rendering on the sprite-0 hit and the overflow.
  EXPECT_TRUE(seen & 0x80);
  if (c.mask) EXPECT_EQ(seen & 0x60, 0x60);
}

const StatusCase kStatusCases[] = {
    {"a0_8x8", 0, false, 0x1E, 0, 0, -1},
    {"a1_8x8", 1, false, 0x1E, 0, 0, -1},
    {"a2_8x16", 2, true, 0x1E, 0, 0, -1},
    {"a3_8x16", 3, true, 0x1E, 0, 0, -1},
    {"a1_rendering_off", 1, false, 0x00, 0, 0, -1},
    {"a2_rendering_on_off", 2, false, 0x1E, 0x1E, 0, -1},
    {"a0_horizon_fault", 0, false, 0x1E, 0, 1, 3},
    {"a3_8x16_horizon_fault", 3, true, 0x1E, 0, 1, 3},
    {"a1_decay_fault", 1, false, 0x1E, 0, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Loops that poll $2002 taken in whole passes by the interpreter: NMI off,
// the main loop waits for the vertical blank (BIT $2002 / BPL), runs the
// OAM DMA, waits for the sprite-0 flag to clear (LDA $2002 / AND #$40 /
// BNE), idles a number of cycles that grows by five each frame, so the
// polls fall on drifting dots, and waits for sprite 0's hit on line 20 in
// one of three forms, keeping where it stood in RAM. The fault takes passes
// past the dot where the flag could move, once.
bool load_poll_cart(int form) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  std::vector<uint8_t> program(std::begin(kStartUp), std::end(kStartUp));
  const uint8_t setup[] = {
      0xA9, 0x08, 0x8D, 0x00, 0x20,  // LDA #$08 / STA $2000: sprites from $1000, NMI off
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0x2C, 0x02, 0x20,              // $8020 frame: BIT $2002
      0x10, 0xFB,                    // BPL frame
      0xA9, 0x00, 0x8D, 0x03, 0x20,  // LDA #$00 / STA $2003
      0xA9, 0x02, 0x8D, 0x14, 0x40,  // LDA #$02 / STA $4014
      0xAD, 0x02, 0x20,              // $802F clear: LDA $2002
      0x29, 0x40,                    // AND #$40
      0xD0, 0xF9,                    // BNE clear
      0xE6, 0x11, 0xA5, 0x11,        // INC $11 / LDA $11
      0x29, 0x3F, 0xA8, 0xC8,        // AND #$3F / TAY / INY
      0x88, 0xD0, 0xFD,              // idle: DEY / BNE idle
      0xA2, 0x00,                    // LDX #0
  };
  program.insert(program.end(), std::begin(setup), std::end(setup));
  if (form == 0) {
    // Counted, as a split's wait that gives up: BIT / BVS out / DEX / BNE.
    const uint8_t wait[] = {0x2C, 0x02, 0x20, 0x70, 0x03, 0xCA, 0xD0, 0xF8};
    program.insert(program.end(), wait, wait + sizeof wait);
  } else if (form == 1) {
    const uint8_t wait[] = {0x2C, 0x02, 0x20, 0x50, 0xFB};  // BIT / BVC back
    program.insert(program.end(), wait, wait + sizeof wait);
  } else {
    const uint8_t wait[] = {0xAD, 0x02, 0x20, 0x29, 0x40, 0xF0, 0xF9};  // LDA / AND #$40 / BEQ back
    program.insert(program.end(), wait, wait + sizeof wait);
  }
  // STX $12 / LDY $11 / TXA / STA $0300,Y / JMP frame
  const uint8_t tail[] = {0x86, 0x12, 0xA4, 0x11, 0x8A, 0x99, 0x00, 0x03, 0x4C, 0x20, 0x80};
  program.insert(program.end(), tail, tail + sizeof tail);
  const size_t prg = 16;
  for (size_t i = 0; i < program.size(); i++) rom[prg + i] = program[i];
  const std::vector<uint8_t> oam = status_oam();
  for (size_t i = 0; i < oam.size(); i++) rom[prg + 0x100 + i] = oam[i];
  const uint8_t vectors[6] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct PollCase {
  const char* name;
  int align;
  int form;           // 0 counted BIT/BVS/DEX/BNE, 1 BIT/BVC, 2 LDA/AND/BEQ
  int fault_frame;    // frame whose first step the status cuts short ignores it; -1 none
};

class LockstepStatusPoll : public ::testing::TestWithParam<PollCase> {};

TEST_P(LockstepStatusPoll, ComparesEveryFrame) {
  const PollCase& c = GetParam();
  ASSERT_TRUE(load_poll_cart(c.form));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t passes_before = SpeedCounters::status_poll_passes;
  const LockstepFrames run =
      lockstep_frames(16, [&](int f) { SpeedFaults::status_poll = uint8_t(f == c.fault_frame); });
  lockstep_expect_first_difference(run, c.fault_frame);
  EXPECT_GT(SpeedCounters::status_poll_passes, passes_before);
  // The hit came every frame, with passes of the wait still to go.
  if (c.form == 0 && c.fault_frame < 0) EXPECT_NE(hw.ram[0x12], 0);
}

const PollCase kPollCases[] = {
    {"a0_counted", 0, 0, -1},         {"a1_counted", 1, 0, -1},       {"a2_bvc", 2, 1, -1},
    {"a3_bvc", 3, 1, -1},             {"a0_and_beq", 0, 2, -1},       {"a3_and_beq", 3, 2, -1},
    {"a1_counted_poll_fault", 1, 0, 4}, {"a2_and_beq_poll_fault", 2, 2, 5},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepStatusPoll, ::testing::ValuesIn(kPollCases),
                         [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

}  // namespace
