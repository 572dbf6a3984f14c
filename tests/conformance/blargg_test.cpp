// Runs the public blargg test ROMs on the whole console model and reads
// their result through the status protocol at $6000, or for the older sprite
// overflow set (no PRG-RAM) from the result byte the program parks on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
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
};

// Loads the case's ROM and powers the machine on at its alignment. False,
// with the reason in text, when the ROM cannot be read or is refused.
bool load_and_power_on(const BlarggCase& c, std::string* text) {
  std::vector<uint8_t> image;
  char msg[256];
  if (!plat_read_file((conformance_roms_dir() + "/" + c.path).c_str(), &image, msg, sizeof msg)) {
    *text = msg;
    return false;
  }
  if (!cart_load_rom(image.data(), image.size())) {
    *text = "cartridge refused";
    return false;
  }
  cpu_power_on_machine(uint8_t(c.align));
  run_power_on();
  return true;
}

// Returns the final result code, -1 when the ROM never finished, -2 when
// it could not be loaded.
int run_blargg(const BlarggCase& c, std::string* text) {
  if (!load_and_power_on(c, text)) return -2;
  const StatusRun run = status_protocol_run(c.max_frames);
  *text = run.text;
  return run.result;
}

// The older ROMs keep their result in zero page ($F8: 1 passed, 2 and up the
// number of the failed check) and end in a JMP to itself. Returns the result
// code as the newer protocol gives it (0 passed), or -1 when the program
// never parked.
int run_parked(const BlarggCase& c, std::string* text) {
  if (!load_and_power_on(c, text)) return -2;
  for (int frame = 0; frame < c.max_frames; frame++) {
    run_frame();
    uint8_t op, lo, hi;
    if (!cpu_peek(cpu.pc, &op) || !cpu_peek(uint16_t(cpu.pc + 1), &lo) || !cpu_peek(uint16_t(cpu.pc + 2), &hi)) continue;
    if (op != 0x4C || uint16_t(lo | hi << 8) != cpu.pc) continue;
    const uint8_t result = cpu_ram()[0xF8];
    *text = "result byte " + std::to_string(result);
    return result == 1 ? 0 : result;
  }
  *text = "never parked";
  return -1;
}

class Blargg : public ::testing::TestWithParam<BlarggCase> {};
class BlarggParked : public ::testing::TestWithParam<BlarggCase> {};

TEST_P(BlarggParked, Passes) {
  if (!conformance_roms_present()) TEST_MISSING(test_roms_missing());
  std::string text;
  int result = run_parked(GetParam(), &text);
  EXPECT_EQ(result, 0) << GetParam().path << " align " << GetParam().align << ": " << text;
}

TEST_P(Blargg, Passes) {
  if (!conformance_roms_present()) TEST_MISSING(test_roms_missing());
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

// Cases run on a machine powered on with its RAM cleared instead of the
// default pattern, for programs whose outcome depends on a RAM byte they
// read before ever writing it.
class BlarggClearedRam : public ::testing::TestWithParam<BlarggCase> {};

TEST_P(BlarggClearedRam, Passes) {
  if (!conformance_roms_present()) TEST_MISSING(test_roms_missing());
  const uint8_t saved = ram_init_mode;
  ram_init_mode = 1;
  std::string text;
  int result = run_blargg(GetParam(), &text);
  ram_init_mode = saved;
  EXPECT_EQ(result, 0) << GetParam().path << " align " << GetParam().align << ":\n" << text;
}

// The instruction-timing all-in-one holds each part in a 16 KB bank of its
// own, each with its own copy of the code that counts the parts run, and the
// two copies keep the count at different addresses: $0224 in the first
// part's bank, $022C in the second's. At power-on the MMC1 maps the last
// bank at $C000, so the second part's start-up code runs: it clears $022C,
// selects the first bank and jumps to the first part, which later counts at
// $0224, a byte nothing cleared. The outcome is therefore whatever that byte
// held at power-on: the default pattern leaves $F0 there, the count becomes
// $F1, and the loop that selects the next part's bank, which marks the
// count with $40 and shifts it out bit by bit until 2 is left, never ends
// (a console whose RAM powers on that way hangs the same way).
// From cleared RAM the count reaches 1 and the second part runs; the first
// part's RAM clearing had zeroed $022C, so the second part runs twice
// before its own count reaches 2 and the program reports "All 2 tests
// passed". The single-part ROMs beside it have no RAM at $6000 to report in.
const BlarggCase kInstrTiming[] = {
    {"blargg/instr_timing/instr_timing.nes", 0, 1500},
};
INSTANTIATE_TEST_SUITE_P(InstrTiming, BlarggClearedRam, ::testing::ValuesIn(kInstrTiming), case_name);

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

// The MMC3 counter's clocking and timing are exact to a PPU dot against the
// vertical blank, so every alignment runs. 6-MMC6 is left out: its header
// says MMC3 (board 4, no submapper), and no header selects the MMC6 here.
const BlarggCase kMmc3[] = {
    {"blargg/mmc3_test/1-clocking.nes", 0, 600},         {"blargg/mmc3_test/1-clocking.nes", 1, 600},
    {"blargg/mmc3_test/1-clocking.nes", 2, 600},         {"blargg/mmc3_test/1-clocking.nes", 3, 600},
    {"blargg/mmc3_test/2-details.nes", 0, 600},          {"blargg/mmc3_test/2-details.nes", 1, 600},
    {"blargg/mmc3_test/2-details.nes", 2, 600},          {"blargg/mmc3_test/2-details.nes", 3, 600},
    {"blargg/mmc3_test/3-A12_clocking.nes", 0, 600},     {"blargg/mmc3_test/3-A12_clocking.nes", 1, 600},
    {"blargg/mmc3_test/3-A12_clocking.nes", 2, 600},     {"blargg/mmc3_test/3-A12_clocking.nes", 3, 600},
    {"blargg/mmc3_test/4-scanline_timing.nes", 0, 600},  {"blargg/mmc3_test/4-scanline_timing.nes", 1, 600},
    {"blargg/mmc3_test/4-scanline_timing.nes", 2, 600},  {"blargg/mmc3_test/4-scanline_timing.nes", 3, 600},
    {"blargg/mmc3_test/5-MMC3.nes", 0, 600},             {"blargg/mmc3_test/5-MMC3.nes", 1, 600},
    {"blargg/mmc3_test/5-MMC3.nes", 2, 600},             {"blargg/mmc3_test/5-MMC3.nes", 3, 600},
};
INSTANTIATE_TEST_SUITE_P(Mmc3Test, Blargg, ::testing::ValuesIn(kMmc3), case_name);

// Sprite overflow, with the flag's timing and rendering cut mid-frame: every
// alignment.
const BlarggCase kSpriteOverflow[] = {
    {"blargg/sprite_overflow_tests/1.Basics.nes", 0, 600},   {"blargg/sprite_overflow_tests/1.Basics.nes", 1, 600},
    {"blargg/sprite_overflow_tests/1.Basics.nes", 2, 600},   {"blargg/sprite_overflow_tests/1.Basics.nes", 3, 600},
    {"blargg/sprite_overflow_tests/2.Details.nes", 0, 600},  {"blargg/sprite_overflow_tests/2.Details.nes", 1, 600},
    {"blargg/sprite_overflow_tests/2.Details.nes", 2, 600},  {"blargg/sprite_overflow_tests/2.Details.nes", 3, 600},
    {"blargg/sprite_overflow_tests/3.Timing.nes", 0, 600},   {"blargg/sprite_overflow_tests/3.Timing.nes", 1, 600},
    {"blargg/sprite_overflow_tests/3.Timing.nes", 2, 600},   {"blargg/sprite_overflow_tests/3.Timing.nes", 3, 600},
    {"blargg/sprite_overflow_tests/4.Obscure.nes", 0, 600},  {"blargg/sprite_overflow_tests/4.Obscure.nes", 1, 600},
    {"blargg/sprite_overflow_tests/4.Obscure.nes", 2, 600},  {"blargg/sprite_overflow_tests/4.Obscure.nes", 3, 600},
    {"blargg/sprite_overflow_tests/5.Emulator.nes", 0, 600}, {"blargg/sprite_overflow_tests/5.Emulator.nes", 1, 600},
    {"blargg/sprite_overflow_tests/5.Emulator.nes", 2, 600}, {"blargg/sprite_overflow_tests/5.Emulator.nes", 3, 600},
};
INSTANTIATE_TEST_SUITE_P(SpriteOverflow, BlarggParked, ::testing::ValuesIn(kSpriteOverflow), case_name);

}  // namespace
