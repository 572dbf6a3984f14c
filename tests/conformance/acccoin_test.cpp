// Runs the public AccuracyCoin ROM through the harness driver on the whole
// console model and holds the score at the best reached so far: a change that
// loses a test fails here, with the report naming the row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "exec/run.h"
#include "platform/platform.h"
#include "runner/harness.h"
#include "tests/conformance/roms.h"

namespace {

// Raise this when the model passes more; never lower it to make a run green.
constexpr uint32_t kBestPassed = 141;
constexpr uint32_t kRows = 141;

TEST(AccuracyCoin, ScoreDoesNotFallBelowTheBest) {
  if (!conformance_roms_present()) TEST_MISSING(test_roms_missing());
  std::vector<uint8_t> image;
  char msg[256];
  ASSERT_TRUE(plat_read_file((conformance_roms_dir() + "/accuracycoin/AccuracyCoin.nes").c_str(), &image, msg,
                             sizeof msg))
      << msg;
  ASSERT_TRUE(cart_load_rom(image.data(), image.size()));
  ram_init_mode = 0;
  cpu_power_on_machine(0);
  run_power_on();
  AccuracyCoinDriver driver;
  host_acccoin_reset(&driver);
  for (long t = 0; !driver.done && t < ACCCOIN_DEFAULT_FRAME_LIMIT; t++) {
    apu_set_controller(0, host_acccoin_drive(&driver, cpu_ram()));
    run_frame();
  }
  EXPECT_FALSE(driver.timed_out);
  char* text = nullptr;
  size_t length = 0;
  FILE* report = open_memstream(&text, &length);
  ASSERT_NE(report, nullptr);
  AccuracyCoinTally tally;
  host_acccoin_report(&tally, cart.prg, cart.prg_size, cpu_ram(), report, false);
  fclose(report);
  const std::string lines(text, length);
  free(text);
  EXPECT_EQ(tally.rows, kRows) << lines;
  EXPECT_GE(tally.passed, kBestPassed) << lines;
  std::printf("%s", lines.c_str());
}

}  // namespace
