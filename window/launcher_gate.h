// The game's way into the launcher library, and the seam through which the
// start-up calls it (tests put a double there).
#pragma once
#include <cstdint>

struct GameSettings;
struct GameExtensionHook;  // the game extension table; none in this build
struct ModsHook;           // the mods provider's table; none in this build

// FdsBiosSources: where the disk system may find its BIOS.
#include "fds/fds_bios.h"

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
// Why the game did not start after the launcher's last PLAY, while the
// launcher is open again to say so; empty otherwise.
const char* win_launcher_notice();

// The entry win_prepare calls; vui_enter_launcher_from_game unless replaced.
extern WinLauncherEntry win_launcher_entry;
