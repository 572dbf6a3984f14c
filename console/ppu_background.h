// PPU bus, background fetches, pattern addresses, the vertical increment of
// v, and the background/sprite multiplexer with sprite-0 hit detection.
// Included by ppu.cpp only: the dot and latch steps compile as one unit so
// that this per-dot work inlines into them.
#pragma once
#include <cstring>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/ppu_internal.h"

inline uint8_t ppu_pattern_read(uint16_t addr) {
  const int w = (addr >> 10) & 7;
  if ((cart.chr_ciram_mask >> w) & 1) return ppu.ciram[(cart.chr_off[w] & 0x400) | (addr & 0x3FF)];
  if (!cart.chr) return uint8_t(addr);  // no cartridge: nothing drives the data lines
  return cart_ppu_pattern_read(addr);
}

// Pattern-space write: CHR-RAM windows, or a nametable page mapped into
// pattern space; read-only windows ignore it.
inline void ppu_pattern_write(uint16_t addr, uint8_t value) {
  const int w = (addr >> 10) & 7;
  if ((cart.chr_ciram_mask >> w) & 1) {
    ppu.ciram[(cart.chr_off[w] & 0x400) | (addr & 0x3FF)] = value;
    return;
  }
  if (!cart.chr_writable[w] || !cart.chr) return;
  uint32_t off = cart.chr_off[w] | (addr & 0x3FFu);
  if (cart.chr_is_ram && cart.chr_size) off %= cart.chr_size;
  cart.chr[off] = value;
}

// The CIRAM page the console's own wiring selects for a nametable address:
// four-screen RAM on the cartridge, else its mirroring.
PPU_INLINE uint32_t ppu_wired_nametable_page(uint16_t vb) {
  if (cart.header.four_screen) return vb & 0x0C00;
  switch (cart.mirroring) {
    case 0: return (vb >> 1) & 0x0400;
    case 1: return vb & 0x0400;
    case 3: return 0x0400;
    default: return 0;
  }
}

inline uint32_t ppu_nametable_address() {
  const uint16_t vb = ppu.vbus;
  const uint32_t base = uint32_t((vb >> 8) & 3) * 256 | ppu.octal_latch;
  uint32_t page;
  switch (cart.mapper) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207:
      page = cart_nametable_page(uint16_t((vb & 0x3F00) | ppu.octal_latch)) & 0x400;
      break;
    default:
      page = ppu_wired_nametable_page(vb);
      break;
  }
  return base | page;
}

inline uint8_t ppu_bus_read() {
  uint8_t value;
  if (ppu.vbus & 0x2000) {
    // $3F00-$3FFF reads the nametable byte underneath the palette.
    const uint16_t addr = uint16_t((ppu.vbus & 0x3F00) | ppu.octal_latch);
    if (!cart_nametable_read(addr, 1, &value)) value = ppu.ciram[ppu_nametable_address()];
  } else {
    const uint16_t addr = uint16_t((ppu.vbus & 0x1F00) | ppu.octal_latch);
    if (ppu.wr) ppu_pattern_write(addr, uint8_t(ppu.vbus));  // a write meeting a fetch stores the address byte
    value = ppu.rd ? ppu_pattern_read(addr) : uint8_t(ppu.vbus);
  }
  ppu.vbus = uint16_t((ppu.vbus & 0xFF00) | value);
  return value;
}

inline void ppu_nametable_fetch() {
  ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0F00) | ppu.octal_latch);
  ppu.fetch_data = ppu_bus_read();
  ppu.commit |= 1;
}

inline void ppu_pattern_address() {
  const int d = ppu.dot;
  if (d < 256 || d > 320) {
    ppu.par_chr = uint16_t((ppu.par_chr & 0x0FF8) | ((ppu.v >> 12) & 7) | (ppu.bg_table << 12));
    return;
  }
  const uint16_t row = ppu.sprite_row;
  const uint16_t flipped = (ppu.load_attr & 0x80) ? uint16_t(~row) : row;
  if (!ppu.sprite16) {
    ppu.par_chr = uint16_t((ppu.par_chr & 0x0FF8) | (flipped & 7) | (ppu.sprite_table << 12));
  } else {
    const int half = ((ppu.load_attr >> 7) ^ (row >> 3)) & 1;
    ppu.par_chr = uint16_t((ppu.par_chr & 0x0FE8) | (flipped & 7) | (half << 4) | ((ppu.load_tile & 1) << 12));
  }
}

PPU_INLINE void ppu_bg_fetch() {
  if (ppu.ale && ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
  const int d = ppu.dot;
  const int phase = (d >= 257 && d <= 320) ? 1 : ((d - 1) & 7);
  switch (phase) {
    case 0:
      ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0FFF));
      break;
    case 1:
      ppu_nametable_fetch();
      break;
    case 2:
      ppu.vbus = uint16_t(0x23C0 | (ppu.v & 0x0C00) | ((ppu.v >> 4) & 0x38) | ((ppu.v >> 2) & 7));
      break;
    case 3:
      ppu.vbus = uint16_t(0x2300 | (ppu.v & 0x0C00) | ppu.octal_latch);
      ppu.fetch_data = ppu_bus_read();
      ppu.commit |= 2;
      break;
    case 4:
      ppu_pattern_address();
      ppu.par_chr &= 0x1FF7;
      ppu.vbus = ppu.par_chr;
      break;
    case 5:
      ppu.vbus = uint16_t((ppu.par_chr & 0xFF00) | ppu.octal_latch);
      ppu.fetch_data = ppu_bus_read();
      ppu.commit |= 4;
      break;
    case 6:
      ppu_pattern_address();
      ppu.par_chr |= 8;
      ppu.vbus = ppu.par_chr;
      break;
    default:
      ppu.vbus = uint16_t((ppu.par_chr & 0xFF00) | ppu.octal_latch);
      ppu.fetch_data = ppu_bus_read();
      ppu.commit |= 8;
      break;
  }
  if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
}

// Dots 0 and 337-340: the nametable fetches that boards count, and the
// pattern address set up for the first sprite-less fetch of the line.
template <bool Steady>
PPU_INLINE void ppu_idle_fetch() {
  if (ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
  switch (ppu.dot) {
    case 337:
    case 339:
      ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0FFF));
      break;
    case 338:
      ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0FFF));
      ppu.fetch_data = ppu_bus_read();
      ppu.commit |= 1;
      break;
    case 340:
      ppu.fetch_data = ppu_bus_read();
      break;
    default:  // dot 0
      ppu_pattern_address();
      ppu.par_chr &= 0x1FF7;
      if (ppu.scanline != ppu_prerender_line_of<Steady>()) ppu.vbus = ppu.par_chr;
      break;
  }
  if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
}

// Coarse X one tile on, wrapping from column 31 into the other nametable.
inline uint16_t ppu_next_column(uint16_t v) {
  return uint16_t(((v & 0x1F) == 0x1F ? (v & 0xFFE0) ^ 0x0400 : v + 1) & 0x7FFF);
}

// Fine Y, then coarse Y with the wrap at row 29 into the other nametable
// (rows 30 and 31 wrap to 0 without switching).
inline uint16_t ppu_next_row(uint16_t v) {
  if (((v >> 12) & 7) != 7) return uint16_t((v + 0x1000) & 0x7FFF);
  v &= 0x0FFF;
  int cy = (v >> 5) & 31;
  if (cy == 29) {
    cy = 0;
    v ^= 0x0800;
  } else if (cy == 31) {
    cy = 0;
  } else {
    ++cy;
  }
  return uint16_t((v & ~0x03E0) | (cy << 5));
}

inline void ppu_increment_y() {
  if (ppu.copy_v) {
    // A $2006 copy that lands in the dot before meets the increment: the bus
    // carries both values and the address becomes their AND.
    ppu.v = uint16_t(ppu.w2006_value & ppu.w2006_old_v & 0x7FFF);
    return;
  }
  ppu.v = ppu_next_row(ppu.v);
}

inline uint8_t ppu_backdrop_value() {
  // With rendering off and v inside $3F00-$3FFF the PPU shows the entry v
  // points at instead of the backdrop.
  const uint8_t index = (ppu.v & 0x3F00) == 0x3F00 ? ppu_palette_slot(ppu.v) : 0;
  return ppu.palette[index] & 0x3F;
}

// The multiplexer at dot d (the position's dot; the steps that know it when
// compiled pass it as a constant).
template <bool Steady>
PPU_INLINE void ppu_pixel_mux_at(int d) {
  const int x = d - 1;
  uint8_t bg_pixel = 0;
  uint8_t bg_attr = 0;
  if (ppu.show_bg && (d > 8 || ppu.show_bg8)) {
    const int sh = 15 - ppu.fine_x;
    bg_pixel = uint8_t((((ppu.bg_hi >> sh) & 1) << 1) | ((ppu.bg_lo >> sh) & 1));
    if (bg_pixel) {
      const int ash = 7 - ppu.fine_x;
      bg_attr = uint8_t((((ppu.attr_hi >> ash) & 1) << 1) | ((ppu.attr_lo >> ash) & 1));
    }
  }
  ppu_bg_opaque_map[ppu.scanline * PPU_WIDTH + x] = bg_pixel != 0;

  uint8_t spr_pixel = 0;
  int slot = 8;
  if (ppu.show_spr && (d > 8 || ppu.show_spr8)) {
    // The first sprite, in slot order, whose counter has run out and whose
    // top pattern bits are not both clear; all eight slots looked at at once.
    uint64_t x, lo, hi;
    std::memcpy(&x, ppu.spr_x, 8);
    std::memcpy(&lo, ppu.spr_lo, 8);
    std::memcpy(&hi, ppu.spr_hi, 8);
    const uint64_t live = ppu.skipped_dot ? kSlotTopBits : ppu_zero_slots(x);
    const uint64_t found = (lo | hi) & live & kSlotTopBits;
    if (found) {
      slot = __builtin_ctzll(found) >> 3;
      spr_pixel = uint8_t(((ppu.spr_hi[slot] >> 7) << 1) | (ppu.spr_lo[slot] >> 7));
    }
    if (slot == 0 && ppu.can_s0hit && ppu.cur_has_s0 && ppu.show_bg && bg_pixel && d < 256) {
      ppu.s0hit_pending1 = 1;
      ppu.can_s0hit = 0;
    }
  }

  const uint8_t bg_index = bg_pixel ? uint8_t(bg_attr * 4 + bg_pixel) : 0;
  uint8_t index;
  uint8_t winner = bg_pixel;
  if (!ppu_rendering()) {
    index = (ppu.v & 0x3F00) == 0x3F00 ? ppu_palette_slot(ppu.v) : 0;
    winner = 0;
  } else if (!spr_pixel) {
    index = bg_index;
  } else if (!bg_pixel || !(ppu.spr_attr[slot] & 0x20)) {
    index = uint8_t(16 + (ppu.spr_attr[slot] & 3) * 4 + spr_pixel);
    winner = spr_pixel;
  } else {
    index = bg_index;
  }
  if (!Steady && (ppu.palc_disabled | ppu.palc_v_left)) {
    ppu.palc_disabled = 0;
    ppu.palc_v_left = 0;
    ppu_palette_corrupt(winner);
  }
  ppu.color[0] = ppu.palette[index] & 0x3F;
  if (ppu_byte_picture_enabled) {
    const uint8_t b = ppu.palette[ppu_rendering() ? bg_index : index] & 0x3F;
    ppu_byte_line[0] = uint16_t(ppu.emphasis * 64 + (ppu.greyscale ? (b & 0x30) : b));
  }
}

template <bool Steady>
PPU_INLINE void ppu_pixel_mux() {
  ppu_pixel_mux_at<Steady>(ppu.dot);
}
