#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ring.h"
#include "exec/capture_log.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_all(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string temp_path() {
  return test_temp_dir("capture") + "/capture.log";  // the writer must cope with no old file
}

class CaptureLog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cart_load_spec({.mapper = 0, .prg_kb = 32, .chr_kb = 8}));
    memset(hw.ram, 0, sizeof hw.ram);
    ram_view_stats = RamViewStats{};
    capture_free();
    capture_enable();
  }
  void TearDown() override {
    capture_free();
    cart.is_fds = 0;
  }
  void poke(uint16_t at, std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) hw.ram[at++ & 0x7FF] = b;
  }
  static const CaptureSlot& slot(uint16_t address) {
    uint32_t p = 0;
    EXPECT_TRUE(capture_position(address, &p));
    return capture_slots[p];
  }
  static bool started(const CaptureSnapshot& s, uint32_t offset) { return s.starts[offset / 8] & (1u << (offset & 7)); }
};

TEST_F(CaptureLog, PositionsOfCartridgeAndDiskBoards) {
  struct Case {
    uint8_t fds;
    uint16_t address;
    bool has;
    uint32_t position;
  } cases[] = {
      {0, 0x0000, true, 0},      {0, 0x07FF, true, 0x7FF}, {0, 0x0800, false, 0}, {0, 0x1FFF, false, 0},
      {0, 0x6000, false, 0},     {0, 0x8000, false, 0},    {1, 0x0300, true, 0x300}, {1, 0x6000, true, 2048},
      {1, 0xDFFF, true, 0x87FF}, {1, 0xE000, false, 0},    {1, 0x5FFF, false, 0},
  };
  for (const Case& c : cases) {
    cart.is_fds = c.fds;
    uint32_t p = 12345;
    EXPECT_EQ(capture_position(c.address, &p), c.has) << std::hex << c.address << " fds " << int(c.fds);
    if (c.has) {
      EXPECT_EQ(p, c.position) << std::hex << c.address;
      EXPECT_EQ(capture_position_address(p), c.address);
    }
  }
  EXPECT_EQ(capture_chunk_base(0), 0x0000);
  EXPECT_EQ(capture_chunk_base(1), 0x0400);
  EXPECT_EQ(capture_chunk_base(2), 0x6000);
  EXPECT_EQ(capture_chunk_base(33), 0xDC00);
}

TEST_F(CaptureLog, InstructionLengths) {
  struct Case {
    uint8_t op, len;
  } cases[] = {
      {0x00, 2}, {0x20, 3}, {0x40, 1}, {0x60, 1}, {0x10, 2}, {0xA0, 2}, {0xA9, 2}, {0xAD, 3}, {0xB9, 3},
      {0xBD, 3}, {0x91, 2}, {0xB5, 2}, {0xEA, 1}, {0x0A, 1}, {0x1A, 1}, {0x02, 1}, {0x92, 1}, {0xF2, 1},
      {0x82, 2}, {0xA2, 2}, {0x0C, 3}, {0x6C, 3}, {0x9E, 3}, {0xEB, 2}, {0xBB, 3}, {0xA7, 2}, {0x80, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_insn_length(c.op), c.len) << std::hex << int(c.op);
}

TEST_F(CaptureLog, VariantsCountAndSaturate) {
  const uint8_t lda5[3] = {0xA9, 0x05, 0};
  const uint8_t lda6[3] = {0xA9, 0x06, 0};
  capture_insn_variant(0x300, lda5, 2, 1);
  capture_insn_variant(0x300, lda5, 2, 2);
  capture_insn_variant(0x300, lda6, 2, 1);
  capture_insn_variant(0x300, lda5, 1, 1);  // same first byte, other length: its own variant
  const CaptureSlot& s = capture_slots[0x300];
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s.capacity, 4);
  EXPECT_EQ(s.variants[0].count, 3u);
  EXPECT_EQ(s.variants[1].bytes[1], 0x06);
  EXPECT_EQ(s.variants[2].length, 1);
  capture_insn_variant(0x300, lda6, 2, 0xFFFFFFF0u);
  capture_insn_variant(0x300, lda6, 2, 0x20);
  EXPECT_EQ(s.variants[1].count, 0xFFFFFFFFu);
  EXPECT_EQ(capture_dropped, 0u);
}

TEST_F(CaptureLog, VariantLimitPerPosition) {
  // Fill one position up to one below the limit without 32767 searches.
  CaptureSlot& s = capture_slots[0x10];
  s.variants = static_cast<CaptureInsnVariant*>(malloc(CAPTURE_MAX_VARIANTS * sizeof(CaptureInsnVariant)));
  s.capacity = uint16_t(CAPTURE_MAX_VARIANTS);
  for (uint32_t i = 0; i + 1 < CAPTURE_MAX_VARIANTS; i++)
    s.variants[i] = CaptureInsnVariant{3, {0xAD, uint8_t(i), uint8_t(i >> 8)}, 1};
  s.count = uint16_t(CAPTURE_MAX_VARIANTS - 1);
  const uint8_t last[3] = {0xAD, 0xFF, 0xFF};
  const uint8_t beyond[3] = {0xAE, 0x00, 0x00};
  capture_insn_variant(0x10, last, 3, 1);
  EXPECT_EQ(s.count, CAPTURE_MAX_VARIANTS);
  EXPECT_EQ(capture_dropped, 0u);
  capture_insn_variant(0x10, beyond, 3, 1);
  EXPECT_EQ(s.count, CAPTURE_MAX_VARIANTS);
  EXPECT_EQ(capture_dropped, 1u);
  capture_insn_variant(0x10, last, 3, 1);  // a known variant is still counted
  EXPECT_EQ(s.variants[CAPTURE_MAX_VARIANTS - 1].count, 2u);
  EXPECT_EQ(capture_dropped, 1u);
}

TEST_F(CaptureLog, RamInstructionRecordsVariantAndSnapshot) {
  poke(0x0300, {0xBD, 0x05, 0x03});  // LDA $0305,X
  uint64_t events = ring_kind_total(RING_RAM_INTERP);
  capture_ram_insn(0x0300);
  capture_ram_insn(0x0300);
  EXPECT_EQ(ram_view_stats.ram_insns_interpreted, 2u);
  EXPECT_EQ(ring_kind_total(RING_RAM_INTERP), events + 2);
  const CaptureSlot& s = slot(0x0300);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.variants[0].length, 3);
  EXPECT_EQ(s.variants[0].bytes[2], 0x03);
  EXPECT_EQ(s.variants[0].count, 2u);
  const CaptureChunk& c = capture_chunks[0];
  ASSERT_EQ(c.count, 1u);
  EXPECT_EQ(c.snapshots[0].count, 2u);
  EXPECT_TRUE(started(c.snapshots[0], 0x300));
  EXPECT_FALSE(started(c.snapshots[0], 0x301));
  EXPECT_EQ(c.snapshots[0].bytes[0x301], 0x05);
}

// Every one of these is counted and logged as a ring event, but none has a
// place in the tables.
TEST_F(CaptureLog, UncapturedAddressesAreOnlyCounted) {
  for (uint16_t pc : {0x0100, 0x01FF, 0x0900, 0x6000}) {
    uint64_t events = ring_kind_total(RING_RAM_INTERP);
    uint64_t before = ram_view_stats.ram_insns_interpreted;
    capture_ram_insn(pc);
    EXPECT_EQ(ram_view_stats.ram_insns_interpreted, before + 1) << std::hex << pc;
    EXPECT_EQ(ring_kind_total(RING_RAM_INTERP), events + 1) << std::hex << pc;
  }
  for (uint32_t p = 0; p < CAPTURE_POSITIONS; p++) ASSERT_EQ(capture_slots[p].count, 0) << p;
  for (const CaptureChunk& c : capture_chunks) EXPECT_EQ(c.count, 0u);
  // With the log off the counter still runs.
  capture_free();
  capture_ram_insn(0x0300);
  EXPECT_EQ(ram_view_stats.ram_insns_interpreted, 5u);
}

TEST_F(CaptureLog, ChangingOperandKeepsOneSnapshotChangingCodeAddsOne) {
  poke(0x0300, {0xA9, 0x01});  // LDA #1, its operand rewritten by the game
  poke(0x0310, {0xA9, 0x01});  // LDA #1, later rewritten into LDX #1
  capture_ram_insn(0x0300);
  poke(0x0301, {0x02});
  capture_ram_insn(0x0300);
  poke(0x0301, {0x03});
  capture_ram_insn(0x0300);
  EXPECT_EQ(slot(0x0300).count, 3);
  ASSERT_EQ(capture_chunks[0].count, 1u);
  EXPECT_EQ(capture_chunks[0].snapshots[0].count, 3u);

  capture_ram_insn(0x0310);  // found in the first snapshot
  poke(0x0310, {0xA2});  // a changed opcode is changed code
  capture_ram_insn(0x0310);
  ASSERT_EQ(capture_chunks[0].count, 2u);
  EXPECT_EQ(capture_chunks[0].snapshots[1].bytes[0x310], 0xA2);
  EXPECT_EQ(capture_chunks[0].snapshots[0].count, 4u);
  EXPECT_EQ(capture_chunks[0].snapshots[1].count, 1u);
}

TEST_F(CaptureLog, SnapshotsAreMatchedNewestFirst) {
  poke(0x0300, {0xEA, 0xEA});
  capture_ram_insn(0x0300);
  poke(0x0300, {0xE8});  // INX: no snapshot has it
  capture_ram_insn(0x0300);
  capture_ram_insn(0x0301);  // NOP at $0301 is in both snapshots
  const CaptureChunk& c = capture_chunks[0];
  ASSERT_EQ(c.count, 2u);
  EXPECT_EQ(c.snapshots[0].count, 1u);
  EXPECT_EQ(c.snapshots[1].count, 2u);
  EXPECT_TRUE(started(c.snapshots[1], 0x301));
  EXPECT_FALSE(started(c.snapshots[0], 0x301));
}

TEST_F(CaptureLog, SnapshotLimitDropsAndIsReported) {
  std::vector<uint8_t> image(CAPTURE_SNAPSHOT_BYTES, 0);
  for (uint32_t i = 0; i <= CAPTURE_MAX_SNAPSHOTS; i++) {
    image[0x20] = 0xAD;
    image[0x21] = uint8_t(i);
    image[0x22] = uint8_t(i >> 8);
    capture_chunk_snapshot(1, 0x0420, image.data(), image.data() + 0x20, 3, 1);
  }
  EXPECT_EQ(capture_chunks[1].count, CAPTURE_MAX_SNAPSHOTS);
  EXPECT_EQ(capture_dropped, 1u);
  EXPECT_EQ(capture_chunks[1].snapshots[255].bytes[0x21], 0xFF);
  // The dropped one was not folded into any other snapshot.
  for (uint32_t i = 0; i < CAPTURE_MAX_SNAPSHOTS; i++) ASSERT_EQ(capture_chunks[1].snapshots[i].count, 1u);
  std::string path = temp_path();
  ASSERT_EQ(capture_write_log(path.c_str(), "g"), 0);
  std::string text = read_all(path);
  EXPECT_NE(text.find("code 0400 "), std::string::npos);
  const std::string tail = "\n# 1 captures dropped (too many snapshots of one chunk)\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  unlink(path.c_str());
}

TEST_F(CaptureLog, VolatileStoresHashProbeAndGrow) {
  // Images chosen so that the first two keys share slot 5 and the third
  // takes slot 4: the table keeps slot order, not call order.
  capture_volatile_store(0x0200, 0x01, 0x032, 1);
  capture_volatile_store(0x0201, 0x02, 0x3DA, 2);
  capture_volatile_store(0x0202, 0x03, 0x3C3, 3);
  capture_volatile_store(0x0200, 0x01, 0x032, 0xFFFFFFFFu);  // saturates
  ASSERT_EQ(capture_volatile_capacity, 1024u);
  EXPECT_EQ(capture_volatile_entries, 3u);
  const CaptureVolatileStore* t = capture_volatile;
  EXPECT_TRUE(t[4].used && t[4].address == 0x0202 && t[4].count == 3u);
  EXPECT_TRUE(t[5].used && t[5].address == 0x0200 && t[5].count == 0xFFFFFFFFu);
  EXPECT_TRUE(t[6].used && t[6].address == 0x0201 && t[6].value == 0x02);
  EXPECT_FALSE(t[7].used);

  // The load stays at or below one half: 512 entries fit 1024 slots, the
  // 513th store doubles the table first.
  for (uint32_t i = 3; i < 512; i++) capture_volatile_store(uint16_t(0x1000 + i), 0x55, 7, 1);
  EXPECT_EQ(capture_volatile_capacity, 1024u);
  capture_volatile_store(0x2000, 0x55, 7, 1);
  EXPECT_EQ(capture_volatile_capacity, 2048u);
  EXPECT_EQ(capture_volatile_entries, 513u);
  // Every entry survived the rehash and is found again, not duplicated.
  capture_volatile_store(0x0201, 0x02, 0x3DA, 1);
  capture_volatile_store(0x1100, 0x55, 7, 1);
  EXPECT_EQ(capture_volatile_entries, 513u);
  uint32_t used = 0, found = 0;
  for (uint32_t k = 0; k < capture_volatile_capacity; k++) {
    if (!capture_volatile[k].used) continue;
    used++;
    if (capture_volatile[k].address == 0x0201) found += capture_volatile[k].count == 3u;
    if (capture_volatile[k].address == 0x1100) found += capture_volatile[k].count == 2u;
  }
  EXPECT_EQ(used, 513u);
  EXPECT_EQ(found, 2u);
}

std::string data_line(const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
  std::string hex(2 * CAPTURE_SNAPSHOT_BYTES, '0');
  for (auto [at, v] : bytes) {
    char two[3];
    snprintf(two, sizeof two, "%02X", v);
    hex[2 * at] = two[0];
    hex[2 * at + 1] = two[1];
  }
  return "data " + hex + "\n";
}

TEST_F(CaptureLog, WritesTheExactFileAndMergingDoublesIt) {
  poke(0x0300, {0xA9, 0x05});
  capture_ram_insn(0x0300);
  capture_volatile_store(0x0301, 0x07, 0x0000ABCD, 4);
  std::string path = temp_path();
  EXPECT_EQ(capture_write_log(path.c_str(), nullptr), 1);
  const std::string header =
      "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
      "# Written by dud_interp --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
      "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE COUNT\n";
  std::string data = data_line({{0x300, 0xA9}, {0x301, 0x05}});
  EXPECT_EQ(read_all(path), header + "insn 0300 A905 1\ncode 0000 D81C2C93 1 0300\n" + data +
                                "volatile 0301 07 0000ABCD 4\n");

  // Writing again merges the file into tables that already hold the same
  // captures: every count doubles.
  EXPECT_EQ(capture_write_log(path.c_str(), "kestrune_demo"), 1);
  std::string twice = read_all(path);
  EXPECT_NE(twice.find("# Written by kestrune_demo --capture-log"), std::string::npos);
  EXPECT_NE(twice.find("insn 0300 A905 2\ncode 0000 D81C2C93 2 0300\n" + data + "volatile 0301 07 0000ABCD 8\n"),
            std::string::npos)
      << twice;
  unlink(path.c_str());
}

TEST_F(CaptureLog, WriteRefusals) {
  EXPECT_EQ(capture_write_log("/nonexistent-dir/capture.txt", nullptr), -1);
  capture_free();
  std::string path = temp_path();
  EXPECT_EQ(capture_write_log(path.c_str(), nullptr), -1);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the log is off: no file";
}

TEST_F(CaptureLog, MergeSkipsMalformedLines) {
  std::string path = temp_path();
  std::string good_data = data_line({{0x300, 0xA9}, {0x301, 0x05}, {0x302, 0xEA}});
  write_all(path,
            "# comment insn 0300 A905 9\n"
            "insn 0900 A905 1\n"           // a mirror: no position
            "insn 10300 A905 1\n"          // beyond $FFFF
            "insn 0300 A 1\n"              // one hex digit
            "insn 0300 A9050607 1\n"       // eight digits
            "insn 0300 G9 1\n"             // not hex
            "insn 0300 A9\n"               // no count
            "insn 6000 A905 1\n"           // cartridge board: no position
            "volatile 0300 100 0 1\n"      // value beyond a byte
            "volatile 10000 01 0 1\n"      // address beyond $FFFF
            "volatile 0300 01 0\n"         // no count
            "code 0300 0 1 0300\n" +       // not a chunk base
                good_data +
                "code 0000 0 1 0300\n"
                "data 00\n"                // short data: dropped
                "code 0000 0 1 \n" +       // no start addresses
                good_data +
                "code 0000 0 7 0300\n"
                "insn 0305 EA 3\n"         // no data line: read as a line of its own
                "insn 0302 a9ff 4\r\n"     // lower case, carriage return
                "insn 0304 A9051 2\n"      // odd digit count: two bytes
                "garbage line\n"
                "code 0000 X 5 0300,0302,ZZZ,0500\n" +  // bad and far tokens skipped
                good_data +
                "volatile 0305 07 0000ABCD 9");  // last line without newline
  capture_merge_file(path.c_str(), nullptr, 0);
  EXPECT_EQ(capture_slots[0x0300].count, 0);
  EXPECT_EQ(capture_slots[0x0305].count, 1);
  EXPECT_EQ(capture_slots[0x0305].variants[0].count, 3u);
  ASSERT_EQ(capture_slots[0x0302].count, 1);
  EXPECT_EQ(capture_slots[0x0302].variants[0].bytes[1], 0xFF);
  ASSERT_EQ(capture_slots[0x0304].count, 1);
  EXPECT_EQ(capture_slots[0x0304].variants[0].length, 2);
  EXPECT_EQ(capture_volatile_entries, 1u);
  ASSERT_EQ(capture_chunks[0].count, 1u);
  const CaptureSnapshot& s = capture_chunks[0].snapshots[0];
  EXPECT_EQ(s.count, 5u);
  EXPECT_TRUE(started(s, 0x300));
  EXPECT_TRUE(started(s, 0x302));
  EXPECT_EQ(s.bytes[0x302], 0xEA);
  EXPECT_EQ(capture_dropped, 0u);
  unlink(path.c_str());
}

TEST_F(CaptureLog, ReadsLinesOfAnyLength) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {std::string(10000, 'x') + "\ny\n", {std::string(10000, 'x'), "y"}},
  };
  std::string path = temp_path();
  for (const Case& c : cases) {
    write_all(path, c.text);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> got;
    while (auto line = capture_read_line(f)) got.push_back(*line);
    fclose(f);
    EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
  }
  unlink(path.c_str());
}

}  // namespace
