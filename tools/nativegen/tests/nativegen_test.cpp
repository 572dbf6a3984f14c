// The generator's input readers and board facts.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/nativegen/nativegen.h"

namespace {

TEST(NativegenToml, ReadsTheKeysTheToolUses) {
  const NativegenToml t = nativegen_parse_toml(R"(# comment
[game]
name = "Demo \"one\""   # trailing comment
window_title = "Demo"
console = "famicom"
seeds = [0xC000, "1F:E000",
         32768]
miss_logs = ["a.miss", "/abs/b.miss"]
[other]
anything = 5
[fds]
bios = "disksys.rom"
hle = "fast-load"
bios_crc = 0x5E607DCF
[[mod_function_hook]]
name = "score"
address = 0xC123
length = 4
[[mod_function_hook]]
address = 0xD000
length = 16
)", "dir/game.toml");
  EXPECT_EQ(t.game_name, "Demo \"one\"");
  EXPECT_EQ(t.console, 2);
  ASSERT_EQ(t.seeds.size(), 3u);
  EXPECT_EQ(t.seeds[0].page, -1);
  EXPECT_EQ(t.seeds[0].address, 0xC000);
  EXPECT_EQ(t.seeds[1].page, 0x1F);
  EXPECT_EQ(t.seeds[1].address, 0xE000);
  EXPECT_EQ(t.seeds[2].address, 0x8000);
  ASSERT_EQ(t.miss_logs.size(), 2u);
  EXPECT_EQ(t.miss_logs[0], "dir/a.miss");
  EXPECT_EQ(t.miss_logs[1], "/abs/b.miss");
  EXPECT_EQ(t.bios_path, "disksys.rom");
  EXPECT_EQ(t.hle_words, "fast-load");
  EXPECT_EQ(t.bios_crc, 0x5E607DCFu);
  ASSERT_EQ(t.hooks.size(), 2u);
  EXPECT_EQ(t.hooks[0].name, "score");
  EXPECT_EQ(t.hooks[0].address, 0xC123);
  EXPECT_EQ(t.hooks[1].name, "");
  EXPECT_EQ(t.hooks[1].length, 16);
}

TEST(NativegenToml, RefusesBadInputWithFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[game]\nname = \"open\n", "g.toml:2: unterminated string"},
      {"[game]\nseeds = [1,\n", "g.toml:3: unterminated array"},
      {"[game]\nseeds = [0x10000]\n", "g.toml:2: a seed must be an address 0..0xFFFF"},
      {"[game]\nseeds = [\"zz\"]\n", "g.toml:2: a seed string must be \"PAGE:ADDR\" in hex"},
      {"[game]\nconsole = \"pc\"\n", "g.toml:2: console must be \"nes\" or \"famicom\""},
      {"[game]\n\nname 5\n", "g.toml:3: expected '=' after name"},
      {"[game]\nname = \"a\" x\n", "g.toml:2: unexpected text after the value of name"},
      {"[[mod_function_hook]]\naddress = 0xC000\nlength = 17\n", "g.toml:3: length must be 1..16"},
      {"[[mod_function_hook]]\naddress = 0x6000\nlength = 1\n",
       "g.toml: every [[mod_function_hook]] needs an address in $8000-$FFFF and a length 1..16"},
  };
  for (const auto& c : cases) {
    try {
      nativegen_parse_toml(c.text, "g.toml");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const NativegenError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(NativegenMissLog, ReadsTheThreeLineForms) {
  std::vector<NativegenSeed> seeds;
  nativegen_read_miss_log("# header\n4k:05:9123 7\r\n3:A010 2\nC004\n4k:40:8000 1\n7000 3\njunk\n", 32, &seeds);
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_EQ(seeds[0].page, 5);
  EXPECT_EQ(seeds[0].address, 0x9123);
  EXPECT_EQ(seeds[1].page, 6);  // 8 KB bank 3, lower half
  EXPECT_EQ(seeds[1].address, 0xA010);
  EXPECT_EQ(seeds[2].page, -1);  // address only: the board's fixed page
  EXPECT_EQ(seeds[2].address, 0xC004);

  // Page numbers past the ROM are dropped, the largest ones too (they once
  // wrapped to negative pages).
  seeds.clear();
  NativegenLogSkips skips;
  nativegen_read_miss_log("4k:20:8000 1\n4k:80000000:8000 1\n4k:FFFFFFFF:9000 1\n4k:1F:A000 1\n10:8000 1\n"
                          "4k:01:7000 2\nnot a line\n# comment\n\n",
                          32, &seeds, &skips);
  ASSERT_EQ(seeds.size(), 1u);
  EXPECT_EQ(seeds[0].page, 31);
  EXPECT_EQ(seeds[0].address, 0xA000);
  // Every skipped line is counted by reason; comments and blank lines are no lines.
  EXPECT_EQ(skips.past_rom, 4u);
  EXPECT_EQ(skips.not_rom, 1u);
  EXPECT_EQ(skips.unreadable, 1u);
  NativegenReasons r;
  r.log = skips;
  EXPECT_EQ(nativegen_not_followed_text(r),
            "not followed: 4 miss-log lines past the ROM's pages, 1 miss-log line outside $8000-$FFFF, 1 unreadable "
            "miss-log line");
}

TEST(NativegenBoard, StoresThatMaySwitchBanks) {
  const struct {
    uint16_t mapper;
    uint16_t addr;
    bool switches;
  } cases[] = {
      {0, 0x8000, true},   {0, 0x6000, false},  {1, 0x7FFF, false}, {4, 0x4017, false},
      {31, 0x5FFF, true},  {31, 0x6000, false}, {34, 0x7FFD, true}, {34, 0x7FFE, false},
      {79, 0x4100, true},  {140, 0x6000, true}, {86, 0x7000, false}, {80, 0x7EFA, true},
      {16, 0x6000, true},  {5, 0x5100, true},   {5, 0x5115, true},  {5, 0x5104, false},
      {999, 0x4020, true},  // an unlisted board: anything in cartridge space below $8000
      {999, 0x2000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nativegen_store_may_switch(c.mapper, c.addr), c.switches) << c.mapper << " " << std::hex << c.addr;
}

// A 32 KB NROM image with `code` at $8000 and all three vectors at $8000.
NativegenRom nrom(std::initializer_list<uint8_t> code) {
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xFF);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0};
  std::memcpy(image.data(), header, 16);
  size_t at = 16;
  for (uint8_t b : code) image[at++] = b;
  for (size_t v = 16 + 0x7FFA; v < 16 + 0x8000; v += 2) image[v] = 0x00, image[v + 1] = 0x80;
  return nativegen_load_rom(image);
}

// In a 32 KB NROM image the page at pc is its window.
bool start(const NativegenProgram& p, uint16_t pc) { return p.start((pc >> 12) & 7, pc); }

// A hook site is reached only through the dispatcher: no bitmap bit, no
// case and no direct jump to it, while the code around it is translated.
TEST(NativegenDiscovery, HookSitesAreNeverEntered) {
  // $8000 LDA #1; $8002 JSR $8010; $8005 JMP $8000 ... $8010 INX; $8011 RTS
  std::initializer_list<uint8_t> code = {0xA9, 0x01, 0x20, 0x10, 0x80, 0x4C, 0x00, 0x80, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0x60};
  NativegenToml toml;
  toml.game_name = "t";
  const NativegenProgram plain = nativegen_discover(nrom(code), toml);
  toml.hooks.push_back({"inc", 0x8010, 2});
  const NativegenRom rom = nrom(code);
  const NativegenProgram hooked = nativegen_discover(rom, toml);
  for (uint16_t pc : {0x8000, 0x8002, 0x8005, 0x8011}) {
    EXPECT_TRUE(start(plain, pc)) << std::hex << pc;
    EXPECT_TRUE(start(hooked, pc)) << std::hex << pc;
  }
  EXPECT_TRUE(start(plain, 0x8010));
  EXPECT_FALSE(start(hooked, 0x8010));
  const std::string src = nativegen_emit(rom, toml, hooked);
  EXPECT_EQ(src.find("i_8010"), std::string::npos);
  EXPECT_NE(src.find("{\"inc\", 0x8010, 2, 0x"), std::string::npos);
  EXPECT_NE(nativegen_emit(rom, toml, plain).find("goto i_8010"), std::string::npos);
}

// An image of `prg_kb` KB PRG ROM for `mapper` (CHR-RAM), filled with NOPs,
// with byte runs placed at PRG offsets and all three vectors pointing at
// `reset`.
struct Placed {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};
NativegenRom board_image(uint8_t mapper, uint32_t prg_kb, std::vector<Placed> placed, uint16_t reset) {
  const uint32_t prg = prg_kb * 1024;
  std::vector<uint8_t> image(16 + prg, 0xEA);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg_kb / 16), 0, uint8_t(mapper << 4), uint8_t(mapper & 0xF0)};
  std::memcpy(image.data(), header, 16);
  for (const Placed& p : placed) std::memcpy(&image[16 + p.offset], p.bytes.data(), p.bytes.size());
  for (uint32_t v = prg - 6; v < prg; v += 2) image[16 + v] = uint8_t(reset), image[16 + v + 1] = uint8_t(reset >> 8);
  return nativegen_load_rom(image);
}

// Every PRG page has rows, however far above the first 128 KB it lies, and
// a page seeded in two windows gets a row in each.
TEST(NativegenDiscovery, PagesAboveTheFirst128KbHaveRows) {
  // 512 KB MMC3. $E000 (page $7E): LDA #$28; STA $8001; JSR $8000; JMP $E000.
  // Page $50 (8 KB bank $28, lower half): INX; BNE -3; RTS, without an
  // absolute address of its own, so it runs in any window.
  const NativegenRom rom = board_image(4, 512,
                                       {{0x7E000, {0xA9, 0x28, 0x8D, 0x01, 0x80, 0x20, 0x00, 0x80, 0x4C, 0x00, 0xE0}},
                                        {0x50000, {0xE8, 0xD0, 0xFD, 0x60}}},
                                       0xE000);
  ASSERT_EQ(rom.page_count, 128u);
  NativegenToml toml;
  toml.game_name = "big";
  toml.seeds = {{0x50, 0x8000}, {0x50, 0xA000}};
  const NativegenProgram prog = nativegen_discover(rom, toml);
  const struct {
    uint32_t page;
    uint16_t pc;
    bool start;
  } cases[] = {
      {0x7E, 0xE000, true},  {0x7E, 0xE002, true},  {0x7E, 0xE005, true},  // from the vectors
      {0x7E, 0xE008, false},  // after a call into a switched window: not followed
      {0x50, 0x8000, true},  {0x50, 0x8001, true},  {0x50, 0x8003, true},  // seeded at $8000
      {0x50, 0xA000, true},  {0x50, 0xA001, true},  {0x50, 0xA003, true},  // the same page at $A000
      {0x50, 0xC000, false}, {0x51, 0x9000, false}, {0x00, 0x8000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(prog.start(c.page, c.pc), c.start) << std::hex << c.page << ":" << c.pc;
  EXPECT_EQ(prog.instructions, 3u + 3u + 3u);
  const std::string src = nativegen_emit(rom, toml, prog);
  EXPECT_NE(src.find("const uint32_t native_entry_page_count = 128;"), std::string::npos);
  EXPECT_NE(src.find("const NativeEntryRow* const native_entry_table[128] = {"), std::string::npos);
  // Each window's row is its own translation: a branch back in the $A000
  // row lands on $A000, not on the $8000 row's address.
  EXPECT_NE(src.find("{bitmap_50_0, functions_50_0}"), std::string::npos);
  EXPECT_NE(src.find("{bitmap_50_2, functions_50_2}"), std::string::npos);
  EXPECT_NE(src.find("goto i_A000;"), std::string::npos);
  EXPECT_NE(src.find("goto i_8000;"), std::string::npos);
  EXPECT_NE(src.find("{bitmap_7E_6, functions_7E_6}"), std::string::npos);
  EXPECT_EQ(src.find("rows_51"), std::string::npos);  // no code: no rows, only a null slot
}

// A large translation is shared out over several files: every translated
// function is defined in exactly one part and declared where the tables
// name it, and the same translation always gives the same files.
TEST(NativegenEmission, SharesTheFunctionsOutOverParts) {
  const NativegenRom rom = board_image(4, 512,
                                       {{0x7E000, {0xA9, 0x28, 0x8D, 0x01, 0x80, 0x20, 0x00, 0x80, 0x4C, 0x00, 0xE0}},
                                        {0x50000, {0xE8, 0xD0, 0xFD, 0x60}},
                                        {0x20000, {0xCA, 0xD0, 0xFD, 0x60}}},
                                       0xE000);
  NativegenToml toml;
  toml.game_name = "parts";
  toml.seeds = {{0x50, 0x8000}, {0x50, 0xA000}, {0x20, 0xC000}};
  const NativegenProgram prog = nativegen_discover(rom, toml);
  const std::string whole = nativegen_emit(rom, toml, prog);
  EXPECT_EQ(nativegen_emit_files(rom, toml, prog, 1), std::vector<std::string>{whole});
  const std::vector<std::string> files = nativegen_emit_files(rom, toml, prog, 3);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(nativegen_emit_files(rom, toml, prog, 3), files);
  std::vector<std::string> names;
  for (size_t at = whole.find("\nvoid nq_"); at != std::string::npos; at = whole.find("\nvoid nq_", at + 1))
    names.push_back(whole.substr(at + 6, whole.find('(', at) - at - 6));
  ASSERT_EQ(names.size(), 4u);  // $E000, $8000, $A000 and $C000 each in a quarter of its own
  for (const std::string& name : names) {
    int defined = 0;
    for (size_t k = 1; k < files.size(); ++k) defined += files[k].find("void " + name + "() {") != std::string::npos;
    EXPECT_EQ(defined, 1) << name;
    EXPECT_NE(files[0].find("void " + name + "();"), std::string::npos) << name;
    EXPECT_EQ(files[0].find("void " + name + "() {"), std::string::npos) << name;
  }
  for (size_t k = 1; k < files.size(); ++k) {
    EXPECT_NE(files[k].find("native_store_may_switch"), std::string::npos) << "part " << k;
    EXPECT_EQ(files[k].find("native_entry_table"), std::string::npos) << "part " << k;
  }
  EXPECT_NE(files[0].find("const NativeEntryRow* const native_entry_table["), std::string::npos);
}

// With a part per PRG page, code that a miss log adds in one page changes
// that page's part and the tables' file, and no other part: the build
// compiles nothing else again. Pages share parts in runs of neighbours when
// there are fewer parts than pages.
TEST(NativegenEmission, PartsFollowThePrgPage) {
  // 512 KB MMC3 (128 pages). Page $20: DEX; BNE -3; RTS. Page $21 at $9000:
  // INY; BNE -3; RTS. Page $50: INX; BNE -3; RTS.
  const NativegenRom rom = board_image(4, 512,
                                       {{0x7E000, {0xA9, 0x28, 0x8D, 0x01, 0x80, 0x20, 0x00, 0x80, 0x4C, 0x00, 0xE0}},
                                        {0x20000, {0xCA, 0xD0, 0xFD, 0x60}},
                                        {0x21000, {0xC8, 0xD0, 0xFD, 0x60}},
                                        {0x50000, {0xE8, 0xD0, 0xFD, 0x60}}},
                                       0xE000);
  NativegenToml toml;
  toml.game_name = "pages";
  toml.seeds = {{0x20, 0xC000}, {0x50, 0x8000}};
  const NativegenProgram before = nativegen_discover(rom, toml);
  toml.seeds.push_back({0x21, 0x9000});  // what the next round's miss log adds
  const NativegenProgram after = nativegen_discover(rom, toml);
  const struct {
    uint32_t files;
    uint32_t changed_part;  // the part that holds page $21
    std::vector<std::pair<uint32_t, const char*>> holds;  // part, a function it defines
  } cases[] = {
      {129, 0x22, {{0x21, "nq_20_4_0"}, {0x22, "nq_21_1_0"}, {0x51, "nq_50_0_0"}, {0x7F, "nq_7E_6_0"}}},
      {9, 3, {{3, "nq_20_4_0"}, {3, "nq_21_1_0"}, {6, "nq_50_0_0"}, {8, "nq_7E_6_0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    const std::vector<std::string> a = nativegen_emit_files(rom, toml, before, c.files);
    const std::vector<std::string> b = nativegen_emit_files(rom, toml, after, c.files);
    ASSERT_EQ(a.size(), c.files);
    ASSERT_EQ(b.size(), c.files);
    EXPECT_NE(a[0], b[0]);  // the tables name the new function
    for (uint32_t k = 1; k < c.files; ++k) {
      if (k == c.changed_part) EXPECT_NE(a[k], b[k]) << "part " << k;
      else EXPECT_EQ(a[k], b[k]) << "part " << k;
    }
    for (const auto& [part, fn] : c.holds) EXPECT_NE(b[part].find(std::string("void ") + fn + "() {"), std::string::npos) << fn;
  }
}

// What stays with the interpreter, and what the descent could not follow,
// is counted by reason and said in the build's words.
TEST(NativegenDiscovery, CountsWhatItLeavesOutByReason) {
  // NROM 32 KB, code at $8000 unless placed elsewhere; UxROM 64 KB: the
  // last 16 KB fixed at $C000, the reset vector at $C000.
  const std::vector<uint8_t> loop = {0x4C, 0x00, 0x80};  // JMP $8000
  const struct {
    const char* what;
    uint8_t mapper;
    uint32_t prg_kb;
    std::vector<Placed> code;
    uint16_t reset;
    std::vector<NativegenSeed> seeds;
    bool hook_at_reset;
    const char* left;
    const char* not_followed;
  } cases[] = {
      {"translated whole", 0, 32, {{0, loop}}, 0x8000, {}, false, "", ""},
      {"BRK", 0, 32, {{0, {0x00}}}, 0x8000, {}, false, "left to the interpreter: 1 BRK", ""},
      {"jam", 0, 32, {{0, {0xE8, 0x92}}}, 0x8000, {}, false, "left to the interpreter: 1 jam opcode", ""},
      {"unofficial", 0, 32, {{0, {0x03, 0x10}}}, 0x8000, {}, false, "left to the interpreter: 1 unofficial opcode", ""},
      // LDA #imm at $8FFF, its operand at $9000; JMP $8000 after it.
      {"next window", 0, 32, {{0xFFE, {0xEA, 0xA9, 0x00, 0x4C, 0x00, 0x80}}}, 0x8FFE, {}, false,
       "left to the interpreter: 1 reading bytes of the next 4 KB window", ""},
      {"hook site", 0, 32, {{0, loop}}, 0x8000, {}, true, "left to the interpreter: 1 hook site", ""},
      // JSR $8000 from the fixed bank: the page at $8000 is not known there,
      // so neither the routine nor the code after the call is followed.
      {"call into a switched window", 2, 64, {{0xC000, {0x20, 0x00, 0x80, 0x4C, 0x00, 0xC0}}}, 0xC000, {}, false, "",
       "not followed: 1 transfer into a window whose page is not known there, 1 call whose routine is not shown to "
       "return"},
      // STA $8000 at $8000 (page 0): the bank under the next instruction may change.
      {"bank store", 2, 64, {{0xC000, {0x4C, 0x00, 0xC0}}, {0, {0x8D, 0x00, 0x80}}}, 0xC000, {{0, 0x8000}}, false, "",
       "not followed: 1 path ended by a store that may switch banks"},
      {"seeds", 2, 64, {{0xC000, {0x4C, 0x00, 0xC0}}}, 0xC000, {{-1, 0x8000}, {-1, 0xC000}, {0x10, 0x8000}}, false, "",
       "not followed: 1 seed in a switched window without a page, 1 seed past the ROM's pages"},
  };
  for (const auto& c : cases) {
    const NativegenRom rom = board_image(c.mapper, c.prg_kb, c.code, c.reset);
    NativegenToml toml;
    toml.game_name = "t";
    toml.seeds = c.seeds;
    if (c.hook_at_reset) toml.hooks.push_back({"h", c.reset, 1});
    const NativegenProgram prog = nativegen_discover(rom, toml);
    EXPECT_EQ(nativegen_left_text(prog.reasons), c.left) << c.what;
    EXPECT_EQ(nativegen_not_followed_text(prog.reasons), c.not_followed) << c.what;
    const NativegenReasons& r = prog.reasons;
    EXPECT_EQ(r.unofficial + r.brk + r.jam + r.next_window + r.hook_site, prog.left_to_interpreter) << c.what;
  }
}

// Instructions whose stream reads leave their 4 KB window, or read the
// MMC5's NMI vector, which the board must see (translated code reads its
// own bytes calm, unseen).
TEST(NativegenDiscovery, StreamReadsMustStayInTheWindow) {
  const struct {
    uint16_t pc;
    std::initializer_list<uint8_t> bytes;
    bool inside;
    uint8_t mapper = 0;
  } cases[] = {
      {0x8FFE, {0xEA}, true},               // implied: dummy read of $8FFF
      {0x8FFF, {0xEA}, false},              // dummy read of $9000
      {0x8FFD, {0xAD, 0x00, 0x02}, true},   // LDA abs ending at $8FFF
      {0x8FFE, {0xAD, 0x00, 0x02}, false},  // high byte at $9000
      {0x8F80, {0xD0, 0x7F}, true},         // target $9001: the fix-up read stays at $8F01
      {0x9001, {0xD0, 0x80}, true},         // target $8F83: the fix-up read stays at $9083
      {0x8FFD, {0xD0, 0x10}, true},         // taken: its third cycle reads $8FFF
      {0x8FFE, {0xD0, 0x10}, false},        // taken: its third cycle would read $9000
      {0xFFF8, {0xEA}, true, 5},            // dummy read of $FFF9
      {0xFFF9, {0xEA}, false, 5},           // dummy read of the vector's $FFFA
      {0xFFF9, {0xEA}, true},               // the same without the MMC5
      {0xFFF7, {0xAD, 0x00, 0x02}, true, 5},   // LDA abs ending at $FFF9
      {0xFFF8, {0xAD, 0x00, 0x02}, false, 5},  // its high byte at $FFFA
      {0xFFF8, {0xD0, 0x10}, false, 5},     // taken: its third cycle reads $FFFA
      {0xFFF8, {0xD0, 0x10}, true},         // the same without the MMC5
      {0xFEFE, {0xD0, 0xFA}, false, 5},     // target $FEFA: the fix-up read is $FFFA
      {0xFEFE, {0xD0, 0xFA}, true},         // the same without the MMC5
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xEA);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t(c.mapper << 4), 0};
    std::memcpy(image.data(), header, 16);
    size_t at = 16 + (c.pc - 0x8000);
    for (uint8_t b : c.bytes) image[at++] = b;
    const NativegenRom rom = nativegen_load_rom(image);
    EXPECT_EQ(nativegen_stream_in_window(rom, (c.pc >> 12) & 7, c.pc), c.inside) << std::hex << c.pc;
  }
}

}  // namespace

// A disk build: the BIOS stands as the PRG ROM of the board record the
// runner makes for every disk image, so the runner's build check passes
// with that record; the BIOS itself is left to the interpreter.
TEST(NativegenDiskBios, TheRunnersBoardRecordPassesTheBuildCheck) {
  for (size_t size : {size_t(0), size_t(8191), size_t(8193), size_t(16384)}) {
    try {
      nativegen_load_disk_bios(std::vector<uint8_t>(size, 0xEA));
      ADD_FAILURE() << "accepted " << size << " bytes";
    } catch (const NativegenError& e) {
      EXPECT_STREQ(e.what(), "the disk BIOS must be 8192 bytes");
    }
  }
  std::vector<uint8_t> bios(8192, 0xEA);
  bios[0x1FFC] = 0x00, bios[0x1FFD] = 0xE0;
  const NativegenRom rom = nativegen_load_disk_bios(bios);
  EXPECT_EQ(rom.header.mapper, 20);
  EXPECT_EQ(rom.page_count, 2u);
  EXPECT_EQ(rom.prg_hash, cart_fnv1a(0x811C9DC5u, bios.data(), bios.size()));
  CartHeader runner{};
  runner.prg_size = 8192;
  runner.prg_ram_size = 32768;
  runner.chr_ram_size = 8192;
  runner.mapper = 20;
  runner.vertical = 1;
  EXPECT_TRUE(cart_header_matches_build(&runner, rom.meta_hash, false));
  runner.prg_ram_size = 8192;
  EXPECT_FALSE(cart_header_matches_build(&runner, rom.meta_hash, false));
  NativegenToml toml;
  toml.game_name = "disk";
  const NativegenProgram prog = nativegen_discover(rom, toml);
  EXPECT_EQ(prog.instructions, 0u);
}
