// The 16-bit sibling's settings bridge: a game of that console keeps its
// display, sound, rewind and controller settings in its own config.ini; they
// are read into the launcher's record before it opens and the changed ones
// written back after it closes. Switched on by the system name alone.
#pragma once
#include "descriptor.h"
#include "settings.h"

bool vui_is_sibling16(const ConsoleDescriptor* d);
void vui_snes_settings_import(LauncherSettings* s, const ConsoleDescriptor* d);
void vui_snes_settings_export(const LauncherSettings* now, const LauncherSettings* snapshot, const ConsoleDescriptor* d);
// Parses one value of bridge row `row` (0..25) into s; false (s unchanged)
// when the text is not a value of that row.
bool vui_snes_setting_parse(int row, const char* value, LauncherSettings* s);
int vui_snes_setting_row_count();
bool vui_text_equal_nocase(const char* a, const char* b);
char* vui_trim(char* text);
