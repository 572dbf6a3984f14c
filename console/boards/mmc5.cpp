// MMC5 (board 5): registers, PRG and PRG-RAM banking, CHR banking with the
// separate sprite and background sets of 8x16 mode, ExRAM and the nametable
// map with fill mode, extended attributes and the vertical split.
//
// The chip sees only the CPU bus and the PPU's reads; the scanline and
// frame detection that drives the split, the extended attributes and the
// IRQ lives in mmc5_scanline.cpp, the sound channels in mmc5_sound.cpp.
#include <cstring>

#include "console/boards/mmc5_lines.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/ppu.h"

namespace {

// Register writes land in one shared block, and most reads work out their bank from it at the
// moment of the access. The PRG map is the exception: it is kept in cart.prg_off, so a write that
// changes its mode or banks must rebuild it. PPU reads first go through the fetch tracker, whose
// record (ext_fetch, in_split, ext_attr, read_index) then decides which bank or byte the read
// finds. Writes to $2000 and $2001 are copied here too, because sprite size and rendering steer
// the CHR choice.
Mmc5Block& m5() { return cart.regs.mmc5; }

// Maps 8 KB slot (0 = $8000 ... 3 = $E000) from bank register value v:
// bit 7 set = ROM 8 KB bank (v & 0x7F), clear = PRG-RAM through the window.
void map_slot(int slot, uint8_t v, bool rom_only) {
  if (rom_only || (v & 0x80)) {
    cart_map_prg_8k(slot, v & 0x7Fu);
    return;
  }
  const uint32_t w = cart_mmc5_ram_window(v);
  // prg_off counts 4 KB pages, so an 8 KB slot fills two entries, the second 0x1000 further into
  // RAM. An open window has no offset to advance and is stored unchanged in both.
  cart.prg_off[slot * 2] = w;
  cart.prg_off[slot * 2 + 1] = (w & PRG_WINDOW_RAM) ? (w | 0x1000u) : w;
}

// Maps a 16 KB half from register v: ROM banks (v & 0x7E) and | 1, or RAM
// windows (v & 0xFE) and | 1.
void map_16k(int half, uint8_t v) {
  // The bank's low bit is ignored, so a half starts on an even bank: 0x85 maps ROM banks 4 and 5,
  // and 0x03 maps RAM windows 2 and 3.
  if (v & 0x80) {
    map_slot(half * 2, uint8_t(0x80 | (v & 0x7E)), true);
    map_slot(half * 2 + 1, uint8_t(0x80 | (v & 0x7F) | 1), true);
  } else {
    map_slot(half * 2, uint8_t(v & 0xFE), false);
    map_slot(half * 2 + 1, uint8_t(v | 1), false);
  }
}

bool rendering_on() { return (m5().ppu_mask & 0x18) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Banking.

uint32_t cart_mmc5_ram_window(uint8_t v) {
  if (!cart.has_prg_ram || cart.prg_ram_size == 0) return PRG_WINDOW_OPEN;
  const CartHeader& h = cart.header;
  const uint32_t KB8 = 8192;
  uint32_t off;
  // With both kinds of RAM, the volatile part comes first and the NVRAM follows it. Bit 2 picks
  // the part and the low two bits wrap within it: with 8 KB of each, v = 5 gives offset 0 and v =
  // 1 gives 8192.
  if (h.prg_ram_size && h.prg_nvram_size) {
    const uint32_t L = h.prg_ram_size, N = h.prg_nvram_size;
    off = (v & 4) ? ((v & 3u) * KB8) % L : L + ((v & 3u) * KB8) % N;
  } else {
    switch (cart.prg_ram_size) {
      case 8 * 1024:
        if (v & 4) return PRG_WINDOW_OPEN;
        off = 0;
        break;
      case 16 * 1024:
        // Only bit 2 counts here, choosing between two 8 KB halves; bits 0 and 1 mirror.
        off = (v & 4) ? KB8 : 0;
        break;
      case 32 * 1024:
        if (v & 4) return PRG_WINDOW_OPEN;
        off = (v & 3u) * KB8;
        break;
      default:
        off = ((v & 15u) * KB8) % cart.prg_ram_size;
        break;
    }
  }
  return PRG_WINDOW_RAM | (off & 0x1FFFFu);
}

void cart_mmc5_update_prg() {
  const Mmc5Block& r = m5();
  switch (r.prg_mode & 3) {
    case 0:
      // The low two bits are replaced by the slot number, so 0xFF maps banks 0x7C to 0x7F in
      // order.
      for (int s = 0; s < 4; s++) map_slot(s, uint8_t(0x80 | ((r.prg[3] & 0x7C) + s)), true);
      break;
    case 1:
      map_16k(0, r.prg[1]);
      // Bit 7 is forced on, so the half holding the CPU vectors is ROM whatever was written.
      map_16k(1, uint8_t(r.prg[3] | 0x80));
      break;
    case 2:
      map_16k(0, r.prg[1]);
      map_slot(2, r.prg[2], false);
      map_slot(3, r.prg[3], true);
      break;
    default:
      map_slot(0, r.prg[0], false);
      map_slot(1, r.prg[1], false);
      map_slot(2, r.prg[2], false);
      map_slot(3, r.prg[3], true);
      break;
  }
}

uint32_t cart_mmc5_chr_offset(uint16_t addr) {
  const Mmc5Block& r = m5();
  const uint32_t d = (addr >> 10) & 7;
  uint32_t bank;
  if (r.ext_fetch && r.in_split) {
    // The split's bank counts 4 KB: split_bank 5 at $0C00 gives 1 KB bank 5 * 4 + 3 = 23.
    bank = uint32_t(r.split_bank) * 4 + (d & 3);
    // The split has its own vertical scroll: the chip drives the row within
    // the tile from its own counter, not the PPU's fine Y.
    // Reads from index 160 on fetch the next line's first tiles.
    const uint8_t row = r.read_index >= 160 ? (r.split_y >= 239 ? 0 : uint8_t(r.split_y + 1)) : r.split_y;
    addr = uint16_t((addr & ~7u) | (row & 7u));
  } else if (r.ext_fetch && (r.exram_mode & 3) == 1) {
    // The ExRAM byte picks a 4 KB bank for its own tile, with chr_upper as bits 6 and 7. It reads
    // chr_upper as it stands now, unlike the bank registers, which took those bits when written.
    bank = ((uint32_t(r.chr_upper & 3) << 6) | (r.ext_attr & 0x3Fu)) * 4 + (d & 3);
  } else {
    const uint32_t n = 1u << (3 - (r.chr_mode & 3));
    const bool tall = (r.ppu_ctrl & 0x20) != 0;
    const bool live = r.in_frame && rendering_on();
    // Set B exists only for 8x16 sprites. During live rendering the fetch record chooses it for
    // background reads; otherwise the set written last answers.
    const bool use_b = tall && ((!live && r.last_chr_high) || (live && r.ext_fetch));
    // A bank larger than 1 KB is governed by the last register of its group. In mode 1 (n = 4),
    // window 5 uses chr[7], or chr[11] in set B; a value of 3 there starts at 1 KB bank 12, so
    // window 5 reads bank 13.
    const uint16_t reg = use_b ? r.chr[8 + (((d & 3) | (n - 1)) & 3)] : r.chr[d | (n - 1)];
    // The register holds the bank number as written; the mode in force now
    // says how large a bank it counts.
    const uint32_t first = (uint32_t(reg) << (3 - (r.chr_mode & 3))) & 0x3FFu;
    bank = (first & ~(n - 1)) | (d & (n - 1));
  }
  uint32_t off = ((bank & cart_chr_mask()) << 10) | (addr & 0x3FFu);
  if (cart.chr_is_ram && cart.chr_size) off %= cart.chr_size;
  return off;
}

// ---------------------------------------------------------------------------
// CPU side.

bool cart_mmc5_read(uint16_t addr, uint8_t* value) {
  Mmc5Block& r = m5();
  if (addr >= 0x6000) {
    const uint32_t w = cart_mmc5_ram_window(r.ram_bank);
    if (w & PRG_WINDOW_RAM) {
      *value = cart.prg_ram[(w | (addr & 0x1FFFu)) & 0x1FFFFu];
      return true;
    }
    return false;
  }
  if (addr >= 0x5C00) {
    // The CPU can read ExRAM only in modes 2 and 3; otherwise the read is declined and value stays
    // untouched.
    if ((r.exram_mode & 3) < 2) return false;
    *value = cart.exram[addr & 0x3FF];
    return true;
  }
  switch (addr) {
    case 0x5010: case 0x5015:
      return cart_mmc5_sound_read(addr, value);
    case 0x5204:
      *value = uint8_t((r.irq_pending ? 0x80 : 0) | (r.in_frame ? 0x40 : 0));
      // Reading the status acknowledges the scanline IRQ, so the flag is cleared only after the
      // value has been formed.
      r.irq_pending = 0;
      return true;
    case 0x5205:
      *value = uint8_t(r.mul_a * r.mul_b);
      return true;
    case 0x5206:
      *value = uint8_t((r.mul_a * r.mul_b) >> 8);
      return true;
    // Bits 6 and 7 show the port latch only where port_dir is 0; the low six bits keep what was on
    // the data bus.
    case 0x5208:
      *value = uint8_t((hw.data_bus & 0x3F) | (r.port_data & ~r.port_dir & 0xC0));
      return true;
    case 0x5209:
      *value = r.timer_irq ? 0x80 : 0;
      r.timer_irq = 0;
      return true;
    default:
      return false;
  }
}

void cart_mmc5_write(uint16_t addr, uint8_t v) {
  Mmc5Block& r = m5();
  if (addr < 0x4020) {
    if ((addr & 0xE007) == 0x2000) {
      r.ppu_ctrl = v;
    } else if ((addr & 0xE007) == 0x2001) {
      const bool was_on = rendering_on();
      const bool on = (v & 0x18) != 0;
      // The comparison needs the old mask, so ppu_mask is stored last. Turning rendering off drops
      // the fetch flags, or later reads would still be taken as split or ExRAM attribute fetches.
      if (!was_on && on) cart_mmc5_frame_restart();
      if (was_on && !on) {
        r.ext_fetch = 0;
        r.in_split = 0;
      }
      r.ppu_mask = v;
    }
    return;
  }
  if (addr >= 0x6000) {
    const uint32_t w = addr < 0x8000 ? cart_mmc5_ram_window(r.ram_bank) : cart.prg_off[(addr >> 12) & 7];
    // RAM accepts writes only while the two protect registers hold 2 and 1. Reset leaves them at 1
    // and 2, so it starts locked. Writes that fall on ROM are dropped here as well.
    if ((w & PRG_WINDOW_RAM) && r.ram_protect1 == 2 && r.ram_protect2 == 1)
      cart.prg_ram[(w | (addr & (addr < 0x8000 ? 0x1FFFu : 0xFFFu))) & 0x1FFFFu] = v;
    return;
  }
  if (addr >= 0x5C00) {
    const uint8_t mode = r.exram_mode & 3;
    if (mode == 3) return;
    // In modes 0 and 1 a write outside the frame stores 0 instead of the value; mode 2 stores it
    // at any time.
    cart.exram[addr & 0x3FF] = (mode < 2 && !r.in_frame) ? 0 : v;
    return;
  }
  if (addr >= 0x5000 && addr <= 0x5015) {
    cart_mmc5_sound_write(addr, v);
    return;
  }
  if (addr >= 0x5120 && addr <= 0x512B) {
    // The upper bits are taken at the time of the write: chr_upper 2 with v = 0x10 stores 0x210,
    // and a later $5130 write leaves that register alone.
    r.chr[addr - 0x5120] = uint16_t(uint32_t(r.chr_upper & 3) << 8 | v);
    r.last_chr_high = addr >= 0x5128 ? 1 : 0;
    return;
  }
  switch (addr) {
    case 0x5100: r.prg_mode = v & 3; cart_mmc5_update_prg(); break;
    case 0x5101: r.chr_mode = v & 3; break;
    case 0x5102: r.ram_protect1 = v & 3; break;
    case 0x5103: r.ram_protect2 = v & 3; break;
    case 0x5104: r.exram_mode = v & 3; break;
    case 0x5105: r.nt_mapping = v; break;
    case 0x5106: r.fill_tile = v; break;
    case 0x5107: r.fill_attr = v & 3; break;
    case 0x5113: r.ram_bank = v; cart_mmc5_update_prg(); break;
    case 0x5114: case 0x5115: case 0x5116: case 0x5117:
      r.prg[addr - 0x5114] = v;
      cart_mmc5_update_prg();
      break;
    case 0x5130: r.chr_upper = v & 3; break;
    case 0x5200: r.split_ctrl = v; break;
    case 0x5201:
      r.split_scroll = v;
      // Within a frame split_y is a running row counter, so a new scroll value must not overwrite
      // it there.
      if (!r.in_frame) r.split_y = v;
      break;
    case 0x5202: r.split_bank = v; break;
    case 0x5203: r.irq_compare = v; break;
    case 0x5204: r.irq_enable = v & 0x80; break;
    case 0x5205: r.mul_a = v; break;
    case 0x5206: r.mul_b = v; break;
    case 0x5207: r.port_dir = v; break;
    case 0x5208: r.port_data = v; break;
    case 0x5209:
      r.timer = uint16_t((r.timer & 0xFF00) | v);
      // Only the low byte's write decides whether the timer runs, and it looks at the whole count.
      // For 0x0100 the high byte must come first; low byte first sees 0 and leaves the timer
      // stopped.
      r.timer_running = r.timer != 0;
      r.timer_write_cycle = hw.cycles + 1;
      break;
    case 0x520A:
      r.timer = uint16_t((r.timer & 0x00FF) | (v << 8));
      r.timer_write_cycle = hw.cycles + 1;
      break;
    default: break;
  }
}

void cart_mmc5_snoop(uint16_t addr, uint8_t value) {
  // These two addresses hold the NMI vector, so a fetch of it restarts the frame tracking.
  if (addr == 0xFFFA || addr == 0xFFFB) cart_mmc5_frame_restart();
  if (addr < 0xC000 && (m5().pcm_ctrl & 1)) cart_mmc5_pcm_feed(value);
}

bool cart_mmc5_irq() {
  const Mmc5Block& r = m5();
  // irq_enable gates only the output: the pending flag can be set while it is off, and enabling it
  // later raises the IRQ at once.
  return (r.irq_enable && r.irq_pending) || r.timer_irq || (r.pcm_irq && (r.pcm_ctrl & 0x80));
}

void cart_mmc5_reset() {
  Mmc5Block& r = m5();
  r.prg[0] = 0x80;
  r.prg[1] = 0x81;
  r.prg[2] = 0x82;
  r.prg[3] = 0xFF;
  r.prg_mode = 3;
  r.ram_protect1 = 1;
  r.ram_protect2 = 2;
  r.exram_mode = 3;
  // No PPU address reaches 0xFFFF, so the first fetch cannot pass for a repeat of an earlier one.
  r.last_ppu_addr = 0xFFFF;
  r.port_dir = 0xC0;
  r.pcm_level = 0xFF;
  cart_mmc5_update_prg();
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, uint32_t(i));
}

// ---------------------------------------------------------------------------
// PPU side.

uint8_t cart_mmc5_pattern_read(uint16_t addr) {
  // Tracking must come first, since the offset depends on the state it updates.
  cart_mmc5_track_fetch(addr);
  return cart.chr[cart_mmc5_chr_offset(addr)];
}

bool cart_mmc5_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value) {
  if (!strobe) return true;
  cart_mmc5_track_fetch(addr);
  Mmc5Block& r = m5();
  const uint32_t o = addr & 0x3FF;
  if (r.ext_fetch && r.in_split) {
    if (o >= 960) {
      const uint32_t i = r.split_nt_index & 1023u;
      // The attribute is found from the split's own tile index, not from addr. Index 70 (row 2,
      // column 6) reads byte 961 with shift 6. Multiplying by 0x55 copies the two bits into all
      // four fields, so whichever quadrant the PPU selects gives the same palette.
      const uint8_t a = cart.exram[(960 + (i / 128) * 8 + ((i >> 2) & 7)) & 1023u];
      const uint32_t shift = ((i >> 5) & 2) * 2 + (i & 2);
      *value = uint8_t(((a >> shift) & 3) * 0x55);
    } else {
      *value = r.split_tile;
    }
    return true;
  }
  if (r.ext_fetch && (r.exram_mode & 3) == 1 && o >= 960) {
    *value = uint8_t((r.ext_attr >> 6) * 0x55);
    return true;
  }
  const uint32_t q = (addr >> 10) & 3;
  // Each quadrant takes two bits, lowest first: 0x44 gives pages 0, 1, 0, 1.
  switch ((r.nt_mapping >> (2 * q)) & 3) {
    case 0: *value = ppu.ciram[o]; break;
    case 1: *value = ppu.ciram[0x400 | o]; break;
    case 2: *value = (r.exram_mode & 3) < 2 ? cart.exram[o] : 0; break;
    default: *value = o >= 960 ? uint8_t((r.fill_attr & 3) * 0x55) : r.fill_tile; break;
  }
  return true;
}

bool cart_mmc5_nametable_write(uint16_t addr, uint8_t value) {
  const Mmc5Block& r = m5();
  const uint32_t o = addr & 0x3FF;
  const uint32_t q = (addr >> 10) & 3;
  switch ((r.nt_mapping >> (2 * q)) & 3) {
    case 0: ppu.ciram[o] = value; break;
    case 1: ppu.ciram[0x400 | o] = value; break;
    case 2:
      // ExRAM takes writes through the PPU only while it serves as a nametable; in modes 2 and 3
      // they are dropped, as are writes to the fill page.
      if ((r.exram_mode & 3) < 2) cart.exram[o] = value;
      break;
    default: break;
  }
  return true;
}

// An active strobe is a PPU read under way: the idle count starts over. Its
// release lets the next read be tracked.
bool cart_mmc5_strobe_low_seen() { return m5().read_tracked == 0; }

void cart_mmc5_strobe(uint8_t level) {
  if (level)
    cart_mmc5_strobe_at(speed_board_cycle());
  else
    m5().read_tracked = 0;
}
