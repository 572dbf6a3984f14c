// Save states: the whole running machine in one "CYCSTATE" file. A 32-byte
// header ties the file to the program, the ROM and the record layout; tagged,
// length-prefixed sections follow, the last one "END ". A file is checked
// completely against the running machine before anything of it is applied,
// and written through a temporary name so a failed save never damages the
// previous file.
//
// Called on the main thread between frames only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t STATE_VERSION_MIN = 1;
constexpr uint32_t STATE_VERSION_MAX = 4;
constexpr uint32_t STATE_MAX_SECTIONS = 256;  // "END " included
constexpr size_t STATE_HEADER_SIZE = 32;
constexpr size_t STATE_BUFFER_FIRST = 0x100000;
// Largest save state file a load reads; the machine never writes one near it.
constexpr uint64_t STATE_FILE_SIZE_MAX = 64ull << 20;
// The disk system's HLE block: part of the layout even in a build whose
// cartridges never carry it.
constexpr size_t STATE_FDS_HLE_SIZE = 80;

// Section tags: four ASCII characters, the first in the low byte.
constexpr uint32_t state_tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

struct SaveStateHeader {
  uint8_t magic[8];      // "CYCSTATE"
  uint32_t version;      // 2 NTSC, 3 NTSC with a Zapper, 4 PAL; 1 still read
  uint32_t prg_hash;     // cart_prg_hash of the loaded ROM
  uint32_t program_id;   // the build's cartridge-metadata hash
  uint32_t layout_hash;  // state_layout_hash
  uint32_t name_crc;     // CRC-32 of the build's game name
  uint32_t frame;        // frame_counter when saved
};
static_assert(sizeof(SaveStateHeader) == STATE_HEADER_SIZE);

// One section as found in an image: the data points into the image.
struct SaveStateSection {
  uint32_t tag;
  uint32_t length;
  const uint8_t* data;
};

// The writer's growable buffer. An allocation failure sets out_of_memory and
// every later append does nothing.
struct StateBuffer {
  uint8_t* data;
  size_t length;
  size_t capacity;
  uint8_t out_of_memory;
};

// The "HOST" section pair. The writer returns the size it needs when called
// with no buffer; the reader only checks when apply is 0 and restores when 1.
struct SaveStateHostSection {
  size_t (*writer)(uint8_t* buffer, size_t capacity);
  bool (*reader)(const uint8_t* data, size_t length, int apply);
};

bool state_save_file(const char* path, char* err, size_t err_size);
// state_save_file with the choice of what may stand at the path (see
// plat_write_file_to); a failed write's text is "cannot write the save
// state file: REASON".
PlatWriteResult state_save_file_to(const char* path, PlatWriteTargets targets, char* err, size_t err_size);
bool state_load_file(const char* path, char* err, size_t err_size);
// Builds an image in memory; the caller frees *out with free().
bool state_build(uint8_t** out, size_t* out_length, char* err, size_t err_size);
bool state_load_memory(const uint8_t* image, size_t length, char* err, size_t err_size);
// The sections before "END " (at most 255 of them, plus "END " itself as the
// entry after them), or -1 with the refusal in err. `out` holds 256 entries.
int state_split_sections(const uint8_t* image, size_t length, SaveStateSection* out, char* err, size_t err_size);
// Registers the HOST pair; null clears it.
void state_set_host_section(const SaveStateHostSection* pair);
void state_buffer_append(StateBuffer* buffer, uint32_t tag, const void* data, size_t length);
void state_buffer_free(StateBuffer* buffer);
uint32_t state_layout_hash();
