// The Famicom Disk System BIOS: checking one file by size and CRC-32 (with
// the file's ".toml" companion naming what to expect), picking the BIOS from
// the run's sources, and the launcher's BIOS-slot check built on both.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/core/media_state.h"
// FdsBiosSources: the run's BIOS sources, owned by the game window side.
#include "window/launcher_gate.h"

// CRC-32 of the one known good disk-system BIOS dump (8,192 bytes).
constexpr uint32_t FDS_BIOS_BUILTIN_CRC32 = 0x5E607DCFu;
constexpr uint32_t FDS_BIOS_SIZE = 8192;

struct FdsBiosCheck {
  int32_t status;  // 0 good, 1 unreadable or none, 2 not the BIOS
  char path[1024];
  const char* source;  // source label, or null
  uint64_t size;
  uint32_t crc32;
  uint32_t expected_crc32;
  uint32_t expected_size;
  uint8_t* data;  // the first 8,192 bytes when kept; the caller frees (delete[])
  char message[160];
};

int fds_bios_check(const char* path, uint32_t expected_crc32, bool keep_data, FdsBiosCheck* out);
int fds_bios_resolve(const FdsBiosSources* sources, bool keep_data, FdsBiosCheck* out);

// One line of a BIOS ".toml" companion: `crc32 = 0x...` (bare or quoted)
// sets *crc, `size = N` sets *size. False when the line sets neither.
bool fds_bios_toml_line(const char* line, uint32_t* crc, uint32_t* size);

// The companion's name: the extension after the last separator replaced by
// ".toml" (appended when there is none), cut to 1,023 characters.
void fds_bios_toml_path(const char* bios_path, char* out, size_t out_size);

// The game's BIOS check callback for the launcher's BIOS slot; `user` is the
// run's FdsBiosSources.
int vui_fds_bios_slot_check(void* user, const char* bios_path, const char* content_path, BiosCheckResult* out);
