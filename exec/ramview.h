// Compiled RAM views: code that games run from RAM (routines copied into CPU
// RAM, disk programs in the disk system's 32 KB of RAM), compiled ahead of
// time together with the bytes it was compiled from. A view may run only
// while memory still holds exactly those bytes: it is compared with memory
// when the PC first reaches one of its entry points, and a store that
// changes one of its bytes sends it back to "unknown".
//
// RAM positions: CPU RAM $0000-$07FF are positions 0-2047; on the disk
// system (board 20) $6000-$DFFF follow as positions 2048-34815.
#pragma once
#include <cstdint>
#include <cstdio>

struct RamViewRun {
  uint16_t address;  // CPU address of the first byte
  uint16_t length;
};

// One compiled view (generated, read-only).
struct RamView {
  void (*run)();              // entered with PC at an entry PC; returns with PC set
  const uint16_t* entry_pcs;  // at least one
  const RamViewRun* runs;
  const uint8_t* expected;  // the bytes of all runs, in run order
  uint16_t entry_count;
  uint16_t run_count;
  uint32_t hash;      // identity, printed in the view list
  uint32_t image_id;  // the memory image the view was compiled from
};

constexpr uint32_t RAMVIEW_POSITIONS = 0x8800;

enum RamViewState : uint8_t {
  RAMVIEW_UNKNOWN = 0,
  RAMVIEW_VALID = 1,
  RAMVIEW_INVALID = 2,
  RAMVIEW_UNUSABLE = 3,
};

// Rebuilt at every power-on. Lists are indexed by position through the
// offset arrays: the views of position p are elements offsets[p] up to
// offsets[p + 1].
struct RamViewIndex {
  const RamView* const* views;
  uint32_t view_count;
  uint32_t usable_count;
  uint8_t disk;     // board 20 loaded: $6000-$DFFF have positions
  uint8_t* states;  // one RamViewState per view; null with no views
  uint32_t* entry_offsets;  // RAMVIEW_POSITIONS + 1
  uint32_t* entry_views;
  uint32_t* byte_offsets;  // RAMVIEW_POSITIONS + 1
  uint32_t* byte_views;
  uint8_t* byte_expected;
  // A store invalidated a valid view since the current view was entered;
  // generated view code tests it after its stores and leaves at once.
  uint8_t store_exit;
  uint32_t validated_this_frame;
  uint32_t entries_this_frame;
};

extern RamViewIndex ramview_index;

// Builds the index over the build's own views (native_views).
void ramview_build_index();
// Builds it over the given table (the build's, or a test's).
void ramview_build_index_from(const RamView* const* views, uint32_t count);
// Frees the index arrays; lookups then answer -1.
void ramview_free_index();

// The position of a CPU address under the current index; false when the
// address has none.
bool ramview_position(uint16_t address, uint32_t* position);

int32_t ramview_find(uint16_t pc);
void ramview_run(int32_t index);
void ramview_store_hook(uint32_t position, uint8_t value);
void ramview_reset_states();
void ramview_frame_event();
uint32_t ramview_usable_count();
bool ramview_is_usable(const RamView* view);
void ramview_write_list(FILE* file);
const char* ramview_state_word(int32_t index);

// The opcode fetch of a compiled RAM instruction: the byte comes from memory
// (the view was compared with it), exactly as the interpreter fetches.
// True when a reset, NMI or IRQ is pending and the instruction must give way.
bool ramview_opcode_fetch(uint16_t pc);
