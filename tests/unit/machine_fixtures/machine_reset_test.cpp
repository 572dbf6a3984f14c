// The reset button's part in the APU, which sits in the CPU chip and so
// sees every press: the channels are silenced as by a $4015 write of 0, the
// frame counter restarts in the mode last written to $4017, the frame and
// DMC IRQ flags are cleared, the triangle starts its waveform over and the
// DMC output keeps only its low bit.
#include <gtest/gtest.h>

#include <vector>

#include "console/apu.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/machine.h"
#include "exec/run.h"
#include "tests/support/cart_rom_builder.h"

namespace {

TEST(MachineReset, TheApuIsSilencedRestartsItsFrameCounterInItsModeAndClearsItsFlags) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  for (uint8_t mode : {uint8_t(0x00), uint8_t(0x40), uint8_t(0x80), uint8_t(0xC0)}) {
    cpu_power_on_machine(0);
    run_power_on();
    run_frame();
    apu_write_register(0x4017, mode);
    apu_write_register(0x4015, 0x0F);
    for (uint16_t reg : {0x4003, 0x4007, 0x400B, 0x400F}) apu_write_register(reg, 0xF8);
    apu_step();
    apu_step();
    apu.frame_irq = apu.frame_irq_out = 1;
    apu.dmc_irq = 1;
    apu.tri_step = 9;
    apu.dmc_level = 0x55;
    apu.counter = 1234;
    apu.reset_delay = -1;
    apu.quarter = apu.half = 0;
    cpu_press_reset();
    SCOPED_TRACE(int(mode));
    for (const ApuLength& l : apu.len) {
      EXPECT_EQ(l.enabled, 0);
      EXPECT_EQ(l.counter, 0);
    }
    EXPECT_EQ(apu.five_step, mode >> 7);
    EXPECT_EQ(apu.irq_inhibit, (mode >> 6) & 1);
    EXPECT_GE(apu.reset_delay, 3) << "the counter restarts as after a $4017 write";
    EXPECT_EQ(apu.quarter, mode >> 7);
    EXPECT_EQ(apu.frame_irq, 0);
    EXPECT_EQ(apu.frame_irq_out, 0);
    EXPECT_EQ(apu.dmc_irq, 0);
    EXPECT_EQ(apu.tri_step, 0);
    EXPECT_EQ(apu.dmc_level, 1);
    EXPECT_EQ(cpu.reset_pending, 1);
    EXPECT_EQ(cpu.reset_at_frame_start, 1);
  }
}

}  // namespace
