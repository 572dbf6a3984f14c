// The CPU-facing side of the PPU: $2000-$2007 reads and writes, the delays
// with which they reach the dot pipeline, and the decaying open-bus latch.
// The $2007 latch chains they start run in ppu_io.h.
#include "console/bus.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/ppu_internal.h"

namespace {

// Rendering-enable and OAM-corruption arming delays of a $2001 write, in
// dots, by CPU/PPU alignment.
constexpr uint8_t kRenderDelay[4] = {2, 2, 3, 2};
constexpr uint8_t kOamArmDelay[4] = {2, 3, 3, 2};

inline void ppu_catch_up(int subticks) {
  if (!cpu_catch_up_owed(subticks, false)) cpu_advance_subticks(subticks);
}

inline bool ppu_line_le240_or_pre() {
  return ppu.scanline <= 240 || ppu.scanline == ppu_prerender_line();
}

void ppu_scroll_write(uint8_t d) {
  if (ppu.addr_latch == 0) {
    ppu.fine_x = d & 7;
    ppu.t = uint16_t((ppu.t & 0x7FE0) | (d >> 3));
  } else {
    ppu.t = uint16_t((ppu.t & 0x0C1F) | ((d & 7) << 12) | ((d >> 3) << 5));
  }
}

void ppu_observe(uint8_t reg, uint16_t addr, uint8_t value) {
  if (ppu_bus_observer && !isolated_call.active) ppu_bus_observer(reg, addr, value, ppu.inc32 ? 32 : 1);
}

}  // namespace

void ppu_decay_refresh(uint8_t mask) {
  const uint64_t clock = ppu.io_decay_clock;
  const uint64_t deadline = clock + PPU_IO_DECAY_DOTS;
  uint64_t* dl = ppu.io_decay_deadline;
  if (mask == 0xFF) {
    // Every bit restarts: the new deadline is the only one left ahead.
    for (int b = 0; b < 8; ++b) dl[b] = deadline;
    ppu.io_decay_next = deadline;
    return;
  }
  if (mask == 0xE0) {
    // A $2002 read, many a frame in a polling loop: while the earliest
    // deadline ahead is one of bits 0-4's and no later than the new one,
    // it stays the earliest.
    const uint64_t next = ppu.io_decay_next;
    if (next > clock && next <= deadline && next != dl[5] && next != dl[6] && next != dl[7]) {
      dl[5] = dl[6] = dl[7] = deadline;
      return;
    }
  }
  uint64_t next = ~0ull;
  for (int b = 0; b < 8; ++b) {
    const uint64_t d = ((mask >> b) & 1) ? deadline : dl[b];
    dl[b] = d;
    if (d > clock && d < next) next = d;
  }
  ppu.io_decay_next = next;
}

void ppu_oam_dma_latch(uint8_t value, uint64_t at, uint64_t clock) {
  ppu_path_choice = 0;  // as after any register write
  ppu.io_bus = value;
  ppu.io_decay_clock = at;
  ppu_decay_refresh(0xFF);
  ppu.io_decay_clock = clock;
}

namespace {

// Bits 5-7 of the open-bus latch restart their decay at a $2002 read. One
// answered with the PPU's work owed (console/bus.cpp) finds the decay clock
// ppu_status_decay_lag dots before the read: the restart is timed from the
// read's dot, and the owed dots count on from the settled clock only while
// the latch holds a bit.
void ppu_status_decay_restart(uint8_t result) {
  const uint32_t lag = ppu_status_decay_lag;
  if (__builtin_expect(lag == 0, 1)) {
    ppu_decay_refresh(0xE0);
    return;
  }
  ppu_status_decay_lag = 0;
  ppu.io_decay_clock += lag;
  ppu_decay_refresh(0xE0);
  if (result) ppu.io_decay_clock -= lag;
}

}  // namespace

uint8_t ppu_read_status_owed() {
  ppu_path_choice = 0;
  const uint8_t result =
      uint8_t(ppu.vblank * 0x80 + ppu.s0hit_late * 0x40 + ppu.overflow_late * 0x20 + (ppu.io_bus & 0x1F));
  ppu.vblank = 0;
  ppu.addr_latch = 0;
  ppu.io_bus = result;
  ppu_status_decay_restart(result);
  return result;
}

uint8_t ppu_read_register(uint16_t addr) {
  ppu_path_choice = 0;
  uint8_t result;
  switch (addr & 7) {
    case 2: {
      const uint8_t vb = ppu.vblank;
      if (!cpu_catch_up_owed(7, true)) {
        ppu.read2002 = 1;
        cpu_advance_subticks(7);
      }
      ppu.addr_latch = 0;
      result = uint8_t(vb * 0x80 + ppu.s0hit_late * 0x40 + ppu.overflow_late * 0x20 + (ppu.io_bus & 0x1F));
      ppu.io_bus = result;
      ppu_status_decay_restart(result);
      break;
    }
    case 4: {
      ppu_catch_up(7);
      const bool busy = (ppu_rendering() && ppu.scanline < 240) || ppu_pal_refresh_line();
      result = busy ? ppu.oam_latch : ppu.oam[ppu.oam_addr];
      ppu.io_bus = result;
      ppu_decay_refresh(0xFF);
      break;
    }
    case 7: {
      cart_ppu_data_read();
      if ((ppu.vbus & 0x3FFF) < 0x3F00) {
        result = ppu.read_buffer;
        ppu.io_bus = result;
        ppu_decay_refresh(0xFF);
      } else {
        // Palette RAM drives only bits 0-5; bits 6-7 keep the latch and are
        // therefore not refreshed.
        const uint8_t entry = ppu.palette[ppu_palette_slot(ppu.v)] & (ppu.greyscale ? 0x30 : 0x3F);
        result = uint8_t(entry | (ppu.io_bus & 0xC0));
        ppu.io_bus = result;
        ppu_decay_refresh(0x3F);
      }
      ppu_catch_up(7);
      ppu.rd_sr = 1;
      ppu_io_idle = 0;
      break;
    }
    default:
      result = ppu.io_bus;
      break;
  }
  ppu_path_choice = 0;
  return result;
}

void ppu_write_scroll(uint8_t value, uint8_t bus) {
  if (ppu_port_write(value)) {
    ppu.w2005_delay = (!region.pal && (hw.align & 3) == 2) ? 2 : 1;
    ppu.w2005_value = value;
    // The first step takes what the data bus held before the CPU drove it.
    ppu_scroll_write(bus);
  }
  ppu_path_choice = 0;
}

void ppu_write_mask(uint8_t value, uint8_t bus) {
  if (!ppu_port_write(value)) return;
  const bool pal = region.pal != 0;
  const uint8_t align = hw.align & 3;
  const bool was = ppu_rendering();
  const bool turns_off = (value & 0x18) == 0;
  ppu.w2001_delay = pal ? 2 : kRenderDelay[align];
  ppu.w2001_oam_delay = pal ? 2 : kOamArmDelay[align];
  ppu_mask_write_now(value, bus, align);
  if (was && turns_off) {
    if (ppu_line_le240_or_pre()) {
      ppu.oamc_disabled_now = 1;
      if ((ppu.dot & 6) == 0 && ppu.dot <= 250 && (ppu.v & 0x3FFF) >= 0x3C00) ppu.palc_disabled = 1;
    }
  } else if (!was && !turns_off) {
    if (ppu_line_le240_or_pre() && ppu.oamc_pending) ppu.oamc_reenabled = 1;
  }
  ppu.w2001_emph_delay = 2;
  ppu_path_choice = 0;
}

void ppu_write_ctrl_early(uint8_t value, uint8_t bus) {
  if (!ppu_port_write(value)) return;
  ppu.t = uint16_t((ppu.t & 0x73FF) | ((bus & 3) << 10));
}

void ppu_write_ctrl(uint8_t value) {
  ppu.nmi_enable = (value >> 7) & 1;
  ppu.inc32 = (value >> 2) & 1;
  ppu.sprite16 = (value >> 5) & 1;
  ppu.bg_table = (value >> 4) & 1;
  ppu.sprite_table = (value >> 3) & 1;
  ppu.t = uint16_t((ppu.t & 0x73FF) | ((value & 3) << 10));
  ppu_path_choice = 0;
}

void ppu_write_register(uint16_t addr, uint8_t value) {
  if ((addr & 7) == 5) {
    ppu_write_scroll(value, hw.data_bus);
    return;
  }
  if ((addr & 7) == 1) {
    ppu_write_mask(value, hw.data_bus);
    return;
  }
  const bool live = ppu_port_write(value);
  const bool pal = region.pal != 0;
  const uint8_t align = hw.align & 3;
  if (!live && ((addr & 7) == 0 || (addr & 7) == 6)) return;
  switch (addr & 7) {
    case 0:
      // The nametable bits first take what the data bus held before the
      // CPU drove it; the rest lands two sub-ticks later.
      ppu.t = uint16_t((ppu.t & 0x73FF) | ((hw.data_bus & 3) << 10));
      ppu_catch_up(2);
      ppu_write_ctrl(value);
      break;
    case 3:
      ppu.oam_addr = value;
      break;
    case 4:
      if (ppu_pal_refresh_line() || (ppu_rendering() && ppu_is_rendering_line(ppu.scanline))) {
        ppu.oam_addr = uint8_t((ppu.oam_addr + 4) & 0xFC);
      } else {
        ppu_oam_store(value);
      }
      break;
    case 6:
      if (ppu.addr_latch == 0) {
        ppu.t = uint16_t((ppu.t & 0x00FF) | ((value & 0x3F) << 8));
        ppu.addr_latch = 1;
      } else {
        ppu.t = uint16_t((ppu.t & 0x7F00) | value);
        ppu_observe(6, ppu.t & 0x3FFF, value);
        ppu.w2006_old_v = ppu.v;
        ppu.w2006_value = ppu.t;
        ppu.w2006_delay = (!pal && align == 2) ? 5 : 4;
        ppu.addr_latch = 0;
      }
      break;
    case 7:
      ppu_observe(7, ppu.v & 0x3FFF, value);
      ppu.write_data = value;
      ppu_catch_up(7);
      ppu.wr_sr = 1;
      ppu_io_idle = 0;
      break;
    default:  // $2002 is read-only
      break;
  }
  ppu_path_choice = 0;
}

// ---- Pending-write countdowns (dot step) ----------------------------------

void ppu_countdown_2005() {
  if (--ppu.w2005_delay) return;
  ppu_scroll_write(ppu.w2005_value);
  ppu.addr_latch ^= 1;
}

void ppu_countdown_2006() {
  if (--ppu.w2006_delay) return;
  const uint16_t old_v = ppu.v;
  ppu.copy_v = 1;
  ppu.v = ppu.t;
  ppu.vbus = ppu.t;
  if ((old_v & 0x3FFF) >= 0x3F00 && (ppu.v & 0x3FFF) < 0x3F00 && ppu.scanline < 240 && ppu.dot <= 256 &&
      (old_v & 0x0F) != 0)
    ppu.palc_v_left = 1;
}

void ppu_countdowns_2001() {
  const uint8_t value = ppu.w2001_value;
  if (ppu.w2001_delay && --ppu.w2001_delay == 0) {
    ppu.show_bg8 = (value >> 1) & 1;
    ppu.show_spr8 = (value >> 2) & 1;
    ppu.show_bg = ppu.instant_bg = (value >> 3) & 1;
    ppu.show_spr = ppu.instant_spr = (value >> 4) & 1;
  }
  if (ppu.w2001_oam_delay && --ppu.w2001_oam_delay == 0) {
    if (ppu.w2001_was_rendering && (value & 0x18) == 0 && ppu_is_rendering_line(ppu.scanline) &&
        !ppu.oamc_pending)
      ppu.oamc_disabled = 1;
  }
  if (ppu.w2001_emph_delay && --ppu.w2001_emph_delay == 0) {
    ppu.emphasis = value >> 5;
    ppu.greyscale = value & 1;
  }
}
