// Line-preserving edits of INI-style text files and two small file helpers
// that every binding store shares.
#pragma once
#include <cstddef>

// Sets `key = value` in [section] of the file at path, keeping every other
// line (comments, foreign sections) as it was; line ends come back as LF.
// A missing file counts as empty. False, with the file untouched, when the
// file exists but cannot be read, when it cannot be replaced, or when the
// section, key or value holds a line break.
bool vui_ini_set_value(const char* path, const char* section, const char* key, const char* value);

// The n bytes at a equal the text b, ASCII letters compared without case.
bool vui_same_nocase(const char* a, size_t n, const char* b);

// The whole file as bytes in a new buffer with a terminating NUL (free() it),
// and its length in *count; null and 0 when the file cannot be read.
char* vui_read_text_file(const char* path, size_t* count);

// The folder part of base (up to and including its last '/' or '\') followed
// by name; only name when base has no folder; empty for a null or empty name.
void vui_path_beside(const char* base, const char* name, char* out, size_t size);
