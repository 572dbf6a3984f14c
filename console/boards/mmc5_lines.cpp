// The MMC5's side of the PPU's line kernels (console/boards/mmc5_lines.h):
// the memory the fetches read, the reads of shaped tiles, and the record
// the reads of whole tiles and line ends leave.
#include "console/boards/mmc5_lines.h"
#include "console/boards/mmc5_shaped_row.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/ppu.h"
#include "console/speed.h"

namespace {

Mmc5Block& m5() { return cart.regs.mmc5; }

bool rendering_on() { return (m5().ppu_mask & 0x18) != 0; }

uint8_t next_row(uint8_t row) { return row >= 239 ? 0 : uint8_t(row + 1); }

// A nametable quadrant set to ExRAM while ExRAM is not a nametable, and the
// fill mode's page: what their reads find.
uint8_t zero_page[1024];
struct FillPage {
  uint8_t bytes[1024];
  uint8_t tile, attr, valid;
};
FillPage fill_page;

const uint8_t* fill_bytes() {
  const Mmc5Block& r = m5();
  FillPage& f = fill_page;
  const uint8_t attr = uint8_t((r.fill_attr & 3) * 0x55);
  if (!f.valid || f.tile != r.fill_tile || f.attr != attr) {
    std::memset(f.bytes, r.fill_tile, 960);
    std::memset(f.bytes + 960, attr, 64);
    f.tile = r.fill_tile;
    f.attr = attr;
    f.valid = 1;
  }
  return f.bytes;
}

// The offset of a pattern byte in bank `bank` (1 KB units) at `addr`, as
// cart_mmc5_chr_offset makes it.
inline uint32_t chr_at(uint32_t bank, uint32_t addr) {
  uint32_t off = ((bank & cart_chr_mask()) << 10) | (addr & 0x3FFu);
  if (cart.chr_is_ram && cart.chr_size) off %= cart.chr_size;
  return off;
}

// The first byte of 1 KB window w ($0000 + w * $400) of a set, as
// cart_mmc5_chr_offset picks its bank outside the split and ExRAM
// attributes.
const uint8_t* window(bool set_b, uint32_t w) {
  const Mmc5Block& r = m5();
  const uint32_t n = 1u << (3 - (r.chr_mode & 3));
  const uint16_t reg = set_b ? r.chr[8 + (((w & 3) | (n - 1)) & 3)] : r.chr[w | (n - 1)];
  const uint32_t first = (uint32_t(reg) << (3 - (r.chr_mode & 3))) & 0x3FFu;
  return cart.chr + chr_at((first & ~(n - 1)) | (w & (n - 1)), 0);
}

// The name read's own work in a frame (cart_mmc5_track_fetch): ExRAM's byte
// under it, whether its column lies in the split, and the split's tile.
void name_read_seen(uint32_t o, uint32_t index, uint8_t row) {
  Mmc5Block& r = m5();
  const uint32_t column = index >= 160 ? (index - 160) / 4 : (index / 4 + 2) % 32;
  r.ext_attr = cart.exram[o];
  const uint32_t edge = r.split_ctrl & 31u;
  const bool right = (r.split_ctrl & 0x40) != 0;
  r.in_split = (r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2 && (right ? column >= edge : column < edge);
  r.split_nt_index = uint16_t((row >> 3) * 32 + column);
  r.split_tile = cart.exram[r.split_nt_index & 1023u];
}

}  // namespace

bool cart_mmc5_kernels_ok() {
  return cart.chr && !cart.chr_ciram_mask && (!cart.chr_is_ram || (cart.chr_size & 0x3FF) == 0);
}

namespace {

// The last view made and what it was made from: the registers up to the
// split's control (banks, modes, the fill, the $2000 copy, the CHR set
// written last), the split flag of the last name read and the pattern
// memory. Runs come a few hundred times a frame; the registers rarely move
// between them.
constexpr size_t kViewKeyBytes = offsetof(Mmc5Block, split_ctrl) + 1;
struct ViewCache {
  uint8_t regs[kViewKeyBytes];
  uint8_t in_split, valid;
  const uint8_t* chr;
  uint32_t chr_size, chr_banks;
  Mmc5LineView view;
};
ViewCache view_cache;

void make_view(Mmc5LineView* view) {
  const Mmc5Block& r = m5();
  for (uint32_t q = 0; q < 4; ++q) {
    switch ((r.nt_mapping >> (2 * q)) & 3) {
      case 0: view->nt[q] = ppu.ciram; break;
      case 1: view->nt[q] = ppu.ciram + 0x400; break;
      case 2: view->nt[q] = (r.exram_mode & 3) < 2 ? cart.exram : zero_page; break;
      default: view->nt[q] = fill_bytes(); break;
    }
  }
  const bool tall = (r.ppu_ctrl & 0x20) != 0;
  for (uint32_t w = 0; w < 8; ++w) {
    view->bg[w] = window(tall, w);
    view->spr[w] = window(false, w);
    view->idle[w] = window(tall && r.last_chr_high, w);
  }
  view->shaped = uint8_t(cart_mmc5_shaped());
}

// The bits of the key the view is made from: all of them but the copies of
// $2000 and $2001, of which only the sprite size picks windows. A raster
// effect rewrites emphasis, tables or nametable bits every line; none of
// those makes the view again.
struct ViewKeyMask {
  uint8_t bytes[kViewKeyBytes];
  constexpr ViewKeyMask() : bytes() {
    for (size_t i = 0; i < kViewKeyBytes; ++i)
      bytes[i] = 0xFF;
    bytes[offsetof(Mmc5Block, ppu_ctrl)] = 0x20;
    bytes[offsetof(Mmc5Block, ppu_mask)] = 0x00;
  }
};
constexpr ViewKeyMask kViewKeyMask{};

// The key bytes as they stand against the kept ones, a word at a time (the
// last word overlapping the one before it): a library compare call costs
// more than the check it makes, and the check comes every run.
bool same_key(const uint8_t* kept, const Mmc5Block& r) {
  static_assert(kViewKeyBytes > 8);
  const uint8_t* const now = reinterpret_cast<const uint8_t*>(&r);
  uint64_t diff = 0;
  auto word_diff = [&](size_t i) {
    uint64_t a, b, m;
    std::memcpy(&a, kept + i, 8);
    std::memcpy(&b, now + i, 8);
    std::memcpy(&m, kViewKeyMask.bytes + i, 8);
    return (a ^ b) & m;
  };
#pragma GCC unroll 8
  for (size_t i = 0; i + 8 <= kViewKeyBytes; i += 8)
    diff |= word_diff(i);
  if constexpr (kViewKeyBytes % 8 != 0)
    diff |= word_diff(kViewKeyBytes - 8);
  return diff == 0;
}

// The view made again and kept, with what it was made from; out of the
// check's way, so the check stays a leaf.
[[gnu::noinline]] const Mmc5LineView& remake_view() {
  const Mmc5Block& r = m5();
  ViewCache& c = view_cache;
  make_view(&c.view);
  std::memcpy(c.regs, &r, kViewKeyBytes);
  c.in_split = r.in_split;
  c.chr = cart.chr;
  c.chr_size = cart.chr_size;
  c.chr_banks = cart.chr_banks;
  c.valid = 1;
  return c.view;
}

}  // namespace

const Mmc5LineView& cart_mmc5_line_view() {
  const Mmc5Block& r = m5();
  const ViewCache& c = view_cache;
  if (__builtin_expect(c.valid && c.in_split == r.in_split && c.chr == cart.chr && c.chr_size == cart.chr_size &&
                           c.chr_banks == cart.chr_banks && same_key(c.regs, r),
                       1))
    return c.view;
  return remake_view();
}

bool cart_mmc5_shaped() {
  const Mmc5Block& r = m5();
  return ((r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2) || (r.exram_mode & 3) == 1 || r.in_split;
}

uint8_t cart_mmc5_kernel_read(uint16_t addr) {
  m5().read_tracked = 0;
  if (addr & 0x2000) {
    uint8_t v = 0;
    cart_mmc5_nametable_read(addr, 1, &v);
    return v;
  }
  return cart_mmc5_pattern_read(addr);
}

void cart_mmc5_strobe_left(bool read) { m5().read_tracked = read ? 1 : 0; }

bool cart_mmc5_tiles_ok(uint32_t tiles) {
  const Mmc5Block& r = m5();
  if (r.nt_repeat != 0 || !rendering_on()) return false;
  return !r.in_frame || r.read_index + 4 * tiles < 128;
}

void cart_mmc5_tiles_seen(uint32_t tiles, uint16_t last_v, uint16_t hi_addr) {
  Mmc5Block& r = m5();
  if (!r.in_frame) SpeedCounters::mmc5_tiles += tiles;
  r.read_tracked = 1;
  r.idle_cycles = 0;
  r.nt_repeat = 0;
  r.last_ppu_addr = hi_addr;
  if (!r.in_frame) {
    r.ext_fetch = 0;
    return;
  }
  const uint32_t index = r.read_index + 4 * tiles - 3;  // the last name read's
  r.read_index = uint8_t(r.read_index + 4 * tiles);
  SpeedCounters::mmc5_tiles += tiles;
  if (__builtin_expect(SpeedFaults::mmc5_tiles, 0)) {
    SpeedFaults::mmc5_tiles = 0;
    r.read_index = uint8_t(r.read_index - 4);  // the lock-step check's own fault: a tile short
  }
  r.ext_fetch = 1;
  const uint32_t o = last_v & 0x3FF;
  if (o < 960) name_read_seen(o, index, r.split_y);
}

bool cart_mmc5_line_end_ok() {
  const Mmc5Block& r = m5();
  return r.nt_repeat == 0 && rendering_on() && (!r.in_frame || r.read_index == 127);
}

bool cart_mmc5_fetching_in_frame() { return m5().in_frame != 0; }

void cart_mmc5_line_end_seen(uint16_t nt_addr) {
  Mmc5Block& r = m5();
  r.read_tracked = 1;
  r.idle_cycles = 0;
  r.nt_repeat = 2;
  ++SpeedCounters::mmc5_line_ends;
  if (__builtin_expect(SpeedFaults::mmc5_line_end, 0)) {
    SpeedFaults::mmc5_line_end = 0;
    r.nt_repeat = 1;  // the lock-step check's own fault
  }
  r.last_ppu_addr = nt_addr;
  if (!r.in_frame) {
    r.ext_fetch = 0;
    return;
  }
  r.read_index = 169;
  r.ext_fetch = 1;
  const uint32_t o = nt_addr & 0x3FF;
  if (o < 960) name_read_seen(o, 169, next_row(r.split_y));
}

namespace {

Mmc5Tile shaped_tile(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table) {
  const Mmc5Block& r = m5();
  const uint32_t o = v & 0x3FF;
  const uint32_t column = index >= 160 ? (index - 160) / 4 : (index / 4 + 2) % 32;
  const uint8_t ext = cart.exram[o];
  const uint32_t edge = r.split_ctrl & 31u;
  const bool right = (r.split_ctrl & 0x40) != 0;
  const bool split = (r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2 && (right ? column >= edge : column < edge);
  const uint32_t fine_y = (v >> 12) & 7;
  Mmc5Tile t;
  ++SpeedCounters::mmc5_shaped_tiles;
  if (split) {
    const uint8_t row = index >= 160 ? next_row(r.split_y) : r.split_y;
    const uint32_t i = ((row >> 3) * 32 + column) & 1023u;
    t.name = cart.exram[i];
    const uint8_t a = cart.exram[(960 + (i / 128) * 8 + ((i >> 2) & 7)) & 1023u];
    t.attr = uint8_t((a >> (((i >> 5) & 2) * 2 + (i & 2))) & 3);
    const uint32_t addr = (uint32_t(t.name) << 4) | (row & 7u);
    const uint32_t bank = uint32_t(r.split_bank) * 4 + ((t.name >> 6) & 3);
    t.lo = cart.chr[chr_at(bank, addr)];
    t.hi = cart.chr[chr_at(bank, addr | 8)];
    return t;
  }
  const uint8_t* nt = view.nt[(v >> 10) & 3];
  t.name = nt[o];
  const uint32_t addr = bg_table | (uint32_t(t.name) << 4) | fine_y;
  if ((r.exram_mode & 3) == 1) {
    t.attr = uint8_t(ext >> 6);
    const uint32_t bank = ((uint32_t(r.chr_upper & 3) << 6) | (ext & 0x3Fu)) * 4 + ((addr >> 10) & 3);
    t.lo = cart.chr[chr_at(bank, addr)];
    t.hi = cart.chr[chr_at(bank, addr | 8)];
    return t;
  }
  const uint8_t a = nt[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)];
  t.attr = uint8_t((a >> ((v & 2) | ((v >> 4) & 4))) & 3);
  const uint8_t* w = view.bg[(addr >> 10) & 7];
  t.lo = w[addr & 0x3FF];
  t.hi = w[(addr | 8) & 0x3FF];
  return t;
}

}  // namespace

Mmc5Tile cart_mmc5_shaped_tile(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table) {
  Mmc5Tile t = shaped_tile(view, v, index, bg_table);
  if (__builtin_expect(SpeedFaults::mmc5_shaped, 0) && t.lo != t.hi) {
    SpeedFaults::mmc5_shaped = 0;
    t.lo = t.hi;  // the lock-step check's own fault: the low plane read at the high plane's address
  }
  return t;
}

void cart_mmc5_shaped_row(const Mmc5LineView& view, uint16_t v, uint32_t index, uint16_t bg_table, uint32_t n,
                          Mmc5Tile* out) {
  cart_mmc5_shaped_each(view, v, index, bg_table, n,
                        [out](uint32_t k, uint32_t name, uint32_t attr, const uint8_t* plane) __attribute__((always_inline)) {
                          out[k] = Mmc5Tile{uint8_t(name), uint8_t(attr), plane[0], plane[8]};
                        });
}

bool cart_mmc5_part_tile(const Mmc5LineView& view, uint16_t name_addr, uint16_t v, uint16_t bg_table, uint32_t reads,
                         uint8_t* out) {
  Mmc5Block& r = m5();
  const uint32_t o = name_addr & 0x3FF;
  if (!reads || reads > 4 || !r.in_frame || !rendering_on() || o >= 960) return false;
  // The line's first name read is the third of its address in a row (the
  // line end read it twice): the count starts over and the next read is
  // the scanline mark. Past it, a tile's reads follow a plane's read.
  const bool first = r.nt_repeat == 2 && r.last_ppu_addr == name_addr;
  if (first ? r.scanline == 239 : (r.nt_repeat != 0 || r.read_index + reads > 127)) return false;
  ++SpeedCounters::mmc5_parts;
  // The name: ExRAM's byte under it, the split's column and row, the
  // split's tile (the next row's at the line's first).
  const uint32_t index = first ? 0 : r.read_index + 1u;
  const uint32_t column = (index / 4 + 2) % 32;
  const uint8_t row = first ? next_row(r.split_y) : r.split_y;
  const uint32_t edge = r.split_ctrl & 31u;
  const bool right = (r.split_ctrl & 0x40) != 0;
  r.ext_attr = cart.exram[o];
  r.in_split = (r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2 && (right ? column >= edge : column < edge);
  r.split_nt_index = uint16_t((row >> 3) * 32 + column);
  r.split_tile = cart.exram[r.split_nt_index & 1023u];
  r.ext_fetch = 1;
  r.read_index = uint8_t(index);
  r.nt_repeat = first ? 3 : 1;
  r.last_ppu_addr = name_addr;
  r.read_tracked = 1;
  r.idle_cycles = 0;
  out[0] = r.in_split ? r.split_tile : view.nt[(name_addr >> 10) & 3][o];
  if (__builtin_expect(SpeedFaults::mmc5_part, 0) && r.in_split && reads > 1) {
    SpeedFaults::mmc5_part = 0;
    r.in_split = 0;  // the lock-step check's own fault: the rest of the tile read as outside the split
  }
  if (reads == 1) return true;
  // The attribute; at the line's first, after the mark (the frame goes on:
  // the mark's line is not its last).
  if (first) {
    r.scanline = uint8_t(r.scanline + 1);
    if (r.irq_compare != 0 && r.scanline == r.irq_compare) r.irq_pending = 1;
    r.split_y = next_row(r.split_y);
  }
  r.read_index = uint8_t(first ? 1 : index + 1);
  r.nt_repeat = 1;
  const uint16_t attr_addr = uint16_t(0x23C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7));
  r.last_ppu_addr = attr_addr;
  if (r.in_split) {
    const uint32_t i = r.split_nt_index & 1023u;
    const uint8_t a = cart.exram[(960 + (i / 128) * 8 + ((i >> 2) & 7)) & 1023u];
    out[1] = uint8_t(((a >> (((i >> 5) & 2) * 2 + (i & 2))) & 3) * 0x55);
  } else if ((r.exram_mode & 3) == 1) {
    out[1] = uint8_t((r.ext_attr >> 6) * 0x55);
  } else {
    out[1] = view.nt[(attr_addr >> 10) & 3][attr_addr & 0x3FF];
  }
  // The planes, as the board's pattern reads find them (cart_mmc5_chr_offset
  // in a frame with the name read's record in force): the split's bank and
  // its own row within the tile, the ExRAM attribute's bank, or the
  // background's window.
  const uint16_t plane = uint16_t(bg_table | (out[0] << 4) | ((v >> 12) & 7));
  const uint32_t d = (plane >> 10) & 7;
  const uint8_t* bytes;
  if (r.in_split) {
    bytes = cart.chr + chr_at(uint32_t(r.split_bank) * 4 + (d & 3), (plane & 0x3F8u) | (r.split_y & 7u));
  } else if ((r.exram_mode & 3) == 1) {
    bytes = cart.chr + chr_at(((uint32_t(r.chr_upper & 3) << 6) | (r.ext_attr & 0x3Fu)) * 4 + (d & 3), plane);
  } else {
    bytes = view.bg[d] + (plane & 0x3FF);
  }
  for (uint32_t k = 2; k < reads; ++k) {
    r.read_index = uint8_t(r.read_index + 1);
    r.nt_repeat = 0;
    r.last_ppu_addr = uint16_t(k == 2 ? plane : plane | 8);
    out[k] = bytes[k == 2 ? 0 : 8];
  }
  return true;
}

uint8_t cart_mmc5_line_end_name(const Mmc5LineView& view, uint16_t v) {
  const Mmc5Block& r = m5();
  const uint32_t o = v & 0x3FF;
  if (r.in_frame && view.shaped && o < 960) {
    // Read count 168: column 2 of the next row.
    const uint32_t edge = r.split_ctrl & 31u;
    const bool right = (r.split_ctrl & 0x40) != 0;
    if ((r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2 && (right ? 2 >= edge : 2 < edge)) {
      const uint8_t row = next_row(r.split_y);
      return cart.exram[((row >> 3) * 32 + 2) & 1023u];
    }
  }
  return view.nt[(v >> 10) & 3][o];
}

namespace {

// The first mark from `mark` on (a line's number) that moves the scanline
// IRQ's output, the marks stepped one by one from the board's record.
uint32_t mmc5_first_move_stepped(const Mmc5Block& r, uint32_t mark) {
  uint8_t in_frame = r.in_frame, scanline = r.scanline, pending = r.irq_pending;
  for (; mark < 240; ++mark) {
    const uint8_t was = pending;
    if (!in_frame) {
      in_frame = 1;
      scanline = 0;
      pending = 0;
    } else {
      const uint8_t before = scanline;
      scanline = uint8_t(scanline + 1);
      if (before == 239) {
        in_frame = 0;
        scanline = 0;
        pending = 0;
      } else if (r.irq_compare != 0 && scanline == r.irq_compare) {
        pending = 1;
      }
    }
    if (pending != was) break;
  }
  return mark;
}

}  // namespace

uint32_t cart_mmc5_defer_room(bool next_is_latch) {
  const Mmc5Block& r = m5();
  if (!r.irq_enable) return UINT32_MAX;
  const uint32_t line = ppu.scanline, dot = ppu.dot;
  // A scanline mark is taken by the read at dot 4 of a visible line (the
  // line end's two name reads and the line's first are the three alike),
  // at most one a line: the k-th mark to come is no earlier than the k-th
  // visible line's dot 4 from here.
  uint32_t mark = line < 240 && dot < 4 ? line : line + 1;
  // The first mark from there that moves the IRQ's output, worked out from
  // the count rather than stepped mark by mark (the room is asked for
  // before every deferral): out of a frame the next mark starts one and
  // clears the flag; in a frame at count s, the compare's mark sets the
  // flag (a count 1-239) and the frame's last (count 239 before it) clears
  // it. A count past 239 never comes in a frame; should one, the marks are
  // stepped.
  const uint32_t s = r.scanline, compare = r.irq_compare;
  const bool compares = compare != 0 && compare <= 239;  // a count the frame reaches
  if (!r.in_frame) {
    // The next mark starts a frame with the flag clear; if it was clear,
    // the compare's mark in that frame sets it.
    if (!r.irq_pending) mark = compares ? mark + compare : 240;
  } else if (s > 239) {
    mark = mmc5_first_move_stepped(r, mark);
  } else if (r.irq_pending) {
    mark += 239 - s;  // the frame's last mark clears it
  } else if (compares && compare > s) {
    mark += compare - s - 1;  // the compare's mark sets it
  } else {
    // The frame ends with the flag clear and the next one starts clear: the
    // compare's mark in the next frame sets it.
    mark = compares ? mark + (240 - s) + compare : 240;
  }
  if (mark >= 240) return UINT32_MAX;
  uint32_t k = mark * 341u + 4u - (line * 341u + dot);  // dot steps to that landing
  if (__builtin_expect(SpeedFaults::mmc5_room, 0)) k += 341;  // the lock-step check's own fault
  return next_is_latch ? 2 * k - 1 : 2 * k - 2;
}
