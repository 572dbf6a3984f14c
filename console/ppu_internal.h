// Helpers shared by the PPU's source files (core and timing, registers,
// background, sprites). Not for use outside the picture unit.
#pragma once
#include <bit>
#include <cstdint>

#include "console/machine_state.h"
#include "console/ppu.h"

// Per-dot work called from the dot or latch step at one or two places: folded
// into it whatever the compiler's size heuristics say.
#define PPU_INLINE inline __attribute__((always_inline))

constexpr uint64_t PPU_IO_DECAY_DOTS = 1786830;

inline int ppu_prerender_line() { return region.pal ? 311 : 261; }
inline bool ppu_rendering() { return (ppu.show_bg | ppu.show_spr) != 0; }
inline bool ppu_is_rendering_line(int line) { return line < 240 || line == ppu_prerender_line(); }
// PAL keeps refreshing OAM on lines 265-310 as if rendering were on.
inline bool ppu_pal_refresh_line() { return region.pal && ppu.scanline >= 265 && ppu.scanline <= 310; }

// The per-dot work is compiled twice. The steady variant may assume an NTSC
// console with no register write or $2007 access in flight and no OAM or
// palette corruption armed, which is nearly every dot of a frame; the tests
// that those conditions make are then constant and drop out.
template <bool Steady> inline bool ppu_refresh_line() { return !Steady && ppu_pal_refresh_line(); }
template <bool Steady> inline int ppu_prerender_line_of() { return Steady ? 261 : ppu_prerender_line(); }

// Palette RAM index of a $3Fxx address: $3F10/$3F14/$3F18/$3F1C share the
// entries of $3F00/$3F04/$3F08/$3F0C.
inline uint8_t ppu_palette_slot(uint16_t addr) {
  uint8_t i = addr & 0x1F;
  return (i & 3) == 0 ? uint8_t(i & 0x0F) : i;
}

// A bit of the open bus whose time has come decays; the next deadline is
// found again. Out of line: most ticks meet no deadline.
__attribute__((noinline)) inline void ppu_decay_expire() {
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; ++b) {
    uint64_t d = ppu.io_decay_deadline[b];
    if (d == ppu.io_decay_clock) ppu.io_bus &= uint8_t(~(1u << b));
    else if (d > ppu.io_decay_clock && d < next) next = d;
  }
  ppu.io_decay_next = next;
}

inline void ppu_decay_tick() {
  if (ppu.io_bus == 0) return;
  ppu.io_decay_clock += 1;
  if (ppu.io_decay_clock == ppu.io_decay_next) ppu_decay_expire();
}

// The eight sprite slots side by side in one word, slot i in byte i (the
// lowest-addressed byte is the least significant one).
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t kSlotTopBits = 0x8080808080808080ull;
// Bit 7 set in every byte of `x` that is zero, nothing else.
inline uint64_t ppu_zero_slots(uint64_t x) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & low7) + low7) | x) & kSlotTopBits;
}

// Background-only colour line of the byte picture (used only while enabled).
extern uint16_t ppu_byte_line[4];

// ppu_registers.cpp
void ppu_decay_refresh(uint8_t mask);
void ppu_countdown_2005();
void ppu_countdown_2006();
void ppu_countdowns_2001();

// What every write to a port does first: the open-bus latch takes the value
// and the dot step's path is chosen again. False while the PPU is held in
// reset after power-on, which loses writes to $2000, $2001, $2005 and $2006
// (the latch still takes the value, and the $2005/$2006 toggle does not
// move).
PPU_INLINE bool ppu_port_write(uint8_t value) {
  ppu_path_choice = 0;
  ppu.io_bus = value;
  ppu_decay_refresh(0xFF);
  return !ppu.warmup;
}

// The emphasis and greyscale a $2001 write of `value` sets at once, from
// those standing before it: the red and green emphasis; at the alignments
// whose write cycle starts with the bus's old value, the blue emphasis and
// greyscale take that value's bits first.
PPU_INLINE void ppu_mask_colours_now(uint8_t& emphasis, uint8_t& greyscale, uint8_t value, uint8_t bus,
                                     uint8_t align) {
  if (align == 0 || align == 3) {
    greyscale = bus & 1;
    emphasis = uint8_t((emphasis & 3) | ((bus >> 7) << 2));
  }
  emphasis = uint8_t((emphasis & 4) | ((value >> 5) & 3));
}
// What a $2001 write that is not lost sets at once, apart from its
// countdowns (ppu_write_mask; a line kernel's write whose countdowns end
// inside its run, PpuScrollMaker): the rendering state the OAM step of its
// countdown compares with, the rendering bits the evaluation goes on seeing
// until the new ones land, the value the countdowns land, and the colours
// (ppu_mask_colours_now).
PPU_INLINE void ppu_mask_write_now(uint8_t value, uint8_t bus, uint8_t align) {
  PpuState& p = ppu;
  p.w2001_was_rendering = ppu_rendering();
  p.instant_bg = p.show_bg;
  p.instant_spr = p.show_spr;
  ppu_mask_colours_now(p.emphasis, p.greyscale, value, bus, align);
  p.w2001_value = value;
}

// ppu_background.cpp
void ppu_palette_corrupt(uint8_t pixel);

// The sprite-0 hit's way to $2002 through two latch steps: one latch step of
// that pipeline, shared by the per-dot model, the line kernel and the line
// end's working record (any record with the four fields).
template <typename Record>
PPU_INLINE void ppu_s0hit_latch_step(Record& p) {
  p.s0hit_late = p.s0hit;
  if (p.s0hit_pending2) {
    p.s0hit_pending2 = 0;
    p.s0hit = 1;
  }
  if (p.s0hit_pending1) {
    p.s0hit_pending1 = 0;
    p.s0hit_pending2 = 1;
  }
}

// The secondary-OAM index reset's latch-half step: the count started at dot
// 63, 255 or 339 runs down, and at its last step the index goes back to 0
// with room. Shared by the per-dot model and the kernels (on their locals).
PPU_INLINE void ppu_oam2_reset_latch_step(uint8_t& reset, uint8_t& addr, uint8_t& full) {
  if (reset) {
    if (reset == 1) {
      addr = 0;
      full = 0;
    }
    --reset;
  }
}
