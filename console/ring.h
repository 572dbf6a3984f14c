// The always-on event ring: every subsystem appends small records (disk
// drive, RAM views, disk functions, mods, save states, presentation) that can
// be dumped as text on request or at process exit. Recording is cheap enough
// for per-byte disk events: a bounds test, a counter, a possible fold and one
// 24-byte store into storage allocated once.
#pragma once
#include <cstdint>
#include <cstdio>

struct RingEvent {
  uint64_t cycle;   // hw.cycles when the record was made
  uint32_t frame;   // frame_counter at that time
  uint16_t kind;    // RingKind
  uint16_t a;       // first detail
  uint32_t b;       // second detail
  uint32_t repeat;  // folded repeats (0 = seen once), or a third detail for
                    // kinds 12-15 and 24-32
};
static_assert(sizeof(RingEvent) == 24, "a ring record is 24 bytes");

enum RingKind : uint16_t {
  RING_NONE = 0,
  RING_FDS_READ = 1,
  RING_FDS_WRITE = 2,
  RING_FDS_IRQ = 3,
  RING_FDS_ACK = 4,
  RING_FDS_BYTE = 5,
  RING_FDS_MOTOR = 6,
  RING_FDS_REWIND = 7,
  RING_FDS_READY = 8,
  RING_FDS_END = 9,
  RING_FDS_SIDE = 10,
  RING_FDS_CRC = 11,
  RING_FDS_WRUN = 12,
  RING_FDS_WBLOCK = 13,
  RING_FDS_SAVE = 14,
  RING_FDS_LOAD = 15,
  RING_VIEW_VALID = 16,
  RING_VIEW_REJECT = 17,
  RING_VIEW_INVALID = 18,
  RING_VIEW_EXIT = 19,
  RING_RAM_INTERP = 20,
  RING_VIEW_FRAME = 21,
  RING_FDS_ENV = 22,
  RING_FDS_AUDIO = 23,
  RING_FDS_IDREQ = 24,
  RING_FDS_IDBYTES = 25,
  RING_FDS_SPAN = 26,
  RING_FDS_HLE = 27,
  RING_MOD_HOOK = 28,
  RING_MOD_CALL = 29,
  RING_MOD_FAIL = 30,
  RING_STATE = 31,
  RING_VIDEO = 32,
};
constexpr unsigned RING_KIND_COUNT = 33;
constexpr uint32_t RING_CAPACITY = 0x100000;  // records held; older ones are overwritten

// Frames run since power-on; the frame runner increments it, power-on zeroes
// it (through ring_reset) and a state load restores it.
extern uint32_t frame_counter;
// Nonzero: nothing is recorded. Nothing in the program sets it; it is a
// switch for whoever needs a quiet ring.
extern uint8_t ring_disabled;

// Appends a record, or folds it into the newest one (kinds 1, 20 and 22 only).
// Kinds above 32 are ignored and not counted.
void ring_log(unsigned kind, uint16_t a, uint32_t b);
// As `count` calls of ring_log with the same record, made in one go where
// they fold into the newest record.
void ring_log_repeats(unsigned kind, uint16_t a, uint32_t b, uint32_t count);
// As ring_log, then stores extra as the new record's third detail.
void ring_log_extra(unsigned kind, uint16_t a, uint32_t b, uint32_t extra);
// Power-on: forgets every record, the totals and the frame counter. The
// storage is kept.
void ring_reset();
// Records made since power-on (folded repeats not included).
uint64_t ring_count();
// Calls of ring_log/ring_log_extra for one kind since power-on, folded
// repeats included; 0 for a kind above 32.
uint64_t ring_kind_total(unsigned kind);
// The dump word of a kind (0..32) or a detail word (33..44); "?" beyond.
const char* ring_kind_name(unsigned kind);
// The held records whose frame lies in first..last, as text.
void ring_dump(FILE* f, uint32_t first, uint32_t last);
// When KESTRUNE_DUD_RING_DUMP names a file, dumps the whole ring there at
// process exit. Only the first call that finds the variable arms it.
void ring_arm_exit_dump();
// The exit handler: writes the armed file; a file that cannot be opened is
// skipped silently.
void ring_exit_dump();
