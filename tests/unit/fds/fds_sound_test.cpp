#include <gtest/gtest.h>

#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_sound.h"
#include "fds_support.h"

// The file's own names: a batch compiles it with its neighbours.
namespace fds_sound_test {

using namespace fdstest;

namespace {

void load(uint32_t profile) {
  const std::vector<uint8_t> bios(8192, 0xEA);
  const std::vector<uint8_t> img = two_sides(true);
  FdsOptions o{};
  o.profile = profile;
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), &o));
  ring_reset();
}

FdsSoundState& snd() { return cart.regs.fds.sound; }

void w(uint16_t addr, uint8_t v) { fds_write(addr, v); }

// A wave of one level everywhere, played with the volume gain given.
void flat_wave(uint8_t level, uint8_t gain) {
  w(0x4089, 0x80);
  for (int i = 0; i < 64; i++) w(uint16_t(0x4040 + i), level);
  w(0x4089, 0x00);
  w(0x4080, uint8_t(0x80 | gain));
}

}  // namespace

TEST(FdsSound, MasterVolumeFactorsAndGainCap) {
  struct Case {
    uint8_t master;
    uint8_t gain;
    uint8_t level;
  } cases[] = {
      {0, 32, 63 * 36 * 32 / 1152}, {1, 32, 63 * 24 * 32 / 1152}, {2, 32, 63 * 17 * 32 / 1152},
      {3, 32, 63 * 14 * 32 / 1152}, {0, 40, 63 * 36 * 32 / 1152},  // a gain above 32 counts as 32
      {0, 10, 63 * 36 * 10 / 1152},
  };
  for (const auto& c : cases) {
    load(0);
    flat_wave(63, c.gain);
    w(0x4089, c.master);
    fds_clock();
    EXPECT_EQ(snd().output, c.level) << int(c.master) << " " << int(c.gain);
    uint8_t v = 0xC0;
    ASSERT_TRUE(fds_read(0x4090, &v));
    EXPECT_EQ(v, 0xC0 | c.gain);  // reported as written
  }
}

TEST(FdsSound, ModulationCounterWrapsAndTableWrites) {
  load(0);
  w(0x4087, 0x80);  // modulation stopped: the table is writable
  for (int i = 0; i < 32; i++) w(0x4088, 3);  // +4 everywhere
  EXPECT_EQ(snd().mod_pos, 0);
  w(0x4085, 63);
  EXPECT_EQ(snd().counter, 63);
  w(0x4086, 0xFF);
  w(0x4087, 0x0F);  // run at the top modulation pitch
  for (int i = 0; i < 20 && snd().counter == 63; i++) fds_clock();
  EXPECT_EQ(snd().counter, -61);
  EXPECT_EQ(snd().mod_pos, 1);
  // A table write while the unit runs changes nothing.
  const uint8_t before = snd().mod_table[snd().mod_pos];
  w(0x4088, 5);
  EXPECT_EQ(snd().mod_table[snd().mod_pos], before);
  // A code of 4 resets the counter.
  w(0x4087, 0x80);
  w(0x4088, 4);
  EXPECT_EQ(snd().mod_table[1], 4);
}

TEST(FdsSound, EnvelopeStopsWithoutMasterSpeed) {
  load(0);
  w(0x4080, 0x40 | 0);  // envelope on, increase, speed 0
  w(0x408A, 0);
  for (int i = 0; i < 20000; i++) fds_clock();
  EXPECT_EQ(snd().vol_gain, 0);
  w(0x408A, 1);
  w(0x4080, 0x40 | 0);  // reload the timer with the new master speed
  for (int i = 0; i < 9; i++) fds_clock();
  EXPECT_EQ(snd().vol_gain, 1);
  EXPECT_EQ(ring_events_of("fds.env").size(), 1u);
}

TEST(FdsSound, WaveWriteFreezesOrHoldsByProfile) {
  for (uint32_t profile : {0u, 1u}) {
    load(profile);
    flat_wave(63, 32);
    w(0x4082, 0xFF);
    w(0x4083, 0x0F);
    for (int i = 0; i < 100; i++) fds_clock();
    const uint8_t level = snd().output;
    const uint8_t pos = snd().wave_pos;
    w(0x4089, 0x80);  // wave RAM writable
    w(0x4040 + pos, 0);
    for (int i = 0; i < 100; i++) fds_clock();
    if (profile == 0) {
      EXPECT_EQ(snd().wave_pos, pos);  // frozen
    } else {
      EXPECT_NE(snd().wave_pos, pos);  // keeps going
      EXPECT_EQ(snd().output, level);  // with the level held
    }
  }
}

TEST(FdsSound, HaltReturnsToTheStartByProfile) {
  for (uint32_t profile : {0u, 1u}) {
    load(profile);
    flat_wave(63, 32);
    w(0x4082, 0xFF);
    w(0x4083, 0x0F);
    for (int i = 0; i < 100; i++) fds_clock();
    ASSERT_NE(snd().wave_pos, 0);
    w(0x4083, 0x8F);
    EXPECT_EQ(snd().wave_pos == 0, profile == 1) << profile;  // at the write only with the quirks
    fds_clock();
    EXPECT_EQ(snd().wave_pos, 0) << profile;
  }
}

TEST(FdsSound, FrameEventOnlyWhenSomethingStepped) {
  load(0);
  fds_audio_frame_event();
  EXPECT_EQ(ring_events_of("fds.audio").size(), 0u);
  flat_wave(10, 32);
  w(0x4082, 0xFF);
  w(0x4083, 0x0F);
  for (int i = 0; i < 1000; i++) fds_clock();
  fds_audio_frame_event();
  EXPECT_EQ(ring_events_of("fds.audio").size(), 1u);
  fds_audio_frame_event();
  EXPECT_EQ(ring_events_of("fds.audio").size(), 1u);
  uint8_t block[FDS_AUDIO_PACK_SIZE];
  EXPECT_EQ(fds_audio_pack_registers(block), 171u);
  EXPECT_EQ(block[4] | block[5] << 8, 0xFFF);
  EXPECT_EQ(block[107], 10);
}

TEST(FdsSound, StateWithPositionsOutOfRangeIsRefused) {
  load(0);
  std::vector<uint8_t> image(CART_STATE_IMAGE_SIZE);
  cart_state_image_write(image.data());
  char msg[128];
  ASSERT_TRUE(cart_state_image_check(image.data(), image.size(), msg, sizeof msg)) << msg;
  const size_t sound = offsetof(Cartridge, regs) + offsetof(CartRegs, fds) + offsetof(FdsAdapterState, sound);
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"modulation position", offsetof(FdsSoundState, mod_pos), 64},
      {"wave position", offsetof(FdsSoundState, wave_pos), 200},
      {"master volume", offsetof(FdsSoundState, master_vol), 4},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = image;
    bad[sound + c.offset] = c.value;
    EXPECT_FALSE(cart_state_image_check(bad.data(), bad.size(), msg, sizeof msg)) << c.name;
  }
}

}  // namespace fds_sound_test
