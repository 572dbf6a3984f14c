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
  nativegen_read_miss_log("4k:20:8000 1\n4k:80000000:8000 1\n4k:FFFFFFFF:9000 1\n4k:1F:A000 1\n", 32, &seeds);
  ASSERT_EQ(seeds.size(), 1u);
  EXPECT_EQ(seeds[0].page, 31);
  EXPECT_EQ(seeds[0].address, 0xA000);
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

bool start(const NativegenProgram& p, uint16_t pc) { return p.units[(pc >> 12) & 7].starts[pc & 0xFFF]; }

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

// Instructions whose stream reads leave their 4 KB window.
TEST(NativegenDiscovery, StreamReadsMustStayInTheWindow) {
  const struct {
    uint16_t pc;
    std::initializer_list<uint8_t> bytes;
    bool inside;
  } cases[] = {
      {0x8FFE, {0xEA}, true},               // implied: dummy read of $8FFF
      {0x8FFF, {0xEA}, false},              // dummy read of $9000
      {0x8FFD, {0xAD, 0x00, 0x02}, true},   // LDA abs ending at $8FFF
      {0x8FFE, {0xAD, 0x00, 0x02}, false},  // high byte at $9000
      {0x8F80, {0xD0, 0x7F}, true},         // target $9001: the fix-up read stays at $8F01
      {0x9001, {0xD0, 0x80}, true},         // target $8F83: the fix-up read stays at $9083
      {0x8FFD, {0xD0, 0x10}, true},         // taken: its third cycle reads $8FFF
      {0x8FFE, {0xD0, 0x10}, false},        // taken: its third cycle would read $9000
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xEA);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0};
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
