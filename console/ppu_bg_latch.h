// The background fetch's latch steps: what a fetch dot's latch half does to
// the pattern and attribute shifters and the fetch latches, one dot at a time
// and a whole tile at a time. The per-dot reference and every kernel take
// them from here, so that the one rule they all follow is written once.
//
// `L` is a record with the background latches by name: the PPU's own record,
// or PpuKernelLatches, the copy of them a kernel keeps while it runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_internal.h"

// The PPU record's background latches from par_chr to attr_hi, in its order
// (the commit byte among them), so that a kernel takes them in and puts them
// back as one block rather than field by field.
struct PpuKernelLatches {
  uint16_t par_chr;
  uint8_t fetch_data, commit, lo_plane, hi_plane, attribute, attr_latch;
  uint16_t bg_lo, bg_hi, attr_lo, attr_hi;
};
#define PPU_KERNEL_LATCH_AT(field) \
  static_assert(offsetof(PpuKernelLatches, field) == offsetof(PpuState, field) - offsetof(PpuState, par_chr))
PPU_KERNEL_LATCH_AT(fetch_data);
PPU_KERNEL_LATCH_AT(commit);
PPU_KERNEL_LATCH_AT(lo_plane);
PPU_KERNEL_LATCH_AT(hi_plane);
PPU_KERNEL_LATCH_AT(attribute);
PPU_KERNEL_LATCH_AT(attr_latch);
PPU_KERNEL_LATCH_AT(bg_lo);
PPU_KERNEL_LATCH_AT(bg_hi);
PPU_KERNEL_LATCH_AT(attr_lo);
PPU_KERNEL_LATCH_AT(attr_hi);
#undef PPU_KERNEL_LATCH_AT
static_assert(sizeof(PpuKernelLatches) == offsetof(PpuState, attr_hi) + 2 - offsetof(PpuState, par_chr));
PPU_INLINE uint8_t* ppu_kernel_latches(PpuState& p) { return reinterpret_cast<uint8_t*>(&p) + offsetof(PpuState, par_chr); }

// The shifters' step of one latch half: the pattern pair moves on by one
// (the high plane's shifter takes in a 1, which no pixel ever reads), and
// the attribute pair takes in the latch's two bits.
template <class L>
PPU_INLINE void ppu_bg_shift(L& l) {
  l.bg_lo = uint16_t(l.bg_lo << 1);
  l.bg_hi = uint16_t((l.bg_hi << 1) | 1);
  l.attr_lo = uint16_t((l.attr_lo << 1) | (l.attr_latch & 1));
  l.attr_hi = uint16_t((l.attr_hi << 1) | ((l.attr_latch >> 1) & 1));
}

// Eight of those steps at once (a whole tile's): the attribute shifters take
// the same latch eight times.
template <class L>
PPU_INLINE void ppu_bg_shift8(L& l) {
  const uint16_t fill_lo = (l.attr_latch & 1) ? 0xFF : 0, fill_hi = (l.attr_latch & 2) ? 0xFF : 0;
  l.bg_lo = uint16_t(l.bg_lo << 8);
  l.bg_hi = uint16_t((l.bg_hi << 8) | 0xFF);
  l.attr_lo = uint16_t((l.attr_lo << 8) | fill_lo);
  l.attr_hi = uint16_t((l.attr_hi << 8) | fill_hi);
}

// The latch half of a background fetch, after the shifters' step: what the
// read before it committed goes into its latch. `commit` bits: 1 the name
// byte `name` into the pattern address, 2 the attribute byte's quad for v, 4
// the low plane, 8 the high plane, which loads the tile into the shifters'
// low bytes and moves coarse x on. A kernel passes a constant, so only the
// one step is left.
template <class L>
PPU_INLINE void ppu_bg_latch(L& l, uint8_t commit, uint8_t name, uint16_t& v) {
  if (commit & 1) l.par_chr = uint16_t((l.par_chr & 0x100F) | (name << 4));
  if (commit & 2) {
    uint8_t a = l.fetch_data;
    if (v & 0x02) a >>= 2;
    if (v & 0x40) a >>= 4;
    l.attribute = a & 3;
  }
  if (commit & 4) l.lo_plane = l.fetch_data;
  if (commit & 8) {
    l.hi_plane = l.fetch_data;
    l.attr_latch = l.attribute;
    l.bg_lo = uint16_t((l.bg_lo & 0xFF00) | l.lo_plane);
    l.bg_hi = uint16_t((l.bg_hi & 0xFF00) | l.fetch_data);
    v = ppu_next_column(v);
  }
}

// The whole-tile form of a tile's last latch step, after the tile's shifter
// steps: planes `lo` and `hi` and the attribute quad `attribute` fetched,
// the pattern address left on the high plane's (`hi_addr`), the bus holding
// that address with the high plane's byte and the address latch its low
// byte, the tile in the shifters' low bytes, coarse x one on.
template <class L>
PPU_INLINE void ppu_bg_tile_latch(L& l, uint8_t lo, uint8_t hi, uint8_t attribute, uint16_t hi_addr,
                                  uint8_t& octal, uint16_t& vbus, uint16_t& v) {
  l.attribute = attribute;
  l.attr_latch = attribute;
  l.lo_plane = lo;
  l.hi_plane = hi;
  l.fetch_data = hi;
  l.par_chr = hi_addr;
  octal = uint8_t(hi_addr);
  vbus = uint16_t((hi_addr & 0xFF00) | hi);
  l.bg_lo = uint16_t((l.bg_lo & 0xFF00) | lo);
  l.bg_hi = uint16_t((l.bg_hi & 0xFF00) | hi);
  v = ppu_next_column(v);
}
