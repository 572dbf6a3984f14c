// The disk system's BIOS: checking one file by size and CRC-32 (its ".toml"
// companion may name what to expect) and picking the BIOS from the run's
// sources. The runner and the launcher library both call these.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the disk system may find its BIOS. The launcher gets the --fds-bios
// path and the build's expected CRC-32 (0 in a cartridge build).
#ifndef KES_FDS_BIOS_SOURCES_DEFINED
#define KES_FDS_BIOS_SOURCES_DEFINED
struct FdsBiosSources {
  const char* cli_path;     // --fds-bios, or null
  const char* config_path;  // config.ini [FDS] Bios, or null
  const char* toml_path;    // the build's game.toml BIOS path, or null
  uint32_t expected_crc;
};
#endif

// CRC-32 of the one known good disk-system BIOS dump (8,192 bytes); the
// build configuration supplies it (KES_FDS_BIOS_KNOWN_CRC32).
extern const uint32_t FDS_BIOS_BUILTIN_CRC32;
constexpr uint32_t FDS_BIOS_SIZE = 8192;
// A file up to this size is read to tell its CRC in the refusal; a larger
// one is refused by its size alone, unread.
constexpr uint64_t FDS_BIOS_READ_MAX = 1u << 20;
// The BIOS's ".toml" companion holds two short lines.
constexpr uint64_t FDS_BIOS_TOML_SIZE_MAX = 64u << 10;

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
