// The capture log: RAM code the interpreter had to run because no compiled
// RAM view covered it. For every RAM position it keeps each distinct
// instruction seen there, snapshots of the 1 KB chunks that held the code,
// and stores into compiled code. The build reads the file (game.toml [game]
// cycle_capture_file) to compile RAM views; the file merges with an older one
// of the same name so counts add up across runs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// RAM positions: CPU RAM $0000-$07FF, then $6000-$DFFF on the disk system.
constexpr uint32_t CAPTURE_POSITIONS = 0x8800;
constexpr uint32_t CAPTURE_CHUNKS = CAPTURE_POSITIONS / 1024;  // 34
constexpr uint32_t CAPTURE_MAX_VARIANTS = 32768;               // per position
constexpr uint32_t CAPTURE_MAX_SNAPSHOTS = 256;                // per chunk
// A chunk plus the two bytes after it, so that an instruction starting in
// its last bytes is held whole.
constexpr uint32_t CAPTURE_SNAPSHOT_BYTES = 1026;
constexpr uint32_t CAPTURE_VOLATILE_FIRST_CAPACITY = 1024;

// Counters of the RAM views; only the interpreted-instruction counter has a
// writer in a build without compiled views. Zeroed at power-on.
struct RamViewStats {
  uint64_t view_cycles;
  uint64_t entries;
  uint64_t validated;
  uint64_t rejected;
  uint64_t invalidated_by_stores;
  uint64_t block_exits_after_code_stores;
  uint64_t ram_insns_interpreted;
};
extern RamViewStats ram_view_stats;

struct CaptureInsnVariant {
  uint8_t length;  // 1-3
  uint8_t bytes[3];
  uint32_t count;  // saturating
};

struct CaptureSlot {
  uint16_t count;
  uint16_t capacity;
  CaptureInsnVariant* variants;
};

struct CaptureSnapshot {
  uint8_t bytes[CAPTURE_SNAPSHOT_BYTES];
  uint8_t starts[128];  // bit k of byte k/8: an instruction started at offset k
  uint32_t count;       // saturating
};

struct CaptureChunk {
  CaptureSnapshot* snapshots;
  uint32_t count;  // at most CAPTURE_MAX_SNAPSHOTS
  uint32_t capacity;
};

struct CaptureVolatileStore {
  uint32_t image;
  uint32_t count;  // saturating
  uint16_t address;
  uint8_t value;
  uint8_t used;
};

// Null while the log is off.
extern CaptureSlot* capture_slots;
extern CaptureChunk capture_chunks[CAPTURE_CHUNKS];
extern CaptureVolatileStore* capture_volatile;  // null until the first store
extern uint32_t capture_volatile_capacity;
extern uint32_t capture_volatile_entries;
// Captures refused for a limit or a failed allocation.
extern uint32_t capture_dropped;

// Turns the log on (allocates the position slots); later calls do nothing.
void capture_enable();
bool capture_is_on();
// Frees every table and turns the log off (tests, fuzzing).
void capture_free();

// The RAM position of a CPU address; false when it has none. $6000-$DFFF
// only have positions while the disk system is loaded.
bool capture_position(uint16_t address, uint32_t* position);
uint16_t capture_position_address(uint32_t position);
uint16_t capture_chunk_base(uint32_t chunk);
// 6502 instruction length of an opcode: BRK counts 2, the jam opcodes 1.
uint8_t capture_insn_length(uint8_t opcode);

// Called by the frame runner for every interpreted instruction starting in
// RAM code.
void capture_ram_insn(uint16_t pc);
// As `count` further calls of capture_ram_insn(pc) right after one, for a
// run that took them at once; only while the capture log is off.
void capture_ram_insn_repeats(uint16_t pc, uint32_t count);

void capture_insn_variant(uint32_t position, const uint8_t* bytes, uint8_t length, uint32_t count);
void capture_chunk_snapshot(uint32_t chunk, uint16_t pc, const uint8_t* image, const uint8_t* bytes, uint8_t length,
                            uint32_t count);
void capture_volatile_store(uint16_t address, uint8_t value, uint32_t image, uint32_t count);

// Merges an existing file at path, then replaces it in one step. Returns the
// number of "insn" lines written, or -1 when the log is off or the file
// cannot be written (the old file is then kept; `reason` then says why when
// the write itself failed).
int32_t capture_write_log(const char* path, const char* game_name, char* reason = nullptr, size_t reason_size = 0);
// Reads a capture file into the tables; a missing file is no error. False
// with a message when the file is not a regular file of at most
// CAPTURE_LOG_SIZE_MAX bytes or cannot be read.
bool capture_merge_file(const char* path, char* msg, size_t msg_size);
// The largest old capture log that is merged: far above what the tables
// can ever write, far below what would exhaust memory.
constexpr uint64_t CAPTURE_LOG_SIZE_MAX = 256ull << 20;
// One line of any length without its newline and carriage returns; nullopt
// at the end of the file.
std::optional<std::string> capture_read_line(FILE* file);
