// MMC5 frame and scanline detection, the scanline IRQ, the split row
// counter and the CPU-cycle timer.
//
// The chip has no view of the PPU's counters: it counts the PPU's reads.
// Three reads of the same nametable address in a row happen only at the
// end of a rendered line (the two dummy fetches and the next line's first
// tile), so they mark a scanline start; three CPU cycles without any PPU
// read mean rendering has stopped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/boards/mmc5_lines.h"
#include "console/bus_m2.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"
#include "console/ppu.h"
#include "console/speed.h"

namespace {

int trace_state = -1;  // DUD_MMC5_TRACE, read once at the first tracked read

// A line per PPU read: gathered here and written in large blocks (and at
// exit), not one system call per line.
char trace_buffer[1 << 16];
size_t trace_used = 0;

void trace_flush() {
  if (trace_used) std::fwrite(trace_buffer, 1, trace_used, stderr);
  trace_used = 0;
  std::fflush(stderr);
}

Mmc5Block& m5() { return cart.regs.mmc5; }

bool rendering_on() { return (m5().ppu_mask & 0x18) != 0; }

uint8_t next_row(uint8_t row) { return row >= 239 ? 0 : uint8_t(row + 1); }

void trace_read(uint16_t addr) {
  if (trace_state < 0) {
    trace_state = std::getenv("DUD_MMC5_TRACE") != nullptr ? 1 : 0;
    if (trace_state) std::atexit(trace_flush);
  }
  if (!trace_state) return;
  if (sizeof trace_buffer - trace_used < 128) trace_flush();
  const Mmc5Block& r = m5();
  const int n = std::snprintf(trace_buffer + trace_used, sizeof trace_buffer - trace_used,
                              "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n", unsigned(addr),
                              unsigned(r.read_index), unsigned(r.scanline), unsigned(r.in_frame),
                              unsigned(r.nt_repeat), unsigned(r.in_split), unsigned(r.split_y),
                              unsigned(r.split_nt_index));
  if (n > 0) trace_used += size_t(n);
}

void leave_frame() {
  Mmc5Block& r = m5();
  r.split_y = r.split_scroll;
  r.in_split = 0;
  r.ext_fetch = 0;
  r.nt_repeat = 0;
  r.in_frame = 0;
  r.last_ppu_addr = 0xFFFF;
}

// `n` M2 clocks on the idle count: the third since the last read strobe
// ends the frame.
void idle_advance(uint32_t n) {
  Mmc5Block& r = m5();
  if (r.idle_cycles >= 3 || !n) return;
  r.idle_cycles = uint8_t(r.idle_cycles + std::min<uint32_t>(n, 3u - r.idle_cycles));
  if (r.idle_cycles == 3) leave_frame();
}

// The bus may leave M2 clocks owed (console/bus_m2.h) while the PPU is left
// behind too; the PPU's read strobes then come in the catch-up, after the
// clocks they followed. Each strobe first lets the owed clocks up to its own
// CPU cycle meet the idle count (those the board has not met yet: this many
// of the owed ones, counted from the first), and the catch-up of the clocks
// meets only the rest. Outside a catch-up nothing is met ahead: 0.
uint32_t m2_idle_met;

void idle_meet(uint64_t cycle) {
  const uint32_t owed = bus_m2_owed;
  if (owed <= m2_idle_met || cycle < bus_m2_first) return;
  const uint64_t upto = cycle - bus_m2_first + 1;
  const uint32_t k = upto < owed ? uint32_t(upto) : owed;
  if (k <= m2_idle_met) return;
  idle_advance(k - m2_idle_met);
  m2_idle_met = k;
}

}  // namespace

void cart_mmc5_frame_restart() {
  Mmc5Block& r = m5();
  r.nt_repeat = 0;
  r.last_ppu_addr = 0xFFFF;
  r.split_y = r.split_scroll;
  r.in_frame = 0;
  r.irq_pending = 0;
  r.scanline = 0;
}

void cart_mmc5_track_fetch(uint16_t addr) {
  Mmc5Block& r = m5();
  if (r.read_tracked) return;
  r.read_tracked = 1;
  r.idle_cycles = 0;
  trace_read(addr);

  if (r.nt_repeat != 3) {
    if (r.in_frame) r.read_index++;
  } else {
    if (r.in_frame) {
      const uint8_t was = r.scanline;
      r.scanline++;
      if (was == 239) {
        r.last_ppu_addr = 0xFFFF;
        r.irq_pending = 0;
        r.in_frame = 0;
        r.scanline = 0;
        r.split_y = r.split_scroll;
      } else if (r.irq_compare != 0 && r.scanline == r.irq_compare) {
        r.irq_pending = 1;
      }
      r.split_y = next_row(r.split_y);
    } else {
      r.split_y = r.split_scroll;
      r.in_frame = 1;
      r.scanline = 0;
      r.irq_pending = 0;
    }
    r.read_index = 1;
    r.nt_repeat = 0;
  }

  const bool nametable = addr >= 0x2000 && addr < 0x3000;
  if (nametable && addr == r.last_ppu_addr) {
    if (r.nt_repeat < 3) r.nt_repeat++;
  } else {
    r.nt_repeat = nametable ? 1 : 0;
  }
  r.last_ppu_addr = addr;
  if (r.nt_repeat == 3) r.read_index = 0;

  r.ext_fetch = rendering_on() && (r.in_frame || r.nt_repeat == 3) && !(r.read_index >= 128 && r.read_index < 160);

  if (nametable && (addr & 0x3FF) < 960 && r.ext_fetch) {
    const uint32_t index = r.read_index;
    const uint32_t column = index >= 160 ? (index - 160) / 4 : (index / 4 + 2) % 32;
    r.ext_attr = cart.exram[addr & 0x3FF];
    const uint32_t edge = r.split_ctrl & 31u;
    const bool right = (r.split_ctrl & 0x40) != 0;
    r.in_split = (r.split_ctrl & 0x80) && (r.exram_mode & 3) < 2 && (right ? column >= edge : column < edge);
    uint8_t row = r.split_y;
    if (index >= 160 || (r.in_frame && r.nt_repeat == 3)) row = next_row(row);
    r.split_nt_index = uint16_t((row >> 3) * 32 + column);
    r.split_tile = cart.exram[r.split_nt_index & 1023u];
  }
}

void cart_mmc5_clock() {
  Mmc5Block& r = m5();
  if (r.idle_cycles < 3 && ++r.idle_cycles == 3) leave_frame();
  if (r.timer_running && hw.cycles != r.timer_write_cycle) {
    if (--r.timer == 0) {
      r.timer_running = 0;
      r.timer_irq = 1;
    }
  }
  cart_mmc5_sound_clock();
}

void cart_mmc5_clock_run(uint32_t count, uint64_t first) {
  Mmc5Block& r = m5();
  const uint32_t met = m2_idle_met;
  m2_idle_met = 0;
  if (!count) return;
  idle_advance(count > met ? count - met : 0);
  if (r.timer_running) {
    uint32_t n = count;
    if (r.timer_write_cycle >= first && r.timer_write_cycle - first < n) --n;  // the write's own cycle
    const uint32_t left = r.timer ? r.timer : 0x10000u;  // clocks to the one that reaches 0
    if (n >= left) {
      r.timer = 0;
      r.timer_running = 0;
      r.timer_irq = 1;
    } else {
      r.timer = uint16_t(r.timer - n);
    }
  }
  cart_mmc5_sound_owed_run(count);
}

uint32_t cart_mmc5_m2_room() {
  const Mmc5Block& r = m5();
  if (!r.timer_running || r.timer_irq) return CART_M2_ROOM_FREE;
  return (r.timer ? r.timer : 0x10000u) - 1;
}

void cart_mmc5_strobe_at(uint64_t cycle) {
  idle_meet(cycle);
  m5().idle_cycles = 0;
}

void cart_mmc5_strobes_until(uint64_t cycle) {
  const uint32_t owed = bus_m2_owed;
  if (__builtin_expect(SpeedFaults::mmc5_idle, 0) && owed >= m2_idle_met + 3 && ppu.scanline < 240) {
    SpeedFaults::mmc5_idle = 0;  // the lock-step check's own fault: the clocks left unmet
  } else if (owed > m2_idle_met && cycle >= bus_m2_first) {
    const uint64_t upto = cycle - bus_m2_first + 1;
    const uint32_t k = upto < owed ? uint32_t(upto) : owed;
    if (k > m2_idle_met) m2_idle_met = k;
  }
  m5().idle_cycles = 0;
}
