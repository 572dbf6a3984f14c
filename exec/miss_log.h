// The miss log: instruction starts the interpreter ran in PRG ROM, per 4 KB
// page and address, merged across runs. The native-code generator takes its
// lines as seeds to widen the translation.
#pragma once
#include <cstdint>

// Allocates the counters the frame runner fills (zeroed). False when out of memory.
bool miss_log_enable();
// Merges an existing file at path, writes the file (replacing the old one in
// one step) and prints its summary line. False when the file could not be
// written; the old file is then kept.
bool capture_write_miss_log(const char* path, const char* game_name);
