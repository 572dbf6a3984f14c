// The ROM patch a player picks for a build made from a patched ROM, its
// preparation at PLAY into the patched-ROM cache, and the MSU-1 copy.
#pragma once
#include <cstddef>

struct LauncherModel;

void vui_select_rom_patch(LauncherModel* m, const char* path);
void vui_toggle_rom_patch(LauncherModel* m);
void vui_clear_rom_patch(LauncherModel* m);
// True when play may go on; otherwise rom_patch_status says why.
bool vui_prepare_rom_patch(LauncherModel* m);
void vui_apply_msu1_patch(LauncherModel* m);
void vui_msu1_offer_decline(LauncherModel* m);

// "<dir>/<rom sha1>-<patch sha1><ext>"; false when it does not fit size.
bool vui_rom_patch_cache_path(const char* dir, const char* rom_sha1, const char* patch_sha1, const char* content_path,
                              char* out, size_t size);
// "<folder><stem>.msu1<ext>" beside the ROM; false when it does not fit size.
bool vui_msu1_copy_path(const char* rom_path, char* out, size_t size);
