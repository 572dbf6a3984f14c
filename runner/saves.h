// Battery saves: the files behind the machine's save regions (region 0 the
// cartridge's own nonvolatile memory, region 1 the Datach reader's second
// EEPROM) and their default place beside the executable. Every save file is
// written through the platform's replacing writer.
// A save file is the raw region bytes, exactly the region's size.
#pragma once
#include <cstddef>
#include <cstdint>

// Default save path: <executable folder>/saves/<ROM stem>.<extension>
// ("sav" for cartridges, "fdssave" for disks). Creates the saves folder.
// False when the folder cannot be created or the path does not fit.
bool save_path_for_rom(const char* rom_path, const char* extension, char* out, size_t out_size);

// Start-up: loads the save file into a region. No path, or no file yet, is
// fine (true). A file of any other size than the region's is refused and the
// region left untouched. Messages go to standard error.
bool save_load_region(const char* path, unsigned region);

// End of a run: writes a region to its save file. No path is fine (true).
// On failure the previous file stays as it was.
bool save_store_region(const char* path, unsigned region);
// The same with the failure's line ("cannot write save PATH: REASON;
// previous file retained") also in `why`.
bool save_store_region_why(const char* path, unsigned region, char* why, size_t why_size);

// The saves a run writes as it ends, in this order: the disk save (on a disk
// system), the cartridge's battery save, the Datach reader's. The paths are
// set at start-up (null: none) and must outlive the run.
void save_set_exit_paths(const char* cart, const char* datach);
// Writes them all; one that fails does not cost the others. False with the
// first failure's line in `why`. The game window calls it when the player
// quits, and holds while it fails.
bool save_store_exit(char* why, size_t why_size);
// How the last save_store_exit went: -1 never called, 0 failed, 1 written.
int save_exit_outcome();
