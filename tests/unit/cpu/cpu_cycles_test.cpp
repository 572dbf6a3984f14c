// Exact bus-cycle sequences of every addressing mode and instruction class.
// Each expected cycle reads "<R|W><addr>=<value>/<poll>", poll being the
// poll argument of the cycle (bit 0/1 poll, bit 2 last cycle).
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "console/cpu.h"
#include "console/hw.h"
#include "tests/support/cpu_test_machine.h"

namespace {

struct CycleCase {
  const char* name;
  uint16_t org;
  std::vector<uint8_t> code;
  uint8_t a, x, y, s, p;
  std::vector<std::pair<uint16_t, uint8_t>> ram;
  const char* cycles;
  uint16_t next_pc;
};

// The probe sees whether a cycle polls, not which kind of poll: the keeping
// poll (6) shows as a poll on the last cycle (5). The branch interrupt cases
// tell the two apart.
std::string normalise(const std::string& expected) {
  std::istringstream in(expected);
  std::string tok, out;
  while (in >> tok) {
    auto slash = tok.find('/');
    std::string base = slash == std::string::npos ? tok : tok.substr(0, slash);
    int poll = slash == std::string::npos ? 0 : std::stoi(tok.substr(slash + 1));
    int seen = ((poll & 3) ? 1 : 0) | (poll & 4);
    if (!out.empty()) out += ' ';
    out += base + "/" + std::to_string(seen);
  }
  return out;
}

const std::vector<CycleCase> kCases = {
    {"implied", 0x8000, {0xEA}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=EA R8001=EA/5", 0x8001},
    {"accumulator", 0x8000, {0x0A}, 0x81, 0, 0, 0xFD, 0x04, {}, "R8000=0A R8001=EA/5", 0x8001},
    {"immediate", 0x8000, {0xA9, 0x42}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=A9 R8001=42/5", 0x8002},
    {"zero page read", 0x8000, {0xA5, 0x12}, 0, 0, 0, 0xFD, 0x04, {{0x12, 0x55}},
     "R8000=A5 R8001=12 R0012=55/5", 0x8002},
    {"zero page,X wraps in page zero", 0x8000, {0xB5, 0xFF}, 0, 2, 0, 0xFD, 0x04, {{0x01, 0x77}},
     "R8000=B5 R8001=FF R00FF=00 R0001=77/5", 0x8002},
    {"zero page,Y", 0x8000, {0xB6, 0x10}, 0, 0, 1, 0xFD, 0x04, {{0x11, 0x66}},
     "R8000=B6 R8001=10 R0010=00 R0011=66/5", 0x8002},
    {"absolute read", 0x8000, {0xAD, 0x34, 0x02}, 0, 0, 0, 0xFD, 0x04, {{0x234, 0x99}},
     "R8000=AD R8001=34 R8002=02 R0234=99/5", 0x8003},
    {"absolute,X page cross reads the uncarried address", 0x8000, {0xBD, 0xFF, 0x12}, 0, 1, 0, 0xFD, 0x04,
     {{0x200, 0x11}, {0x300, 0x22}}, "R8000=BD R8001=FF R8002=12 R1200=11 R1300=22/5", 0x8003},
    {"absolute,X without cross takes 4 cycles", 0x8000, {0xBD, 0xFF, 0x12}, 0, 0, 0, 0xFD, 0x04,
     {{0x2FF, 0x33}}, "R8000=BD R8001=FF R8002=12 R12FF=33/5", 0x8003},
    {"(indirect,X) pointer wraps in page zero", 0x8000, {0xA1, 0xFE}, 0, 1, 0, 0xFD, 0x04,
     {{0xFF, 0x34}, {0x00, 0x02}, {0x234, 0x99}}, "R8000=A1 R8001=FE R00FE=00 R00FF=34 R0000=02 R0234=99/5",
     0x8002},
    {"(indirect),Y page cross", 0x8000, {0xB1, 0xFF}, 0, 0, 0x10, 0xFD, 0x04,
     {{0xFF, 0xF8}, {0x00, 0x02}, {0x308, 0x44}}, "R8000=B1 R8001=FF R00FF=F8 R0000=02 R0208=00 R0308=44/5",
     0x8002},
    {"(indirect),Y same page", 0x8000, {0xB1, 0xFF}, 0, 0, 0x01, 0xFD, 0x04,
     {{0xFF, 0xF8}, {0x00, 0x02}, {0x2F9, 0x55}}, "R8000=B1 R8001=FF R00FF=F8 R0000=02 R02F9=55/5", 0x8002},
    {"store zero page", 0x8000, {0x85, 0x12}, 0x5A, 0, 0, 0xFD, 0x04, {}, "R8000=85 R8001=12 W0012=5A/5",
     0x8002},
    {"store absolute,X always dummy-reads", 0x8000, {0x9D, 0xFF, 0x12}, 0x5A, 0, 0, 0xFD, 0x04,
     {{0x2FF, 0x33}}, "R8000=9D R8001=FF R8002=12 R12FF=33 W12FF=5A/5", 0x8003},
    {"store (indirect),Y always dummy-reads", 0x8000, {0x91, 0xFF}, 0x5A, 0, 1, 0xFD, 0x04,
     {{0xFF, 0xF8}, {0x00, 0x02}}, "R8000=91 R8001=FF R00FF=F8 R0000=02 R02F9=00 W02F9=5A/5", 0x8002},
    {"store (indirect,X)", 0x8000, {0x81, 0x10}, 0x5A, 2, 0, 0xFD, 0x04, {{0x12, 0x00}, {0x13, 0x03}},
     "R8000=81 R8001=10 R0010=00 R0012=00 R0013=03 W0300=5A/5", 0x8002},
    {"read-modify-write zero page writes twice", 0x8000, {0xE6, 0x12}, 0, 0, 0, 0xFD, 0x04, {{0x12, 0x7F}},
     "R8000=E6 R8001=12 R0012=7F W0012=7F W0012=80/5", 0x8002},
    {"read-modify-write absolute,X", 0x8000, {0x1E, 0x00, 0x03}, 0, 1, 0, 0xFD, 0x04, {{0x301, 0x81}},
     "R8000=1E R8001=00 R8002=03 R0301=81 R0301=81 W0301=81 W0301=02/5", 0x8003},
    {"PHA", 0x8000, {0x48}, 0x5A, 0, 0, 0xFD, 0x04, {}, "R8000=48 R8001=EA W01FD=5A/5", 0x8001},
    {"PHP pushes B and bit 5", 0x8000, {0x08}, 0, 0, 0, 0xFD, 0x05, {}, "R8000=08 R8001=EA W01FD=35/5", 0x8001},
    {"PLA", 0x8000, {0x68}, 0, 0, 0, 0xFC, 0x04, {{0x1FD, 0x80}}, "R8000=68 R8001=EA R01FC=00 R01FD=80/5",
     0x8001},
    {"JSR", 0x8000, {0x20, 0x00, 0x90}, 0, 0, 0, 0xFD, 0x04, {},
     "R8000=20 R8001=00 R01FD=00 W01FD=80 W01FC=02 R8002=90/5", 0x9000},
    {"RTS", 0x8000, {0x60}, 0, 0, 0, 0xFB, 0x04, {{0x1FC, 0x02}, {0x1FD, 0x90}},
     "R8000=60 R8001=EA R01FB=00 R01FC=02 R01FD=90 R9002=EA/5", 0x9003},
    {"RTI", 0x8000, {0x40}, 0, 0, 0, 0xFA, 0x04, {{0x1FB, 0xC3}, {0x1FC, 0x00}, {0x1FD, 0x90}},
     "R8000=40 R8001=EA R01FA=00 R01FB=C3 R01FC=00 R01FD=90/5", 0x9000},
    {"JMP absolute", 0x8000, {0x4C, 0x34, 0x92}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=4C R8001=34 R8002=92/5",
     0x9234},
    {"JMP ($10FF) takes its high byte from $1000", 0x8000, {0x6C, 0xFF, 0x10}, 0, 0, 0, 0xFD, 0x04,
     {{0x0FF, 0x34}, {0x000, 0x92}, {0x100, 0x55}}, "R8000=6C R8001=FF R8002=10 R10FF=34 R1000=92/5", 0x9234},
    {"branch not taken", 0x8000, {0xD0, 0x05}, 0, 0, 0, 0xFD, 0x06, {}, "R8000=D0 R8001=05/5", 0x8002},
    {"branch taken, same page", 0x8000, {0xD0, 0x05}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=D0 R8001=05/1 R8002=EA/4",
     0x8007},
    {"branch taken, page crossed", 0x80F0, {0xD0, 0x10}, 0, 0, 0, 0xFD, 0x04, {},
     "R80F0=D0 R80F1=10/1 R80F2=EA/0 R8002=EA/6", 0x8102},
    {"branch backwards across a page", 0x8000, {0x10, 0xFC}, 0, 0, 0, 0xFD, 0x04, {},
     "R8000=10 R8001=FC/1 R8002=EA/0 R80FE=EA/6", 0x7FFE},
    {"BRK", 0x8000, {0x00, 0xFF}, 0, 0, 0, 0xFD, 0x00, {},
     "R8000=00 R8001=FF W01FD=80 W01FC=02 W01FB=30/1 RFFFE=00 RFFFF=90/4", 0x9000},
    {"JAM", 0x8000, {0x02}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=02 R8001=EA RFFFF=90 RFFFE=00 RFFFE=00", 0x8000},
    {"SLO (indirect),Y dummy-reads without a cross", 0x8000, {0x13, 0x10}, 0, 0, 0, 0xFD, 0x04,
     {{0x10, 0x00}, {0x11, 0x03}, {0x300, 0x41}},
     "R8000=13 R8001=10 R0010=00 R0011=03 R0300=41 R0300=41 W0300=41 W0300=82/5", 0x8002},
    {"DCP absolute,Y", 0x8000, {0xDB, 0xFF, 0x02}, 0, 0, 1, 0xFD, 0x04, {{0x300, 0x10}},
     "R8000=DB R8001=FF R8002=02 R0200=00 R0300=10 W0300=10 W0300=0F/5", 0x8003},
    {"LAX absolute,Y", 0x8000, {0xBF, 0x00, 0x03}, 0, 0, 1, 0xFD, 0x04, {{0x301, 0x81}},
     "R8000=BF R8001=00 R8002=03 R0301=81/5", 0x8003},
    {"SAX zero page,Y", 0x8000, {0x97, 0x10}, 0xF0, 0x3C, 2, 0xFD, 0x04, {},
     "R8000=97 R8001=10 R0010=00 W0012=30/5", 0x8002},
    {"SHX $12F0,Y crossing stores X AND H at a garbled address", 0x8000, {0x9E, 0xF0, 0x12}, 0, 0x05, 0x20,
     0xFD, 0x04, {}, "R8000=9E R8001=F0 R8002=12 R1210=00 W0110=01/5", 0x8003},
    {"NOP absolute,X with page cross", 0x8000, {0x1C, 0xFF, 0x12}, 0, 1, 0, 0xFD, 0x04,
     {{0x200, 0x11}, {0x300, 0x22}}, "R8000=1C R8001=FF R8002=12 R1200=11 R1300=22/5", 0x8003},
    {"NOP zero page", 0x8000, {0x04, 0x12}, 0, 0, 0, 0xFD, 0x04, {{0x12, 0x34}}, "R8000=04 R8001=12 R0012=34/5",
     0x8002},
    {"NOP immediate", 0x8000, {0x80, 0x12}, 0, 0, 0, 0xFD, 0x04, {}, "R8000=80 R8001=12/5", 0x8002},
};

TEST(CpuCycles, EveryAddressingModeAndClass) {
  for (const CycleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    cpu_test_power();
    cpu_test_set_vectors(0x9100, 0x8000, 0x9000);
    for (size_t i = 0; i < c.code.size(); ++i) cpu_test_poke(uint16_t(c.org + i), {c.code[i]});
    for (auto [addr, v] : c.ram) cpu_test_poke(addr, {v});
    cpu.pc = c.org;
    cpu.a = c.a;
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.s = c.s;
    cpu_set_status(c.p);
    cpu_test_probe_polls = true;
    cpu.nmi_edge = 1;
    std::string got;
    for (const CpuTestCycle& cyc : cpu_test_step()) {
      if (!got.empty()) got += ' ';
      got += cpu_test_format(cyc);
    }
    EXPECT_EQ(got, normalise(c.cycles));
    EXPECT_EQ(cpu.pc, c.next_pc);
  }
}

}  // namespace
