// The game's way into the launcher library, and the seam through which the
// start-up calls it (tests put a double there).
#pragma once
#include <cstdint>

struct GameSettings;
struct GameExtensionHook;  // the game extension table; none in this build
struct ModsHook;           // the mods provider's table; none in this build

// Where the disk system may find its BIOS. The launcher gets the --fds-bios
// path and the build's expected CRC-32 (0 in a cartridge build).
#ifndef KES_FDS_BIOS_SOURCES_DEFINED
#define KES_FDS_BIOS_SOURCES_DEFINED
struct FdsBiosSources {
  const char* cli_path;     // --fds-bios, or null
  const char* config_path;  // config.ini [FDS] Bios, or null
  const char* toml_path;    // the build's game.toml BIOS path, or null
  uint32_t expected_crc;
};
#endif

// Runs the launcher window until the player plays or quits. Reads `settings`
// and writes it back for every outcome; on play, *rom_path may be replaced by
// a text that stays valid for the rest of the run. Result: 0 play, 1 quit,
// 2 failure. Provided by the launcher library; a build without it links a
// stand-in that reports the launcher as unavailable.
int vui_enter_launcher_from_game(GameSettings* settings, const char* settings_path,
                                 const GameExtensionHook* extension, const char** rom_path, int disk_program,
                                 const FdsBiosSources* bios, const ModsHook* mods);

typedef int (*WinLauncherEntry)(GameSettings* settings, const char* settings_path, const GameExtensionHook* extension,
                                const char** rom_path, int disk_program, const FdsBiosSources* bios,
                                const ModsHook* mods);
// The entry win_prepare calls; vui_enter_launcher_from_game unless replaced.
extern WinLauncherEntry win_launcher_entry;
