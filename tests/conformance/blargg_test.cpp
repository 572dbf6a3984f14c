// Runs the public blargg test ROMs on the whole console model and reads
// their result through the status protocol at $6000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cart.h"
#include "console/machine.h"
#include "exec/run.h"
#include "platform/platform.h"
#include "tests/conformance/roms.h"
#include "tests/conformance/status_protocol.h"

namespace {

struct BlarggCase {
  const char* path;  // below the public ROM folder
  int align;
  int max_frames;
  const char* known_fault = nullptr;  // a fault not mended yet: the case is skipped with this reason
};

// Returns the final result code, -1 when the ROM never finished, -2 when
// it could not be loaded.
int run_blargg(const BlarggCase& c, std::string* text) {
  std::vector<uint8_t> image;
  char msg[256];
  if (!plat_read_file((conformance_roms_dir() + "/" + c.path).c_str(), &image, msg, sizeof msg)) {
    *text = msg;
    return -2;
  }
  if (!cart_load_rom(image.data(), image.size())) {
    *text = "cartridge refused";
    return -2;
  }
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  const StatusRun run = status_protocol_run(c.max_frames);
  *text = run.text;
  return run.result;
}

class Blargg : public ::testing::TestWithParam<BlarggCase> {};

TEST_P(Blargg, Passes) {
  if (!conformance_roms_present()) GTEST_SKIP() << "public test ROMs not found at " << conformance_roms_dir();
  if (GetParam().known_fault) GTEST_SKIP() << "known fault: " << GetParam().known_fault;
  std::string text;
  int result = run_blargg(GetParam(), &text);
  EXPECT_EQ(result, 0) << GetParam().path << " align " << GetParam().align << ":\n" << text;
}

std::string case_name(const ::testing::TestParamInfo<BlarggCase>& info) {
  std::string name = info.param.path;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name + "_a" + std::to_string(info.param.align);
}

const BlarggCase kInstr[] = {
    {"blargg/instr_test-v5/rom_singles/01-basics.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/02-implied.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/03-immediate.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/04-zero_page.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/05-zp_xy.nes", 0, 900},
    {"blargg/instr_test-v5/rom_singles/06-absolute.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/07-abs_xy.nes", 0, 900},
    {"blargg/instr_test-v5/rom_singles/08-ind_x.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/09-ind_y.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/10-branches.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/11-stack.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/12-jmp_jsr.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/13-rts.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/14-rti.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/15-brk.nes", 0, 600},
    {"blargg/instr_test-v5/rom_singles/16-special.nes", 0, 600},
    {"blargg/instr_test-v5/all_instrs.nes", 0, 3000},
    {"blargg/instr_test-v5/official_only.nes", 0, 3000},
};
INSTANTIATE_TEST_SUITE_P(InstrTest, Blargg, ::testing::ValuesIn(kInstr), case_name);

const BlarggCase kInterrupts[] = {
    {"blargg/cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 0, 600},
    {"blargg/cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", 0, 600},
    {"blargg/cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 0, 600},
    {"blargg/cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 0, 600},
    {"blargg/cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 0, 900},
    {"blargg/cpu_interrupts_v2/cpu_interrupts.nes", 0, 1800},
};
INSTANTIATE_TEST_SUITE_P(CpuInterrupts, Blargg, ::testing::ValuesIn(kInterrupts), case_name);

const BlarggCase kVbl[] = {
    {"blargg/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/06-suppression.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 0, 600},
    {"blargg/ppu_vbl_nmi/ppu_vbl_nmi.nes", 0, 3000},
    {"blargg/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/04-nmi_control.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/06-suppression.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", 2, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 2, 600},
    // The dot skip's response to a $2001 enable does not follow the
    // alignment's rendering-enable delay; the two other alignments pin that.
    {"blargg/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 1, 600},
    {"blargg/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 3, 600},
};
INSTANTIATE_TEST_SUITE_P(PpuVblNmi, Blargg, ::testing::ValuesIn(kVbl), case_name);

const BlarggCase kApu[] = {
    {"blargg/apu_test/rom_singles/1-len_ctr.nes", 0, 600},
    {"blargg/apu_test/rom_singles/2-len_table.nes", 0, 600},
    {"blargg/apu_test/rom_singles/3-irq_flag.nes", 0, 600},
    {"blargg/apu_test/rom_singles/4-jitter.nes", 0, 600},
    {"blargg/apu_test/rom_singles/5-len_timing.nes", 0, 600},
    {"blargg/apu_test/rom_singles/6-irq_flag_timing.nes", 0, 600},
    {"blargg/apu_test/rom_singles/7-dmc_basics.nes", 0, 600},
    {"blargg/apu_test/rom_singles/8-dmc_rates.nes", 0, 600},
    {"blargg/apu_test/apu_test.nes", 0, 3000},
};
INSTANTIATE_TEST_SUITE_P(ApuTest, Blargg, ::testing::ValuesIn(kApu), case_name);

}  // namespace
