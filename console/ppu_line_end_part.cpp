// Part of a line end (ppu_line_end_run): the sprite slots, the next line's
// first tiles or the last dots one at a time, or as many whole slots and
// tiles as the batch holds. Everything is kept in a record of its own
// (PpuLineEndPart, held in registers) and written back, so that the machine
// is left exactly as that many steady steps one by one would leave it. Out
// of line, so that the whole line ends do not pay for its setup; here, not
// in the kernels' header, as nothing inlines it.
#include "console/ppu_kernel.h"

namespace {

// The part's working copy of the picture unit's pipelines, and what it reads.
struct PpuLineEndPart {
  int line;
  bool pre, visible;
  int d_end;
  uint16_t v, vbus, t;
  PpuKernelLatches l;
  uint8_t octal;
  uint8_t c0, c1, c2, c3;  // the colour pipeline
  uint8_t rc;              // the render count
  uint8_t oam2_addr, oam2_full, oam2_reset;
  uint8_t oam_latch, oam_buffer, oam_buffer_in;
  uint8_t load_tile, load_attr;
  uint16_t sprite_row;
  uint16_t bg_table, spr_table;
  bool sprite16;
  uint16_t h;  // the sprites' height
  uint16_t emph;
  uint8_t grey_mask;
  bool watch, watch_at;
  uint16_t* frame_row;
  uint8_t a12;
  uint8_t s0hit, s0hit_late, s0hit_pending1, s0hit_pending2;
  // What the last whole slot left on the bus and in the fetch latch is made
  // only where the slots stop (ppu_part_slot_settle): owed, and v then.
  bool slot_owed;
  uint16_t slot_v;
};

PPU_INLINE void ppu_part_begin(PpuLineEndPart& e, uint32_t pairs) {
  const PpuState& p = ppu;
  e.line = p.scanline;
  e.pre = e.line == 261;
  e.visible = e.line < 240;
  e.d_end = p.dot + int(pairs);
  e.v = p.v;
  e.vbus = p.vbus;
  e.t = p.t;
  std::memcpy(&e.l, ppu_kernel_latches(ppu), sizeof e.l);
  e.octal = p.octal_latch;
  e.c0 = p.color[0];
  e.c1 = p.color[1];
  e.c2 = p.color[2];
  e.c3 = p.color[3];
  e.rc = p.render_count;
  e.oam2_addr = p.oam2_addr;
  e.oam2_full = p.oam2_full;
  e.oam2_reset = p.oam2_reset;
  e.oam_latch = p.oam_latch;
  e.oam_buffer = p.oam_buffer;
  e.oam_buffer_in = p.oam_buffer_in;
  e.load_tile = p.load_tile;
  e.load_attr = p.load_attr;
  e.sprite_row = p.sprite_row;
  e.bg_table = uint16_t(p.bg_table << 12);
  e.spr_table = uint16_t(p.sprite_table << 12);
  e.sprite16 = p.sprite16 != 0;
  e.h = e.sprite16 ? 16 : 8;
  e.emph = uint16_t(p.emphasis * 64);
  e.grey_mask = p.greyscale ? 0x30 : 0x3F;
  e.watch = cart.watches_ppu_bus != 0;
  e.watch_at = speed_mmc3_counter();  // the board times A12's edges
  e.frame_row = e.visible ? &ppu_frame[e.line * PPU_WIDTH] : nullptr;
  e.a12 = cart.regs.a12;
  e.s0hit = p.s0hit;
  e.s0hit_late = p.s0hit_late;
  e.s0hit_pending1 = p.s0hit_pending1;
  e.s0hit_pending2 = p.s0hit_pending2;
  e.slot_owed = false;
  e.slot_v = 0;
}

// A12 as the bus drives it at dot d. The MMC3 counts rises by their CPU
// cycle, so it hears each edge at its own dot. The MMC1 only keeps the
// level: its CHR windows and mirroring do not depend on it, only its
// program and work-RAM banks (SUROM, SXROM) do, and nothing on the CPU's
// side runs inside a batch. So the level it ends at is all it needs to
// hear, once, at the end of the run (every bank it sets follows from its
// registers alone).
PPU_INLINE void ppu_part_edge(PpuLineEndPart& e, int d, uint16_t vb) {
  const uint8_t level = uint8_t((vb >> 12) & 1);
  if (level == e.a12) return;
  if (e.watch_at) {
    ppu_kernel_watch(d, vb);
    e.a12 = cart.regs.a12;
  } else {
    e.a12 = level;
  }
}

PPU_INLINE void ppu_part_oam2_advance(PpuLineEndPart& e) {
  if (e.oam2_full) return;
  if (e.oam2_addr >= 31) {
    e.oam2_addr = 0;
    e.oam2_full = 1;
  } else {
    ++e.oam2_addr;
  }
}

PPU_INLINE void ppu_part_sprite_pattern_address(PpuLineEndPart& e) {
  const uint16_t flipped = (e.load_attr & 0x80) ? uint16_t(~e.sprite_row) : e.sprite_row;
  if (!e.sprite16) {
    e.l.par_chr = uint16_t((e.l.par_chr & 0x0FF8) | (flipped & 7) | e.spr_table);
  } else {
    const int half = ((e.load_attr >> 7) ^ (e.sprite_row >> 3)) & 1;
    e.l.par_chr = uint16_t((e.l.par_chr & 0x0FE8) | (flipped & 7) | (half << 4) | ((e.load_tile & 1) << 12));
  }
}

PPU_INLINE void ppu_part_nametable_read(PpuLineEndPart& e) {
  e.l.fetch_data = ppu_kernel_nametable(e.vbus, e.octal);
  e.vbus = uint16_t((e.vbus & 0xFF00) | e.l.fetch_data);
}

PPU_INLINE uint8_t ppu_part_pattern_read(PpuLineEndPart& e) {
  const uint8_t b = ppu_kernel_pattern(uint16_t((e.vbus & 0x1F00) | e.octal));
  e.vbus = uint16_t((e.vbus & 0xFF00) | b);
  return b;
}

// One dot and its latch step. Z is the stretch the dot lies in, known at
// compile time with its fetch phase P inside whole slots and tiles: 0 the
// sprite fetches (257-320), 1 the next line's first two tiles (321-336);
// 2 any dot, the phase taken at run time.
// The dot half of a sprite slot's dot at fetch phase ph (slot k): the
// secondary-OAM byte latched the dot before goes to its register, and the
// dummy name fetches and the pattern fetches. Returns the latch half's
// commit (ppu_bg_latch).
PPU_INLINE uint8_t ppu_part_sprite_fetch(PpuLineEndPart& e, int ph, int k) {
  PpuState& p = ppu;
  switch (ph) {
    case 2:
      e.load_tile = e.oam_buffer;
      [[fallthrough]];
    case 0:
      e.vbus = uint16_t(0x2000 | (e.v & 0x0FFF));
      ppu_part_oam2_advance(e);
      break;
    case 1:
      e.sprite_row = uint16_t(uint8_t(e.line) - e.oam_buffer);
      e.vbus = uint16_t(0x2000 | (e.v & 0x0F00) | e.octal);
      ppu_part_nametable_read(e);
      ppu_part_oam2_advance(e);
      return 1;
    case 3:
      p.spr_attr[k] = e.load_attr = e.oam_buffer;
      e.vbus = uint16_t(0x2000 | (e.v & 0x0F00) | e.octal);
      ppu_part_nametable_read(e);
      return 1;
    case 4:
      p.spr_x[k] = e.oam_buffer;
      ppu_part_sprite_pattern_address(e);
      e.l.par_chr &= 0x1FF7;
      e.vbus = e.l.par_chr;
      break;
    case 5: {
      ppu_part_sprite_pattern_address(e);
      e.l.par_chr &= 0x1FF7;
      e.vbus = uint16_t((e.l.par_chr & 0x1F00) | e.octal);
      const uint8_t b = ppu_part_pattern_read(e);
      p.spr_lo[k] = e.sprite_row >= e.h ? 0 : (e.load_attr & 0x40) ? ppu_reverse_bits(b) : b;
      break;
    }
    case 6:
      ppu_part_sprite_pattern_address(e);
      e.l.par_chr |= 8;
      e.vbus = e.l.par_chr;
      break;
    default: {
      ppu_part_sprite_pattern_address(e);
      e.l.par_chr |= 8;
      e.vbus = uint16_t((e.l.par_chr & 0xFF00) | e.octal);
      const uint8_t b = ppu_part_pattern_read(e);
      p.spr_hi[k] = e.sprite_row >= e.h ? 0 : (e.load_attr & 0x40) ? ppu_reverse_bits(b) : b;
      ppu_part_oam2_advance(e);
      break;
    }
  }
  return 0;
}

// The dot half of one of the next line's first two tiles' dots at fetch
// phase ph. Returns the latch half's commit (ppu_bg_latch).
PPU_INLINE uint8_t ppu_part_tile_fetch(PpuLineEndPart& e, int ph) {
  switch (ph) {
    case 0:
      e.vbus = uint16_t(0x2000 | (e.v & 0x0FFF));
      break;
    case 1:
      e.vbus = uint16_t(0x2000 | (e.v & 0x0F00) | e.octal);
      ppu_part_nametable_read(e);
      return 1;
    case 2:
      e.vbus = uint16_t(0x23C0 | (e.v & 0x0C00) | ((e.v >> 4) & 0x38) | ((e.v >> 2) & 7));
      break;
    case 3:
      e.vbus = uint16_t(0x2300 | (e.v & 0x0C00) | e.octal);
      ppu_part_nametable_read(e);
      return 2;
    case 4:
      e.l.par_chr = uint16_t((e.l.par_chr & 0x0FF8) | ((e.v >> 12) & 7) | e.bg_table);
      e.l.par_chr &= 0x1FF7;
      e.vbus = e.l.par_chr;
      break;
    case 5:
      e.vbus = uint16_t((e.l.par_chr & 0xFF00) | e.octal);
      e.l.fetch_data = ppu_part_pattern_read(e);
      return 4;
    case 6:
      e.l.par_chr = uint16_t((e.l.par_chr & 0x0FF8) | ((e.v >> 12) & 7) | e.bg_table);
      e.l.par_chr |= 8;
      e.vbus = e.l.par_chr;
      break;
    default:
      e.vbus = uint16_t((e.l.par_chr & 0xFF00) | e.octal);
      e.l.fetch_data = ppu_part_pattern_read(e);
      return 8;
  }
  return 0;
}

template <int Z, int P>
PPU_INLINE void ppu_part_pair(PpuLineEndPart& e, int d) {
  PpuState& p = ppu;
  const int ph = Z == 2 ? ((d - 1) & 7) : P;
  const bool sprites = Z == 0 || (Z == 2 && d <= 320);
  const bool tiles = Z == 1 || (Z == 2 && d > 320 && d <= 336);
  // ---- dot half
  const int od = d - 1;
  if (Z == 2 || (Z == 0 && P <= 1)) {
    if (od == 256) {
      e.v = ppu_next_row(e.v);
    } else if (od == 257) {
      e.v = uint16_t((e.v & 0x7BE0) | (e.t & 0x041F));
    } else if (e.pre && od >= 280 && od <= 304) {
      e.v = uint16_t((e.t & 0x7BE0) | (e.v & 0x041F));
    }
  } else if (Z == 0 && e.pre && od >= 280 && od <= 304) {
    e.v = uint16_t((e.t & 0x7BE0) | (e.v & 0x041F));
  }
  const bool odd = Z == 2 ? (d & 1) != 0 : (P & 1) == 0;
  e.oam_latch = e.oam_buffer;
  // Only dot 339 starts the secondary-OAM index reset; whole slots and
  // tiles run only while none is under way.
  if (Z == 2 && e.oam2_reset) --e.oam2_reset;
  uint8_t commit = 0;
  if (sprites) {
    const int k = ((d - 1) >> 3) & 7;
    if (!odd) e.octal = uint8_t(e.vbus);
    e.oam_buffer_in = p.oam2[e.oam2_addr & 31];
    commit = ppu_part_sprite_fetch(e, ph, k);
    if (odd) e.octal = uint8_t(e.vbus);
  } else {
    e.oam_buffer_in = p.oam2[e.oam2_addr & 31];
    if (Z == 2 && d == 339) e.oam2_reset = 3;
    if (tiles) {
      commit = ppu_part_tile_fetch(e, ph);
    } else {
      if (!odd) e.octal = uint8_t(e.vbus);
      if (d == 338) {
        e.vbus = uint16_t(0x2000 | (e.v & 0x0FFF));
        ppu_part_nametable_read(e);
        commit = 1;
      } else if (d == 340) {
        ppu_part_nametable_read(e);
      } else {
        e.vbus = uint16_t(0x2000 | (e.v & 0x0FFF));
      }
    }
    if (odd) e.octal = uint8_t(e.vbus);
  }
  if (e.rc < 5) ++e.rc;
  e.c3 = e.c2;
  e.c2 = e.c1;
  e.c1 = e.c0;
  if ((Z == 2 || (Z == 0 && P <= 2)) && d <= 259 && e.visible)
    e.frame_row[d - 4] = uint16_t(e.emph + (e.c3 & e.grey_mask));
  if (e.watch) ppu_part_edge(e, d, e.vbus);

  // ---- latch half
  if (tiles || (Z == 0 && P == 0 && d == 257) || (Z == 2 && d == 257)) ppu_bg_shift(e.l);
  if (Z == 2) ppu_oam2_reset_latch_step(e.oam2_reset, e.oam2_addr, e.oam2_full);
  // The sprite fetches latch the sprite's tile number.
  if (commit) ppu_bg_latch(e.l, commit, sprites ? e.load_tile : uint8_t(e.vbus), e.v);
  e.oam_buffer = e.oam_buffer_in;
  ppu_s0hit_latch_step(e);
}

PPU_INLINE void ppu_part_one(PpuLineEndPart& e, int d) {
  ppu_part_pair<2, 0>(e, d);
}

template <int Z>
PPU_INLINE void ppu_part_slot(PpuLineEndPart& e, int d) {
  ppu_part_pair<Z, 0>(e, d);
  ppu_part_pair<Z, 1>(e, d + 1);
  ppu_part_pair<Z, 2>(e, d + 2);
  ppu_part_pair<Z, 3>(e, d + 3);
  ppu_part_pair<Z, 4>(e, d + 4);
  ppu_part_pair<Z, 5>(e, d + 5);
  ppu_part_pair<Z, 6>(e, d + 6);
  ppu_part_pair<Z, 7>(e, d + 7);
}

// What every whole slot or tile leaves in the pipelines that only pass
// values along: the colours (nothing new enters at these dots), the
// render count, the sprite-0 hit's latches (no hit starts here, so what
// is in them has come out after three steps) and the OAM read latches,
// which end on the byte the last dots read.
PPU_INLINE void ppu_part_settle8(PpuLineEndPart& e, uint8_t oam_byte) {
  e.c1 = e.c2 = e.c3 = e.c0;
  if (e.rc < 5) e.rc = 5;
  e.s0hit = uint8_t(e.s0hit | e.s0hit_pending1 | e.s0hit_pending2);
  e.s0hit_late = e.s0hit;
  e.s0hit_pending1 = e.s0hit_pending2 = 0;
  e.oam_latch = e.oam_buffer = e.oam_buffer_in = oam_byte;
  ++SpeedCounters::line_end_slots;
}

// Sprite slot k's eight dots d..d+7 (d = 257 + 8k) at once, from a
// secondary-OAM index on a sprite's first byte with room left (the usual
// case: the index was reset at dot 256 and every slot moves it on by four).
// The slot reads its y, tile, attribute and x bytes one after the other
// (each latched a dot later), makes two dummy nametable fetches of the same
// address, sets the pattern address from them and fetches both planes; an
// out-of-range row loads zeros, so its low plane need not be read (the high
// one leaves its byte on the bus). A12 is low for the first four dots and
// at the pattern table's level for the last four.
// Dot 257 moves v to the next row (returned: the first slot's name
// fetches use it), dot 258 copies the horizontal bits; the first dot's
// pixel left the background shifters one step on.
PPU_INLINE uint16_t ppu_part_first_slot_dots(PpuLineEndPart& e) {
  const uint16_t v_row = ppu_next_row(e.v);
  e.v = uint16_t((v_row & 0x7BE0) | (e.t & 0x041F));
  ppu_bg_shift(e.l);
  if (e.visible) {
    e.frame_row[253] = uint16_t(e.emph + (e.c2 & e.grey_mask));
    e.frame_row[254] = uint16_t(e.emph + (e.c1 & e.grey_mask));
    e.frame_row[255] = uint16_t(e.emph + (e.c0 & e.grey_mask));
  }
  return v_row;
}

// The fetches and loads of slot k (dots d..d+7) from its four bytes at
// secondary-OAM index a; v_first is v at its first dot. Returns its x byte.
PPU_INLINE uint8_t ppu_part_slot_fetch(PpuLineEndPart& e, int k, int d, uint8_t a, uint16_t v_first) {
  PpuState& p = ppu;
  uint32_t bytes;
  std::memcpy(&bytes, &p.oam2[a], 4);
  const uint8_t y = uint8_t(bytes), tile = uint8_t(bytes >> 8), attr = uint8_t(bytes >> 16),
                x = uint8_t(bytes >> 24);
  e.sprite_row = uint16_t(uint8_t(e.line) - y);
  e.load_tile = tile;
  p.spr_attr[k] = e.load_attr = attr;
  p.spr_x[k] = x;
  e.l.par_chr = uint16_t((e.l.par_chr & 0x100F) | (tile << 4));
  ppu_part_sprite_pattern_address(e);
  e.l.par_chr &= 0x1FF7;
  const uint16_t pc = e.l.par_chr;
  uint8_t lo = 0, hi = 0;
  if (e.sprite_row < e.h) ppu_slot_planes(pc, attr, e.visible, &lo, &hi);
  p.spr_lo[k] = lo;
  p.spr_hi[k] = hi;
  e.l.par_chr = uint16_t(pc | 8);
  e.octal = uint8_t(e.l.par_chr);
  if (e.watch) {
    ppu_part_edge(e, d, uint16_t(0x2000 | (v_first & 0x0FFF)));
    ppu_part_edge(e, d + 4, pc);
  }
  return x;
}

PPU_INLINE void ppu_part_fast_slot(PpuLineEndPart& e, int d) {
  const int k = (d - 257) >> 3;
  const int od = d - 1;
  uint16_t v_first = e.v;
  if (k == 0) {
    v_first = ppu_part_first_slot_dots(e);
  } else if (e.pre && od >= 280 && od <= 304) {
    // The vertical copy starts on a slot's first dot and repeats the same
    // result on the others.
    e.v = uint16_t((e.t & 0x7BE0) | (e.v & 0x041F));
    v_first = e.v;
  }
  const uint8_t a = e.oam2_addr;
  if (a == 28) {
    e.oam2_addr = 0;
    e.oam2_full = 1;
  } else {
    e.oam2_addr = uint8_t(a + 4);
  }
  const uint8_t x = ppu_part_slot_fetch(e, k, d, a, v_first);
  // The dummy name fetch and the high plane's byte on the bus matter only
  // where the slots stop: the next slot or tile overwrites both.
  e.slot_owed = true;
  e.slot_v = e.v;
  ppu_part_settle8(e, x);
}

// All eight slots (dots 257-320) in one pass, when the run holds them all
// and secondary OAM's index starts on 0 with room (the usual case): each
// slot as fast_slot takes it, the pipelines that only pass values along
// settled once at the end, the index left where eight slots leave it. On
// the pre-render line the vertical copy comes at the first dots of slots
// 3-6 and gives the same v each time.
PPU_INLINE void ppu_part_all_slots(PpuLineEndPart& e) {
  PpuState& p = ppu;
  uint16_t v_first = ppu_part_first_slot_dots(e);
  uint8_t x = 0;
  for (int k = 0; k < 8; ++k) {
    if (k == 3 && e.pre) e.v = uint16_t((e.t & 0x7BE0) | (e.v & 0x041F));
    if (k) v_first = e.v;
    x = ppu_part_slot_fetch(e, k, 257 + 8 * k, uint8_t(4 * k), v_first);
    if (__builtin_expect(SpeedFaults::line_end_pass, 0) && e.visible && e.sprite_row < e.h) {
      SpeedFaults::line_end_pass = 0;
      p.spr_x[k] = uint8_t(x + 1);  // the lock-step check's own fault: an in-range slot one dot late
    }
  }
  e.oam2_addr = 0;
  e.oam2_full = 1;
  e.slot_owed = true;
  e.slot_v = e.v;
  ppu_part_settle8(e, x);
  SpeedCounters::line_end_slots += 7;
  ++SpeedCounters::line_end_passes;
}

// What the last whole slot left on the bus and in the fetch latch.
PPU_INLINE void ppu_part_slot_settle(PpuLineEndPart& e) {
  if (!e.slot_owed) return;
  e.slot_owed = false;
  const uint16_t nt = uint16_t(0x2000 | (e.slot_v & 0x0FFF));
  e.l.fetch_data = ppu_kernel_nametable(nt, uint8_t(nt));
  e.vbus = uint16_t((e.l.par_chr & 0xFF00) | ppu_kernel_pattern(e.l.par_chr));
}

// Dots 337-340 at once: two dummy fetches of the next tile's name (v does
// not move), the tile number latched from the first, and the
// secondary-OAM index reset started at dot 339 and done at dot 340.
PPU_INLINE void ppu_part_fast_tail(PpuLineEndPart& e) {
  PpuState& p = ppu;
  const uint16_t nt = uint16_t(0x2000 | (e.v & 0x0FFF));
  if (e.watch) ppu_part_edge(e, 337, nt);
  e.l.fetch_data = ppu_kernel_nametable(nt, uint8_t(nt));
  e.vbus = uint16_t((nt & 0xFF00) | e.l.fetch_data);
  e.octal = uint8_t(nt);
  e.l.par_chr = uint16_t((e.l.par_chr & 0x100F) | (e.l.fetch_data << 4));
  ppu_part_settle8(e, p.oam2[e.oam2_addr & 31]);
  e.oam2_addr = 0;
  e.oam2_full = 0;
}

// One of the next line's first two tiles (dots d..d+7, d = 321 or 329) at
// once: name, attribute and both pattern planes fetched, the shifters moved
// on by eight and reloaded, coarse x stepped. A12 as in a slot.
PPU_INLINE void ppu_part_fast_tile(PpuLineEndPart& e, int d) {
  PpuState& p = ppu;
  const uint16_t nt = uint16_t(0x2000 | (e.v & 0x0FFF));
  const uint8_t name = ppu_kernel_nametable(nt, uint8_t(nt));
  e.l.par_chr = uint16_t((e.l.par_chr & 0x100F) | (name << 4));
  e.l.attribute = ppu_kernel_attribute(e.v);
  e.l.par_chr = uint16_t((e.l.par_chr & 0x0FF8) | ((e.v >> 12) & 7) | e.bg_table);
  e.l.par_chr &= 0x1FF7;
  const uint16_t pc = e.l.par_chr;
  const uint8_t lo = ppu_kernel_pattern(pc), hi = ppu_kernel_pattern(uint16_t(pc | 8));
  ppu_bg_shift8(e.l);
  ppu_bg_tile_latch(e.l, lo, hi, e.l.attribute, uint16_t(pc | 8), e.octal, e.vbus, e.v);
  if (e.watch) {
    ppu_part_edge(e, d, nt);
    ppu_part_edge(e, d + 4, pc);
  }
  ppu_part_settle8(e, p.oam2[e.oam2_addr & 31]);
}

// Puts the working copy back into the record at the run's last dot.
PPU_INLINE void ppu_part_end(const PpuLineEndPart& e, uint32_t pairs) {
  PpuState& p = ppu;
  p.dot = uint16_t(e.d_end);
  p.v = e.v;
  p.vbus = e.vbus;
  std::memcpy(ppu_kernel_latches(p), &e.l, sizeof e.l);  // the commit byte as it came
  p.octal_latch = e.octal;
  p.color[0] = e.c0;
  p.color[1] = e.c1;
  p.color[2] = e.c2;
  p.color[3] = e.c3;
  p.render_count = e.rc;
  p.oam2_addr = e.oam2_addr;
  p.oam2_full = e.oam2_full;
  p.oam2_reset = e.oam2_reset;
  p.oam_latch = e.oam_latch;
  p.oam_buffer = e.oam_buffer;
  p.oam_buffer_in = e.oam_buffer_in;
  p.load_tile = e.load_tile;
  p.load_attr = e.load_attr;
  p.sprite_row = e.sprite_row;
  p.overflow_late = p.overflow;
  p.s0hit = e.s0hit;
  p.s0hit_late = e.s0hit_late;
  p.s0hit_pending1 = e.s0hit_pending1;
  p.s0hit_pending2 = e.s0hit_pending2;
  if (p.io_bus) p.io_decay_clock += pairs;
  ppu_kernel_port_rest(e.d_end);
  SpeedCounters::line_end_dots += pairs;
  if (__builtin_expect(SpeedFaults::line_end, 0) && p.dot < 340) {
    SpeedFaults::line_end = 0;
    p.dot = uint16_t(p.dot + 1);  // one dot's work dropped
  }
}

}  // namespace

void ppu_line_end_part(uint32_t pairs) {
  PpuState& p = ppu;
  PpuLineEndPart e;
  ppu_part_begin(e, pairs);
  int d = p.dot + 1;
  if (d <= 320 && d <= e.d_end) {
    p.oam_addr = 0;
    p.cur_has_s0 = p.next_has_s0;
  }
  // The sprite slots, whole where the batch holds them, then the two tiles.
  for (; d <= e.d_end && d <= 320 && ((d - 1) & 7) != 0; ++d) ppu_part_one(e, d);
  if (d == 257 && e.d_end >= 320 && !e.oam2_reset && !e.oam2_full && e.oam2_addr == 0) {
    ppu_part_all_slots(e);
    d = 321;
  }
  for (; d + 7 <= e.d_end && d + 7 <= 320 && !e.oam2_reset; d += 8) {
    if (!e.oam2_full && (e.oam2_addr & 0xE3) == 0) {
      ppu_part_fast_slot(e, d);
    } else {
      ppu_part_slot_settle(e);
      ppu_part_slot<0>(e, d);
    }
  }
  ppu_part_slot_settle(e);
  for (; d <= e.d_end && d <= 320; ++d) ppu_part_one(e, d);
  for (; (d == 321 || d == 329) && d + 7 <= e.d_end && !e.oam2_reset; d += 8) ppu_part_fast_tile(e, d);
  if (d == 337 && e.d_end == 340 && !e.oam2_reset) {
    ppu_part_fast_tail(e);
    d = 341;
  }
  for (; d <= e.d_end; ++d) ppu_part_one(e, d);
  // The MMC1 hears the level the run ends at (see edge above).
  if (e.watch && !e.watch_at && e.a12 != cart.regs.a12) cart_ppu_bus_watch(e.vbus);
  ppu_part_end(e, pairs);
}
