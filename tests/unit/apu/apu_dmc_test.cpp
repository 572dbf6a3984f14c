// DMC: fetch rates, start latency, the end of a sample (status bit 4, IRQ,
// loop) and the output level, served by the bus's own DMA unit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/hw.h"
#include "console/speed.h"
#include "tests/support/apu_test_bus.h"

namespace {

uint32_t g_fetches;
bool fetched_enough() { return apu_test_log.fetches >= g_fetches; }

// Plays from $C000 with the given $4010 and $4013 values.
void start_sample(uint8_t ctrl, uint8_t len_reg) {
  apu_test_write(0x4010, ctrl);
  apu_test_write(0x4012, 0x00);
  apu_test_write(0x4013, len_reg);
  apu_test_write(0x4015, 0x10);
}

TEST(ApuDmc, FetchPeriodIsEightBitsAtTheRate) {
  const uint16_t ntsc[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
  const uint16_t pal[16] = {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50};
  for (int pal_region = 0; pal_region < 2; pal_region++) {
    for (int i = 0; i < 16; i++) {
      SCOPED_TRACE(testing::Message() << (pal_region ? "PAL" : "NTSC") << " rate " << i);
      apu_test_power_on(pal_region);
      start_sample(uint8_t(0x40 | i), 0x00);  // one looping byte: one fetch per output cycle
      g_fetches = 3;
      ASSERT_LE(apu_test_run_until(fetched_enough, 100000), 100000u);
      const uint64_t a = apu_test_log.last_fetch_cycle;
      g_fetches = 4;
      ASSERT_LE(apu_test_run_until(fetched_enough, 100000), 100000u);
      const uint16_t period = pal_region ? pal[i] : ntsc[i];
      EXPECT_EQ(apu_test_log.last_fetch_cycle - a, 8u * period);
    }
  }
}

TEST(ApuDmc, StartLatency) {
  // Enabling an idle DMC fetches the first byte a few cycles after the
  // write: the request waits two put steps and the DMA takes halt,
  // alignment and fetch cycles.
  struct Case {
    uint8_t put_at_write;
    uint64_t fetch_after;  // cycle of the fetch minus cycle of the write
    uint32_t stolen;
  };
  for (const Case c : {Case{1, 5, 3}, Case{0, 6, 3}}) {
    SCOPED_TRACE(int(c.put_at_write));
    apu_test_power_on(false);
    apu_test_write(0x4010, 0x0F);
    apu_test_write(0x4013, 0x00);
    if (apu.put != c.put_at_write) apu_test_cycle();
    const uint64_t write_cycle = hw.cycles;
    apu_test_write(0x4015, 0x10);
    EXPECT_EQ(apu_test_read_status() & 0x10, 0x10);  // bytes are pending at once
    g_fetches = 1;
    ASSERT_LE(apu_test_run_until(fetched_enough, 100), 100u);
    EXPECT_EQ(apu_test_log.last_fetch_cycle - write_cycle, c.fetch_after);
    EXPECT_EQ(apu_test_log.stolen, c.stolen);
  }
}

TEST(ApuDmc, SampleEnd) {
  struct Case {
    const char* name;
    uint8_t ctrl;     // $4010
    uint8_t len_reg;  // $4013: 16 x value + 1 bytes
    bool irq;
    bool still_playing;
  };
  const std::vector<Case> cases = {
      {"one byte, IRQ", 0x8F, 0x00, true, false},
      {"17 bytes, IRQ", 0x8F, 0x01, true, false},
      {"17 bytes, no IRQ", 0x0F, 0x01, false, false},
      {"looping, IRQ enabled", 0xCF, 0x01, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apu_test_power_on(false);
    start_sample(c.ctrl, c.len_reg);
    const uint32_t bytes = c.len_reg * 16u + 1;
    // Status bit 4 stays set until the last byte has been fetched.
    while (apu_test_log.fetches < bytes) {
      const uint8_t s = apu_test_read_status();
      if (apu_test_log.fetches < bytes) {
        ASSERT_EQ(s & 0x10, 0x10) << apu_test_log.fetches;
      }
    }
    const uint8_t s = apu_test_read_status();
    EXPECT_EQ((s & 0x10) != 0, c.still_playing);
    EXPECT_EQ((s & 0x80) != 0, c.irq);
    apu_test_cycle();
    EXPECT_EQ(hw.irq_line != 0, c.irq);
    // Nothing more is fetched once a one-shot sample has ended.
    apu_test_run(5000);
    EXPECT_EQ(apu_test_log.fetches > bytes, c.still_playing);
  }
}

TEST(ApuDmc, IrqAcknowledge) {
  struct Case {
    const char* name;
    uint16_t addr;
    uint8_t value;
  };
  for (const Case c : {Case{"$4010 bit 7 clear", 0x4010, 0x0F}, Case{"$4015 write", 0x4015, 0x00}}) {
    SCOPED_TRACE(c.name);
    apu_test_power_on(false);
    start_sample(0x8F, 0x00);
    g_fetches = 1;
    ASSERT_LE(apu_test_run_until(fetched_enough, 100), 100u);
    apu_test_cycle();
    ASSERT_EQ(apu_test_read_status() & 0x80, 0x80);
    // Reading $4015 does not acknowledge it.
    ASSERT_EQ(apu_test_read_status() & 0x80, 0x80);
    apu_test_write(c.addr, c.value);
    EXPECT_EQ(apu_test_read_status() & 0x80, 0);
    apu_test_cycle();
    EXPECT_EQ(hw.irq_line, 0);
  }
}

TEST(ApuDmc, DisableStopsFetching) {
  apu_test_power_on(false);
  start_sample(0x0F, 0xFF);  // 4081 bytes
  g_fetches = 3;
  ASSERT_LE(apu_test_run_until(fetched_enough, 10000), 10000u);
  apu_test_write(0x4015, 0x00);
  EXPECT_EQ(apu_test_read_status() & 0x10, 0);
  const uint32_t before = apu_test_log.fetches;
  apu_test_run(20000);
  EXPECT_LE(apu_test_log.fetches, before + 1);  // at most one request already under way
  EXPECT_EQ(apu.dmc_bytes, 0);
}

TEST(ApuDmc, OutputLevelFollowsSampleBits) {
  // All-ones bytes raise the level by 2 per bit up to 126/127; all-zero bytes
  // lower it down to 0/1; $4011 sets it directly.
  struct Case {
    uint8_t start_level;
    uint8_t byte;
    uint8_t final_level;
  };
  for (const Case c : {Case{0, 0xFF, 126}, Case{1, 0xFF, 127}, Case{127, 0x00, 1}, Case{64, 0x00, 0}}) {
    SCOPED_TRACE(testing::Message() << int(c.start_level) << " " << int(c.byte));
    apu_test_power_on(false);
    for (int i = 0; i < 0x1000; i++) apu_test_memory[0xC000 + i] = c.byte;
    apu_test_write(0x4011, c.start_level);
    EXPECT_EQ(apu.dmc_level, c.start_level);
    start_sample(0x0F, 0x10);  // 257 bytes at the fastest rate
    apu_test_run(20 * 8 * 54);
    EXPECT_EQ(apu.dmc_level, c.final_level);
  }
  for (int i = 0; i < 0x1000; i++) apu_test_memory[0xC000 + i] = 0;
}

// Owed plain steps caught up at once leave the APU, and with audio on the
// mixer and its samples, exactly as that many steps one by one. A playing
// DMC's output-cycle ends that leave bits to play are plain (the catch-up
// moves the level, the shifter and the bit count), so the room reaches the
// one that takes the next byte. An idle DMC's reloads (no sample started)
// are folded in closed form: the room then runs to the frame counter's next
// event, through many of them.
TEST(ApuDmc, CatchUpMatchesStepByStep) {
  struct Case {
    uint8_t ctrl;     // $4010
    uint8_t len_reg;  // $4013
    uint8_t level;    // $4011: near either end the level stops at the limit
    bool play = true;  // false: the DMC stays idle
  };
  const Case cases[] = {{0x0E, 0x01, 64},        {0x4F, 0x00, 2},         {0x00, 0x01, 125},
                        {0x0E, 0x00, 126},       {0x0F, 0x00, 64, false}, {0x00, 0x00, 64, false},
                        {0x09, 0x00, 64, false}};
  const uint64_t closed_before = SpeedCounters::dmc_idle_closed;
  for (int i = 0; i < 0x1000; i++) apu_test_memory[0xC000 + i] = uint8_t(i * 37 + (i >> 3));
  const uint64_t folds_before = SpeedCounters::dmc_play_folds;
  static ApuState start, stepped;
  static int16_t ring_start[APU_RING_SIZE], ring_stepped[APU_RING_SIZE];
  size_t mix_size = 0;
  uint8_t* mix = apu_mixer_block(&mix_size);
  std::vector<uint8_t> mix_start(mix_size), mix_stepped(mix_size);
  int compared = 0;
  for (const Case& c : cases) {
    for (int audio = 0; audio < 2; audio++) {
      for (int at = 0; at < 24; at++) {
        SCOPED_TRACE(testing::Message() << "ctrl " << int(c.ctrl) << " audio " << audio << " at " << at);
        apu_test_power_on(false);
        apu_set_output_rate(audio ? 44100 : 0);
        // Slow pulse and noise timers: the mix is then worked out again
        // mostly for the DMC's own steps.
        apu_test_write(0x4003, 0x07);
        apu_test_write(0x4007, 0x07);
        apu_test_write(0x400E, 0x0F);
        apu_test_write(0x4011, c.level);
        if (c.play) {
          start_sample(c.ctrl, c.len_reg);
        } else {
          apu_test_write(0x4010, c.ctrl);
          apu_test_run(uint32_t(at * 37));  // the bit count at every place of its round
        }
        apu_test_run(uint32_t(at * 389 + 7));
        const uint32_t room = apu_plain_room();
        if (!room) continue;
        std::memcpy(&start, &apu, sizeof apu);
        std::memcpy(mix_start.data(), mix, mix_size);
        std::memcpy(ring_start, apu_sample_ring, sizeof ring_start);
        for (uint32_t k = 0; k < room; k++) apu_step();
        std::memcpy(&stepped, &apu, sizeof apu);
        std::memcpy(mix_stepped.data(), mix, mix_size);
        std::memcpy(ring_stepped, apu_sample_ring, sizeof ring_stepped);
        std::memcpy(&apu, &start, sizeof apu);
        std::memcpy(mix, mix_start.data(), mix_size);
        std::memcpy(apu_sample_ring, ring_start, sizeof ring_start);
        apu_owed = room;
        apu_settle_steps();
        EXPECT_EQ(std::memcmp(&apu, &stepped, sizeof apu), 0) << "room " << room;
        EXPECT_EQ(std::memcmp(mix, mix_stepped.data(), mix_size), 0) << "room " << room;
        EXPECT_EQ(std::memcmp(apu_sample_ring, ring_stepped, sizeof ring_stepped), 0) << "room " << room;
        ++compared;
      }
    }
  }
  apu_set_output_rate(0);
  for (int i = 0; i < 0x1000; i++) apu_test_memory[0xC000 + i] = 0;
  EXPECT_GT(compared, 100);
  EXPECT_GT(SpeedCounters::dmc_play_folds, folds_before);
  EXPECT_GT(SpeedCounters::dmc_idle_closed, closed_before);
}

}  // namespace
