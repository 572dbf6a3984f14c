// This game's descriptor and its entry into the launcher.
#pragma once
#include <cstdint>

#include "descriptor.h"
#include "settings.h"

extern const char* const vui_build_game_name;        // null in a build without a game
extern const char* const vui_build_expected_sha256;  // 64 hex digits, or null

// Decodes 64 hex digits into 32 bytes; false at the first invalid digit.
bool vui_decode_sha256_hex(const char* hex, uint8_t out[32]);
// rom.cfg in the folder of the settings path ("config.ini" when null).
void vui_rom_cfg_path_for(const char* config_path, char* out, int size);
// The game's title: the build's game name, else the ROM's file name without
// its extension, else "NES".
void vui_game_title(const char* build_name, const char* rom_path, char* out, int size);
// Fills the static descriptor the way the game's entry does. bios_user is the
// run's BIOS sources copy handed to the BIOS slot check.
ConsoleDescriptor* vui_build_game_descriptor(const char* config_path, const char* rom_path, int disk_program,
                                             void* bios_user, const LauncherSettings* defaults,
                                             const char* const* shortcut_names, const int32_t* default_keys,
                                             const int32_t* default_pads, int shortcut_count);
// The settings record the game hands the launcher, read as the game reads
// it: the game's defaults overlaid by the settings file at config_path (a
// missing file leaves the defaults); defaults receives the defaults record.
// False in a build without the game window's settings.
bool vui_game_launcher_settings(const char* config_path, LauncherSettings* current, LauncherSettings* defaults);
// Runs the launcher with the game's descriptor and the settings the game
// would hand it from config_path, for the stand-alone launcher program; the
// settings as the launcher leaves them go to `settings`. Returns the entry's
// result.
int vui_run_game_launcher_preview(const char* config_path, const char* rom_path, LauncherSettings* settings,
                                  char* result_path, int result_size);
