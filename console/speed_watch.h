// What a board that watches the PPU's address bus needs from the deferred
// schedule (console/speed.h): the CPU cycle in which the PPU step now running
// belongs, also while the PPU catches up on owed steps after the CPU has moved
// on, and for the MMC3 how far the PPU may be left behind before its scanline
// counter could raise the IRQ line.
#pragma once
#include <cstdint>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/speed_paths.h"

// The batch the PPU is catching up on; active only inside speed_settle.
struct SpeedCatchUp {
  uint64_t cycle;  // the CPU cycle of the batch's first half-step
  uint32_t start;  // the PPU position (line * 341 + dot) before the batch
  uint8_t first;   // place of the batch's first dot step among its cycle's six half-steps
  uint8_t active;
};
extern SpeedCatchUp speed_catch_up;

// Every CPU cycle holds six PPU half-steps, dot and latch steps alternating,
// so the k-th dot step of a batch is half-step first + 2k counted from the
// start of the batch's first cycle. A batch never crosses the frame's end,
// so positions grow by one per dot step.
// speed_board_cycle_at is the same for the dot step that lands at position
// `pos` (line * 341 + dot) of the batch, for the line kernels, which keep the
// position in locals.
inline uint64_t speed_board_cycle_at(uint32_t pos) {
  if (!speed_catch_up.active) return hw.cycles;
  const uint32_t k = pos - speed_catch_up.start - 1u;
  return speed_catch_up.cycle + (speed_catch_up.first + 2ull * k) / 6u + (SpeedFaults::board == 2);
}
inline uint64_t speed_board_cycle() { return speed_board_cycle_at(uint32_t(ppu.scanline) * 341u + ppu.dot); }

// How many PPU half-steps from the settled position on (the first a latch
// step when next_is_latch) the MMC3's counter certainly leaves its IRQ output
// alone; UINT32_MAX when it cannot raise it at all (console/boards/mmc3.cpp).
uint32_t cart_mmc3_defer_room(bool next_is_latch);

// The boards built around the MMC3's scanline counter: the MMC3 itself,
// TxSROM and TQROM.
inline bool speed_mmc3_counter() { return cart.mapper == 4 || cart.mapper == 118 || cart.mapper == 119; }
// Their watch of the PPU's bus (console/boards/mmc3.cpp; cart_ppu_bus_watch
// turns to it for all three).
void cart_mmc3_bus_watch(uint16_t addr);
