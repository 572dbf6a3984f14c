// Interrupt polling, latency and hijacking, and the power-on reset.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/cpu.h"
#include "console/hw.h"
#include "tests/support/cpu_test_machine.h"

// The file's own names: a batch compiles it with its neighbours.
namespace cpu_interrupt_test {

namespace {

constexpr uint16_t kIrqHandler = 0x9000;
constexpr uint16_t kNmiHandler = 0x9100;

enum Event : uint8_t { IRQ_ON, IRQ_OFF, NMI_ON };

struct InterruptCase {
  const char* name;
  uint16_t org;
  std::vector<uint8_t> code;
  uint8_t p, s;
  std::vector<std::pair<uint16_t, uint8_t>> ram;
  bool irq_from_start;
  std::vector<std::pair<int, Event>> events;  // at the end of cycle n (counted from the first fetch)
  uint16_t handler;                           // 0: no interrupt expected within the steps
  uint16_t return_addr;                       // pushed return address, or the final pc without interrupt
  int pushed_p;                               // -1: not checked
};

const std::vector<InterruptCase> kCases = {
    {"CLI: the IRQ waits for the instruction after CLI", 0x8000, {0x58, 0xEA, 0xEA, 0xEA}, 0x04, 0xFD, {}, true, {},
     kIrqHandler, 0x8002, 0x20},
    {"SEI: the IRQ is still taken right after SEI", 0x8000, {0x78, 0xEA, 0xEA}, 0x00, 0xFD, {}, true, {},
     kIrqHandler, 0x8001, 0x24},
    {"PLP: the old I holds for one more instruction", 0x8000, {0x28, 0xEA, 0xEA}, 0x04, 0xFC, {{0x1FD, 0x00}}, true,
     {}, kIrqHandler, 0x8002, 0x20},
    {"RTI polls with the restored I", 0x8000, {0x40}, 0x04, 0xFA, {{0x1FB, 0x00}, {0x1FC, 0x00}, {0x1FD, 0xA0}},
     true, {}, kIrqHandler, 0xA000, 0x20},
    {"I set masks the IRQ", 0x8000, {0xEA, 0xEA, 0xEA}, 0x04, 0xFD, {}, true, {}, 0, 0x8003, -1},
    {"taken branch: IRQ rising on its third cycle waits one instruction", 0x8000, {0xD0, 0x00, 0xEA, 0xEA}, 0x00,
     0xFD, {}, false, {{1, IRQ_ON}}, kIrqHandler, 0x8003, -1},
    {"taken branch: IRQ seen on the operand cycle is taken after it", 0x8000, {0xD0, 0x00, 0xEA, 0xEA}, 0x00, 0xFD,
     {}, false, {{0, IRQ_ON}}, kIrqHandler, 0x8002, -1},
    {"branch not taken polls on its operand", 0x8000, {0xF0, 0x00, 0xEA}, 0x00, 0xFD, {}, false, {{0, IRQ_ON}},
     kIrqHandler, 0x8002, -1},
    {"page-crossing branch polls on its last cycle", 0x80F0, {0xD0, 0x10}, 0x00, 0xFD, {}, false, {{2, IRQ_ON}},
     kIrqHandler, 0x8102, -1},
    {"page-crossing branch keeps an IRQ already pending", 0x80F0, {0xD0, 0x10}, 0x00, 0xFD, {}, false,
     {{0, IRQ_ON}, {2, IRQ_OFF}}, kIrqHandler, 0x8102, -1},
    {"NMI seen on an instruction's last cycle", 0x8000, {0xEA, 0xEA}, 0x04, 0xFD, {}, false, {{0, NMI_ON}},
     kNmiHandler, 0x8001, 0x24},
    {"NMI during the push of P takes over BRK, B stays set", 0x8000, {0x00, 0xFF}, 0x00, 0xFD, {}, false,
     {{3, NMI_ON}}, kNmiHandler, 0x8002, 0x30},
    {"NMI edge during the vector fetch waits one instruction", 0x8000, {0x00, 0xFF}, 0x00, 0xFD, {}, false,
     {{4, NMI_ON}}, kNmiHandler, 0x9001, 0x24},
};

TEST(CpuInterrupts, PollingAndLatency) {
  for (const InterruptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    cpu_test_power();
    cpu_test_set_vectors(kNmiHandler, 0x8000, kIrqHandler);
    for (size_t i = 0; i < c.code.size(); ++i) cpu_test_poke(uint16_t(c.org + i), {c.code[i]});
    for (auto [addr, v] : c.ram) cpu_test_poke(addr, {v});
    cpu.pc = c.org;
    cpu.s = c.s;
    cpu_set_status(c.p);
    cpu_test_set_irq(c.irq_from_start);
    cpu_test_on_cycle = [&c](size_t n) {
      for (auto [at, ev] : c.events) {
        if (size_t(at) != n) continue;
        if (ev == IRQ_ON) cpu_test_set_irq(true);
        if (ev == IRQ_OFF) cpu_test_set_irq(false);
        if (ev == NMI_ON) cpu_test_set_nmi_output(true);
      }
    };
    const uint16_t stop = c.handler ? c.handler : 0xFFFF;
    int steps = 0;
    while (steps < 8 && !(c.handler == kNmiHandler ? cpu.pc == kNmiHandler : cpu.pc == stop)) {
      cpu_step();
      ++steps;
      if (!c.handler && steps == 3) break;
    }
    cpu_test_on_cycle = nullptr;
    if (!c.handler) {
      EXPECT_EQ(cpu.pc, c.return_addr);
      continue;
    }
    ASSERT_EQ(cpu.pc, c.handler);
    const uint16_t ret = uint16_t(hw.ram[0x100 + uint8_t(cpu.s + 2)] | (hw.ram[0x100 + uint8_t(cpu.s + 3)] << 8));
    EXPECT_EQ(ret, c.return_addr) << std::hex << ret;
    if (c.pushed_p >= 0) {
      EXPECT_EQ(hw.ram[0x100 + uint8_t(cpu.s + 1)], c.pushed_p);
    }
    EXPECT_EQ(cpu.i, 1);
  }
}

std::string cycles_text(size_t from) {
  std::string s;
  for (size_t k = from; k < cpu_test_log.size(); ++k) {
    if (!s.empty()) s += ' ';
    s += cpu_test_format(cpu_test_log[k]);
  }
  return s;
}

TEST(CpuInterrupts, IrqSequenceDiscardsTheFetchedOpcode) {
  cpu_test_power();
  cpu_test_set_vectors(kNmiHandler, 0x8000, kIrqHandler);
  cpu_test_poke(0x8000, {0xA9, 0x42});
  cpu.pc = 0x8000;
  cpu.s = 0xFD;
  cpu.irq_pending = 1;
  cpu_step();
  EXPECT_EQ(cycles_text(0), "R8000=A9/0 R8000=A9/0 W01FD=80/0 W01FC=00/0 W01FB=20/0 RFFFE=00/0 RFFFF=90/4");
  EXPECT_EQ(cpu.pc, kIrqHandler);
  EXPECT_EQ(cpu.a, 0);
  EXPECT_EQ(cpu.s, 0xFA);
  EXPECT_EQ(cpu.irq_pending, 0);
}

TEST(CpuInterrupts, PowerOnResetReadsTheStackAndWritesNothing) {
  cpu_test_power();
  cpu_test_set_vectors(kNmiHandler, 0x8123, kIrqHandler);
  hw.ram[0] = 0x11;
  cpu_power_on_registers();
  EXPECT_EQ(cpu.reset_pending, 1);
  EXPECT_EQ(cpu.reset_at_frame_start, 1);
  cpu_perform_reset();
  EXPECT_EQ(cycles_text(0), "-0000=00/0 R0000=11/0 R0100=00/0 R01FF=00/0 R01FE=00/0 RFFFC=23/0 RFFFD=81/4");
  EXPECT_EQ(cpu.pc, 0x8123);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.a | cpu.x | cpu.y | cpu.c | cpu.z | cpu.d | cpu.v | cpu.n, 0);
  EXPECT_EQ(cpu.reset_pending, 0);
  EXPECT_EQ(cpu.reset_at_frame_start, 0);
  EXPECT_EQ(hw.cycles, 7u);
}

TEST(CpuInterrupts, NmiLineTakesOnlyRisingEdges) {
  cpu_test_power();
  cpu_set_nmi_line(1);
  EXPECT_EQ(cpu.nmi_edge, 1);
  cpu.nmi_edge = 0;
  cpu_set_nmi_line(1);
  EXPECT_EQ(cpu.nmi_edge, 0);
  cpu_set_nmi_line(0);
  cpu_set_nmi_line(1);
  EXPECT_EQ(cpu.nmi_edge, 1);
}

}  // namespace

}  // namespace cpu_interrupt_test
