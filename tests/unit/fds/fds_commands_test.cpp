#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/machine.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "fds_support.h"

using namespace fdstest;

namespace {

class FdsCommands : public testing::Test {
 protected:
  void SetUp() override { load(3, 0); }
  void TearDown() override {
    fds_front_clear();
    fds_unload();
  }
  void load(int sides, int32_t boot) {
    fds_front_clear();
    std::vector<std::vector<std::vector<uint8_t>>> s;
    for (int i = 0; i < sides; i++) s.push_back(side_blocks(uint8_t(i), {{uint8_t(i)}}));
    const std::vector<uint8_t> bios(8192, 0xEA);
    const std::vector<uint8_t> img = image(s, true);
    FdsOptions o;
    fds_default_options(&o);
    o.boot_side = boot;
    ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), &o));
  }
  // Runs the events of frames [from, to] and returns what they printed.
  static std::string run(long from, long to) {
    testing::internal::CaptureStdout();
    for (long f = from; f <= to; f++) fds_run_disk_events(f);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(FdsCommands, EventWordsAndSides) {
  struct Case {
    const char* word;
    const char* side;
    bool ok;
  } cases[] = {
      {"eject", "", true},        {"DISK_EJECT", nullptr, true}, {"insert", "2A", true}, {"DISK_INSERT", "", true},
      {"select", "1B", true},     {"select", "", false},         {"action", "", true},   {"DISK_ACTION", "1", false},
      {"Eject", "", false},       {"insert", "9Z", false},       {"insert", "256", false}, {"swap", "", false},
      {"eject", "2", true},
  };
  for (const Case& c : cases) {
    const size_t before = fds_disk_event_count();
    EXPECT_EQ(fds_schedule_disk_event(10, c.word, c.side), c.ok) << c.word << " " << (c.side ? c.side : "");
    EXPECT_EQ(fds_disk_event_count() - before, c.ok ? 1u : 0u) << c.word;
  }
}

TEST_F(FdsCommands, ScheduledEventsRunInFrameOrderAndPrintTheirLines) {
  struct Case {
    const char* what;
    int32_t boot;
    std::vector<std::vector<const char*>> events;  // frame, word, side
    const char* printed;
    int32_t inserted;
  } cases[] = {
      {"select then insert without a side", -1, {{"120", "select", "2A"}, {"121", "insert", ""}},
       "[dud disk] f=120 select side 2\n[dud disk] f=121 insert side 2\n", 2},
      {"two events of one frame keep their order", 0, {{"5", "insert", "1B"}, {"5", "eject", ""}, {"5", "insert", "1B"}},
       "[dud disk] f=5 insert side 1 (refused: drive not empty or no such side)\n[dud disk] f=5 eject\n"
       "[dud disk] f=5 insert side 1\n",
       1},
      {"an insert with no side before any command inserts side 0", -1, {{"3", "insert", ""}},
       "[dud disk] f=3 insert side 0\n", 0},
      {"an eject of an empty drive", -1, {{"4", "eject", ""}}, "[dud disk] f=4 eject (drive already empty)\n", -1},
      {"a select with a side in, and past the sides", 0, {{"6", "select", "1"}, {"7", "eject", ""}, {"8", "select", "3"}},
       "[dud disk] f=6 select side 1 (refused: drive not empty or no such side)\n[dud disk] f=7 eject\n"
       "[dud disk] f=8 select side 3 (refused: drive not empty or no such side)\n",
       -1},
      {"an eject remembers the side for the next insert", 0, {{"9", "eject", ""}, {"10", "insert", ""}},
       "[dud disk] f=9 eject\n[dud disk] f=10 insert side 0\n", 0},
  };
  for (const Case& c : cases) {
    load(3, c.boot);
    for (const auto& e : c.events) ASSERT_TRUE(fds_schedule_disk_event(atoi(e[0]), e[1], e[2])) << c.what;
    EXPECT_EQ(run(0, 200), c.printed) << c.what;
    EXPECT_EQ(fds_inserted_side(), c.inserted) << c.what;
  }
}

TEST_F(FdsCommands, LaterFramesAddedFirstStillRunInOrder) {
  load(3, 0);
  ASSERT_TRUE(fds_schedule_disk_event(30, "insert", "1B"));
  ASSERT_TRUE(fds_schedule_disk_event(20, "eject", ""));
  EXPECT_EQ(run(0, 25), "[dud disk] f=20 eject\n");
  EXPECT_EQ(run(26, 40), "[dud disk] f=30 insert side 1\n");
  // A loaded state passes over the events before its frame.
  ASSERT_TRUE(fds_schedule_disk_event(50, "eject", ""));
  ASSERT_TRUE(fds_schedule_disk_event(60, "insert", "2A"));
  fds_skip_disk_events_before(55);
  EXPECT_EQ(run(41, 70), "[dud disk] f=60 insert side 2 (refused: drive not empty or no such side)\n");
}

TEST_F(FdsCommands, ImmediateOperationsAndTheDiskKey) {
  load(2, 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(fds_disk_eject(7));
  EXPECT_FALSE(fds_disk_eject(8));
  EXPECT_FALSE(fds_disk_insert(9, 2));
  EXPECT_TRUE(fds_disk_insert(9, 1));
  EXPECT_EQ(fds_last_side(), 1);
  EXPECT_EQ(fds_disk_press(0, 10), FDS_ACTION_PEEK);
  EXPECT_EQ(fds_disk_press(100, 11), FDS_ACTION_SWAP);
  for (long f = 12; f <= 41; f++) fds_disk_tick(fds_frame_ms(f), f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[dud disk] f=7 eject side 0\n[dud disk] f=9 insert side 1\n"
            "[dud disk] f=10 disk action: peek (side 1, target -1)\n"
            "[dud disk] f=11 eject side 1 (disk action)\n"
            "[dud disk] f=11 disk action: swap (side -1, target 0)\n"
            "[dud disk] f=41 insert side 0 (disk action)\n");
  EXPECT_EQ(fds_inserted_side(), 0);
  // A scheduled action is a press at the frame's time: frame 300 is past
  // the status window the insert at frame 41 opened.
  ASSERT_TRUE(fds_schedule_disk_event(300, "action", ""));
  EXPECT_EQ(run(300, 300), "[dud disk] f=300 disk action: peek (side 0, target -1)\n");
}

TEST_F(FdsCommands, TheStatusBoxIsDrawnWhileTheKeysStatusShows) {
  load(2, 0);
  std::vector<uint32_t> px(256 * 240, 0xFF000000u);
  EXPECT_FALSE(fds_draw_disk_status(px.data(), 256, 240, 0)) << "nothing pressed yet";
  EXPECT_EQ(px[6 * 256 + 128], 0xFF000000u);
  testing::internal::CaptureStdout();
  fds_disk_press(1000, 60);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fds_draw_disk_status(px.data(), 256, 240, 1500));
  EXPECT_EQ(px[6 * 256 + 128], 0xFFFFD25Au) << "the top bar";
  EXPECT_FALSE(fds_draw_disk_status(px.data(), 256, 240, 4000)) << "the status window has run out";
  fds_unload();
  EXPECT_FALSE(fds_draw_disk_status(px.data(), 256, 240, 1500)) << "no disk";
}

TEST_F(FdsCommands, TheHostSectionRoundTripsAndRefusesWhatItCannotHaveWritten) {
  load(2, 0);
  fds_disk_press(0, 1);
  fds_disk_press(10, 2);  // side 0 out, side 1 due at frame 32
  testing::internal::CaptureStdout();
  fds_run_disk_events(0);
  testing::internal::GetCapturedStdout();
  frame_counter = 77;
  uint8_t saved[FDS_HOST_STATE_SIZE + 8];
  EXPECT_EQ(fds_host_state_save(nullptr, 0), FDS_HOST_STATE_SIZE);
  ASSERT_EQ(fds_host_state_save(saved, sizeof saved), FDS_HOST_STATE_SIZE);
  const uint8_t head[16] = {1, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(saved, head, 16), 0);
  EXPECT_EQ(saved[16], 32);   // insert due
  EXPECT_EQ(saved[24], 1);    // target
  EXPECT_EQ(saved[28], 0);    // last side
  struct Case {
    const char* what;
    size_t size;
    size_t at;
    uint8_t value;
    bool ok;
  } cases[] = {
      {"as written", 40, 0, 1, true},
      {"39 bytes", 39, 0, 1, false},
      {"41 bytes", 41, 0, 1, false},
      {"version 2", 40, 0, 2, false},
      {"a negative frame", 40, 15, 0x80, false},
      {"a target past the sides", 40, 24, 2, false},
      {"a last side past the sides", 40, 28, 5, false},
      {"a waiting flag of 2", 40, 32, 2, false},
      {"a stray byte in the zeros", 40, 39, 1, false},
      {"a remembered side past the sides", 40, 4, 2, false},
  };
  for (const Case& c : cases) {
    uint8_t copy[48];
    memcpy(copy, saved, sizeof copy);
    copy[c.at] = c.value;
    EXPECT_EQ(fds_host_state_load(copy, c.size, 0), c.ok) << c.what;
  }
  // Applying restores the controller and names the frame to continue from.
  fds_front_clear();
  EXPECT_EQ(fds_host_loaded_frame(), -1);
  ASSERT_TRUE(fds_host_state_load(saved, FDS_HOST_STATE_SIZE, 1));
  EXPECT_EQ(fds_host_loaded_frame(), 77);
  EXPECT_EQ(fds_swap_controller()->target, 1);
  EXPECT_EQ(fds_swap_controller()->insert_frame, 32);
}

TEST_F(FdsCommands, WindowInputReplaysPadStepsAndDiskEvents) {
  load(2, 0);
  uint8_t pads[4] = {9, 9, 9, 9};
  EXPECT_FALSE(fds_window_input_frame(0, pads, 4)) << "no file loaded";
  // A reset step presses the console's button once and leaves the pads.
  const FdsPadStep steps[] = {{0, 0, 0x80, 0}, {1, 0, 0, 1}, {2, 1, 0x10, 0}, {2, 0, 0x00, 0}, {5, 3, 0x01, 0}};
  fds_window_input_load(steps, 5);
  ASSERT_TRUE(fds_schedule_disk_event(3, "DISK_EJECT", ""));
  struct Frame {
    long frame;
    uint8_t pads[4];
    int32_t inserted;
    bool reset;
  } frames[] = {{0, {0x80, 0, 0, 0}, 0, false}, {1, {0x80, 0, 0, 0}, 0, true}, {2, {0, 0x10, 0, 0}, 0, false},
                {3, {0, 0x10, 0, 0}, -1, false}, {6, {0, 0x10, 0, 0x01}, -1, false}};
  testing::internal::CaptureStdout();
  for (const Frame& f : frames) {
    uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    bool reset = !f.reset;
    EXPECT_TRUE(fds_window_input_frame(f.frame, got, 4, &reset));
    EXPECT_EQ(memcmp(got, f.pads, 4), 0) << f.frame;
    EXPECT_EQ(fds_inserted_side(), f.inserted) << f.frame;
    EXPECT_EQ(reset, f.reset) << f.frame;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[dud disk] f=3 eject\n");
  // A short caller buffer gets only what fits.
  uint8_t two[3] = {0xEE, 0xEE, 0xEE};
  fds_window_input_frame(7, two, 2);
  EXPECT_EQ(two[2], 0xEE);
}

TEST_F(FdsCommands, TheSettingsSourceOfAnAxis) {
  load(2, 0);
  fds_hle_clear_options();
  fds_hle_options.disk_program = 1;
  struct Case {
    int axis, value;
    int8_t auto_swap, fast_load;
  } cases[] = {{1, 1, -1, 1}, {1, 0x80, -1, -1}, {0, 7, 1, -1}, {0, 0, 0, -1}, {2, 1, 0, -1}, {-1, 1, 0, -1}};
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    fds_hle_set_setting(c.axis, c.value);
    EXPECT_EQ(fds_hle_options.settings.auto_swap, c.auto_swap) << c.axis << " " << c.value;
    EXPECT_EQ(fds_hle_options.settings.fast_load, c.fast_load) << c.axis << " " << c.value;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fds hle: auto-swap off (default), fast-load on (settings)\n"), std::string::npos) << out;
  EXPECT_TRUE(fds_hle.fast_load == 0);
  fds_hle_clear_options();
  fds_hle_configure(false, false, 0, 0);
}

}  // namespace
