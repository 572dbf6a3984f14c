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

// ---------------------------------------------------------------------------
// Building blocks for writers that pick their own temporary names
// (platform/replace.cpp).

// Creates a folder (owner-writable). True when it was made or a folder of
// that name already exists; false when a file is in the way.
bool plat_make_dir(const char* path);

unsigned long plat_process_id();

enum PlatCreateResult { PLAT_CREATED, PLAT_EXISTS, PLAT_CREATE_FAILED };
// Creates a new file for writing, failing when the name is taken; readable
// and writable by the owner only. *fd receives the descriptor on PLAT_CREATED.
PlatCreateResult plat_create_exclusive(const char* path, int* fd);

// Writes all bytes, commits them to the disk and closes fd; fd is closed
// whatever happens. False when any step failed.
bool plat_write_commit_close(int fd, const void* data, size_t size);

// Replaces `to` by `from` in one step and commits the folder entry, so that
// after a true return the new file survives a power cut.
bool plat_replace_file(const char* from, const char* to);

bool plat_remove_file(const char* path);
