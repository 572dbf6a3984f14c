// The lock-step check: frames on the fast paths and on the reference model
// agree on a small cartridge that renders, at every alignment, and a
// deliberate one-dot fault in the fast schedule is caught in the frame where
// it happens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "console/speed.h"
#include "console/speed_watch.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// NROM: a steady pulse tone, background and sprites on, then a loop that
// reads $2002 so that register accesses fall between the fast stretches. The
// control and mask writes repeat every 256 reads: the first ones land while
// the PPU still ignores them after power-on.
bool load_rendering_cart(uint16_t mapper = 0) {
  CartRomSpec spec;
  spec.mapper = mapper;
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
  bool tile_fault = false;  // one pixel's opaque flag wrong in the line kernel's first whole tile of frame 2
  bool calm_fault = false;  // a calm stretch granted in frame 2 runs one cycle past its room
  bool calm_refund_fault = false;  // the first calm stretch ended early in frame 2 keeps one cycle's PPU work
  bool dmc_fold_fault = false;  // the first idle DMC reload folded in frame 2 keeps its bit count
  int reg_fault = 0;  // frame 2's first owed register catch-up (1; 3: on a visible line) or rest of
                      // its cycle (2) drops a half-step
  bool keep_fault = false;  // every APU room a settle point kept is one step longer in frame 2
  bool idle_closed_fault = false;  // the first idle DMC fold in closed form in frame 2 that wraps the bit count
                                   // leaves it one reload further on
};

class Lockstep : public ::testing::TestWithParam<LockstepCase> {};

TEST_P(Lockstep, ComparesEveryFrame) {
  const LockstepCase& c = GetParam();
  ASSERT_TRUE(load_rendering_cart());
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  SpeedCounters::schedule_cycles = 0;
  SpeedFaults::schedule = c.fault_after;
  const uint64_t kernel_before = SpeedCounters::kernel_dots;
  const uint64_t tiles_before = SpeedCounters::kernel_tiles;
  const uint64_t line_end_before = SpeedCounters::line_end_dots;
  const uint64_t apu_before = SpeedCounters::apu_batched_steps;
  const uint64_t calm_before = SpeedCounters::calm_cycles;
  const uint64_t refunds_before = SpeedCounters::calm_refunds;
  const uint64_t dmc_folds_before = SpeedCounters::dmc_folds;
  const uint64_t reg_before = SpeedCounters::reg_catch_ups;
  const uint64_t reg_rests_before = SpeedCounters::reg_rests;
  const uint64_t keeps_before = SpeedCounters::apu_room_keeps;
  const uint64_t idle_closed_before = SpeedCounters::dmc_idle_closed;
  const LockstepFrames run = lockstep_frames(c.frames, [&](int f) {
    SpeedFaults::kernel = uint8_t(c.kernel_fault && f == 2);
    SpeedFaults::line_end = uint8_t(c.line_end_fault && f == 2);
    SpeedFaults::tile = uint8_t(c.tile_fault && f == 2);
    SpeedFaults::apu_settle = uint8_t(f == 2 ? c.apu_fault : 0);
    SpeedFaults::calm = uint8_t(c.calm_fault && f == 2);
    SpeedFaults::calm_refund = uint8_t(c.calm_refund_fault && f == 2);
    SpeedFaults::dmc_fold = uint8_t(c.dmc_fold_fault && f == 2);
    SpeedFaults::reg_catch_up = uint8_t(f == 2 ? c.reg_fault : 0);
    SpeedFaults::apu_keep = uint8_t(c.keep_fault && f == 2 ? 2 : 0);
    SpeedFaults::dmc_idle_closed = uint8_t(c.idle_closed_fault && f == 2);
  });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The frames must have gone through the line kernels, or it proves nothing.
  EXPECT_GT(SpeedCounters::kernel_dots, kernel_before);
  EXPECT_GT(SpeedCounters::line_end_dots, line_end_before);
  EXPECT_GT(SpeedCounters::kernel_tiles, tiles_before);
  // Likewise the APU steps owed and caught up in batches.
  EXPECT_GT(SpeedCounters::apu_batched_steps, apu_before);
  // And the cycles between register accesses must have run calm.
  EXPECT_GT(SpeedCounters::calm_cycles, calm_before);
  // Stretches that a register access ends early hand their unused part back.
  EXPECT_GT(SpeedCounters::calm_refunds, refunds_before);
  // The cartridge never starts the DMC: its timer reloads are folded into
  // the APU's batches instead of ending them.
  EXPECT_GT(SpeedCounters::dmc_folds, dmc_folds_before);
  // The $2002 reads and $2000 writes catch up with their PPU work owed, on
  // visible lines as in the vertical blank, and so does the rest of their
  // cycles.
  EXPECT_GT(SpeedCounters::reg_catch_ups, reg_before);
  EXPECT_GT(SpeedCounters::reg_rests, reg_rests_before);
  EXPECT_GT(SpeedCounters::dmc_idle_closed, idle_closed_before);
  // The $2002 reads settle the PPU, and the APU's room outlives them.
  EXPECT_GT(SpeedCounters::apu_room_keeps, keeps_before);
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
    {0, 0, 6, 2, false, false, 0, false, true}, {2, 0, 6, 2, false, false, 0, false, true},
    {0, 0, 6, 2, false, false, 0, false, false, true}, {3, 0, 6, 2, false, false, 0, true, false, true},
    {1, 0, 6, 2, false, false, 0, false, false, false, true}, {2, 0, 6, 2, false, false, 0, true, false, false, true},
    {0, 0, 6, 2, false, false, 0, false, false, false, false, true},
    {3, 0, 6, 2, false, false, 0, true, false, false, false, true},
    {0, 0, 6, 2, false, false, 0, false, false, false, false, false, 1},
    {1, 0, 6, 2, false, false, 0, false, false, false, false, false, 1},
    {2, 0, 6, 2, false, false, 0, false, false, false, false, false, 1},
    {3, 0, 6, 2, false, false, 0, false, false, false, false, false, 1},
    {0, 0, 6, 2, false, false, 0, false, false, false, false, false, 2},
    {1, 0, 6, 2, false, false, 0, false, false, false, false, false, 2},
    {2, 0, 6, 2, false, false, 0, false, false, false, false, false, 2},
    {3, 0, 6, 2, false, false, 0, false, false, false, false, false, 2},
    {0, 0, 6, 2, false, false, 0, false, false, false, false, false, 3},
    {1, 0, 6, 2, false, false, 0, false, false, false, false, false, 3},
    {2, 0, 6, 2, false, false, 0, false, false, false, false, false, 3},
    {3, 0, 6, 2, false, false, 0, false, false, false, false, false, 3},
    {1, 0, 6, 2, false, false, 0, false, false, false, false, false, 0, true},
    {2, 0, 6, 2, false, false, 0, true, false, false, false, false, 0, true},
    {0, 0, 6, 2, false, false, 0, false, false, false, false, false, 0, false, true},
    {3, 0, 6, 2, false, false, 0, true, false, false, false, false, 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, Lockstep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LockstepCase>& info) {
                           return "a" + std::to_string(info.param.align) +
                                  (info.param.audio ? std::string("_audio") : std::string()) +
                                  (info.param.reg_fault ? "_reg_fault_" + std::to_string(info.param.reg_fault)
                                   : info.param.idle_closed_fault ? std::string("_idle_closed_fault")
                                   : info.param.keep_fault ? std::string("_keep_fault")
                                   : info.param.dmc_fold_fault ? std::string("_dmc_fold_fault")
                                   : info.param.calm_refund_fault ? std::string("_calm_refund_fault")
                                   : info.param.calm_fault     ? std::string("_calm_fault")
                                   : info.param.apu_fault    ? "_apu_fault_" + std::to_string(info.param.apu_fault)
                                   : info.param.kernel_fault ? std::string("_kernel_fault")
                                   : info.param.line_end_fault ? std::string("_line_end_fault")
                                   : info.param.tile_fault ? std::string("_tile_fault")
                                   : info.param.fault_after ? "_fault_" + std::to_string(info.param.fault_after)
                                                            : std::string("_clean"));
                         });

// MMC3 with 32 KB of program ROM (the reset banking maps it straight) and the
// scanline IRQ armed in every vertical blank: by default background from
// $0000, 8x8 sprites from $1000, so the counter sees one rise per line. The
// IRQ handler acknowledges, moves the scroll and arms the counter again for a
// second split; the main loop touches no register for long stretches (so the
// PPU falls far behind) and writes the control and mask registers again every
// 256 turns. `ctrl` is the control value it writes (pattern tables, sprite
// size). With `bands`, the reset first fills OAM with eight bands of eight
// sprites, 16 lines apart, alternating odd and even tiles: with 8x16 sprites
// the slots of a line in a band fetch from $1000, $0000, $1000, ... so the
// counter sees four or five rises on those lines. With `alternate`, every
// 256 turns the loop writes the control and mask registers from a table
// whose two rows it takes in turn, {ctrl, $1E} and {ctrl2, mask2}: pattern
// tables, sprite size or rendering switched at a different dot each time,
// often inside a line end. With `wait` 1 or 2, the loop's JMP goes instead to
// a wait loop as games write it: $12 cleared, then LDA $12 (2: LDA $0812, a
// mirror of it) / BEQ back, for good; only the interrupts leave it. With
// `flips`, each band sprite's attribute byte is its own OAM index: the first
// two bands plain, then two mirrored, two upside down and two both, every
// other band behind the background.
bool load_mmc3_split_cart(uint16_t mapper = 4, uint8_t ctrl = 0x88, bool bands = false, bool alternate = false,
                          uint8_t ctrl2 = 0, uint8_t mask2 = 0x1E, int wait = 0, bool flips = false) {
  CartRomSpec spec;
  spec.mapper = mapper;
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
  const uint8_t fill_oam[] = {
      0xA2, 0x00,                    // $8040: LDX #$00
      0x8A, 0x29, 0xE0, 0x4A,        // $8042 fill: TXA / AND #$E0 / LSR A
      0x18, 0x69, 0x10,              // CLC / ADC #$10
      0x9D, 0x00, 0x02,              // STA $0200,X: Y, the band
      0xE8, 0x8A, 0x4A, 0x4A,        // INX / TXA / LSR A / LSR A
      0x29, 0x01, 0x49, 0x01,        // AND #$01 / EOR #$01
      0x9D, 0x00, 0x02,              // STA $0200,X: tile, odd for the even sprites
      0xE8, 0xA9, 0x00,              // INX / LDA #$00
      0x9D, 0x00, 0x02,              // STA $0200,X: attributes
      0xE8, 0x8A, 0x0A,              // INX / TXA / ASL A
      0x9D, 0x00, 0x02,              // STA $0200,X: X
      0xE8, 0xD0, 0xDC,              // INX / BNE fill
      0xA9, 0x02, 0x8D, 0x14, 0x40,  // LDA #$02 / STA $4014
      0x4C, 0x00, 0x80,              // JMP $8000
  };
  const uint8_t alternate_writes[] = {
      0xE6, 0x12, 0xA5, 0x12,        // $8070: INC $12 / LDA $12
      0x29, 0x01, 0xAA,              // AND #1 / TAX: the row
      0xBD, 0x90, 0x80,              // LDA $8090,X
      0x8D, 0x00, 0x20,              // STA $2000
      0xBD, 0x92, 0x80,              // LDA $8092,X
      0x8D, 0x01, 0x20,              // STA $2001
      0x4C, 0x11, 0x80,              // JMP loop
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  rom[prg + 7] = ctrl;  // the LDA at $8006
  for (size_t i = 0; i < sizeof fill_oam; i++) rom[prg + 0x40 + i] = fill_oam[i];
  if (flips) {
    rom[prg + 0x40 + 24] = 0x8A;  // the attributes' LDA #$00 becomes TXA
    rom[prg + 0x40 + 25] = 0xEA;  // NOP
  }
  if (alternate) {
    for (size_t i = 0; i < sizeof alternate_writes; i++) rom[prg + 0x70 + i] = alternate_writes[i];
    const uint8_t rows[4] = {ctrl, ctrl2, 0x1E, mask2};
    for (size_t i = 0; i < 4; i++) rom[prg + 0x90 + i] = rows[i];
    rom[prg + 0x15] = 0x70;  // the loop's JMP $8006 goes to $8070
  }
  if (wait) {
    // $80A0: LDA #0 / STA $12, then the loop: LDA $12 or CMP $12 (zero
    // page, or absolute through the $0812 mirror) / BEQ back to it.
    const uint8_t zp_wait[] = {0xA9, 0x00, 0x85, 0x12, 0xA5, 0x12, 0xF0, 0xFC};
    const uint8_t abs_wait[] = {0xA9, 0x00, 0x85, 0x12, 0xAD, 0x12, 0x08, 0xF0, 0xFB};
    const bool abs = wait == 2 || wait == 4;
    for (size_t i = 0; i < (abs ? sizeof abs_wait : sizeof zp_wait); i++)
      rom[prg + 0xA0 + i] = abs ? abs_wait[i] : zp_wait[i];
    if (wait >= 3) rom[prg + 0xA4] = abs ? 0xCD : 0xC5;  // the compare forms
    rom[prg + 0x15] = 0xA0;  // the loop's JMP $8006 goes to $80A0
  }
  const uint8_t vectors[6] = {0x17, 0x80, uint8_t(bands ? 0x40 : 0x00), 0x80, 0x25, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct Mmc3Case {
  int align;
  int fault;          // SpeedFaults::board during frame 3; 0 none
  int failing_frame;  // -1 none
  uint16_t mapper = 4;
  uint8_t ctrl = 0x88;  // the control value the program writes
  bool bands = false;   // OAM filled with the bands of sprites
  bool slot_fault = false;  // frame 3's first whole sprite slot in range drops its low plane
  bool pass_fault = false;  // frame 3's first whole pass over the eight slots sets a slot one dot late
  bool alternate = false;   // the loop switches between {ctrl, $1E} and {ctrl2, mask2}
  uint8_t ctrl2 = 0;
  uint8_t mask2 = 0x1E;
  bool pair_fault = false;  // frame 3's whole line ends fold every A12 low with the rise after it
  bool run_fault = false;   // frame 3's first run of A12 dips found at once leaves the low ending it untold
  bool flips = false;       // the bands mirrored and upside down (load_mmc3_split_cart)
  bool plan_fault = false;  // frame 3's first whole line end with 8x8 sprites leaves its first edge untold
};

class LockstepMmc3 : public ::testing::TestWithParam<Mmc3Case> {};

TEST_P(LockstepMmc3, ComparesEveryFrame) {
  const Mmc3Case& c = GetParam();
  ASSERT_TRUE(load_mmc3_split_cart(c.mapper, c.ctrl, c.bands, c.alternate, c.ctrl2, c.mask2, 0, c.flips));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t caught_up_before = SpeedCounters::board_caught_up;
  const uint64_t kernel_before = SpeedCounters::kernel_dots;
  const uint64_t line_end_before = SpeedCounters::line_end_dots;
  const uint64_t switches_before = SpeedCounters::path_switches;
  const uint64_t slots_before = SpeedCounters::line_end_slots;
  const uint64_t passes_before = SpeedCounters::line_end_passes;
  const uint64_t wholes_before = SpeedCounters::line_end_wholes;
  const uint64_t pairs_before = SpeedCounters::a12_pairs;
  const uint64_t pair_runs_before = SpeedCounters::a12_pair_runs;
  const uint64_t plans_before = SpeedCounters::edge_plans;
  const LockstepFrames run = lockstep_frames(8, [&](int f) {
    SpeedFaults::board = uint8_t(f == 3 ? c.fault : 0);
    SpeedFaults::line_end_slot = uint8_t(f == 3 && c.slot_fault);
    SpeedFaults::line_end_pass = uint8_t(f == 3 && c.pass_fault);
    SpeedFaults::a12_pair = uint8_t(f == 3 && c.pair_fault);
    SpeedFaults::a12_pair_run = uint8_t(f == 3 && c.run_fault);
    SpeedFaults::edge_plan = uint8_t(f == 3 && c.plan_fault);
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  // The board must have let the PPU fall behind, or it proves nothing; and
  // the caught-up lines must have gone through the line kernels, except on
  // TxSROM, whose nametables the kernels leave to the per-dot model.
  EXPECT_GT(SpeedCounters::board_caught_up, caught_up_before);
  if (c.mapper != 118) {
    EXPECT_GT(SpeedCounters::kernel_dots, kernel_before);
    EXPECT_GT(SpeedCounters::line_end_dots, line_end_before);
    EXPECT_GT(SpeedCounters::line_end_slots, slots_before);
    EXPECT_GT(SpeedCounters::line_end_passes, passes_before);
    // Line ends a batch holds whole go in one pass, the counter's edges told
    // from it.
    EXPECT_GT(SpeedCounters::line_end_wholes, wholes_before);
    // With a table on $1000 the sprite slots' short A12 dips go untold.
    if (c.ctrl != 0x80) {
      EXPECT_GT(SpeedCounters::a12_pairs, pairs_before);
      EXPECT_GT(SpeedCounters::a12_pair_runs, pair_runs_before);
    }
    // With 8x8 sprites their edges come from the table.
    if (!(c.ctrl & 0x20)) EXPECT_GT(SpeedCounters::edge_plans, plans_before);
  }
  // The IRQ handler's scroll write lands mid-frame: the catch-up after it
  // starts dot by dot and goes on steady once its countdown ends.
  EXPECT_GT(SpeedCounters::path_switches, switches_before);
}

// Control values: $88 background $0000, 8x8 sprites $1000 (one rise a line);
// $90 the other way round (two); $98 and $80 one table for both (one at $1000,
// none at $0000); $A0 and $B0 8x16 sprites with the background at $0000 and
// $1000 (four and five on the lines of the bands, where the room is exact).
const Mmc3Case kMmc3Cases[] = {
    {0, 0, -1}, {1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {0, 1, 3}, {3, 1, 3}, {1, 2, 3}, {2, 2, 3},
    // Faults in the line kernels' A12 watch: rises seen one CPU cycle late,
    // a rise missed, the position not moved up to the edge.
    {0, 3, 3}, {2, 3, 3}, {1, 4, 3}, {3, 4, 3}, {0, 5, 3}, {3, 5, 3},
    // A pair dropped where a catch-up goes from the per-dot to the steady path.
    {1, 6, 3}, {2, 6, 3},
    // With the background at $1000 the room has a line to spare here, and
    // with both tables there no rise counts: clean rows only.
    {0, 0, -1, 4, 0x90}, {3, 0, -1, 4, 0x90}, {1, 0, -1, 4, 0x90, true}, {2, 3, 3, 4, 0x90},
    {1, 0, -1, 4, 0x98}, {2, 0, -1, 4, 0x98}, {0, 0, -1, 4, 0x98, true}, {3, 3, 3, 4, 0x98},
    {0, 0, -1, 4, 0x80}, {3, 0, -1, 4, 0x80, true},
    // With $A0 the IRQ that a room one line too long delays leaves every frame
    // end as it was, at all four alignments: clean rows only there.
    {0, 0, -1, 4, 0xA0, true}, {1, 0, -1, 4, 0xA0, true}, {2, 0, -1, 4, 0xA0, true}, {3, 0, -1, 4, 0xA0, true},
    {0, 0, -1, 4, 0xB0, true}, {1, 1, 3, 4, 0xB0, true}, {2, 1, 3, 4, 0xB0, true}, {3, 1, 3, 4, 0xB0, true},
    {0, 4, 3, 4, 0xA0, true}, {1, 3, 3, 4, 0xB0, true},
    // The same counter on TQROM and TxSROM.
    {0, 0, -1, 119}, {3, 1, 3, 119}, {2, 4, 3, 119}, {1, 0, -1, 118}, {2, 1, 3, 118},
    // TxSROM at the other two alignments, and with the other pattern-table
    // layout and 8x16 sprites over the bands.
    {0, 0, -1, 118}, {3, 1, 3, 118}, {0, 0, -1, 118, 0x90}, {3, 2, 3, 118, 0x90},
    {1, 0, -1, 118, 0xA0, true}, {2, 0, -1, 118, 0xB0, true}, {1, 1, 3, 118, 0xB0, true},
    // The line end's whole sprite slots, with the counter's edges in them:
    // one slot's low plane dropped.
    {0, 0, 3, 4, 0x90, true, true}, {3, 0, 3, 4, 0x88, true, true},
    // The line end's whole passes over the eight slots, edges in them: one
    // slot set a dot late.
    {1, 0, 3, 4, 0x90, true, false, true}, {2, 0, 3, 4, 0xA0, true, false, true},
    // Switches at any dot: the background table, the sprite size, rendering
    // off and on (the bus then follows v), the sprites alone off.
    {0, 0, -1, 4, 0x88, true, false, false, true, 0x98}, {3, 0, -1, 4, 0x90, true, false, false, true, 0x80},
    {1, 0, -1, 4, 0x88, true, false, false, true, 0xB0}, {2, 0, -1, 4, 0xA0, true, false, false, true, 0x90},
    {0, 0, -1, 4, 0x88, true, false, false, true, 0x88, 0x00}, {2, 0, -1, 4, 0x98, true, false, false, true, 0x98, 0x0A},
    {3, 0, -1, 4, 0xA0, true, false, false, true, 0x88, 0x00},
    {1, 3, 3, 4, 0x88, true, false, false, true, 0xB0}, {2, 4, 3, 4, 0x90, true, false, false, true, 0x98},
    // The room inside the line that may hold the rise raising the IRQ ends
    // just before that line's first sprite fetch: run on past it, the
    // catch-up raises the line later than the CPU should have seen it, at
    // any alignment, with 8x8 sprites on $1000 and with 8x16 ones over the
    // background on $1000.
    {0, 7, 3}, {1, 7, 3}, {2, 7, 3}, {3, 7, 3}, {1, 7, 3, 4, 0xB0, true}, {2, 7, 3, 119},
    // The whole line ends leave the sprite slots' four-dot A12 dips untold:
    // taking a longer low with its rise (8x16 sprites from both tables)
    // loses a rise that counts.
    {0, 0, 3, 4, 0xB0, true, false, false, false, 0, 0x1E, true},
    {3, 0, 3, 4, 0xB0, true, false, false, false, 0, 0x1E, true},
    {2, 0, 3, 4, 0xA0, true, false, false, false, 0, 0x1E, true},
    // The same dips a run at a time, with the background on $1000: the fall
    // that ends a run left untold keeps A12 high for the board through the
    // sprite slots' fetches on $0000, and the rise after them does not count.
    {0, 0, 3, 4, 0x90, false, false, false, false, 0, 0x1E, false, true},
    {1, 0, 3, 4, 0x90, true, false, false, false, 0, 0x1E, false, true},
    {2, 0, 3, 4, 0x90, true, false, false, false, 0, 0x1E, false, true},
    {3, 0, 3, 4, 0x90, false, false, false, false, 0, 0x1E, false, true},
    // Rendering back on mid-line after A12 sat low: the first fetch on $1000
    // counts a rise beyond a whole line's, which the room must leave for.
    {1, 0, -1, 4, 0xB0, true, false, false, true, 0xB0, 0x00}, {2, 0, -1, 4, 0x90, true, false, false, true, 0x88, 0x00},
    {0, 0, -1, 4, 0x98, true, false, false, true, 0x98, 0x00}, {3, 0, -1, 4, 0x88, true, false, false, true, 0x88, 0x00},
    // Mirrored and upside-down sprites in the line end's slots, 8x8 from
    // either table and 8x16, and one slot's low plane dropped among them.
    {0, 0, -1, 4, 0x88, true, false, false, false, 0, 0x1E, false, false, true},
    {3, 0, -1, 4, 0x90, true, false, false, false, 0, 0x1E, false, false, true},
    {1, 0, -1, 4, 0x98, true, false, false, false, 0, 0x1E, false, false, true},
    {2, 0, -1, 4, 0xB0, true, false, false, false, 0, 0x1E, false, false, true},
    {1, 0, -1, 119, 0x88, true, false, false, false, 0, 0x1E, false, false, true},
    {2, 0, 3, 4, 0x88, true, true, false, false, 0, 0x1E, false, false, true},
    // The edges of whole line ends with 8x8 sprites from the table: the
    // first one left untold, the rise that counts (sprites on $1000) or the
    // fall before the tiles' rise (background on $1000).
    {0, 0, 3, 4, 0x88, false, false, false, false, 0, 0x1E, false, false, false, true},
    {3, 0, 3, 4, 0x88, true, false, false, false, 0, 0x1E, false, false, false, true},
    {1, 0, 3, 4, 0x90, true, false, false, false, 0, 0x1E, false, false, false, true},
    {2, 0, 3, 119, 0x88, false, false, false, false, 0, 0x1E, false, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepMmc3, ::testing::ValuesIn(kMmc3Cases),
                         [](const ::testing::TestParamInfo<Mmc3Case>& info) {
                           const Mmc3Case& c = info.param;
                           char config[32] = "";
                           if (c.alternate)
                             std::snprintf(config, sizeof config, "_m%u_ctrl%02X_or_%02X_%02X%s%s", unsigned(c.mapper),
                                           unsigned(c.ctrl), unsigned(c.ctrl2), unsigned(c.mask2),
                                           c.bands ? "_bands" : "", c.flips ? "_flips" : "");
                           else if (c.mapper != 4 || c.ctrl != 0x88 || c.bands)
                             std::snprintf(config, sizeof config, "_m%u_ctrl%02X%s%s", unsigned(c.mapper),
                                           unsigned(c.ctrl), c.bands ? "_bands" : "", c.flips ? "_flips" : "");
                           return "a" + std::to_string(c.align) + config +
                                  (c.plan_fault   ? std::string("_plan_fault")
                                   : c.run_fault  ? std::string("_pair_run_fault")
                                   : c.pair_fault ? std::string("_pair_fault")
                                   : c.pass_fault ? std::string("_pass_fault")
                                   : c.slot_fault ? std::string("_slot_fault")
                                   : c.fault    ? "_board_fault_" + std::to_string(c.fault)
                                                : std::string("_clean"));
                         });

// NROM with sprites over a busy background: every tile number in the
// nametable (so the attribute bytes vary too), a palette of distinct values
// and 64 sprites three lines apart at x positions on and next to tile edges,
// some flipped, some behind the background. Each vertical blank copies them
// again by DMA, steps the horizontal scroll by 3 (every fine x in turn) and
// takes the next of eight mask values (left edges shown or clipped, either
// layer alone, greyscale and emphasis). The main loop touches no register.
// `control` is the $2000 value the handler writes (with NMI on), `s0_x` sprite
// 0's x position and `s0_attr` its attributes.
bool load_sprite_cart(uint8_t control = 0x80, uint8_t s0_x = 0, uint8_t s0_attr = 0) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                                     // $8000 reset: SEI
      0x2C, 0x02, 0x20,                         // $8001 w1: BIT $2002
      0x10, 0xFB,                               // BPL w1
      0x2C, 0x02, 0x20,                         // $8006 w2: BIT $2002
      0x10, 0xFB,                               // BPL w2
      0xA9, 0x20, 0x8D, 0x06, 0x20,             // LDA #$20 / STA $2006
      0xA9, 0x00, 0x8D, 0x06, 0x20,             // LDA #$00 / STA $2006
      0xA0, 0x04,                               // LDY #4
      0xA2, 0x00,                               // LDX #0
      0x8A,                                     // $8019 nt: TXA
      0x8D, 0x07, 0x20,                         // STA $2007
      0xE8,                                     // INX
      0xD0, 0xF9,                               // BNE nt
      0x88,                                     // DEY
      0xD0, 0xF6,                               // BNE nt
      0xA9, 0x3F, 0x8D, 0x06, 0x20,             // LDA #$3F / STA $2006
      0xA9, 0x00, 0x8D, 0x06, 0x20,             // LDA #$00 / STA $2006
      0x8A,                                     // $802D pal: TXA
      0x8D, 0x07, 0x20,                         // STA $2007
      0xE8,                                     // INX
      0xE0, 0x20,                               // CPX #$20
      0xD0, 0xF7,                               // BNE pal
      0xA2, 0x00,                               // LDX #0
      0xBD, 0x00, 0x90,                         // $8038 oam: LDA $9000,X
      0x9D, 0x00, 0x02,                         // STA $0200,X
      0xE8,                                     // INX
      0xD0, 0xF7,                               // BNE oam
      0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,// LDA #0 / STA $2006 / STA $2006
      0x85, 0x10,                               // STA $10
      0xA9, control, 0x8D, 0x00, 0x20,          // LDA #control / STA $2000: NMI on
      0x4C, 0x50, 0x80,                         // $8050 idle: JMP idle
      0x48, 0x8A, 0x48,                         // $8053 nmi: PHA / TXA / PHA
      0xA9, 0x00, 0x8D, 0x03, 0x20,             // LDA #0 / STA $2003
      0xA9, 0x02, 0x8D, 0x14, 0x40,             // LDA #2 / STA $4014: OAM DMA
      0xE6, 0x10, 0xA5, 0x10, 0x29, 0x07, 0xAA, // INC $10 / LDA $10 / AND #7 / TAX
      0xBD, 0x00, 0x91, 0x8D, 0x01, 0x20,       // LDA $9100,X / STA $2001
      0xA5, 0x10, 0x0A, 0x65, 0x10, 0x8D, 0x05, 0x20,// LDA $10 / ASL A / ADC $10 / STA $2005
      0xA9, 0x00, 0x8D, 0x05, 0x20,             // LDA #0 / STA $2005
      0xA9, control, 0x8D, 0x00, 0x20,          // LDA #control / STA $2000
      0x68, 0xAA, 0x68, 0x40,                   // PLA / TAX / PLA / RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t xs[16] = {0, 1, 7, 8, 9, 15, 16, 23, 31, 32, 100, 127, 247, 248, 250, 255};
  for (int i = 0; i < 64; i++) {
    uint8_t* s = &rom[prg + 0x1000 + i * 4];
    s[0] = uint8_t(i * 3);
    s[1] = uint8_t(i * 5);
    s[2] = uint8_t((i & 3) | ((i & 4) ? 0x20 : 0) | ((i & 8) ? 0x40 : 0));
    s[3] = xs[(i * 7) & 15];
  }
  rom[prg + 0x1000 + 2] = s0_attr;
  rom[prg + 0x1000 + 3] = s0_x;
  const uint8_t masks[8] = {0x1E, 0x18, 0x5F, 0x1A, 0x14, 0x0A, 0xBE, 0x16};
  for (size_t i = 0; i < 8; i++) rom[prg + 0x1100 + i] = masks[i];
  const uint8_t vectors[6] = {0x53, 0x80, 0x00, 0x80, 0x00, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct SpriteCase {
  int align;
  int failing_frame;  // the frame whose first whole tile gets a pixel wrong; -1 none
  bool slot_fault = false;  // instead: the frame's first whole sprite slot in range drops its low plane
  uint8_t control = 0x80;   // $2000: $A0 for 8x16 sprites
  uint8_t s0_x = 0;         // sprite 0's x
  uint8_t picture_fault = 0;  // instead: SpeedFaults::sprite_tile's fault (1 a sprite pixel, 2 an opaque flag)
  bool pass_fault = false;    // instead: the frame's first whole pass over the eight slots sets a slot one dot late
  bool whole_fault = false;   // instead: the frame's first whole line end leaves coarse x a step short
  bool fold_fault = false;    // instead: the frame's first move over dots 63-65 leaves secondary OAM full
  bool overlay_fault = false;  // instead: the frame's first stretch of sprite pixels laid over whole tiles drops one
  bool eval_fault = false;     // instead: the frame's first whole evaluation of a line leaves its last sprite out
  uint8_t s0_attr = 0;         // sprite 0's attributes
};

class LockstepSprites : public ::testing::TestWithParam<SpriteCase> {};

// The line kernel's whole-tile path (taken only where no sprite pixel can
// show) and the dot-by-dot steps it falls back to around each sprite must
// leave the same pictures and records as the reference.
TEST_P(LockstepSprites, ComparesEveryFrame) {
  const SpriteCase& c = GetParam();
  ASSERT_TRUE(load_sprite_cart(c.control, c.s0_x, c.s0_attr));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t tiles_before = SpeedCounters::kernel_tiles;
  const uint64_t slots_before = SpeedCounters::line_end_slots;
  const uint64_t passes_before = SpeedCounters::line_end_passes;
  const uint64_t sprite_tiles_before = SpeedCounters::sprite_tiles;
  const uint64_t part_tiles_before = SpeedCounters::part_tiles;
  const uint64_t wholes_before = SpeedCounters::line_end_wholes;
  const uint64_t folds_before = SpeedCounters::oam_folds;
  const uint64_t overlays_before = SpeedCounters::sprite_overlay_tiles;
  const uint64_t evals_before = SpeedCounters::eval_wholes;
  int hit_frames = 0;
  uint64_t tiles_at_fault = 0;
  const LockstepFrames run = lockstep_frames(
      12,
      [&](int f) {
        SpeedFaults::tile =
            uint8_t(f == c.failing_frame && !c.slot_fault && !c.picture_fault && !c.pass_fault && !c.whole_fault &&
                    !c.fold_fault && !c.overlay_fault && !c.eval_fault);
        SpeedFaults::sprite_overlay = uint8_t(f == c.failing_frame && c.overlay_fault);
        SpeedFaults::eval_whole = uint8_t(f == c.failing_frame && c.eval_fault);
        SpeedFaults::oam_fold = uint8_t(f == c.failing_frame && c.fold_fault);
        SpeedFaults::line_end_pass = uint8_t(f == c.failing_frame && c.pass_fault);
        SpeedFaults::line_end_whole = uint8_t(f == c.failing_frame && c.whole_fault);
        SpeedFaults::line_end_slot = uint8_t(f == c.failing_frame && c.slot_fault);
        SpeedFaults::sprite_tile = f == c.failing_frame ? c.picture_fault : 0;
        if (f == c.failing_frame) tiles_at_fault = SpeedCounters::kernel_tiles;
      },
      [&](int) { hit_frames += ppu.s0hit; });
  lockstep_expect_first_difference(run, c.failing_frame);
  EXPECT_GT(SpeedCounters::kernel_tiles, tiles_before);
  // The sprite evaluation's start (dots 63-65) must have gone in one move,
  // and on lines with fewer than eight sprites the whole evaluation too.
  EXPECT_GT(SpeedCounters::oam_folds, folds_before);
  EXPECT_GT(SpeedCounters::eval_wholes, evals_before);
  // The line ends' sprite fetches must have gone through the whole slots,
  // most of them in whole passes over all eight, and most line ends in one
  // straight pass.
  EXPECT_GT(SpeedCounters::line_end_slots, slots_before);
  EXPECT_GT(SpeedCounters::line_end_passes, passes_before);
  EXPECT_GT(SpeedCounters::line_end_wholes, wholes_before);
  // The tiles where sprite pixels show, and the line ends' last seven dots,
  // must have taken the picture side several dots at once: the whole tiles
  // made as fetched with the sprite pixels laid over them after, and the
  // parts of a tile a run starts or ends in.
  EXPECT_GT(SpeedCounters::sprite_overlay_tiles, overlays_before);
  EXPECT_GT(SpeedCounters::part_tiles, part_tiles_before);
  // Sprite 0 away from the left edge meets the background in most frames,
  // and the whole tiles where its hit may start take the picture side a
  // tile at a time; at x 255 it shows one pixel, at dot 256, where no hit
  // starts.
  if (c.s0_x == 255) {
    EXPECT_EQ(hit_frames, 0);
  } else if (c.s0_x >= 16) {
    EXPECT_GE(hit_frames, 4);
    EXPECT_GT(SpeedCounters::sprite_tiles, sprite_tiles_before);
  }
  if (c.failing_frame >= 0) {
    EXPECT_GT(tiles_at_fault, tiles_before);  // the picture was on before the faulty frame
  }
}

const SpriteCase kSpriteCases[] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {1, 8}, {2, 9},
                                   {0, 8, true}, {3, 9, true},
                                   {0, -1, false, 0x80, 44}, {1, -1, false, 0xA0, 44}, {2, -1, false, 0xA0, 101},
                                   // Sprite 0 flipped at x 255: the one pixel it shows is opaque on some rows.
                                   {3, -1, false, 0x80, 255, 0, false, false, false, false, false, 0x40},
                                   {2, -1, false, 0xA0, 255, 0, false, false, false, false, false, 0x40},
                                   {3, 8, false, 0x80, 44, 1}, {1, 9, false, 0xA0, 101, 1},
                                   {2, 8, false, 0xA0, 44, 2}, {0, 9, false, 0x80, 101, 2},
                                   {2, 8, false, 0x80, 0, 0, true}, {1, 9, false, 0xA0, 44, 0, true},
                                   {0, 8, false, 0x80, 0, 0, false, true}, {3, 9, false, 0xA0, 44, 0, false, true},
                                   {2, 8, false, 0x80, 0, 0, false, false, true},
                                   {1, 9, false, 0xA0, 44, 0, false, false, true},
                                   {3, 8, false, 0x80, 0, 0, false, false, false, true},
                                   {0, 9, false, 0xA0, 101, 0, false, false, false, true},
                                   {1, 8, false, 0x80, 0, 0, false, false, false, false, true},
                                   {2, 9, false, 0xA0, 44, 0, false, false, false, false, true}};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepSprites, ::testing::ValuesIn(kSpriteCases),
                         [](const ::testing::TestParamInfo<SpriteCase>& info) {
                           const SpriteCase& c = info.param;
                           std::string config;
                           if (c.control != 0x80 || c.s0_x)
                             config = (c.control & 0x20 ? "_8x16_s0x" : "_8x8_s0x") + std::to_string(c.s0_x);
                           return "a" + std::to_string(info.param.align) + config +
                                  (info.param.eval_fault     ? std::string("_eval_whole_fault")
                                   : info.param.overlay_fault  ? std::string("_overlay_fault")
                                   : info.param.fold_fault     ? std::string("_fold_fault")
                                   : info.param.whole_fault  ? std::string("_whole_fault")
                                   : info.param.pass_fault ? std::string("_pass_fault")
                                   : info.param.picture_fault ? "_picture_fault_" + std::to_string(c.picture_fault)
                                   : info.param.slot_fault            ? std::string("_slot_fault")
                                   : info.param.failing_frame >= 0 ? std::string("_tile_fault")
                                                                    : std::string("_clean"));
                         });

// MMC5 follows the PPU's reads (its scanline counter and IRQ, the fetch
// tracking), which the catch-up tells it as the line kernels make them: the
// rendering cartridge on an MMC5 (its banks power on linear) agrees with
// the reference at every alignment.
class LockstepMmc5Rendering : public ::testing::TestWithParam<int> {};

TEST_P(LockstepMmc5Rendering, ComparesEveryFrame) {
  ASSERT_TRUE(load_rendering_cart(5));
  cpu_power_on_machine(uint8_t(GetParam()));
  run_power_on();
  const LockstepFrames run = lockstep_frames(8, [](int) {});
  lockstep_expect_first_difference(run, -1);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LockstepMmc5Rendering, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "a" + std::to_string(info.param);
                         });

// MMC3 with the scanline IRQ disabled while the counter runs (latch 2, one
// rise a line: it passes zero every third line), so nothing limits how far
// the PPU falls behind; the main loop enables the IRQ ($E001) about every 90
// lines, at a different point in every frame, and the IRQ handler disables
// it again ($E000) and notes where the loop stood, so an IRQ a cycle early
// or late shows in RAM. The rises owed before an enable must be heard with the
// IRQ still off: one that reaches zero there raises nothing, and the IRQ
// comes at the next zero after the write.
bool load_mmc3_enable_cart() {
  CartRomSpec spec;
  spec.mapper = 4;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x40, 0x8D, 0x17, 0x40,  // LDA #$40 / STA $4017: no frame IRQ
      0xA9, 0x88, 0x8D, 0x00, 0x20,  // $8006: LDA #$88 / STA $2000: NMI on, sprites at $1000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0x58,                          // CLI
      0xA0, 0x00,                    // $8011 loop: LDY #0
      0x88,                          // $8013 wait: DEY
      0xD0, 0xFD,                    // BNE wait
      0xE8, 0x8A, 0x29, 0x07,        // INX / TXA / AND #7
      0xD0, 0xF5,                    // BNE loop
      0x8D, 0x01, 0xE0,              // STA $E001: IRQ on
      0x4C, 0x06, 0x80,              // JMP $8006 (the first writes land while the PPU ignores them)
      0x48,                          // $8022 NMI: PHA
      0xA9, 0x02, 0x8D, 0x00, 0xC0,  // LDA #2 / STA $C000: latch
      0x8D, 0x01, 0xC0,              // STA $C001: reload
      0x8D, 0x00, 0xE0,              // STA $E000: IRQ off
      0x68, 0x40,                    // PLA / RTI
      0x8D, 0x00, 0xE0,              // $8030 IRQ: STA $E000: acknowledge, off
      0x86, 0x10, 0x84, 0x11,        // STX $10 / STY $11: where the loop stood
      0x40,                          // RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t vectors[6] = {0x22, 0x80, 0x00, 0x80, 0x30, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

// The interpreter's calm wait loops: the split cartridge's program ends in a
// wait loop that the IRQ and NMI handlers interrupt, so grants end at every
// dot class the board's room and the PPU's events give. The fault takes one
// cycle fewer than the passes hold.
struct WaitLoopCase {
  int align;
  uint8_t ctrl;
  int wait;  // 1: LDA zp, 2: LDA abs, 3: CMP zp, 4: CMP abs
  bool fault;
};

class LockstepWaitLoop : public ::testing::TestWithParam<WaitLoopCase> {};

TEST_P(LockstepWaitLoop, ComparesEveryFrame) {
  const WaitLoopCase& c = GetParam();
  ASSERT_TRUE(load_mmc3_split_cart(4, c.ctrl, true, false, 0, 0x1E, c.wait));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t passes_before = SpeedCounters::interp_loop_passes;
  const LockstepFrames run =
      lockstep_frames(8, [&](int f) { SpeedFaults::interp_loop = uint8_t(f == 3 && c.fault); });
  lockstep_expect_first_difference(run, c.fault ? 3 : -1);
  EXPECT_GT(SpeedCounters::interp_loop_passes, passes_before);
}

const char* const kWaitLoopForms[] = {"zp", "abs", "cmp_zp", "cmp_abs"};

const WaitLoopCase kWaitLoopCases[] = {
    {0, 0x88, 1, false}, {1, 0x90, 1, false}, {2, 0xA0, 2, false}, {3, 0xB0, 2, false},
    {1, 0x88, 1, true},  {2, 0x90, 2, true},  {0, 0xB0, 3, false}, {3, 0x88, 4, false},
    {2, 0x88, 3, true},  {1, 0xB0, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepWaitLoop, ::testing::ValuesIn(kWaitLoopCases),
                         [](const ::testing::TestParamInfo<WaitLoopCase>& info) {
                           const WaitLoopCase& c = info.param;
                           char name[48];
                           std::snprintf(name, sizeof name, "a%d_ctrl%02X_%s%s", c.align, unsigned(c.ctrl),
                                         kWaitLoopForms[c.wait - 1], c.fault ? "_loop_fault" : "_clean");
                           return std::string(name);
                         });

// UxROM code that switches the bank under itself: the same few instructions
// at $8000 in banks 0 and 1, each selecting the other bank and then, from the
// bytes at $8005 the new bank holds, counting in its own byte of RAM ($10 in
// bank 0, $11 in bank 1) before jumping back through the fixed bank. Calm
// instructions run one after another inside the interpreter's step; the
// store that moves the bank is no calm cycle, and the instruction after it
// must come from the new bank, so the two counts take turns.
bool load_bank_under_code_cart() {
  CartRomSpec spec;
  spec.mapper = 2;
  spec.prg_kb = 64;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const size_t prg = 16;
  for (int bank = 0; bank < 2; bank++) {
    const uint8_t code[] = {
        0xA9, uint8_t(bank ^ 1), 0x8D, 0x00, 0x80,  // $8000: LDA #other / STA $8000 (no conflict: $A9 & bit 0)
        0xE6, uint8_t(0x10 + bank),                 // $8005: INC $10 or $11
        0x4C, 0x00, 0xC0,                           // JMP $C000
    };
    for (size_t i = 0; i < sizeof code; i++) rom[prg + bank * 0x4000 + i] = code[i];
  }
  const uint8_t fixed[] = {0x4C, 0x00, 0x80, 0x40};  // $C000: JMP $8000; $C003: RTI
  for (size_t i = 0; i < sizeof fixed; i++) rom[prg + 0xC000 + i] = fixed[i];
  const uint8_t vectors[6] = {0x03, 0xC0, 0x00, 0xC0, 0x03, 0xC0};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0xFFFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

class LockstepBankUnderCode : public ::testing::TestWithParam<int> {};

TEST_P(LockstepBankUnderCode, ComparesEveryFrame) {
  ASSERT_TRUE(load_bank_under_code_cart());
  cpu_power_on_machine(uint8_t(GetParam()));
  run_power_on();
  const uint64_t calm_before = SpeedCounters::calm_cycles;
  const LockstepFrames run = lockstep_frames(4, [](int) {});
  lockstep_expect_first_difference(run, -1);
  for (int f = 0; f < 2; f++) run_frame();
  EXPECT_GT(SpeedCounters::calm_cycles, calm_before);
  const uint8_t counts[2] = {hw.ram[0x10], hw.ram[0x11]};
  const uint8_t apart = uint8_t(counts[0] - counts[1]);
  EXPECT_TRUE(apart <= 1 || apart == 0xFF) << int(counts[0]) << " " << int(counts[1]);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LockstepBankUnderCode, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "a" + std::to_string(info.param);
                         });

class LockstepMmc3Enable : public ::testing::TestWithParam<int> {};

TEST_P(LockstepMmc3Enable, ComparesEveryFrame) {
  ASSERT_TRUE(load_mmc3_enable_cart());
  cpu_power_on_machine(uint8_t(GetParam()));
  run_power_on();
  const uint64_t caught_up_before = SpeedCounters::board_caught_up;
  const LockstepFrames run = lockstep_frames(8, [](int) {});
  lockstep_expect_first_difference(run, -1);
  EXPECT_GT(SpeedCounters::board_caught_up, caught_up_before);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LockstepMmc3Enable, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "a" + std::to_string(info.param);
                         });

// NROM with rendering off all the time: the main loop reads $2002 once every
// 11 lines or so and the PPU catches up in whole quiet stretches between. Each
// vertical blank the NMI handler writes a new backdrop colour, leaves v on the
// palette (so the picture shows the entry v points at) in four frames of
// eight, and takes the next of four mask values that keep rendering off
// (emphasis and greyscale), so every frame's picture differs from the last.
// The same program runs on boards with nametable wiring of their own (VRC6,
// Namco 163, MMC5): with rendering off they hear nothing new from the PPU,
// so they take the same whole stretches (their banks power on showing the
// program at $8000 and the vectors at the top); the MMC5, which follows the
// PPU's reads, lets the PPU fall behind only then.
bool load_quiet_cart(uint16_t mapper = 0) {
  CartRomSpec spec;
  spec.mapper = mapper;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x80, 0x8D, 0x00, 0x20,  // $8001 loop: LDA #$80 / STA $2000: NMI on
      0xAD, 0x02, 0x20,              // LDA $2002
      0xA0, 0x00,                    // LDY #0
      0x88,                          // $800B delay: DEY
      0xD0, 0xFD,                    // BNE delay
      0x4C, 0x01, 0x80,              // JMP loop
      0x48,                          // $8011 nmi: PHA
      0xE6, 0x10,                    // INC $10
      0xA9, 0x3F, 0x8D, 0x06, 0x20,  // LDA #$3F / STA $2006
      0xA9, 0x00, 0x8D, 0x06, 0x20,  // LDA #$00 / STA $2006
      0xA5, 0x10, 0x29, 0x3F,        // LDA $10 / AND #$3F
      0x8D, 0x07, 0x20,              // STA $2007: the backdrop
      0xA5, 0x10, 0x29, 0x04,        // LDA $10 / AND #4
      0xD0, 0x08,                    // BNE keep: v stays on the palette
      0xA9, 0x00, 0x8D, 0x06, 0x20,  // LDA #0 / STA $2006
      0x8D, 0x06, 0x20,              // STA $2006
      0xA5, 0x10, 0x29, 0x03, 0xAA,  // $8033 keep: LDA $10 / AND #3 / TAX
      0xBD, 0x00, 0x91,              // LDA $9100,X
      0x8D, 0x01, 0x20,              // STA $2001
      0x68, 0x40,                    // PLA / RTI
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  const uint8_t masks[4] = {0x00, 0x21, 0xE0, 0x41};
  for (size_t i = 0; i < 4; i++) rom[prg + 0x1100 + i] = masks[i];
  const uint8_t vectors[6] = {0x11, 0x80, 0x00, 0x80, 0x00, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct QuietCase {
  int align;
  int failing_frame;  // the frame whose first drawing quiet stretch leaves a pixel out; -1 none
  uint16_t mapper = 0;
};

class LockstepQuiet : public ::testing::TestWithParam<QuietCase> {};

// Whole quiet stretches (console/ppu.cpp) must leave the same pictures,
// line snapshots and records as the reference's dots.
TEST_P(LockstepQuiet, ComparesEveryFrame) {
  const QuietCase& c = GetParam();
  ASSERT_TRUE(load_quiet_cart(c.mapper));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t quiet_before = SpeedCounters::quiet_dots;
  uint64_t quiet_at_fault = 0;
  const LockstepFrames run = lockstep_frames(8, [&](int f) {
    SpeedFaults::quiet = uint8_t(f == c.failing_frame);
    if (f == c.failing_frame) quiet_at_fault = SpeedCounters::quiet_dots;
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  // Nearly the whole of each frame goes through quiet stretches.
  EXPECT_GT(SpeedCounters::quiet_dots - quiet_before, uint64_t(c.failing_frame >= 0 ? c.failing_frame : 8) * 80000);
  if (c.failing_frame >= 0) {
    EXPECT_GT(quiet_at_fault, quiet_before);
  }
}

const QuietCase kQuietCases[] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {0, 3}, {3, 6},
                                  {0, -1, 24}, {2, -1, 19}, {1, 4, 24}, {3, 5, 19}, {1, -1, 5}, {2, 3, 5}};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepQuiet, ::testing::ValuesIn(kQuietCases),
                         [](const ::testing::TestParamInfo<QuietCase>& info) {
                           return "a" + std::to_string(info.param.align) +
                                  (info.param.mapper ? "_m" + std::to_string(info.param.mapper) : std::string()) +
                                  (info.param.failing_frame >= 0 ? std::string("_quiet_fault") : std::string("_clean"));
                         });

}  // namespace

namespace {

// Puts `code` at $8000 of the cartridge's 32 KB PRG ROM with an NMI handler
// of one RTI after it, points the reset vector at $8000 and the NMI and IRQ
// vectors at that RTI, and loads the cartridge.
bool load_code_at_8000(std::vector<uint8_t>& rom, std::vector<uint8_t> code) {
  const uint16_t nmi_at = uint16_t(0x8000 + code.size());
  code.push_back(0x40);  // NMI: RTI
  const size_t prg = 16;
  for (size_t i = 0; i < code.size(); i++) rom[prg + i] = code[i];
  const uint8_t vectors[6] = {uint8_t(nmi_at & 0xFF), uint8_t(nmi_at >> 8), 0x00, 0x80, uint8_t(nmi_at & 0xFF),
                              uint8_t(nmi_at >> 8)};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

// MMC1 (32 KB PRG-RAM, the default with 8 KB of CHR) in 4 KB CHR mode with
// the background on $1000 and sprites on $0000, so that A12 rises and falls
// in every background tile. The CHR selects put PRG-RAM bank 0 behind A12
// low and bank 1 behind A12 high; bank 0 holds $A5 at $6000. The main loop
// reads $6000 and folds it into $10 by EOR: each read settles the PPU, and
// the byte it gets tells which level the board last heard of, so a wrong
// level left with the board at the end of a catch-up stays visible in $10 to
// the frame's end. `chr_kb` 0 gives CHR-RAM (the pattern windows then wrap around it).
// `idle` NOPs after each read leave the PPU alone long enough for whole line
// ends to run in one catch-up.
bool load_mmc1_a12_cart(uint32_t chr_kb, int idle = 0) {
  CartRomSpec spec;
  spec.mapper = 1;
  spec.chr_kb = chr_kb;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  std::vector<uint8_t> code = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x80, 0x8D, 0x00, 0x80,  // LDA #$80 / STA $8000: shift register reset
  };
  // Five one-bit writes of `value` to the register at `addr`.
  auto mmc1_write = [&code](uint16_t addr, uint8_t value) {
    code.insert(code.end(), {0xA9, value});
    for (int i = 0; i < 5; i++) {
      code.insert(code.end(), {0x8D, uint8_t(addr & 0xFF), uint8_t(addr >> 8)});
      if (i < 4) code.push_back(0x4A);  // LSR A
    }
  };
  mmc1_write(0x8000, 0x1E);  // vertical mirroring, last PRG bank fixed, 4 KB CHR
  mmc1_write(0xA000, 0x00);  // CHR select 0: PRG-RAM bank 0
  mmc1_write(0xC000, 0x05);  // CHR select 1: PRG-RAM bank 1
  mmc1_write(0xE000, 0x00);  // PRG bank 0, PRG-RAM on
  code.insert(code.end(), {0xA9, 0xA5, 0x8D, 0x00, 0x60});  // LDA #$A5 / STA $6000 (A12 low)
  const uint16_t main_at = uint16_t(0x8000 + code.size());
  code.insert(code.end(), {
      0xA9, 0x90, 0x8D, 0x00, 0x20,  // main: LDA #$90 / STA $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0xAD, 0x00, 0x60,              // loop: LDA $6000
      0x45, 0x10, 0x85, 0x10,        // EOR $10 / STA $10
  });
  code.insert(code.end(), size_t(idle), 0xEA);  // NOP
  code.insert(code.end(), {
      0xE8,                             // INX
      0xD0, uint8_t(0xF6 - idle),       // BNE loop
      0x4C, uint8_t(main_at & 0xFF), uint8_t(main_at >> 8),  // JMP main
  });
  return load_code_at_8000(rom, code);
}

struct TileFetchCase {
  int align;
  uint16_t mapper;     // 0: the NROM cartridge above, 1: the MMC1 one
  uint32_t chr_kb;     // MMC1 only: 8 CHR ROM, 0 CHR-RAM
  int fetch_fault;     // SpeedFaults::tile_fetch during frame 2; 0 none
  bool view_fault;     // SpeedFaults::chr_view during frame 2
  int failing_frame;   // -1 none
  int idle = 0;              // MMC1 only: NOPs after each read (whole line ends between reads)
  bool whole_fault = false;  // the first whole line end of frame 2 leaves coarse x a step short
};

class LockstepTileFetch : public ::testing::TestWithParam<TileFetchCase> {};

// The line kernel's whole-tile fetches, its CHR view and the MMC1's folded
// A12 levels must leave the same machine as the reference.
TEST_P(LockstepTileFetch, ComparesEveryFrame) {
  const TileFetchCase& c = GetParam();
  ASSERT_TRUE(c.mapper == 1 ? load_mmc1_a12_cart(c.chr_kb, c.idle) : load_rendering_cart());
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t fetches_before = SpeedCounters::tile_fetches;
  const uint64_t folds_before = SpeedCounters::a12_folds;
  const uint64_t wholes_before = SpeedCounters::line_end_wholes;
  const LockstepFrames run = lockstep_frames(6, [&](int f) {
    SpeedFaults::tile_fetch = uint8_t(f == 2 ? c.fetch_fault : 0);
    SpeedFaults::chr_view = uint8_t(f == 2 && c.view_fault);
    SpeedFaults::line_end_whole = uint8_t(f == 2 && c.whole_fault);
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  EXPECT_GT(SpeedCounters::tile_fetches, fetches_before);
  // With time between the reads the line ends must have gone through the
  // whole pass, the MMC1 hearing only the A12 level each ends at.
  if (c.idle) EXPECT_GT(SpeedCounters::line_end_wholes, wholes_before);
  // On the MMC1 the tiles' A12 changes must have been folded.
  if (c.mapper == 1) EXPECT_GT(SpeedCounters::a12_folds, folds_before);
}

const TileFetchCase kTileFetchCases[] = {
    {0, 0, 8, 0, false, -1}, {3, 0, 8, 0, false, -1},
    {1, 0, 8, 1, false, 2},  {2, 0, 8, 1, false, 2},
    {0, 0, 8, 0, true, 2},   {3, 0, 8, 0, true, 2},
    {0, 1, 8, 0, false, -1}, {1, 1, 8, 0, false, -1}, {2, 1, 8, 0, false, -1}, {3, 1, 8, 0, false, -1},
    {1, 1, 0, 0, false, -1}, {2, 1, 0, 0, false, -1},
    {0, 1, 8, 2, false, 2},  {3, 1, 8, 2, false, 2},  {3, 1, 0, 2, false, 2},
    {1, 1, 8, 1, false, 2},  {2, 1, 8, 0, true, 2},
    {0, 1, 8, 0, false, -1, 40}, {1, 1, 8, 0, false, -1, 40}, {2, 1, 0, 0, false, -1, 40},
    {3, 1, 0, 0, false, -1, 40}, {1, 1, 8, 0, false, 2, 40, true}, {2, 1, 0, 0, false, 2, 40, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepTileFetch, ::testing::ValuesIn(kTileFetchCases),
                         [](const ::testing::TestParamInfo<TileFetchCase>& info) {
                           const TileFetchCase& c = info.param;
                           std::string name = "a" + std::to_string(c.align) + (c.mapper == 1 ? "_mmc1" : "_nrom");
                           if (c.mapper == 1) name += c.chr_kb ? "_chr_rom" : "_chr_ram";
                           if (c.idle) name += "_idle";
                           if (c.fetch_fault) return name + "_fetch_fault_" + std::to_string(c.fetch_fault);
                           if (c.whole_fault) return name + "_whole_fault";
                           return name + (c.view_fault ? "_view_fault" : "_clean");
                         });

}  // namespace

namespace {

// MMC1 with 16 KB of CHR ROM in 8 KB CHR mode, rendering on, whose main
// loop switches PRG banks (five writes into the PRG register that keep the
// running bank where it is), resets the serial port, and then puts the
// other 8 KB CHR bank in (five writes into CHR select 0), whose pattern
// bytes are the first one's inverted. Only that fifth CHR write may settle
// the PPU: everything
// before it leaves its work owed, and the next write that changes the
// patterns comes with dots owed from before it.
bool load_mmc1_bank_cart() {
  CartRomSpec spec;
  spec.mapper = 1;
  spec.chr_kb = 16;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const size_t chr1 = 16 + 32 * 1024 + 8192;
  for (size_t i = 0; i < 8192; i++) rom[chr1 + i] = uint8_t(~rom[chr1 - 8192 + i]);
  std::vector<uint8_t> code = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x80, 0x8D, 0x00, 0x80,  // LDA #$80 / STA $8000: shift register reset
  };
  // Five one-bit writes of A to the register at `addr`.
  auto mmc1_write_a = [&code](uint16_t addr) {
    for (int i = 0; i < 5; i++) {
      code.insert(code.end(), {0x8D, uint8_t(addr & 0xFF), uint8_t(addr >> 8)});
      if (i < 4) code.push_back(0x4A);  // LSR A
    }
  };
  code.insert(code.end(), {0xA9, 0x0E});  // LDA #$0E: vertical mirroring, last PRG bank fixed, 8 KB CHR
  mmc1_write_a(0x8000);
  const uint16_t loop_at = uint16_t(0x8000 + code.size());
  code.insert(code.end(), {
      0xA9, 0x80, 0x8D, 0x00, 0x20,  // loop: LDA #$80 / STA $2000 (again until the PPU takes it)
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0xA9, 0x00,                    // LDA #$00: PRG bank 0, the one running
  });
  mmc1_write_a(0xE000);
  code.insert(code.end(), {0xA9, 0x80, 0x8D, 0x00, 0x80});  // LDA #$80 / STA $8000: reset
  code.insert(code.end(), {0x8A, 0x29, 0x02});               // TXA / AND #$02: 8 KB CHR bank 0 or 1
  mmc1_write_a(0xA000);
  code.insert(code.end(), {
      0xE8,                                                    // INX
      0x4C, uint8_t(loop_at & 0xFF), uint8_t(loop_at >> 8),  // JMP loop
  });
  return load_code_at_8000(rom, code);
}

struct Mmc1WriteCase {
  int align;
  bool fault;         // SpeedFaults::mmc1_write during frame 2
  int failing_frame;  // -1 none
  bool cache_fault = false;  // SpeedFaults::kernel_caches during frame 2
};

class LockstepMmc1Write : public ::testing::TestWithParam<Mmc1WriteCase> {};

// MMC1 writes taken with the PPU's work left owed must leave the same
// machine as the reference; a CHR bank write taken that way must not, nor
// must the line kernels' pattern view kept from the catch-up before it.
TEST_P(LockstepMmc1Write, ComparesEveryFrame) {
  const Mmc1WriteCase& c = GetParam();
  ASSERT_TRUE(load_mmc1_bank_cart());
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t writes_before = SpeedCounters::mmc1_writes;
  const uint64_t kernel_before = SpeedCounters::kernel_dots;
  const uint64_t held_before = SpeedCounters::kernel_caches_held;
  const LockstepFrames run = lockstep_frames(5, [&](int f) {
    SpeedFaults::mmc1_write = uint8_t(c.fault && f == 2);
    SpeedFaults::kernel_caches = uint8_t(c.cache_fault && f == 2);
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  EXPECT_GT(SpeedCounters::mmc1_writes, writes_before);
  EXPECT_GT(SpeedCounters::kernel_dots, kernel_before);
  EXPECT_GT(SpeedCounters::kernel_caches_held, held_before);
}

const Mmc1WriteCase kMmc1WriteCases[] = {{0, false, -1}, {1, false, -1}, {2, false, -1}, {3, false, -1},
                                         {0, true, 2},   {3, true, 2},   {1, false, 2, true},
                                         {2, false, 2, true}};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepMmc1Write, ::testing::ValuesIn(kMmc1WriteCases),
                         [](const ::testing::TestParamInfo<Mmc1WriteCase>& info) {
                           return "a" + std::to_string(info.param.align) +
                                  (info.param.fault         ? "_write_fault"
                                   : info.param.cache_fault ? "_cache_fault"
                                                            : "_clean");
                         });

}  // namespace

namespace {

struct PreRenderCase {
  int align;
  int cart;           // 0 the NROM cartridge, 1 the MMC1 one (background on $1000), 2 the MMC3 split one
  uint8_t ctrl;       // MMC3 only: the control value its program writes
  int fault;          // during frame 3: 1 the pre-render kernel drops a dot, 2 a line's dot 256 drops its work,
                      // 3 a single blank-line dot leaves the position behind, 4 a line edge leaves a change
                      // of A12 untold, 5 a line kernel's run that takes dot 256 drops that dot's work,
                      // 6 one that takes dot 1 drops that dot's work, 7 a line's dot 0 right after a
                      // whole line end leaves the board untold of the bus
  int failing_frame;  // -1 none
};

class LockstepPreRender : public ::testing::TestWithParam<PreRenderCase> {};

// The pre-render line's kernel (dots 2-256 of line 261), the visible
// lines' dots 0, 1 and 256 taken one pair at a time and dot 256 taken by
// the line kernel's run with the dots before it, dot 1 with the dots
// after it, and dot 0 as what is left of it after a whole line end, must
// leave the same
// machine as the reference, with the boards that watch A12 hearing the same
// levels at the same cycles; so must the single dots of lines 240-260 that
// the NROM cartridge's reads of $2002 in the vertical blank leave to the
// per-dot entries.
TEST_P(LockstepPreRender, ComparesEveryFrame) {
  const PreRenderCase& c = GetParam();
  ASSERT_TRUE(c.cart == 2 ? load_mmc3_split_cart(4, c.ctrl) : c.cart == 1 ? load_mmc1_a12_cart(8)
                                                                          : load_rendering_cart());
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t pre_before = SpeedCounters::pre_dots;
  const uint64_t edge_before = SpeedCounters::edge_dots;
  const uint64_t blank_before = SpeedCounters::blank_dots;
  const uint64_t kernel_edge_before = SpeedCounters::kernel_edges;
  const uint64_t kernel_start_before = SpeedCounters::kernel_starts;
  const uint64_t turn_before = SpeedCounters::line_turns;
  uint64_t pre_at_fault = 0, edge_at_fault = 0, blank_at_fault = 0, kernel_edge_at_fault = 0;
  uint64_t kernel_start_at_fault = 0, turn_at_fault = 0;
  const LockstepFrames run = lockstep_frames(6, [&](int f) {
    SpeedFaults::pre = uint8_t(f == 3 && c.fault == 1);
    SpeedFaults::edge = uint8_t(f != 3 ? 0 : c.fault == 2 ? 1 : c.fault == 4 ? 2 : 0);
    SpeedFaults::blank_dot = uint8_t(f == 3 && c.fault == 3);
    SpeedFaults::kernel_edge = uint8_t(f != 3 ? 0 : c.fault == 5 ? 1 : c.fault == 6 ? 2 : 0);
    SpeedFaults::line_turn = uint8_t(f == 3 && c.fault == 7);
    if (f == 3) {
      pre_at_fault = SpeedCounters::pre_dots;
      edge_at_fault = SpeedCounters::edge_dots;
      blank_at_fault = SpeedCounters::blank_dots;
      kernel_edge_at_fault = SpeedCounters::kernel_edges;
      kernel_start_at_fault = SpeedCounters::kernel_starts;
      turn_at_fault = SpeedCounters::line_turns;
    }
  });
  lockstep_expect_first_difference(run, c.failing_frame);
  // The paths must have run before the faulty frame, or it proves nothing.
  EXPECT_GT(pre_at_fault, pre_before);
  EXPECT_GT(edge_at_fault, edge_before);
  EXPECT_GT(kernel_edge_at_fault, kernel_edge_before);
  EXPECT_GT(kernel_start_at_fault, kernel_start_before);
  // (The MMC1 cartridge's catch-ups are a cycle's steps at a time: no whole line end.)
  if (c.cart != 1) EXPECT_GT(turn_at_fault, turn_before);
  if (c.cart == 0) EXPECT_GT(blank_at_fault, blank_before);
}

// MMC3 control values: $88 background on $0000 (the pre-render line's
// kernel keeps A12 low, the counted rise comes with the sprites at its line
// end); $90 background on $1000 (a rise in every tile of the kernel; a
// line's dot 0 raises A12 after the line end's name fetches and dot 1 lowers
// it, so the MMC3 must hear both to time the low before the next rise).
const PreRenderCase kPreRenderCases[] = {
    {0, 0, 0, 0, -1},    {1, 0, 0, 0, -1},    {2, 0, 0, 0, -1},    {3, 0, 0, 0, -1},
    {0, 0, 0, 1, 3},     {3, 0, 0, 2, 3},
    {1, 1, 0, 0, -1},    {2, 1, 0, 0, -1},    {0, 1, 0, 1, 3},     {2, 1, 0, 2, 3},
    {0, 2, 0x88, 0, -1}, {3, 2, 0x88, 0, -1}, {1, 2, 0x90, 0, -1}, {2, 2, 0x90, 0, -1},
    {1, 2, 0x88, 1, 3},  {3, 2, 0x90, 1, 3},  {0, 2, 0x90, 2, 3},
    {1, 0, 0, 3, 3},     {2, 0, 0, 3, 3},
    {1, 2, 0x90, 4, 3},  {3, 2, 0x90, 4, 3},
    {2, 0, 0, 5, 3},     {1, 1, 0, 5, 3},     {0, 2, 0x88, 5, 3},  {3, 2, 0x90, 5, 3},
    {0, 0, 0, 6, 3},     {3, 1, 0, 6, 3},     {1, 2, 0x88, 6, 3},  {2, 2, 0x90, 6, 3},
    {0, 2, 0x90, 7, 3},  {3, 2, 0x90, 7, 3},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepPreRender, ::testing::ValuesIn(kPreRenderCases),
                         [](const ::testing::TestParamInfo<PreRenderCase>& info) {
                           const PreRenderCase& c = info.param;
                           char ctrl[8];
                           std::snprintf(ctrl, sizeof ctrl, "%02X", c.ctrl);
                           std::string name = "a" + std::to_string(c.align) +
                                              (c.cart == 2   ? "_mmc3_ctrl" + std::string(ctrl)
                                               : c.cart == 1 ? std::string("_mmc1")
                                                             : std::string("_nrom"));
                           return name + (c.fault == 1   ? "_pre_fault"
                                          : c.fault == 2 ? "_edge_fault"
                                          : c.fault == 3 ? "_blank_fault"
                                          : c.fault == 4 ? "_watch_fault"
                                          : c.fault == 5 ? "_kernel_edge_fault"
                                          : c.fault == 6 ? "_kernel_start_fault"
                                          : c.fault == 7 ? "_line_turn_fault"
                                                         : "_clean");
                         });

}  // namespace

namespace {

// NROM playing a DMC sample from $C000 at 72 cycles a bit, 65 bytes long
// (looping with $40 in `ctrl`), the output level starting at 64 so that it
// moves both ways, the other channels' timers slow (so the mix is worked out
// again mostly for the DMC's own steps). Background and sprites on; the main
// loop waits about a frame, writes $4010 with the 54-cycle rate, waits
// again, writes `ctrl` back and $4015 (which starts the sample again once it
// ended), so register writes fall between batched stretches while the
// sample plays, ends and restarts.
bool load_dmc_cart(uint8_t ctrl) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t faster = uint8_t(ctrl | 1);
  const uint8_t program[] = {
      0xA9, 0x07, 0x8D, 0x03, 0x40,   // $8000: LDA #$07 / STA $4003
      0x8D, 0x07, 0x40,               // STA $4007: both pulse timers at their longest
      0xA9, 0x0F, 0x8D, 0x0E, 0x40,   // LDA #$0F / STA $400E: the noise timer too
      0xA9, 0x40, 0x8D, 0x11, 0x40,   // LDA #$40 / STA $4011
      0xA9, 0x00, 0x8D, 0x12, 0x40,   // LDA #$00 / STA $4012: sample at $C000
      0xA9, 0x04, 0x8D, 0x13, 0x40,   // LDA #$04 / STA $4013: 65 bytes
      0xA9, ctrl, 0x8D, 0x10, 0x40,   // LDA #ctrl / STA $4010
      0xA9, 0x10, 0x8D, 0x15, 0x40,   // LDA #$10 / STA $4015: play
      0xA9, 0x80, 0x8D, 0x00, 0x20,   // LDA #$80 / STA $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,   // LDA #$1E / STA $2001
      0x20, 0x60, 0x80,               // $8030 outer: JSR wait
      0xA9, faster, 0x8D, 0x10, 0x40, // LDA #ctrl|1 / STA $4010
      0x20, 0x60, 0x80,               // JSR wait
      0xA9, ctrl, 0x8D, 0x10, 0x40,   // LDA #ctrl / STA $4010
      0xA9, 0x10, 0x8D, 0x15, 0x40,   // LDA #$10 / STA $4015
      0x4C, 0x30, 0x80,               // JMP outer
      0x40,                           // $8048 NMI and IRQ: RTI
  };
  const uint8_t wait[] = {
      0xE8, 0xD0, 0xFD,               // $8060 wait: INX / BNE wait
      0xC8, 0xC0, 0x18, 0xD0, 0xF8,   // INY / CPY #$18 / BNE wait
      0xA0, 0x00, 0x60,               // LDY #0 / RTS
  };
  const size_t prg = 16;
  for (size_t i = 0; i < sizeof program; i++) rom[prg + i] = program[i];
  for (size_t i = 0; i < sizeof wait; i++) rom[prg + 0x60 + i] = wait[i];
  // Sample bytes with four bits set each: the level wanders around 64 and
  // never reaches either end, where a wrong step could be undone.
  const uint8_t sample[8] = {0x0F, 0xF0, 0x33, 0xCC, 0x5A, 0xA5, 0x69, 0x96};
  for (size_t i = 0; i < 65; i++) rom[prg + 0x4000 + i] = sample[(i * 3) & 7];
  const uint8_t vectors[6] = {0x48, 0x80, 0x00, 0x80, 0x48, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct DmcCase {
  int align;
  uint8_t ctrl;       // $4010: $0E plays once, $4E loops
  bool audio;         // audio output on
  int fault;          // SpeedFaults::dmc_play during frame 2; 0 none
  int failing_frame;  // -1 none
  int keep_fault = 0;  // SpeedFaults::apu_keep during frame 2; 0 none
};

class LockstepDmc : public ::testing::TestWithParam<DmcCase> {};

// A playing DMC's output-cycle ends that leave bits to play are folded into
// the APU's catch-up; the machine and the samples must stay the reference's.
TEST_P(LockstepDmc, ComparesEveryFrame) {
  const DmcCase& c = GetParam();
  ASSERT_TRUE(load_dmc_cart(c.ctrl));
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t folds_before = SpeedCounters::dmc_play_folds;
  uint64_t folds_at_fault = 0;
  const uint64_t keeps_before = SpeedCounters::apu_room_keeps;
  const LockstepFrames run = lockstep_frames(6, [&](int f) {
    SpeedFaults::dmc_play = uint8_t(f == 2 ? c.fault : 0);
    SpeedFaults::apu_keep = uint8_t(f == 2 ? c.keep_fault : 0);
    if (f == 2) folds_at_fault = SpeedCounters::dmc_play_folds;
  });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The folds must have run before the faulty frame, or it proves nothing.
  EXPECT_GT(folds_at_fault, folds_before);
  EXPECT_GT(SpeedCounters::apu_room_keeps, keeps_before);
}

// Fault 1: a folded output-cycle end leaves the level where it was; 2 (audio
// on): the mix keeps its value past the step whose level moved. Kept-room
// faults: 1, a $4015 write leaves the room kept before it; 2,
// every kept room is one step longer.
const DmcCase kDmcCases[] = {
    {0, 0x0E, false, 0, -1}, {1, 0x0E, true, 0, -1},  {2, 0x0E, false, 0, -1}, {3, 0x0E, true, 0, -1},
    {0, 0x4E, true, 0, -1},  {1, 0x4E, false, 0, -1}, {2, 0x4E, true, 0, -1},  {3, 0x4E, false, 0, -1},
    {0, 0x0E, false, 1, 2},  {3, 0x4E, true, 1, 2},   {1, 0x0E, true, 2, 2},   {2, 0x4E, true, 2, 2},
    {1, 0x0E, false, 0, 2, 1}, {2, 0x0E, true, 0, 2, 1}, {0, 0x4E, false, 0, 2, 2}, {3, 0x0E, true, 0, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDmc, ::testing::ValuesIn(kDmcCases),
                         [](const ::testing::TestParamInfo<DmcCase>& info) {
                           const DmcCase& c = info.param;
                           std::string name = "a" + std::to_string(c.align) + (c.ctrl & 0x40 ? "_loop" : "_once") +
                                              (c.audio ? "_audio" : "");
                           if (c.keep_fault) return name + "_keep_fault_" + std::to_string(c.keep_fault);
                           return name + (c.fault ? "_play_fault_" + std::to_string(c.fault) : std::string("_clean"));
                         });

}  // namespace

namespace {

// A run that never ends its frame (here a mid-frame hook that never
// returns, standing in for a fast path stuck in a loop) fails within the
// time bound instead of hanging the test.
void hook_that_never_returns() {
  for (;;) pause();
}

TEST(LockstepDeathTest, AFrameThatNeverEndsFailsWithinTheTimeBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(load_rendering_cart());
  cpu_power_on_machine(0);
  run_power_on();
  EXPECT_EXIT(
      {
        lockstep_time_bound = 1;
        frame_line_hook = hook_that_never_returns;
        ppu_hook_line = 100;
        std::vector<int16_t> samples;
        char msg[256];
        lockstep_run_frame(&samples, msg, sizeof msg);
      },
      testing::ExitedWithCode(1), "lockstep: frame 0 ran past 1 s");
}

}  // namespace
