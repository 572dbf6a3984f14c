// The view compiler: capture logs in, RAM views out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/nativegen/nativegen.h"

namespace {

uint32_t fnv1a(const std::vector<uint8_t>& b) {
  uint32_t h = 0x811C9DC5u;
  for (uint8_t x : b) h = (h ^ x) * 16777619u;
  return h;
}

std::string hex(const std::vector<uint8_t>& b) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) s += d[x >> 4], s += d[x & 15];
  return s;
}

// Chunk $0000-$03FF with two routines: $0300 loops and calls $0320, which
// patches its own operand. $0340 holds a jam opcode.
std::vector<uint8_t> chunk0() {
  std::vector<uint8_t> m(NATIVEGEN_SNAPSHOT_BYTES, 0);
  const uint8_t a[] = {0xA2, 0x03, 0xCA, 0xD0, 0xFD, 0x20, 0x20, 0x03, 0x60};
  const uint8_t b[] = {0xA9, 0x01, 0x8D, 0x21, 0x03, 0x60};
  std::copy(a, a + sizeof a, m.begin() + 0x300);
  std::copy(b, b + sizeof b, m.begin() + 0x320);
  m[0x340] = 0x02;
  return m;
}

std::string code(const char* base, const char* pcs, const std::vector<uint8_t>& m) {
  return std::string("code ") + base + " 00000000 5 " + pcs + "\ndata " + hex(m) + "\n";
}

std::vector<uint16_t> starts(const NativegenView& v) { return v.starts; }

TEST(NativegenViews, RoutinesFollowedFromThePcsBecomeOneViewEach) {
  const std::vector<uint8_t> m = chunk0();
  NativegenCapture c;
  nativegen_read_capture_log("# header\r\ninsn 0300 A203 5\r\n" + code("0000", "0300,0340,0400", m), &c);
  ASSERT_EQ(c.snapshots.size(), 1u);
  EXPECT_EQ(c.snapshots[0].image_id, fnv1a(m));
  EXPECT_EQ(c.snapshots[0].pcs, (std::vector<uint16_t>{0x0300, 0x0340}));  // $0400 is another chunk
  const std::vector<NativegenView> v = nativegen_compile_views(c);
  ASSERT_EQ(v.size(), 2u);
  // The caller: fall-through and the loop's branch; the callee is its own view.
  EXPECT_EQ(starts(v[0]), (std::vector<uint16_t>{0x0300, 0x0302, 0x0303, 0x0305, 0x0308}));
  ASSERT_EQ(v[0].runs.size(), 1u);
  EXPECT_EQ(v[0].runs[0].address, 0x0300);
  EXPECT_EQ(v[0].runs[0].length, 9);
  EXPECT_EQ(v[0].expected, std::vector<uint8_t>(m.begin() + 0x300, m.begin() + 0x309));
  EXPECT_EQ(starts(v[1]), (std::vector<uint16_t>{0x0320, 0x0322, 0x0325}));
  EXPECT_EQ(v[1].expected, std::vector<uint8_t>(m.begin() + 0x320, m.begin() + 0x326));
  EXPECT_EQ(v[1].image_id, fnv1a(m));
  EXPECT_NE(v[0].hash, v[1].hash);
}

TEST(NativegenViews, VolatileBytesStayOut) {
  const std::vector<uint8_t> m = chunk0();
  const uint32_t image = fnv1a(m);
  char own[64], other[64], unknown[64];
  snprintf(own, sizeof own, "volatile 0321 05 %08X 3\n", image);
  std::vector<uint8_t> m2 = m;
  m2[0x200] = 1;  // a second snapshot of the same chunk, another image
  snprintf(other, sizeof other, "volatile 0321 05 %08X 3\n", fnv1a(m2));
  snprintf(unknown, sizeof unknown, "volatile 0321 05 %08X 3\n", 0x12345678u);
  struct Case {
    const char* what;
    std::string text;
    bool operand_covered;
  } cases[] = {
      {"no volatile line", code("0000", "0300,0322", m), true},
      {"this image's store", code("0000", "0300,0322", m) + own, false},
      {"an image no snapshot has", code("0000", "0300,0322", m) + unknown, false},
      {"another snapshot's store", code("0000", "0300,0322", m) + code("0000", "0200", m2) + other, true},
  };
  for (const Case& k : cases) {
    NativegenCapture c;
    nativegen_read_capture_log(k.text, &c);
    bool covered = false, callee_tail = false;
    for (const NativegenView& v : nativegen_compile_views(c)) {
      if (v.image_id != image) continue;
      for (const NativegenViewRun& r : v.runs) covered |= r.address <= 0x0321 && 0x0321 < r.address + r.length;
      for (uint16_t s : v.starts) callee_tail |= s == 0x0322;
    }
    EXPECT_EQ(covered, k.operand_covered) << k.what;
    EXPECT_TRUE(callee_tail) << k.what;  // the instructions around it stay compiled
  }
}

TEST(NativegenViews, ReaderSkipsWhatIsNotARecord) {
  const std::vector<uint8_t> m = chunk0();
  struct Case {
    const char* what;
    std::string text;
    size_t snapshots;
  } cases[] = {
      {"two snapshots", code("0000", "0300", m) + code("0400", "0400", m), 2},
      {"base not a chunk start", code("0300", "0300", m), 0},
      {"no PC in the chunk", code("0000", "0400,XYZ", m), 0},
      {"short data line", "code 0000 0 1 0300\ndata 00\n" + code("0000", "0300", m), 1},
      {"code without its data line", "code 0000 0 1 0300\n" + code("0400", "0400", m), 1},
      {"disk RAM chunk", code("6000", "6300", m), 1},
      {"bad hex in data", "code 0000 0 1 0300\ndata " + std::string(2052, 'G') + "\n", 0},
  };
  for (const Case& k : cases) {
    NativegenCapture c;
    nativegen_read_capture_log(k.text, &c);
    EXPECT_EQ(c.snapshots.size(), k.snapshots) << k.what;
  }
}

TEST(NativegenViews, IdenticalViewsFromTwoSnapshotsAreKeptOnce) {
  const std::vector<uint8_t> m = chunk0();
  std::vector<uint8_t> m2 = m;
  m2[0x100] = 7;  // differs outside the code
  NativegenCapture c;
  nativegen_read_capture_log(code("0000", "0300", m) + code("0000", "0300", m2), &c);
  EXPECT_EQ(nativegen_compile_views(c).size(), 2u);
}

TEST(NativegenViews, TomlNamesCaptureLogs) {
  EXPECT_EQ(nativegen_parse_toml("[game]\ncycle_capture_file = \"a.capture\"\n", "dir/game.toml").capture_logs,
            (std::vector<std::string>{"dir/a.capture"}));
  EXPECT_EQ(nativegen_parse_toml("[game]\ncycle_capture_file = [\"/x.capture\", \"b\"]\n", "g.toml").capture_logs,
            (std::vector<std::string>{"/x.capture", "b"}));
  EXPECT_THROW(nativegen_parse_toml("[game]\ncycle_capture_file = 5\n", "g.toml"), NativegenError);
}

}  // namespace
