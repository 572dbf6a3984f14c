// The miss log: instruction starts the interpreter ran in PRG ROM, per 4 KB
// page and address, merged across runs. The native-code generator takes its
// lines as seeds to widen the translation.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest old miss log that is merged (a whole ROM's starts take a few MB).
constexpr uint64_t MISS_LOG_SIZE_MAX = 256ull << 20;

// Allocates the counters the frame runner fills (zeroed). False when out of memory.
bool miss_log_enable();
// Merges an existing file at path, writes the file (replacing the old one in
// one step) and prints its summary line. False when the file could not be
// written, or the old one is not a regular file of at most MISS_LOG_SIZE_MAX
// bytes; the old file is then kept (`reason` says why when the write itself
// failed, and is empty otherwise).
bool capture_write_miss_log(const char* path, const char* game_name, char* reason = nullptr, size_t reason_size = 0);
