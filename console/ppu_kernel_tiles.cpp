// The line kernel's whole tiles (ppu_kernel_clear_tiles): a stretch of a
// visible line's tiles in which no sprite pixel can show, made at once.
//
// Whole tiles in a row from dot d on (fetch phase 0, d > 8, or d = 1 with
// neither layer clipped at the left edge: the caller puts back what the
// first tile stores before the line's first pixel), n of them, in none of
// which a sprite pixel can show (ppu_kernel_clear_count): each tile's
// picture side at once, then its fetch side (ppu_kernel_fetch_tile says why
// that order holds). The background pixels come straight out of the
// shifters as they stand, since a tile's only reload is in its last latch
// step, after every pixel is taken. Past the first tile the attribute
// shifters hold the previous tile's latch in every bit, so a pixel's
// attribute is that latch's before dot 8 - fine x of the tile and the
// current latch's from there on. The colour pipeline's three older values go
// out at a tile's first three dots and its first five colours after them;
// its last three wait for the next tile as outputs (`pend`: the palette,
// emphasis and greyscale hold through a run), and its last four are what the
// pipeline holds at the end. What the tiles do not need from one another is
// worked out once: the sprite-0 hit pipeline (no hit can start, so whatever
// is in it has come out after the first tile), the sprite counters (of 8 or
// more they count down by 8 a tile, the others, whose shifters are empty,
// reach zero), and the fetch latches and the bus as the last tile's fetches
// leave them.
//
// `Chr`: how the pattern planes are read: 0 through ppu_kernel_pattern, 1
// through the view's windows, 2 as one 4 KB table (the background table's
// four windows follow one another), 3 the MMC5's shaped tiles. `Slow`: the
// lock-step check's faults may be set, or the board hears the pattern
// fetches' A12 edges; without it the loop makes no call, so its state stays
// in registers.
//
// It is out of the kernel's loop (one call a stretch), so it lives here and
// not in the kernel's header; the phases below are inlined into it.
#include "console/ppu_kernel.h"

namespace {

constexpr uint64_t kAttrBytes = 0x0404040404040404ull;  // an attribute's bits 2-3 in every byte

// A tile's two pattern planes and its attribute, as fetched.
struct PpuTileFetched {
  uint32_t lo, hi, attr;
};

// What the tiles of one stretch work with. It never leaves the inlined
// phases below, so the compiler keeps its fields in registers.
struct PpuTileStretch {
  PpuKernelRegs* r;
  const PpuKernelPalette* pal;
  const PpuKernelView* view;
  int d, n, sh;
  uint16_t bg_table;
  uint32_t bg_on, fine_y, attr_row, attr_half;
  uint64_t first;  // the bytes of the dots before 8 - fine x
  bool watch_tiles;
  // The table's four windows side by side (Chr 2), the tile's row within a
  // tile's sixteen bytes folded in: taken apart from the view, as the stores
  // to the picture could otherwise stand for a change of the view to the
  // compiler.
  const uint8_t* plane_row;
  // With the windows apart (Chr 1), each window's first byte less the table
  // offset of its first tile, the tile's row folded in: a tile's planes are
  // then at its window's entry plus sixteen times its number.
  const uintptr_t* window_row;
  // The fetch side: v of the next tile, its nametable and that nametable's
  // attribute row, the name of the last tile fetched, the MMC5's next shaped
  // tile.
  uint16_t vv;
  const uint8_t* nt;
  const uint8_t* attr_nt;
  uint32_t name;
  const Mmc5Tile* next_shaped;
  // The picture side: the shifters' planes, the three outputs the colour
  // pipeline holds back, the next tile's attribute bits.
  uint32_t lo16, hi16;
  uint64_t pend, attr_bits;
  // What the tiles leave: the latch of the last tile fetched, and the
  // latches the last tile and the one before it show (those of the two
  // tiles fetched before the last).
  uint32_t latch, last, before;
};

// Coarse x wraps into the other nametable.
PPU_INLINE void ppu_tiles_wrap(PpuTileStretch& s) {
  s.vv = uint16_t((s.vv & 0x7FE0) ^ 0x0400);
  s.nt = s.view->nt[(s.vv >> 10) & 3];
  s.attr_nt = s.nt + s.attr_row;
}

// The two pattern planes of a name (Chr 0-2).
template <int Chr>
PPU_INLINE void ppu_tiles_planes(const PpuTileStretch& s, uint32_t tile, PpuTileFetched& f) {
  if constexpr (Chr == 2) {
    const uint8_t* const plane = s.plane_row + (tile << 4);
    f.lo = plane[0];
    f.hi = plane[8];
  } else if constexpr (Chr == 1) {
    const uint8_t* const plane = reinterpret_cast<const uint8_t*>(s.window_row[tile >> 6] + (tile << 4));
    f.lo = plane[0];
    f.hi = plane[8];
  } else {
    const uint16_t lo_addr = uint16_t(s.bg_table | (tile << 4) | s.fine_y);
    f.lo = ppu_kernel_pattern(lo_addr);
    f.hi = ppu_kernel_pattern(uint16_t(lo_addr | 8));
  }
}

// The fetch side of the next tile, whose first dot is `at`: name,
// attribute, the two pattern planes; coarse x moves on (the MMC5's shaped
// tiles move it at the stretch's end).
template <int Chr, bool Slow>
PPU_INLINE PpuTileFetched ppu_tiles_fetch_next(PpuTileStretch& s, int at) {
  PpuKernelRegs& r = *s.r;
  PpuTileFetched f;
  if constexpr (Chr == 3) {
    const Mmc5Tile& t = *s.next_shaped++;
    s.name = t.name;
    f.attr = t.attr;
    f.lo = t.lo;
    f.hi = t.hi;
  } else {
    s.name = s.nt[s.vv & 0x3FF];
    f.attr = (uint32_t(s.attr_nt[(s.vv >> 2) & 7]) >> (s.attr_half | (s.vv & 2))) & 3;
  }
  if (s.watch_tiles)
    ppu_kernel_tile_a12(at, s.vv, uint16_t(s.bg_table | (s.name << 4) | s.fine_y), r.fold_a12, r.watch_at, r.a12,
                        r.a12_owed);
  if constexpr (Chr != 3) ppu_tiles_planes<Chr>(s, s.name, f);
  if constexpr (Slow) {
    if (__builtin_expect(SpeedFaults::tile_fetch == 1, 0)) {
      SpeedFaults::tile_fetch = 0;
      f.lo = f.hi;  // the low plane read at the high plane's address
    }
  }
  if constexpr (Chr != 3) {
    if ((s.vv & 0x1F) != 0x1F) ++s.vv;
    else ppu_tiles_wrap(s);
  }
  return f;
}

// Tile by tile through the shifters as they stand: each tile's picture
// side, then its fetch side.
template <int Chr, bool Slow>
PPU_INLINE void ppu_tiles_through_shifters(PpuTileStretch& s) {
  PpuKernelRegs& r = *s.r;
  const uint32_t* const out_pair = s.pal->pair;
  uint64_t attr_rep = r.l.attr_latch * kAttrBytes;  // the latest latch fetched, in every byte's bits 2-3
  uint64_t index = 0;
  uint16_t* const frame_row = r.frame_row;
  uint16_t* row = frame_row + s.d - 4;
  uint16_t* const row_end = row + 8 * s.n;
  uint8_t* orow = r.opaque_row + s.d - 1;
  do {
    // Without Slow the background is shown (the caller's choice), so no
    // pixel is masked.
    const uint32_t lo_bits = (s.lo16 >> s.sh) & (Slow ? s.bg_on : 0xFFu);
    const uint32_t hi_bits = (s.hi16 >> s.sh) & (Slow ? s.bg_on : 0xFFu);
    const uint64_t lo = ppu_kernel_spread_bits(lo_bits);
    const uint64_t hi = ppu_kernel_spread_bits(hi_bits);
    uint64_t opaque = lo | hi;
    index = lo | (hi << 1) | s.attr_bits;  // pixel 0 in any attribute is the backdrop (pal.pair)
    if constexpr (Slow) {
      if (__builtin_expect(SpeedFaults::tile, 0)) {
        SpeedFaults::tile = 0;
        opaque ^= 1;  // one pixel's opaque flag wrong
      }
    }
    std::memcpy(orow, &opaque, 8);
    const uint64_t pairs_at = index | (index >> 4);  // byte 2k: dots 2k and 2k + 1
    const uint32_t p01 = out_pair[uint8_t(pairs_at)], p23 = out_pair[uint8_t(pairs_at >> 16)];
    const uint32_t p45 = out_pair[uint8_t(pairs_at >> 32)], p67 = out_pair[uint8_t(pairs_at >> 48)];
    std::memcpy(row, &s.pend, 8);  // its fourth slot is the next store's
    std::memcpy(row + 3, &p01, 4);
    std::memcpy(row + 5, &p23, 4);
    std::memcpy(row + 7, &p45, 2);
    s.pend = (p45 >> 16) | (uint64_t(p67) << 16);
    const PpuTileFetched f = ppu_tiles_fetch_next<Chr, Slow>(s, int(row - frame_row) + 4);
    s.lo16 = (s.lo16 << 8) | f.lo;
    s.hi16 = (s.hi16 << 8) | f.hi;
    const uint64_t rep = f.attr * kAttrBytes;
    s.attr_bits = ((attr_rep ^ rep) & s.first) ^ rep;
    attr_rep = rep;
    row += 8;
    orow += 8;
  } while (row != row_end);
  const PpuKernelPalette& pal = *s.pal;
  r.color[3] = pal.colour16[uint8_t(index >> 32)];
  r.color[2] = pal.colour16[uint8_t(index >> 40)];
  r.color[1] = pal.colour16[uint8_t(index >> 48)];
  r.color[0] = pal.colour16[uint8_t(index >> 56)];
  // The latch the last tile shows is the one the next tile's first dot
  // would show (attr_bits' lowest byte holds it, the first dot being always
  // before 8 - fine x), and the one the tile before shows the one the last
  // tile's first dot showed (index).
  s.latch = uint32_t(attr_rep >> 2) & 3;
  s.last = uint32_t(s.attr_bits >> 2) & 3;
  s.before = uint32_t(index >> 2) & 3;
}

// A fetched tile's eight outputs and opaque flags, stored at once; `qa`: the
// quads of the tile's attribute (pal.quad from its attribute times 256 on).
PPU_INLINE void ppu_tiles_render(uint16_t* out, uint8_t* flags, uint32_t lo, uint32_t hi, const uint64_t* qa) {
  const uint32_t halves = ppu_kernel_halves(lo, hi);
  ppu_kernel_store_two(out, qa + (halves & 0xFF), qa + (halves >> 16));
  const uint64_t opaque = ppu_kernel_spread_bits(lo | hi);
  std::memcpy(flags, &opaque, 8);
}

// The tiles fetched before the stretch, as fetched: the tile in the
// shifters' low bytes, then the first tile's eight dots over its first
// fine x (its dots up to 8 - fine x with the attribute shifters as they
// stand). `px`, `po`: the stretch's first pixel and opaque flag;
// `attr_latch`: the latch the shifters' low bytes show.
PPU_INLINE void ppu_tiles_first(PpuTileStretch& s, uint16_t* px, uint8_t* po, uint32_t attr_latch) {
  const uint32_t* const out_pair = s.pal->pair;
  const int sh = s.sh;
  ppu_tiles_render(px + sh, po + sh, uint8_t(s.lo16), uint8_t(s.hi16), s.pal->quad + (uint32_t(attr_latch) << 8));
  const uint64_t lo = ppu_kernel_spread_bits((s.lo16 >> sh) & 0xFF);
  const uint64_t hi = ppu_kernel_spread_bits((s.hi16 >> sh) & 0xFF);
  const uint64_t opaque = lo | hi;
  const uint64_t index = lo | (hi << 1) | s.attr_bits;
  std::memcpy(po, &opaque, 8);
  const uint64_t pairs_at = index | (index >> 4);  // byte 2k: dots 2k and 2k + 1
  const uint64_t p0 = out_pair[uint8_t(pairs_at)] | uint64_t(out_pair[uint8_t(pairs_at >> 16)]) << 32;
  const uint64_t p1 = out_pair[uint8_t(pairs_at >> 32)] | uint64_t(out_pair[uint8_t(pairs_at >> 48)]) << 32;
  std::memcpy(px - 3, &s.pend, 8);  // its fourth slot is the next store's
  std::memcpy(px, &p0, 8);
  std::memcpy(px + 4, &p1, 8);
}

// The `whole` tiles from v on straight into the picture at `out` and
// `flags`, up to the next wrap into the other nametable at a time: their
// names in a row, and the line's attributes in one word, the quad of coarse
// x c at bit c & 0x1E (taken from bit 8 on, as the quads are indexed).
// Returns the attribute of the last of them.
template <int Chr>
PPU_INLINE uint32_t ppu_tiles_row(PpuTileStretch& s, uint16_t*& out, uint8_t*& flags, int whole, uint32_t a_before) {
  const uint64_t* const quad = s.pal->quad;
  for (int left = whole; left > 0;) {
    const uint32_t cx = s.vv & 0x1F, end = std::min(cx + uint32_t(left), 32u);
    uint64_t q;
    std::memcpy(&q, s.attr_nt, 8);
    q = (q >> s.attr_half) & 0x0F0F0F0F0F0F0F0Full;  // each byte's two quads on this line
    q = (q | q >> 4) & 0x00FF00FF00FF00FFull;
    q = (q | q >> 8) & 0x0000FFFF0000FFFFull;
    const uint64_t quads = ((q | q >> 16) & 0xFFFFFFFFull) << 8;
    const uint8_t* const names = s.nt + (s.vv & 0x3E0);
    uint32_t c = cx;
    if (c & 1) {  // the second tile of its quad
      PpuTileFetched f;
      ppu_tiles_planes<Chr>(s, names[c], f);
      ppu_tiles_render(out, flags, f.lo, f.hi, quad + (uint32_t(quads >> (c & 0x1E)) & 0x300));
      out += 8;
      flags += 8;
      ++c;
    }
    // Two tiles at a time from an even coarse x on: they share their
    // attribute's quads. (The names walked by a pointer, the outputs and
    // flags by one offset: a pair moves three counters on.)
    uint64_t quads_at = quads >> c;
    const int pair_dots = 16 * int((end - c) >> 1);
    const uint8_t* name_at = names + c;
    for (int j = 0; j < pair_dots; j += 16) {
      const uint64_t* const qa = quad + (uint32_t(quads_at) & 0x300);
      quads_at >>= 2;
      PpuTileFetched f0, f1;
      ppu_tiles_planes<Chr>(s, name_at[0], f0);
      ppu_tiles_planes<Chr>(s, name_at[1], f1);
      name_at += 2;
      const uint32_t h0 = ppu_kernel_halves(f0.lo, f0.hi), h1 = ppu_kernel_halves(f1.lo, f1.hi);
      ppu_kernel_store_two(out + j, qa + (h0 & 0xFF), qa + (h0 >> 16));
      ppu_kernel_store_two(out + j + 8, qa + (h1 & 0xFF), qa + (h1 >> 16));
      // Both tiles' opaque flags at once.
      ppu_kernel_store_two(flags + j, &kPpuSpread.bytes[f0.lo | f0.hi], &kPpuSpread.bytes[f1.lo | f1.hi]);
    }
    out += pair_dots;
    flags += pair_dots;
    c += uint32_t(pair_dots >> 3);
    if (c != end) {  // the first tile of its quad
      PpuTileFetched f;
      ppu_tiles_planes<Chr>(s, names[c], f);
      ppu_tiles_render(out, flags, f.lo, f.hi, quad + (uint32_t(quads_at) & 0x300));
      out += 8;
      flags += 8;
    }
    a_before = uint32_t(quads >> ((end - 1) & 0x1E) >> 8) & 3;
    left -= int(end - cx);
    if (end == 32) ppu_tiles_wrap(s);
    else s.vv = uint16_t(s.vv + (end - cx));
  }
  return a_before;
}

// The last two or three tiles of a stretch taken as fetched, through a
// buffer that keeps what the pixels put out and the colour pipeline need;
// `out` and `flags` are where the tail's first pixel and flag go, `px` the
// stretch's first pixel.
template <int Chr>
PPU_INLINE void ppu_tiles_tail(PpuTileStretch& s, uint16_t* out, uint8_t* flags, const uint16_t* px, int whole,
                               uint32_t a_before) {
  const int n = s.n;
  uint16_t tail_out[16];
  uint8_t tail_flags[16], tail_index[16];
  PpuTileFetched tail[3];
  const int tail_n = n - whole;
  for (int k = 0; k < tail_n; ++k) {
    const PpuTileFetched f = ppu_tiles_fetch_next<Chr, false>(s, 0);
    tail[k] = f;
    // The last tile fetched lands past the run's pixels (fine x dots before
    // the next tile's place): it only fills the shifters.
    if (k == tail_n - 1) break;
    ppu_tiles_render(tail_out + 8 * k, tail_flags + 8 * k, f.lo, f.hi, s.pal->quad + (f.attr << 8));
    const uint64_t index = ppu_kernel_spread_bits(f.lo) | ppu_kernel_spread_bits(f.hi) << 1 | f.attr * kAttrBytes;
    std::memcpy(tail_index + 8 * k, &index, 8);
  }
  const int at = int(out - px);  // the tail's first pixel
  // The tail's pixels put out (1-8 of them, 8n - 3 - at) and opaque flags
  // (those and three more, 4-11), each as two copies of a fixed size that
  // overlap as far as needed.
  const int tail_px = 8 * n - 3 - at, tail_po = tail_px + 3;
  if (tail_px >= 4) {
    std::memcpy(out, tail_out, 8);
    std::memcpy(out + tail_px - 4, tail_out + tail_px - 4, 8);
  } else if (tail_px >= 2) {
    std::memcpy(out, tail_out, 4);
    std::memcpy(out + tail_px - 2, tail_out + tail_px - 2, 4);
  } else {
    out[0] = tail_out[0];
  }
  if (tail_po >= 8) {
    std::memcpy(flags, tail_flags, 8);
    std::memcpy(flags + tail_po - 8, tail_flags + tail_po - 8, 8);
  } else {
    std::memcpy(flags, tail_flags, 4);
    std::memcpy(flags + tail_po - 4, tail_flags + tail_po - 4, 4);
  }
  const uint8_t* const held = tail_index + (8 * n - 4 - at);
  const PpuKernelPalette& pal = *s.pal;
  PpuKernelRegs& r = *s.r;
  r.color[3] = pal.colour16[held[0]];
  r.color[2] = pal.colour16[held[1]];
  r.color[1] = pal.colour16[held[2]];
  r.color[0] = pal.colour16[held[3]];
  const PpuTileFetched& f1 = tail[tail_n - 1];
  const PpuTileFetched& f2 = tail[tail_n - 2];
  s.lo16 = f2.lo << 8 | f1.lo;
  s.hi16 = f2.hi << 8 | f1.hi;
  s.latch = f1.attr;
  s.last = f2.attr;
  s.before = tail_n == 3 ? tail[0].attr : a_before;
}

// Tile by tile as fetched: each tile's eight dots show its own planes and
// attribute, fine x dots to the left of its place, so a fetched tile's
// outputs and opaque flags are made at once (pal.quad) and stored where its
// dots land; the tiles fetched before the run are in the shifters' high
// bytes and low bytes (ppu_tiles_first). Pixel k of the run (dot d + k) goes
// out at px[k], its opaque flag at po[k]; the run puts out pixels up to
// 8n - 4, the last three stay in the colour pipeline. The tiles wholly
// inside the pixels put out go straight into the picture, the last two or
// three through ppu_tiles_tail. `shaped`: room for the MMC5's tail tiles.
template <int Chr>
PPU_INLINE void ppu_tiles_as_fetched(PpuTileStretch& s, Mmc5Tile* shaped, uint32_t shaped_index) {
  PpuKernelRegs& r = *s.r;
  uint16_t* const px = r.frame_row + s.d - 1;
  uint8_t* const po = r.opaque_row + s.d - 1;
  const int fine_x = 8 - s.sh;
  uint32_t a_before = r.l.attr_latch;
  ppu_tiles_first(s, px, po, a_before);
  const int whole = (8 * s.n - 20 + fine_x) >> 3;
  uint16_t* out = px + s.sh + 8;
  uint8_t* flags = po + s.sh + 8;
  if constexpr (Chr == 3) {
    // The whole stretch in one pass of the board's: the tiles up to `whole`
    // drawn as they come, the tail's kept for ppu_tiles_tail (a call of
    // their own made the board's setup twice a stretch).
    const uint64_t* const quad = s.pal->quad;
    cart_mmc5_shaped_each(*r.m5_lines, s.vv, shaped_index, s.bg_table, uint32_t(s.n),
                          [&](uint32_t k, uint32_t name, uint32_t attr, const uint8_t* plane)
                              __attribute__((always_inline)) {
                                if (int(k) < whole) {
                                  ppu_tiles_render(out, flags, plane[0], plane[8], quad + (attr << 8));
                                  a_before = attr;
                                  out += 8;
                                  flags += 8;
                                } else {
                                  shaped[k - uint32_t(whole)] = Mmc5Tile{uint8_t(name), uint8_t(attr), plane[0], plane[8]};
                                }
                              });
  } else {
    a_before = ppu_tiles_row<Chr>(s, out, flags, whole, a_before);
  }
  ppu_tiles_tail<Chr>(s, out, flags, px, whole, a_before);
}

// v `k` tiles on (k at most 32), wrapping into the other nametable at most
// once.
PPU_INLINE uint16_t ppu_tiles_on(uint16_t from, uint32_t k) {
  const uint32_t cx = (from & 0x1Fu) + k;
  return cx < 32 ? uint16_t(from + k) : uint16_t(((from & 0x7FE0) ^ 0x0400) | (cx - 32));
}

// What the stretch leaves: the shifters, the fetch latches and the bus as
// the last tile's fetches leave them, and the sprite counters.
PPU_INLINE void ppu_tiles_leave(PpuTileStretch& s) {
  PpuKernelRegs& r = *s.r;
  PpuKernelLatches& l = r.l;
  const int n = s.n;
  // The attribute shifters took the latch of each tile eight times: the
  // last tile's in the low byte, the one before's in the high byte.
  const uint32_t last_lo = (s.last & 1) ? 0xFFu : 0u, last_hi = (s.last & 2) ? 0xFFu : 0u;
  if (n == 1) {
    l.attr_lo = uint16_t((l.attr_lo << 8) | last_lo);
    l.attr_hi = uint16_t((l.attr_hi << 8) | last_hi);
  } else {
    l.attr_lo = uint16_t(((s.before & 1) ? 0xFF00u : 0u) | last_lo);
    l.attr_hi = uint16_t(((s.before & 2) ? 0xFF00u : 0u) | last_hi);
  }
  l.bg_lo = uint16_t(s.lo16);
  l.bg_hi = uint16_t(s.hi16);
  const uint16_t hi_addr = uint16_t(s.bg_table | (s.name << 4) | s.fine_y | 8);
  l.attribute = uint8_t(s.latch);
  l.attr_latch = uint8_t(s.latch);
  l.lo_plane = uint8_t(s.lo16);
  l.hi_plane = uint8_t(s.hi16);
  l.fetch_data = uint8_t(s.hi16);
  l.par_chr = hi_addr;
  r.octal = uint8_t(hi_addr);
  r.vbus = uint16_t((hi_addr & 0xFF00) | uint8_t(s.hi16));
  r.v = s.vv;
  // Counters of 8n or more count down by 8n, the others reach zero: a
  // counter is at least 8n when its eighth is at least n (below 32).
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t eighths = (r.sx >> 3) & (0x1F * kOnes);
  const uint64_t keep = (((eighths | kSlotTopBits) - uint64_t(n) * kOnes) & kSlotTopBits) >> 7;
  const uint64_t mask = keep * 0xFF;
  r.sx = (r.sx & mask) - ((uint64_t(8 * n) * kOnes) & mask);
  SpeedCounters::tile_fetches += uint32_t(n);
  SpeedCounters::kernel_tiles += uint32_t(n);
}

}  // namespace

template <int Chr, bool Slow>
__attribute__((noinline)) void ppu_kernel_clear_tiles(PpuKernelRegs& r, int d, int n) {
  if (r.rc < 5) r.rc = 5;
  ppu_kernel_s0hit_settle(ppu);
  const PpuKernelView& view = *r.view;
  PpuTileStretch s;
  s.r = &r;
  s.pal = r.pal;
  s.view = &view;
  s.d = d;
  s.n = n;
  s.sh = 8 - r.fine_x;
  s.bg_table = r.bg_table;
  s.bg_on = r.show_bg ? 0xFFu : 0u;
  s.first = s.sh == 8 ? ~0ull : (1ull << (8 * s.sh)) - 1;
  const uint8_t* const* const chr_bg = &view.chr[r.bg_table >> 10];
  s.fine_y = (r.v >> 12) & 7;
  s.plane_row = Chr == 2 ? chr_bg[0] + s.fine_y : nullptr;
  uintptr_t window_row[4];
  if constexpr (Chr == 1) {
    window_row[0] = reinterpret_cast<uintptr_t>(chr_bg[0]) + s.fine_y;
    window_row[1] = reinterpret_cast<uintptr_t>(chr_bg[1]) + s.fine_y - 0x400;
    window_row[2] = reinterpret_cast<uintptr_t>(chr_bg[2]) + s.fine_y - 0x800;
    window_row[3] = reinterpret_cast<uintptr_t>(chr_bg[3]) + s.fine_y - 0xC00;
  }
  s.window_row = window_row;
  // Coarse y holds through the tiles: the attribute row and which half of
  // an attribute byte's quads the line is in.
  s.attr_row = 0x3C0 | ((r.v >> 4) & 0x38);
  s.attr_half = (r.v >> 4) & 4;
  s.lo16 = r.l.bg_lo;
  s.hi16 = r.l.bg_hi;
  s.vv = r.v;
  s.nt = view.nt[(s.vv >> 10) & 3];
  s.attr_nt = s.nt + s.attr_row;
  const uint16_t emph = r.emph;
  const uint8_t grey_mask = r.grey_mask;
  s.pend = uint64_t(emph + (r.color[2] & grey_mask)) | uint64_t(emph + (r.color[1] & grey_mask)) << 16 |
           uint64_t(emph + (r.color[0] & grey_mask)) << 32;
  // The first tile's attributes as the shifters stand.
  const uint32_t fill_lo = (r.l.attr_latch & 1) ? 0xFFu : 0u, fill_hi = (r.l.attr_latch & 2) ? 0xFFu : 0u;
  s.attr_bits = ppu_kernel_spread_bits(((uint32_t(r.l.attr_lo) << 8) | fill_lo) >> s.sh) << 2 |
                ppu_kernel_spread_bits(((uint32_t(r.l.attr_hi) << 8) | fill_hi) >> s.sh) << 3;
  s.name = 0;
  // With the background on $0000 the pattern fetches keep A12 low too, so
  // after the first tile's name fetch it stays low through the tiles. (The
  // MMC5's shaped tiles are never heard: the board counts reads, not A12.)
  s.watch_tiles = Chr != 3 && Slow && r.watch && r.bg_table != 0;
  if (r.watch && !s.watch_tiles && r.a12)
    ppu_kernel_tile_a12(d, r.v, r.bg_table, r.fold_a12, r.watch_at, r.a12, r.a12_owed);
  // The MMC5's shaped tiles (Chr 3) are made a stretch at a time: tile by
  // tile through the shifters, the whole stretch before its first picture;
  // as fetched, the tiles wholly in the pixels put out are drawn as the
  // board makes them and the last two or three made after. Coarse x then
  // moves on by the stretch's tiles at its end.
  [[maybe_unused]] Mmc5Tile shaped[32];
  s.next_shaped = shaped;
  const uint32_t shaped_index = r.m5_index;
  if constexpr (Chr == 3) r.m5_index += 4 * uint32_t(n);
  if (Slow || n < 3) {
    if constexpr (Chr == 3) cart_mmc5_shaped_row(*r.m5_lines, s.vv, shaped_index, r.bg_table, uint32_t(n), shaped);
    ppu_tiles_through_shifters<Chr, Slow>(s);
  } else {
    ppu_tiles_as_fetched<Chr>(s, shaped, shaped_index);
  }
  if constexpr (Chr == 3) s.vv = ppu_tiles_on(s.vv, uint32_t(n));
  ppu_tiles_leave(s);
}

template void ppu_kernel_clear_tiles<0, false>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<0, true>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<1, false>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<1, true>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<2, false>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<2, true>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<3, false>(PpuKernelRegs&, int, int);
template void ppu_kernel_clear_tiles<3, true>(PpuKernelRegs&, int, int);

void ppu_kernel_sprite_overlay(int dots, uint64_t sx, uint64_t& slo, uint64_t& shi,
                               const uint8_t* spr_attr, bool show, uint16_t* px,
                               const uint8_t* po, const PpuKernelPalette& pal,
                               uint8_t* held) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  SpeedCounters::sprite_overlay_tiles += uint32_t(dots >> 3);
  // The slots with something in their shifters, lowest first.
  const uint64_t act = ~ppu_zero_slots(slo | shi) & kSlotTopBits;
  // The dots a lower slot has a pixel at, a byte a dot, over the windows of
  // the slots that show here only (so only they are cleared): a slot shows
  // its pixels at the dots no lower one has taken.
  uint8_t taken[256 + 8];
  if (show)
    for (uint64_t left = act; left; left &= left - 1) {
      const int c = int(sx >> (__builtin_ctzll(left) - 7)) & 0xFF;
      if (c < dots) std::memset(taken + c, 0, 8);
    }
  const uint64_t* const quads = show && act ? ppu_kernel_sprite_quads() : nullptr;  // pal's
  const int tail = dots - 4;  // the first dot the colour pipeline holds
  uint64_t lo_all = slo, hi_all = shi;
  for (uint64_t left = act; left; left &= left - 1) {
    // A slot showing here: its first dot and its shifters as they stand.
    const int at = __builtin_ctzll(left) - 7;  // the slot's lowest bit
    const int c = int(sx >> at) & 0xFF;
    if (c >= dots) continue;
    const uint32_t lo_k = uint32_t(lo_all >> at) & 0xFF, hi_k = uint32_t(hi_all >> at) & 0xFF;
    const uint32_t attr = spr_attr[at >> 3];
    const int shifts = dots - c;
    const uint64_t byte = 0xFFull << at;
    lo_all &= ~byte;
    hi_all &= ~byte;
    if (shifts < 8) {
      lo_all |= uint64_t((lo_k << shifts) & 0xFF) << at;
      hi_all |= uint64_t((hi_k << shifts) & 0xFF) << at;
    }
    if (!show) continue;
    const uint64_t l = ppu_kernel_spread_bits(lo_k), h = ppu_kernel_spread_bits(hi_k);
    const uint64_t o = l | h;
    uint64_t t;
    std::memcpy(&t, taken + c, 8);
    const uint64_t own = o & ~t;
    t |= o;
    std::memcpy(taken + c, &t, 8);
    uint64_t bg = 0;
    if (attr & 0x20) {  // behind an opaque background pixel
      if (c + 8 <= dots) {
        std::memcpy(&bg, po + c, 8);
      } else {
        // The opaque flags read stay inside the stretch.
        for (int j = 0; j < dots - c; ++j) bg |= uint64_t(po[c + j]) << (8 * j);
      }
    }
    uint64_t shown = own & ~bg;
    if (c + 8 > dots) shown &= ~0ull >> (8 * (c + 8 - dots));
    if (__builtin_expect(SpeedFaults::sprite_overlay, 0) && shown) {
      SpeedFaults::sprite_overlay = 0;
      shown &= shown - 1;  // the first sprite pixel left to the background
    }
    if (!shown) continue;
    uint16_t* const out = px + c;
    if (c + 7 < tail) {
      // The window's eight outputs at once (the sprite palette's quads),
      // the dots the slot shows at taken from them, the others kept.
      const uint64_t* const qa = quads + ((attr & 3) << 8);
      const uint32_t halves = ppu_kernel_halves(lo_k, hi_k);
      const __m128i spr = _mm_set_epi64x(int64_t(qa[halves >> 16]), int64_t(qa[halves & 0xFF]));
      const __m128i bytes = _mm_cvtsi64_si128(int64_t(shown * 0xFF));
      const __m128i mask = _mm_unpacklo_epi8(bytes, bytes);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(_mm_and_si128(mask, spr), _mm_andnot_si128(mask, old)));
      continue;
    }
    const uint64_t index = l | (h << 1) | uint64_t(0x10 | ((attr & 3) << 2)) * kOnes;
    while (shown) {
      const int j = __builtin_ctzll(shown) >> 3;
      shown &= shown - 1;
      const int dot = c + j;
      const uint32_t k = uint32_t(index >> (8 * j)) & 0x1F;
      if (dot <= tail) px[dot] = pal.out[k];
      if (dot >= tail) held[dot - tail] = pal.colour[k];
    }
  }
  slo = lo_all;
  shi = hi_all;
}
