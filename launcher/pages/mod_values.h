// The mods page's small rules that need no UI: integer option values (parse,
// clamp, step grid, with saturating arithmetic because the bounds come from
// third-party manifests), the folder URL handed to the desktop opener, which
// links may reach that opener at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Base-10 signed 64-bit parse; `fallback` when the text is null, empty,
// out of range or has anything after the number.
int64_t vui_mod_int_parse(const char* text, int64_t fallback);
// Upper bound first, then the lower one, so `min` wins when min > max.
int64_t vui_mod_int_clamp(int64_t value, int64_t min, int64_t max);
// The step the editor uses: `step`, or 1 when it is below 1.
int64_t vui_mod_int_step(int64_t step);
// Clamps, then moves the value down onto the grid min, min+step, ...
int64_t vui_mod_int_snap(int64_t value, int64_t min, int64_t max, int64_t step);
// The value the editor starts from for an option's value text.
int64_t vui_mod_int_initial(const char* text, int64_t min, int64_t max);

// file:// URL of an absolute folder path: made absolute against the working
// folder when it is not, "." and ".." resolved, runs of '/' (a leading one
// too) collapsed to one; bytes outside A-Z a-z 0-9 - . _ ~ / percent-encoded
// (so a '\' stays part of its file name).
std::string vui_folder_to_file_url(const char* path);
// Checks that `path` names an existing folder and builds its URL. False with
// the reason in `error` otherwise.
bool vui_validate_folder_choice(const char* path, std::string* url, std::string* error);

// True for an absolute http:// or https:// URL with a host and no control
// bytes or blanks: the only links handed to the desktop opener.
bool vui_mod_link_openable(const char* url);
