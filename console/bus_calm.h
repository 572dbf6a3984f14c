// The calm cycle: the cheapest form of a CPU cycle, inlined into the
// interpreter's and native code's cycle operations.
//
// Inside a deferring frame run (console/speed.h) the quick cycle owes the PPU
// its half-steps and the APU its step, and samples the NMI and IRQ lines.
// Once a quick cycle finds both lines as the cycle before left them and no
// DMA standing, nothing that drives them can move until something settles
// the PPU, touches the APU or runs out of room: the vertical-blank flag and
// the board's IRQ output only change when the PPU catches up, the board is
// written or its M2 clock reaches the one that raises the output (never
// owed, so never inside a grant), the APU's IRQ flags and DMA requests only
// in a step that is not plain or in a register access. The cycles up to then
// are calm: a RAM or program-ROM access that reaches no device owes six
// half-steps, one APU step and the board's M2 clock, as the quick cycle
// would, and samples nothing.
//
// `bus_calm_left` is how many more cycles may run calm. The quick cycle
// grants it, never past the PPU's, the APU's or the board's room; every
// settle point, APU touch and cycle that is not quick or calm takes it back
// (0).
#pragma once
#include <cstdint>

#include "console/apu_batch.h"
#include "console/bus.h"
#include "console/cart.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/speed.h"

// PPU half-steps owed by the deferring bus, and how many more may be owed
// (console/bus.cpp).
extern uint32_t ppu_owed;
extern uint32_t ppu_room;

// The bookkeeping of one calm cycle: as the quick cycle's start and end with
// the lines left as they are and sub-tick 0's APU step owed. The grant paid
// for the counters and the owed PPU and APU work (console/speed.h), and the
// quick cycle that made it left no DMA cycle stolen. Whether the cycle is an
// opcode fetch is not kept: only a full cycle asks (PAL's DMA), after its own
// start has set it.
inline __attribute__((always_inline)) void bus_calm_cycle(uint16_t addr, uint8_t reading) {
  --bus_calm_left;
  hw.cpu_addr = addr;
  hw.cpu_reading = reading;
  hw.cycles += 1;
}

// Program addresses from here up are never read calm: the MMC5 sees the
// reads of its NMI vector ($FFFA, set per frame run), a watch of the disk
// BIOS's fetches those of the BIOS ($E000); 0x10000 for the others.
extern uint32_t bus_calm_rom_end;

// The commonest part of bus_calm_peek below: a read of CPU RAM or of a
// program-ROM window. False for everything else, which bus_calm_peek may
// still find.
inline __attribute__((always_inline)) bool bus_calm_peek_plain(uint16_t addr, uint8_t* v) {
  if (addr < 0x2000) {
    *v = hw.ram[addr & 0x7FF];
    return true;
  }
  if (addr >= 0x8000 && addr < bus_calm_rom_end) {
    const uint32_t w = cart.prg_off[(addr >> 12) & 7];
    if (!(w & (PRG_WINDOW_OPEN | PRG_WINDOW_RAM))) {
      *v = cart.prg[w | (addr & 0xFFFu)];
      return true;
    }
  }
  return false;
}

// The MMC5's ExRAM in modes 2-3, in a frame run that sets bus_calm_exram:
// plain RAM that the PPU never reads, nor anything in the board hears a
// read of (cart_mmc5_read answers it and does nothing else, read-only mode 3
// as mode 2), so a raster loop copied there runs calm. False for every
// other address.
inline __attribute__((always_inline)) bool bus_calm_peek_exram(uint16_t addr, uint8_t* v) {
  if ((addr >> 10) != (0x5C00 >> 10) || !bus_calm_exram) return false;
  // The lock-step check's own fault: the byte after the one read.
  *v = cart.exram[(addr + SpeedFaults::mmc5_exram_calm) & 0x3FFu];
  ++SpeedCounters::mmc5_exram_calm_reads;
  return true;
}

// The byte a read of `addr` finds when no device answers it: CPU RAM, a
// program-ROM window, the MMC5's ExRAM as above or, in a frame run that sets
// bus_calm_low_ram, the disk system's RAM at $6000-$DFFF. False for
// everything else.
inline __attribute__((always_inline)) bool bus_calm_peek(uint16_t addr, uint8_t* v) {
  if (bus_calm_peek_plain(addr, v)) return true;
  if (addr >= 0x8000 && addr < bus_calm_rom_end) {
    const uint32_t w = cart.prg_off[(addr >> 12) & 7];
    if (bus_calm_low_ram && (w & (PRG_WINDOW_OPEN | PRG_WINDOW_RAM)) == PRG_WINDOW_RAM) {
      *v = cart.prg_ram[(w | (addr & 0xFFFu)) & 0x1FFFFu];
      return true;
    }
    return false;
  }
  if ((addr >> 13) == 3 && bus_calm_low_ram) {  // $6000-$7FFF
    *v = cart.prg_ram[addr - 0x6000];
    return true;
  }
  return bus_calm_peek_exram(addr, v);
}

// A read that drives the data bus with `v`, as cpu_bus_read does for RAM and
// program ROM.
inline __attribute__((always_inline)) void bus_calm_drive(uint8_t v) {
  hw.data_driven = 1;
  hw.internal_bus = hw.data_bus = v;
}
