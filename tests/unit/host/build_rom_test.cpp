// Where a game program run with no path finds its cartridge: the builder's
// file name beside the program, a copy there under another name whose PRG
// ROM matches, the path it was built from, then rom.cfg; and what it says
// when none of them holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/cart.h"
#include "runner/build_rom.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/temp_folder.h"

namespace {

void put(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

uint32_t prg_hash_of(const std::vector<uint8_t>& rom, uint32_t prg_bytes) {
  return cart_fnv1a(0x811C9DC5u, rom.data() + 16, prg_bytes);
}

TEST(BuildRom, FirstPlaceThatHoldsTheCartridge) {
  const std::vector<uint8_t> game = cart_build_rom(CartRomSpec{});
  CartRomSpec other_spec;
  other_spec.prg_kb = 16;
  const std::vector<uint8_t> other = cart_build_rom(other_spec);
  const uint32_t hash = prg_hash_of(game, 32 * 1024);
  ASSERT_NE(hash, prg_hash_of(other, 16 * 1024));

  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const std::vector<uint8_t>*>> beside;  // files beside the program
    bool built_rom_there;       // the path the build was made from still exists
    const char* rom_cfg;        // "remembered" names a copy elsewhere; null: no rom.cfg
    bool by_content;
    const char* want;           // "dir/NAME", "built", "remembered" or null (none)
  } cases[] = {
      {"the builder's file name beside the program", {{"game.nes", &game}}, true, nullptr, true, "dir/game.nes"},
      // Taken by its name whatever it holds: the run then says why it does not fit.
      {"that name holding another cartridge", {{"game.nes", &other}}, true, nullptr, true, "dir/game.nes"},
      {"a copy under another name", {{"My Game (World).NES", &game}}, true, nullptr, true,
       "dir/My Game (World).NES"},
      {"the first matching copy by name order", {{"b.nes", &game}, {"a.nes", &other}, {"c.nes", &game}}, false,
       nullptr, true, "dir/b.nes"},
      {"another cartridge beside it is passed over", {{"other.nes", &other}}, true, nullptr, true, "built"},
      {"a matching file without the .nes ending is passed over", {{"game.bin", &game}}, true, nullptr, true, "built"},
      {"copies are not looked into for a disk program", {{"copy.nes", &game}}, true, nullptr, false, "built"},
      {"rom.cfg when nothing else holds it", {}, false, "remembered", true, "remembered"},
      {"rom.cfg naming a file that is gone", {}, false, "gone", true, nullptr},
      {"nowhere", {{"other.nes", &other}}, false, nullptr, true, nullptr},
  };
  for (const Case& c : cases) {
    const std::string dir = test_temp_dir("build_rom");
    const std::string elsewhere = test_temp_dir("build_rom_elsewhere");
    const std::string built = elsewhere + "/game.nes";
    if (c.built_rom_there) put(built, game);
    for (const auto& f : c.beside) put(dir + "/" + f.first, *f.second);
    const std::string remembered = elsewhere + "/chosen.nes";
    put(remembered, game);
    if (c.rom_cfg)
      std::ofstream(dir + "/rom.cfg") << (std::string(c.rom_cfg) == "remembered" ? remembered : elsewhere + "/gone.nes")
                                      << "\r\n";
    std::string found = "(unset)", looked;
    const BuildRomSearch search{dir.c_str(), built.c_str(), hash, c.by_content};
    const bool ok = host_find_build_rom(search, &found, &looked);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.name << ": " << found;
      EXPECT_EQ(looked, dir + "/game.nes, a .nes file in " + dir + " holding its program, " + built +
                            " and the path in " + dir + "/rom.cfg")
          << c.name;
      continue;
    }
    const std::string want = std::string(c.want) == "built"        ? built
                             : std::string(c.want) == "remembered" ? remembered
                                                                   : dir + "/" + (c.want + 4);
    EXPECT_TRUE(ok) << c.name << ": " << looked;
    EXPECT_EQ(found, want) << c.name;
  }
}

TEST(BuildRom, ABuildWithoutADefaultPathLooksByContentAndInRomCfg) {
  const std::vector<uint8_t> game = cart_build_rom(CartRomSpec{});
  const std::string dir = test_temp_dir("build_rom_no_default");
  std::string found, looked;
  const BuildRomSearch search{dir.c_str(), nullptr, prg_hash_of(game, 32 * 1024), true};
  EXPECT_FALSE(host_find_build_rom(search, &found, &looked));
  EXPECT_EQ(looked, "a .nes file in " + dir + " holding its program and the path in " + dir + "/rom.cfg");
  put(dir + "/x.nes", game);
  EXPECT_TRUE(host_find_build_rom(search, &found, &looked));
  EXPECT_EQ(found, dir + "/x.nes");
}

}  // namespace
