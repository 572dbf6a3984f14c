// The MMC5's shaped background tiles of a stretch made in a row (the split
// and the ExRAM attributes), handed one by one to whoever takes them: the
// line kernels draw them as they come, with no tile record in between.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

#include "console/boards/mmc5_lines.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/speed.h"

// `n` tiles from v on as cart_mmc5_shaped_row makes them, each handed to
// take(k, name, attr, plane) in order: k the tile's place in the stretch,
// plane its low plane's byte (the high plane's is eight on).
template <class Take>
inline void cart_mmc5_shaped_each(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table, uint32_t n,
                                  Take&& take) {
  const Mmc5Block& r = cart.regs.mmc5;
  SpeedCounters::mmc5_shaped_tiles += n;
  ++SpeedCounters::mmc5_shaped_rows;
  // What holds through the row: the tiles the split takes (bit k for the
  // row's tile k, from its edge and side), the split's row of ExRAM and its
  // attributes, the ExRAM attributes' mode, the rows of the pattern tables
  // fetched and where each 1 KB bank starts in pattern memory.
  const uint32_t column0 = (index / 4 + 2) & 31;
  const uint32_t edge = r.split_ctrl & 31u;
  uint32_t split_columns = 0;
  if ((r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2)
    split_columns = (r.split_ctrl & 0x40) ? ~0u << edge : (1u << edge) - 1;
  if (__builtin_expect(SpeedFaults::mmc5_shaped_row, 0) && split_columns && split_columns != ~0u) {
    // The lock-step check's own fault: the column past the edge taken into
    // the split too, in the next row that holds it.
    const uint32_t wider = split_columns | ((r.split_ctrl & 0x40) ? split_columns >> 1 : split_columns << 1);
    const uint32_t row_columns = n >= 32 ? ~0u : std::rotl((1u << n) - 1, int(column0));
    if (wider & ~split_columns & row_columns) {
      SpeedFaults::mmc5_shaped_row = 0;
      split_columns = wider;
    }
  }
  const uint32_t split_tiles = std::rotr(split_columns, int(column0));
  const uint8_t* const exram = cart.exram;
  const uint8_t split_row = r.split_y;
  const uint8_t* const split_names = exram + (((split_row >> 3) * 32) & 1023u);
  const uint8_t* const split_attrs = exram + 960 + (split_row >> 5) * 8;
  const uint32_t split_half = (split_row >> 2) & 4;
  const uint32_t split_bank = uint32_t(r.split_bank) * 4;
  const uint32_t split_fine = split_row & 7u;
  const bool ext_attrs = (r.exram_mode & 3) == 1;
  const uint32_t fine_y = (v >> 12) & 7;
  // An ExRAM attribute tile's bank ($5130's bits, the byte's six, the
  // name's top two) and its byte in the bank, laid side by side as one
  // offset; without a wrap, the bank mask and the byte's ten bits take
  // both at once.
  const uint32_t ext_base = (uint32_t(r.chr_upper & 3) << 18) | fine_y;
  const uint32_t attr_row = 0x3C0 | ((v >> 4) & 0x38), attr_half = (v >> 4) & 4;
  const uint32_t bank_mask = cart_chr_mask(), offset_mask = (bank_mask << 10) | 0x3FF;
  const uint32_t chr_size = cart.chr_size;
  const uint8_t* const chr = cart.chr;
  const uint8_t* const* const bg = view.bg;
  // Each stretch of tiles up to the nametable's edge at a time, each kind
  // of tile worked out as chr_at and the board's reads make it. `Wraps`:
  // pattern memory is CHR RAM of whole 1 KB banks, so a bank's offset wraps
  // at its size and the byte's place in the bank adds on after.
  auto stretch = [&]<bool Ext, bool Wraps>() __attribute__((always_inline)) {
    auto bank_at = [&](uint32_t bank) __attribute__((always_inline)) {
      uint32_t off = (bank & bank_mask) << 10;
      if constexpr (Wraps) off %= chr_size;
      return chr + off;
    };
    for (uint32_t k = 0; k < n;) {
      const uint8_t* const nt = view.nt[(v >> 10) & 3];
      const uint32_t cx = v & 0x1F, count = std::min(n - k, 32u - cx), end = k + count;
      // The row's tile j in the stretch: name address at_o + j, coarse x at_c + j.
      const uint32_t at_o = (v & 0x3FF) - k, at_c = cx - k;
      for (; k != end; ++k) {
        if ((split_tiles >> k) & 1) {
          const uint32_t column = (column0 + k) & 31;
          const uint32_t name = split_names[column];
          const uint32_t attr = (split_attrs[column >> 2] >> (split_half | (column & 2))) & 3;
          take(k, name, attr, bank_at(split_bank + (name >> 6)) + (((name & 0x3Fu) << 4) | split_fine));
        } else if constexpr (Ext) {
          const uint32_t o = at_o + k;
          const uint32_t ext = exram[o], name = nt[o];
          if constexpr (Wraps) {
            take(k, name, ext >> 6,
                bank_at((ext_base >> 10) | ((ext & 0x3Fu) << 2) | (name >> 6)) + (((name & 0x3Fu) << 4) | fine_y));
          } else {
            take(k, name, ext >> 6, chr + ((ext_base | (ext & 0x3Fu) << 12 | name << 4) & offset_mask));
          }
        } else {
          const uint32_t c = at_c + k;
          const uint32_t name = nt[at_o + k];
          const uint32_t attr = (nt[attr_row | (c >> 2)] >> ((c & 2) | attr_half)) & 3;
          const uint32_t addr = bg_table | (name << 4) | fine_y;
          take(k, name, attr, bg[(addr >> 10) & 7] + (addr & 0x3FF));
        }
      }
      // On to the next stretch: coarse x wraps into the other nametable.
      v = cx + count == 32 ? uint16_t((v & 0x7FE0) ^ 0x0400) : uint16_t(v + count);
    }
  };
  const bool wraps = cart.chr_is_ram && chr_size;
  if (ext_attrs) {
    if (wraps) stretch.template operator()<true, true>();
    else stretch.template operator()<true, false>();
  } else if (wraps) {
    stretch.template operator()<false, true>();
  } else {
    stretch.template operator()<false, false>();
  }
}
