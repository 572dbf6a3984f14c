// Controller ports: the strobe, the serial order, the two-step delay of a
// read's shift and the 1s after the eighth bit.
#include <gtest/gtest.h>

#include <vector>

#include "console/apu.h"
#include "tests/support/apu_test_bus.h"

namespace {

// A read every fourth cycle, as LDA $4016 and its neighbours give.
std::vector<uint8_t> read_bits(int port, int count) {
  std::vector<uint8_t> bits;
  for (int i = 0; i < count; i++) {
    bits.push_back(apu_test_read_port(port));
    apu_test_run(3);
  }
  return bits;
}

void strobe() {
  apu_test_write(0x4016, 1);
  apu_test_run(2);
  apu_test_write(0x4016, 0);
}

TEST(ApuPorts, SerialOrderThenOnes) {
  struct Case {
    uint8_t buttons;
    std::vector<uint8_t> bits;  // 8 button bits, bit 7 first, then 1s
  };
  const std::vector<Case> cases = {
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
      {0xFF, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {0xA5, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1}},
      {0x01, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (int port = 0; port < 2; port++) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "port " << port << " buttons " << int(c.buttons));
      apu_test_power_on(false);
      apu_set_controller(port, c.buttons);
      apu_set_controller(port ^ 1, uint8_t(~c.buttons));
      strobe();
      EXPECT_EQ(read_bits(port, 11), c.bits);
    }
  }
}

TEST(ApuPorts, PortsShiftIndependently) {
  apu_test_power_on(false);
  apu_set_controller(0, 0x80);
  apu_set_controller(1, 0x40);
  strobe();
  EXPECT_EQ(read_bits(0, 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(read_bits(1, 2), (std::vector<uint8_t>{0, 1}));
}

TEST(ApuPorts, StrobeHeldReloadsEveryRead) {
  apu_test_power_on(false);
  apu_set_controller(0, 0x80);
  apu_test_write(0x4016, 1);
  apu_test_run(2);
  EXPECT_EQ(read_bits(0, 4), (std::vector<uint8_t>{1, 1, 1, 1}));
  // Each read reloads the register at the next get step, so new buttons
  // show from the second read on.
  apu_set_controller(0, 0x00);
  EXPECT_EQ(read_bits(0, 3), (std::vector<uint8_t>{1, 0, 0}));
}

TEST(ApuPorts, ShiftLandsTwoStepsAfterTheRead) {
  // Two reads on consecutive cycles see the same bit; two cycles apart
  // they see consecutive bits.
  struct Case {
    int gap;  // idle cycles between the two reads
    uint8_t second;
  };
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    SCOPED_TRACE(c.gap);
    apu_test_power_on(false);
    apu_set_controller(0, 0x80);
    strobe();
    EXPECT_EQ(apu_test_read_port(0), 1);
    apu_test_run(c.gap);
    EXPECT_EQ(apu_test_read_port(0), c.second);
  }
}

TEST(ApuPorts, ReadReturnsOnlyTheSerialBit) {
  apu_test_power_on(false);
  apu_set_controller(0, 0xFF);
  strobe();
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(apu_test_read_port(0) & 0xFE, 0);
    apu_test_run(3);
  }
}

}  // namespace
