// The lock-step check over OAM DMA: whole stretches of DMA cycles taken at
// once (the DMA lane, console/bus.cpp) must leave every record as the
// per-cycle path does, and a one-step fault in the lane is caught in its frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "console/speed.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/lockstep_frames.h"

namespace {

// Just enough of an assembler for the program below: bytes, labels, and
// branch and absolute operands resolved at the end.
struct MiniAsm {
  std::vector<uint8_t> code;
  std::map<std::string, uint16_t> labels;
  std::vector<std::pair<size_t, std::string>> rel, abs;
  uint16_t pc() const { return uint16_t(0x8000 + code.size()); }
  void label(const std::string& name) { labels[name] = pc(); }
  void op(std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); }
  void branch(uint8_t opcode, const std::string& target) {
    code.push_back(opcode);
    rel.push_back({code.size(), target});
    code.push_back(0);
  }
  void absolute(uint8_t opcode, const std::string& target) {
    code.push_back(opcode);
    abs.push_back({code.size(), target});
    code.push_back(0);
    code.push_back(0);
  }
  bool resolve() {
    for (const auto& [at, name] : rel) {
      const int d = int(labels.at(name)) - int(0x8000 + at + 1);
      if (d < -128 || d > 127) return false;
      code[at] = uint8_t(d);
    }
    for (const auto& [at, name] : abs) {
      code[at] = uint8_t(labels.at(name) & 0xFF);
      code[at + 1] = uint8_t(labels.at(name) >> 8);
    }
    return true;
  }
};

// NROM with sprites and background on in even pairs of frames and off in the
// others. Each vertical blank the NMI handler changes a few bytes of the RAM
// copy of OAM (page 2; some of them to zero), moves OAMADDR, waits one cycle
// more or less by the frame's parity and copies the page by DMA. The main
// loop then runs three more DMAs a frame, each from the ROM table at $9000 or
// from page 2 by turns, at delays that vary from frame to frame: one around
// the end of the vertical blank (line 261), one in the upper picture and one
// that reaches line 240 from the picture's last lines. The source bytes
// include zeros singly and in runs, so the open-bus latch goes to zero and
// back many times in each DMA. With `dmc`, a looping sample at the highest
// rate asks for a byte every 432 cycles, so DMC fetches land inside the OAM
// DMAs.
bool load_dma_cart(bool dmc) {
  CartRomSpec spec;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  MiniAsm a;
  a.op({0x78, 0xA2, 0xFF, 0x9A});              // reset: SEI / LDX #$FF / TXS
  a.op({0xA9, 0x40, 0x8D, 0x17, 0x40});        // LDA #$40 / STA $4017: no frame IRQ
  a.label("w1");
  a.op({0x2C, 0x02, 0x20});                    // BIT $2002
  a.branch(0x10, "w1");                        // BPL w1
  a.label("w2");
  a.op({0x2C, 0x02, 0x20});
  a.branch(0x10, "w2");
  a.op({0xA2, 0x00});                          // LDX #0
  a.label("fill");
  a.op({0xBD, 0x00, 0x90, 0x9D, 0x00, 0x02});  // LDA $9000,X / STA $0200,X
  a.op({0xE8});                                // INX
  a.branch(0xD0, "fill");                      // BNE fill
  if (dmc) {
    a.op({0xA9, 0x4F, 0x8D, 0x10, 0x40});      // LDA #$4F / STA $4010: loop, fastest rate
    a.op({0xA9, 0x00, 0x8D, 0x12, 0x40});      // LDA #0 / STA $4012: sample at $C000
    a.op({0x8D, 0x13, 0x40});                  // STA $4013: one byte
    a.op({0xA9, 0x10, 0x8D, 0x15, 0x40});      // LDA #$10 / STA $4015: DMC on
  }
  a.op({0xA9, 0x80, 0x8D, 0x00, 0x20});        // LDA #$80 / STA $2000: NMI on
  a.label("main");
  a.op({0xA5, 0x10});                          // LDA $10
  a.label("wait");
  a.op({0xC5, 0x10});                          // CMP $10
  a.branch(0xF0, "wait");                      // BEQ wait: until the NMI counts the frame
  // Three DMAs, each after a delay of `lines` turns of about a line (the
  // frame's low bits add up to three more) and a cycle more on odd frames.
  const uint8_t delays[3] = {12, 90, 150};
  for (int k = 0; k < 3; k++) {
    const std::string n = std::to_string(k);
    a.op({0xA5, 0x10, 0x29, 0x03, 0x18, 0x69, delays[k], 0xA8});  // LDA $10 / AND #3 / CLC / ADC #d / TAY
    a.absolute(0x20, "delay");                                    // JSR delay
    a.op({0xA5, 0x10, 0x29, 0x01});                               // LDA $10 / AND #1
    a.branch(0xF0, "odd" + n);                                    // BEQ odd: one cycle more
    a.label("odd" + n);
    a.op({0xA5, 0x10, 0x29, uint8_t(1 << k)});                    // LDA $10 / AND #bit
    a.branch(0xF0, "ram" + n);                                    // BEQ ram
    a.op({0xA9, 0x90});                                           // LDA #$90: the ROM table
    a.branch(0xD0, "go" + n);                                     // BNE go
    a.label("ram" + n);
    a.op({0xA9, 0x02});                                           // LDA #$02
    a.label("go" + n);
    a.op({0x8D, 0x14, 0x40});                                     // STA $4014
  }
  a.absolute(0x4C, "main");                    // JMP main
  a.label("delay");                            // Y turns of 106 cycles
  a.op({0xA2, 0x14});                          // LDX #20
  a.label("inner");
  a.op({0xCA});                                // DEX
  a.branch(0xD0, "inner");                     // BNE inner
  a.op({0x88});                                // DEY
  a.branch(0xD0, "delay");                     // BNE delay
  a.op({0x60});                                // RTS
  a.label("nmi");
  a.op({0x48, 0x8A, 0x48, 0x98, 0x48});        // PHA / TXA / PHA / TYA / PHA
  a.op({0xE6, 0x10, 0xA6, 0x10});              // INC $10 / LDX $10
  a.op({0xFE, 0x00, 0x02});                    // INC $0200,X
  a.op({0xA9, 0x00, 0x9D, 0x41, 0x02});        // LDA #0 / STA $0241,X
  a.op({0xDE, 0x83, 0x02});                    // DEC $0283,X
  a.op({0x8A, 0x0A, 0x0A, 0x65, 0x10});        // TXA / ASL A / ASL A / ADC $10
  a.op({0x8D, 0x03, 0x20});                    // STA $2003: OAMADDR five times the frame
  a.op({0xA5, 0x10, 0x29, 0x01});              // LDA $10 / AND #1
  a.branch(0xF0, "nodd");                      // BEQ nodd: one cycle more
  a.label("nodd");
  a.op({0xA9, 0x02, 0x8D, 0x14, 0x40});        // LDA #2 / STA $4014
  a.op({0xA5, 0x10, 0x29, 0x02});              // LDA $10 / AND #2
  a.branch(0xF0, "show");                      // BEQ show
  a.op({0xA9, 0x00});                          // LDA #0: rendering off
  a.branch(0xF0, "mask");                      // BEQ mask
  a.label("show");
  a.op({0xA9, 0x1E});                          // LDA #$1E
  a.label("mask");
  a.op({0x8D, 0x01, 0x20});                    // STA $2001
  a.op({0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40});  // PLA / TAY / PLA / TAX / PLA / RTI
  if (!a.resolve()) return false;
  const size_t prg = 16;
  for (size_t i = 0; i < a.code.size(); i++) rom[prg + i] = a.code[i];
  // The OAM table: zeros alone (every fifth byte) and in runs of eight.
  for (int i = 0; i < 256; i++)
    rom[prg + 0x1000 + i] = (i % 5 == 0 || (i >= 96 && i < 104) || (i >= 200 && i < 208)) ? 0 : uint8_t(i * 37 + 11);
  const uint16_t nmi = a.labels.at("nmi");
  const uint8_t vectors[6] = {uint8_t(nmi & 0xFF), uint8_t(nmi >> 8), 0x00, 0x80, 0x00, 0x80};  // NMI, reset, IRQ
  for (size_t i = 0; i < 6; i++) rom[prg + 0x7FFA + i] = vectors[i];
  return cart_load_rom(rom.data(), rom.size());
}

struct DmaCase {
  int align;
  bool dmc;
  bool audio;
  int fault;          // SpeedFaults::dma_lane in frame `failing_frame`; 0 none
  int failing_frame;  // -1 none
};

class LockstepDma : public ::testing::TestWithParam<DmaCase> {};

TEST_P(LockstepDma, ComparesEveryFrame) {
  const DmaCase& c = GetParam();
  ASSERT_TRUE(load_dma_cart(c.dmc));
  apu_set_output_rate(c.audio ? 44100 : 0);
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const uint64_t lane_before = SpeedCounters::dma_lane_cycles;
  const uint64_t keeps_before = SpeedCounters::dma_lane_keeps;
  uint64_t keeps_at = 0;
  const LockstepFrames run = lockstep_frames(
      12,
      [&](int f) {
        SpeedFaults::dma_lane = uint8_t(f == c.failing_frame ? c.fault : 0);
        keeps_at = SpeedCounters::dma_lane_keeps;
      },
      [&](int f) {
        // The fault must have been used in its frame, or the row proves nothing.
        if (f == c.failing_frame && c.fault == 1) EXPECT_EQ(SpeedFaults::dma_lane, 0);
        if (f == c.failing_frame && c.fault == 2) EXPECT_GT(SpeedCounters::dma_lane_keeps, keeps_at);
        SpeedFaults::dma_lane = 0;
      });
  apu_set_output_rate(0);
  lockstep_expect_first_difference(run, c.failing_frame);
  // Both forms of the lane must have run: in the vertical blank and on the
  // quiet path with a line-end byte kept.
  EXPECT_GT(SpeedCounters::dma_lane_cycles, lane_before);
  EXPECT_GT(SpeedCounters::dma_lane_keeps, keeps_before);
}

const DmaCase kDmaCases[] = {
    {0, false, false, 0, -1}, {1, false, false, 0, -1}, {2, false, false, 0, -1}, {3, false, false, 0, -1},
    {0, true, false, 0, -1},  {1, true, true, 0, -1},   {2, true, false, 0, -1},  {3, true, true, 0, -1},
    // The decay clock one dot behind after a stretch that wrote.
    {1, false, false, 1, 5},  {2, true, false, 1, 6},
    // The line-end byte of a quiet stretch not put back.
    {0, false, false, 2, 10}, {3, true, false, 2, 9},
};

INSTANTIATE_TEST_SUITE_P(Frames, LockstepDma, ::testing::ValuesIn(kDmaCases),
                         [](const ::testing::TestParamInfo<DmaCase>& info) {
                           const DmaCase& c = info.param;
                           return "a" + std::to_string(c.align) + (c.dmc ? "_dmc" : "") + (c.audio ? "_audio" : "") +
                                  (c.fault ? "_lane_fault_" + std::to_string(c.fault) : std::string("_clean"));
                         });

}  // namespace
