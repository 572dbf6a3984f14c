// Whole-file line editing shared by the binding stores that rewrite their
// files: the old file as lines (so lines a store does not own can be kept)
// and the new text put in place through a temporary file and a rename.
#pragma once
#include <string>
#include <vector>

// The file's lines, split at LF with a CR before it removed; a last line
// without LF is kept, nothing follows a final LF. A missing file gives no
// lines and true; a file that exists but cannot be read gives false, and a
// writer must then leave it alone.
bool vui_line_file_read(const char* path, std::vector<std::string>* lines);

// Every line followed by LF, written atomically; false when that fails (the
// old file then stays as it was).
bool vui_line_file_write(const char* path, const std::vector<std::string>& lines);

// The text after leading blanks and tabs.
const char* vui_skip_blanks(const char* text);
