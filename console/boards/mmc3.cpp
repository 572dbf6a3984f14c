// The MMC3 family (boards 4, TxSROM 118, TQROM 119): eight bank registers
// behind a select register, and the scanline counter clocked by PPU A12
// rising after a low period of at least 3 CPU cycles (the chip's filter).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/trace.h"

namespace {

int mmc3_trace_state = -1;  // read from the environment at the first clock

void trace_clock() {
  if (mmc3_trace_state < 0) mmc3_trace_state = std::getenv("DUD_MMC3_TRACE") != nullptr ? 1 : 0;
  if (!mmc3_trace_state) return;
  std::fprintf(stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n",
               unsigned(trace_count), unsigned(ppu.scanline), unsigned(ppu.dot),
               unsigned(cart.regs.irq_counter), unsigned(cart.regs.irq_out), unsigned(ppu.vbus));
}

void set_chr(int window, uint8_t value) {
  const uint16_t m = cart.mapper;
  uint32_t bank = value;
  if (m == 88 || m == 154) {
    bank &= 0x3F;
    if (window >= 4) bank += 0x40;
  }
  if (m == 119) {
    if (value & 0x40) {
      // TQROM: this 1 KB window shows the board's 8 KB of CHR-RAM.
      cart.chr_off[window] = cart.chr_ram_offset + ((value & 7u) << 10);
      cart.chr_writable[window] = 1;
    } else {
      cart_map_chr_1k(window, value & 0x3F);
      cart.chr_writable[window] = 0;
    }
    return;
  }
  cart_map_chr_1k(window, bank);
  cart.chr_writable[window] = cart.chr_is_ram;
}

}  // namespace

void cart_mmc3_update() {
  const CartRegs& r = cart.regs;
  const uint32_t second_last = (cart_prg_mask() >> 1) - 1;
  if (cart.mapper == 206 && cart.header.submapper == 1) {
    cart_map_prg_32k(0);
  } else {
    if (r.bank_select & 0x40) {
      cart_map_prg_8k(0, second_last);
      cart_map_prg_8k(2, r.reg[6]);
    } else {
      cart_map_prg_8k(0, r.reg[6]);
      cart_map_prg_8k(2, second_last);
    }
    cart_map_prg_8k(1, r.reg[7]);
    cart_map_prg_8k(3, cart_prg_mask() >> 1);
  }
  const int base = (r.bank_select & 0x80) ? 4 : 0;
  set_chr(base + 0, r.reg[0] & 0xFE);
  set_chr(base + 1, r.reg[0] | 1);
  set_chr(base + 2, r.reg[1] & 0xFE);
  set_chr(base + 3, r.reg[1] | 1);
  for (int i = 0; i < 4; i++) set_chr((base ^ 4) + i, r.reg[2 + i]);
}

void cart_mmc3_write(uint16_t addr, uint8_t v) {
  CartRegs& r = cart.regs;
  switch (addr & 0xE001) {
    case 0x8000: r.bank_select = v; cart_mmc3_update(); break;
    case 0x8001: r.reg[r.bank_select & 7] = v; cart_mmc3_update(); break;
    case 0xA000:
      r.mirror_reg = v;
      if (cart.mapper != 118) cart.mirroring = (v & 1) ? 0 : 1;
      break;
    case 0xA001:
      r.ram_protect = v;
      cart.wram_readable = (v >> 7) & 1;
      cart.wram_writable = ((v & 0x80) && !(v & 0x40)) ? 1 : 0;
      break;
    case 0xC000: r.irq_latch = v; break;
    case 0xC001: r.irq_counter = 0; r.irq_reload = 1; break;
    case 0xE000: r.irq_enable = 0; r.irq_out = 0; break;
    default: r.irq_enable = 1; break;  // $E001
  }
}

void cart_mmc3_bus_watch(uint16_t addr) {
  CartRegs& r = cart.regs;
  uint64_t low_cycles;
  if (!cart_a12_rose(addr, &low_cycles) || low_cycles < 3) return;
  r.irq_counter = (r.irq_counter == 0 || r.irq_reload) ? r.irq_latch : uint8_t(r.irq_counter - 1);
  r.irq_reload = 0;
  if (r.irq_counter == 0 && r.irq_enable) r.irq_out = 1;
  trace_clock();
}

// The counter is clocked by a rise of A12 after at least 3 CPU cycles low,
// that is at least 7 dots. A rendering line fetches in 8-dot groups, each
// holding A12 low for its first four dots (nametable and attribute fetches,
// or the sprite slots' dummy nametable fetches) and at the level of its
// pattern table for the last four: the background's groups 0-31 (dots
// 1-256) and 40-41 (321-336) on one table, the sprite slots 32-39 (257-320)
// on the sprite table with 8x8 sprites, on each slot's own tile's (or $1000
// for an empty slot) with 8x16 sprites. Dots 337-340 hold A12 low and dot 0
// of lines 0-240 drives a background pattern address. So a rise counts only
// at a group on $1000 right after one on $0000 (a 4-dot dip is too short),
// and from one line's dot 0 to the next's, on lines 0-239 at most:
//   8x8:  none with both tables at $1000 or both at $0000; one, at dot 261
//         (the first slot), with only the sprites at $1000; one, at dot 325
//         (group 40), with only the background there.
//   8x16: four (every other slot, or three and group 40); the last at dot
//         317 (slot 7) with the background at $0000, 325 with it at $1000.
// Lines 240-260 fetch nothing and the bus follows v, which only a register
// access moves: with the background at $0000 it may rise once, at line 240's
// dot 1; at $1000 dot 0 already drove it high. Up to the pre-render line's
// dot 1 nothing moves it again. There the fetches take over from v, and with
// the background at $1000 its dot 5 may count after a low vertical blank.
// With rendering off the bus follows v. Rendering bits still settling give
// no room while the IRQ is armed.
uint32_t cart_mmc3_defer_room(bool next_is_latch) {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_out) return UINT32_MAX;
  const PpuState& p = ppu;
  if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr ||
      (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay))
    return 0;
  // A $2006 write still counting down or a $2007 access in its latch chains
  // moves A12 at a dot of its own: no room until it has. Wherever the bus
  // follows v (rendering off, lines 240-260), a high A12 in v that the board
  // has not heard yet reaches it at the next dot. On the fetching lines with
  // rendering on the fetches alone drive the bus, and v's A12 comes out at
  // line 240, whose rise the counts below hold.
  if (p.w2006_delay || !ppu_io_idle) return 0;
  const uint32_t line = p.scanline;
  const bool rendering = (p.show_bg | p.show_spr) != 0;
  if (((p.v >> 12) & 1) && !r.a12 && (!rendering || (line >= 240 && line <= 260))) return 0;
  if (!rendering) return UINT32_MAX;
  // The counts below hold for A12 as the fetches of a rendering line move
  // it. Where those fetches would have driven it high within the last few
  // dots (the background's tiles on $1000; the 8x8 sprites' slots on $1000
  // from the first one's pattern fetch at dot 261 on), a low stretch of two
  // cycles or more means rendering was off with the bus on a low v, and the
  // next pattern fetch on $1000 counts wherever it comes: no room until A12
  // is high again. That holds for a table switched to $1000 between a
  // slot's low and high pattern fetch too: the high fetch takes the new
  // table and rises at the slot's seventh dot, past the last dot the counts
  // below allow a rise at (317 for slot 7 with 8x16 sprites). So an 8x16
  // slot whose tile is on $1000 leaves no room from its first pattern dot on.
  if (!r.a12 && (line < 240 || line == 261) && speed_board_cycle() - r.a12_low_cycle >= 2) {
    const uint32_t d = p.dot;
    const bool sprite_gap = d > 256 && d < 333 && (p.sprite16 || !p.sprite_table);  // slots on $0000
    if (p.bg_table && !(line == 261 && d <= 8) && !sprite_gap) return 0;
    if (!p.bg_table && !p.sprite16 && p.sprite_table && d >= 261 && d <= 320) return 0;
    if (p.sprite16 && d >= 261 && d <= 320 && ((d - 257) & 7) >= 4 && (p.load_tile & 1)) return 0;
  }
  // Half-steps before the dot step that lands k dot steps ahead.
  auto before = [next_is_latch](uint32_t k) { return next_is_latch ? 2 * k - 1 : 2 * k - 2; };
  // Nothing moves A12 from the vertical blank up to the pre-render line's dot 1.
  if (line >= 241 && line <= 260) return before((261 - line) * 341u + 1u - p.dot);
  uint32_t fetch, last_dot;  // rises a fetching line may count, the last dot one may come at
  if (p.sprite16) {
    fetch = 4;
    last_dot = p.bg_table ? 325u : 317u;
  } else if (p.bg_table) {
    fetch = p.sprite_table ? 0u : 1u;
    last_dot = 325;
  } else {
    fetch = p.sprite_table ? 1u : 0u;
    last_dot = 261;
  }
  // Counted rises until the one that raises the output.
  const uint32_t rises = (r.irq_reload || r.irq_counter == 0) ? uint32_t(r.irq_latch) + 1 : r.irq_counter;
  // Rendering switched back on in the middle of a visible line, after the
  // bus followed v with A12 low: the first fetch on $1000 after that rises
  // from a long low at whatever dot it comes, one rise beyond what a whole
  // line holds. With the background on $1000, A12 low on a visible line may
  // be that: the rest of the line is then taken to hold one rise more, up to
  // its end. With it on $0000 the tiles hold A12 low anyway and the sprite
  // fetches are the only ones on $1000: a resumed line's first rise is then
  // the one a whole line's count already holds, at its slot's own dot, or
  // (past the first slot) the check above leaves no room.
  const uint32_t resumed = (!r.a12 && line < 240 && p.bg_table) ? 1u : 0u;
  uint32_t per_line;
  if (line == 261) {
    per_line = fetch + p.bg_table;  // the first fetches after the vertical blank
    last_dot = 340;
  } else {
    per_line = p.bg_table ? fetch : std::max(fetch, 1u);  // line 240's rise to v
    if (!fetch) last_dot = 1;
    // No line up to the vertical blank can count a rise (but the one a
    // resumed line may hold).
    if (!per_line) return resumed && rises == 1 ? 0 : before((241 - line) * 341u - p.dot);
  }
  if (!per_line) return UINT32_MAX;  // the pre-render line; the next frame begins after it
  // Rises the rest of this line may hold: none once the position is past
  // the last dot a rise can come at, a whole line's otherwise.
  const uint32_t here = resumed ? per_line + 1 : p.dot >= last_dot ? 0u : per_line;
  // The earliest line (0: the rest of this one) that can hold the rise.
  const uint32_t lines = (rises <= here ? 0u : 1u + (rises - here - 1) / per_line) + (SpeedFaults::board == 1);
  if (lines == 0) {
    // The rise may be this line's: on a visible line none comes before the
    // sprite fetches (dot 261, the first slot) with the fetches on $1000, nor
    // before the last dot one may come at without them, so the PPU may still
    // run up to there.
    if (line < 240 && !resumed) {
      const uint32_t first = (fetch ? 261u : last_dot) + (SpeedFaults::board == 7 ? 80u : 0u);
      if (p.dot < first) return before(first - p.dot);
    }
    return 0;
  }
  // Dot steps up to the one landing on that line's dot 0, half-steps before it.
  return before(lines * 341u - p.dot);
}

uint16_t cart_mmc3_txsrom_page(uint16_t addr) {
  const CartRegs& r = cart.regs;
  const int q = (addr >> 10) & 3;
  uint8_t value;
  if (r.bank_select & 0x80)
    value = r.reg[2 + q];
  else
    value = r.reg[q < 2 ? 0 : 1];
  return (value & 0x80) ? 0x400 : 0;
}

void cart_mmc3_reset() {
  CartRegs& r = cart.regs;
  r.reg[7] = 1;
  cart.wram_readable = cart.wram_writable = 1;
  cart.mirroring = 1;
  cart_mmc3_update();
}
