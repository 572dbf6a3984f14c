// The MMC5 with rendering on, in lock step: the line kernels make its fetches
// and tell it what it would have seen (console/boards/mmc5_lines.h), the PPU
// falls behind it up to the read that moves its scanline IRQ, and its M2
// clocks are owed meanwhile; every frame must match the per-dot model. Each
// program draws a frame of the board's kinds (the split on either side,
// ExRAM attributes, 8x16 sprites from their own set, the fill mode) under a
// scanline IRQ whose handler acknowledges it through $5204 and moves banks,
// the split, the scroll, the nametable map or rendering itself mid-line,
// while the main loop reads $5204, writes CHR banks, ExRAM or $2001 at
// points that move from frame to frame, among them $2001 (colour emphasis,
// greyscale) and $2000 (the tables) rewritten in bursts, from ROM or from a
// copy of itself in ExRAM. A deliberate fault in each of the paths is
// caught in the frame where it is armed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_faults.h"

namespace {

// Code assembled into the last 8 KB ($E000), which the MMC5 maps there at
// power-on.
struct Mmc5Code {
  std::vector<uint8_t> b;
  uint16_t base = 0xE000;  // where the code runs
  uint16_t pc() const { return uint16_t(base + b.size()); }
  void op(std::initializer_list<uint8_t> x) { b.insert(b.end(), x); }
  void abs(uint8_t opcode, uint16_t a) { op({opcode, uint8_t(a), uint8_t(a >> 8)}); }
  void lda(uint8_t v) { op({0xA9, v}); }
  void sta(uint16_t a) { abs(0x8D, a); }
  void put(uint16_t a, uint8_t v) {
    lda(v);
    sta(a);
  }
  void branch(uint8_t opcode, uint16_t target) { op({opcode, uint8_t(int(target) - int(pc() + 2))}); }
  void bne(uint16_t target) { branch(0xD0, target); }
  void delay(uint8_t n) {  // LDX #n / DEX / BNE: 5 cycles a turn
    op({0xA2, n});
    const uint16_t loop = pc();
    op({0xCA});
    bne(loop);
  }
};

// What the IRQ handler does after acknowledging ($5204 read) and counting.
enum : uint8_t {
  kIrqChrA = 1,      // a background/sprite bank of set A
  kIrqChrB = 2,      // a bank of set B
  kIrqSplit = 4,     // the split's scroll and bank
  kIrqScroll = 8,    // both $2005 writes
  kIrqMap = 16,      // the nametable map
  kIrqBlank = 32,    // rendering off for a while, then on again
  kIrqNext = 64,     // the next scanline IRQ a few lines further down
  kIrqExramMode = 128,  // ExRAM to mode 1 and read there (open bus, not its bytes), then back
};
// What the main loop does between its delays.
enum : uint16_t {
  kMainStatus = 1,   // reads $5204 (in-frame flag, pending IRQ) into a ring
  kMainChr = 2,      // CHR bank writes of both sets
  kMainBlank = 4,    // rendering off and on again
  kMainExram = 8,    // ExRAM writes (kept only inside a frame in modes 0-1)
  kMainMode = 16,    // the CHR bank size and the upper bits
  kMainData = 32,    // two $2007 reads: the board answers what its last name read left
  kMainRaster = 64,  // $2001 (emphasis, greyscale) and $2000 (tables) written mid-line, the NMI
                     // moving a palette entry each frame
  kMainIdle = 128,   // nothing at all: a jump to itself, the handlers do the work
  kMainTables = 256,  // $2000's background table alone moved and back, six cycles apart
  kMainSpriteTables = 512,  // with kMainTables: the sprite table moved with it
  kMainShades = 1024,       // 48 $2001 writes four cycles apart, two emphasis states in turn
  kMainSprites = 2048,      // 24 $2001 writes four cycles apart: the sprites off, the emphasis, the sprites on
};

enum : uint8_t {
  kAudio = 1,      // low notes: the output moves every few hundred clocks
  kAudioFast = 2,  // a high one on the second pulse: it moves every few dozen
};

struct Mmc5Case {
  const char* name;
  int align;
  uint8_t ctrl;        // $2000 (bit 7: NMI handler, bit 5: 8x16 sprites)
  uint8_t exram_mode;  // $5104
  uint8_t split;       // $5200
  uint8_t mapping;     // $5105
  uint8_t irq_line;    // $5203 at the top of each frame; 0 none
  uint8_t irq_enable;  // $5204
  uint8_t irq_work;
  uint16_t main_work;
  uint8_t audio;       // 0 silent; the board's pulses held sounding (kAudio, kAudioFast)
  uint8_t* fault;     // the SpeedFaults switch set before frame 5; null none
  int failing_frame;  // -1 none
  bool exram_code = false;  // the main loop runs from a copy in ExRAM (modes 2-3)
  uint8_t fault_value = 1;  // what the switch is set to
  uint8_t s0_x = 0;         // sprite 0's x, flipped, at power-on (0: unflipped); the NMI moves it right a frame at a time
};

constexpr uint16_t kMmc5Palette = 0xFD00, kMmc5Oam = 0xFE00, kMmc5ExramCode = 0xFB00;

// The main loop: a delay that grows by one turn each pass, then its work;
// or a jump to itself.
void main_loop(Mmc5Code& a, const Mmc5Case& c) {
  if (c.main_work & kMainIdle) a.abs(0x4C, a.pc());
  const uint16_t main = a.pc();
  a.op({0xE6, 0x20, 0xA5, 0x20, 0x29, 0x3F, 0xA8});  // INC $20 / LDA $20 / AND #$3F / TAY
  const uint16_t outer = a.pc();
  a.delay(20);
  a.op({0x88});
  a.bne(outer);
  a.op({0xA5, 0x20});  // LDA $20
  if (c.main_work & kMainRaster) {
    // Four emphasis and greyscale states, then the tables, the counter's
    // bits apart on each pass.
    for (const uint8_t mask : {0x3F, 0x5E, 0x9F, 0xFE}) {
      a.op({0xA5, 0x20, 0x29, mask, 0x09, 0x1E});  // LDA $20 / AND #mask / ORA #$1E
      a.sta(0x2001);
    }
    a.op({0xA5, 0x20, 0x29, 0x18, 0x09, c.ctrl});  // LDA $20 / AND #$18 / ORA #ctrl
    a.sta(0x2000);
    a.op({0xA5, 0x20});
  }
  if (c.main_work & kMainTables) {
    a.put(0x2000, uint8_t(c.ctrl ^ (c.main_work & kMainSpriteTables ? 0x18 : 0x10)));
    a.put(0x2000, c.ctrl);
    a.op({0xA5, 0x20});
  }
  if (c.main_work & kMainSprites) {
    // Eight times: the sprites off, the emphasis moved with them off, the
    // sprites on again.
    a.op({0xA9, 0x0E, 0xA2, 0xEE, 0xA0, 0x1E});  // LDA #$0E / LDX #$EE / LDY #$1E
    for (int i = 0; i < 8; i++) {
      a.sta(0x2001);
      a.abs(0x8E, 0x2001);  // STX $2001
      a.abs(0x8C, 0x2001);  // STY $2001
    }
    a.op({0xA5, 0x20});
  }
  if (c.main_work & kMainShades) {
    a.op({0xA9, 0x3E, 0xA2, 0x9F});  // LDA #$3E / LDX #$9F
    for (int i = 0; i < 24; i++) {
      a.sta(0x2001);
      a.abs(0x8E, 0x2001);  // STX $2001
    }
    a.op({0xA5, 0x20});
  }
  if (c.main_work & kMainChr) {
    a.sta(0x5122);
    a.sta(0x512A);
  }
  if (c.main_work & kMainExram) {
    a.sta(0x5C21);
    a.sta(0x5F05);
  }
  if (c.main_work & kMainMode) {
    a.op({0x29, 0x03});  // AND #3
    a.sta(0x5130);
    a.op({0x09, 0x02});  // ORA #2: 2 KB or 1 KB banks
    a.sta(0x5101);
  }
  if (c.main_work & kMainStatus) {
    a.op({0xA6, 0x23});  // LDX $23
    a.abs(0xAD, 0x5204);
    a.abs(0x9D, 0x0300);
    a.op({0xE6, 0x23});  // INC $23
  }
  if (c.main_work & kMainData) {
    a.op({0xA6, 0x23});  // LDX $23
    a.abs(0xAD, 0x2007);
    a.abs(0xAD, 0x2007);
    a.abs(0x9D, 0x0380);
    a.op({0xE6, 0x23});
  }
  if (c.main_work & kMainBlank) {
    a.put(0x2001, 0x00);
    a.delay(30);
    a.put(0x2001, 0x1E);
  }
  a.abs(0x4C, main);
}

bool load_mmc5_cart(const Mmc5Case& c) {
  CartRomSpec spec;
  spec.mapper = 5;
  spec.prg_kb = 128;
  spec.chr_kb = 128;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  Mmc5Code a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI / CLD / LDX #$FF / TXS
  a.put(0x4017, 0x40);
  a.put(0x2000, 0x00);
  a.put(0x2001, 0x00);
  for (int i = 0; i < 2; i++) {  // two vertical blanks
    const uint16_t wait = a.pc();
    a.abs(0x2C, 0x2002);
    a.branch(0x10, wait);
  }
  // The palette, then both CIRAM pages: tile numbers 0-255 over each 256
  // bytes, so attribute bytes vary too.
  a.put(0x2006, 0x3F);
  a.put(0x2006, 0x00);
  a.op({0xA2, 0x00});
  const uint16_t pal = a.pc();
  a.abs(0xBD, kMmc5Palette);
  a.sta(0x2007);
  a.op({0xE8, 0xE0, 32});  // INX / CPX #32
  a.bne(pal);
  a.put(0x2006, 0x20);
  a.put(0x2006, 0x00);
  a.op({0xA0, 8, 0xA2, 0x00});  // LDY #8 / LDX #0
  const uint16_t fill = a.pc();
  a.op({0x8A});  // TXA
  a.sta(0x2007);
  a.op({0xE8});
  a.bne(fill);
  a.op({0x88});  // DEY
  a.bne(fill);
  // ExRAM through its RAM mode: split tiles and attributes, or ExRAM
  // attributes (banks and palettes), each byte its own.
  a.put(0x5104, 0x02);
  a.op({0xA2, 0x00});
  const uint16_t ex = a.pc();
  a.op({0x8A, 0x49, 0xA5});  // TXA / EOR #$A5
  a.abs(0x9D, 0x5C00);
  a.op({0x49, 0x3C});
  a.abs(0x9D, 0x5D00);
  a.op({0x49, 0x99});
  a.abs(0x9D, 0x5E00);
  a.op({0x49, 0x0F});
  a.abs(0x9D, 0x5F00);
  a.op({0xE8});
  a.bne(ex);
  // The board: 1 KB CHR banks, the sets apart, the case's modes.
  a.put(0x5101, 0x03);
  for (int i = 0; i < 12; i++) a.put(uint16_t(0x5120 + i), uint8_t(0x11 + 7 * i));
  a.put(0x5104, c.exram_mode);
  a.put(0x5105, c.mapping);
  a.put(0x5106, 0x37);
  a.put(0x5107, 0x02);
  a.put(0x5200, c.split);
  a.put(0x5201, 0x0B);
  a.put(0x5202, 0x05);
  a.put(0x5203, c.irq_line);
  a.put(0x5204, c.irq_enable);
  if (c.audio) {  // both pulses held sounding, one on its looping envelope, and a PCM level
    const uint16_t regs[][2] = {{0x5015, 0x03}, {0x5000, 0xAF}, {0x5002, 0x61}, {0x5003, 0x01},
                                {0x5004, 0x7B}, {0x5006, 0x27}, {0x5007, 0x03}, {0x5011, 0x40}};
    for (const auto& r : regs) a.put(r[0], uint8_t(r[1]));
    if (c.audio == kAudioFast) {  // the second pulse's period 18 clocks
      a.put(0x5006, 0x08);
      a.put(0x5007, 0x00);
    }
  }
  // The sprites from their table.
  a.op({0xA2, 0x00});
  const uint16_t oam = a.pc();
  a.abs(0xBD, kMmc5Oam);
  a.abs(0x9D, 0x0200);
  a.op({0xE8});
  a.bne(oam);
  a.put(0x2003, 0x00);
  a.put(0x4014, 0x02);
  a.put(0x2000, c.ctrl);
  a.put(0x2001, 0x1E);
  a.lda(c.irq_line);
  a.op({0x85, 0x28});  // STA $28: the next compare
  // The main loop's copy into ExRAM, through its RAM mode, then the case's
  // mode (2 or 3: the CPU reads it) and a jump there.
  Mmc5Code in_exram;
  in_exram.base = 0x5C00;
  if (c.exram_code) {
    a.put(0x5104, 0x02);
    a.op({0xA2, 0x00});
    const uint16_t copy = a.pc();
    a.abs(0xBD, kMmc5ExramCode);
    a.abs(0x9D, 0x5C00);
    a.op({0xE8});
    a.bne(copy);
    a.put(0x5104, c.exram_mode);
    a.op({0x58});  // CLI
    a.abs(0x4C, 0x5C00);
  } else {
    a.op({0x58});  // CLI
  }
  main_loop(c.exram_code ? in_exram : a, c);
  // NMI: the $5204 read of the vertical blank, sprites, scroll, the first
  // scanline IRQ.
  const uint16_t nmi = a.pc();
  a.op({0x48, 0x8A, 0x48});  // PHA / TXA / PHA
  a.abs(0xAD, 0x5204);
  a.op({0x85, 0x24});  // STA $24
  a.put(0x2003, 0x00);
  a.put(0x4014, 0x02);
  a.abs(0xEE, 0x0203);  // INC $0203: sprite 0 moves right
  a.abs(0xCE, 0x0204);  // DEC $0204: sprite 1 moves up
  if (c.main_work & kMainRaster) {  // palette entry 1 from the frame count: every set made again
    a.put(0x2006, 0x3F);
    a.put(0x2006, 0x01);
    a.op({0xA5, 0x25});  // LDA $25
    a.sta(0x2007);
  }
  a.op({0xE6, 0x25, 0xA5, 0x25});  // INC $25 / LDA $25
  a.sta(0x2005);
  a.sta(0x2005);
  a.put(0x2000, c.ctrl);
  a.lda(c.irq_line);
  a.op({0x85, 0x28});
  a.sta(0x5203);
  a.op({0x68, 0xAA, 0x68, 0x40});  // PLA / TAX / PLA / RTI
  // IRQ: acknowledge, count, then the case's work.
  const uint16_t irq = a.pc();
  a.op({0x48, 0x8A, 0x48});
  a.abs(0xAD, 0x5204);
  a.op({0x85, 0x26, 0xE6, 0x27, 0xA5, 0x27});  // STA $26 / INC $27 / LDA $27
  if (c.irq_work & kIrqChrA) a.sta(0x5123);
  if (c.irq_work & kIrqChrB) a.sta(0x512B);
  if (c.irq_work & kIrqSplit) {
    a.sta(0x5201);
    a.sta(0x5202);
  }
  if (c.irq_work & kIrqMap) {
    a.op({0x29, 0x50, 0x09, 0x84});  // AND #$50 / ORA #$84
    a.sta(0x5105);
  }
  if (c.irq_work & kIrqScroll) {
    a.abs(0x2C, 0x2002);
    a.op({0xA5, 0x27, 0x0A});  // LDA $27 / ASL
    a.sta(0x2005);
    a.sta(0x2005);
  }
  if (c.irq_work & kIrqBlank) {
    a.put(0x2001, 0x00);
    a.delay(12);
    a.put(0x2001, 0x1E);
  }
  if (c.irq_work & kIrqNext) {
    a.op({0xA5, 0x28, 0x18, 0x69, 0x23});  // LDA $28 / CLC / ADC #35
    a.op({0x85, 0x28});
    a.sta(0x5203);
  }
  if (c.irq_work & kIrqExramMode) {
    a.put(0x5104, 0x01);
    a.abs(0xAD, 0x5C10);
    a.op({0x85, 0x2A});  // STA $2A
    a.put(0x5104, c.exram_mode);
    a.abs(0xAD, 0x5C10);
    a.op({0x85, 0x2B});  // STA $2B
  }
  a.op({0x68, 0xAA, 0x68, 0x40});

  const size_t last = 16 + spec.prg_kb * 1024 - 0x2000;
  EXPECT_LE(a.b.size(), size_t(kMmc5ExramCode - 0xE000));
  for (size_t i = 0; i < a.b.size(); i++) rom[last + i] = a.b[i];
  EXPECT_LE(in_exram.b.size(), size_t(kMmc5Palette - kMmc5ExramCode));
  for (size_t i = 0; i < in_exram.b.size(); i++) rom[last + (kMmc5ExramCode - 0xE000) + i] = in_exram.b[i];
  for (int i = 0; i < 32; i++) rom[last + (kMmc5Palette - 0xE000) + i] = uint8_t((i * 11 + 3) & 0x3F);
  // 64 sprites over the whole picture, several to a line.
  for (int i = 0; i < 64; i++) {
    const size_t at = last + (kMmc5Oam - 0xE000) + 4 * i;
    rom[at] = uint8_t(i * 37 % 232);
    rom[at + 1] = uint8_t(i * 5 + 1);
    rom[at + 2] = i == 0 && c.s0_x ? 0x40 : uint8_t(i & 0x63);
    rom[at + 3] = i == 0 ? c.s0_x : uint8_t(i * 29);
  }
  // Pattern bytes of their own in every bank, so that a fetch from another
  // bank shows in the picture.
  for (size_t i = 0; i < size_t(spec.chr_kb) * 1024; i++)
    rom[16 + spec.prg_kb * 1024 + i] = uint8_t((uint32_t(i) * 2654435761u) >> 24);
  const uint16_t vectors[3] = {nmi, 0xE000, irq};
  for (int i = 0; i < 3; i++) {
    rom[last + 0x1FFA + 2 * i] = uint8_t(vectors[i]);
    rom[last + 0x1FFB + 2 * i] = uint8_t(vectors[i] >> 8);
  }
  return cart_load_rom(rom.data(), rom.size());
}

class LockstepMmc5 : public ::testing::TestWithParam<Mmc5Case> {};

TEST_P(LockstepMmc5, ComparesEveryFrame) {
  const Mmc5Case& c = GetParam();
  ASSERT_TRUE(load_mmc5_cart(c));
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t tiles = SpeedCounters::mmc5_tiles, shaped = SpeedCounters::mmc5_shaped_tiles,
                 ends = SpeedCounters::mmc5_line_ends, lane_sound = SpeedCounters::dma_lane_sound_cycles;
  std::vector<int16_t> samples;
  int failed = -1;
  std::string message;
  const uint64_t jumps = SpeedCounters::interp_calm_jump_passes;
  const uint64_t delays = SpeedCounters::interp_delay_passes, delay_ends = SpeedCounters::interp_delay_ends;
  const uint64_t delay_entries = SpeedCounters::interp_delay_entries;
  const uint64_t ram_reads = SpeedCounters::mmc5_ram_reads, exram_calm = SpeedCounters::mmc5_exram_calm_reads;
  const uint64_t exram_stretches = SpeedCounters::exram_stretches;
  const uint64_t mask_writes = SpeedCounters::mask_writes, mask_kernel = SpeedCounters::mask_kernel_writes;
  const uint64_t colour_passes = SpeedCounters::colour_passes;
  const uint64_t ctrl_writes = SpeedCounters::ctrl_writes, ctrl_kernel = SpeedCounters::ctrl_kernel_writes;
  const uint64_t calm_ports = SpeedCounters::calm_port_writes;
  const uint64_t port_stretches = SpeedCounters::port_stretch_writes;
  const uint64_t mid_writes = SpeedCounters::line_end_mid_writes;
  const uint64_t shades = SpeedCounters::line_end_shades;
  const uint64_t mask_counts = SpeedCounters::line_end_mask_counts;
  const uint64_t mask_quick = SpeedCounters::mask_quick_counts, mask_rows = SpeedCounters::mask_rows;
  const uint64_t starts = SpeedCounters::kernel_starts, edges = SpeedCounters::kernel_edges;
  const uint64_t turns = SpeedCounters::line_turns;
  for (int f = 0; f < 8 && failed < 0; f++) {
    if (c.fault) *c.fault = uint8_t(f == 5 ? c.fault_value : 0);
    char msg[256] = "";
    // Compared at the end of the frame and in its middle, where a catch-up
    // of the visible lines ends.
    if (!lockstep_run_frame_checked(100 + 7 * f, &samples, msg, sizeof msg)) {
      failed = f;
      message = msg;
    }
  }
  lockstep_faults_off();
  apu_set_output_rate(0);
  EXPECT_EQ(failed, c.failing_frame) << message;
  if (c.failing_frame >= 0) {
    EXPECT_NE(message.find("differs"), std::string::npos) << message;
    return;
  }
  // The kernels told the board whole tiles and line ends, in the shapes the
  // case draws, and the scanline IRQ ran; the line kernel's runs took most
  // lines' dots 1 and 256, and a line turn their dot 0, among the rasters'
  // writes too.
  EXPECT_GT(SpeedCounters::mmc5_tiles - tiles, 15000u);
  EXPECT_GT(SpeedCounters::kernel_starts - starts, 500u);
  EXPECT_GT(SpeedCounters::kernel_edges - edges, 500u);
  EXPECT_GT(SpeedCounters::line_turns - turns, 500u);
  EXPECT_GT(SpeedCounters::mmc5_line_ends - ends, 500u);
  if ((c.split & 0x80) || c.exram_mode == 1) {
    EXPECT_GT(SpeedCounters::mmc5_shaped_tiles - shaped, 5000u);
  }
  // With the board's sound on, the NMI's OAM DMA went down the lane, its
  // steps owed with the board's output summed in.
  if (c.audio) {
    EXPECT_GT(SpeedCounters::dma_lane_sound_cycles - lane_sound, 1000u);
  }
  if (c.irq_line && c.irq_enable) {
    EXPECT_GT(hw.ram[0x27], 4u);
  }
  // Code run from ExRAM read it with the PPU's work left owed: calm inside
  // a grant, in stretches of instructions (whose first opcode fetches are
  // counted), the full way after a cycle that ended one.
  if (c.exram_code) {
    EXPECT_GT(SpeedCounters::mmc5_exram_calm_reads - exram_calm, 1000u);
    EXPECT_GT(SpeedCounters::exram_stretches - exram_stretches, 50u);
    EXPECT_GT(SpeedCounters::mmc5_ram_reads - ram_reads, 100000u);
  }
  // The rasters' emphasis and table writes were owed, and most of them made
  // inside the kernels' runs, whose colours a pass gave afterwards.
  if (c.main_work & kMainRaster) {
    EXPECT_GT(SpeedCounters::ctrl_writes - ctrl_writes, 15u);
    EXPECT_GT(SpeedCounters::ctrl_kernel_writes - ctrl_kernel, 10u);
    EXPECT_GT(SpeedCounters::mask_writes - mask_writes, 60u);
    EXPECT_GT(SpeedCounters::mask_kernel_writes - mask_kernel, 40u);
    EXPECT_GT(SpeedCounters::colour_passes - colour_passes, 20u);
    // Those that kept the rendering bits had their countdowns made in one step.
    EXPECT_GT(SpeedCounters::mask_quick_counts - mask_quick, 20u);
    // Mostly in rows of them, each row in one loop.
    EXPECT_GT(SpeedCounters::mask_rows - mask_rows, 10u);
    // Most of them inside a calm grant, which they left standing.
    EXPECT_GT(SpeedCounters::calm_port_writes - calm_ports, 40u);
    // And the interpreter's stretches went on past most of those.
    EXPECT_GT(SpeedCounters::port_stretch_writes - port_stretches, 30u);
    // Some in whole line ends, between the sprite fetches and the tiles.
    EXPECT_GT(SpeedCounters::line_end_mid_writes - mid_writes, 5u);
  }
  // Whole line ends whose last columns changed colour on the way, and
  // whole line ends reached by a countdown begun before them.
  if (c.main_work & kMainShades) {
    EXPECT_GT(SpeedCounters::line_end_shades - shades, 5u);
    EXPECT_GT(SpeedCounters::line_end_mask_counts - mask_counts, 5u);
  }
  // The main loop's delays took their passes several at once.
  if (!(c.main_work & kMainIdle)) {
    EXPECT_GT(SpeedCounters::interp_delay_passes - delays, 1000u);
    // Most of them with the pass that falls through, and from the first
    // pass's branch on.
    EXPECT_GT(SpeedCounters::interp_delay_ends - delay_ends, 200u);
    EXPECT_GT(SpeedCounters::interp_delay_entries - delay_entries, 200u);
  }
  // The wait took whole stretches of passes at once.
  if (c.main_work & kMainIdle) {
    EXPECT_GT(SpeedCounters::interp_calm_jump_passes - jumps, 10000u);
  }
}

const Mmc5Case kMmc5Cases[] = {
    // name, align, $2000, ExRAM mode, split, map, IRQ line, enable, IRQ work, main work, audio, fault, fails
    {"split_left", 0, 0x80, 0, 0x88, 0x44, 40, 0x80, kIrqSplit | kIrqNext, kMainStatus, 0, nullptr, -1},
    {"split_right", 1, 0x80, 0, 0xD4, 0x44, 33, 0x80, kIrqSplit | kIrqScroll | kIrqNext, kMainExram, 0, nullptr, -1},
    {"split_data_reads", 3, 0x80, 0, 0x90, 0x44, 52, 0x80, kIrqSplit | kIrqNext, kMainData, 0, nullptr, -1},
    {"exram_attributes", 2, 0x88, 1, 0x00, 0x44, 60, 0x80, kIrqChrA | kIrqNext, kMainChr, 0, nullptr, -1},
    {"split_over_exram_attributes", 3, 0x90, 1, 0x8C, 0x44, 20, 0x80, kIrqSplit | kIrqNext, kMainMode, 0,
     nullptr, -1},
    {"sprites_8x16_sets", 1, 0xA0, 0, 0x00, 0x44, 90, 0x80, kIrqChrA | kIrqChrB | kIrqNext, kMainChr | kMainStatus,
     0, nullptr, -1},
    {"map_and_fill", 0, 0x80, 0, 0x00, 0xE4, 50, 0x80, kIrqMap | kIrqScroll | kIrqNext, kMainExram, 0, nullptr, -1},
    {"blank_mid_frame", 2, 0xA8, 1, 0x00, 0x44, 70, 0x80, kIrqBlank | kIrqNext, kMainBlank | kMainStatus, 0,
     nullptr, -1},
    {"irq_late_lines", 3, 0x80, 0, 0x85, 0x44, 200, 0x80, kIrqChrA | kIrqNext, 0, 0, nullptr, -1},
    {"pending_not_enabled", 1, 0x80, 0, 0x00, 0x44, 120, 0x00, 0, kMainStatus, 0, nullptr, -1},
    // No NMI: nothing touches the board in the vertical blank; its idle
    // count alone ends its frame.
    {"no_nmi", 0, 0x00, 1, 0x8A, 0x44, 45, 0x80, kIrqChrA | kIrqSplit | kIrqNext, 0, 0, nullptr, -1},
    {"audio", 2, 0xA0, 1, 0xC6, 0x44, 64, 0x80, kIrqSplit | kIrqNext, kMainStatus, kAudio, nullptr, -1},
    // Waiting in a jump to itself: with the board's sound playing, the calm
    // cycles of the wait owe it at once while it holds still.
    {"idle_jump", 1, 0x80, 0, 0x88, 0x44, 40, 0x80, kIrqSplit | kIrqNext, kMainIdle, 0, nullptr, -1},
    // The OAM DMA's stretches end where a high note moves the output.
    {"audio_fast", 1, 0x80, 0, 0x8C, 0x44, 40, 0x80, kIrqSplit | kIrqNext, kMainStatus, kAudioFast, nullptr, -1},
    {"idle_jump_audio", 3, 0xA0, 1, 0x00, 0x44, 90, 0x80, kIrqChrA | kIrqNext, kMainIdle, kAudio, nullptr, -1},
    // Rasters: $2001's emphasis and greyscale and $2000's tables rewritten
    // mid-line, from ROM and from ExRAM (as RAM, and read-only); the palette
    // moves each frame under the emphasis states' tables.
    {"emphasis_raster", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, nullptr, -1},
    {"exram_raster", 2, 0x80, 2, 0x00, 0x44, 40, 0x80, kIrqChrA | kIrqNext, kMainRaster | kMainStatus, 0, nullptr,
     -1, true},
    {"exram_raster_read_only", 3, 0xA0, 3, 0x00, 0x44, 90, 0x80, kIrqNext, kMainRaster, kAudio, nullptr, -1, true},
    // The background table alone moved and back among the raster's writes:
    // in whole line ends too, between the sprite fetches and the tiles.
    {"table_raster", 0, 0x88, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainTables, 0, nullptr, -1},
    {"sprite_table_raster", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainTables | kMainSpriteTables,
     0, nullptr, -1},
    {"shade_raster", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainShades, kAudio, nullptr, -1},
    // Sprites turned off and on among emphasis writes: a countdown that
    // moves the rendering bits is stepped dot by dot, never in a whole line
    // end.
    {"sprite_raster", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainShades | kMainSprites, 0, nullptr,
     -1},
    {"table_raster_8x16", 3, 0xA0, 0, 0x00, 0x44, 70, 0x80, kIrqChrA | kIrqNext, kMainRaster | kMainTables, kAudio,
     nullptr, -1},
    // The IRQ handler turns ExRAM to mode 1 under the loop run from it and
    // reads it there: the cycles after the mode's write read it the full way.
    {"exram_mode_flip", 1, 0x80, 2, 0x00, 0x44, 50, 0x80, kIrqExramMode | kIrqNext, kMainRaster, 0, nullptr, -1, true},
    // Sprite 0 passing x 255, where its one pixel shows at dot 256 but
    // starts no hit: the runs that take that dot, plain and among the
    // raster's writes.
    {"sprite0_right_edge", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainStatus, 0, nullptr, -1, false, 1, 253},
    {"sprite0_right_edge_raster", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, nullptr, -1, false, 1,
     253},
    // Deliberate faults.
    {"kernel_edge_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainStatus, 0, &SpeedFaults::kernel_edge, 5},
    {"kernel_edge_raster_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::kernel_edge,
     5},
    {"kernel_start_raster_fault", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::kernel_edge,
     5, false, 2},
    {"ram_fault", 0, 0x80, 1, 0x00, 0x44, 40, 0x80, kIrqNext, kMainExram, 0, &SpeedFaults::mmc5_ram, 5},
    {"tiles_fault", 1, 0x80, 0, 0x88, 0x44, 40, 0x80, kIrqNext, 0, 0, &SpeedFaults::mmc5_tiles, 5},
    {"shaped_fault", 0, 0x80, 0, 0x88, 0x44, 40, 0x80, kIrqNext, 0, 0, &SpeedFaults::mmc5_shaped, 5},
    {"shaped_row_fault", 1, 0x80, 1, 0x8C, 0x44, 40, 0x80, kIrqNext, 0, 0, &SpeedFaults::mmc5_shaped_row, 5},
    {"part_fault", 2, 0x80, 0, 0x8C, 0x44, 40, 0x80, kIrqNext, 0, 0, &SpeedFaults::mmc5_part, 5},
    {"line_end_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, 0, 0, &SpeedFaults::mmc5_line_end, 5},
    {"room_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqChrA | kIrqNext, 0, 0, &SpeedFaults::mmc5_room, 5},
    {"idle_fault", 1, 0x80, 0, 0x00, 0x44, 45, 0x80, kIrqChrA | kIrqNext, 0, 0, &SpeedFaults::mmc5_idle, 5},
    {"sound_fault", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, 0, kAudio, &SpeedFaults::mmc5_sound, 5},
    {"vector_fault", 2, 0x80, 0, 0x00, 0x44, 120, 0x00, 0, 0, 0, &SpeedFaults::mmc5_vector, 5},
    {"calm_sound_fault", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainIdle, kAudio, &SpeedFaults::calm_sound, 5},
    {"lane_sound_fault", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, 0, kAudioFast, &SpeedFaults::dma_lane_sound, 5},
    {"jump_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainIdle, 0, &SpeedFaults::interp_calm_jump, 5},
    {"mask_fault", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::mask_write, 5},
    {"mask_kernel_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::mask_write, 5,
     false, 2},
    {"mask_colour_fault", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::mask_write, 5,
     false, 3},
    {"mask_line_end_fault", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainShades, 0, &SpeedFaults::mask_write, 5,
     false, 4},
    {"mask_count_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainShades, 0, &SpeedFaults::mask_write, 5,
     false, 5},
    {"mask_quick_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::mask_write, 5,
     false, 6},
    {"ctrl_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::ctrl_write, 5},
    {"ctrl_kernel_fault", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::ctrl_write, 5,
     false, 2},
    {"ctrl_line_end_fault", 2, 0x88, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster | kMainTables, 0, &SpeedFaults::ctrl_write, 5,
     false, 3},
    {"delay_loop_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::interp_loop, 5,
     false, 2},
    {"delay_loop_end_fault", 1, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::interp_loop, 5,
     false, 3},
    {"delay_loop_entry_fault", 2, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::interp_loop, 5,
     false, 4},
    {"exram_stretch_fault", 1, 0x80, 2, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::exram_stretch, 5,
     true},
    {"calm_port_fault", 0, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::calm_port, 5},
    {"port_stretch_fault", 3, 0x80, 0, 0x00, 0x44, 40, 0x80, kIrqNext, kMainRaster, 0, &SpeedFaults::port_stretch, 5},
    {"exram_calm_fault", 2, 0x80, 2, 0x00, 0x44, 40, 0x80, kIrqChrA | kIrqNext, kMainRaster | kMainStatus, 0,
     &SpeedFaults::mmc5_exram_calm, 5, true},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepMmc5, ::testing::ValuesIn(kMmc5Cases),
                         [](const ::testing::TestParamInfo<Mmc5Case>& info) {
                           return std::string(info.param.name) + "_a" + std::to_string(info.param.align);
                         });

}  // namespace
