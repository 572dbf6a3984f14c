// The disk adapter's clocks caught up in one go against the clock one by
// one: from each setup of its timer, drive and sound unit, the room it
// reports holds no clock that does more than count (a catch-up of up to that
// many clocks leaves the adapter, the disk's write run and the event ring as
// the clocks one by one), and with audio on the catch-up brings the sound
// of each clock into the mix as the per-step mixer would take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/cart.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_sound.h"
#include "fds_support.h"

// The file's own names: a batch compiles it with its neighbours.
namespace fds_catch_up_test {

using namespace fdstest;

namespace {

struct DiskSetup {
  const char* name;
  uint32_t profile;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  uint32_t warm;       // clocks one by one after the writes
  uint32_t min_room;   // the room must be at least this (or the path is not taken)
};

// A rising wave, played at `pitch` with the volume envelope off (the
// modulator's envelope runs at its slowest: its steps bound the room).
std::vector<std::pair<uint16_t, uint8_t>> tone(uint16_t pitch) {
  std::vector<std::pair<uint16_t, uint8_t>> w = {{0x4023, 0x83}, {0x4089, 0x80}};
  for (int i = 0; i < 64; i++) w.push_back({uint16_t(0x4040 + i), uint8_t((i * 5) & 63)});
  w.insert(w.end(), {{0x4089, 0x01}, {0x4080, 0x9F}, {0x408A, 0xE8}, {0x4087, 0x80},
                     {0x4082, uint8_t(pitch)}, {0x4083, uint8_t(pitch >> 8)}});
  return w;
}

// The same with the modulator running over a table of every step code.
std::vector<std::pair<uint16_t, uint8_t>> modulated(uint16_t pitch, uint16_t mod_pitch, uint8_t gain) {
  std::vector<std::pair<uint16_t, uint8_t>> w = tone(pitch);
  for (int i = 0; i < 32; i++) w.push_back({0x4088, uint8_t((i * 3) & 7)});
  w.insert(w.end(), {{0x4084, uint8_t(0x80 | gain)}, {0x4085, 0x05}, {0x4086, uint8_t(mod_pitch)},
                     {0x4087, uint8_t((mod_pitch >> 8) & 15)}});
  return w;
}

template <class T>
std::vector<T> with(std::vector<T> a, std::initializer_list<T> more) {
  a.insert(a.end(), more);
  return a;
}

std::vector<DiskSetup> setups() {
  return {
      {"tone, motor off", 0, tone(0x380), 10, 1800},
      {"slow tone", 0, tone(0x011), 3, 1800},
      {"tone under modulation", 0, modulated(0x200, 0x123, 20), 7, 100000},
      {"fast modulation, both envelopes", 0,
       with(modulated(0x6A0, 0xF00, 10), {{0x4080, 0x02}, {0x4084, 0x41}}), 1, 2000},
      {"envelopes with a master speed of 1", 0,
       with(modulated(0x100, 0x080, 10), {{0x408A, 0x01}, {0x4080, 0x43}}), 0, 5},
      {"halted", 0, with(modulated(0x300, 0x200, 5), {{0x4083, 0x83}}), 4, 100000},
      {"wave writes on", 0, with(tone(0x300), {{0x4089, 0x80}}), 2, 1800},
      {"quirks: tone under modulation", 1, modulated(0x250, 0x0F0, 30), 5, 100000},
      {"quirks: wave writes on", 1, with(tone(0x300), {{0x4089, 0x80}}), 2, 1800},
      {"quirks: halted, wave writes on", 1, with(modulated(0x300, 0x111, 5), {{0x4083, 0x83}, {0x4089, 0x80}}), 3,
       100000},
      {"filtered output", 2, modulated(0x280, 0x0A0, 12), 9, 100000},
      {"timer counting", 0, with(tone(0x300), {{0x4020, 0x34}, {0x4021, 0x12}, {0x4022, 0x03}}), 6, 1800},
      {"timer counting once", 0, with(tone(0x300), {{0x4020, 0x00}, {0x4021, 0x03}, {0x4022, 0x02}}), 600, 160},
      {"motor on, between bytes", 0, with(tone(0x300), {{0x4025, 0x05}}), 3, 100},
      {"motor on, transfers held in reset", 0, with(tone(0x300), {{0x4025, 0x07}}), 3, 1800},
  };
}

struct Snapshot {
  FdsAdapterState adapter;
  FdsWriteRun run;
  uint64_t events;
};

Snapshot take() {
  Snapshot s;
  std::memcpy(&s.adapter, &cart.regs.fds, sizeof s.adapter);
  s.run = fds_disk.run;
  s.events = ring_count();
  return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(&a.adapter, &b.adapter, sizeof a.adapter) == 0 &&
         std::memcmp(&a.run, &b.run, sizeof a.run) == 0 && a.events == b.events;
}

// Loads the disk system, makes the setup's writes and its clocks one by one.
void prepare(const DiskSetup& s) {
  const std::vector<uint8_t> bios(8192, 0xEA);
  const std::vector<uint8_t> img = two_sides(true);
  FdsOptions o{};
  o.profile = s.profile;
  o.boot_side = 0;
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), &o));
  ring_reset();
  for (const auto& w : s.writes) fds_write(w.first, w.second);
  for (uint32_t i = 0; i < s.warm; i++) fds_clock();
}

const uint32_t kCounts[] = {1, 2, 3, 17, 108, 109, 110, 1000, 4096, 29780, 70000};

TEST(FdsCatchUp, RoomHoldsOnlyClocksThatCount) {
  for (const DiskSetup& s : setups()) {
    SCOPED_TRACE(s.name);
    prepare(s);
    const uint32_t room = fds_clock_room();
    EXPECT_GE(room, s.min_room);
    std::vector<uint32_t> counts;
    for (uint32_t c : kCounts) counts.push_back(std::min(c, room));
    for (uint32_t count : counts) {
      SCOPED_TRACE(count);
      prepare(s);
      for (uint32_t i = 0; i < count; i++) fds_clock();
      const Snapshot stepped = take();
      prepare(s);
      fds_clock_run(count);
      EXPECT_TRUE(same(take(), stepped));
    }
    // The clock after the room does more than count: a catch-up that took
    // it in would leave the adapter otherwise than the clocks one by one.
    if (room < CART_M2_ROOM_FREE) {
      prepare(s);
      for (uint32_t i = 0; i <= room; i++) fds_clock();
      const Snapshot stepped = take();
      prepare(s);
      fds_clock_run(room + 1);
      EXPECT_FALSE(same(take(), stepped)) << "room " << room;
    }
  }
}

// With audio on: the samples and the mixer's record after the catch-up, in
// pieces no longer than the mixer's record of samples ahead holds, against
// the clocks one by one, each followed by its step's mix.
TEST(FdsCatchUp, SoundBroughtInEqualsTheClocksOneByOne) {
  struct Mixed {
    std::vector<int16_t> samples;
    std::vector<uint8_t> mixer;
  };
  auto drain = [](Mixed* m) {
    int16_t buf[4096];
    int n;
    while ((n = apu_read_samples(buf, 4096)) > 0) m->samples.insert(m->samples.end(), buf, buf + n);
    m->mixer.assign(APU_MIXER_STATE_SIZE, 0);
    apu_mixer_state_write(m->mixer.data());
  };
  int tried = 0;
  for (const DiskSetup& s : setups()) {
    for (int rate : {44100, 1789773}) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(rate) + " Hz");
      prepare(s);
      const uint32_t room = fds_clock_room();
      for (uint32_t c : kCounts) {
        const uint32_t count = std::min(c, room);
        if (!count) continue;
        SCOPED_TRACE(count);
        Mixed one_by_one, caught_up;
        prepare(s);
        apu_set_output_rate(rate);
        apu_mixer_state_apply(nullptr);  // the filters at rest
        drain(&one_by_one);
        one_by_one = Mixed{};
        for (uint32_t i = 0; i < count; i++) {
          fds_clock();
          apu_mix_step();
        }
        drain(&one_by_one);
        const Snapshot stepped = take();

        prepare(s);
        apu_set_output_rate(rate);
        apu_mixer_state_apply(nullptr);
        apu_owe_expansion = 1;
        apu_mix_expansion_begin();
        for (uint32_t left = count; left;) {
          const uint32_t piece = std::min(left, apu_mix_expansion_room());
          ASSERT_GT(piece, 0u);
          fds_clock_run(piece);
          for (uint32_t i = 0; i < piece; i++) apu_mix_step();
          left -= piece;
        }
        apu_mix_expansion_end();
        apu_owe_expansion = 0;
        drain(&caught_up);
        EXPECT_TRUE(same(take(), stepped));
        EXPECT_EQ(caught_up.samples, one_by_one.samples);
        EXPECT_EQ(caught_up.mixer, one_by_one.mixer);
        ++tried;
      }
    }
  }
  apu_set_output_rate(0);
  EXPECT_GT(tried, 100);
}

}  // namespace

}  // namespace fds_catch_up_test
