// The lock-step check of scroll writes owed with the PPU's work: a loop that
// writes $2005 three times every 23 cycles (so the writes land at every dot
// and both toggle phases over the frames, with fine x moving every time),
// and on MMC3 an IRQ handler that writes it twice more after acknowledging,
// agree with the reference at every alignment, with 8x8 and 8x16 sprites,
// and with the control, mask and address registers written in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// `mapper` 0 (NROM) or 4 (MMC3: the reset banking maps the 32 KB straight,
// and each vertical blank arms the scanline IRQ 40 lines on). `ctrl` is the
// control value (NMI on; pattern tables, sprite size). With `bands` the
// reset first fills OAM with eight bands of eight sprites, 16 lines apart,
// alternating odd and even tiles. Every 256 turns the loop writes the
// control and mask registers again; with `alternate` it takes them in turn
// from {ctrl, $1E} and {ctrl2, mask2} (rendering or the sprite size switched
// at a different dot each time) and writes $2006 once, which moves t and
// the shared toggle between the scroll writes.
bool load_scroll_cart(uint16_t mapper, uint8_t ctrl, bool bands, bool alternate, uint8_t ctrl2 = 0,
                      uint8_t mask2 = 0x1E) {
  CartRomSpec spec;
  spec.mapper = mapper;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  const uint8_t program[] = {
      0x78,                          // $8000 reset: SEI
      0xA9, 0x40, 0x8D, 0x17, 0x40,  // LDA #$40 / STA $4017: no frame IRQ
      0x2C, 0x02, 0x20, 0x10, 0xFB,  // $8006 w1: BIT $2002 / BPL w1
      0x2C, 0x02, 0x20, 0x10, 0xFB,  // $800B w2: BIT $2002 / BPL w2
      0xA9, 0x20, 0x8D, 0x06, 0x20,  // LDA #$20 / STA $2006
      0xA9, 0x00, 0x8D, 0x06, 0x20,  // LDA #$00 / STA $2006
      0xA0, 0x04,                    // LDY #4
      0xA2, 0x00,                    // LDX #0
      0x8E, 0x07, 0x20,              // $801E nt: STX $2007 (every tile number)
      0xE8, 0xD0, 0xFA,              // INX / BNE nt
      0x88, 0xD0, 0xF7,              // DEY / BNE nt
      0xA9, 0x88, 0x8D, 0x00, 0x20,  // $8027 set: LDA #ctrl / STA $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E / STA $2001
      0x58,                          // CLI
      0xE8,                          // $8032 loop: INX
      0x8E, 0x05, 0x20,              // STX $2005
      0x8A, 0x0A,                    // TXA / ASL A
      0x8D, 0x05, 0x20,              // STA $2005
      0x8E, 0x05, 0x20,              // STX $2005
      0xC8, 0xD0, 0xF1,              // INY / BNE loop
      0x4C, 0x27, 0x80,              // JMP set
  };
  const uint8_t nmi[] = {
      0x48,                          // $8050 NMI: PHA
      0xA9, 0x28, 0x8D, 0x00, 0xC0,  // LDA #40 / STA $C000: latch
      0x8D, 0x01, 0xC0,              // STA $C001: reload
      0x8D, 0x01, 0xE0,              // STA $E001: enable
      0x68, 0x40,                    // PLA / RTI
  };
  const uint8_t irq[] = {
      0x48,                          // $8060 IRQ: PHA
      0x8D, 0x00, 0xE0,              // STA $E000: acknowledge
      0xA9, 0x4D, 0x8D, 0x05, 0x20,  // LDA #$4D / STA $2005
      0x8D, 0x05, 0x20,              // STA $2005
      0x68, 0x40,                    // PLA / RTI
  };
  const uint8_t alternate_writes[] = {
      0xE6, 0x12, 0xA5, 0x12,        // $8080: INC $12 / LDA $12
      0x29, 0x01, 0xAA,              // AND #1 / TAX: the row
      0xBD, 0xA0, 0x80,              // LDA $80A0,X
      0x8D, 0x00, 0x20,              // STA $2000
      0xBD, 0xA2, 0x80,              // LDA $80A2,X
      0x8D, 0x01, 0x20,              // STA $2001
      0x8E, 0x06, 0x20,              // STX $2006
      0x4C, 0x32, 0x80,              // JMP loop
  };
  const uint8_t fill_oam[] = {
      0xA2, 0x00,                    // $80C0: LDX #$00
      0x8A, 0x29, 0xE0, 0x4A,        // fill: TXA / AND #$E0 / LSR A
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
  const size_t prg = 16;
  auto put = [&](size_t at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++) rom[prg + at + i] = bytes[i];
  };
  put(0x00, program, sizeof program);
  put(0x50, nmi, sizeof nmi);
  put(0x60, irq, sizeof irq);
  put(0x80, alternate_writes, sizeof alternate_writes);
  put(0xC0, fill_oam, sizeof fill_oam);
  rom[prg + 0x28] = ctrl;  // the LDA at $8027
  if (alternate) {
    const uint8_t rows[4] = {ctrl, ctrl2, 0x1E, mask2};
    put(0xA0, rows, sizeof rows);
    rom[prg + 0x42] = 0x80;  // the loop's JMP set goes to $8080
  }
  const uint8_t vectors[6] = {0x50, 0x80, uint8_t(bands ? 0xC0 : 0x00), 0x80, 0x60, 0x80};  // NMI, reset, IRQ
  put(0x7FFA, vectors, sizeof vectors);
  return cart_load_rom(rom.data(), rom.size());
}

struct ScrollCase {
  int align;
  uint16_t mapper;
  uint8_t ctrl;
  bool bands = false;
  int fault = 0;  // SpeedFaults::scroll during frame 3: 1 an owed write a dot late, 2 a kernel-made
                  // write's second step a dot late
  int failing_frame = -1;
  bool alternate = false;
  uint8_t ctrl2 = 0;
  uint8_t mask2 = 0x1E;
};

class LockstepScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(LockstepScroll, ComparesEveryFrame) {
  const ScrollCase& c = GetParam();
  ASSERT_TRUE(load_scroll_cart(c.mapper, c.ctrl, c.bands, c.alternate, c.ctrl2, c.mask2));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t owed_before = SpeedCounters::scroll_writes;
  const uint64_t kernel_before = SpeedCounters::scroll_kernel_writes;
  const uint64_t line_ends_before = SpeedCounters::scroll_line_ends;
  const uint64_t masks_before = SpeedCounters::mask_writes;
  const uint64_t ctrls_before = SpeedCounters::ctrl_writes;
  const uint64_t calm_before = SpeedCounters::calm_port_writes;
  const LockstepFrames run = lockstep_frames(8, [&](int f) { SpeedFaults::scroll = uint8_t(f == 3 ? c.fault : 0); });
  lockstep_expect_first_difference(run, c.failing_frame);
  // The writes must have been owed, and made inside the line kernels' runs
  // and whole line ends, or the rows prove nothing.
  EXPECT_GT(SpeedCounters::scroll_writes, owed_before);
  EXPECT_GT(SpeedCounters::scroll_kernel_writes, kernel_before);
  EXPECT_GT(SpeedCounters::scroll_line_ends, line_ends_before);
  // Some of them inside calm grants, which they left standing.
  EXPECT_GT(SpeedCounters::calm_port_writes, calm_before);
  // Mask writes that keep the rendering bits were owed with them, and so
  // were control writes that keep the NMI, sprite-size and increment bits.
  if (c.alternate && (c.mask2 & 0x1E) == 0x1E) {
    EXPECT_GT(SpeedCounters::mask_writes, masks_before);
  }
  if (!c.alternate || ((c.ctrl ^ c.ctrl2) & 0xA4) == 0) {
    EXPECT_GT(SpeedCounters::ctrl_writes, ctrls_before);
  }
}

const ScrollCase kScrollCases[] = {
    {0, 0, 0x88}, {1, 0, 0x88}, {2, 0, 0x88}, {3, 0, 0x88},
    {0, 4, 0x88, true}, {1, 4, 0x88, true}, {2, 4, 0x88, true}, {3, 4, 0x88, true},
    // 8x16 sprites over the bands, the background and sprites on either table.
    {1, 4, 0xA0, true}, {2, 0, 0xB0, true}, {3, 4, 0x90, true},
    // Rendering off and on again, the sprites alone off, the sprite size
    // switched, at any dot, with a $2006 write among the scroll writes.
    {0, 4, 0x88, true, 0, -1, true, 0x88, 0x00}, {3, 0, 0x98, true, 0, -1, true, 0x98, 0x0A},
    {2, 4, 0x88, true, 0, -1, true, 0xB0, 0x1E}, {1, 0, 0xA0, true, 0, -1, true, 0x88, 0x00},
    // The colours' emphasis and greyscale switched at any dot among the
    // scroll writes (owed $2001 writes, made inside the kernels' runs).
    {0, 4, 0x88, true, 0, -1, true, 0x88, 0xFE}, {3, 0, 0x88, true, 0, -1, true, 0x90, 0x3F},
    {1, 4, 0xA0, true, 0, -1, true, 0xA0, 0xDF}, {2, 0, 0x88, true, 0, -1, true, 0x88, 0x5F},
    // The tables and nametable bits switched at any dot (owed $2000 writes;
    // on the MMC3, which hears the tables, only the nametable bits).
    {1, 0, 0x88, true, 0, -1, true, 0x99, 0x1E}, {3, 0, 0x90, true, 0, -1, true, 0x8B, 0x3F},
    {0, 4, 0x88, true, 0, -1, true, 0x8B, 0x1E}, {2, 4, 0x98, true, 0, -1, true, 0x9A, 0xFE},
    // The rows' own faults: an owed write a dot late, a second step a dot late.
    {0, 0, 0x88, false, 1, 3}, {2, 4, 0x88, true, 1, 3}, {1, 4, 0x88, true, 2, 3}, {3, 0, 0xA0, true, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepScroll, ::testing::ValuesIn(kScrollCases),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                           const ScrollCase& c = info.param;
                           char name[64];
                           std::snprintf(name, sizeof name, "a%d_m%u_ctrl%02X%s", c.align, unsigned(c.mapper),
                                         unsigned(c.ctrl), c.bands ? "_bands" : "");
                           std::string s = name;
                           if (c.alternate) {
                             std::snprintf(name, sizeof name, "_or_%02X_%02X", unsigned(c.ctrl2), unsigned(c.mask2));
                             s += name;
                           }
                           return s + (c.fault ? "_fault_" + std::to_string(c.fault) : std::string("_clean"));
                         });

}  // namespace
