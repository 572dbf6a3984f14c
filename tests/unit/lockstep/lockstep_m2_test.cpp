// Boards whose M2 clock only counts, in lock step: the bus leaves their
// clocks owed and they catch up in one go, yet every frame must match the
// per-cycle model. Each program keeps an IRQ source running (a VRC counter
// in cycle or scanline mode, the Namco 163's counter, the MMC5's timer, the
// CPU-cycle counters of the FME-7, Jaleco SS88006, Irem H3001, VRC3, Bandai
// FCG, Sunsoft-3 and NTDEC 2722) whose handler restarts it from its own write
// with a moving period (an IRQ
// seen a cycle late moves every later one), and its main loop rewrites the
// counter's control now and then, so IRQs land at catch-up boundaries and
// writes land next to reloads at many alignments. A catch-up one clock
// short (where the sound unit or a readable counter keeps the difference: a
// VRC4's reload may wipe it), and a room one clock too long (the clock that
// raises the IRQ owed with the rest), are each caught in the frame where
// they happen; a state saved after a run resumes as the run goes on. With
// audio on, the sound boards' catch-ups bring their sound into the mix (the
// VRC6, VRC7, Namco 163 and the FME-7's 5B play through the run), and a
// stretch of sound fed with the step before its change at the old value is
// caught too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/bus_m2.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/trace_dump.h"
#include "exec/run.h"
#include "runner/state.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

enum class Board { vrc4_cycle, vrc4_line, vrc6, n163, mmc5, mmc5_rendering, fme7, vrc7, ss88006, h3001, vrc3, fcg, sunsoft3, ntdec };

using Code = std::vector<uint8_t>;

void store(Code& code, uint16_t addr, uint8_t v) {  // LDA #v / STA addr
  const uint8_t op[] = {0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)};
  code.insert(code.end(), op, op + 5);
}

void load(Code& code, uint16_t addr) {  // LDA addr
  const uint8_t op[] = {0xAD, uint8_t(addr), uint8_t(addr >> 8)};
  code.insert(code.end(), op, op + 3);
}

// The counter's start (or re-arm): the same writes at power-on, in the IRQ
// handler and, every 256 turns of the main loop, in the loop.
void arm(Board b, Code& code) {
  switch (b) {
    case Board::vrc4_cycle:
      store(code, 0xF004, 0x07);  // cycle mode, on, reload from the latch
      break;
    case Board::vrc4_line:
      store(code, 0xF004, 0x03);  // scanline mode
      break;
    case Board::vrc6:
      store(code, 0xF001, 0x07);
      break;
    case Board::n163:
      store(code, 0x5000, 0x30);  // 0x7F30: 207 cycles to the IRQ
      store(code, 0x5800, 0xFF);
      break;
    case Board::mmc5:
    case Board::mmc5_rendering:
      load(code, 0x5209);  // acknowledges
      store(code, 0x520A, 0x01);
      store(code, 0x5209, 0x23);  // 0x0123 cycles
      break;
    case Board::fme7:  // 0x0130 cycles, counting with its IRQ on (the write acknowledges)
      store(code, 0x8000, 14);
      store(code, 0xA000, 0x30);
      store(code, 0x8000, 15);
      store(code, 0xA000, 0x01);
      store(code, 0x8000, 13);
      store(code, 0xA000, 0x81);
      break;
    case Board::vrc7:
      store(code, 0xF000, 0x07);  // cycle mode, on, reload from the latch
      break;
    case Board::ss88006:
      store(code, 0xF000, 0x00);  // reload from the nibbles
      store(code, 0xF001, 0x01);  // all 16 bits count (acknowledges)
      break;
    case Board::h3001:
      store(code, 0x9004, 0x00);  // reload from the latch
      store(code, 0x9003, 0x80);  // on (acknowledges)
      break;
    case Board::vrc3:
      store(code, 0xC002, 0x02);  // 16 bits, on, reload from the latch
      break;
    case Board::fcg:
      store(code, 0x800A, 0x01);  // on, reload from the latch
      break;
    case Board::sunsoft3:
      store(code, 0xC800, 0x01);  // high byte, then low: 0x0130 cycles
      store(code, 0xC800, 0x30);
      store(code, 0xD800, 0x10);
      break;
    case Board::ntdec:
      store(code, 0x8000, 0x00);  // off, cleared (acknowledges)
      store(code, 0xA000, 0x00);  // on: 4096 cycles
      break;
  }
}

// The handler's acknowledge and restart, with the next period moved by a
// count in $11 so that IRQs meet the main loop at ever other places.
void acknowledge(Board b, Code& code) {
  code.insert(code.end(), {0xE6, 0x11, 0xA5, 0x11, 0x29, 0x0F});  // INC $11 / LDA $11 / AND #$0F
  auto sta = [&code](uint16_t addr) { code.insert(code.end(), {0x8D, uint8_t(addr), uint8_t(addr >> 8)}); };
  switch (b) {
    case Board::vrc4_cycle: case Board::vrc4_line:
      sta(0xF000);  // the latch's low nibble
      arm(b, code);  // the counter restarts from the handler's write
      break;
    case Board::vrc6:
      code.insert(code.end(), {0x09, 0x60});  // ORA #$60
      sta(0xF000);
      arm(b, code);
      break;
    case Board::n163:
      code.insert(code.end(), {0x09, 0x30});  // ORA #$30
      sta(0x5000);
      store(code, 0x5800, 0xFF);
      break;
    case Board::mmc5:
    case Board::mmc5_rendering:
      load(code, 0x5209);
      store(code, 0x520A, 0x01);
      code.insert(code.end(), {0xA5, 0x11, 0x09, 0x20});  // LDA $11 / ORA #$20
      sta(0x5209);
      break;
    case Board::fme7:
      code.insert(code.end(), {0x09, 0x20, 0x48});  // ORA #$20 / PHA
      store(code, 0x8000, 14);
      code.push_back(0x68);  // PLA
      sta(0xA000);           // the counter's low byte
      store(code, 0x8000, 15);
      store(code, 0xA000, 0x01);
      store(code, 0x8000, 13);
      store(code, 0xA000, 0x81);  // acknowledges
      break;
    case Board::vrc7:
      code.insert(code.end(), {0x09, 0x60});  // ORA #$60
      sta(0xE008);
      arm(b, code);
      break;
    case Board::ss88006:
      sta(0xE000);  // the lowest nibble of the reload
      arm(b, code);
      break;
    case Board::h3001:
      sta(0x9006);  // the latch's low byte
      arm(b, code);
      break;
    case Board::vrc3:
      sta(0x8000);  // the latch's lowest nibble
      arm(b, code);
      break;
    case Board::fcg:
      code.insert(code.end(), {0x09, 0x20});  // ORA #$20
      sta(0x800B);  // the latch's low byte
      arm(b, code);
      break;
    case Board::sunsoft3:
      store(code, 0x8000, 0x00);  // acknowledges
      code.insert(code.end(), {0xA5, 0x11, 0x29, 0x0F, 0x09, 0x20, 0x48});  // LDA $11 / AND #$0F / ORA #$20 / PHA
      store(code, 0xC800, 0x01);
      code.push_back(0x68);  // PLA
      sta(0xC800);
      store(code, 0xD800, 0x10);
      break;
    case Board::ntdec:
      arm(b, code);
      break;
  }
}

uint16_t mapper_of(Board b) {
  switch (b) {
    case Board::vrc4_cycle: case Board::vrc4_line: return 21;
    case Board::vrc6: return 24;
    case Board::n163: return 19;
    case Board::mmc5: case Board::mmc5_rendering: return 5;
    case Board::fme7: return 69;
    case Board::vrc7: return 85;
    case Board::ss88006: return 18;
    case Board::h3001: return 65;
    case Board::vrc3: return 73;
    case Board::fcg: return 16;
    case Board::sunsoft3: return 67;
    case Board::ntdec: return 40;
  }
  return 0;
}

// Code in the fixed last 8 KB ($E000). Rendering is on except on the VRC4
// in scanline mode, whose rooms then span many lines between settle points,
// and on the MMC5 in one of its two forms (with rendering on its read
// strobes meet the owed clocks in the PPU's catch-up).
bool load_m2_cart(Board b) {
  CartRomSpec spec;
  spec.mapper = mapper_of(b);
  if (b == Board::ntdec) {  // the board's only size
    spec.prg_kb = 64;
    spec.chr_kb = 8;
  }
  std::vector<uint8_t> rom = cart_build_rom(spec);
  Code code;
  store(code, 0x4017, 0x40);  // no frame IRQ: the board's is the only one
  switch (b) {
    case Board::vrc4_cycle: case Board::vrc4_line:
      store(code, 0xF000, b == Board::vrc4_line ? 0x0C : 0x0A);  // latch $4A / $FC
      store(code, 0xF002, b == Board::vrc4_line ? 0x0F : 0x04);
      break;
    case Board::vrc6: {
      const uint16_t regs[][2] = {{0xF000, 0x61}, {0x9000, 0x3F}, {0x9001, 0x40}, {0x9002, 0x80},
                                  {0xA000, 0x15}, {0xA001, 0x07}, {0xA002, 0x81}, {0xB000, 0x2B},
                                  {0xB001, 0x80}, {0xB002, 0x80}};
      for (const auto& r : regs) store(code, r[0], uint8_t(r[1]));
      break;
    }
    case Board::n163: {
      // Eight channels sounding a short wave at various rates.
      store(code, 0xF800, 0x80);  // sound address 0, stepping
      for (int i = 0; i < 64; i++) store(code, 0x4800, uint8_t(i * 37));
      for (int ch = 0; ch < 8; ch++) {
        const uint8_t bytes[8] = {uint8_t(0x30 + ch * 17), 0, uint8_t(ch), 0, 0xE0, 0, 0, uint8_t(0x70 | (8 + ch))};
        for (uint8_t v : bytes) store(code, 0x4800, v);
      }
      break;
    }
    case Board::mmc5:
    case Board::mmc5_rendering: {
      const uint16_t regs[][2] = {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0x40}, {0x5003, 0x00},
                                  {0x5004, 0x8A}, {0x5006, 0x10}, {0x5007, 0x08}};
      for (const auto& r : regs) store(code, r[0], uint8_t(r[1]));
      break;
    }
    case Board::fme7: {
      // The 5B: three tones, one with noise, one on the envelope.
      const uint8_t regs[][2] = {{0, 0x40}, {1, 0x00}, {2, 0x10}, {3, 0x01}, {4, 0xFF}, {5, 0x02}, {6, 0x0C},
                                 {7, 0x30}, {8, 0x0F}, {9, 0x10}, {10, 0x0A}, {11, 0x80}, {12, 0x00}, {13, 0x0E}};
      for (const auto& r : regs) {
        store(code, 0xC000, r[0]);
        store(code, 0xE000, r[1]);
      }
      break;
    }
    case Board::vrc7: {
      // Two FM notes, and the counter's latch.
      const uint8_t regs[][2] = {{0x10, 0x80}, {0x20, 0x1C}, {0x30, 0x30}, {0x11, 0x41}, {0x21, 0x15}, {0x31, 0x71}};
      for (const auto& r : regs) {
        store(code, 0x9010, r[0]);
        store(code, 0x9030, r[1]);
      }
      store(code, 0xE008, 0x60);
      break;
    }
    case Board::ss88006:
      store(code, 0xE002, 0x01);  // 0x01?? cycles
      break;
    case Board::h3001:
      store(code, 0x9005, 0x01);  // 0x01?? cycles
      break;
    case Board::vrc3:
      store(code, 0xA000, 0x0F);  // 0xFF?? counts up: 0x100 - 0x?? cycles
      store(code, 0xB000, 0x0F);
      break;
    case Board::fcg:
      store(code, 0x800B, 0x20);
      store(code, 0x800C, 0x01);
      break;
    default:
      break;
  }
  arm(b, code);
  if (b != Board::mmc5 && b != Board::vrc4_line) {
    store(code, 0x2000, 0x80);
    store(code, 0x2001, 0x1E);
  }
  code.push_back(0x58);  // CLI
  const uint16_t base = 0xE000;
  const uint16_t loop = uint16_t(base + code.size());
  // The IRQ is taken only at the poll that finds the flag clear between CLI
  // and SEI: an IRQ raised a cycle late is often taken a pass later.
  const uint8_t body[] = {0x58, 0x78, 0xE8, 0xD0, 0xFB, 0xC8};  // loop: CLI / SEI / INX / BNE loop / INY
  code.insert(code.end(), body, body + sizeof body);
  load(code, 0x2002);
  arm(b, code);
  code.insert(code.end(), {0x4C, uint8_t(loop), uint8_t(loop >> 8)});  // JMP loop
  const uint16_t irq = uint16_t(base + code.size());
  code.push_back(0x48);  // PHA
  acknowledge(b, code);
  code.insert(code.end(), {0xE6, 0x10, 0x68, 0x40});  // INC $10 / PLA / RTI
  const uint16_t rti = uint16_t(base + code.size() - 1);
  const size_t prg = 16;
  const size_t at = prg + spec.prg_kb * 1024 - 0x2000;  // the last 8 KB
  for (size_t i = 0; i < code.size(); i++) rom[at + i] = code[i];
  const size_t vectors_at = prg + spec.prg_kb * 1024 - 6;
  const uint8_t vectors[6] = {uint8_t(rti), uint8_t(rti >> 8), uint8_t(base), uint8_t(base >> 8), uint8_t(irq),
                              uint8_t(irq >> 8)};
  for (size_t i = 0; i < 6; i++) rom[vectors_at + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct M2Case {
  Board board;
  int align;
  int fault;          // SpeedFaults::m2 armed before frame 2; 0 none
  int failing_frame;  // -1 none
  bool audio = false;
  int feed_fault = 0;  // SpeedFaults::sound_feed armed before frame 2
};

const char* board_name(Board b) {
  switch (b) {
    case Board::vrc4_cycle: return "vrc4_cycle";
    case Board::vrc4_line: return "vrc4_line";
    case Board::vrc6: return "vrc6";
    case Board::n163: return "n163";
    case Board::mmc5: return "mmc5";
    case Board::mmc5_rendering: return "mmc5_rendering";
    case Board::fme7: return "fme7";
    case Board::vrc7: return "vrc7";
    case Board::ss88006: return "ss88006";
    case Board::h3001: return "h3001";
    case Board::vrc3: return "vrc3";
    case Board::fcg: return "fcg";
    case Board::sunsoft3: return "sunsoft3";
    case Board::ntdec: return "ntdec";
  }
  return "";
}

class LockstepM2 : public ::testing::TestWithParam<M2Case> {};

TEST_P(LockstepM2, OwedClocksMatchThePerCycleModel) {
  const M2Case& c = GetParam();
  ASSERT_TRUE(load_m2_cart(c.board));
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  if (c.audio) ASSERT_TRUE(apu_set_output_rate(44100));
  const uint64_t batched_before = SpeedCounters::m2_batched;
  const uint64_t fed_before = SpeedCounters::sound_fed_steps;
  const LockstepFrames run = lockstep_frames(6, [&](int f) {
    SpeedFaults::m2 = uint8_t(f == 2 ? c.fault : 0);
    SpeedFaults::sound_feed = uint8_t(f == 2 ? c.feed_fault : 0);
  });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // The clocks must have been owed in numbers, and the IRQ must have run,
  // or the comparison proves nothing; with audio on, a sound board's sound
  // must have come in with the catch-ups.
  EXPECT_GT(SpeedCounters::m2_batched - batched_before, 20000u);
  EXPECT_GT(hw.ram[0x10], 0u);
  if (c.audio && cart_has_expansion_audio()) EXPECT_GT(SpeedCounters::sound_fed_steps - fed_before, 20000u);
}

const M2Case kM2Cases[] = {
    {Board::vrc4_cycle, 0, 0, -1}, {Board::vrc4_cycle, 1, 0, -1}, {Board::vrc4_cycle, 2, 0, -1},
    {Board::vrc4_cycle, 3, 0, -1}, {Board::vrc4_line, 0, 0, -1},  {Board::vrc4_line, 3, 0, -1},
    {Board::vrc6, 1, 0, -1},       {Board::vrc6, 2, 0, -1},       {Board::n163, 0, 0, -1},
    {Board::n163, 3, 0, -1},       {Board::mmc5, 0, 0, -1},       {Board::mmc5, 2, 0, -1},
    {Board::vrc6, 0, 1, 2},        {Board::n163, 0, 1, 2},        {Board::mmc5, 3, 1, 2},
    {Board::vrc4_cycle, 1, 2, 2},
    {Board::vrc4_line, 1, 2, 2},   {Board::vrc6, 3, 2, 2},        {Board::n163, 1, 2, 2},
    {Board::mmc5, 1, 2, 2},
    {Board::mmc5_rendering, 0, 0, -1}, {Board::mmc5_rendering, 3, 0, -1}, {Board::mmc5_rendering, 2, 1, 2},
    {Board::mmc5_rendering, 1, 2, 2},
    {Board::fme7, 0, 0, -1},       {Board::fme7, 3, 0, -1},       {Board::vrc7, 1, 0, -1},
    {Board::vrc7, 2, 0, -1},       {Board::ss88006, 0, 0, -1},    {Board::ss88006, 2, 0, -1},
    {Board::h3001, 1, 0, -1},      {Board::h3001, 3, 0, -1},      {Board::vrc3, 0, 0, -1},
    {Board::vrc3, 1, 0, -1},       {Board::fcg, 2, 0, -1},        {Board::fcg, 3, 0, -1},
    {Board::sunsoft3, 0, 0, -1},   {Board::sunsoft3, 2, 0, -1},   {Board::ntdec, 1, 0, -1},
    {Board::ntdec, 3, 0, -1},
    {Board::fme7, 1, 1, 2},        {Board::vrc7, 0, 1, 2},
    {Board::vrc7, 3, 2, 2},        {Board::ss88006, 1, 2, 2},
    {Board::vrc3, 2, 2, 2},        {Board::fcg, 1, 2, 2},
    {Board::sunsoft3, 3, 2, 2},
    // With audio on: the sound boards' sound fed by their catch-ups.
    {Board::vrc6, 0, 0, -1, true}, {Board::vrc6, 3, 0, -1, true}, {Board::n163, 1, 0, -1, true},
    {Board::n163, 2, 0, -1, true}, {Board::fme7, 0, 0, -1, true}, {Board::fme7, 1, 0, -1, true},
    {Board::vrc7, 2, 0, -1, true}, {Board::vrc7, 3, 0, -1, true}, {Board::vrc4_cycle, 1, 0, -1, true},
    {Board::vrc6, 1, 1, 2, true},  {Board::n163, 3, 2, 2, true},  {Board::vrc7, 1, 2, 2, true},
    {Board::vrc7, 0, 1, 2, true},  {Board::fme7, 2, 1, 2, true},
    {Board::vrc6, 2, 0, 2, true, 1}, {Board::n163, 0, 0, 2, true, 1}, {Board::fme7, 3, 0, 2, true, 1},
    {Board::vrc7, 1, 0, 2, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepM2, ::testing::ValuesIn(kM2Cases),
                         [](const ::testing::TestParamInfo<M2Case>& info) {
                           const M2Case& c = info.param;
                           return std::string(board_name(c.board)) + "_a" + std::to_string(c.align) +
                                  (c.audio ? "_sound" : "") +
                                  (c.fault        ? "_fault_" + std::to_string(c.fault)
                                   : c.feed_fault ? "_feed_fault"
                                                  : std::string("_clean"));
                         });

// A state taken after fast frames (every owed clock caught up at the run's
// end) resumes as the machine went on: the same frames from the restored
// state end in the same machine.
TEST(LockstepM2State, ResumesBitIdentically) {
  for (Board b : {Board::vrc4_cycle, Board::vrc6, Board::n163, Board::mmc5, Board::mmc5_rendering, Board::fme7, Board::vrc7,
                  Board::fcg}) {
    SCOPED_TRACE(board_name(b));
    ASSERT_TRUE(load_m2_cart(b));
    cpu_power_on_machine(1);
    run_power_on();
    for (int f = 0; f < 3; f++) run_frame();
    uint8_t* image = nullptr;
    size_t length = 0;
    char err[256] = "";
    ASSERT_TRUE(state_build(&image, &length, err, sizeof err)) << err;
    for (int f = 0; f < 3; f++) run_frame();
    const uint64_t hw_hash = trace_hash_hw_state(), mem_hash = trace_hash_memory();
    ASSERT_TRUE(state_load_memory(image, length, err, sizeof err)) << err;
    std::free(image);
    for (int f = 0; f < 3; f++) run_frame();
    EXPECT_EQ(trace_hash_hw_state(), hw_hash);
    EXPECT_EQ(trace_hash_memory(), mem_hash);
  }
}

}  // namespace
