#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "fds/fds.h"
#include "fds/fds_hle.h"
#include "fds_support.h"

using namespace fdstest;

namespace {

// A BIOS of NOPs with a JSR at $E100: the anchor of these tests.
constexpr uint16_t kAnchor = 0xE100;

void load_disk(const std::vector<std::vector<std::vector<uint8_t>>>& sides) {
  std::vector<uint8_t> bios(8192, 0xEA);
  bios[kAnchor - 0xE000] = 0x20;
  const std::vector<uint8_t> img = image(sides, true);
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr));
  cpu_power_on_machine(0);
}

void load_sides(int count) {
  std::vector<std::vector<std::vector<uint8_t>>> sides;
  for (int i = 0; i < count; i++) sides.push_back(side_blocks(uint8_t(i), {{uint8_t(i)}}));
  load_disk(sides);
}

// Auto-swap on with the anchor above and the ID pointer at $00.
void swap_on() {
  fds_hle_reset();
  fds_hle_configure(true, false, kAnchor, 0x00);
}

// The ten ID bytes at $0300, pointed to from $00.
void request_id(const std::vector<uint8_t>& id) {
  hw.ram[0] = 0x00;
  hw.ram[1] = 0x03;
  for (size_t i = 0; i < 10; i++) hw.ram[0x300 + i] = i < id.size() ? id[i] : 0xFF;
}

// The ID of the test disk's side: maker 1, "TST", type and revision 0, side.
std::vector<uint8_t> id_of_side(uint8_t side) { return {0x01, 'T', 'S', 'T', 0, 0, side, 0, 0xFF, 0xFF}; }

TEST(FdsHle, OptionWords) {
  struct Case {
    const char* text;
    bool ok;
    int auto_swap, fast_load;
    size_t bad_at;
  } cases[] = {
      {"AUTO_SWAP", true, 1, -1, 0},
      {"all, no-fast-load", true, 1, 0, 0},
      {"swap", false, -1, -1, 0},
      {"fast-load  bogus", false, -1, -1, 11},
      {"on+No_Auto_Swap", true, 0, 1, 0},
      {"none\tfast-load", true, 0, 1, 0},
      {"", true, -1, -1, 0},
      {nullptr, true, -1, -1, 0},
  };
  for (const Case& c : cases) {
    FdsHlePair pair{5, 5};
    size_t bad = 0;
    EXPECT_EQ(fds_hle_parse_words(c.text, &pair, &bad), c.ok) << (c.text ? c.text : "(none)");
    if (c.ok) {
      EXPECT_EQ(pair.auto_swap, c.auto_swap) << c.text;
      EXPECT_EQ(pair.fast_load, c.fast_load) << c.text;
    } else {
      EXPECT_EQ(bad, c.bad_at) << c.text;
    }
  }
}

TEST(FdsHle, TheLastSetSourceDecides) {
  struct Case {
    int game_toml, settings, env, cli, toggle;
    int value;
    const char* source;
  } cases[] = {
      {-1, -1, -1, -1, -1, 0, "default"},
      {0, 0, 1, -1, -1, 1, "env"},
      {0, 0, 1, 0, -1, 0, "cli"},
      {1, -1, -1, -1, -1, 1, "game.toml"},
      {1, 0, -1, -1, -1, 0, "settings"},
      {-1, -1, -1, -1, 1, 1, "toggle"},
  };
  for (const Case& c : cases) {
    const char* source = nullptr;
    EXPECT_EQ(fds_hle_pick_source(c.game_toml, c.settings, c.env, c.cli, c.toggle, &source), c.value);
    EXPECT_STREQ(source, c.source);
  }
}

TEST(FdsHle, ResolveGivesReasonsStatusTextAndTheLine) {
  struct Case {
    uint8_t disk, anchor;
    uint32_t sides, readable;
    FdsHlePair cli, env;
    const char* text;
    const char* line;  // "" when nothing is printed
  } cases[] = {
      {1, 1, 1, 1, {1, -1}, {-1, 1}, "HLE FAST (NO SWAP)",
       "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load on (env)\n"},
      {1, 1, 1, 1, {1, -1}, {-1, -1}, "HLE OFF (NO SWAP)",
       "fds hle: auto-swap REFUSED (cli): the image has one side, fast-load off (default)\n"},
      {1, 1, 2, 2, {1, 1}, {-1, -1}, "HLE SWAP FAST", "fds hle: auto-swap on (cli), fast-load on (cli)\n"},
      {1, 0, 2, 2, {1, -1}, {-1, -1}, "HLE OFF (NO SWAP)",
       "fds hle: auto-swap REFUSED (cli): no disk-ID check anchor is known for this BIOS, fast-load off (default)\n"},
      {1, 1, 3, 2, {-1, -1}, {1, 0}, "HLE OFF (NO SWAP)",
       "fds hle: auto-swap REFUSED (env): a side has no readable disk header, fast-load off (env)\n"},
      {0, 0, 0, 0, {-1, 1}, {-1, -1}, "HLE OFF",
       "fds hle: auto-swap off (default), fast-load REFUSED (cli): not a Famicom Disk System program\n"},
      {1, 1, 2, 2, {-1, -1}, {-1, -1}, "HLE OFF", ""},
  };
  load_sides(2);
  for (const Case& c : cases) {
    fds_hle_clear_options();
    FdsHleOptions& o = fds_hle_options;
    o.disk_program = c.disk;
    o.anchor_known = c.anchor;
    o.anchor = c.anchor ? kAnchor : 0;
    o.side_count = c.sides;
    o.readable_sides = c.readable;
    o.cli = c.cli;
    o.env = c.env;
    testing::internal::CaptureStdout();
    fds_hle_resolve(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_STREQ(fds_hle_status_text(), c.text);
    const FdsHleStatus* s = fds_hle_status();
    EXPECT_EQ(fds_hle.auto_swap, s->active[0]) << c.text;
    EXPECT_EQ(fds_hle.fast_load, s->active[1]) << c.text;
  }
  fds_hle_clear_options();
  fds_hle_configure(false, false, 0, 0);
}

TEST(FdsHle, AnchorFromTheCompanionIsCheckedAgainstTheBios) {
  load_sides(2);
  const std::string dir = testing::TempDir();
  struct Case {
    const char* lines;
    uint16_t address;
    uint8_t pointer;
  } cases[] = {
      {"hle_id_check = \"0xE100\"\nhle_id_pointer = 0x10\n", kAnchor, 0x10},
      {"hle_id_check = 0x1E100\n", kAnchor, 0},  // the low 16 bits
      {"hle_id_check = 0xE101\n", 0, 0},         // not a JSR there
      {"hle_id_check = 0xC100\n", 0, 0},         // below the BIOS
      {"hle_id_check = 57600\n", 0, 0},          // not hexadecimal
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string bios = dir + "/hle_anchor_bios.bin";
    FILE* f = fopen((dir + "/hle_anchor_bios.toml").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(c.lines, f);
    fclose(f);
    const FdsHleAnchor a = fds_hle_anchor_for_bios(bios.c_str(), 0x12345678u);
    EXPECT_EQ(a.address, c.address) << c.lines;
    if (c.address) {
      EXPECT_EQ(a.id_pointer, c.pointer) << c.lines;
    }
  }
}

TEST(FdsHle, OnlyAFetchAtTheAnchorRunsTheCheck) {
  load_sides(2);
  swap_on();
  request_id(id_of_side(0));
  struct Case {
    const char* what;
    uint64_t second_cycle;  // cycle of the read of anchor + 1, the first at 1000
    uint32_t stolen;
    bool fires;
  } cases[] = {
      {"operand fetch right after the opcode", 1001, 0, true},
      {"operand fetch after a DMA stall of 4", 1005, 4, true},
      {"data read, then an unrelated read of anchor + 1", 1040, 0, false},
      {"late read with a stall that does not account for it", 1005, 2, false},
  };
  for (const Case& c : cases) {
    const uint32_t before = fds_hle.id_requests;
    hw.cycles = 1000;
    run_flags.dma_stolen = 0;
    fds_hle_on_fetch(kAnchor);
    hw.cycles = c.second_cycle;
    run_flags.dma_stolen = c.stolen;
    fds_hle_on_fetch(kAnchor + 1);
    EXPECT_EQ(fds_hle.id_requests - before, c.fires ? 1u : 0u) << c.what;
    EXPECT_EQ(fds_hle.armed, 0) << c.what;
  }
  run_flags.dma_stolen = 0;
  fds_hle_configure(false, false, 0, 0);
}

TEST(FdsHle, TheCpuRunningTheAnchorFiresAndReadingItDoesNot) {
  // $E000: LDA $E100; LDA $E101; JMP $E100. $E100: JSR $E200. $E200: JMP $E200.
  std::vector<uint8_t> bios(8192, 0xEA);
  const uint8_t code[] = {0xAD, 0x00, 0xE1, 0xAD, 0x01, 0xE1, 0x4C, 0x00, 0xE1};
  memcpy(bios.data(), code, sizeof code);
  const uint8_t jsr[] = {0x20, 0x00, 0xE2};
  memcpy(bios.data() + 0x100, jsr, sizeof jsr);
  const uint8_t spin[] = {0x4C, 0x00, 0xE2};
  memcpy(bios.data() + 0x200, spin, sizeof spin);
  bios[0x1FFC] = 0x00;
  bios[0x1FFD] = 0xE0;
  std::vector<std::vector<std::vector<uint8_t>>> sides = {side_blocks(0, {{0}}), side_blocks(1, {{1}})};
  const std::vector<uint8_t> img = image(sides, true);
  ASSERT_TRUE(fds_load(bios.data(), bios.size(), img.data(), img.size(), nullptr));
  fds_hle_configure(true, false, kAnchor, 0x00);
  cpu_power_on_machine(0);
  request_id(id_of_side(1));
  cpu.pc = 0xE000;
  cpu.reset_pending = 0;
  cpu.reset_at_frame_start = 0;
  cpu_step();
  cpu_step();
  EXPECT_EQ(fds_hle.id_requests, 0u) << "two data reads of the anchor's bytes";
  cpu_step();
  EXPECT_EQ(cpu.pc, kAnchor);
  cpu_step();
  EXPECT_EQ(cpu.pc, 0xE200);
  EXPECT_EQ(fds_hle.id_requests, 1u) << "the JSR fetched at the anchor";
  EXPECT_EQ(fds_hle.swap_state, 1);
  fds_hle_configure(false, false, 0, 0);
}

TEST(FdsHle, MatchingTheRequestedIdAgainstTheSides) {
  load_sides(3);
  swap_on();
  struct Case {
    const char* what;
    std::vector<uint8_t> id;
    int32_t inserted;
    uint32_t set;
    uint8_t swap_state;
    uint8_t target;
  } cases[] = {
      {"all 0xFF, side 0 in: keep", std::vector<uint8_t>(10, 0xFF), 0, 7, 0, 255},
      {"all 0xFF, drive empty: ambiguous", std::vector<uint8_t>(10, 0xFF), -1, 7, 0, 255},
      {"side 2 asked, side 0 in: swap", id_of_side(2), 0, 4, 1, 2},
      {"side 1 asked, side 1 in: keep", id_of_side(1), 1, 2, 0, 255},
      {"another maker: no match", {0x02, 'T', 'S', 'T'}, 0, 0, 0, 255},
  };
  for (const Case& c : cases) {
    fds_hle_reset();
    fds_hle.target_side = 255;
    fds_drive_eject();
    if (c.inserted >= 0) fds_drive_insert(c.inserted);
    request_id(c.id);
    uint8_t id[10];
    memcpy(id, &hw.ram[0x300], 10);
    EXPECT_EQ(fds_hle_match_sides(id), c.set) << c.what;
    fds_hle_on_id_check();
    EXPECT_EQ(fds_hle.swap_state, c.swap_state) << c.what;
    EXPECT_EQ(fds_hle.target_side, c.target) << c.what;
    EXPECT_EQ(fds_hle.activity & 1, 1) << c.what;
  }
  fds_hle_configure(false, false, 0, 0);
}

// One frame of the swap machine with the given drive reports.
void frame(long f, uint8_t activity = 0, uint32_t reads = 0) {
  fds_hle.activity |= activity;
  fds_hle.status_reads += reads;
  fds_hle_frame(f);
}

TEST(FdsHle, AnIdMatchEjectsThenInsertsThreeFramesLater) {
  load_sides(2);
  swap_on();
  request_id(id_of_side(1));
  fds_hle_on_id_check();
  long f = 0;
  frame(f++);
  EXPECT_EQ(fds_inserted_side(), -1);
  EXPECT_EQ(fds_hle.auto_ejected, 0);
  frame(f++);
  frame(f++);
  EXPECT_EQ(fds_inserted_side(), -1);
  frame(f++);
  EXPECT_EQ(fds_inserted_side(), 1);
  EXPECT_EQ(fds_hle.auto_swaps, 1u);
  EXPECT_EQ(fds_hle.bumps, 0u);
  fds_hle_configure(false, false, 0, 0);
}

TEST(FdsHle, QuietPollingBumpsTheDiskThenMovesToTheNextSide) {
  load_sides(2);
  swap_on();
  long f = 0;
  // Each round: the drive reads once (arming the bump), then the program
  // polls $4032 with the drive quiet.
  struct Round {
    int32_t side_after;
    uint32_t bumps, swaps;
  } rounds[] = {{0, 1, 0}, {1, 1, 1}};
  for (const Round& r : rounds) {
    frame(f++, 2);
    for (int i = 0; i < 19; i++) frame(f++, 0, 3);
    EXPECT_EQ(fds_hle.swap_state, 0) << "19 polling frames are not enough";
    frame(f++, 0, 3);
    EXPECT_EQ(fds_inserted_side(), -1) << "the 20th ejects at once";
    for (int i = 0; i < 9; i++) frame(f++);
    EXPECT_EQ(fds_inserted_side(), -1);
    frame(f++);
    EXPECT_EQ(fds_inserted_side(), r.side_after);
    EXPECT_EQ(fds_hle.bumps, r.bumps);
    EXPECT_EQ(fds_hle.auto_swaps, r.swaps);
  }
  // A user change stops the bumps until the next disk-ID request.
  fds_drive_eject();
  fds_drive_insert(0);
  frame(f++, 2);
  for (int i = 0; i < 40; i++) frame(f++, 0, 3);
  EXPECT_EQ(fds_inserted_side(), 0);
  EXPECT_EQ(fds_hle.swap_state, 0);
  fds_hle_configure(false, false, 0, 0);
}

TEST(FdsHle, SpansCloseThirtyOneFramesAfterTheLastBusyFrame) {
  load_sides(2);
  struct Case {
    const char* what;
    uint8_t last_activity;
    long closes_at;  // the frame whose tick closes the span
  } cases[] = {
      {"drive activity in frames 0-9", 2, 9 + 31},
      {"an ID request in frame 9 holds 60 more", 1, 9 + 60 + 31},
  };
  for (const Case& c : cases) {
    fds_hle_reset();
    fds_hle_configure(false, true, 0, 0);
    long f = 0;
    for (; f < 9; f++) frame(f, 2);
    frame(f++, c.last_activity);
    while (fds_hle.span_open && f < 500) frame(f++);
    EXPECT_EQ(f - 1, c.closes_at) << c.what;
    EXPECT_EQ(fds_hle.spans, 1u) << c.what;
    EXPECT_EQ(fds_hle.span_last_busy - fds_hle.span_start + 1, c.closes_at - 30) << c.what;
  }
  fds_hle_configure(false, false, 0, 0);
}

}  // namespace

namespace {

TEST(FdsHle, AStateBlockIsTakenOnlyWithValuesTheMachineCanProduce) {
  load_sides(2);
  swap_on();
  size_t size = 0;
  const uint8_t* live = fds_hle_state(&size);
  ASSERT_EQ(size, 80u);
  std::vector<uint8_t> good(live, live + size);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    bool ok;
  } cases[] = {
      {"as saved", 0, good[0], true},
      {"swap state 3", 60, 3, false},
      {"a swap to side 2 of 2", 62, 2, false},
      {"an insert countdown of 11", 61, 11, false},
      {"hold 61", 28, 61, false},
      {"a negative hold", 31, 0x80, false},
      {"armed 2", 16, 2, false},
      {"a stray byte in the padding", 67, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    b[c.at] = c.value;
    if (c.at == 62) b[60] = 1;  // a swap in progress names its target
    EXPECT_EQ(fds_hle_state_load(b.data(), b.size(), false), c.ok) << c.what;
  }
  EXPECT_FALSE(fds_hle_state_load(good.data(), 79, false));
  fds_hle_configure(false, false, 0, 0);
}

}  // namespace
