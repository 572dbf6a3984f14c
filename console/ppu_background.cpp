// PPU bus, background fetches, pattern addresses, the vertical increment of
// v, the background/sprite multiplexer with sprite-0 hit detection, and the
// palette corruption that switching rendering at the wrong moment causes.
#include <cstring>

#include "console/cart.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/ppu_internal.h"

namespace {

uint8_t ppu_pattern_read(uint16_t addr) {
  const int w = (addr >> 10) & 7;
  if ((cart.chr_ciram_mask >> w) & 1) return ppu.ciram[(cart.chr_off[w] & 0x400) | (addr & 0x3FF)];
  if (!cart.chr) return uint8_t(addr);  // no cartridge: nothing drives the data lines
  return cart_ppu_pattern_read(addr);
}

}  // namespace

// Pattern-space write: CHR-RAM windows, or a nametable page mapped into
// pattern space; read-only windows ignore it.
void ppu_pattern_write(uint16_t addr, uint8_t value) {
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

uint32_t ppu_nametable_address() {
  const uint16_t vb = ppu.vbus;
  const uint32_t base = uint32_t((vb >> 8) & 3) * 256 | ppu.octal_latch;
  uint32_t page;
  switch (cart.mapper) {
    case 19: case 24: case 26: case 95: case 118: case 158: case 207:
      page = cart_nametable_page(uint16_t((vb & 0x3F00) | ppu.octal_latch)) & 0x400;
      break;
    default:
      if (cart.header.four_screen) {
        page = vb & 0x0C00;
      } else {
        switch (cart.mirroring) {
          case 0: page = (vb >> 1) & 0x0400; break;
          case 1: page = vb & 0x0400; break;
          case 3: page = 0x0400; break;
          default: page = 0; break;
        }
      }
      break;
  }
  return base | page;
}

uint8_t ppu_bus_read() {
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

void ppu_nametable_fetch() {
  ppu.vbus = uint16_t(0x2000 | (ppu.v & 0x0F00) | ppu.octal_latch);
  ppu.fetch_data = ppu_bus_read();
  ppu.commit |= 1;
}

void ppu_pattern_address() {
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

void ppu_bg_fetch() {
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
void ppu_idle_fetch() {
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
      if (ppu.scanline != ppu_prerender_line()) ppu.vbus = ppu.par_chr;
      break;
  }
  if (ppu.ale && !ppu.rd) ppu.octal_latch = uint8_t(ppu.vbus);
}

void ppu_increment_y() {
  if (ppu.copy_v) {
    // A $2006 copy that lands in the dot before meets the increment: the bus
    // carries both values and the address becomes their AND.
    ppu.v = uint16_t(ppu.w2006_value & ppu.w2006_old_v & 0x7FFF);
    return;
  }
  uint16_t v = ppu.v;
  if (((v >> 12) & 7) == 7) {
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
    v = uint16_t((v & ~0x03E0) | (cy << 5));
  } else {
    v = uint16_t(v + 0x1000);
  }
  ppu.v = v & 0x7FFF;
}

uint8_t ppu_backdrop_value() {
  // With rendering off and v inside $3F00-$3FFF the PPU shows the entry v
  // points at instead of the backdrop.
  const uint8_t index = (ppu.v & 0x3F00) == 0x3F00 ? ppu_palette_slot(ppu.v) : 0;
  return ppu.palette[index] & 0x3F;
}

void ppu_pixel_mux() {
  const int d = ppu.dot;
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
    for (int i = 0; i < 8; ++i) {
      if (ppu.spr_x[i] != 0 && !ppu.skipped_dot) continue;
      const uint8_t p = uint8_t(((ppu.spr_hi[i] >> 7) << 1) | (ppu.spr_lo[i] >> 7));
      if (p) {
        spr_pixel = p;
        slot = i;
        break;
      }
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
  if (ppu.palc_disabled | ppu.palc_v_left) {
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

// The palette RAM's address lines glitch when rendering is cut (or v leaves
// the palette) at alignment 2: entries get ANDed and ORed with their
// neighbours depending on the pixel being drawn and the address in v.
void ppu_palette_corrupt(uint8_t pixel) {
  if (hw.align != 2) return;
  uint8_t p[16];
  uint8_t e[16];
  std::memcpy(p, ppu.palette, 16);
  std::memcpy(e, p, 16);
  const int i = ppu.v & 0x0F;
  const uint8_t J = p[3] & (p[1] | p[2]);
  const uint8_t K = p[7] & (p[5] | p[6]);
  const uint8_t L = p[11] & (p[9] | p[10]);
  const uint8_t M = p[5] & (p[6] | p[7]);
  const uint8_t Q = uint8_t(~p[15]) | p[1] | p[2] | p[3];
  auto n = [](uint8_t x) { return uint8_t(~x); };
  switch (pixel) {
    case 0:
      e[i] = (p[i & 0x0C] & p[i]) | (p[0] & (p[i & 0x0C] | p[i]));
      break;
    case 1:
      switch (i) {
        case 0: e[0] = p[0] | (p[13] & p[1]); e[4] = p[5]; e[8] = p[9]; e[12] = p[13]; break;
        case 2: e[2] = p[3] & (p[2] | p[13]); e[3] = J; e[6] = K; e[10] = L; e[14] = e[15] = p[13]; break;
        case 3: e[3] = p[3] & (p[1] | p[13]); e[15] = p[13]; break;
        case 4: e[0] = p[1]; e[4] = p[4] | (p[5] & p[13]); e[8] = p[9]; e[12] = p[13]; break;
        case 6: e[2] = J; e[6] = p[13] & (p[6] | p[7]); e[7] = M; e[10] = L; e[14] = e[15] = p[13]; break;
        case 7: e[7] = p[7] & (p[5] | p[13]); e[15] = p[13]; break;
        case 8: e[0] = p[1]; e[4] = p[5]; e[8] = p[8] | (p[9] & p[13]); e[12] = p[13]; break;
        case 10: e[2] = J; e[6] = p[7] & (p[6] | p[13]); e[10] = p[10] & (p[11] | p[13]); e[11] = L; e[14] = e[15] = p[13]; break;
        case 11: e[11] = p[11] & (p[9] | p[13]); e[15] = p[13]; break;
        case 12: e[0] = p[1]; e[4] = p[5]; e[8] = p[9]; e[12] = p[13]; break;
        case 14: e[2] = J; e[6] = p[7] & (p[6] | p[13]); e[10] = L; e[14] = e[15] = p[13]; break;
        case 15: e[15] = p[13]; break;
        default: break;
      }
      break;
    case 2:
      switch (i) {
        case 0: e[0] = p[0] | (p[2] & p[14]); e[4] = p[6]; e[8] = p[10]; e[12] = p[14]; break;
        case 1: e[1] = J | p[14]; e[3] = p[3] & (p[2] | p[14] | 0x3C); e[5] = M; e[9] = p[9] & (p[10] | p[11]); e[13] = e[15] = p[14]; break;
        case 3: e[3] = p[3] & (p[2] | p[14]); e[15] = p[14]; break;
        case 4: e[0] = p[2]; e[4] = p[4] | (p[6] & p[14]); e[8] = p[10]; e[12] = p[14]; break;
        case 5: e[1] = J; e[5] = p[5] & (p[6] | p[14]); e[7] = p[7] & (p[6] | p[14]); e[13] = e[15] = p[14]; break;
        case 7: e[7] = p[7] & (p[6] | p[14]); break;
        case 8: e[0] = p[2]; e[4] = p[6]; e[8] = p[8] | (p[10] & p[14]); e[12] = p[14]; break;
        case 9: e[1] = J; e[5] = K; e[9] = p[9] & (p[10] | p[14] | 0x01); e[11] = p[11] & (p[10] | p[14] | 0x31); e[13] = e[15] = p[14]; break;
        case 11: e[11] = p[11] & (p[10] | p[14]); e[15] = p[14]; break;
        case 12: e[0] = p[2]; e[4] = p[6]; e[8] = p[10]; e[12] = p[14]; break;
        case 13: e[1] = J; e[5] = K; e[9] = L; e[13] = e[15] = p[14]; break;
        case 15: e[15] = p[14]; break;
        default: break;
      }
      break;
    default:
      switch (i) {
        case 0: e[0] = p[3] | (p[0] & p[15]); e[4] = p[4] & p[7]; e[8] = p[8] & (p[9] | p[10] | p[11] | p[15] | 0x22); e[12] = p[15]; break;
        case 1: e[1] = p[3] & (p[1] | p[15]); e[5] = p[7]; e[9] = p[11]; e[13] = p[15]; break;
        case 2: case 14: e[2] = p[3]; e[6] = p[7]; e[10] = p[11]; e[14] = p[15]; break;
        case 4: e[0] = p[0] & (Q | 0x07); e[4] = p[4] & (p[7] | p[15]); e[8] = p[8] & (n(p[12]) | p[11] | p[15]); e[12] = p[12] | (p[7] & p[15]); break;
        case 5: e[1] = p[3]; e[5] = p[7] & (p[5] | p[15]); e[9] = p[11]; e[13] = p[15]; break;
        case 6: e[2] = p[3]; e[6] = p[7] & (p[6] | p[15]); e[10] = p[11]; e[14] = p[15]; break;
        case 8: e[0] = p[0] & (Q | 0x23); e[4] = p[7]; e[8] = p[8] & (n(p[12]) | p[11] | p[15]); e[12] = p[12] | (p[11] & p[15]); break;
        case 9: e[1] = p[3]; e[5] = p[7]; e[9] = p[11] & (p[9] | p[15]); e[13] = p[15]; break;
        case 10: e[2] = p[3]; e[6] = p[7]; e[10] = p[11] & (p[10] | p[15]); e[14] = p[15]; break;
        case 12: e[0] = p[0] & (Q | 0x37); e[4] = p[7]; e[8] = p[8] & (p[11] | 0x2F); e[12] = p[15]; break;
        case 13: e[1] = p[3]; e[5] = p[7]; e[9] = p[11]; e[13] = p[15]; break;
        default: break;
      }
      break;
  }
  std::memcpy(ppu.palette, e, 16);
  for (uint8_t& entry : ppu.palette) entry &= 0x3F;
}
