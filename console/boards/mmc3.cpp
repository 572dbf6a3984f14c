// The MMC3 family (boards 4, TxSROM 118, TQROM 119): eight bank registers
// behind a select register, and the scanline counter clocked by PPU A12
// rising after a low period of at least 3 CPU cycles (the chip's filter).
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

// The counter is clocked by a rise of A12 after at least 3 CPU cycles low.
// With 8x8 sprites and the background and sprites on different pattern
// tables, a frame holds one such rise per fetching line (at the first
// pattern fetch from the upper table) and the bus following v may add one
// where it takes over at the frame's end or gives way at the pre-render
// line: never more than two rises from one line's dot 0 to the next's.
// With rendering off the bus follows v, which only a register access moves.
// Any other arrangement (8x16 sprites, one table for both, rendering bits
// still settling) gives no room while the IRQ is armed.
uint32_t cart_mmc3_defer_room(bool next_is_latch) {
  const CartRegs& r = cart.regs;
  if (!r.irq_enable || r.irq_out) return UINT32_MAX;
  const PpuState& p = ppu;
  if (p.eval_bg != p.show_bg || p.eval_spr != p.show_spr ||
      (p.w2001_delay | p.w2001_emph_delay | p.w2001_oam_delay))
    return 0;
  if (!(p.show_bg | p.show_spr)) return UINT32_MAX;
  if (p.sprite16 || p.bg_table == p.sprite_table) return 0;
  // Counted rises until the one that raises the output.
  const uint32_t rises = (r.irq_reload || r.irq_counter == 0) ? uint32_t(r.irq_latch) + 1 : r.irq_counter;
  // The earliest line (0: the rest of this one) that can hold it.
  const uint32_t lines = (rises + 1) / 2 - 1 + (speed_fault_board == 1);
  if (lines == 0) return 0;
  // Dot steps up to the one landing on that line's dot 0, half-steps before it.
  const uint32_t k = lines * 341u - p.dot;
  return next_is_latch ? 2 * k - 1 : 2 * k - 2;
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
