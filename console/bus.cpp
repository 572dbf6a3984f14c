// The bus cycle: master clock sub-ticks, the CPU address decode with its
// open-bus rules, the RAM write watch, and OAM/DMC DMA.
#include "console/bus.h"

#include <algorithm>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/boards/mmc5_lines.h"
#include "console/bus_calm.h"
#include "console/bus_disk.h"
#include "console/bus_m2.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed.h"
#include "console/speed_watch.h"
#include "console/trace.h"

HwState hw;
uint8_t opcode_fetch;
uint8_t ram_watch_map[RAM_WATCH_SIZE];
static void ram_store_ignore(uint32_t, uint8_t) {}
RamStoreHook ram_store_hook = ram_store_ignore;
const PrgReadOverride* cpu_prg_read_overrides;
uint32_t hook_rom_patch_count;
IsolatedCallLimit isolated_call;

// ---------------------------------------------------------------------------
// Master clock

static inline uint8_t ppu_nmi_output() { return uint8_t(ppu.nmi_enable && ppu.vblank); }

void cpu_ntsc_subtick(int t) {
  if (t == 0) {
    if (cart.has_m2) bus_m2_clock();
  } else if (t == 4) {
    // Both interrupt lines are sampled together: a board IRQ that the PPU's
    // dots raise (the MMC3's counter) meets the same sub-tick as the NMI.
    cpu_set_nmi_line(ppu_nmi_output());
    apu_update_irq();
  }
  const int phase = (hw.align + t) & 3;
  if (phase == 0) ppu_dot_step();
  else if (phase == 2) ppu_latch_step();
  if (t == 0 && !extra_lines.active) apu_clock();
  if (t == 11 && cart.is_fds) bus_disk_clock();
}

// PAL keeps a different order at sub-tick 0 (dot step before the APU, the
// latch step after it); each list is kept as the hardware model states it.
void cpu_pal_subtick(int t) {
  if (t == 0) {
    if (cart.has_m2) bus_m2_clock();
  } else if (t == 6) {
    cpu_set_nmi_line(ppu_nmi_output());
  } else if (t == 9) {
    apu_update_irq();
  }
  const int phase = (region.phase + t) % 5;
  if (phase == 0) ppu_dot_step();
  if (t == 0 && !extra_lines.active) apu_clock();
  if (phase == 2) ppu_latch_step();
  if (t == 15 && cart.is_fds) bus_disk_clock();
}

// ---------------------------------------------------------------------------
// Deferred PPU work (see console/speed.h). The PPU's half-steps always
// alternate dot, latch, dot, ...; what is owed is their number and the kind of
// the first one. `ppu_room` is how many more may be owed before the next
// moment the CPU side could see the PPU; it is worked out afresh whenever it
// runs short, from a settled PPU.

uint8_t speed_batching;
uint32_t bus_calm_rom_end = 0x10000;
// The quick cycle below may run (set per frame run): 1, or 2 on a board
// whose M2 clocks it owes (console/bus_m2.h).
static uint8_t bus_quick;
static uint8_t bus_snoop = 1;  // program reads go to the board's snoop
static uint8_t quick_mmc5;  // the board's IRQ output is the MMC5's (set per frame run)
// The disk adapter's clocks are owed (set per frame run): its IRQ output is
// its timer's and its drive's, and its clock ends each quick cycle's
// sub-ticks.
static uint8_t quick_disk;
static uint32_t quick_count, quick_end_count;
static uint8_t quick_latch, quick_end_latch;
uint32_t ppu_owed;
static uint8_t ppu_owed_latch;
uint32_t ppu_room;
static uint8_t bus_calm_ok;  // the quick cycle may grant calm cycles (set per frame run)
// A $2002 read may leave the work owed before it to be settled with its
// catch-up (set per frame run): no board asks which CPU cycle a step belongs
// in (only the MMC3's counter and the MMC5's idle count do, among the boards
// that defer; the catch-up's sub-ticks count as the access's cycle, the
// batch would count them as the next).
static uint8_t bus_status_owed;
// ... and may be answered inside a quick cycle (set per frame run).
static uint8_t bus_status_quick;
// The CPU cycle of the first owed half-step and its place among the cycle's
// six (1 when sub-tick 0 of an even alignment already ran, else 0).
static uint64_t ppu_owed_cycle;
static uint8_t ppu_owed_index;
SpeedCatchUp speed_catch_up;

// $2005 writes owed with the PPU's work. Inside a deferring run a scroll
// write changes only t, fine x, the write toggle, the open-bus latch and the
// countdown of its second step: nothing the CPU side can see, and nothing
// the room depends on (the vertical-blank edges, the MMC3's A12 fetches,
// the MMC5's reads: its writes are left alone). So it need not settle the
// PPU: it is kept with the number of owed half-steps before it, and the
// catch-up makes it between those steps and the rest, as the PPU would
// have met it. An IRQ handler's splits then cost no catch-up of their own.
// So are $2001 writes that leave the rendering and left-column bits as the
// last $2001 write set them (a raster effect's emphasis and greyscale, on
// any board): they change the colours that go out, the open-bus latch and
// countdowns that end with the same rendering bits, none of which the CPU
// side, the room or a board's count of the PPU's reads depends on. And
// $2000 writes that keep the NMI, sprite-size and increment bits: their
// nametable bits go to t, their table bits to the fetches' addresses, which
// only a board watching the PPU's address bus would hear (those settle,
// but for the MMC5, which counts reads, not addresses). Such a write is
// two steps, two sub-ticks apart, owed each at its own place.
struct OwedWrite {
  uint32_t at;  // owed half-steps before the write
  uint8_t value, bus;
  uint8_t reg;  // PPU_REG_*
};
static constexpr uint32_t kOwedWritesMax = PPU_REG_WRITES_MAX;
static OwedWrite owed_writes[kOwedWritesMax];
static uint32_t owed_write_count;
// The value of the last $2001 and $2000 write among the owed ones, for the
// checks of the next (bus_mask_write_owable, bus_ctrl_write_owable), which
// would otherwise look back through the record at every write: bit 0 of
// owed_last_held for $2001, bit 1 for $2000. Cleared with the record.
static uint8_t owed_last_mask, owed_last_ctrl, owed_last_held;
static uint8_t scroll_owe_ok;  // scroll writes may be owed (set per frame run)
static uint8_t mask_owe_ok;    // and $2001 and $2000 writes (set per frame run)

// Runs n half-steps, the first a latch step when `latch`.
static inline void ppu_run_half_steps(uint32_t n, bool latch) {
  if (!n) return;
  if (latch) {
    ppu_latch_step();
    --n;
  }
  ppu_run_pairs(n >> 1);
  if (n & 1) ppu_dot_step();
}

// The n owed half-steps with the owed register writes, each made before the
// first dot step that follows it (no latch step reads what it changes).
static __attribute__((noinline)) void ppu_settle_reg_writes(uint32_t n) {
  const bool latch = ppu_owed_latch;
  ppu_reg_next = ppu_reg_end = 0;
  // The dot steps before each write: half its half-steps, the first of
  // them a latch step when `latch`.
  const uint32_t round_up = latch ? 0 : 1;
  const uint32_t start = speed_catch_up.start;
  if (__builtin_expect(SpeedFaults::scroll == 1 || SpeedFaults::mask_write == 1, 0)) {
    bool faulted[2] = {false, false};
    for (uint32_t k = 0; k < owed_write_count; ++k) {
      const OwedWrite& w = owed_writes[k];
      const uint32_t at = std::min(w.at, n);
      uint32_t dots = (at + round_up) >> 1;
      // The lock-step check's own faults: the scroll or $2001 writes on
      // visible lines made a dot late.
      const uint8_t fault = w.reg == PPU_REG_SCROLL ? SpeedFaults::scroll
                            : w.reg == PPU_REG_MASK ? SpeedFaults::mask_write
                                                    : 0;
      if (fault == 1 && at + 2 <= n && start + dots < 240 * 341) {
        faulted[w.reg == PPU_REG_MASK] = true;
        ++dots;
      }
      ppu_reg_writes[ppu_reg_end++] = {start + dots + 1, w.value, w.bus, w.reg};
    }
    if (faulted[0]) SpeedFaults::scroll = 0;
    if (faulted[1]) SpeedFaults::mask_write = 0;
  } else {
    for (uint32_t k = 0; k < owed_write_count; ++k) {
      const OwedWrite& w = owed_writes[k];
      ppu_reg_writes[k] = {start + ((std::min(w.at, n) + round_up) >> 1) + 1, w.value, w.bus, w.reg};
    }
    ppu_reg_end = owed_write_count;
  }
  owed_write_count = 0;
  owed_last_held = 0;
  if (latch) {
    ppu_latch_step();
    --n;
  }
  ppu_run_pairs(n >> 1);
  if (n & 1) {
    ppu_reg_writes_due();
    ppu_dot_step();
  }
  // Those after the last owed step.
  while (ppu_reg_next != ppu_reg_end) ppu_reg_write_make(ppu_reg_writes[ppu_reg_next++]);
  ppu_reg_next = ppu_reg_end = 0;
}

// Runs the owed half-steps; the room is left to the caller.
static void ppu_settle_owed() {
  uint32_t n = ppu_owed;
  if (!n) return;
  ppu_owed = 0;
  speed_catch_up.cycle = ppu_owed_cycle;
  speed_catch_up.start = uint32_t(ppu.scanline) * 341u + ppu.dot;
  speed_catch_up.first = uint8_t(ppu_owed_index + ppu_owed_latch);
  speed_catch_up.active = 1;
  SpeedCounters::board_caught_up += n;
  if (__builtin_expect(owed_write_count != 0, 0)) {
    ppu_settle_reg_writes(n);
  } else {
    ppu_run_half_steps(n, ppu_owed_latch);
  }
  speed_catch_up.active = 0;
}

void speed_settle() {
  apu_touch();  // whoever settles may also look at or change the APU (and ends calm cycles)
  ppu_room = 0;  // whatever comes next may change what the PPU does
  ppu_status_forget();
  ppu_settle_owed();
  // The same for the board's owed clocks: whatever comes next may read or
  // write it.
  if (bus_m2_owed) bus_m2_settle();
  bus_m2_room = 0;
  if (bus_disk_owed) bus_disk_settle();
  bus_disk_room = 0;
}

// The MMC5 follows the PPU's reads. With rendering off and nothing pending
// every dot takes the quiet path, which reads nothing, up to the next
// register access: once its read strobe's low level is seen it hears
// nothing new. With rendering on and the PPU on its steady path the reads
// follow the line's schedule, which the catch-up tells it as it would have
// seen them; only its scanline IRQ's output must not move inside the room
// (cart_mmc5_defer_room). Anything else (a register write or $2007 access
// still in flight) steps dot by dot.
static uint32_t mmc5_defer_room(bool latch) {
  if (ppu_quiet_held() && cart_ppu_quiet_unheard()) return UINT32_MAX;
  if (ppu_stretch_path() != PPU_STRETCH_STEADY) return 0;
  return cart_mmc5_defer_room(latch);
}

// The PPU's room (ppu_defer_room) cut to what the board allows: the MMC3 up
// to the earliest counter rise that could raise its IRQ; the MMC5 as above.
static inline uint32_t ppu_board_room(uint32_t room, bool latch) {
  if (speed_mmc3_counter()) return std::min(room, cart_mmc3_defer_room(latch));
  if (cart.mapper == 5) return std::min(room, mmc5_defer_room(latch));
  return room;
}

// Works the room out afresh from a settled PPU, for `count` half-steps whose
// first is a latch step when `latch`; false (and no room) when they do not
// fit before the next moment the CPU side could see the PPU.
static inline bool ppu_refill_room(uint32_t count, bool latch) {
  if (run_flags.leave_run) return false;
  ppu_room = ppu_board_room(ppu_defer_room(latch), latch);
  if (ppu_room < count) {
    ppu_room = 0;
    return false;
  }
  return true;
}

// Adds `count` half-steps to the owed work. The first owed one records its
// kind, its CPU cycle and its place among that cycle's half-steps.
static inline void ppu_owe_steps(uint32_t count, bool latch, uint64_t cycle, uint8_t index) {
  if (!ppu_owed) {
    ppu_owed_latch = latch;
    ppu_owed_cycle = cycle;
    ppu_owed_index = index;
  }
  ppu_owed += count;
  ppu_room -= count;
}

// Owes `count` half-steps whose first is a latch step when Latch, if they all
// fit in the room; false (with the PPU settled) when they do not.
template <bool Latch>
static inline bool ppu_owe(uint32_t count) {
  if (__builtin_expect(ppu_room < count, 0)) {
    speed_settle();
    if (!ppu_refill_room(count, Latch)) return false;
  }
  ppu_owe_steps(count, Latch, hw.cycles, uint8_t(count == 5));
  return true;
}

// ---------------------------------------------------------------------------
// Register accesses inside a deferring run
//
// A PPU register access catches the PPU up by the first few sub-ticks of the
// next cycle, and the rest of that cycle follows sub-tick by sub-tick at the
// access's cycle end and the next cycle's start. Inside a deferring run the
// PPU half-steps of those sub-ticks are owed as the quick cycle owes its own,
// within the same room: no vertical-blank edge, odd-frame skip, hook line or
// MMC3 counter rise lies among them, so the vertical-blank flag (read only by
// the NMI line and $2002) and the board's IRQ output hold while they are
// owed, and the NMI and IRQ samples see what they would see between the
// steps. The rest of each sub-tick's work runs in its order. The catch-up
// itself is settled at once, so the register reads or changes the PPU as the
// per-sub-tick path leaves it.

// Half-steps in sub-ticks [0, t) of an NTSC cycle: sub-tick s holds one when
// the alignment plus s is even.
static inline uint32_t ntsc_steps_before(uint8_t a, int t) {
  return (a & 1) ? uint32_t(t) >> 1 : uint32_t(t + 1) >> 1;
}

// The lock-step check's deliberate fault: the half-steps just owed for
// sub-ticks up to `to` lose their last dot step (and the latch step after
// it), if they hold one.
static bool reg_fault_drop(uint32_t n, int to) {
  const uint8_t a = hw.align & 3;
  const int last = to - 1 - ((a + to - 1) & 1);  // the sub-tick of the last one
  const uint32_t drop = ((a + last) & 3) == 2 ? 2 : 1;
  if (n < drop) return false;
  ppu_owed -= drop;
  ppu_room += drop;
  return true;
}

// Owes the PPU half-steps of sub-ticks [from, to) of the cycle counted as
// `cycle` (the count speed_board_cycle reports), if the room holds them;
// false with the PPU settled otherwise. `*count` tells how many were owed.
static bool ppu_owe_subticks(int from, int to, uint64_t cycle, uint32_t* count) {
  const uint8_t a = hw.align & 3;
  const uint32_t index = ntsc_steps_before(a, from);
  const uint32_t n = ntsc_steps_before(a, to) - index;
  *count = n;
  if (!n) return true;
  const int first = from + ((a + from) & 1);  // the sub-tick of the first one
  const bool latch = ((a + first) & 3) == 2;
  if (ppu_room < n) {
    if (ppu_owed) speed_settle();
    if (!ppu_refill_room(n, latch)) return false;
  }
  ppu_owe_steps(n, latch, cycle, uint8_t(index));
  return true;
}

// Sub-tick t's work other than the PPU's (cpu_ntsc_subtick's order).
static inline void ntsc_subtick_rest(int t) {
  if (t == 0) {
    if (cart.has_m2) bus_m2_clock();
    if (!extra_lines.active) apu_clock();
  } else if (t == 4) {
    cpu_set_nmi_line(ppu_nmi_output());
    apu_update_irq();
  } else if (t == 11 && cart.is_fds) {
    bus_disk_clock();
  }
}

// A $2002 read answered with the PPU's work still owed: where no status bit
// can change before the read's dot (ppu_status_still_until), the settled
// PPU's bits are the read's. What else the read touches: the vertical-blank
// flag (held while work is owed, cleared below), the write toggle (read only
// by $2005/$2006 writes, so not while one is owed or counting down), and
// the open-bus latch, whose decay clock counts the owed dots while the latch
// holds a bit: no bit may fall due before the read, and the read's restart
// of bits 5-7 is timed from the read's dot (ppu_status_decay_lag). A latch
// that was empty and is not any more would count the owed dots before the
// read with the read's bits: that read settles.
uint32_t ppu_status_decay_lag;

// `dots`: the dot steps owed up to the read's, its catch-up's included.
static bool status_read_owed(uint32_t dots) {
  if (owed_write_count) return false;
  const PpuState& p = ppu;
  const uint32_t here = uint32_t(p.scanline) * 341u + p.dot;
  const uint32_t at = here + dots;
  if (at >= ppu_status_still_until(at)) return false;
  const uint8_t answer =
      uint8_t(p.vblank * 0x80 + p.s0hit_late * 0x40 + p.overflow_late * 0x20 + (p.io_bus & 0x1F));
  if (p.io_bus) {
    if (p.io_decay_next - p.io_decay_clock <= dots) return false;
    ppu_status_decay_lag = dots;
    // The lock-step check's own fault: the restart timed from the settled
    // PPU's clock.
    if (__builtin_expect(SpeedFaults::status_read == 2, 0)) ppu_status_decay_lag = 0;
  } else if (answer) {
    return false;
  }
  return true;
}

bool cpu_catch_up_owed(int count, bool clears_vblank) {
  if (!speed_batching || hw.tick != 0 || isolated_call.active) {
    if (ppu_owed) speed_settle();
    return false;
  }
  // The work owed before a $2002 read (cpu_bus_read) goes with the
  // catch-up's: the only record the read takes before it, the vertical-blank
  // flag, holds while work is owed. The calm cycles granted past this one
  // hand their part of it back first.
  bus_calm_end();
  if (ppu_owed && !bus_status_owed) speed_settle();
  // The sub-ticks run before this cycle's end counts it: the cycle now
  // counted (what a board watching the PPU's bus sees; see above).
  uint32_t n;
  if (!ppu_owe_subticks(0, count, hw.cycles, &n) || !n) return false;
  if (__builtin_expect(SpeedFaults::reg_catch_up, 0) &&
      (SpeedFaults::reg_catch_up == 1 || (SpeedFaults::reg_catch_up == 3 && ppu.scanline < 240)) &&
      reg_fault_drop(n, count))
    SpeedFaults::reg_catch_up = 0;
  const bool answer_owed =
      clears_vblank && bus_status_owed && status_read_owed(ppu_owed_latch ? ppu_owed >> 1 : (ppu_owed + 1) >> 1);
  // A $2002 read clears the flag at the first dot step, which comes before
  // sub-tick 4's NMI sample at every alignment; with no edge in the room
  // nothing sets it again and only that sample looks at it before then.
  if (clears_vblank) ppu.vblank = 0;
  for (int t = 0; t < count; ++t) ntsc_subtick_rest(t);
  if (answer_owed) {
    // The read changes nothing the owed dots read: the room stays.
    hw.tick = uint8_t(count);
    ++SpeedCounters::status_reads;
    return true;
  }
  ppu_settle_owed();
  ppu_room = 0;  // the register's own effect may change what the PPU does
  hw.tick = uint8_t(count);
  ++SpeedCounters::reg_catch_ups;
  return true;
}

// The landing on the hook line ends the run after the instruction whose
// sub-ticks make it. A register access's catch-up reaches into the next
// cycle's sub-ticks, which the per-dot way runs with the access's
// instruction; a quick access owes them with the next cycle, whose room
// stops short of the landing, so that the run would leave one instruction
// later. Whether `steps` half-steps from the settled PPU (the first a latch
// step when `latch`) may reach the landing: such an access goes the full way.
// One dot to spare for the odd frame's skipped dot before line 0.
static inline bool bus_steps_reach_hook(uint32_t steps, bool latch) {
  if (ppu_hook_line >= 262) return false;
  const uint32_t here = uint32_t(ppu.scanline) * 341u + ppu.dot;
  uint32_t hook = uint32_t(ppu_hook_line) * 341u;
  if (hook <= here) hook += 262u * 341u;
  return here + (latch ? steps >> 1 : (steps + 1) >> 1) + 1 >= hook;
}

// A $2002 read in a quick cycle answered with the PPU's work owed
// (status_read_owed) leaves the cycle a quick one: its catch-up, sub-ticks
// 0-6 of the next cycle, is owed as that cycle's sub-ticks always are, by
// this cycle's end and the next one's start. They hold the same half-steps,
// APU step and board clock and the same line samples in the same order, and
// of what the read changes only the NMI sample looks, at the flag the read
// clears before it either way.
static bool status_read_quick(uint8_t* v) {
  // A run about to end stops before the next cycle's line samples: the
  // catch-up takes this cycle's NMI sample at its own sub-tick.
  if (isolated_call.active || run_flags.leave_run) return false;
  bus_calm_end();  // the calm cycles granted past this one hand their work back
  const uint8_t a = hw.align & 3;
  const uint32_t total = ppu_owed + ntsc_steps_before(a, 7);
  const bool latch = ppu_owed ? ppu_owed_latch != 0 : ((a + (a & 1)) & 3) == 2;
  // The per-dot way ends a read's instruction with sub-tick 7 of the next
  // cycle run, the quick one with sub-tick 0.
  if (bus_steps_reach_hook(ppu_owed + ntsc_steps_before(a, 8), latch)) return false;
  if (!status_read_owed(latch ? total >> 1 : (total + 1) >> 1)) return false;
  *v = ppu_read_status_owed();
  ++SpeedCounters::status_reads;
  return true;
}

// A loop that polls $2002 (a read of it, maybe a mask, a branch, maybe a
// count) taken several passes in one step inside a calm grant. Where no
// status bit can move before a pass's read, every pass reads the same byte,
// and of what a read changes nothing is looked at before the next one: the
// vertical-blank flag is clear and stays so, the write toggle is read only by
// $2005/$2006 writes, and the open-bus latch already holds the answer, so
// that the decay clock counts (or stands) as it did. The read of the pass
// after the skipped ones, made the usual way, then leaves every record as
// the skipped reads would have: the restart of bits 5-7 is timed from it, and
// no bit of the latch may fall due before it.
bool bus_status_poll_answer(uint8_t* answer) {
  if (!bus_status_quick || !bus_calm_left || owed_write_count || isolated_call.active || run_flags.leave_run)
    return false;
  const PpuState& p = ppu;
  if (p.vblank) return false;
  const uint8_t v = uint8_t(p.s0hit_late * 0x40 + p.overflow_late * 0x20 + (p.io_bus & 0x1F));
  if (p.io_bus != v) return false;
  *answer = v;
  return true;
}

uint32_t bus_status_poll_take(uint32_t pass, uint32_t read_cycle, uint32_t most) {
  const uint32_t room = std::min(most, bus_calm_left / pass);
  if (!room) return 0;
  // The half-steps owed up to the read of the first pass: those owed before
  // the loop's next cycle (the grant's cycles are paid ahead), the cycles
  // before the read, the read cycle's sub-ticks 1-11 and, as for any quick
  // status read, sub-ticks 0-6 of the cycle after it. Each pass is three
  // dots a cycle further on.
  const uint32_t before = ppu_owed - 6 * bus_calm_left;
  const uint32_t total = before + 6 * read_cycle + quick_count + ntsc_steps_before(hw.align & 3, 7);
  const uint32_t first = ppu_owed_latch ? total >> 1 : (total + 1) >> 1;
  const uint32_t step = 3 * pass;
  // A margin of a few dots keeps the last pass taken clear of any edge.
  constexpr uint32_t kMargin = 3;
  const PpuState& p = ppu;
  const uint32_t at = uint32_t(p.scanline) * 341u + p.dot + first + kMargin;
  const uint32_t end = ppu_status_still_until(at + (room - 1) * step);
  uint32_t k = at < end ? std::min(room, (end - 1 - at) / step + 1) : 0;
  if (k && p.io_bus) {
    // No bit may fall due up to the read of the pass after the last taken.
    const uint64_t left = p.io_decay_next - p.io_decay_clock;
    k = left > first + kMargin + step ? uint32_t(std::min<uint64_t>(k, (left - 1 - first - kMargin) / step)) : 0;
  }
  // The lock-step check's own fault: the status left out, once it matters.
  if (__builtin_expect(SpeedFaults::status_poll, 0) && k < room) {
    SpeedFaults::status_poll = 0;
    k = room;
  }
  if (!k) return 0;
  const uint32_t spent = k * pass;
  bus_calm_left -= spent;
  hw.cycles += spent;
  SpeedCounters::status_poll_passes += k;
  return k;
}

// Sub-ticks [tick, to) of the current cycle with their PPU half-steps owed;
// false (nothing run, the PPU settled) when the room does not hold them.
static bool owe_subticks_to(int to) {
  uint32_t n;
  if (!ppu_owe_subticks(hw.tick, to, hw.cycles, &n)) return false;
  if (__builtin_expect(SpeedFaults::reg_catch_up == 2, 0) && reg_fault_drop(n, to)) SpeedFaults::reg_catch_up = 0;
  for (int t = hw.tick; t < to; ++t) ntsc_subtick_rest(t);
  hw.tick = uint8_t(to);
  ++SpeedCounters::reg_rests;
  return true;
}

// Boards whose CPU-visible side never follows the PPU's fetches. MMC1 follows
// A12 for its CHR banks, and through them for PRG-RAM and, above 256 KB, PRG
// ROM: small boards only, and every access below $8000 settles first. MMC5
// counts the PPU's reads for its scanline IRQ: the room stops short of any
// read that could move its IRQ output (ppu_board_room), and every access to
// it settles first; the other bus watchers clock IRQ counters from A12.
static bool board_allows_deferral() {
  if (cart.mapper == 5) return true;
  // The MMC3's counter: only its IRQ output reaches the CPU, and the room
  // stops short of any rise that could raise it (cart_mmc3_defer_room).
  if (speed_mmc3_counter()) return true;
  if (!cart.watches_ppu_bus) return true;
  return (cart.mapper == 1 || cart.mapper == 155) && cart.prg_size <= 256 * 1024;
}

// Calm cycles take program-ROM bytes straight from the window: no snoop
// may want to see them, but for the MMC5's of the NMI vector, whose reads
// are never calm (bus_calm_rom_end), as long as its PCM channel does not
// take every read below $C000 (a write to $5010 settles, and the choice is
// made again after it). They owe the APU's steps in bulk: a board's sound
// is then brought into the mix by the catch-up of its clocks, or, where it
// is summed step by step (calm_sums_sound), owed at once over as many steps
// as the board tells its output holds still (calm_expansion). On the disk
// system they owe the adapter its clocks too and read its RAM, which
// changes nothing there; a watch of the BIOS's fetches (calm_bios_watch)
// keeps them out of the BIOS.
static uint8_t calm_sums_sound;
static uint8_t calm_bios_watch;

static uint8_t calm_allowed() {
  if (!bus_quick) return 0;
  if (!bus_snoop) return 1;
  if (quick_disk) return calm_bios_watch;
  return uint8_t(cart.mapper == 5 && !(cart.regs.mmc5.pcm_ctrl & 1));
}

// Calm cycles may read the MMC5's ExRAM (bus_calm_peek_exram) only while it
// is RAM the PPU never reads.
static uint8_t calm_exram() { return uint8_t(bus_calm_ok && cart.mapper == 5 && (cart.regs.mmc5.exram_mode & 3) >= 2); }

void speed_frame_begin() {
  bus_calm_end();
  ppu_room = 0;
  ppu_status_forget();
  speed_batching = uint8_t(speed_fast_paths && !region.pal && !extra_lines.scanlines && !zapper.port &&
                           !trace_enabled && !isolated_call.active && board_allows_deferral());
  apu_room = 0;
  apu_batching = uint8_t(speed_fast_paths && !trace_enabled && !isolated_call.active && !extra_lines.scanlines);
  apu_owe_expansion = uint8_t(apu_batching && apu_output_on && cart_has_expansion_audio());
  if (apu_owe_expansion) apu_mix_expansion_begin();
  apu_board_feeds = uint8_t(apu_owe_expansion && cart_m2_sound_can_owe());
  // With its sound in the mix, a board's M2 clocks are owed only when its
  // catch-up can bring that sound in (cart_m2_sound_can_owe), or where its
  // output runs the clocks owed before it when asked for
  // (cart_m2_sound_runs_owed: an owed APU step sums the board's output as
  // the step is owed).
  bus_m2_owing = uint8_t(speed_batching && cart_m2_can_owe() &&
                         (!apu_owe_expansion || cart_m2_sound_can_owe() || cart_m2_sound_runs_owed()));
  bus_m2_room = 0;
  // The disk adapter's clocks are owed when it can be caught up in one go.
  bus_disk_owing = uint8_t(speed_batching && cart.is_fds && cart_disk_board.clock_room && cart_disk_board.clock_run);
  bus_disk_room = 0;
  bus_quick = uint8_t(speed_batching && (!cart.has_m2 || bus_m2_owing) && (cart.mapper != 20 || bus_disk_owing));
  if (bus_quick && cart.has_m2) bus_quick = 2;
  quick_mmc5 = uint8_t(cart.mapper == 5);
  quick_disk = uint8_t(bus_quick && bus_disk_owing);
  // Sub-ticks 1-11 hold six PPU half-steps at odd alignments, five at even
  // ones; the first is a latch step at alignments 0 and 1. Sub-tick 0 holds
  // a dot step at 0, a latch step at 2, none at the odd ones.
  bus_snoop = uint8_t(!speed_fast_paths || cart_has_read_snoop());
  quick_count = (hw.align & 1) ? 6 : 5;
  quick_latch = uint8_t((hw.align & 3) < 2);
  quick_end_count = (hw.align & 1) ? 0 : 1;
  quick_end_latch = uint8_t((hw.align & 3) == 2);
  // A watch of the disk BIOS's fetches alone leaves calm cycles everything
  // below the BIOS (the lock-step check's own fault lets them read it).
  calm_bios_watch = uint8_t(quick_disk && bus_snoop && speed_fast_paths && !speed_native_code &&
                            cart_disk_board.snoop_reach && cart_disk_board.snoop_reach() == 1);
  // The lock-step check's own fault lets the MMC5's vector be read calm.
  bus_calm_rom_end = cart.mapper == 5 && !SpeedFaults::mmc5_vector        ? 0xFFFA
                     : calm_bios_watch && SpeedFaults::disk != 4 ? 0xE000
                                                                 : 0x10000;
  calm_sums_sound = uint8_t(apu_owe_expansion && cart_m2_sound_runs_owed());
  bus_calm_ok = calm_allowed();
  bus_calm_low_ram = uint8_t(bus_calm_ok && quick_disk && cart_disk_board.ram_reads_plain);
  bus_calm_exram = calm_exram();
  bus_status_owed = uint8_t(speed_batching && !speed_mmc3_counter() && cart.mapper != 5);
  bus_status_quick = uint8_t(bus_quick && bus_status_owed);
  scroll_owe_ok = uint8_t(speed_batching && cart.mapper != 5 && !ppu_bus_observer);
  mask_owe_ok = uint8_t(speed_batching && !ppu_bus_observer);
}

void speed_frame_end() {
  speed_settle();
  bus_disk_owing = 0;
  quick_disk = 0;
  if (apu_owe_expansion) apu_mix_expansion_end();
  apu_owe_expansion = 0;
  apu_board_feeds = 0;
  bus_m2_owing = 0;
  speed_batching = 0;
  bus_quick = 0;
  bus_snoop = 1;
  bus_calm_ok = 0;
  bus_calm_low_ram = 0;
  bus_calm_exram = 0;
  calm_bios_watch = 0;
  bus_calm_rom_end = 0x10000;
  bus_status_owed = 0;
  bus_status_quick = 0;
  scroll_owe_ok = 0;
  mask_owe_ok = 0;
  bus_calm_end();
  calm_sums_sound = 0;
  apu_batching = 0;
  apu_room = 0;
}

// Runs the work of sub-tick `tick` and moves on by one. On PAL the phase
// advances after the last sub-tick so that dots stay 5 sub-ticks apart
// across cycle boundaries.
static inline void run_subtick() {
  if (ppu_owed) speed_settle();
  const uint8_t t = hw.tick;
  if (region.pal) {
    cpu_pal_subtick(t);
    if (t == 15) region.phase = uint8_t((region.phase + 1) % 5);
  } else {
    cpu_ntsc_subtick(t);
  }
  hw.tick = uint8_t(t + 1);
}

// The common NTSC case: sub-tick 0 already ran in the previous cycle's end,
// so sub-ticks 1..11 follow as one straight sequence per alignment.
// Path: PPU_STRETCH_PER_DOT lets the PPU choose its variant at every dot;
// the other two call the variant the cycle's start decided (see
// ppu_stretch_path: no register access comes inside sub-ticks 1-11).
template <int A, int T, int Path>
static inline __attribute__((always_inline)) void ntsc_fixed_subtick() {
  if constexpr (T == 4) {
    cpu_set_nmi_line(ppu_nmi_output());
    apu_update_irq();
  }
  if constexpr (((A + T) & 3) == 0) {
    if constexpr (Path == PPU_STRETCH_QUIET) ppu_dot_step_quiet();
    else if constexpr (Path == PPU_STRETCH_STEADY) ppu_dot_step_steady();
    else ppu_dot_step();
  }
  if constexpr (((A + T) & 3) == 2) {
    if constexpr (Path == PPU_STRETCH_QUIET) ppu_latch_step_quiet();
    else if constexpr (Path == PPU_STRETCH_STEADY) ppu_latch_step_steady();
    else ppu_latch_step();
  }
  if constexpr (T == 11) {
    if (cart.is_fds) bus_disk_clock();
  }
}

template <int A, int Path = PPU_STRETCH_PER_DOT>
static void ntsc_subticks_1_to_11() {
  ntsc_fixed_subtick<A, 1, Path>();
  ntsc_fixed_subtick<A, 2, Path>();
  ntsc_fixed_subtick<A, 3, Path>();
  ntsc_fixed_subtick<A, 4, Path>();
  ntsc_fixed_subtick<A, 5, Path>();
  ntsc_fixed_subtick<A, 6, Path>();
  ntsc_fixed_subtick<A, 7, Path>();
  ntsc_fixed_subtick<A, 8, Path>();
  ntsc_fixed_subtick<A, 9, Path>();
  ntsc_fixed_subtick<A, 10, Path>();
  ntsc_fixed_subtick<A, 11, Path>();
}

// The fast schedule of sub-ticks 1-11: the PPU path chosen once for the
// cycle. The deliberate fault of the lock-step test adds one PPU dot, once.
template <int A>
static void ntsc_fast_rest();
template <int A>
static inline void ntsc_fast_subticks_1_to_11() {
  if (__builtin_expect(++SpeedCounters::schedule_cycles == SpeedFaults::schedule, 0)) {
    speed_settle();
    ppu_dot_step();
  }
  ntsc_fast_rest<A>();
}

template <int A>
static void ntsc_fast_rest() {
  // Sub-ticks 1-11 hold five PPU half-steps at even alignments (a latch step
  // first at 0, a dot step at 2) and six at odd ones (latch first at 1).
  if (speed_batching && ppu_owe<(A == 0 || A == 1)>((A & 1) ? 6 : 5)) {
    cpu_set_nmi_line(ppu_nmi_output());  // the vertical-blank flag cannot change while work is owed
    apu_update_irq();
    if (cart.is_fds) bus_disk_clock();
    return;
  }
  switch (ppu_stretch_path()) {
    case PPU_STRETCH_STEADY: ntsc_subticks_1_to_11<A, PPU_STRETCH_STEADY>(); break;
    case PPU_STRETCH_QUIET: ntsc_subticks_1_to_11<A, PPU_STRETCH_QUIET>(); break;
    default: ntsc_subticks_1_to_11<A>(); break;
  }
}

// The quick cycle: inside a deferring frame run on a board with no M2 input
// or one whose M2 clocks the bus owes (console/bus_m2.h), no disk drive and
// no IRQ source other than its register record (or the MMC5's own output),
// sub-ticks 1-11 of a cycle come down to owing the PPU its half-steps and
// sampling the NMI and IRQ lines, and sub-tick 0 to owing one half-step, one
// APU step and the board's M2 clock.
// The same work as ntsc_fast_subticks_1_to_11 and the deferring branch of
// cpu_end_cycle, without the checks that the frame's start already made.
static inline uint8_t quick_board_irq() {
  if (__builtin_expect(quick_disk, 0)) return uint8_t(cart.regs.fds.timer_irq | cart.regs.fds.disk_irq);
  return __builtin_expect(bus_quick == 2, 0) && quick_mmc5 ? uint8_t(cart_mmc5_irq()) : cart.regs.irq_out;
}

static inline void quick_irq_sample() {
  hw.irq_line = (quick_board_irq() || apu.dmc_irq || apu.frame_irq_out) ? 1 : 0;
  if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
}

static inline void quick_lines() {
  const uint8_t level = uint8_t(ppu.nmi_enable && ppu.vblank);
  if (level && !cpu.nmi_line) cpu.nmi_edge = 1;
  cpu.nmi_line = level;
  quick_irq_sample();
}

// quick_lines, telling whether it left any line or flag other than the
// previous cycle did.
static inline bool quick_lines_moved() {
  const uint8_t level = uint8_t(ppu.nmi_enable && ppu.vblank);
  const uint8_t irq = (quick_board_irq() || apu.dmc_irq || apu.frame_irq_out) ? 1 : 0;
  const bool frame_out = apu.frame_irq && !apu.irq_inhibit;
  const bool moved = level != cpu.nmi_line || irq != hw.irq_line || (frame_out && !apu.frame_irq_out);
  if (level && !cpu.nmi_line) cpu.nmi_edge = 1;
  cpu.nmi_line = level;
  hw.irq_line = irq;
  if (frame_out) apu.frame_irq_out = 1;
  return moved;
}

// Grants the calm cycles that may follow the current quick cycle, whose
// sub-ticks 1-11 are owed and whose lines held still: as many as the PPU's
// and the APU's room leave after this cycle's own sub-tick 0, and none that
// would reach the lock-step test's deliberate fault cycle.
// With the board's sound summed per owed step (calm_sums_sound) the
// granted cycles' steps are owed with one value: no more of them than its
// output holds still for after this cycle's own clock, which comes first,
// and than the record of owed sums has room for beside this cycle's own
// step. The value they were owed with, for the hand-back.
static int64_t calm_expansion_value;

// Steps owed with the board's output at one value, at most `n` of them: no
// more than the record of owed sums has room for beside one step of its
// own, nor than the output holds still for (`steady` clocks) less one. The
// lock-step check's own faults (`fault`) leave the stillness out.
static uint32_t sound_still_steps(uint32_t n, uint32_t steady, uint8_t fault) {
  const uint32_t room = apu_mix_owe_expansion_room();
  n = std::min(n, room ? room - 1 : 0u);
  if (__builtin_expect(!fault, 1)) n = std::min(n, steady ? steady - 1 : 0u);
  return n;
}

static uint32_t calm_expansion(uint32_t n) {
  uint32_t steady;
  const double level = cart_expansion_audio_steady(&steady);
  n = sound_still_steps(n, steady, SpeedFaults::calm_sound);
  calm_expansion_value = apu_mix_fixed(level);
  apu_mix_owe_expansion_steps(n, calm_expansion_value);
  return n;
}

static __attribute__((noinline)) void calm_grant() {
  // The adapter's clock of this cycle (sub-tick 11) comes after the lines'
  // sample. Run on its own path (nothing owed now), it may have raised the
  // IRQ output, which the next cycle must sample, and this cycle's APU step
  // must take its sound from the adapter itself, not from a catch-up of the
  // clocks a grant would owe.
  if (__builtin_expect(quick_disk, 0) && !bus_disk_owed) return;
  // A write to a PPU port takes back any grant before its cycle ends: it is
  // placed where the owed work ends, or it settles. Granting first would
  // only pay for cycles to hand them straight back.
  if (!hw.cpu_reading && (hw.cpu_addr & 0xE000) == 0x2000) return;
  uint32_t n = 0;
  if (apu_room && ppu_room >= quick_end_count && !cpu_prg_read_overrides && !trace_enabled) {
    n = std::min((ppu_room - quick_end_count) / 6, apu_room - 1);
    if (SpeedFaults::schedule > SpeedCounters::schedule_cycles)
      n = uint32_t(std::min<uint64_t>(n, SpeedFaults::schedule - SpeedCounters::schedule_cycles - 1));
  }
  if (__builtin_expect(calm_sums_sound, 0) && n) {
    if (__builtin_expect(bus_quick == 2, 0)) n = std::min(n, bus_m2_room ? bus_m2_room - 1 : 0u);
    n = calm_expansion(n);
  }
  if (__builtin_expect(bus_quick == 2, 0)) {
    // The board's clocks too, after this cycle's own (sub-tick 0).
    n = std::min(n, bus_m2_room ? bus_m2_room - 1 : 0u);
    bus_m2_owe_ahead(n);
  }
  if (__builtin_expect(quick_disk, 0)) {
    // The adapter's clocks too: this cycle's own (sub-tick 11) already came.
    n = std::min(n, bus_disk_room);
    // The lock-step test's deliberate fault: one clock more than the cycles.
    const uint32_t extra = uint32_t(SpeedFaults::disk == 3 && n < bus_disk_room);
    if (extra) SpeedFaults::disk = 0;
    bus_disk_owe_ahead(n + extra);
  }
  // The lock-step test's deliberate fault: one more cycle than is paid for.
  bus_calm_left = n + uint32_t(__builtin_expect(SpeedFaults::calm, 0) && n && n <= 2);
  // Paid now, handed back by bus_calm_refund for the cycles that do not run.
  SpeedCounters::schedule_cycles += n;
  SpeedCounters::calm_cycles += n;
  ppu_owed += 6 * n;
  ppu_room -= 6 * n;
  apu_owed += n;
  apu_room -= n;
}

void bus_calm_refund() {
  const uint32_t u = bus_calm_left;
  bus_calm_left = 0;
  ++SpeedCounters::calm_refunds;
  if (__builtin_expect(SpeedFaults::calm_refund, 0)) {
    SpeedFaults::calm_refund = 0;
    ppu_owed += 6;
    ppu_room -= 6;
  }
  if (__builtin_expect(bus_quick == 2, 0)) bus_m2_hand_back(u);
  if (__builtin_expect(quick_disk, 0)) bus_disk_hand_back(u);
  if (__builtin_expect(calm_sums_sound, 0)) apu_mix_disown_expansion_steps(u, calm_expansion_value);
  SpeedCounters::schedule_cycles -= u;
  SpeedCounters::calm_cycles -= u;
  ppu_owed -= 6 * u;
  ppu_room += 6 * u;
  apu_owed -= u;
  apu_room += u;
}

// The quick cycle when the PPU's room runs short: as the fast sub-ticks.
static __attribute__((noinline)) void quick_rest_short() {
  const uint8_t a = hw.align & 3;
  bool owed;
  switch (a) {
    case 0: owed = ppu_owe<true>(5); break;
    case 1: owed = ppu_owe<true>(6); break;
    case 2: owed = ppu_owe<false>(5); break;
    default: owed = ppu_owe<false>(6); break;
  }
  if (owed) {
    quick_lines();
    if (quick_disk) bus_disk_clock();  // sub-tick 11
  } else {
    switch (a) {
      case 0: ntsc_fast_rest<0>(); break;
      case 1: ntsc_fast_rest<1>(); break;
      case 2: ntsc_fast_rest<2>(); break;
      default: ntsc_fast_rest<3>(); break;
    }
  }
  hw.tick = 0;
}

// Runs the sub-ticks left in the current cycle and leaves `tick` at 0.
// Every cycle enters with sub-tick 0 already done by the previous cycle's
// end; the first cycle after power-on also enters at 1, power-on having run
// a reduced sub-tick 0 itself (no dot step there, even at alignment 0).
static inline void run_rest_of_cycle() {
  if (!region.pal) {
    if (hw.tick == 1 && speed_fast_paths) {
      switch (hw.align & 3) {
        case 0: ntsc_fast_subticks_1_to_11<0>(); break;
        case 1: ntsc_fast_subticks_1_to_11<1>(); break;
        case 2: ntsc_fast_subticks_1_to_11<2>(); break;
        default: ntsc_fast_subticks_1_to_11<3>(); break;
      }
    } else if (hw.tick == 1) {
      switch (hw.align & 3) {
        case 0: ntsc_subticks_1_to_11<0>(); break;
        case 1: ntsc_subticks_1_to_11<1>(); break;
        case 2: ntsc_subticks_1_to_11<2>(); break;
        default: ntsc_subticks_1_to_11<3>(); break;
      }
    } else if (!(speed_batching && owe_subticks_to(12))) {
      while (hw.tick < 12) run_subtick();
    }
  } else {
    while (hw.tick < 16) run_subtick();
  }
  hw.tick = 0;
}

void cpu_advance_subticks(int count) {
  if (isolated_call.active) return;
  speed_settle();
  if (region.pal && count == 7) count = 9;
  for (int k = 0; k < count; ++k) run_subtick();
}

static void quick_fault();
static void quick_dma();
static void begin_cycle_rest();

void cpu_begin_cycle(uint16_t addr, uint8_t kind) {
  bus_calm_end();
  hw.cpu_addr = addr;
  hw.cpu_reading = uint8_t(kind == CPU_CYCLE_READ || kind == CPU_CYCLE_FETCH);
  opcode_fetch = uint8_t(kind == CPU_CYCLE_FETCH);
  run_flags.dma_stolen = 0;
  if (bus_quick && hw.tick == 1) {
    if (__builtin_expect(++SpeedCounters::schedule_cycles == SpeedFaults::schedule, 0)) quick_fault();
    const uint32_t count = quick_count;
    if (__builtin_expect(ppu_room >= count, 1)) {
      ppu_owe_steps(count, quick_latch, hw.cycles, uint8_t(count == 5));
      const bool moved = quick_lines_moved();
      if (__builtin_expect(quick_disk, 0)) bus_disk_clock();  // sub-tick 11
      hw.tick = 0;
      if (__builtin_expect(!(apu.oam_dma | apu.dmc_dma), 1)) {
        // The stretch before this cycle was handed back on entry.
        if (!moved && bus_calm_ok) calm_grant();
        return;
      }
    } else {
      quick_rest_short();
      if (__builtin_expect(!(apu.oam_dma | apu.dmc_dma), 1)) return;
    }
    quick_dma();
    return;
  }
  begin_cycle_rest();
}

// The deliberate fault of the lock-step test, as in the fast sub-ticks.
static __attribute__((noinline)) void quick_fault() {
  speed_settle();
  ppu_dot_step();
}

// ---------------------------------------------------------------------------
// The OAM DMA lane
//
// An OAM DMA steals 513 or 514 cycles: a halt (and an alignment) cycle that
// reads the halted CPU's address again, then 256 reads of the source page
// alternating with 256 writes to $2004. Cycle by cycle, every write settles
// the PPU and every cycle settles the APU. The lane runs a stretch of those
// cycles in one pass where nothing can tell when within it the writes land:
// - from here to the stretch's end the PPU stays in lines 240-260, where a
//   write only stores its byte and no dot reads OAM, or takes the quiet path
//   (rendering off, nothing pending), whose only look at OAM is the byte at
//   the OAM address taken at each line-end dot (257-340) of a rendering line:
//   the lane keeps the last such byte and puts it back after the catch-up;
// - the PPU's room covers the stretch (no vertical-blank edge, odd-frame
//   skip, hook line or MMC3 counter rise, so the NMI and IRQ lines hold), and
//   every APU step in it is plain (no DMC request, no frame IRQ, no fetch
//   standing);
// - the source page and the halted CPU's address are CPU RAM or program
//   memory that no snoop or patch watches, so reading them does nothing else.
// Every write sets the open-bus latch and restarts the decay of all its
// bits, and the decay clock runs only on dots that find the latch non-zero:
// the lane counts those dots itself, three to a cycle, and leaves the clock
// where the owed dots, run with the last written value, take it to the count.

static uint8_t dma_lane_off;  // the lane cannot take the current OAM DMA

// The 256 bytes that reads of the page at `base` find, when such reads change
// nothing but the data bus; null otherwise.
static const uint8_t* dma_lane_page(uint16_t base) {
  if (base < 0x2000) return &hw.ram[base & 0x700];
  if (base < 0x8000 || cpu_prg_read_overrides) return nullptr;
  // The MMC5 hears program reads only in its PCM's read mode and at the NMI
  // vector: outside those a page of them reads plainly.
  if (bus_snoop &&
      !(cart.mapper == 5 && speed_fast_paths && !(cart.regs.mmc5.pcm_ctrl & 1) && (base & 0xFF00) != 0xFF00))
    return nullptr;
  const uint32_t w = cart.prg_off[(base >> 12) & 7];
  if ((w & PRG_WINDOW_OPEN) || (w & 0xFFFu)) return nullptr;
  if (w & PRG_WINDOW_RAM) return &cart.prg_ram[(w | (base & 0xF00u)) & 0x1FFFFu];
  return &cart.prg[w | (base & 0xF00u)];
}

// Dots of the quiet path that take the byte at the OAM address.
static inline bool dma_lane_oam_dot(uint32_t line, uint32_t dot) { return (line < 240 || line == 261) && dot >= 257; }

// Runs, from the current cycle's bus access on, as many whole cycles of the
// standing OAM DMA as the lane may take (see above). False when it took none;
// the records are then as the per-cycle path expects them.
static bool dma_lane_run() {
  // The lane owes the APU's steps in bulk. A board whose catch-up brings its
  // sound in is caught up as its clocks are owed; the MMC5's output is
  // summed into the owed steps with one value, as far as it holds still
  // (as calm grants owe it). Never with the disk adapter's clocks owed.
  const bool sums_sound = apu_owe_expansion && !cart_m2_sound_can_owe();
  if (dma_lane_off || apu.dmc_dma || quick_disk || (sums_sound && !cart_m2_sound_runs_owed())) return false;
  const uint8_t* src = dma_lane_page(uint16_t(apu.oam_dma_page << 8));
  const uint8_t* halted = dma_lane_page(hw.cpu_addr & 0xFF00);
  if (!src || !halted) {
    dma_lane_off = 1;
    return false;
  }
  speed_settle();  // the PPU at this cycle's bus access, the APU settled
  if (run_flags.leave_run) return false;
  PpuState& q = ppu;
  const bool blank_lines = q.scanline >= 240 && q.scanline <= 260;
  const bool quiet = !blank_lines && ppu_quiet_held();
  if (!blank_lines && !quiet) return false;
  // The first owed half-step: sub-tick 0's at even alignments, else sub-tick 1's.
  const uint8_t a = hw.align & 3;
  const bool latch = a == 1 || a == 2;
  ppu_room = ppu_board_room(ppu_defer_room(latch), latch);
  if (apu_batching) apu_room = apu_plain_room();
  uint32_t n = std::min(ppu_room / 6, apu_room);
  if (SpeedFaults::schedule > SpeedCounters::schedule_cycles)
    n = uint32_t(std::min<uint64_t>(n, SpeedFaults::schedule - SpeedCounters::schedule_cycles - 1));
  const uint32_t here = uint32_t(q.scanline) * 341u + q.dot;
  if (!quiet) n = std::min(n, (260u * 341u + 340u - here) / 3u);
  // A bit of the latch decaying inside the stretch is left to the per-cycle path.
  if (q.io_bus) n = uint32_t(std::min<uint64_t>(n, (q.io_decay_next - q.io_decay_clock - 1) / 3));
  // The board's clocks of the stretch's cycles are owed, as far as its room goes.
  if (cart.has_m2) n = std::min(n, bus_m2_room = bus_m2_fresh_room());
  // The board's sound, caught up by the settle above: no more cycles than
  // its output holds still for from here, nor than the record of owed sums
  // has room for.
  int64_t sound_value = 0;
  if (sums_sound) {
    uint32_t steady;
    const double level = cart_expansion_audio_still(&steady);
    n = sound_still_steps(n, steady, SpeedFaults::dma_lane_sound);
    sound_value = apu_mix_fixed(level);
  }
  if (n == 0) return false;

  ApuState& p = apu;
  uint8_t put = p.put;
  uint8_t bus = hw.data_bus;
  uint8_t driven = hw.data_driven;
  const uint8_t again = halted[hw.cpu_addr & 0xFF];
  uint8_t io = q.io_bus;
  uint64_t clock = q.io_decay_clock;  // the decay clock as the dots so far leave it
  uint64_t at = 0;                    // the clock at the last write
  uint32_t counted = 0;               // dots that clock has seen
  bool wrote = false;
  uint32_t line = q.scanline, dot = q.dot;
  int kept = -1;  // the last byte a quiet line-end dot took
  uint32_t c = 0;
  for (; c < n && p.oam_dma; ++c, put ^= 1) {
    if (!quiet && !put && !p.oam_dma_first && !p.oam_dma_halt && n - c >= 2) {
      // Whole read-write pairs, up to the stretch's end or the page's: the
      // cycles below, a pair at a time.
      const uint32_t m = std::min<uint32_t>((n - c) / 2, 256u - p.oam_dma_index);
      uint8_t index = p.oam_dma_index;
      uint8_t v = 0;
      for (uint32_t j = 0; j < m; ++j) {
        v = src[index];
        const uint32_t w = c + 2 * j + 1;  // the write's cycle
        if (io) clock += 3 * w - counted;
        counted = 3 * w;
        io = v;
        at = clock;
        ppu_oam_store(v);
        index = uint8_t(index + 1);
      }
      wrote = true;
      bus = p.oam_dma_value = v;
      driven = 1;
      p.dmc_dma_halt = 0;
      p.oam_dma_halt = 0;
      p.oam_dma_aligned = 1;
      p.oam_dma_index = index;
      if (index == 0) {
        p.oam_dma = 0;
        p.oam_dma_aligned = 0;
      }
      c += 2 * m - 1;  // the loop's step takes the last write's cycle
      put = 1;
      continue;
    }
    if (p.oam_dma_first) {
      p.oam_dma_first = 0;
      if (!put) p.oam_dma_halt = 1;
    }
    if (put) {
      if (p.oam_dma_halt || !p.oam_dma_aligned) {
        bus = again;
        driven = 1;
      } else {
        const uint8_t v = p.oam_dma_value;
        if (io) clock += 3 * c - counted;
        counted = 3 * c;
        io = v;
        at = clock;
        wrote = true;
        ppu_oam_store(v);
        bus = v;
        p.oam_dma_index = uint8_t(p.oam_dma_index + 1);
        if (p.oam_dma_index == 0) {
          p.oam_dma = 0;
          p.oam_dma_aligned = 0;
        }
      }
    } else {
      if (p.oam_dma_halt) {
        bus = again;
      } else {
        p.oam_dma_aligned = 1;
        bus = p.oam_dma_value = src[p.oam_dma_index];
      }
      driven = 1;
      p.dmc_dma_halt = 0;
      p.oam_dma_halt = 0;
    }
    if (quiet) {
      // The three dots up to the next cycle's bus access.
      for (int k = 0; k < 3; ++k) {
        if (++dot > 340) {
          dot = 0;
          line = line == 261 ? 0 : line + 1;
        }
        if (dma_lane_oam_dot(line, dot)) kept = ppu.oam[ppu.oam_addr];
      }
    }
  }
  n = c;
  hw.data_bus = hw.internal_bus = bus;
  hw.data_driven = driven;
  if (io) clock += 3 * n - counted;
  if (wrote) {
    if (__builtin_expect(SpeedFaults::dma_lane == 1, 0)) {
      SpeedFaults::dma_lane = 0;
      clock -= 1;
    }
    // The owed dots run with the last value on the latch and count all of
    // themselves if it is not zero.
    ppu_oam_dma_latch(io, at, io ? clock - 3 * n : clock);
  }
  if (cart.has_m2) bus_m2_owe_ahead(n);
  ppu_owed_latch = latch;
  ppu_owed_cycle = hw.cycles + 1;
  ppu_owed_index = 0;
  ppu_owed = 6 * n;
  ppu_room -= 6 * n;
  if (sums_sound) {
    apu_mix_owe_expansion_steps(n, sound_value);
    SpeedCounters::dma_lane_sound_cycles += n;
  }
  apu_owed += n;
  apu_room -= n;
  hw.cycles += n;
  SpeedCounters::schedule_cycles += n;
  SpeedCounters::dma_lane_cycles += n;
  run_flags.dma_stolen += n;
  quick_lines();
  if (kept >= 0) {
    // The catch-up's line-end dots took bytes as the stretch's end left OAM.
    speed_settle();
    ++SpeedCounters::dma_lane_keeps;
    if (__builtin_expect(SpeedFaults::dma_lane != 2, 1)) ppu.oam_buffer_in = uint8_t(kept);
  }
  return true;
}

static __attribute__((noinline)) void quick_dma() {
  if (apu.oam_dma_first) dma_lane_off = 0;
  while (cpu_dma_wanted()) {
    if (apu.oam_dma && dma_lane_run()) continue;
    cpu_dma_cycle();
    cpu_dma_expire_abort();
    hw.cycles += 1;
    run_subtick();
    run_flags.dma_stolen += 1;
    run_rest_of_cycle();
  }
}

static __attribute__((noinline)) void begin_cycle_rest() {
  if (isolated_call.active) {
    isolated_call.count += 1;
    if (isolated_call.count > isolated_call.limit) run_flags.leave_run = 1;
    return;
  }
  run_rest_of_cycle();
  // PAL takes DMA only at opcode fetches; a write never yields (cpu_reading
  // is 0), so a request raised by a write waits for the next read.
  if (region.pal && !opcode_fetch) return;
  while (cpu_dma_wanted()) {
    cpu_dma_cycle();
    cpu_dma_expire_abort();
    if (trace_enabled) trace_bus_commit(0, hw.data_bus);
    hw.cycles += 1;
    // The stolen cycle ends like any other: the work of sub-tick `tick`,
    // which is past 0 when the DMA's own read was a PPU register access
    // that already caught up into the next cycle. Restarting at 0 would
    // clock the APU, M2 and PPU twice for those sub-ticks.
    run_subtick();
    run_flags.dma_stolen += 1;
    run_rest_of_cycle();
  }
}

// The quick end of a cycle when the PPU's room runs short or a register
// access already ran into the next cycle.
static __attribute__((noinline)) void end_cycle_quick_short() {
  bus_calm_end();
  if (hw.tick == 0) {
    const uint8_t a = hw.align & 3;
    if ((a & 1) || (a == 0 ? ppu_owe<false>(1) : ppu_owe<true>(1))) {
      if (cart.has_m2) bus_m2_clock();
      apu_clock();
      hw.tick = 1;
      return;
    }
  } else if (owe_subticks_to(hw.tick + 1)) {
    return;  // after a register access's catch-up
  }
  run_subtick();
}

void cpu_end_cycle(uint8_t done) {
  if (bus_quick) {
    if (apu.dmc_dma) apu.implicit_abort = 0;
    hw.cycles += 1;
    if (__builtin_expect(hw.tick == 0 && ppu_room >= quick_end_count, 1)) {
      if (quick_end_count) {
        ppu_owe_steps(1, quick_end_latch, hw.cycles, 0);
      }
      if (__builtin_expect(bus_quick == 2, 0)) bus_m2_clock();
      apu_clock();
      hw.tick = 1;
      return;
    }
    end_cycle_quick_short();
    return;
  }
  bus_calm_end();
  if (isolated_call.active) return;
  if (apu.dmc_dma) apu.implicit_abort = 0;
  if (trace_enabled) trace_bus_commit(done, hw.data_bus);
  hw.cycles += 1;
  // Sub-tick 0 with its PPU half-step owed: a dot step at alignment 0, a
  // latch step at 2, none at the odd ones.
  if (speed_batching && hw.tick == 0) {
    const uint8_t a = hw.align & 3;
    if ((a & 1) || (a == 0 ? ppu_owe<false>(1) : ppu_owe<true>(1))) {
      if (cart.has_m2) bus_m2_clock();
      if (!extra_lines.active) apu_clock();
      hw.tick = 1;
      return;
    }
  } else if (speed_batching && owe_subticks_to(hw.tick + 1)) {
    return;  // after a register access's catch-up
  }
  run_subtick();
}

bool cpu_irq_line() { return hw.irq_line != 0; }

uint32_t cart_prg_bank_at(uint16_t addr) { return cart.prg_off[(addr >> 12) & 7] >> 12; }

// ---------------------------------------------------------------------------
// Address decode

static inline uint8_t apply_prg_overrides(uint16_t addr, uint8_t value) {
  const PrgReadOverride* o = cpu_prg_read_overrides;
  if (!o) return value;
  for (uint32_t k = 0; k < hook_rom_patch_count; ++k)
    if (o[k].addr == addr) return o[k].value;
  return value;
}

// A program read seen by the board. The MMC5 starts its frame detection
// over at a read of the NMI vector, which changes what it made of the
// PPU's reads: those owed before it are made first.
static inline void snoop(uint16_t addr, uint8_t value) {
  if (addr >= 0xFFFA && addr <= 0xFFFB && cart.mapper == 5) speed_settle();
  cart_cpu_read_snoop(addr, value);
}

// The MMC5's RAM that only the CPU sees: PRG-RAM at $6000-$7FFF, and ExRAM
// as RAM (modes 2 and 3), which the PPU then never reads. Code that a raster
// effect copies into ExRAM runs from there; no owed PPU work changes what
// it reads, nor reads what it writes, so its fetches and stores need not
// settle the PPU and the line kernels keep whole stretches. In modes 0 and 1
// the PPU fetches names or attributes from ExRAM: those accesses settle
// first. The lock-step check's own fault (SpeedFaults::mmc5_ram) takes every
// ExRAM access this way.
static inline bool bus_mmc5_ram_unseen(uint16_t addr) {
  if (addr >= 0x6000) return true;
  return addr >= 0x5C00 && ((cart.regs.mmc5.exram_mode & 3) >= 2 || SpeedFaults::mmc5_ram);
}

uint8_t cpu_bus_read(uint16_t addr) {
  hw.data_driven = 0;
  uint8_t v = 0;
  bool driven = false;
  if (addr < 0x2000) {
    v = hw.ram[addr & 0x7FF];
    driven = true;
  } else if (addr < 0x4000) {
    if ((addr & 7) == 2 && bus_status_quick && hw.tick == 0 && status_read_quick(&v)) {
      driven = true;
    } else {
      // A $2002 read settles the PPU with its catch-up (cpu_catch_up_owed).
      if (!bus_status_owed || (addr & 7) != 2 || hw.tick != 0) speed_settle();
      v = ppu_read_register(addr);
      driven = true;
    }
  } else if (addr < 0x4020) {
    // No device answers here; the register window below may.
  } else if (addr < 0x8000) {
    if (addr >= 0x6000 && cart.is_fds && cart_disk_board.ram_reads_plain) {
      // The disk system's RAM, where its programs run: no owed work changes it.
      v = cart.prg_ram[addr - 0x6000];
      driven = true;
    } else if (cart.mapper == 5 && bus_mmc5_ram_unseen(addr)) {
      driven = cart_mmc5_read(addr, &v);
      ++SpeedCounters::mmc5_ram_reads;
    } else {
      speed_settle();
      driven = cart_cpu_read(addr, &v);
    }
  } else {
    const uint32_t w = cart.prg_off[(addr >> 12) & 7];
    if (!(w & PRG_WINDOW_OPEN)) {
      if (w & PRG_WINDOW_RAM)
        v = cart.prg_ram[(w | (addr & 0xFFFu)) & 0x1FFFFu];
      else
        v = cart.prg[w | (addr & 0xFFFu)];
      driven = true;
    }
  }
  if (driven) {
    hw.data_bus = v;
    hw.data_driven = 1;
  }
  if (addr >= 0x8000) {
    if (bus_snoop) snoop(addr, hw.data_bus);
    hw.data_bus = apply_prg_overrides(addr, hw.data_bus);
  }
  // The 2A03's internal registers answer whenever the CPU presents
  // $4000-$401F, keyed on the low bits of the address actually read: a DMA
  // read while the CPU is halted on $40xx can hit them too.
  if ((hw.cpu_addr & 0xFFE0) == 0x4000 && !(addr >= 0x2000 && addr < 0x4000)) {
    const uint8_t r = addr & 0x1F;
    if (r >= 0x15 && r <= 0x17) apu_touch();
    if (r == 0x15) {
      // The status goes over the internal bus only; the external data bus
      // keeps its value, so the next open-bus read still sees it.
      const uint8_t status = apu_read_status();
      hw.internal_bus = status;
      if (trace_enabled) trace_bus_record(addr, status, 0);
      return status;
    }
    if (r == 0x16 || r == 0x17) {
      uint8_t bits = apu_read_port(addr & 1);
      if (zapper.port == (r == 0x16 ? 1 : 2))
        bits = uint8_t((zapper_light_sensed() ? 0 : 0x08) | (zapper.trigger ? 0x10 : 0));
      if (!(apu.oam_dma && hw.data_driven)) hw.data_bus = uint8_t((hw.data_bus & 0xE0) | bits);
      else {
        if (trace_enabled) trace_bus_record(addr, hw.data_bus, 0);
        return hw.data_bus;
      }
    }
  }
  hw.internal_bus = hw.data_bus;
  if (trace_enabled) trace_bus_record(addr, hw.data_bus, 0);
  return hw.data_bus;
}

uint8_t cpu_bus_read_compiled(uint16_t addr, uint8_t byte) {
  if (bus_snoop) snoop(addr, byte);
  byte = apply_prg_overrides(addr, byte);
  hw.data_driven = 1;
  hw.internal_bus = hw.data_bus = byte;
  if (trace_enabled) trace_bus_record(addr, byte, 0);
  return byte;
}

// Whether a $2001 write may be owed: it leaves bits 1-4 (the left-column
// and rendering bits) as the last $2001 write, made or owed, set them, and
// the PPU is out of its power-on reset, so that only the colours that go out
// and the open-bus latch differ from a write made now. Two $2001 writes are
// at least a CPU cycle (three dots) apart, so the countdowns of the one
// before have ended where this one is made.
static bool bus_mask_write_owable(uint8_t value) {
  const uint8_t last = (owed_last_held & 1) ? owed_last_mask : ppu.w2001_value;
  return ((value ^ last) & 0x1E) == 0 && !ppu.warmup;
}

// Whether a $2000 write may be owed: it keeps the NMI, sprite-size and
// increment bits as the last $2000 write, made or owed, set them, and
// changes the table bits only where no board listens to the fetches'
// addresses (the MMC5 counts reads, not addresses); the PPU is out of its
// power-on reset.
static bool bus_ctrl_write_owable(uint8_t value) {
  const PpuState& p = ppu;
  const uint8_t last = (owed_last_held & 2)
                           ? owed_last_ctrl
                           : uint8_t(p.nmi_enable << 7 | p.sprite16 << 5 | p.bg_table << 4 | p.sprite_table << 3 |
                                     p.inc32 << 2);
  const uint8_t moved = uint8_t((value ^ last) & 0xBC);
  if (p.warmup || (moved & 0xA4)) return false;
  return !(moved & 0x18) || !cart.watches_ppu_bus || cart.mapper == 5;
}

// Which owed write (PPU_REG_*) a write to `addr` may be, with room for its
// steps in the record; kNotOwed where it must be made now. `calm` asks for a
// cycle a calm grant covers, where a $2000 write is owed only at an even
// alignment (see bus_calm_port_write); the full way asks for it at the
// cycle's sub-tick 0.
static constexpr uint8_t kNotOwed = 0xFF;
static inline __attribute__((always_inline)) uint8_t bus_port_owed_reg(uint16_t addr, uint8_t value, bool calm) {
  if (isolated_call.active) return kNotOwed;
  switch (addr & 0xE007) {
    case 0x2005:
      return scroll_owe_ok && owed_write_count < kOwedWritesMax ? uint8_t(PPU_REG_SCROLL) : kNotOwed;
    case 0x2001:
      return mask_owe_ok && owed_write_count < kOwedWritesMax && bus_mask_write_owable(value)
                 ? uint8_t(PPU_REG_MASK)
                 : kNotOwed;
    case 0x2000:
      return mask_owe_ok && owed_write_count + 2 <= kOwedWritesMax && (calm ? !(hw.align & 1) : hw.tick == 0) &&
                     bus_ctrl_write_owable(value)
                 ? uint8_t(PPU_REG_CTRL)
                 : kNotOwed;
    default:
      return kNotOwed;
  }
}

// The MMC5 hears an owed $2000 or $2001 write at once, as the full way has
// it: of a $2000 write, and of a $2001 write that keeps the rendering bits
// of its copy, it only keeps the copy (cart_mmc5_write), stored here.
static inline void bus_mmc5_port_write(uint16_t addr, uint8_t reg, uint8_t value) {
  Mmc5Block& r = cart.regs.mmc5;
  if (reg == PPU_REG_CTRL) {
    r.ppu_ctrl = value;
  } else if (reg == PPU_REG_MASK && !((value ^ r.ppu_mask) & 0x18)) {
    r.ppu_mask = value;
  } else {
    cart_cpu_write(addr, value);
  }
}

// Records an owed write at half-step `at` (see OwedWrite), a $2000 write
// as its two steps `second` half-steps apart, and counts it.
static inline __attribute__((always_inline)) void bus_owe_port_write(uint8_t reg, uint32_t at, uint32_t second, uint8_t value) {
  const uint8_t bus = hw.data_bus;
  switch (reg) {
    case PPU_REG_SCROLL: ++SpeedCounters::scroll_writes; break;
    case PPU_REG_MASK:
      ++SpeedCounters::mask_writes;
      owed_last_mask = value;
      owed_last_held |= 1;
      break;
    default:
      owed_last_ctrl = value;
      owed_last_held |= 2;
      owed_writes[owed_write_count++] = {at, value, bus, PPU_REG_CTRL_EARLY};
      at += second;
      ++SpeedCounters::ctrl_writes;
      break;
  }
  owed_writes[owed_write_count++] = {at, value, bus, reg};
}

// A PPU port write in a cycle a calm grant covers, owed where the quick
// cycle's own write would be (its sub-ticks 1-11 past the work of the cycles
// before it) and the grant kept: these writes change nothing the granted
// cycles' owed work was reckoned from (the PPU's room, the lines, the APU,
// the board's clocks and sound). A $2000 write's second step, two sub-ticks
// on, must lie inside the cycle's own half-steps, so that a hand-back of the
// cycles after it leaves it owed: at an even alignment, where sub-tick 0
// holds one. False, with nothing done, for a write that goes the full way.
bool bus_calm_port_write(uint16_t addr, uint8_t value) {
  const uint8_t reg = bus_port_owed_reg(addr, value, true);
  if (reg == kNotOwed) return false;
  uint32_t at = ppu_owed - 6 * bus_calm_left + quick_count;
  // A $2000 write's catch-up runs the next cycle's sub-ticks 0-1 with it,
  // its end sub-tick 2: past the grant in its last cycle.
  if (reg == PPU_REG_CTRL && bus_steps_reach_hook(at + ntsc_steps_before(hw.align & 3, 3), ppu_owed_latch != 0))
    return false;
  // The lock-step check's own fault: the writes a dot early.
  if (__builtin_expect(SpeedFaults::calm_port, 0)) at -= 2;
  bus_calm_cycle(addr, 0);
  bus_owe_port_write(reg, at, ntsc_steps_before(hw.align & 3, 2), value);
  ++SpeedCounters::calm_port_writes;
  // The MMC5 hears $2000 and $2001 at once, as the full way has it.
  if (cart.mapper == 5 && reg != PPU_REG_SCROLL) bus_mmc5_port_write(addr, reg, value);
  hw.data_bus = hw.internal_bus = value;
  return true;
}

void cpu_bus_write_dma(uint16_t addr, uint8_t value) {
  if (trace_enabled) trace_bus_record(addr, value, 1);
  const uint8_t reg = (addr & 0xE000) == 0x2000 ? bus_port_owed_reg(addr, value, false) : kNotOwed;
  if (reg != kNotOwed) {
    // A scroll write is owed with the PPU's work (see OwedWrite), and so
    // are $2001's emphasis and greyscale and $2000's tables and nametable.
    // The calm cycles this cycle granted have their PPU work owed already:
    // handed back first, the owed work ends at the write.
    bus_calm_end();
    uint32_t n = 0;
    // A $2000 write is owed in its two steps: the first where the owed work
    // ends now, the second past the half-steps of the two sub-ticks the
    // write takes, which are owed here with the rest of their work run (as
    // cpu_catch_up_owed does, without its settle).
    if (ppu_owed && (reg != PPU_REG_CTRL || ppu_owe_subticks(0, 2, hw.cycles, &n))) {
      bus_owe_port_write(reg, ppu_owed - n, n, value);
      if (reg == PPU_REG_CTRL) {
        for (int t = 0; t < 2; ++t) ntsc_subtick_rest(t);
        hw.tick = 2;
      }
      // The MMC5 hears $2000 and $2001 now, as it would after a settle: its
      // copy moves only in bits the owed work does not read.
      if (cart.mapper == 5 && reg != PPU_REG_SCROLL) bus_mmc5_port_write(addr, reg, value);
      hw.data_bus = hw.internal_bus = value;
      return;
    }
  }
  // RAM and the sound unit do not see the PPU; a watch hook may look at it.
  // Nor does the MMC3's IRQ disable ($E000, an IRQ handler's usual first
  // write): it clears only the enable and the output, and the room the PPU
  // is owed stops short of any counter rise that could raise the output
  // (cart_mmc3_defer_room), so the rises owed before the write leave the
  // counter and the output as they would with the write after them. It
  // reads and changes nothing of the APU's either, whose owed steps are
  // plain ones that move no IRQ flag: they stay owed.
  if (addr >= 0x2000 && !(addr >= 0x4000 && addr < 0x4018)) {
    if (addr >= 0x8000 && (addr & 0xE001) == 0xE000 && speed_mmc3_counter()) {
      // The calm cycles granted past this one sample no IRQ line: they end
      // where the write lowers it.
      if (cart.regs.irq_out) bus_calm_end();
    } else if (addr < 0x8000 && cart.mapper == 5 && bus_mmc5_ram_unseen(addr)) {
      ++SpeedCounters::mmc5_ram_writes;
    } else if (addr >= 0x8000 && (cart.mapper == 1 || cart.mapper == 155) && cart_mmc1_write_unseen(addr, value)) {
      // An MMC1 write that changes nothing the PPU reads (a game's PRG bank
      // switches, five writes each): the owed dots fetch through the same
      // banks whether they run before the write or after it. What the write
      // does change (the PRG banks, PRG-RAM's) only the CPU sees, and every
      // CPU access below $8000 settles first. The sound unit is settled as
      // any other board write settles it.
      apu_touch();
      ++SpeedCounters::mmc1_writes;
    } else {
      speed_settle();
    }
  }
  if (cart.mapper == 5 && addr < 0x4020) cart_cpu_write(addr, value);
  if (addr < 0x2000) {
    const uint16_t i = addr & 0x7FF;
    if (ram_watch_map[i] && hw.ram[i] != value) {
      speed_settle();
      ram_store_hook(i, value);
    }
    hw.ram[i] = value;
  } else if (addr < 0x4000) {
    ppu_write_register(addr, value);
  } else if (addr < 0x4018) {
    apu_touch();
    apu_write_register(addr, value);
  } else if (addr < 0x4020) {
    // Unused test-mode registers: only the bus sees the value.
  } else {
    cart_cpu_write(addr, value);
    // A write to $5010 (the PCM's read mode) or $5104 (ExRAM's mode) may
    // change what calm cycles read: the grant this cycle made comes before
    // the write, and the cycles after it ask again.
    if (cart.mapper == 5) {
      if (bus_calm_ok != calm_allowed()) bus_calm_ok = uint8_t(!bus_calm_ok);
      bus_calm_exram = calm_exram();
    }
  }
  hw.data_bus = hw.internal_bus = value;
}

void cpu_bus_write(uint16_t addr, uint8_t value) {
  if (isolated_call.active && addr >= 0x2000) {
    const uint16_t end = cart.is_fds ? 0xDFFF : 0x7FFF;
    if (addr < 0x6000 || addr > end) isolated_call.outside_writes += 1;
  }
  cpu_bus_write_dma(addr, value);
}

// ---------------------------------------------------------------------------
// DMA

// The DMC's start delay is counted down by the APU before it raises
// `dmc_dma`; the bus only serves requests that already stand.
bool cpu_dma_wanted() {
  return hw.cpu_reading && (apu.oam_dma || (apu.dmc_dma && (apu.dmc_playing || apu.implicit_abort)));
}

void cpu_dma_expire_abort() {
  if (apu.dmc_dma && apu.implicit_abort) apu.implicit_abort = 0;
}

bool cpu_oam_dma_active() { return apu.oam_dma != 0; }

// The halted CPU keeps presenting its address; the DMA unit's idle cycles
// read it again, with all the side effects of a real read.
static void dma_dummy_read() {
  if (trace_enabled) trace_bus_mark_dma(1);
  cpu_bus_read(hw.cpu_addr);
}

void cpu_dmc_fetch() {
  apu.dmc_buffer = cpu_bus_read(apu.dmc_addr);
  apu.dmc_addr = apu.dmc_addr == 0xFFFF ? 0x8000 : uint16_t(apu.dmc_addr + 1);
  apu.dmc_have_buffer = 1;
  if (apu.dmc_bytes) apu.dmc_bytes -= 1;
  if (apu.dmc_bytes == 0) {
    if (apu.dmc_loop) {
      apu.dmc_addr = apu.dmc_sample_addr;
      apu.dmc_bytes = apu.dmc_sample_len;
    } else {
      apu.dmc_playing = 0;
      if (apu.dmc_irq_enable) apu.dmc_irq = 1;
    }
  }
  apu.dmc_dma = 0;
  apu.oam_dma_aligned = 0;  // an interrupted OAM DMA reads its current byte again
  apu.dmc_dma_cooldown = 2;
}

void cpu_oam_dma_put() {
  if (!apu.oam_dma_aligned) {
    dma_dummy_read();
    return;
  }
  cpu_bus_write_dma(0x2004, apu.oam_dma_value);
  apu.oam_dma_index = uint8_t(apu.oam_dma_index + 1);
  if (apu.oam_dma_index == 0) {
    apu.oam_dma = 0;
    apu.oam_dma_aligned = 0;
  }
}

void cpu_dma_cycle() {
  apu_touch();
  if (trace_enabled) trace_bus_mark_dma(0);
  // While an extra scanline runs the APU is not clocked, so its phase stands
  // still; the cycle parity stands in for it.
  const uint8_t put = extra_lines.active ? uint8_t(hw.cycles & 1) : apu.put;
  if (apu.oam_dma && apu.oam_dma_first) {
    apu.oam_dma_first = 0;
    if (!put) apu.oam_dma_halt = 1;
  }
  if (put) {
    if (apu.dmc_dma && !apu.oam_dma) dma_dummy_read();
    else if (apu.oam_dma_halt) dma_dummy_read();
    else cpu_oam_dma_put();
    return;
  }
  if (apu.dmc_dma && !apu.oam_dma) {
    if (apu.dmc_dma_halt) dma_dummy_read();
    else cpu_dmc_fetch();
  } else if (apu.dmc_dma && !apu.dmc_dma_halt) {
    cpu_dmc_fetch();
  } else if (apu.oam_dma_halt) {
    dma_dummy_read();
  } else {
    apu.oam_dma_aligned = 1;
    apu.oam_dma_value = cpu_bus_read(uint16_t((apu.oam_dma_page << 8) + apu.oam_dma_index));
  }
  apu.dmc_dma_halt = 0;
  apu.oam_dma_halt = 0;
}
