// The disc console's keyboard bindings: keybinds.ini with five [playerN]
// sections and two keys (primary, alternate) per action row. Codes are SDL
// scancodes, 513..517 for mouse buttons 1..5, 0 for none. Players 0..4,
// rows 0..23, slot 0 primary / 1 alternate. The file is read on first use,
// rewritten whole after every change, and lines it does not own are kept.
#pragma once

enum { VUI_PSX_PLAYERS = 5, VUI_PSX_ROWS = 24 };

struct PsxKeybinds {
    int primary[VUI_PSX_PLAYERS][VUI_PSX_ROWS];
    int alternate[VUI_PSX_PLAYERS][VUI_PSX_ROWS];
    bool loaded;
};
extern PsxKeybinds vui_psx_keybinds;

const char* vui_psx_row_name(int row);
int vui_psx_default_key(int row);

void vui_psx_keybinds_load(const char* path);
// The path of the last load ("keybinds.ini" before any).
const char* vui_psx_keybinds_file();
int vui_psx_keybinds_get(const char* path, int player, int row, int slot);
void vui_psx_keybinds_set(const char* path, int player, int row, int slot, int code);
void vui_psx_keybinds_reset_player(const char* path, int player);
void vui_psx_keybinds_save(const char* path);
// Reads the file over the store; returns how many lines set a face-button,
// l1, r1 or stick row.
int vui_psx_keybinds_parse(const char* path);
int vui_psx_key_from_name(const char* text);
// The file's text of a code: "None", "Mouse1".."Mouse5" or SDL's key name.
const char* vui_psx_key_text(int code);
// False, with the file untouched, when the old file exists but cannot be
// read or when it cannot be replaced.
bool vui_psx_keybinds_write(const char* path);
// Splits a value into its primary and alternate text. Key names may hold a
// comma ("," and "Keypad ,"), so the split is at the last ", "; without one,
// a whole value that names a key is the primary alone, else the split is at
// the last ','. *alt_out is null when there is no alternate. Cuts `value`.
void vui_psx_split_value(char* value, char** primary_out, char** alt_out);
