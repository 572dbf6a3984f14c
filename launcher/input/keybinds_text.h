// Key names and the line reading shared by the keyboard binding files.
#pragma once
#include <cstddef>
#include <cstdio>

// SDL's scancode for a key name, else one of a few common aliases
// ("enter", "esc", "lshift" ...), else 0 (unbound). Empty or null is 0.
int vui_key_name_to_scancode(const char* text);

// The name a binding file stores for a scancode: SDL's name, or "None" for 0
// and for codes SDL cannot name.
const char* vui_key_file_name(int scancode);

// Opens a binding or settings file for reading through the platform's
// bounded door: null for a missing file and for anything but a regular file
// of at most 16 MiB (a FIFO is never waited on, a device never read).
FILE* vui_open_binding_file(const char* path);
// Whether nothing at all is at the path, so that a default file may be made
// there: a FIFO, a folder or an unreadable file is left alone.
bool vui_binding_file_missing(const char* path);

// Reads one line of at most size-1 characters into buf. The rest of a longer
// line is read and dropped, so that the tail of a long comment or value can
// never be taken for a line of its own. False at the end of the file.
bool vui_read_line_cut(FILE* f, char* buf, size_t size);

// Cuts trailing white space (CR and LF included) in place and returns the
// text after the leading white space.
char* vui_trim_line(char* s);
