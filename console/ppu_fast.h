// Direct entries into the PPU's step variants for the bus's whole-cycle
// schedule: the caller decides the path once for a stretch of dots in which
// no register access can intervene, instead of once per dot.
#pragma once
#include <cstdint>

#include "console/ppu.h"

enum : uint8_t { PPU_STRETCH_PER_DOT = 0, PPU_STRETCH_QUIET = 1, PPU_STRETCH_STEADY = 2 };

// The path every dot and latch step takes until the next register access:
// PPU_STRETCH_QUIET (rendering off, nothing pending), PPU_STRETCH_STEADY
// (rendering on, NTSC, no write, $2007 access or corruption in flight), or
// PPU_STRETCH_PER_DOT where the choice must be made dot by dot.
uint8_t ppu_stretch_path();
void ppu_dot_step_quiet();
void ppu_latch_step_quiet();
void ppu_dot_step_steady();
void ppu_latch_step_steady();

// Catch-up entries for the deferred schedule (console/speed.h).
// Runs `pairs` dot steps, each followed by its latch step, making the
// register writes below that come before their dots.
void ppu_run_pairs(uint32_t pairs);
// $2005 writes, $2001 writes that change only the colour emphasis and
// greyscale and $2000 writes that change only the tables and nametable
// bits, which the catch-up makes on its way (console/bus.cpp owes them):
// each before the dot step at position `at` (line * 341 + dot; a catch-up
// never crosses the frame's end), in order, entries [next, end).
enum : uint8_t {
  PPU_REG_CTRL = 0,        // a $2000 write's value (ppu_write_ctrl)
  PPU_REG_MASK = 1,        // ppu_write_mask
  PPU_REG_SCROLL = 5,      // ppu_write_scroll
  PPU_REG_CTRL_EARLY = 8,  // a $2000 write's first step (ppu_write_ctrl_early)
};
struct PpuRegWrite {
  uint32_t at;
  uint8_t value, bus;  // as the functions above take them
  uint8_t reg;         // PPU_REG_*
};
// Room for a frame's worth of writes owed between two catch-ups: when the
// record is full the next write goes the full way and the catch-up starts
// or ends wherever it falls, often inside a line end, which then runs dot
// by dot. A raster writing $2001 four times a line owes some 950 a frame.
constexpr uint32_t PPU_REG_WRITES_MAX = 1024;
extern PpuRegWrite ppu_reg_writes[PPU_REG_WRITES_MAX];
extern uint32_t ppu_reg_next, ppu_reg_end;
// Makes one of them.
void ppu_reg_write_make(const PpuRegWrite& w);
// Makes the writes that come before the next dot step.
void ppu_reg_writes_due();
// How many half-steps may be owed from the settled PPU on, the first being a
// latch step when next_is_latch, before the next one whose effect the CPU
// side could see (the vertical-blank flag setting or clearing, the odd-frame
// dot skip, the hook line). 0 when it must not be left behind at all.
uint32_t ppu_defer_room(bool next_is_latch);

// How far a $2002 read may be answered while the PPU's work stays owed: the
// first position (line * 341 + dot, counted on from the settled PPU within
// its frame) at which a status bit could change, worked out from the
// settled PPU and kept until the next settle forgets it. `need` is the
// position the read is answered at; lines the overflow flag could be set on
// are looked at only that far.
struct PpuStatusHorizon {
  uint32_t from;        // the settled PPU's position it was worked out at
  uint32_t fixed_end;   // the vertical-blank edges, sprite 0, the first line found with eight sprites
  int16_t lines_clear;  // the last line whose evaluation cannot set the overflow flag
  uint8_t known;
};
extern PpuStatusHorizon ppu_status_horizon;
inline void ppu_status_forget() { ppu_status_horizon.known = 0; }
uint32_t ppu_status_still_until(uint32_t need);
// A $2002 read answered from the settled PPU's bits with its work still
// owed (where ppu_status_still_until allows), with the read's effects on the
// PPU: the flag and the write toggle cleared, the open-bus latch and its
// decay (see ppu_status_decay_lag, console/bus.h).
uint8_t ppu_read_status_owed();

// For the OAM DMA lane (console/bus.cpp), which applies a stretch of $2004
// writes while the PPU's dots between them are still owed.
// Whether every dot from here on takes the quiet path (rendering off, nothing
// pending) until a register access.
bool ppu_quiet_held();
// A $2004 write outside the rendering lines: the byte goes to the OAM
// address (the attribute byte keeps only the bits the PPU has), which moves on.
inline void ppu_oam_store(uint8_t value) {
  ppu.oam[ppu.oam_addr] = (ppu.oam_addr & 3) == 2 ? uint8_t(value & 0xE3) : value;
  ppu.oam_addr = uint8_t(ppu.oam_addr + 1);
}
// The open-bus latch after such a stretch: its last write left `value` when
// the decay clock stood at `at` (all eight bits restart their decay there);
// the clock is set to `clock`.
void ppu_oam_dma_latch(uint8_t value, uint64_t at, uint64_t clock);
