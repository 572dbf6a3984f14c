// Disk saves: the changed sides go to a "KVFDSAV" file beside the image
// (never into the image), written after the disk has been idle, after a
// minute of unsaved changes, on eject and at exit, and read back at start.
// Beside it, the IPS form of a disk save against the .fds file, imported at
// start and exported after every save.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fds/fds.h"

struct FdsSaveFingerprint {
  uint32_t crc32;
  uint32_t nominal_size;
  uint64_t fnv64;
  uint16_t side_count;
  uint16_t side_size;
};

// What start-up put back, for the "fds.load" event after power-on.
struct FdsLoadedSave {
  uint8_t loaded;
  uint8_t source;  // 0 disk save, 1 IPS
  uint32_t sides;
  uint32_t bytes;
};

enum : unsigned { FDS_SAVE_IDLE = 1, FDS_SAVE_EJECT = 2, FDS_SAVE_EXIT = 3, FDS_SAVE_TIMEOUT = 4 };

constexpr size_t FDS_SAVE_HEADER = 40;
constexpr uint32_t FDS_SAVE_MAX_SIDE = 1048576;

bool fds_saves_open(const char* save_path, const char* import_path, const char* export_path, const uint8_t* image,
                    size_t image_size, const FdsOptions* options);
// Forgets every path and book (tests).
void fds_saves_close();
void fds_save_tick(long frame);
bool fds_save_disk(unsigned reason);
void fds_save_fingerprint(const FdsImageInfo* info, FdsSaveFingerprint* out);
// Encodes the sides whose bit is set in `changed` (a list of indices, count
// entries) with the running fingerprint and options.
size_t fds_save_encode(const uint32_t* changed, uint32_t count, uint8_t* buffer, size_t capacity);
// Checks a disk-save file against the loaded image. Returns null when good,
// else the reason word ("corrupt or truncated", "written by a newer
// version", "made for a different disk image").
const char* fds_save_validate(const uint8_t* data, size_t size, const FdsSaveFingerprint* image);
bool fds_export_ips(const char* path);
// Builds the IPS bytes of the disk's changes against the loaded image.
// False with a message on stderr when the changes cannot be expressed.
bool fds_ips_build(uint8_t** out, size_t* out_size);
// Applies an IPS patch to an image: the patched bytes in *out (malloc'd).
bool fds_ips_apply(const uint8_t* image, size_t image_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                   size_t* out_size);
// A disk save or an IPS file, read through the platform's bounded door:
// null with a message when it is missing (*missing set), not a regular file,
// larger than FDS_SAVE_FILE_SIZE_MAX or unreadable.
uint8_t* fds_read_whole_file(const char* path, size_t* size, bool* missing, char* msg, size_t msg_size);
// Far above any disk save or IPS file of a 255-side image, far below what
// would exhaust memory.
constexpr uint64_t FDS_SAVE_FILE_SIZE_MAX = 32ull << 20;
const char* fds_save_status_text();
// The line that told the last failed write of the disk save or its IPS
// export, with the system's reason; "" when the last save was written.
const char* fds_save_last_error();
const FdsLoadedSave* fds_save_loaded_record();
uint32_t fds_saves_written();
uint32_t fds_saves_failed();
const char* fds_save_path();
// How the run's inputs name the disk save and an imported IPS file
// (platform/run_inputs.h): the disk save may rewrite itself, and an export
// may rewrite the IPS file it was imported from, as a battery save does.
constexpr const char* FDS_SAVE_INPUT = "the disk save";
constexpr const char* FDS_IMPORT_INPUT = "the imported disk save";
