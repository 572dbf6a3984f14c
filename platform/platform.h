// The operating-system layer. Functions return a success flag and, where a
// caller needs a reason, write a message into a caller-owned buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file. False (with a message) when it cannot be opened or read.
bool plat_read_file(const char* path, std::vector<uint8_t>* out, char* msg, size_t msg_size);

// Writes a file through a temporary name in the same folder and a replacing
// move, so a reader never sees a half-written file and a failure leaves the
// old file in place.
bool plat_write_file_atomic(const char* path, const void* data, size_t size, char* msg, size_t msg_size);

bool plat_file_exists(const char* path);

// Folder of the running executable, without a trailing separator.
std::string plat_executable_dir();
