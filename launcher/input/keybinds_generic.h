// The generic keybinds.ini: two players' sixteen keys, for the consoles that
// keep their keyboard bindings in no file of their own. Rows a, b, x, y, l,
// r, start, select, up, down, left, right, l2, r2, l3, r3.
#pragma once

void vui_keybinds_load(const char* path);
void vui_keybinds_parse(const char* path);
bool vui_keybinds_write(const char* path);
int vui_keybinds_get(int player, int row);       // player 2 is player 2, anything else player 1
void vui_keybinds_set(int player, int row, int scancode);
void vui_keybinds_reset_player(int player);
bool vui_keybinds_save();
// The file the last load chose ("keybinds.ini" before any load).
const char* vui_keybinds_file();
int vui_keybinds_default(int row);
// Back to the program-start state (defaults, no path); for tests.
void vui_keybinds_forget();
