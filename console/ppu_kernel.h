// The picture unit's kernels, shared parts: the boards they take, the views
// of the nametables and pattern windows they read, the palette tables, the
// sprite overlay, the registers the line kernel shares with its whole tiles,
// and the line-end kernel (dots 257-340 of a rendering line, in whole passes
// or part by part: ppu_line_end_part.cpp). The line kernel itself is
// ppu_kernel_line.h, its whole tiles and their sprite overlay
// ppu_kernel_tiles.cpp, the pre-render line's ppu_kernel_pre.h.
// Included by the picture unit only.
#pragma once
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/boards/mmc5_lines.h"
#include "console/boards/mmc5_shaped_row.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_bg_latch.h"
#include "console/ppu_fast.h"
#include "console/ppu_internal.h"
#include "console/ppu_kernel_oam.h"
#include "console/ppu_sprites.h"
#include "console/speed.h"
#include "console/speed_watch.h"

// Boards whose pattern and nametable reads have no side effect and whose
// nametable layout is the plain mirroring; the only bus watchers taken are
// those that react to a change of A12 alone: MMC1 follows its level, the
// MMC3 counts its rises by the CPU cycle of each edge, which the kernels
// give it (ppu_kernel_watch). The MMC5, which counts the reads themselves,
// is told them by kernels of its own (console/boards/mmc5_lines.h).
// Each board number below 256 as the kernels take it, worked out once: a
// table look-up on every run rather than a walk through the cases.
enum : uint8_t { PPU_KERNEL_BOARD_TAKEN, PPU_KERNEL_BOARD_UNWATCHED, PPU_KERNEL_BOARD_NOT, PPU_KERNEL_BOARD_MMC5 };
struct PpuKernelBoards {
  uint8_t kind[256];
  constexpr PpuKernelBoards() : kind() {
    for (int m = 0; m < 256; ++m) kind[m] = PPU_KERNEL_BOARD_UNWATCHED;
    constexpr int taken[] = {1, 4, 119, 155};
    constexpr int not_taken[] = {9, 10, 19, 20, 24, 26, 68, 93, 95, 118, 158, 185, 207};
    for (int m : taken) kind[m] = PPU_KERNEL_BOARD_TAKEN;
    for (int m : not_taken) kind[m] = PPU_KERNEL_BOARD_NOT;
    kind[5] = PPU_KERNEL_BOARD_MMC5;
  }
};
inline constexpr PpuKernelBoards kPpuKernelBoards{};

PPU_INLINE bool ppu_kernel_board_ok() {
  const uint16_t m = cart.mapper;
  const uint8_t kind = m < 256 ? kPpuKernelBoards.kind[m] : uint8_t(PPU_KERNEL_BOARD_UNWATCHED);
  if (kind == PPU_KERNEL_BOARD_TAKEN) return true;
  if (kind == PPU_KERNEL_BOARD_UNWATCHED) return !cart.watches_ppu_bus;
  return kind == PPU_KERNEL_BOARD_MMC5 && cart_mmc5_kernels_ok();
}

// A change of A12 inside a kernel batch, at dot d: the board reads the CPU
// cycle of the step from the position (speed_board_cycle), which the kernels
// otherwise keep in locals, so the position and bus go back to the record
// first. Out of line: it runs a few times a line at most. Only the MMC3
// family times its edges so (speed_mmc3_counter), and all three hear the bus
// through the MMC3's watch: that, with no turn through the board table.
__attribute__((noinline)) inline void ppu_kernel_watch(int d, uint16_t vbus) {
  int at = d;
  if (__builtin_expect(SpeedFaults::board >= 3, 0)) {
    // The lock-step check's own faults (console/speed_watch.h).
    const bool rise = ((vbus >> 12) & 1) != 0;
    if (SpeedFaults::board == 3 && rise) {
      at = d + 3;  // three dots: one CPU cycle
    } else if (SpeedFaults::board == 4 && rise) {
      SpeedFaults::board = 0;
      cart.regs.a12 = 1;  // the level moves on, the board never hears of it
      return;
    } else if (SpeedFaults::board == 5) {
      at = ppu.dot;  // the position left where the record holds it
    }
  }
  ppu.dot = uint16_t(at);
  ppu.vbus = vbus;
  cart_mmc3_bus_watch(vbus);
}

// A12 across a whole tile's fetches from dot d (fetch phase 0) on: the bus
// carries v's name address (A12 low) from the first dot and the pattern
// address from the fifth, so A12 can change only at those two dots. The
// boards taken here take every level they are shown (cart.regs.a12 follows
// it), so a dot can only differ from the last one told at an edge. With
// `fold` (the MMC1) the changes are only noted in `a12` and `owed`, for
// ppu_kernel_a12_tell; the other boards hear each edge at its own dot.
PPU_INLINE void ppu_kernel_tile_a12(int d, uint16_t v, uint16_t lo_addr, bool fold, bool watch_at, uint8_t& a12,
                                    bool& owed) {
  if (a12) {
    if (fold) {
      a12 = 0;
      owed = true;
    } else {
      if (watch_at) ppu_kernel_watch(d, uint16_t(0x2000 | (v & 0x0FFF)));
      else cart_ppu_bus_watch(uint16_t(0x2000 | (v & 0x0FFF)));
      a12 = cart.regs.a12;
    }
  }
  if ((lo_addr >> 12) != a12) {
    if (fold) {
      a12 = uint8_t(lo_addr >> 12);
      owed = true;
    } else {
      if (watch_at) ppu_kernel_watch(d + 4, lo_addr);
      else cart_ppu_bus_watch(lo_addr);
      a12 = cart.regs.a12;
    }
  }
}

// Tells the MMC1 once the A12 level its folded changes ended at, if any are
// owed. `flip` is the lock-step check's own fault (the level before the last
// change); 0 otherwise.
PPU_INLINE void ppu_kernel_a12_tell(uint8_t& a12, bool& owed, uint8_t flip) {
  if (!owed) return;
  owed = false;
  const uint8_t level = uint8_t(a12 ^ flip);
  // With the level back where the board last heard it, the steps one by
  // one would still have had it work out its banks: so must this.
  if (cart.regs.a12 == level) cart_ppu_bus_watch(uint16_t((level ^ 1) << 12));
  cart_ppu_bus_watch(uint16_t(level << 12));
  a12 = cart.regs.a12;
  ++SpeedCounters::a12_folds;
}

// Whether the next `pairs` steady pairs may run in the kernel (the caller has
// checked the path is steady and the position).
inline bool ppu_kernel_ok(uint32_t pairs) {
  const PpuState& p = ppu;
  // The rendering bits sampled this dot and those set, side by side in the
  // record: one compare for the two pairs.
  static_assert(offsetof(PpuState, show_spr) == offsetof(PpuState, show_bg) + 1 &&
                offsetof(PpuState, eval_bg) == offsetof(PpuState, show_bg) + 2 &&
                offsetof(PpuState, eval_spr) == offsetof(PpuState, show_bg) + 3);
  uint16_t shown, sampled;
  std::memcpy(&shown, &p.show_bg, 2);
  std::memcpy(&sampled, &p.eval_bg, 2);
  if (shown != sampled || p.commit) return false;
  if (p.vblank_pending | p.vset | p.read2002) return false;
  if (ppu_byte_picture_enabled || zapper.port || !ppu_kernel_board_ok()) return false;
  return p.io_bus == 0 || p.io_decay_next - p.io_decay_clock > pairs;
}

// The register-port signals as a kernel's last steady pair, at dot d_end of a
// rendering line with rendering on and no register access in flight, leaves
// them: no strobe, no pending vertical-blank step, the read strobe on even dots.
PPU_INLINE void ppu_kernel_port_rest(int d_end) {
  PpuState& p = ppu;
  p.blnk_latch = 0;
  p.pal_enable = 0;
  p.rd = uint8_t(!(d_end & 1));
  p.ale = 0;
  p.wr = 0;
  p.copy_v = 0;
  p.commit = 0;
  p.vset_latch1 = 1;
  p.vset = 0;
  p.vset_latch2 = 0;
  p.vblank_pending = 0;
}

PPU_INLINE uint8_t ppu_kernel_pattern(uint16_t addr) {
  const int w = (addr >> 10) & 7;
  if ((cart.chr_ciram_mask >> w) & 1) return ppu.ciram[(cart.chr_off[w] & 0x400) | (addr & 0x3FF)];
  if (!cart.chr) return uint8_t(addr);
  uint32_t off = cart.chr_off[w] | (addr & 0x3FFu);
  // CHR-RAM's wrap, worked out only for an offset past its end: a window's
  // offset lies inside it on every board the kernels take, so the division
  // is almost never needed.
  if (cart.chr_is_ram && off >= cart.chr_size && cart.chr_size) off %= cart.chr_size;
  return cart.chr[off];
}

PPU_INLINE uint8_t ppu_kernel_nametable(uint16_t vb, uint8_t octal) {
  const uint32_t base = uint32_t((vb >> 8) & 3) * 256 | octal;
  return ppu.ciram[base | ppu_wired_nametable_page(vb)];
}

// The two attribute bits of the tile v points at: the attribute byte's
// quadrant that v's coarse x and y select.
PPU_INLINE uint8_t ppu_kernel_attribute(uint16_t v) {
  const uint8_t at_low = uint8_t(0xC0 | ((v >> 4) & 0x38) | ((v >> 2) & 7));
  uint8_t at = ppu_kernel_nametable(uint16_t(0x2300 | (v & 0x0C00) | at_low), at_low);
  if (v & 0x02) at >>= 2;
  if (v & 0x40) at >>= 4;
  return at & 3;
}

// A byte per address of a 1 KB window, each its own address's low byte:
// what a pattern read returns while no cartridge drives the bus.
struct PpuOpenWindow {
  uint8_t bytes[1024];
  constexpr PpuOpenWindow() : bytes() {
    for (int i = 0; i < 1024; ++i) bytes[i] = uint8_t(i);
  }
};
inline constexpr PpuOpenWindow kPpuOpenWindow{};

// The pattern and nametable memory a line-kernel run reads, worked out once
// a run: chr[w] is the first byte of PPU window w ($0000 + w * $400), with
// the windows mapped to nametable RAM and the CHR-RAM wrap resolved, and
// nt[q] the nametable RAM page that $2000 + q * $400 reaches. A run never
// holds a CPU access, so the only thing that could move a window inside it
// is a board that watches the PPU's bus; the kernels take only those whose
// watch leaves the windows alone (ppu_kernel_board_ok): MMC1's A12 level
// selects its PRG and PRG-RAM banks, never CHR or mirroring, and the MMC3's
// edges clock its IRQ counter.
struct PpuKernelView {
  const uint8_t* chr[8];
  const uint8_t* nt[4];
};

// Fills the view. False when a window cannot be read straight (CHR-RAM of a
// size that is not a whole number of windows): the run then reads patterns
// through ppu_kernel_pattern.
inline bool ppu_kernel_view_fill(PpuKernelView& view) {
  for (int q = 0; q < 4; ++q) view.nt[q] = &ppu.ciram[ppu_wired_nametable_page(uint16_t(0x2000 | (q << 10)))];
  bool direct = true;
  for (int w = 0; w < 8; ++w) {
    const uint32_t off = cart.chr_off[w];
    if ((cart.chr_ciram_mask >> w) & 1) {
      view.chr[w] = &ppu.ciram[off & 0x400];
    } else if (!cart.chr) {
      view.chr[w] = kPpuOpenWindow.bytes;
    } else if (cart.chr_is_ram && cart.chr_size) {
      direct = direct && (cart.chr_size & 0x3FF) == 0 && (off & 0x3FF) == 0;
      view.chr[w] = cart.chr + (direct ? (off < cart.chr_size ? off : off % cart.chr_size) : 0);
    } else {
      direct = direct && (off & 0x3FF) == 0;
      view.chr[w] = cart.chr + off;
    }
  }
  return direct;
}

// Whether the 32 bytes at a and b are the same: four word compares, for the
// caches below, which check their inputs on every run.
PPU_INLINE bool ppu_kernel_same32(const void* a, const void* b) {
  uint64_t x[4], y[4];
  std::memcpy(x, a, 32);
  std::memcpy(y, b, 32);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

// The last view made and what it was made from: runs come a few hundred
// times a frame and the banks rarely move between them.
// The MMC5's memory for a kernel run as a kernel view: its nametable pages
// and one set of its pattern windows (`chr`: the background's in a frame,
// or those of every fetch outside one).
inline PpuKernelView ppu_kernel_mmc5_view(const Mmc5LineView& lines, const uint8_t* const* chr) {
  PpuKernelView view;
  std::memcpy(view.nt, lines.nt, sizeof view.nt);
  std::memcpy(view.chr, chr, sizeof view.chr);
  return view;
}

// `held`: checked against the cartridge since the catch-up under way began
// (ppu_kernel_batch_begin). Inside one catch-up's steady stretch no CPU
// access comes, and the boards the kernels take move no pattern window, no
// nametable wiring and no palette entry on a fetch: once seen to hold there,
// a cache holds to the end of it.
struct PpuKernelViewCache {
  uint32_t chr_off[8];
  const uint8_t* chr;
  uint32_t chr_size;
  uint8_t ciram_mask, chr_is_ram, mirroring, four_screen, direct, valid, held;
  PpuKernelView view;
};
inline PpuKernelViewCache ppu_kernel_view_cache;
static_assert(sizeof cart.chr_off == 32 && sizeof ppu.palette == 32);  // ppu_kernel_same32

// The view for a run, from the cache when nothing it was made from has
// changed; *direct as ppu_kernel_view_fill returns.
// The view made again, or the lock-step check's faulty one: out of line, as
// runs rarely need it and the check below is made on every run.
__attribute__((noinline)) inline const PpuKernelView& ppu_kernel_view_refill(bool* direct) {
  PpuKernelViewCache& c = ppu_kernel_view_cache;
  if (__builtin_expect(SpeedFaults::chr_view, 0)) {
    static PpuKernelView faulty;
    c.valid = 0;
    *direct = ppu_kernel_view_fill(faulty);
    if (*direct)
      for (int w = 1; w < 8; ++w)
        if (!((cart.chr_ciram_mask >> w) & 1) && cart.chr && faulty.chr[w] > cart.chr) faulty.chr[w] -= 1;  // one byte early
    return faulty;
  }
  std::memcpy(c.chr_off, cart.chr_off, sizeof c.chr_off);
  c.chr = cart.chr;
  c.chr_size = cart.chr_size;
  c.ciram_mask = cart.chr_ciram_mask;
  c.chr_is_ram = cart.chr_is_ram;
  c.mirroring = cart.mirroring;
  c.four_screen = cart.header.four_screen;
  c.direct = ppu_kernel_view_fill(c.view);
  c.valid = 1;
  c.held = 1;
  *direct = c.direct != 0;
  return c.view;
}

inline const PpuKernelView& ppu_kernel_view(bool* direct) {
  PpuKernelViewCache& c = ppu_kernel_view_cache;
  if (c.held) {
    ++SpeedCounters::kernel_caches_held;
    *direct = c.direct != 0;
    return c.view;
  }
  if (__builtin_expect(SpeedFaults::chr_view || !c.valid || !ppu_kernel_same32(c.chr_off, cart.chr_off) ||
                           c.chr != cart.chr || c.chr_size != cart.chr_size || c.ciram_mask != cart.chr_ciram_mask ||
                           c.chr_is_ram != cart.chr_is_ram || c.mirroring != cart.mirroring ||
                           c.four_screen != cart.header.four_screen,
                       0))
    return ppu_kernel_view_refill(direct);
  c.held = 1;
  *direct = c.direct != 0;
  return c.view;
}

// Each byte value's eight bits as eight bytes of 0 or 1, bit 7 in the lowest
// byte: one byte per dot of a tile, in the order the dots show them.
struct PpuSpreadTable {
  uint64_t bytes[256];
  constexpr PpuSpreadTable() : bytes() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) bytes[b] |= uint64_t((b >> (7 - k)) & 1) << (k * 8);
  }
};
inline constexpr PpuSpreadTable kPpuSpread{};

PPU_INLINE uint64_t ppu_kernel_spread_bits(uint32_t b) { return kPpuSpread.bytes[b & 0xFF]; }

// Each byte value's high nibble in bits 0-3 and its low nibble in bits
// 16-19 (halves), and the same four bits on (halves_hi): a tile's low plane
// through the first and its high plane through the second give the indices
// of its two halves in PpuKernelPalette::quad, one a 16-bit half.
struct PpuNibbleTable {
  uint32_t halves[256], halves_hi[256];
  constexpr PpuNibbleTable() : halves(), halves_hi() {
    for (uint32_t b = 0; b < 256; ++b) {
      halves[b] = (b >> 4) | (b & 0x0F) << 16;
      halves_hi[b] = halves[b] << 4;
    }
  }
};
inline constexpr PpuNibbleTable kPpuNibbles{};

// The indices of a tile's two halves in PpuKernelPalette::quad (see
// PpuNibbleTable), the first in bits 0-7 and the second from bit 16 on.
PPU_INLINE uint32_t ppu_kernel_halves(uint32_t lo, uint32_t hi) {
  return kPpuNibbles.halves[lo] | kPpuNibbles.halves_hi[hi];
}

// Stores the 8 bytes at a and then the 8 at b as 16 in a row at `to`.
PPU_INLINE void ppu_kernel_store_two(void* to, const uint64_t* a, const uint64_t* b) {
  const __m128d both = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(a)), reinterpret_cast<const double*>(b));
  _mm_storeu_si128(static_cast<__m128i*>(to), _mm_castpd_si128(both));
}

// The palette entries as the colour pipeline holds them (six bits) and as
// the picture takes them (emphasis and greyscale applied), for the picture
// paths that take several dots at once, for one emphasis and greyscale
// state (PpuKernelPalettes keeps one of these for each state met).
struct PpuKernelPalette {
  uint8_t valid;
  uint8_t colour[32];
  uint16_t out[32];
  // The background's sixteen indices (attribute * 4 + pixel) with pixel 0
  // standing for the backdrop, entry 0: colour16 as the pipeline holds them,
  // and pairs of them as the picture takes them, pair[i | j << 4] holding
  // index i's output in its low half and j's in its high half.
  uint8_t colour16[16];
  uint32_t pair[256];
  // Four dots of a tile as the picture takes them, quad[a << 8 | h << 4 | l]
  // for attribute a and the four dots' high- and low-plane bits h and l (the
  // first dot in bit 3), the first dot's output in the low 16 bits.
  uint64_t quad[1024];
  // The same for the sprite palettes (entries 16-31), the quads of pixel 0
  // holding 0 (a sprite's pixel 0 shows nothing): made the first time a
  // stretch lays sprite pixels over its tiles after the palette was taken.
  uint8_t sprite_valid;
  uint64_t sprite_quad[1024];
};

// The tables of every emphasis and greyscale state met since the palette
// RAM last changed, each made once: a raster that moves the emphasis bits
// several times a line would otherwise make them again at every run (some
// 30 k instructions each, hundreds of times a frame). Kept from run to run
// while the palette RAM stays as it was; a change of it drops them all. A
// cache of what the records hold, not machine state: a save state leaves it
// out, and a state loaded with another palette finds it stale.
struct PpuKernelPalettes {
  uint8_t palette[32];  // the palette RAM the sets were made from
  uint8_t held;         // the palette checked since the catch-up began (PpuKernelViewCache)
  uint8_t grey_mask;    // the state of the set taken last
  uint16_t emph;
  PpuKernelPalette* last;    // that set (ppu_kernel_sprite_quads)
  PpuKernelPalette set[16];  // by ppu_kernel_palette_key
};
inline PpuKernelPalettes ppu_kernel_palette_cache;

// A set's place: the three emphasis bits (emph is them times 64) and
// greyscale (grey_mask 0x30 on, 0x3F off).
PPU_INLINE uint32_t ppu_kernel_palette_key(uint16_t emph, uint8_t grey_mask) {
  return uint32_t(emph >> 6 & 7) | (grey_mask == 0x3F ? 0u : 8u);
}

// Four dots' outputs from the four entries o (pixel 0-3) of each of four
// palettes: q[a << 8 | h << 4 | l] for palette a and the dots' high- and
// low-plane bits h and l (the first dot in bit 3), the first dot's output in
// the low 16 bits.
inline void ppu_kernel_quads(uint64_t* q, const uint16_t (&o)[4][4]) {
  for (uint32_t a = 0; a < 4; ++a) {
    // Two dots, two[h << 2 | l] (the first dot in bit 1), then four as two pairs.
    uint32_t two[16];
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t h = i >> 2, l = i & 3;
      two[i] = o[a][(h >> 1) << 1 | (l >> 1)] | uint32_t(o[a][(h & 1) << 1 | (l & 1)]) << 16;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t h = i >> 4, l = i & 15;
      q[a << 8 | i] = two[(h >> 2) << 2 | (l >> 2)] | uint64_t(two[(h & 3) << 2 | (l & 3)]) << 32;
    }
  }
}

// Set `c` made for the palette RAM as the cache holds it.
inline void ppu_kernel_palette_make(PpuKernelPalette& c, const uint8_t* palette, uint16_t emph, uint8_t grey_mask) {
  for (int i = 0; i < 32; ++i) {
    c.colour[i] = palette[i] & 0x3F;
    c.out[i] = uint16_t(emph + (c.colour[i] & grey_mask));
  }
  for (int i = 0; i < 16; ++i) c.colour16[i] = c.colour[(i & 3) ? i : 0];
  for (int i = 0; i < 256; ++i)
    c.pair[i] = uint32_t(c.out[(i & 3) ? (i & 15) : 0]) | uint32_t(c.out[(i & 0x30) ? (i >> 4) : 0]) << 16;
  uint16_t o[4][4];
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 4; ++k) o[a][k] = c.out[k ? a * 4 + k : 0];
  ppu_kernel_quads(c.quad, o);
  c.sprite_valid = 0;
  c.valid = 1;
}

// The palette RAM checked against the one the sets were made from, once a
// catch-up: every set is dropped when it changed.
inline void ppu_kernel_palette_check(PpuKernelPalettes& c) {
  c.held = 1;
  if (__builtin_expect(ppu_kernel_same32(c.palette, ppu.palette), 1)) return;
  std::memcpy(c.palette, ppu.palette, sizeof c.palette);
  for (PpuKernelPalette& set : c.set) set.valid = 0;
}

// `set`, of that state, as the one taken last.
PPU_INLINE const PpuKernelPalette& ppu_kernel_palette_took(PpuKernelPalettes& c, PpuKernelPalette& set,
                                                           uint16_t emph, uint8_t grey_mask) {
  c.last = &set;
  c.emph = emph;
  c.grey_mask = grey_mask;
  return set;
}

// The first set of a catch-up, or one not made yet (out of line: the
// kernels take one made already almost always).
__attribute__((noinline)) inline const PpuKernelPalette& ppu_kernel_palette_take(uint16_t emph, uint8_t grey_mask) {
  PpuKernelPalettes& c = ppu_kernel_palette_cache;
  PpuKernelPalette& set = c.set[ppu_kernel_palette_key(emph, grey_mask)];
  if (!c.held) ppu_kernel_palette_check(c);
  if (__builtin_expect(!set.valid, 0)) ppu_kernel_palette_make(set, c.palette, emph, grey_mask);
  return ppu_kernel_palette_took(c, set, emph, grey_mask);
}

PPU_INLINE const PpuKernelPalette& ppu_kernel_palette(uint16_t emph, uint8_t grey_mask) {
  PpuKernelPalettes& c = ppu_kernel_palette_cache;
  if (__builtin_expect(c.held, 1)) {
    if (c.emph == emph && c.grey_mask == grey_mask) {
      ++SpeedCounters::kernel_caches_held;
      return *c.last;
    }
    // Another state's set made already: a raster moving the emphasis takes
    // the plain set and its own state's in turn at every line.
    PpuKernelPalette& set = c.set[ppu_kernel_palette_key(emph, grey_mask)];
    if (__builtin_expect(set.valid, 1)) return ppu_kernel_palette_took(c, set, emph, grey_mask);
  }
  return ppu_kernel_palette_take(emph, grey_mask);
}

// A catch-up begins: the caches are checked again at their next use. The
// lock-step check's own fault (SpeedFaults::kernel_caches) leaves them held
// from the catch-up before while it is set.
inline void ppu_kernel_batch_begin() {
  if (__builtin_expect(SpeedFaults::kernel_caches, 0)) return;
  ppu_kernel_view_cache.held = 0;
  ppu_kernel_palette_cache.held = 0;
}

// The sprite palettes' quads (PpuKernelPalette::sprite_quad) of the palette
// as last taken (ppu_kernel_palette), made if they are not yet.
inline const uint64_t* ppu_kernel_sprite_quads() {
  PpuKernelPalette& c = *ppu_kernel_palette_cache.last;
  if (__builtin_expect(!c.sprite_valid, 0)) {
    uint16_t o[4][4];
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 4; ++k) o[a][k] = k ? c.out[16 + a * 4 + k] : 0;
    ppu_kernel_quads(c.sprite_quad, o);
    c.sprite_valid = 1;
  }
  return c.sprite_quad;
}

// Bit 7 set in every byte of `x` whose value is at least n (0-8).
PPU_INLINE uint64_t ppu_slots_at_least(uint64_t x, uint32_t n) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  return (x | (((x & low7) | kSlotTopBits) - uint64_t(n) * 0x0101010101010101ull)) & kSlotTopBits;
}

// Whether the $2000 writes among the catch-up's due in the line end from
// position `base` + 257 on all come where a whole pass takes them (the
// $2001 writes it takes all do): $2000 steps from dot 337 on; up to dot 320
// where they keep the sprite table (the sprite fetches read it), made
// between the sprite fetches and the next line's tiles; and at dots 321-336
// where they keep both tables (the tiles read the background table), made
// after the pass. A board that listens to the fetches' addresses, other
// than the MMC5, has its edges worked out from the tables at the pass's
// end: only from dot 337 on there.
inline bool ppu_line_end_writes_ok(uint32_t base) {
  const bool mid = !cart.watches_ppu_bus || cart.mapper == 5;
  uint8_t tables = uint8_t(ppu.sprite_table << 3 | ppu.bg_table << 4);  // as the writes before leave them
  for (uint32_t i = ppu_reg_next; i != ppu_reg_end && ppu_reg_writes[i].at <= base + 340; ++i) {
    const PpuRegWrite& w = ppu_reg_writes[i];
    if (w.reg != PPU_REG_CTRL && w.reg != PPU_REG_CTRL_EARLY) continue;
    if (w.at < base + 337) {
      const uint8_t read = w.at <= base + 320 ? 0x08 : 0x18;  // the table bits the fetches after it read
      if (!mid || ((w.value ^ tables) & read)) return false;
    }
    if (w.reg == PPU_REG_CTRL) tables = w.value & 0x18;
  }
  return true;
}

// The catch-up's register writes (ppu_reg_writes) made inside a kernel run
// over dots of the current line. A $2005 write changes t, fine x, the
// toggle, the open-bus latch and its countdown; of those the dots 2-255
// read only fine x, and the line end only t, at dot 258's horizontal copy.
// A $2001 write owed with them changes the emphasis and greyscale (the
// picture from its dot on, and again as its countdown ends), the open-bus
// latch and countdowns that set the rendering bits to what they were; a
// $2000 write's steps t, the open-bus latch and the fetches' tables. The
// latch steps read none of it, so a write between a dot step and its latch
// step is made before the next dot. Each dot of a countdown would be a
// steady one but for the countdown itself. So a run makes the writes on the
// record as it reaches their dots, and the $2001 countdowns a dot at a time,
// and the decay clock counts each dot with the latch it found: the run's own
// count (one a dot if the latch is not zero) is left to finish().
// A $2001 write that keeps the rendering bits as they are and whose whole
// countdown ends by the run's last dot (`last`) is made in one step: of its
// countdown only the emphasis and greyscale's landing, a dot after the
// write, shows inside the run (its rendering bits' landing sets them to
// what they are, its OAM arming finds rendering on), so that landing is
// all that is left to its next dot, and the countdown is over at once. A
// later write sets every countdown afresh and reads none of them.
struct PpuScrollMaker {
  uint32_t base;      // position of the line's dot 0
  int counted;        // dots whose decay step the clock holds
  int last;           // the run's last dot
  int land = 0;       // the dot whose start a $2005 countdown still running lands at, 0 none
  int mask_land = 0;  // the next dot of a $2001 countdown still running, 0 none
  bool mask_final = false;  // that dot is the emphasis and greyscale's landing alone
  int write_at;       // the next write's dot, INT_MAX none: only the maker takes writes while it runs
  PPU_INLINE PpuScrollMaker(uint32_t line_base, int dots_counted, int last_dot)
      : base(line_base), counted(dots_counted), last(last_dot) {
    take_next();
  }
  PPU_INLINE void take_next() {
    write_at = ppu_reg_next != ppu_reg_end ? int(ppu_reg_writes[ppu_reg_next].at - base) : INT_MAX;
  }
  PPU_INLINE int next_write() const { return write_at; }
  // The next dot something is due at.
  PPU_INLINE int next_event() const {
    int e = next_write();
    if (land && land < e) e = land;
    if (mask_land && mask_land < e) e = mask_land;
    return e;
  }
  // One dot of the $2001 countdowns, at dot `at`.
  void mask_step(int at) {
    const PpuState& p = ppu;
    ppu_countdowns_2001();
    mask_land = (p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay) ? at + 1 : 0;
    mask_final = false;
  }
  // The landing of a countdown made in one step.
  PPU_INLINE void mask_final_land() {
    PpuState& p = ppu;
    p.emphasis = uint8_t(p.w2001_value >> 5);
    p.greyscale = p.w2001_value & 1;
    mask_land = 0;
    mask_final = false;
  }
  // Whether a $2001 write of `value` at dot `at` has its countdown made in
  // one step (the struct's comment): not lost in the warm-up, the rendering
  // bits, side by side in the record, against the write's bits 1-4 spread
  // one to a byte, and the longest countdown (three dots) over by the run's
  // last dot.
  PPU_INLINE bool mask_quick(uint8_t value, int at) const {
    const PpuState& p = ppu;
    return mask_bits(value) == shown_bits() && at + 2 <= last && !p.warmup && SpeedFaults::mask_write != 2;
  }
  // The rendering bits, side by side in the record as bytes, and a write's
  // bits 1-4 spread the same way.
  static PPU_INLINE uint32_t shown_bits() {
    static_assert(offsetof(PpuState, show_spr8) == offsetof(PpuState, show_bg8) + 1 &&
                  offsetof(PpuState, show_bg) == offsetof(PpuState, show_bg8) + 2 &&
                  offsetof(PpuState, show_spr) == offsetof(PpuState, show_bg8) + 3);
    uint32_t shown;
    std::memcpy(&shown, &ppu.show_bg8, 4);
    return shown;
  }
  static PPU_INLINE uint32_t mask_bits(uint8_t value) {
    return ((uint32_t(value) >> 1) & 0xF) * 0x00204081u & 0x01010101u;
  }
  // Such a write: what ppu_write_mask makes of it (the open-bus latch, the
  // emphasis and greyscale it sets at once, the records its countdowns
  // read), its countdowns over at once. Its turning rendering on or off
  // does not arise.
  PPU_INLINE void mask_write_quick(uint8_t value, uint8_t bus) {
    PpuState& p = ppu;
    ppu_port_write(value);
    ppu_mask_write_now(value, bus, hw.align & 3);
    p.w2001_delay = p.w2001_oam_delay = p.w2001_emph_delay = 0;
  }
  // Makes what is due at dot `at` (no earlier than next_event()).
  void make(int at) {
    PpuState& p = ppu;
    if (land == at) {
      while (p.w2005_delay) ppu_countdown_2005();
      land = 0;
    }
    if (mask_land == at) {
      if (mask_final) mask_final_land();
      else mask_step(at);
    }
    while (write_at <= at) {
      const PpuRegWrite& w = ppu_reg_writes[ppu_reg_next++];
      take_next();
      if (p.io_bus) p.io_decay_clock += uint32_t(at - 1 - counted);
      counted = at - 1;
      if (w.reg == PPU_REG_CTRL_EARLY || w.reg == PPU_REG_CTRL) {
        ppu_reg_write_make(w);
        ++SpeedCounters::ctrl_kernel_writes;
        continue;
      }
      if (w.reg == PPU_REG_MASK) {
        ++SpeedCounters::mask_kernel_writes;
        if (mask_quick(w.value, at)) {
          mask_write_quick(w.value, w.bus);
          mask_land = at + 1;
          mask_final = true;
          ++SpeedCounters::mask_quick_counts;
          // The lock-step check's own fault: a landing that moves the
          // colours made a dot late.
          if (__builtin_expect(SpeedFaults::mask_write == 6, 0) &&
              (p.w2001_value >> 5 != p.emphasis || (p.w2001_value & 1) != p.greyscale)) {
            SpeedFaults::mask_write = 0;
            ++mask_land;
          }
          continue;
        }
        ppu_write_mask(w.value, w.bus);
        if (__builtin_expect(SpeedFaults::mask_write == 2, 0)) {
          SpeedFaults::mask_write = 0;
          p.w2001_emph_delay = 0;  // the lock-step check's own fault: the emphasis left half made
        }
        mask_step(at);
        continue;
      }
      ppu_write_scroll(w.value, w.bus);
      ++SpeedCounters::scroll_kernel_writes;
      if (!p.w2005_delay) continue;  // lost in the warm-up
      land = at + p.w2005_delay - 1;
      if (__builtin_expect(SpeedFaults::scroll == 2, 0)) {
        SpeedFaults::scroll = 0;
        ++land;  // the lock-step check's own fault: the second step one dot late
      }
      if (land == at) {
        ppu_countdown_2005();
        land = 0;
      }
    }
  }
  // Makes everything due up to dot `last`.
  void make_until(int last) {
    for (int at = next_event(); at <= last; at = next_event()) make(at);
  }
  // The end of a run whose last dot is `last` and which made writes: a
  // countdown of two that started there has its first step, the clock its
  // dots since the last write, and the dot step's path choice (rendering is
  // on: the full path) is made again.
  void finish(int last) {
    PpuState& p = ppu;
    if (land) ppu_countdown_2005();
    if (p.io_bus) p.io_decay_clock += uint32_t(last - counted);
    ppu_path_choice = 2;
  }
};

// The previous coarse x (ppu_next_column undone).
inline uint16_t ppu_prev_column(uint16_t v) {
  return uint16_t((v & 0x1F) == 0 ? (v ^ 0x0400) | 0x1F : v - 1);
}

// The MMC5's side of a run (console/boards/mmc5_lines.h): the rise of the
// read strobe at the first even dot from `d` on meets the M2 clocks owed
// before it, so that an idle count that ends a frame there does so before
// the run's reads.
inline void ppu_kernel_mmc5_start(int line, int d, int d_end) {
  const int first = d + (d & 1);
  if (first <= d_end) cart_mmc5_strobe_at(speed_board_cycle_at(uint32_t(line) * 341u + uint32_t(first)));
}
// And what the rises up to the run's last even dot and its last strobe
// leave.
inline void ppu_kernel_mmc5_end(int line, int d, int d_end) {
  const int last = d_end - (d_end & 1);
  if (last >= d) cart_mmc5_strobes_until(speed_board_cycle_at(uint32_t(line) * 341u + uint32_t(last)));
  cart_mmc5_strobe_left((d_end & 1) == 0);
}

// The sprite pixels of a stretch of `dots` dots of whole tiles, laid over
// the background ppu_kernel_clear_tiles has made of them: px[j] holds dot j's output
// for j up to dots - 4, po[j] its background's opaque flag, and held[0-3]
// the colours of dots - 4 to dots - 1 as the colour pipeline holds them
// (the last three not put out yet). sx, slo and shi are the sprite slots as
// they stood at the stretch's first dot; a slot with counter c below `dots`
// shows the bits of its shifters in order at dots c to c + 7 and then holds
// nothing, so its shifters are left moved on by dots - c (the counters are
// ppu_kernel_clear_tiles'). At each dot the lowest-numbered slot with a pixel other
// than 0 is taken, in front of the background unless its priority bit puts
// it behind an opaque background pixel. The caller takes no stretch where a
// sprite-0 hit could start, nor the left edge's dots where a layer is
// clipped. Out of line: a line calls it once or twice.
__attribute__((noinline)) void ppu_kernel_sprite_overlay(int dots, uint64_t sx, uint64_t& slo, uint64_t& shi,
                                                       const uint8_t* spr_attr, bool show, uint16_t* px,
                                                       const uint8_t* po, const PpuKernelPalette& pal,
                                                       uint8_t* held);

// The OAM side of a dot a run takes beyond the ones ppu_kernel_oam moves, in
// the steady step's order: the read pipeline and the secondary-OAM index
// reset under way around the dot's own step. At dot 1 that step is the start
// of secondary OAM's clear (its index and the evaluation's state back to
// their start), at dot 256 the evaluation's step (ppu_kernel_oam goes up to
// 255). Nothing else the run does reads or writes any of it.
template <int D>
PPU_INLINE void ppu_kernel_oam_edge() {
  static_assert(D == 1 || D == 256);
  PpuState& p = ppu;
  p.overflow_late = p.overflow;
  p.oam_latch = p.oam_buffer;
  if (p.oam2_reset) --p.oam2_reset;
  if constexpr (D == 1) ppu_oam2_clear_at<true>(false, 1);
  else ppu_sprite_eval_at<true>(false, 256);
  ppu_oam2_reset_latch_step(p.oam2_reset, p.oam2_addr, p.oam2_full);
  p.oam_buffer = p.oam_buffer_in;
}


// The registers the line kernel's run moves that its whole tiles
// (ppu_kernel_clear_tiles, out of line) move too, and what those read and do
// not move, kept together: that call reaches them all through one pointer.
// The latches come in and go back as one block.
struct PpuKernelRegs {
  PpuKernelLatches l;
  uint8_t color[4];  // c0-c3, as the record holds them
  uint16_t v, vbus;
  uint8_t octal, rc, a12;
  bool a12_owed;
  uint32_t m5_index;
  uint64_t sx;
  uint64_t slo, shi;  // the sprite shifters' planes, a slot a byte (the run's alone)
  const PpuKernelPalette* pal;
  const PpuKernelView* view;
  const Mmc5LineView* m5_lines;
  uint16_t* frame_row;
  uint8_t* opaque_row;
  int fine_x;
  uint16_t bg_table, emph;
  uint8_t grey_mask;
  bool show_bg, watch, watch_at, fold_a12;
  bool show_spr, show_bg8, show_spr8;  // the run's alone
};

// The whole tiles of a stretch in which no sprite pixel can show, made at
// once (console/ppu_kernel_tiles.cpp says how): `Chr` how the pattern planes
// are read, `Slow` whether faults or A12 watching need every step. Out of
// line: one call a stretch, and the kernel's loop keeps its registers.
template <int Chr, bool Slow>
__attribute__((noinline)) void ppu_kernel_clear_tiles(PpuKernelRegs& r, int d, int n);
extern template void ppu_kernel_clear_tiles<0, false>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<0, true>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<1, false>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<1, true>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<2, false>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<2, true>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<3, false>(PpuKernelRegs&, int, int);
extern template void ppu_kernel_clear_tiles<3, true>(PpuKernelRegs&, int, int);

// The sprite-0 hit pipeline after three or more steps in which no hit
// starts: whatever was in it has come out.
PPU_INLINE void ppu_kernel_s0hit_settle(PpuState& p) {
  const uint8_t hit = uint8_t(p.s0hit | p.s0hit_pending1 | p.s0hit_pending2);
  p.s0hit = hit;
  p.s0hit_late = hit;
  p.s0hit_pending1 = 0;
  p.s0hit_pending2 = 0;
}

// The line-end kernel: the steady dot and latch steps of dots 257-340 of a
// rendering line (visible or pre-render), many at a time, for the same boards
// as the line kernel. Those dots fetch the next line's sprite patterns, make
// the nametable fetches that boards count, copy the horizontal (and on the
// pre-render line the vertical) scroll bits from t to v, and fetch the first
// two tiles of the next line. Everything is kept in locals and written back,
// so that the machine is left exactly as that many steady steps one by one
// would leave it. Included by ppu.cpp only.

// Whether the next `pairs` steady pairs, from a position between dot 256 and
// 339 of a rendering line, may run here. A $2006 copy that landed in the
// latch step just before dot 257 meets that dot's increment of v's row (v
// becomes the AND of the old and the new address): the per-dot step takes
// that one pair.


// Each byte value with its bits in the other order (ppu_reverse_bits): a
// horizontally flipped sprite's planes, a load each instead of three rounds
// of shifts and masks.
struct PpuReversedTable {
  uint8_t bytes[256];
  constexpr PpuReversedTable() : bytes() {
    for (int b = 0; b < 256; ++b) bytes[b] = ppu_reverse_bits(uint8_t(b));
  }
};
inline constexpr PpuReversedTable kPpuReversed{};

// The lock-step check's own faults of a sprite slot's fetch: a visible
// line's non-zero low plane dropped once (SpeedFaults::line_end_slot), a
// visible line's slot put one dot late once (SpeedFaults::line_end_pass).
PPU_INLINE void ppu_slot_drop_fault(bool visible, uint8_t* lo) {
  if (__builtin_expect(SpeedFaults::line_end_slot, 0) && visible && *lo) {
    SpeedFaults::line_end_slot = 0;
    *lo = 0;  // one fetch dropped
  }
}
PPU_INLINE void ppu_slot_late_fault(int k, uint8_t x, bool visible) {
  if (__builtin_expect(SpeedFaults::line_end_pass, 0) && visible) {
    SpeedFaults::line_end_pass = 0;
    ppu.spr_x[k] = uint8_t(x + 1);
  }
}

// An in-range sprite slot's two pattern planes at `pc`, mirrored when its
// attributes flip it horizontally, read through the board's windows or,
// given `windows` (the MMC5's), through those. The lock-step check's own
// fault (SpeedFaults::line_end_slot) drops a visible line's non-zero low plane once.
PPU_INLINE void ppu_slot_planes(uint16_t pc, uint8_t attr, bool visible, uint8_t* lo, uint8_t* hi,
                                const uint8_t* const* windows = nullptr) {
  if (windows) {
    const uint8_t* w = windows[(pc >> 10) & 7];
    *lo = w[pc & 0x3FF];
    *hi = w[(pc | 8) & 0x3FF];
  } else {
    *lo = ppu_kernel_pattern(pc);
    *hi = ppu_kernel_pattern(uint16_t(pc | 8));
  }
  if (attr & 0x40) {
    *lo = kPpuReversed.bytes[*lo];
    *hi = kPpuReversed.bytes[*hi];
  }
  ppu_slot_drop_fault(visible, lo);
}

// The two lock-step faults of a slot's fetch (ppu_slot_planes and
// ppu_line_end_slot), for a slot whose planes were fetched inline.
PPU_INLINE void ppu_slot_faults(int k, uint8_t x, bool visible, uint8_t* lo) {
  ppu_slot_drop_fault(visible, lo);
  ppu_slot_late_fault(k, x, visible);
}

// An in-range slot's pattern planes (its sprite `sprite_row` rows above the
// next line): the pattern address from its own bytes, the planes through
// ppu_slot_planes. The lock-step check's own fault (SpeedFaults::line_end_pass)
// puts a visible line's slot one dot late once.
PPU_INLINE void ppu_line_end_slot(int k, uint16_t sprite_row, uint8_t tile, uint8_t attr, uint8_t x, bool visible,
                                  uint8_t* lo, uint8_t* hi, const uint8_t* const* windows) {
  const uint16_t flipped = (attr & 0x80) ? uint16_t(~sprite_row) : sprite_row;
  uint16_t pc;
  if (!ppu.sprite16) {
    pc = uint16_t((tile << 4) | (flipped & 7) | uint16_t(ppu.sprite_table << 12));
  } else {
    const int half = ((attr >> 7) ^ (sprite_row >> 3)) & 1;
    pc = uint16_t(((tile << 4) & 0x0FE0) | (flipped & 7) | (half << 4) | ((tile & 1) << 12));
  }
  ppu_slot_planes(pc, attr, visible, lo, hi, windows);
  ppu_slot_late_fault(k, x, visible);
}

// Secondary OAM's eight slots read at once: each slot's attribute and x
// bytes stored into `attr` and `x`, and bit k of the result set when slot
// k's y byte puts its sprite on the line after `line` (its row, line - y in
// eight bits, below h).
PPU_INLINE uint32_t ppu_oam2_slots(const uint8_t* oam2, uint8_t line, uint8_t h, uint8_t* attr, uint8_t* x) {
#if defined(__SSE2__)
  const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oam2));
  const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oam2 + 16));
  const __m128i low = _mm_set1_epi32(0xFF);
  auto field = [&](int shift) __attribute__((always_inline)) {
    // Byte `shift / 8` of each slot, slot k in byte k.
    const __m128i a = _mm_and_si128(_mm_srli_epi32(s0, shift), low);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(s1, shift), low);
    const __m128i w = _mm_packs_epi32(a, b);
    return _mm_packus_epi16(w, w);
  };
  const __m128i y = field(0);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(attr), field(16));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(x), field(24));
  // y <= line and line - y <= h - 1, in unsigned bytes.
  const __m128i ln = _mm_set1_epi8(char(line)), zero = _mm_setzero_si128();
  const __m128i above = _mm_cmpeq_epi8(_mm_subs_epu8(y, ln), zero);
  const __m128i near = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_subs_epu8(ln, y), _mm_set1_epi8(char(h - 1))), zero);
  return uint32_t(_mm_movemask_epi8(_mm_and_si128(above, near))) & 0xFF;
#else
  uint32_t m = 0;
  for (int k = 0; k < 8; ++k) {
    attr[k] = oam2[4 * k + 2];
    x[k] = oam2[4 * k + 3];
    m |= uint32_t(uint8_t(line - oam2[4 * k]) < h) << k;
  }
  return m;
#endif
}

// Whether the run of `pairs` pairs from the record's position is a whole
// line end (dots 257-340) that ppu_line_end_whole takes: secondary OAM's
// index on 0 with room and no reset under way (as the dot-256 step leaves
// it). The boards taken hear nothing, or only the level the run ends at
// (the MMC1), or each A12 edge at its own dot (the MMC3's counter), which
// the pass tells them after its fetches.
PPU_INLINE bool ppu_line_end_whole_ok(uint32_t pairs) {
  const PpuState& p = ppu;
  return pairs == 84 && p.dot == 256 && !(p.oam2_reset | p.oam2_full | p.oam2_addr);
}

// The MMC5 is told only whole line ends, from where the closed form starts
// (cart_mmc5_line_end_ok); its shaped tiles need the next line's name reads
// below the attributes.
inline bool ppu_line_end_mmc5_ok(uint32_t pairs) {
  if (!ppu_line_end_whole_ok(pairs) || !cart_mmc5_line_end_ok()) return false;
  if (!cart_mmc5_fetching_in_frame() || !cart_mmc5_shaped()) return true;
  return ppu.scanline < 240 && ((ppu_next_row(ppu.v) >> 5) & 31) < 30;
}
inline bool ppu_line_end_ok(uint32_t pairs) {
  if (!(ppu.render_count >= 1 && !ppu.copy_v && ppu_kernel_ok(pairs))) return false;
  return cart.mapper != 5 || ppu_line_end_mmc5_ok(pairs);
}

// The edges a whole line end tells the MMC3 with 8x8 sprites, worked out
// once for each level A12 starts at and each place of the two pattern
// tables: the bus then carries A12 high exactly at the slots' pattern
// fetches when the sprites are on $1000 (j odd, below 16) and at the two
// tiles' when the background is (17 and 19), and the board's level follows
// each edge it is told. The table walks what the edge pass in
// ppu_line_end_whole walks, with its folds: the groups j told, the dips
// left untold and the runs they were found in.
struct PpuEdgePlan {
  uint8_t count = 0;
  uint8_t at[21] = {};
  uint8_t pairs = 0, runs = 0;
};
struct PpuEdgePlans {
  PpuEdgePlan plans[8];  // by sprite table x 4 + background table x 2 + A12's level at the start
  constexpr PpuEdgePlans() : plans() {
    constexpr uint32_t kAll = (1u << 21) - 1;
    for (int index = 0; index < 8; ++index) {
      PpuEdgePlan& plan = plans[index];
      const uint32_t levels = ((index & 4) ? 0xAAAAu : 0u) | ((index & 2) ? (1u << 17) | (1u << 19) : 0u);
      bool a12 = (index & 1) != 0;
      for (int j = 0;;) {
        const uint32_t moves = (levels ^ (a12 ? kAll : 0u)) & (kAll << j);
        if (!moves) break;
        j = std::countr_zero(moves);
        if (a12) {
          const uint32_t told = moves & (~(levels >> 1) | ~((1u << 19) - 1));
          const uint32_t before = told ? (told & (0u - told)) - 1 : kAll;
          plan.pairs = uint8_t(plan.pairs + std::popcount(moves & before));
          ++plan.runs;
          if (!told) break;
          j = std::countr_zero(told);
        }
        plan.at[plan.count++] = uint8_t(j);
        a12 = ((levels >> j) & 1) != 0;
        ++j;
      }
    }
  }
};
inline constexpr PpuEdgePlans kPpuEdgePlans{};

// Dots 257-340 of a rendering line in one straight pass. What the dots one
// by one do, and what of it is left at dot 340:
// - 257 moves v to the next row, 258 copies t's horizontal bits (the
//   pre-render line copies its vertical bits too, at 281-305), and the
//   first dot's pixel leaves the background shifters one step on and the
//   line's last three pixels in the picture;
// - each of the eight sprite slots reads its four secondary-OAM bytes, makes
//   two dummy name fetches and fetches both pattern planes of its sprite
//   (zeros for a sprite not on the next line); its pattern address hangs on
//   its own bytes alone, and the bus, the fetch latch and the pattern
//   address it leaves are all overwritten by the tiles that follow, so only
//   its four sprite registers and, for the last slot, the evaluation's row,
//   tile and attribute latches remain;
// - 321-336 fetch the next line's first two tiles: the shifters, shifted by
//   seventeen in all, then hold exactly those two tiles' planes and the two
//   attributes' fills, and coarse x has stepped twice;
// - 337-340 make two dummy name fetches of the third tile (its number goes
//   to the pattern address) and reset secondary OAM's index;
// - the colour pipeline, the render count, the sprite-0 hit latches and the
//   OAM read latches, which only pass values along, end settled.
// A12 ends low (the last fetch is a name fetch); a board that keeps only the
// level hears that, once, if it last heard it high, and the MMC3 hears each
// edge at its own dot (WatchAt: the board is one of the MMC3 family).
// The MMC5 (M5) has its reads made through its memory as it answers them
// and is then told them (console/boards/mmc5_lines.h).
// The eight sprite slots of a whole line end (dots 257-320): each slot's
// sprite registers, and the evaluation's row, tile and attribute latches as
// the last slot leaves them. v at the slots' first dots: `v_row` (the first
// slot's), `v_copied` (after the horizontal copy), `v_pre` (after the
// pre-render line's vertical copy, from the fourth slot on). With `WatchAt`
// and 8x16 sprites the slots' bus addresses go to `bus` (0-15).
template <bool WatchAt>
PPU_INLINE void ppu_line_end_slots_whole(int line, uint16_t v_row, uint16_t v_copied, uint16_t v_pre,
                                         const uint8_t* const* spr_windows, uint16_t* bus) {
  PpuState& p = ppu;
  constexpr bool watch_at = WatchAt;
  const bool pre = line == 261;
  const bool visible = line < 240;
  const bool sprite16 = p.sprite16 != 0;
  const uint16_t h = sprite16 ? 16 : 8;
  const uint16_t spr_table = uint16_t(p.sprite_table << 12);
  uint16_t sprite_row = 0;
  uint8_t tile = 0, attr = 0;
  // With 8x8 sprites every slot's pattern address is on the sprite table,
  // so the edges of A12 through the slots are known without their
  // addresses, and the edge pass below works out only those it tells.
  if (watch_at && sprite16) {
    for (int k = 0; k < 8; ++k) {
      uint32_t bytes;
      std::memcpy(&bytes, &p.oam2[4 * k], 4);
      const uint8_t y = uint8_t(bytes), x = uint8_t(bytes >> 24);
      tile = uint8_t(bytes >> 8);
      attr = uint8_t(bytes >> 16);
      sprite_row = uint16_t(uint8_t(line) - y);
      p.spr_attr[k] = attr;
      p.spr_x[k] = x;
      // The slot's name fetches use v as it stands at its first dot: the
      // row just moved on (257), the horizontal bits copied (258) and, on
      // the pre-render line, the vertical ones from 281 on. Its pattern
      // address: the sprite table's with 8x8 sprites, its tile's with 8x16.
      const uint16_t v_first = k == 0 ? v_row : (pre && k >= 3) ? v_pre : v_copied;
      const uint16_t flipped = (attr & 0x80) ? uint16_t(~sprite_row) : sprite_row;
      bus[2 * k] = uint16_t(0x2000 | (v_first & 0x0FFF));
      bus[2 * k + 1] =
          sprite16 ? uint16_t(((tile << 4) & 0x0FE0) | (flipped & 7) |
                              ((((attr >> 7) ^ (sprite_row >> 3)) & 1) << 4) | ((tile & 1) << 12))
                   : uint16_t(((tile << 4) | (flipped & 7) | spr_table) & 0x1FF7);
      uint8_t lo = 0, hi = 0;
      if (sprite_row < h) ppu_line_end_slot(k, sprite_row, tile, attr, x, visible, &lo, &hi, spr_windows);
      p.spr_lo[k] = lo;
      p.spr_hi[k] = hi;
    }
  } else {
    // The slots' attribute and x bytes go to their registers as they are;
    // only the slots whose sprite is on the next line fetch planes, the
    // others' are zeros.
    uint32_t slots = ppu_oam2_slots(p.oam2, uint8_t(line), uint8_t(h), p.spr_attr, p.spr_x);
    std::memset(p.spr_lo, 0, 8);
    std::memset(p.spr_hi, 0, 8);
    if (watch_at && spr_windows) {
      // 8x8 sprites (the MMC3's 8x16 ones take the branch above) through
      // windows: the planes ppu_line_end_slot fetches, from one load of each
      // slot's bytes, with only the window and the mirroring left to look
      // up. The other boards keep the loop below, whose code they were
      // measured with.
      const uint8_t* const* w = spr_windows;
      const uint32_t table_window = uint32_t(p.sprite_table) << 2;
      while (slots) {
        const int k = __builtin_ctz(slots);
        slots &= slots - 1;
        uint32_t bytes;
        std::memcpy(&bytes, &p.oam2[4 * k], 4);
        const uint32_t tile_k = (bytes >> 8) & 0xFF, attr_k = (bytes >> 16) & 0xFF;
        uint32_t row = uint32_t(uint8_t(line) - (bytes & 0xFF)) & 7;
        if (attr_k & 0x80) row ^= 7;
        const uint8_t* plane = w[table_window | (tile_k >> 6)] + (((tile_k & 0x3F) << 4) | row);
        uint8_t lo = plane[0], hi = plane[8];
        if (attr_k & 0x40) {
          lo = kPpuReversed.bytes[lo];
          hi = kPpuReversed.bytes[hi];
        }
        ppu_slot_faults(k, uint8_t(bytes >> 24), visible, &lo);
        p.spr_lo[k] = lo;
        p.spr_hi[k] = hi;
      }
    }
    while (slots) {
      const int k = __builtin_ctz(slots);
      slots &= slots - 1;
      const uint8_t* b = &p.oam2[4 * k];
      ppu_line_end_slot(k, uint16_t(uint8_t(line) - b[0]), b[1], b[2], b[3], visible, &p.spr_lo[k], &p.spr_hi[k],
                        spr_windows);
    }
    // The last slot's bytes stay in the evaluation's latches.
    tile = p.oam2[29];
    attr = p.oam2[30];
    sprite_row = uint16_t(uint8_t(line) - p.oam2[28]);
  }
  p.sprite_row = sprite_row;
  p.load_tile = tile;
  p.load_attr = attr;
  p.sprite_row = sprite_row;
  p.load_tile = tile;
  p.load_attr = attr;
}

// The next line's first two tiles (dots 321-336) of a whole line end: the
// shifters, shifted by seventeen in all, then hold exactly those two tiles'
// planes and the two attributes' fills, and coarse x has stepped twice. With
// `WatchAt` their bus addresses go to `bus` (16-19).
template <bool WatchAt, bool M5>
PPU_INLINE void ppu_line_end_tiles_whole(uint16_t& v, const Mmc5LineView& m5, bool m5_frame,
                                         const uint8_t* const* bg_windows, const PpuKernelView* view,
                                         bool chr_direct, uint16_t* bus) {
  PpuState& p = ppu;
  constexpr bool watch_at = WatchAt;
  const uint16_t bg_table = uint16_t(p.bg_table << 12);
  uint8_t names[2], attrs[2], planes[4];
  // From one tile to the next v moves only in coarse x and the horizontal
  // nametable bit: the row of attribute bytes, the half of them and the
  // pattern row hold for both.
  [[maybe_unused]] const uint32_t attr_row = 0x3C0 | ((v >> 4) & 0x38), attr_half = (v >> 4) & 4;
  [[maybe_unused]] const uint16_t pattern_row = uint16_t(bg_table | ((v >> 12) & 7));
#pragma GCC unroll 2
  for (int i = 0; i < 2; ++i) {
    const uint16_t nt = uint16_t(0x2000 | (v & 0x0FFF));
    uint16_t pc;
    if constexpr (M5) {
      if (m5_frame && m5.shaped) {
        // Read counts 160 and 164: the next row's columns 0 and 1.
        const Mmc5Tile tile = cart_mmc5_shaped_tile(m5, v, 160 + 4 * i, bg_table);
        names[i] = tile.name;
        attrs[i] = tile.attr;
        planes[2 * i] = tile.lo;
        planes[2 * i + 1] = tile.hi;
        pc = uint16_t(bg_table | (names[i] << 4) | ((v >> 12) & 7));
      } else {
        const uint8_t* page = m5.nt[(v >> 10) & 3];
        names[i] = page[v & 0x3FF];
        attrs[i] = uint8_t((page[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] >> ((v & 2) | ((v >> 4) & 4))) & 3);
        pc = uint16_t(bg_table | (names[i] << 4) | ((v >> 12) & 7));
        const uint8_t* w = bg_windows[(pc >> 10) & 7];
        planes[2 * i] = w[pc & 0x3FF];
        planes[2 * i + 1] = w[(pc | 8) & 0x3FF];
      }
    } else {
      const uint8_t* page = view->nt[(v >> 10) & 3];
      const uint32_t cx = v & 0x1F;
      names[i] = page[v & 0x3FF];
      attrs[i] = uint8_t((page[attr_row | (cx >> 2)] >> ((cx & 2) | attr_half)) & 3);
      pc = uint16_t(pattern_row | (names[i] << 4));
      if (chr_direct) {
        const uint8_t* w = bg_windows[(pc >> 10) & 7];
        planes[2 * i] = w[pc & 0x3FF];
        planes[2 * i + 1] = w[(pc | 8) & 0x3FF];
      } else {
        planes[2 * i] = ppu_kernel_pattern(pc);
        planes[2 * i + 1] = ppu_kernel_pattern(uint16_t(pc | 8));
      }
    }
    if constexpr (watch_at) {
      bus[16 + 2 * i] = nt;
      bus[17 + 2 * i] = pc;
    }
    if (i == 0 || !__builtin_expect(SpeedFaults::line_end_whole, 0)) {
      v = ppu_next_column(v);
    } else {
      SpeedFaults::line_end_whole = 0;  // the lock-step check's own fault: coarse x one step short
    }
  }
  const uint8_t latch0 = p.attr_latch;
  p.bg_lo = uint16_t(planes[0] << 8 | planes[2]);
  p.bg_hi = uint16_t(planes[1] << 8 | planes[3]);
  p.attr_lo = uint16_t(((latch0 & 1) ? 0xFF00 : 0) | ((attrs[0] & 1) ? 0xFF : 0));
  p.attr_hi = uint16_t(((latch0 & 2) ? 0xFF00 : 0) | ((attrs[0] & 2) ? 0xFF : 0));
  p.attribute = p.attr_latch = attrs[1];
  p.lo_plane = planes[2];
  p.hi_plane = planes[3];
}

// A12's edges through a whole line end, told to a board that counts them
// by their CPU cycle (the MMC3 family), from the addresses on the bus from
// dot 257 + 4j on (`bus`, j = 0-20; the slots' left out with 8x8 sprites,
// made here from the same v as ppu_line_end_slots_whole's).
PPU_INLINE void ppu_line_end_edges(int line, uint16_t v_row, uint16_t v_copied, uint16_t v_slots, const uint16_t* bus) {
  PpuState& p = ppu;
  const bool pre = line == 261;
  const bool sprite16 = p.sprite16 != 0;
  const uint16_t spr_table = uint16_t(p.sprite_table << 12);
  const uint16_t bg_table = uint16_t(p.bg_table << 12);
  // Each edge at its own dot, after the fetches: nothing fetched depends
  // on what the counter does, and the board's banks follow its registers.
  // A fall with a rise at the next group's pattern fetch, four dots on,
  // leaves the board as it was: a low that short (under three CPU cycles)
  // clocks no counter, and a later fall sets the low's start again (dot
  // 337's name fetch ends the pass low). Such pairs, the sprite slots'
  // dips, go untold, but while the lock-step check plants a fault in the
  // edges it is meant to see.
  // The address on the bus from dot 257 + 4j on; the slots' (j below 16)
  // made here when 8x8 sprites left them out above.
  auto bus_at = [&](int j) -> uint16_t {
    if (sprite16 || j >= 16) return bus[j];
    const int k = j >> 1;
    if (!(j & 1)) {
      const uint16_t v_first = k == 0 ? v_row : (pre && k >= 3) ? v_slots : v_copied;
      return uint16_t(0x2000 | (v_first & 0x0FFF));
    }
    const uint8_t* b = &p.oam2[4 * k];
    const uint16_t row = uint16_t(uint8_t(line) - b[0]);
    const uint16_t flipped = (b[2] & 0x80) ? uint16_t(~row) : row;
    return uint16_t(((b[1] << 4) | (flipped & 7) | spr_table) & 0x1FF7);
  };
  // A12 from dot 257 + 4j on in bit j, so that the pass goes from one
  // change of level to the next.
  uint32_t levels = 0;
  if (!sprite16) {
    levels = spr_table ? 0xAAAAu : 0u;
  } else {
    for (int j = 0; j < 16; ++j) levels |= uint32_t((bus[j] >> 12) & 1) << j;
  }
  // The next line's tiles: name addresses (A12 low) at 16, 18 and 20, and
  // pattern addresses on the background's table at 17 and 19.
  if (bg_table) levels |= (1u << 17) | (1u << 19);
  constexpr uint32_t kAll = (1u << 21) - 1;
  const bool fold = SpeedFaults::board < 3;
  uint8_t a12 = cart.regs.a12;
  if (!sprite16 && fold && !(SpeedFaults::a12_pair | SpeedFaults::a12_pair_run)) {
    // 8x8 sprites: the edges are known from the tables and the level
    // alone (kPpuEdgePlans), the addresses told made as the pass makes
    // them. The lock-step check's own fault (SpeedFaults::edge_plan)
    // leaves the plan's first edge untold once.
    // The two table bits and the level are each 0 or 1.
    const PpuEdgePlan& plan = kPpuEdgePlans.plans[(p.sprite_table << 2 | p.bg_table << 1 | a12) & 7];
    const uint8_t* at = plan.at;
    int count = plan.count;
    if (__builtin_expect(SpeedFaults::edge_plan, 0) && count) {
      SpeedFaults::edge_plan = 0;
      ++at;
      --count;
    }
    for (int i = 0; i < count; ++i) {
      const int j = at[i];
      ppu_kernel_watch(257 + 4 * j, bus_at(j));
    }
    SpeedCounters::a12_pairs += plan.pairs;
    SpeedCounters::a12_pair_runs += plan.runs;
    ++SpeedCounters::edge_plans;
  } else {
    for (int j = 0;;) {
      const uint32_t moves = (levels ^ (a12 ? kAll : 0u)) & (kAll << j);
      if (!moves) break;
      j = __builtin_ctz(moves);
      if (fold && a12 && !SpeedFaults::a12_pair) {
        // A12 is high: the lows from j on are the moves. Each low followed
        // by a high group before the last two groups goes with that rise,
        // and the pass goes on after it; the first low that is not told.
        const uint32_t lows = moves;
        uint32_t told = lows & (~(levels >> 1) | ~((1u << 19) - 1));
        if (__builtin_expect(SpeedFaults::a12_pair_run, 0) && told) {
          SpeedFaults::a12_pair_run = 0;
          told = 0;  // the lock-step check's own fault: the low that ends the run goes untold
        }
        const uint32_t before = told ? (told & (0u - told)) - 1 : kAll;
        SpeedCounters::a12_pairs += uint32_t(ppu_bit_count(lows & before));
        ++SpeedCounters::a12_pair_runs;
        if (!told) break;
        j = __builtin_ctz(told);
      } else if (fold && a12) {
        int k = j + 1;
        if (__builtin_expect(SpeedFaults::a12_pair, 0))
          while (k < 20 && !((levels >> k) & 1)) ++k;  // the lock-step check's own fault: any low folded
        if (k < 20 && ((levels >> k) & 1)) {
          j = k + 1;
          ++SpeedCounters::a12_pairs;
          continue;
        }
      }
      ppu_kernel_watch(257 + 4 * j, bus_at(j));
      a12 = cart.regs.a12;
      ++j;
    }
  }
}

// What a whole line end does between its sprite fetches and the next
// line's tiles: nothing, or (ppu_line_end_whole_scrolled) the register
// writes due there.
struct PpuLineEndNoMid {
  PPU_INLINE void operator()() const {}
};

template <bool WatchAt, bool M5 = false, typename Mid = PpuLineEndNoMid>
inline void ppu_line_end_whole(Mid mid = {}) {
  PpuState& p = ppu;
  const int line = p.scanline;
  const bool pre = line == 261;
  const bool visible = line < 240;
  const uint16_t t = p.t;
  p.oam_addr = 0;
  p.cur_has_s0 = p.next_has_s0;
  [[maybe_unused]] const Mmc5LineView& m5 = M5 ? cart_mmc5_line_view() : kMmc5NoView;
  [[maybe_unused]] bool m5_frame = false;
  const uint8_t* const* spr_windows = nullptr;
  [[maybe_unused]] const uint8_t* const* bg_windows = nullptr;
  // The nametables and pattern windows as the run kernels read them: the
  // boards the kernels take change no window on a fetch, so they hold
  // through the line end as they hold through a run.
  bool chr_direct = false;
  [[maybe_unused]] const PpuKernelView* view = nullptr;
  if constexpr (!M5) view = &ppu_kernel_view(&chr_direct);
  if constexpr (M5) {
    m5_frame = cart_mmc5_fetching_in_frame();
    spr_windows = m5_frame ? m5.spr : m5.idle;
    bg_windows = m5_frame ? m5.bg : m5.idle;
    ppu_kernel_mmc5_start(line, 257, 340);
  } else if (chr_direct) {
    spr_windows = bg_windows = view->chr;
  }

  // Dot 257: the line's last three pixels, one shifter step, v's next row
  // and (258) the horizontal copy; on the pre-render line the vertical copy.
  if (visible) {
    const uint16_t emph = uint16_t(p.emphasis * 64);
    const uint8_t grey_mask = p.greyscale ? 0x30 : 0x3F;
    uint16_t* row = &ppu_frame[line * PPU_WIDTH];
    row[253] = uint16_t(emph + (p.color[2] & grey_mask));
    row[254] = uint16_t(emph + (p.color[1] & grey_mask));
    row[255] = uint16_t(emph + (p.color[0] & grey_mask));
  }
  const uint8_t c0 = p.color[0];
  p.color[1] = p.color[2] = p.color[3] = c0;
  const uint16_t v_row = ppu_next_row(p.v);
  const uint16_t v_copied = uint16_t((v_row & 0x7BE0) | (t & 0x041F));
  uint16_t v = v_copied;
  if (pre) v = uint16_t((t & 0x7BE0) | (v & 0x041F));
  [[maybe_unused]] const uint16_t v_slots = v;  // v from dot 281 on, through the slots
  // The addresses the bus carries from dot 257 + 4j on (j = 0-20): each
  // 8-dot group drives a name address (A12 low) from its first dot and a
  // pattern address from its fifth, and 337 a name address again. Only a
  // board that counts A12's edges by their CPU cycle hears them (below).
  constexpr bool watch_at = WatchAt;
  [[maybe_unused]] uint16_t bus[21];

  // The eight slots.
  ppu_line_end_slots_whole<WatchAt>(line, v_row, v_copied, v, spr_windows, bus);
  mid();

  // The next line's first two tiles.
  const uint16_t bg_table = uint16_t(p.bg_table << 12);
  ppu_line_end_tiles_whole<WatchAt, M5>(v, m5, m5_frame, bg_windows, view, chr_direct, bus);

  // Dots 337-340.
  const uint16_t nt = uint16_t(0x2000 | (v & 0x0FFF));
  uint8_t name;
  if constexpr (M5) name = m5_frame ? cart_mmc5_line_end_name(m5, v) : m5.nt[(v >> 10) & 3][v & 0x3FF];
  else name = view->nt[(v >> 10) & 3][v & 0x3FF];
  p.fetch_data = name;
  p.octal_latch = uint8_t(nt);
  p.par_chr = uint16_t(((bg_table | 8 | ((v >> 12) & 7)) & 0x100F) | (name << 4));
  p.v = v;
  p.oam_latch = p.oam_buffer = p.oam_buffer_in = p.oam2[0];
  p.oam2_addr = 0;
  p.oam2_full = 0;
  if (p.render_count < 5) p.render_count = 5;
  ppu_kernel_s0hit_settle(p);
  p.overflow_late = p.overflow;
  if constexpr (watch_at) {
    bus[20] = nt;
    ppu_line_end_edges(line, v_row, v_copied, v_slots, bus);
  }
  p.vbus = uint16_t((nt & 0xFF00) | name);
  if (!watch_at && cart.watches_ppu_bus && cart.regs.a12) cart_ppu_bus_watch(p.vbus);
  if constexpr (M5) {
    cart_mmc5_line_end_seen(nt);
    ppu_kernel_mmc5_end(line, 257, 340);
  }

  p.dot = 340;
  if (p.io_bus) p.io_decay_clock += 84;
  ppu_kernel_port_rest(340);
  SpeedCounters::line_end_dots += 84;
  SpeedCounters::line_end_slots += 11;
  ++SpeedCounters::line_end_passes;
  ++SpeedCounters::line_end_wholes;
}

// A visible line's whole line end (ppu_line_end_whole_ok) with the
// catch-up's register writes inside it (PpuScrollMaker): those up to dot
// 258, whose horizontal copy reads t, are made first (dot 257 reads none of
// what they change), those up to dot 320 between the sprite fetches and the
// next line's tiles (the fetches read nothing they change but the tables,
// which they keep as ppu_line_end_writes_ok has it), the others after the
// pass, which reads nothing they change; the decay clock counts each dot
// with the latch it found.
template <bool WatchAt, bool M5 = false>
inline void ppu_line_end_whole_scrolled() {
  PpuState& p = ppu;
  PpuScrollMaker scroll{uint32_t(p.scanline) * 341u, 256, 340};
  // A $2001 countdown that a write before the line end began (one that
  // leaves the rendering bits, ppu_line_end_mask_ok) goes on from dot 257.
  if (p.w2001_delay | p.w2001_oam_delay | p.w2001_emph_delay) {
    scroll.mask_land = 257;
    // The lock-step check's own fault: its steps wait for dot 260.
    if (__builtin_expect(SpeedFaults::mask_write == 5, 0)) {
      SpeedFaults::mask_write = 0;
      scroll.mask_land = 260;
    }
    ++SpeedCounters::line_end_mask_counts;
  }
  // Dots 257-259 put out the line's last three columns, each in the
  // emphasis and greyscale that the writes up to its dot leave; the pass
  // puts them out in dot 258's.
  struct Shade {
    uint16_t emph;
    uint8_t grey_mask;
  };
  const auto shade = [&p] { return Shade{uint16_t(p.emphasis * 64), uint8_t(p.greyscale ? 0x30 : 0x3F)}; };
  Shade shades[3];
  scroll.make_until(257);
  shades[0] = shade();
  scroll.make_until(258);
  shades[1] = shade();
  const uint8_t colours[3] = {p.color[2], p.color[1], p.color[0]};
  ppu_line_end_whole<WatchAt, M5>([&] {
    scroll.make_until(259);
    shades[2] = shade();
    // The lock-step check's own fault: they wait for the pass's end.
    if (__builtin_expect(SpeedFaults::ctrl_write == 3, 0)) return;
    const uint32_t before = ppu_reg_next;
    scroll.make_until(320);
    SpeedCounters::line_end_mid_writes += ppu_reg_next - before;
  });
  const bool moved = shades[0].emph != shades[1].emph || shades[0].grey_mask != shades[1].grey_mask ||
                     shades[2].emph != shades[1].emph || shades[2].grey_mask != shades[1].grey_mask;
  // The lock-step check's own fault: the columns left as the pass put them out.
  if (__builtin_expect(moved && SpeedFaults::mask_write == 4, 0)) {
    SpeedFaults::mask_write = 0;
  } else if (moved) {
    uint16_t* const row = &ppu_frame[p.scanline * PPU_WIDTH];
    for (int i = 0; i < 3; ++i) row[253 + i] = uint16_t(shades[i].emph + (colours[i] & shades[i].grey_mask));
    ++SpeedCounters::line_end_shades;
  }
  // The pass counted its 84 dots with the latch it ended with.
  if (p.io_bus) p.io_decay_clock -= 84;
  scroll.make_until(340);
  scroll.finish(340);
  ++SpeedCounters::scroll_line_ends;
}

// Part of a line end (ppu_line_end_run): the slots, tiles or last dots
// one at a time (console/ppu_line_end_part.cpp). Out of line, so that the
// whole line ends do not pay for its setup.
__attribute__((noinline)) void ppu_line_end_part(uint32_t pairs);

// Runs `pairs` dot + latch steps from dot ppu.dot + 1 on; ppu.dot is at least
// 256 and the last dot at most 340. True when they went as one whole line end
// (ppu_line_end_whole), whose records at dot 340 are then known.
inline bool ppu_line_end_run(uint32_t pairs) {
  if (!ppu_line_end_whole_ok(pairs)) {
    ppu_line_end_part(pairs);
    return false;
  }
  if (speed_mmc3_counter()) ppu_line_end_whole<true>();
  else if (cart.mapper == 5) ppu_line_end_whole<false, true>();
  else ppu_line_end_whole<false>();
  return true;
}

// Lines 240 (after its dot 0) to 260 with rendering on fetch nothing: the
// PPU drives v onto its bus and the pipelines run empty. Once a few steady
// dots have passed, every per-dot record holds still, and a stretch of them
// only moves the position (with the odd-frame toggle at the end of line 260)
// and the open-bus decay clock. Returns the pairs so taken, 0 when the
// records are not yet still.
// Whether the per-dot records of lines 240-260 with rendering on are still:
// the pipelines have run empty, the bus holds v, nothing is pending, and a
// board that watches the bus already holds its A12 level. A steady dot there
// then only moves the position and ages the open bus, and a steady latch
// step changes nothing.
inline bool ppu_blank_still() {
  const PpuState& p = ppu;
  // A $2002 read leaves read2002 set for the next dot: tested first.
  return !(p.vset | p.vset_latch2 | p.vblank_pending | p.read2002) && p.oam2_reset == 0 &&
         !(p.s0hit_pending1 | p.s0hit_pending2) && p.s0hit_late == p.s0hit &&
         p.color[0] == p.color[1] && p.color[1] == p.color[2] && p.color[2] == p.color[3] && p.render_count == 5 &&
         p.oam_latch == p.oam_buffer && p.oam_buffer == p.oam_buffer_in && p.vbus == p.v &&
         p.eval_bg == p.show_bg && p.eval_spr == p.show_spr && p.blnk_latch == 1 &&
         p.pal_enable == ((p.vbus & 0x3F00) == 0x3F00) && !(p.rd | p.ale | p.wr | p.copy_v | p.commit) &&
         p.overflow_late == p.overflow && p.vset_latch1 == 1 && !ppu_byte_picture_enabled && !zapper.port &&
         ppu_kernel_board_ok() && (!cart.watches_ppu_bus || cart.regs.a12 == ((p.vbus >> 12) & 1)) &&
         (cart.mapper != 5 || cart_ppu_quiet_unheard());
}

inline uint32_t ppu_blank_skip(uint32_t pairs) {
  const PpuState& p = ppu;
  const uint32_t here = uint32_t(p.scanline) * 341 + p.dot;
  // Landings on (241, 0) and (241, 1) start the vertical blank: never here.
  const uint32_t last = here < 241 * 341 + 1 ? 240 * 341 + 340 : 260 * 341 + 340;
  if (here >= last) return 0;
  const uint32_t k = std::min<uint32_t>(pairs, last - here);
  const bool still = ppu_blank_still() && (p.io_bus == 0 || p.io_decay_next - p.io_decay_clock > k);
  if (!still) return 0;
  const uint32_t there = here + k;
  if (here < 260 * 341 + 340 && there >= 260 * 341 + 340) ppu.odd_frame ^= 1;
  ppu.scanline = uint16_t(there / 341);
  ppu.dot = uint16_t(there % 341);
  if (p.io_bus) ppu.io_decay_clock += k;
  SpeedCounters::kernel_dots += k;
  return k;
}
