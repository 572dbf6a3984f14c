/*
 * Checks the readers of scripted input: button lists, disk side names, and the text files that
 * schedule pad presses, resets, disk commands and Zapper aims by frame. The file tests hand a
 * reader a path, let it fill a schedule, and compare the steps and the text it printed. Disk
 * commands do not end up in the schedule but in an event list shared by the whole program, which
 * has to be cleared around each use. Output is captured around the reader calls, and checks that
 * can leave a test early stay outside the capture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "runner/schedule.h"
#include "tests/support/temp_folder.h"

namespace {

// fputs stops at the first NUL, so text with NUL bytes cannot be written this way; the test that
// needs them writes its own file.
std::string write_temp(const std::string& text) {
  std::string path = test_temp_file("sched");
  FILE* f = fopen(path.c_str(), "w");
  fputs(text.c_str(), f);
  fclose(f);
  return path;
}

// The rows fix the bits as A 0x80, B 0x40, select 0x20, start 0x10 and right 0x01, with the four
// directions together making 0x0F. Case does not matter, plus signs, spaces and tabs all separate
// words, and an unknown word is passed over without spoiling the rest: "select+B+bogus" is still
// 0x60.
TEST(Schedule, ButtonLists) {
  struct Case {
    const char* text;
    uint8_t bits;
  } cases[] = {
      {"", 0x00},
      {"A", 0x80},
      {"a+start", 0x90},
      {"RIGHT+A\n", 0x81},
      {"up down\tleft + right", 0x0F},
      {"select+B+bogus", 0x60},
      {"STARTX", 0x00},  // words must match whole
      {"A\r\nB", 0x80},  // the line ends at the line break
  };
  for (const auto& c : cases) EXPECT_EQ(host_parse_buttons(c.text), c.bits) << c.text;
}

// A disk number and a letter give (number - 1) * 2, plus 1 for B, so "9B" is 16 + 1 = 17. A letter
// alone means the first disk, and a number alone is the side itself, up to 255. Disks count from
// 1, which is why "0A" is refused while "0" is not.
TEST(Schedule, DiskSides) {
  struct Case {
    const char* text;
    int side;
  } cases[] = {
      {"1A", 0}, {"1b", 1}, {"2A", 2}, {"9B", 17}, {"A", 0}, {"b", 1}, {"0", 0}, {"255", 255},
      {"256", -1}, {"", -1}, {nullptr, -1}, {"1C", -1}, {"0A", -1}, {"3x", -1}, {"-1", -1},
  };
  // Streaming a null char pointer is not allowed, so the null row needs a text of its own.
  for (const auto& c : cases) EXPECT_EQ(host_parse_disk_side(c.text), c.side) << (c.text ? c.text : "(null)");
}

TEST(Schedule, InputFileStepsInFileOrder) {
  std::string path = write_temp(
      "# comment\n"
      "\n"
      "   \t\n"
      "120 2:A+START\n"
      "130 -\n"
      "5 RIGHT\n"
      "-3 4:B # a comment after the buttons\n"
      "200 RESET\n"
      "210 reset\n");
  InputSchedule s;
  // Nothing may fail between capturing and reading back standard output: a
  // capture left open aborts every later test of the program.
  testing::internal::CaptureStdout();
  const bool read = host_read_input_schedule(path.c_str(), &s);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(read) << out;
  // Fatal, because the lines below index the steps. Of the nine lines in the file the comment, the
  // empty line and the blank one give no step.
  ASSERT_EQ(s.steps.size(), 6u);
  EXPECT_EQ(s.steps[0].frame, 120);
  // Pads count from 1 in the file and from 0 in the step, so "2:" becomes 1. A line without a
  // prefix means the first pad.
  EXPECT_EQ(s.steps[0].pad, 1);
  EXPECT_EQ(s.steps[0].buttons, 0x90);
  EXPECT_EQ(s.steps[1].frame, 130);
  EXPECT_EQ(s.steps[1].pad, 0);
  // A lone "-" is a step that releases everything, not a line to skip.
  EXPECT_EQ(s.steps[1].buttons, 0x00);
  EXPECT_EQ(s.steps[2].frame, 5);  // not sorted
  EXPECT_EQ(s.steps[3].frame, -3);
  EXPECT_EQ(s.steps[3].pad, 3);
  // Only B may be set. The comment on this line contains the word "a", which would add 0x80 and
  // give 0xC0 if the text after "#" were parsed.
  EXPECT_EQ(s.steps[3].buttons, 0x40);
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(s.steps[i].reset, 0) << i;
  // A reset line presses the console's button and leaves every pad as it is.
  for (size_t i = 4; i < 6; i++) {
    // Both spellings, RESET and reset, must work.
    EXPECT_EQ(s.steps[i].reset, 1) << i;
    EXPECT_EQ(s.steps[i].pad, 0) << i;
    EXPECT_EQ(s.steps[i].buttons, 0) << i;
  }
  EXPECT_EQ(s.steps[5].frame, 210);
}

TEST(Schedule, InputFileMissingIsRefused) {
  InputSchedule s;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_read_input_schedule("/nonexistent/kes/input.txt", &s));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read /nonexistent/kes/input.txt\n");
}

TEST(Schedule, ZapperFiles) {
  struct Case {
    const char* text;
    bool ok;
    size_t steps;
  } cases[] = {
      {"0 10 20 1\n5 11 21 0 # aim\n\n# only a comment\n", true, 2},
      {"10 1 1 0\n10 2 2 1\n", true, 2},       // equal frames are in order
      {"10 1 1 0\n9 2 2 1\n", false, 0},       // frames go down
      {"0 1 1 2\n", false, 0},                 // trigger above 1
      {"0 1 1 1 7\n", false, 0},               // fifth field
      {"0 1 1\n", false, 0},                   // three fields
      {"-1 1 1 1\n", false, 0},                // negative frame
  };
  for (const auto& c : cases) {
    std::string path = write_temp(c.text);
    ZapperSchedule s;
    testing::internal::CaptureStderr();
    bool ok = host_read_zapper_schedule(path.c_str(), &s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok) << c.text;
    // A refused Zapper file leaves no steps at all, even when its first line was good, as in the
    // row whose frames go down. The input reader differs: it can fail with earlier steps still in
    // the schedule.
    EXPECT_EQ(s.steps.size(), c.steps) << c.text;
    if (!c.ok) {
      EXPECT_EQ(err, path + ": Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n");
    }
  }
}

// A line longer than the reader's buffer is refused, never cut into a
// second line that would be read as a step of its own.
TEST(Schedule, OverLongLinesAreRefused) {
  // The first line has 4 + 300 = 304 characters. Cut at the limit, its rest would count as another
  // line and "20 B" would no longer be the second one.
  std::string long_line = "10 A" + std::string(300, ' ') + "\n20 B\n";
  std::string in = write_temp(long_line);
  InputSchedule s;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_read_input_schedule(in.c_str(), &s));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), in + ":1: line longer than 254 characters\n");
  // The excess is all in a comment, and the line is refused all the same. The Zapper reader names
  // no line number, unlike the input reader.
  std::string z = write_temp("0 1 1 0 #" + std::string(300, 'x') + "\n");
  ZapperSchedule zs;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_read_zapper_schedule(z.c_str(), &zs));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), z + ": line longer than 254 characters\n");
  // Exactly 254 characters and a line break still fit; so does a last line without one.
  std::string fits = write_temp("10 A" + std::string(250, ' ') + "\n20 B");
  // Captured and thrown away, to keep the reader's summary out of the test log. The first line is
  // 4 + 250 = 254 characters.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(host_read_input_schedule(fits.c_str(), &s));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.steps.size(), 2u);
}

}  // namespace

namespace {

// Lines the readers refuse with a reason of their own rather than one that
// sends the player looking for the wrong fault, or a wrapped value.
TEST(Schedule, RefusalsSayWhatIsWrong) {
  struct Case {
    bool zapper;
    // A std::string built with an explicit length, since a plain literal would end at the NUL that
    // the row is about.
    std::string text;
    std::string reason;  // after "<path>"
  } cases[] = {
      {false, std::string("10 A\n20 B\0 START\n", 18), ":2: NUL byte in a line\n"},
      {true, std::string("0 1 1 0\n5 1\0 1 0\n", 17), ": NUL byte in a line\n"},
      {false, "99999999999999999999 A\n", ":1: frame number out of range: 99999999999999999999\n"},
      {false, "2147483648 A\n", ":1: frame number out of range: 2147483648\n"},
      {false, "-2147483649 A\n", ":1: frame number out of range: -2147483649\n"},
      {true, "99999999999999999999 1 1 1\n", ": Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n"},
  };
  for (const Case& c : cases) {
    // mkstemp fills in the X characters in place, so this must be a writable array. The file is
    // written with write() to carry NUL bytes, and the ASSERTs stand before the capture starts.
    char path[] = "/tmp/kes_sched_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.text.data(), c.text.size()), ssize_t(c.text.size()));
    close(fd);
    testing::internal::CaptureStderr();
    bool ok;
    size_t steps;
    if (c.zapper) {
      ZapperSchedule s;
      ok = host_read_zapper_schedule(path, &s);
      steps = s.steps.size();
    } else {
      InputSchedule s;
      ok = host_read_input_schedule(path, &s);
      steps = s.steps.size();
    }
    // An overlong frame number has its own message in the input reader, while the Zapper reader
    // answers with its general one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path + c.reason);
    EXPECT_FALSE(ok) << c.text;
    if (c.zapper) {
      EXPECT_EQ(steps, 0u);
    }
    unlink(path);
  }
  // The largest frame numbers that fit are taken.
  InputSchedule s;
  // One further in either direction, 2147483648 and -2147483649, is refused in the table above.
  // Between them the rows pin both ends of the 32-bit range.
  std::string edge = write_temp("2147483647 A\n-2147483648 B\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(host_read_input_schedule(edge.c_str(), &s));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].frame, INT32_MAX);
  EXPECT_EQ(s.steps[1].frame, INT32_MIN);
  unlink(edge.c_str());
}

// On Linux a folder can be opened for reading and only the read fails, so a reader that checks
// nothing but the open would take it for an empty file.
TEST(Schedule, FoldersAreRefusedNotReadAsEmpty) {
  char dir[] = "/tmp/kes_sched_dir_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  InputSchedule s;
  ZapperSchedule z;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_read_input_schedule(dir, &s));
  EXPECT_FALSE(host_read_zapper_schedule(dir, &z));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("cannot read ") + dir + ": not a file\n" +
                                                        "cannot read Zapper input " + dir + ": not a file\n");
  rmdir(dir);
}

}  // namespace

namespace {

// In the first row "12 A" is the one step and the other four lines are events. DISK_INSERT may
// leave out the side, DISK_SELECT must name one and DISK_ACTION takes none. In the last row the
// step before the bad line stays in the schedule.
TEST(Schedule, DiskLinesScheduleDiskEventsOrStopTheRead) {
  struct Case {
    const char* text;
    bool ok;
    int steps, events;
    const char* refused;  // the line number and the rest of the line named in the refusal
  } cases[] = {
      {"10 DISK_EJECT\n12 A\n20 DISK_INSERT 1B\n30 DISK_SELECT 2\n40 DISK_ACTION\n", true, 1, 4, nullptr},
      {"10 DISK_INSERT\n", true, 0, 1, nullptr},
      {"10 DISK_SELECT\n", false, 0, 0, "1: bad disk command: DISK_SELECT\n"},
      {"10 DISK_ACTION 1\n", false, 0, 0, "1: bad disk command: DISK_ACTION 1\n"},
      {"10 DISK_INSERT 3C\n", false, 0, 0, "1: bad disk command: DISK_INSERT 3C\n"},
      {"5 A\n10 DISK_SPIN\n", false, 1, 0, "2: bad disk command: DISK_SPIN\n"},
  };
  for (const Case& c : cases) {
    // The event list outlives the schedule, so without this the counts would add up from row to
    // row.
    fds_front_clear();
    const std::string path = write_temp(c.text);
    InputSchedule s;
    testing::internal::CaptureStdout();
    // Both streams are captured because success is reported on standard output and a refusal on
    // standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_read_input_schedule(path.c_str(), &s), c.ok) << c.text;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(int(s.steps.size()), c.steps) << c.text;
    EXPECT_EQ(int(fds_disk_event_count()), c.events) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, "input: " + std::to_string(c.steps) + " steps, " + std::to_string(c.events) +
                         " disk events from " + path + "\n");
    } else {
      EXPECT_EQ(err, path + ":" + c.refused) << c.text;
    }
  }
  // Keeps the last row's events away from later tests.
  fds_front_clear();
}

}  // namespace
