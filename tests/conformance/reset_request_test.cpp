// A program that asks for the reset button through the status protocol
// (tests/fixtures/reset_request.s): the harness presses it, and the program
// reports what the reset kept and cleared. The front-loading console resets
// the PPU with the CPU; the Famicom's button reaches the CPU only, so there
// the program sees its first $2000 write after the reset kept (code 8).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "exec/run.h"
#include "platform/platform.h"
#include "tests/conformance/status_protocol.h"
#include "tests/support/prerequisite.h"

namespace {

std::vector<uint8_t> reset_request_image() {
  std::vector<uint8_t> image;
  char msg[256];
  if (!plat_read_file(KES_FIXTURE_BUILD_DIR "/reset_request.nes", &image, msg, sizeof msg)) image.clear();
  return image;
}

struct ResetCase {
  const char* console;
  int stage;  // output stage: 1 nes, 2 famicom
  uint8_t align;
  int result;
};

TEST(ResetRequest, TheHarnessPressesResetAndTheProgramSeesTheConsolesReset) {
  const std::vector<uint8_t> image = reset_request_image();
  if (image.empty()) {
    TEST_MISSING("reset_request.nes not built (ca65 missing)");
  }
  const ResetCase cases[] = {
      {"nes", 1, 0, 0},
      {"nes", 1, 2, 0},
      {"famicom", 2, 0, 8},
  };
  for (const ResetCase& c : cases) {
    const std::string where = std::string(c.console) + ", alignment " + std::to_string(c.align);
    apu_set_output_stage(c.stage);
    ASSERT_TRUE(cart_load_rom(image.data(), image.size())) << where;
    cpu_power_on_machine(c.align);
    run_power_on();
    EXPECT_EQ(cpu_reset_reaches_ppu(), c.stage == 1) << where;
    const StatusRun run = status_protocol_run(120);
    apu_set_output_stage(0);
    EXPECT_EQ(run.resets, 1) << where;
    EXPECT_EQ(run.result, c.result) << where << ": " << run.text;
    EXPECT_EQ(run.text, c.result == 0 ? "reset: passed" : "reset: failed") << where;
  }
}

}  // namespace
