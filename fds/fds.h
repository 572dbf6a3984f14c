// The Famicom Disk System: disk images and their side streams, the loaded
// disk, the RAM adapter with its drive (board 20) and the save-state pieces
// of both. One global disk record lives for the whole run; everything runs
// on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Drive options. All zero is the default: profile mesen, computed CRC bytes,
// writes at the head, no CRC check, writable, layout from the contents, boot
// side 0.
struct FdsOptions {
  uint32_t profile;         // 0 mesen, 1 mesen2, 2 hardware
  uint32_t crc_variant;     // 0 computed, 1 mesen (fixed 4D 62)
  uint32_t write_position;  // 0 head, 1 mesen (two bytes back)
  uint8_t crc_check;
  uint8_t write_protect;
  uint8_t qd_layout;
  uint8_t pad;
  int32_t boot_side;        // -1 none
};
static_assert(sizeof(FdsOptions) == 20);

struct FdsImageInfo {
  const uint8_t* data;
  uint64_t size;
  uint64_t header_bytes;  // 16 or 0
  uint32_t side_size;     // 65500 or 65536
  uint32_t side_count;
  uint32_t size_mismatch; // 0 exact, 1 short, 2 trailing bytes
  uint32_t format;        // 1 header form, 2 headerless, 3 QD
  uint32_t status;        // 0 recognised, 1 not an image, 2 no whole side
};

struct FdsSide {
  uint8_t* data;      // current stream
  uint32_t length;
  uint8_t* loaded;    // the stream as built at load; never changes
  uint32_t loaded_length;
  uint32_t loaded_crc; // CRC-32 of the loaded stream, kept for the FDSM checks
};

// The writes of one motor run, for the ring and the save logic.
struct FdsWriteRun {
  uint8_t open;
  int32_t side;
  uint32_t first_position;
  uint32_t bytes_stored;
  uint32_t bytes_changed;
  uint32_t block_state;  // 0 idle, 1 start mark stored, 2 in block
  uint32_t block_start;
  uint32_t block_bytes;
  uint8_t block_code;
};

struct FdsDisk {
  FdsOptions options;
  FdsSide* sides;
  uint32_t side_count;
  int32_t inserted;  // -1: the drive is empty
  uint8_t qd;
  uint64_t change_hash;
  uint32_t bytes_written;
  uint64_t change_count;
  FdsWriteRun run;
};
extern FdsDisk fds_disk;

constexpr uint32_t FDS_SIDE_SIZE = 65500;
// The largest file read to ask whether it is a disk image: the runner's cap
// for any image it is given.
constexpr uint64_t FDS_IMAGE_FILE_SIZE_MAX = 16 + 512 + 2 * (64ull << 20);
constexpr uint32_t FDS_QD_SIDE_SIZE = 65536;
constexpr uint32_t FDS_LEAD_GAP = 3537;
constexpr uint32_t FDS_BLOCK_GAP = 122;
constexpr size_t FDS_STATE_HEADER = 96;

// Reason codes of the "fds.side" event.
enum : unsigned { FDS_REASON_FRONT = 0, FDS_REASON_RESET = 1, FDS_REASON_HLE = 2 };

// ---------------------------------------------------------------------------
// Images and the disk (fds_image.cpp).
void fds_default_options(FdsOptions* options);
bool fds_probe_image(const uint8_t* data, size_t size, uint32_t requested, FdsImageInfo* out);
size_t fds_side_stream(const FdsImageInfo* info, uint32_t side, bool bounded, bool fixed_crc, uint8_t* out,
                       size_t capacity);
uint16_t fds_crc16(uint16_t crc, const uint8_t* data, size_t length);
bool fds_load_image(const uint8_t* data, size_t size, const FdsOptions* options);
bool fds_load(const uint8_t* bios, size_t bios_size, const uint8_t* image, size_t image_size,
              const FdsOptions* options);
// Frees every side and empties the drive (tests and shutdown).
void fds_unload();
bool fds_active();
uint32_t fds_side_count();
int32_t fds_inserted_side();
const uint8_t* fds_side_data(uint32_t side, uint32_t* length);
const uint8_t* fds_side_loaded(uint32_t side, uint32_t* length);
bool fds_disk_spinning();
bool fds_disk_writing();
uint64_t fds_disk_change_count();
uint32_t fds_disk_bytes_written();
bool fds_replace_side(uint32_t side, const uint8_t* bytes, uint32_t length);
bool fds_drive_eject();
bool fds_drive_insert(int32_t side);
bool fds_drive_eject_reason(unsigned reason);
bool fds_drive_insert_reason(int32_t side, unsigned reason);
// Streams are bounded in the mesen2 and hardware profiles.
inline bool fds_profile_bounded(uint32_t profile) { return profile == 1 || profile == 2; }

// FDSM save-state section (fds_state.cpp).
size_t fds_state_save(uint8_t* buffer, size_t capacity);
bool fds_state_load(const uint8_t* data, size_t size, bool apply);
uint64_t fds_hash_disk(uint64_t hash);

// ---------------------------------------------------------------------------
// The RAM adapter and drive (fds_drive.cpp).
struct FdsDriveProfile {
  uint32_t byte_period;
  uint32_t rewind_delay;
  uint8_t end_irq;
  uint8_t open_bus_mask;
  uint8_t bit3_from_mirroring;
  uint8_t bit6_at_end;
  uint8_t direct_crc;
  uint8_t reg4033_bit7;
  uint8_t pad[2];
};
const FdsDriveProfile* fds_drive_profile(uint32_t profile);

void fds_reset();
void fds_clock();
// Clocks that only count (see CartDiskBoard::clock_room), and `count` of
// them at once.
uint32_t fds_clock_room();
void fds_clock_run(uint32_t count);
void fds_byte_time();
void fds_store_byte(uint32_t position, uint8_t value, uint32_t* flags);
void fds_crc_update(uint8_t value);
void fds_crc_feed_bits(uint8_t value);
bool fds_read(uint16_t addr, uint8_t* value);
void fds_write(uint16_t addr, uint8_t value);
bool fds_register_read(uint16_t addr, uint8_t* value);
void fds_register_write(uint16_t addr, uint8_t value);
bool fds_irq_line();
void fds_write_run_end();
void fds_dump_state(FILE* f);
uint64_t fds_hash_drive(uint64_t hash);
// Hands board 20's entry points to the cartridge framework.
void fds_register_board();

// ---------------------------------------------------------------------------
// The high-level features' record (fds_hle_state.cpp). The drive reports
// into it; auto-swap and fast-load (fds_hle.h) act on it.
struct FdsHleState {
  uint8_t auto_swap;
  uint8_t fast_load;
  uint16_t anchor;
  uint16_t id_pointer;
  uint16_t zero0;
  uint64_t anchor_cycle;
  uint8_t armed;
  uint8_t activity;  // 1 disk-ID request, 2 drive activity, 4 head rewind
  uint16_t zero1;
  uint32_t status_reads;
  uint8_t head_at_start;
  uint8_t zero2[3];
  int32_t hold;
  uint8_t loading;
  uint8_t span_open;
  uint16_t zero3;
  int32_t span_start;
  int32_t span_last_busy;
  uint32_t span_busy;
  uint32_t quiet;
  uint32_t spans;
  uint32_t id_requests;
  uint8_t swap_state;
  uint8_t insert_countdown;
  uint8_t target_side;
  uint8_t bump_armed;
  uint8_t bump_count;
  uint8_t user_changed;
  uint8_t auto_ejected;
  uint8_t zero4;
  uint16_t polling_frames;
  uint16_t quiet_no_poll;
  uint32_t auto_swaps;
  uint32_t bumps;
};
static_assert(sizeof(FdsHleState) == 80);
extern FdsHleState fds_hle;

void fds_hle_reset();
void fds_hle_note_transfer();
void fds_hle_note_rewind();
void fds_hle_scan_started();
void fds_hle_note_status_read();
void fds_hle_user_disk_change();
const uint8_t* fds_hle_state(size_t* size);
// Checks (apply false) or applies an FDSH section. Applying keeps the
// configuration (the first six bytes) of the running record.
bool fds_hle_state_load(const uint8_t* data, size_t size, bool apply);
uint64_t fds_hle_hash(uint64_t hash);
