// Keeping gamepad players tied to their devices, and the per-device profile
// operations of the controller page, for the consoles that remember devices
// (disc console "psx", 64-bit "n64", 16-bit "snes"). Every call returns at
// once for another console, a player out of range or a missing GUID.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherPadInfo;

// Run every launcher frame (psx, then snes) and once at the end (save).
void vui_psx_sync_pads(LauncherModel* m, const LauncherPadInfo* pads, int count);
void vui_snes_sync_pads(LauncherModel* m, const LauncherPadInfo* pads, int count);
void vui_psx_save_pads(LauncherModel* m, const LauncherPadInfo* pads, int count);

// Player index 0..7 (clamped) for the psx load; players 1..8 / 1..2 elsewhere.
void vui_psx_load_pad_profile(LauncherModel* m, int player_index);
void vui_snes_load_pad_profile(LauncherModel* m, int player);
void vui_psx_save_pad_profile(LauncherModel* m, int player);
void vui_n64_save_pad_profile(LauncherModel* m, int player);
void vui_snes_save_pad_profile(LauncherModel* m, int player);
void vui_psx_save_key_profile(LauncherModel* m, int player);
void vui_psx_rename_pad(LauncherModel* m, int player, const char* name);
void vui_n64_rename_pad(LauncherModel* m, int player, const char* name);
void vui_snes_rename_pad(LauncherModel* m, int player, const char* name);
void vui_psx_forget_pad(LauncherModel* m, int player);
void vui_n64_forget_pad(LauncherModel* m, int player);
void vui_snes_reset_pad_profile(LauncherModel* m, int player);

// Devices remembered in the disc console's pad mapping file.
int vui_psx_known_pad_count();
void vui_psx_known_pad(int index, char* guid_out, size_t guid_size, char* name_out, size_t name_size);
int vui_psx_pad_name_is_custom(const char* guid);

// 1 when another player (not player_index) has a gamepad source with this GUID.
int vui_pad_used_by_other_player(const LauncherModel* m, int player_index, const char* guid);
