// The MMC5 told by the PPU's line kernels what its fetches would have shown
// it. The chip counts the PPU's reads (console/boards/mmc5_scanline.cpp);
// on a rendering line they follow a fixed schedule, so a kernel that runs
// whole tiles, a whole line end or the pre-render line at once reads the
// board's memory through the view below and then leaves the board's record
// as those reads one by one would have: the read count, the last address
// and its repeats, and what the last name read took from ExRAM. Where the
// schedule holds something the closed forms do not cover (a scanline mark
// among the reads, a read count off its usual place), the kernels make the
// reads one at a time through the board's own functions instead.
#pragma once
#include <cstdint>

#include "console/cart.h"

// The memory a kernel run reads, worked out at its start (no CPU access
// comes inside a run, so the board's registers hold through it).
struct Mmc5LineView {
  const uint8_t* nt[4];  // the page each nametable quadrant's plain reads find
  const uint8_t* bg[8];  // pattern windows of the background fetches in a frame (set B for 8x16 sprites)
  const uint8_t* spr[8];  // of the sprite fetches in a frame (set A)
  const uint8_t* idle[8];  // of every fetch outside a frame (the set written last, for 8x16 sprites)
  // The background tiles in a frame take the split or the ExRAM attributes
  // (cart_mmc5_shaped_tile), or the split was on at the last name read.
  uint8_t shaped;
};

// Whether the kernels may take the board at all: its pattern memory reads
// straight through whole 1 KB windows.
bool cart_mmc5_kernels_ok();
// The view as the registers stand, kept from run to run while they hold
// (no CPU access comes inside a run, so it holds through the run that
// takes it).
const Mmc5LineView& cart_mmc5_line_view();
inline void cart_mmc5_line_view(Mmc5LineView* view) { *view = cart_mmc5_line_view(); }
// What a kernel run of another board holds in the view's place.
inline constexpr Mmc5LineView kMmc5NoView{};
// The view's `shaped` alone.
bool cart_mmc5_shaped();

// A read at an even dot inside a kernel run, made through the board's own
// functions: the odd dot before it released the read strobe.
uint8_t cart_mmc5_kernel_read(uint16_t addr);
// The read strobe's rise at the dot step counted in CPU cycle `cycle`: the
// M2 clocks owed up to that cycle meet the idle count first (they come
// before the dot in it), then the count starts over.
void cart_mmc5_strobe_at(uint64_t cycle);
// The rises from the last one met up to one in CPU cycle `cycle`, which
// came at least every other dot (the even dots of a rendering line): no
// three M2 clocks fall between two of them, so the clocks owed up to that
// cycle leave the idle count at 0.
void cart_mmc5_strobes_until(uint64_t cycle);
// The strobe's level as a run that ended at an even (read) or odd dot leaves
// it.
void cart_mmc5_strobe_left(bool read);

// Whole background tiles of a rendering line's dots 1-256 (the fetch phase
// at 0, the last read a pattern plane, so no scanline mark is due): whether
// `tiles` of them from here on fit the closed form (no read count crosses
// the sprite fetches' range), and whether they take the shaped tiles.
bool cart_mmc5_tiles_ok(uint32_t tiles);
// The board after those tiles: the last one's name read from v `last_v`,
// its high plane's address `hi_addr`.
void cart_mmc5_tiles_seen(uint32_t tiles, uint16_t last_v, uint16_t hi_addr);

// A rendering line's dots 257-340 in one pass: whether the board is where
// the closed form starts (the last read the plane at dot 256 and, in a
// frame, read count 127), and the board after it, `nt_addr` being the name
// address read at dots 338 and 340.
bool cart_mmc5_line_end_ok();
void cart_mmc5_line_end_seen(uint16_t nt_addr);
// Whether the fetches of a line end or of whole tiles are in a frame (the
// background's own banks, ExRAM and the split apply).
bool cart_mmc5_fetching_in_frame();

// One background tile's four reads in a frame, made as the board answers
// them with the split or ExRAM attributes on: the name read at read count
// `index` (3-127 on a visible line's dots 9-256, 160 or 164 at the line
// end) from v, the attribute as the two bits the PPU latches, both planes
// of the background table `bg_table` ($0000 or $1000). v's name address
// lies below the attributes (coarse y below 30).
struct Mmc5Tile {
  uint8_t name, attr, lo, hi;
};
Mmc5Tile cart_mmc5_shaped_tile(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table);
// The shaped tiles of a stretch of whole tiles at once: `n` tiles from v on
// (coarse x stepping as the fetches step it), the first one's name read at
// count `index` (below 128: a visible line's dots 9-256), each as
// cart_mmc5_shaped_tile makes it, into out[0..n).
void cart_mmc5_shaped_row(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table, uint32_t n,
                          Mmc5Tile* out);
// The first `reads` (1-4) of one background tile's reads on a visible line
// in a frame (name, attribute, low plane, high plane), made at once: the
// name read at `name_addr` (below the attributes), v the tile's, its planes
// on the background table `bg_table`. Taken where the board is at the
// line's first name read (the line end read the same address twice; the
// next read is the scanline mark, which does not end the frame) or past a
// plane's read with the reads' counts short of the sprite fetches'.
// Otherwise false, the board untouched. The bytes the reads find go to
// out[0..reads), the board's record as the reads one at a time leave it.
bool cart_mmc5_part_tile(const Mmc5LineView& view, uint16_t name_addr, uint16_t v, uint16_t bg_table, uint32_t reads,
                         uint8_t* out);
// The name a line end's reads at dots 338 and 340 find at v.
uint8_t cart_mmc5_line_end_name(const Mmc5LineView& view, uint16_t v);

// How many PPU half-steps from the settled position on (the first a latch
// step when next_is_latch) the scanline IRQ's output certainly stays as it
// is, with rendering on and the PPU on its steady path; UINT32_MAX when it
// cannot move before the frame ends.
uint32_t cart_mmc5_defer_room(bool next_is_latch);
