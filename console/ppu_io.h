// The $2007 read and write latch chains, which run through the dot and latch
// steps. Included by ppu.cpp only, like ppu_background.h.
#pragma once
#include "console/cart.h"
#include "console/ppu.h"
#include "console/ppu_background.h"
#include "console/ppu_internal.h"

// Carries a $2007 access from its request flag (rd_sr or wr_sr) through a chain of inverting
// stages to the bus. The dot half moves the even stages and the latch half the odd ones, so the
// two must alternate. From rest, a request puts v on the bus at the second dot unless the read
// strobe is up; a write is stored at the third latch step, and a read fills read_buffer at the
// fourth. With both chains at rest, only the strobes of rendering's own fetches are driven.
template <bool Steady>
PPU_INLINE void ppu_io_dot_half(bool blank) {
  ppu.blnk_latch = blank;
  ppu.pal_enable = blank && (ppu.vbus & 0x3F00) == 0x3F00;
  const bool odd = (ppu.dot & 1) != 0;
  if (Steady || ppu_io_idle) {
    if (blank || odd) {
      ppu.rd = 0;
      cart_ppu_read_strobe(0);
      ppu.ale = (!blank && odd) ? 1 : 0;
    } else {
      ppu.rd = 1;
      cart_ppu_read_strobe(1);
      ppu.ale = 0;
    }
    return;
  }
  const uint8_t rl1 = ppu.rl[1], rl3 = ppu.rl[3];
  ppu.rl[0] = ppu.rd_sr;
  ppu.rl[2] = !rl1;
  ppu.rl[4] = !rl3;
  ppu.pd_rb = rl1 && !rl3;
  ppu.rd_ale = rl3 && !rl1;
  ppu.rd = ppu.pd_rb ? 1 : uint8_t(!blank && !odd);
  cart_ppu_read_strobe(ppu.rd);
  const uint8_t wl1 = ppu.wl[1], wl3 = ppu.wl[3];
  ppu.wl[0] = ppu.wr_sr;
  ppu.wl[2] = !wl1;
  ppu.wl[4] = !wl3;
  // Takes db_par from the latch step before, so v moves on one step after the byte is stored.
  ppu.tstep_latch = ppu.db_par;
  ppu.wr_ale = wl3 && !wl1;
  if (ppu.rd_ale || ppu.wr_ale || (!blank && odd)) {
    ppu.ale = 1;
    if ((ppu.rd_ale || ppu.wr_ale) && !ppu.rd) {
      ppu.vbus = ppu.v;
      ppu.octal_latch = uint8_t(ppu.v);
    }
  } else {
    ppu.ale = 0;
  }
}

template <bool Steady>
PPU_INLINE void ppu_io_latch_half() {
  if (Steady || ppu_io_idle) {
    ppu.ale = 0;
    ppu.wr = 0;
    return;
  }
  if (ppu.tstep_latch || ppu.pd_rb) {
    if (ppu.blnk_latch) ppu.v = uint16_t((ppu.v + (ppu.inc32 ? 32 : 1)) & 0x7FFF);
    else ppu_increment_y();  // an access during rendering bumps fine/coarse Y
  }
  ppu.ale = ppu.rd_ale | ppu.wr_ale;
  if (ppu.pd_rb) {
    ppu.read_buffer = ppu_bus_read();
    if (ppu.ale) ppu.octal_latch = uint8_t(ppu.vbus);
  }
  ppu.rl[1] = !ppu.rl[0];
  ppu.rl[3] = !ppu.rl[2];
  // The request is held until the second stage has it; cleared sooner, the pulses decoded from
  // neighbouring stages would not form.
  if (ppu.rl[2]) ppu.rd_sr = 0;
  ppu.wl[1] = !ppu.wl[0];
  ppu.wl[3] = !ppu.wl[2];
  if (ppu.wl[2]) ppu.wr_sr = 0;
  ppu.db_par = !ppu.wl[0] && ppu.wl[2];
  ppu.wr = ppu.db_par && !ppu.pal_enable;
  if (ppu.db_par) {
    const uint8_t byte = ppu.write_data;
    // v has 15 bits and the bus 14: $7F05 lands in the palette as $3F05.
    if ((ppu.vbus & 0x3FFF) >= 0x3F00) {
      ppu.palette[ppu_palette_slot(ppu.vbus)] = byte & 0x3F;
    } else if (ppu.vbus & 0x2000) {
      const uint16_t a = uint16_t((ppu.vbus & 0x3F00) | ppu.octal_latch);
      if (!cart_nametable_write(a, byte)) ppu.ciram[ppu_nametable_address()] = byte;
    } else if (ppu.wr) {
      ppu_pattern_write(uint16_t((ppu.vbus & 0x1F00) | ppu.octal_latch), byte);
    }
  }
  // At rest the even stages are 0 and the odd ones, their inverses, 1. While the flag is set
  // neither half looks at rd_sr or wr_sr, so raising a request must also clear it.
  const bool idle = !(ppu.rl[0] | ppu.rl[2] | ppu.rl[4] | ppu.wl[0] | ppu.wl[2] | ppu.wl[4] | ppu.db_par |
                      ppu.wr_sr | ppu.rd_sr | ppu.wr_ale | ppu.rd_ale | ppu.pd_rb | ppu.tstep_latch) &&
                    ppu.rl[1] && ppu.rl[3] && ppu.wl[1] && ppu.wl[3];
  ppu_io_idle = idle;
}
