#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fds/fds_swap.h"

namespace {

// A drive the controller sees only through its callbacks.
struct FakeDrive {
  int32_t side = 0;
  uint32_t sides = 2;
  bool writing = false;
  bool spinning = false;
  const char* save = nullptr;
  std::vector<std::string> log;
};

FdsSwapCallbacks callbacks_for(FakeDrive* d) {
  FdsSwapCallbacks cb{};
  cb.user = d;
  cb.current_side = [](void* u) { return static_cast<FakeDrive*>(u)->side; };
  cb.side_count = [](void* u) { return static_cast<FakeDrive*>(u)->sides; };
  cb.eject = [](void* u) {
    FakeDrive* d = static_cast<FakeDrive*>(u);
    if (d->side < 0) return false;
    d->log.push_back("eject " + std::to_string(d->side));
    d->side = -1;
    return true;
  };
  cb.insert = [](void* u, int32_t side) {
    FakeDrive* d = static_cast<FakeDrive*>(u);
    if (d->side >= 0) return false;
    d->log.push_back("insert " + std::to_string(side));
    d->side = side;
    return true;
  };
  cb.spinning = [](void* u) { return static_cast<FakeDrive*>(u)->spinning; };
  cb.writing = [](void* u) { return static_cast<FakeDrive*>(u)->writing; };
  cb.save_text = [](void* u) { return static_cast<FakeDrive*>(u)->save; };
  return cb;
}

// Ticks frames [from, to) at 16 ms each; returns the log entries made.
std::vector<std::string> run(FdsSwapController* c, FakeDrive* d, int32_t from, int32_t to) {
  const size_t before = d->log.size();
  for (int32_t f = from; f < to; f++) fds_swap_tick(c, uint64_t(f) * 16, f);
  return std::vector<std::string>(d->log.begin() + long(before), d->log.end());
}

using Log = std::vector<std::string>;

TEST(FdsSwap, PeekThenSwapThenMoveTheTarget) {
  FakeDrive d;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  EXPECT_EQ(fds_swap_press(&c, 0, 0), FDS_ACTION_PEEK);
  EXPECT_TRUE(d.log.empty());
  EXPECT_EQ(fds_swap_press(&c, 1000, 10), FDS_ACTION_SWAP);
  EXPECT_EQ(d.log, Log{"eject 0"});
  EXPECT_EQ(c.target, 1);
  EXPECT_EQ(run(&c, &d, 11, 40), Log{}) << "the insert waits 30 frames";
  EXPECT_EQ(run(&c, &d, 40, 41), Log{"insert 1"});
  // Again; a third press before the insert moves the target on, wrapping
  // back to side 1's successor, and restarts the 30 frames.
  EXPECT_EQ(fds_swap_press(&c, 1200, 50), FDS_ACTION_SWAP);
  EXPECT_EQ(d.log.back(), "eject 1");
  EXPECT_EQ(c.target, 0);
  EXPECT_EQ(fds_swap_press(&c, 1300, 60), FDS_ACTION_NEXT);
  EXPECT_EQ(c.target, 1);
  EXPECT_EQ(run(&c, &d, 61, 90), Log{});
  EXPECT_EQ(run(&c, &d, 90, 91), Log{"insert 1"});
  EXPECT_EQ(c.presses, 4u);
  EXPECT_EQ(c.peeks, 1u);
  EXPECT_EQ(c.swaps, 2u);
  EXPECT_EQ(c.inserts, 2u);
}

TEST(FdsSwap, AThirdPressBeforeTheInsertMovesTheTargetBack) {
  FakeDrive d;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  fds_swap_press(&c, 0, 0);
  EXPECT_EQ(fds_swap_press(&c, 500, 5), FDS_ACTION_SWAP);
  EXPECT_EQ(fds_swap_press(&c, 900, 20), FDS_ACTION_NEXT);
  EXPECT_EQ(c.target, 0);
  EXPECT_EQ(run(&c, &d, 6, 50), Log{});
  EXPECT_EQ(run(&c, &d, 50, 51), Log{"insert 0"});
}

TEST(FdsSwap, ALapsedWindowOnlyShowsTheStatus) {
  FakeDrive d;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  EXPECT_EQ(fds_swap_press(&c, 0, 0), FDS_ACTION_PEEK);
  EXPECT_TRUE(fds_swap_status(&c, 2999, nullptr));
  EXPECT_FALSE(fds_swap_status(&c, 3000, nullptr));
  EXPECT_EQ(fds_swap_press(&c, 3000, 200), FDS_ACTION_PEEK);
  EXPECT_TRUE(d.log.empty());
}

TEST(FdsSwap, APressWithTheDriveEmptyInsertsTheSideAfterTheLastOne) {
  FakeDrive d;
  d.sides = 4;
  d.side = 2;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  run(&c, &d, 0, 1);
  d.side = -1;  // the player took the disk out
  fds_swap_press(&c, 0, 1);
  EXPECT_EQ(fds_swap_press(&c, 10, 2), FDS_ACTION_INSERT);
  EXPECT_EQ(c.target, 3);
  EXPECT_EQ(run(&c, &d, 3, 33), Log{"insert 3"});
}

TEST(FdsSwap, ASwapDuringAWriteWaitsForItToEnd) {
  FakeDrive d;
  d.writing = true;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  fds_swap_press(&c, 0, 0);
  EXPECT_EQ(fds_swap_press(&c, 10, 1), FDS_ACTION_SWAP);
  EXPECT_TRUE(d.log.empty());
  EXPECT_EQ(run(&c, &d, 2, 100), Log{}) << "nothing while the write goes on";
  FdsSwapStatus st;
  fds_swap_status(&c, 100 * 16, &st);
  EXPECT_TRUE(st.visible) << "a wait keeps the status up";
  d.writing = false;
  EXPECT_EQ(run(&c, &d, 100, 101), Log{"eject 0"});
  EXPECT_EQ(run(&c, &d, 101, 130), Log{});
  EXPECT_EQ(run(&c, &d, 130, 131), Log{"insert 1"});
}

TEST(FdsSwap, APlayerWhoInsertsFirstCancelsTheInsert) {
  FakeDrive d;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  fds_swap_press(&c, 0, 0);
  fds_swap_press(&c, 10, 1);
  d.side = 0;  // put back by hand
  EXPECT_EQ(run(&c, &d, 2, 60), Log{});
  EXPECT_EQ(c.target, -1);
  EXPECT_EQ(d.side, 0);
}

TEST(FdsSwap, ChoosingASide) {
  struct Case {
    const char* what;
    int32_t inserted;
    bool swapping;
    int32_t side;
    int action;
    int32_t target;
  } cases[] = {
      {"the side already in", 1, false, 1, FDS_ACTION_PEEK, -1},
      {"another side", 0, false, 1, FDS_ACTION_SWAP, 1},
      {"while a swap runs: the target moves", 0, true, 0, FDS_ACTION_NEXT, 0},
      {"drive empty", -1, false, 1, FDS_ACTION_INSERT, 1},
      {"past the sides", 0, false, 2, FDS_ACTION_NONE, -1},
      {"a negative side", 0, false, -1, FDS_ACTION_NONE, -1},
  };
  for (const Case& k : cases) {
    FakeDrive d;
    d.side = k.inserted;
    FdsSwapController c;
    const FdsSwapCallbacks cb = callbacks_for(&d);
    fds_swap_init(&c, &cb);
    if (k.swapping) fds_swap_start(&c, 0, 1);
    EXPECT_EQ(fds_swap_choose(&c, 5, 3, k.side), k.action) << k.what;
    EXPECT_EQ(c.target, k.target) << k.what;
  }
}

TEST(FdsSwap, NoSidesNoAction) {
  FakeDrive d;
  d.sides = 0;
  FdsSwapController c;
  const FdsSwapCallbacks cb = callbacks_for(&d);
  fds_swap_init(&c, &cb);
  EXPECT_EQ(fds_swap_press(&c, 0, 0), FDS_ACTION_NONE);
  EXPECT_EQ(fds_swap_next_side(&c, 0), -1);
  EXPECT_FALSE(fds_swap_status(&c, 0, nullptr));
  FdsSwapController bare;
  fds_swap_init(&bare, nullptr);
  EXPECT_EQ(fds_swap_press(&bare, 0, 0), FDS_ACTION_NONE);
}

TEST(FdsSwap, SideLabels) {
  const struct {
    int32_t side;
    const char* label;
  } cases[] = {{-1, "NO DISK"}, {0, "DISK 1 SIDE A"}, {3, "DISK 2 SIDE B"}, {4, "DISK 3 SIDE A"}};
  for (const auto& c : cases) {
    char buf[32];
    fds_side_label(buf, sizeof buf, c.side);
    EXPECT_STREQ(buf, c.label);
  }
}

TEST(FdsSwap, StatusTexts) {
  struct Case {
    const char* what;
    FdsSwapStatus s;
    const char* key;
    const char* title;
    const char* body;
  } cases[] = {
      {"motor on, two sides", {1, 0, 0, 0, -1, 1, 2, 1, nullptr}, "F1", "DISK 1 SIDE A",
       "MOTOR ON\nF1 AGAIN: DISK 1 SIDE B"},
      {"one side: reinsert", {1, 0, 0, 0, -1, 0, 1, 0, "SAVED"}, nullptr, "DISK 1 SIDE A",
       "MOTOR OFF\nSAVE: SAVED\nDISK AGAIN: REINSERT DISK 1 SIDE A"},
      {"swapping", {1, 1, 0, -1, 1, 0, 2, 0, nullptr}, "", "SWAPPING TO DISK 1 SIDE B",
       "DRIVE EMPTY\nDISK AGAIN: DISK 1 SIDE A"},
      {"waiting for a write", {1, 1, 1, 0, 1, 0, 2, 1, nullptr}, "TAB", "DISK 1 SIDE A",
       "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO DISK 1 SIDE B\nTAB AGAIN: DISK 1 SIDE A"},
      {"drive empty", {1, 0, 0, -1, -1, 0, 2, 0, nullptr}, "X", "DRIVE EMPTY",
       "NO DISK IN THE DRIVE\nX AGAIN: DISK 1 SIDE A"},
  };
  for (const Case& c : cases) {
    char title[64], body[256];
    fds_swap_status_text(&c.s, c.key, title, sizeof title, body, sizeof body);
    EXPECT_STREQ(title, c.title) << c.what;
    EXPECT_STREQ(body, c.body) << c.what;
  }
  // A small body buffer keeps what fits and stays terminated.
  char title[8], body[12];
  fds_swap_status_text(&cases[0].s, "F1", title, sizeof title, body, sizeof body);
  EXPECT_STREQ(title, "DISK 1 ");
  EXPECT_STREQ(body, "MOTOR ON\nF1");
}

// The font as a table of octal rows, read here on its own.
const char* const kFontTable =
    "0 75557 1 26227 2 71747 3 71717 4 55711 5 74717 6 74757 7 71111 8 75757 9 75717 "
    "A 25755 B 65656 C 34443 D 65556 E 74647 F 74644 G 34553 H 55755 I 72227 J 11152 "
    "K 55655 L 44447 M 57755 N 65555 O 25552 P 65644 Q 25563 R 65655 S 34216 T 72222 "
    "U 55557 V 55552 W 55775 X 55255 Y 55222 Z 71247 - 00700 . 00002 : 02020 / 11244 "
    "( 12221 ) 42224 = 07070 + 02720 ! 22202 ? 71302 , 00024 ' 22000";

TEST(FdsSwap, GlyphsDrawTheirRowsAndEveryCharacterAdvances) {
  std::istringstream in(kFontTable);
  std::string glyph, rows;
  int checked = 0;
  while (in >> glyph >> rows) {
    std::vector<uint32_t> px(8 * 7, 0);
    const char text[2] = {glyph[0], 0};
    EXPECT_EQ(fds_draw_text(px.data(), 8, 7, 1, 1, 1, 0x123456, text), 5);
    for (int r = 0; r < 5; r++)
      for (int col = 0; col < 3; col++) {
        const bool set = ((rows[size_t(r)] - '0') >> (2 - col)) & 1;
        EXPECT_EQ(px[size_t(1 + r) * 8 + size_t(1 + col)], set ? 0xFF123456u : 0u) << glyph << " row " << r;
      }
    checked++;
  }
  EXPECT_EQ(checked, 48);
  // Lower case reads as upper case; '_' is a gap of one character.
  std::vector<uint32_t> a(24 * 5, 0), b(24 * 5, 0);
  EXPECT_EQ(fds_draw_text(a.data(), 24, 5, 0, 0, 1, 0xFFFFFF, "a_b"), 12);
  fds_draw_text(b.data(), 24, 5, 0, 0, 1, 0xFFFFFF, "A B");
  EXPECT_EQ(a, b);
  // Scale 2 fills 2x2 squares; pixels off the frame are clipped.
  std::vector<uint32_t> s(4 * 4, 0);
  EXPECT_EQ(fds_draw_text(s.data(), 4, 4, -2, -4, 2, 0xFF, "8"), 6);
  EXPECT_EQ(s[0], 0xFF0000FFu);   // row 2, middle column of the 8
  EXPECT_EQ(s[2 * 4], 0u);        // row 3, middle column: clear
}

TEST(FdsSwap, StatusBoxGeometryAndColours) {
  const int w = 64, h = 40;
  std::vector<uint32_t> px(size_t(w) * h, 0xFF808080u);
  fds_draw_status_box(px.data(), w, h, "AB", "");
  // A title of 2 characters: box 15 wide, left (64 - 15) / 2 = 24, rows 6-18.
  const int left = 24, right = 24 + 15;
  for (int y = 0; y < h; y++) {
    const bool in_box = y >= 6 && y <= 18;
    EXPECT_EQ(px[size_t(y) * w + left] != 0xFF808080u, in_box) << "row " << y;
    EXPECT_EQ(px[size_t(y) * w + left - 1], 0xFF808080u) << "row " << y;
    EXPECT_EQ(px[size_t(y) * w + right], 0xFF808080u) << "row " << y;
  }
  EXPECT_EQ(px[6 * w + left], 0xFFFFD25Au);
  EXPECT_EQ(px[18 * w + right - 1], 0xFFFFD25Au);
  // A dimmed probe: (0x80 * 9 + 0x18 * 76) / 85 = 0x23; blue (0x80 * 9 + 0x20 * 76) / 85 = 0x2A.
  EXPECT_EQ(px[8 * w + left + 1], 0xFF23232Au);
  // The title's first glyph, 'A', top row 2 (middle column) at (left + 4, 10).
  EXPECT_EQ(px[10 * w + left + 5], 0xFFFFD25Au);
  EXPECT_EQ(px[10 * w + left + 4], 0xFF23232Au);
  // Nothing without lines.
  std::vector<uint32_t> clean(size_t(w) * h, 7);
  fds_draw_status_box(clean.data(), w, h, "", "");
  fds_draw_status_box(clean.data(), w, h, nullptr, nullptr);
  EXPECT_EQ(clean, std::vector<uint32_t>(size_t(w) * h, 7));
}

TEST(FdsSwap, TinyFramesAreLeftAlone) {
  // Frames too small for the box: no write lands outside them (checked by
  // the sanitizers), and a frame with no room for any row is untouched.
  for (int size : {1, 3, 6}) {
    std::vector<uint32_t> px(size_t(size) * size, 5);
    fds_draw_status_box(px.data(), size, size, "DISK 1 SIDE A", "MOTOR ON\nDISK AGAIN: DISK 1 SIDE B");
    EXPECT_EQ(px, std::vector<uint32_t>(size_t(size) * size, 5)) << size;
  }
  // Wide enough but short: only the rows that exist are drawn.
  std::vector<uint32_t> px(size_t(40) * 8, 5);
  fds_draw_status_box(px.data(), 40, 8, "A", "B\nC");
  EXPECT_EQ(px[6 * 40 + 20], 0xFFFFD25Au);
}

}  // namespace
