// Where a game program finds its cartridge when it is run with no path. The
// path compiled in is the builder's: an installed copy of the program runs
// on another machine, where the player keeps the ROM beside the program or
// has chosen it once in the launcher (rom.cfg).
#pragma once
#include <cstdint>
#include <string>

struct BuildRomSearch {
  const char* program_dir;  // the folder that holds the program
  const char* default_rom;  // the cartridge the build was made from (null: none)
  uint32_t prg_hash;        // FNV-1a of its PRG ROM, as cart_prg_hash gives it
  bool by_content;          // a cartridge build: a .nes file of another name whose PRG ROM matches counts
};

// The first of: the default ROM's file name in program_dir; a .nes file in
// program_dir whose PRG ROM hashes to prg_hash (by name order); the default
// ROM itself; the file named by program_dir/rom.cfg. True with *found set.
// False with *looked listing the places it looked, in words for the player.
bool host_find_build_rom(const BuildRomSearch& search, std::string* found, std::string* looked);

// The file name part of a path (after the last '/' or '\').
const char* host_path_file_name(const char* path);
