// Small records that live beside the CPU registers: region and PAL phase,
// the extra-scanline state, the Zapper and the frame-loop flags.
#pragma once
#include <cstddef>
#include <cstdint>

struct RegionState {
  uint8_t pal;    // 0 NTSC, 1 PAL
  uint8_t phase;  // PAL CPU/PPU phase 0..4
  uint8_t reserved[6];
};
static_assert(sizeof(RegionState) == 8);

struct ExtraScanlineState {
  uint16_t scanlines;  // extra lines inserted per frame, 0..262
  uint16_t line;       // the extra line now running
  uint8_t active;      // an extra line runs: APU not clocked, DMA phase from cycle parity
  uint8_t reserved[3];
};
static_assert(sizeof(ExtraScanlineState) == 8);

#pragma pack(push, 1)
struct Zapper {
  uint64_t dot_clock;    // PPU dots counted while a Zapper is attached
  uint64_t light_until;  // light is sensed while dot_clock < light_until
  int16_t x;             // aim column, -1 off-screen
  int16_t y;             // aim row, -1 off-screen
  uint8_t port;          // 0 none, 1 $4016, 2 $4017
  uint8_t trigger;
  uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(Zapper) == 24);

struct RunFlags {
  uint8_t native_blocked;
  uint8_t frame_done;
  uint8_t hook_line_reached;
  uint8_t leave_run;
  uint32_t dma_stolen;  // CPU cycles taken by DMA during the current access
};

extern RegionState region;
extern ExtraScanlineState extra_lines;
extern Zapper zapper;
extern RunFlags run_flags;

inline bool zapper_light_sensed() { return zapper.dot_clock < zapper.light_until; }
