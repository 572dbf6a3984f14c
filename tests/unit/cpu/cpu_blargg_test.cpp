// blargg's CPU test ROMs on the whole console model: each reports its
// result at $6000 (below $80 when done, 0 = passed) with a text at $6004.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/trace.h"
#include "tests/support/prerequisite.h"

namespace {

uint8_t peek(uint16_t addr) {
  uint8_t v = 0;
  cpu_peek(addr, &v);
  return v;
}

bool signature_present() { return peek(0x6001) == 0xDE && peek(0x6002) == 0xB0 && peek(0x6003) == 0x61; }

struct RomCase {
  const char* path;
  double seconds;  // emulated time allowed
};

// Runs the ROM until it reports a result; returns the code and the text.
int run_blargg(const std::vector<uint8_t>& image, double seconds, std::string* text) {
  if (!cart_load_rom(image.data(), image.size())) return -2;
  trace_enabled = 0;
  cpu_bus_observer = nullptr;
  region_next = 0;
  cpu_power_on_machine(0);
  cpu_power_on_registers();
  cpu_perform_reset();
  const uint64_t limit = uint64_t(seconds * 1789773.0);
  uint64_t reset_at = 0;
  while (hw.cycles < limit) {
    if (cpu.jammed) cpu_jam_cycle();
    else cpu_step();
    if (!signature_present()) continue;
    const uint8_t status = peek(0x6000);
    if (status == 0x81 && !reset_at) reset_at = hw.cycles + 200000;  // the ROM asks for a reset
    if (reset_at && hw.cycles >= reset_at) {
      reset_at = 0;
      cpu.reset_pending = 1;
      cpu_perform_reset();
    }
    if (status < 0x80) {
      text->clear();
      for (uint16_t a = 0x6004; a < 0x7000 && peek(a); ++a) text->push_back(char(peek(a)));
      return status;
    }
  }
  return -1;
}

TEST(CpuBlargg, InstructionAndInterruptRoms) {
  const std::string dir = test_roms_dir() + "/blargg";
  const std::vector<RomCase> roms = {
      {"instr_test-v5/rom_singles/01-basics.nes", 10},   {"instr_test-v5/rom_singles/02-implied.nes", 10},
      {"instr_test-v5/rom_singles/03-immediate.nes", 10}, {"instr_test-v5/rom_singles/04-zero_page.nes", 10},
      {"instr_test-v5/rom_singles/05-zp_xy.nes", 20},     {"instr_test-v5/rom_singles/06-absolute.nes", 10},
      {"instr_test-v5/rom_singles/07-abs_xy.nes", 20},    {"instr_test-v5/rom_singles/08-ind_x.nes", 10},
      {"instr_test-v5/rom_singles/09-ind_y.nes", 10},     {"instr_test-v5/rom_singles/10-branches.nes", 10},
      {"instr_test-v5/rom_singles/11-stack.nes", 10},     {"instr_test-v5/rom_singles/12-jmp_jsr.nes", 10},
      {"instr_test-v5/rom_singles/13-rts.nes", 10},       {"instr_test-v5/rom_singles/14-rti.nes", 10},
      {"instr_test-v5/rom_singles/15-brk.nes", 10},       {"instr_test-v5/rom_singles/16-special.nes", 10},
      {"cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 10},
      {"cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 10},
      {"cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 10},
      {"cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 10},
      {"cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 10},
  };
  std::ifstream probe(dir + "/" + roms[0].path);
  if (!probe) TEST_MISSING("no blargg ROMs in " << dir);
  for (const RomCase& r : roms) {
    SCOPED_TRACE(r.path);
    std::ifstream f(dir + "/" + r.path, std::ios::binary);
    ASSERT_TRUE(f) << "missing";
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string text;
    EXPECT_EQ(run_blargg(image, r.seconds, &text), 0) << text;
  }
}

}  // namespace
