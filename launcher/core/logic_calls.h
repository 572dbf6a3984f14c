// The few media, path and chooser operations of the launcher logic library
// that the model and the pages call. Going through this seam keeps the UI
// building while the logic library is absent from a tree: then nothing is
// selected, nothing verifies and PLAY stays disabled.
#pragma once
#include <cstddef>

struct LauncherModel;
struct ConsoleDescriptor;

void vui_logic_select_content_file(LauncherModel* m, const char* path);
void vui_logic_verify_bios(LauncherModel* m);
void vui_logic_save_rom_cfg(LauncherModel* m);
bool vui_logic_can_play(LauncherModel* m);
bool vui_logic_is_content_verified(LauncherModel* m);
bool vui_logic_bios_missing(LauncherModel* m);
void vui_logic_verdict_text(LauncherModel* m, char* out, int size);
// The game card's "Copy details" report; empty without a model.
void vui_logic_copy_details(LauncherModel* m, char* out, int size);
const char* vui_logic_effective_content_path(LauncherModel* m);
// Runs the desktop chooser for the content; false when no desktop dialog could run.
bool vui_logic_pick_content_file(LauncherModel* m, const char* title, const char* const* patterns, int count,
                                 const char* description);
