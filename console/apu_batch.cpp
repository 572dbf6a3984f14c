// Deferred APU steps (see console/apu_batch.h): which steps are plain, and
// the catch-up that applies a run of them at once.
#include "console/apu_batch.h"

#include "console/apu.h"
#include "console/bus_m2.h"

uint8_t apu_batching;
uint8_t apu_owe_expansion;
uint8_t apu_board_feeds;
uint32_t apu_owed;
uint32_t apu_room;
uint32_t apu_room_kept;

namespace {

// The DMC with nothing to play: no sample byte left, nothing buffered, no
// fetch about to be forced and its output silent. Only a register write or
// a DMA cycle changes that, and both settle the APU first. Such a DMC's
// output-cycle ends change nothing but the timer, the bit count and the
// (empty) shifter, and keep it idle.
inline bool dmc_idle(const ApuState& a) {
  return !a.dmc_bytes && !a.dmc_have_buffer && a.dmc_out_silent && !a.implicit_abort_armed;
}

// Gets before the timer, now at `t`, reloads: it counts down by 2 a get
// step and reloads at or below 2.
inline uint32_t dmc_plain_gets(uint32_t t) { return t > 2 ? (t - 1) / 2 : 0; }

// `gets` get steps of an idle DMC, or of a playing one whose reloads in them
// all leave bits to play (apu_plain_room stops short of the reload that
// empties the bit count: that one takes the buffered byte and may ask for
// the next). Each reload does what apu_dmc_get_step does: moves the level
// unless the output is silent, shifts the shifter and counts the bit down.
void dmc_fold_gets_one_by_one(uint32_t gets, bool idle) {
  uint32_t t = apu.dmc_timer;
  while (gets) {
    const uint32_t plain = dmc_plain_gets(t);
    if (gets <= plain) {
      t -= 2 * gets;
      break;
    }
    gets -= plain + 1;
    t = apu.dmc_rate;
    if (idle) {
      ++SpeedCounters::dmc_folds;
      apu.dmc_shifter >>= 1;
      if (__builtin_expect(SpeedFaults::dmc_fold, 0)) {
        SpeedFaults::dmc_fold = 0;
      } else if (apu.dmc_bits <= 1) {
        apu.dmc_bits = 8;
        apu.dmc_silent = 1;  // no byte left to ask for
      } else {
        apu.dmc_bits -= 1;
      }
      continue;
    }
    ++SpeedCounters::dmc_play_folds;
    if (!apu.dmc_out_silent) {
      const uint8_t level = apu_dmc_level_moved(apu.dmc_level, apu.dmc_shifter);
      if (__builtin_expect(SpeedFaults::dmc_play == 1, 0) && level != apu.dmc_level) SpeedFaults::dmc_play = 0;
      else apu.dmc_level = level;
    }
    apu.dmc_shifter >>= 1;
    apu.dmc_bits -= 1;
  }
  apu.dmc_timer = uint16_t(t);
}

// The same for an idle DMC in closed form: its reloads come every
// plain(rate) + 1 gets after the first, and each one only shifts the empty
// shifter and counts the bit down, from 1 back to 8 with the DMC silent.
void dmc_fold_idle_gets(uint32_t gets) {
  const uint32_t t = apu.dmc_timer;
  const uint32_t first = dmc_plain_gets(t) + 1;  // the get that reloads first
  const uint32_t every = dmc_plain_gets(apu.dmc_rate) + 1;
  const uint32_t after = gets - first;  // gets after the first reload
  const uint32_t reloads = 1 + after / every;
  apu.dmc_timer = uint16_t(apu.dmc_rate - 2 * (after % every));
  SpeedCounters::dmc_idle_closed += 1;
  SpeedCounters::dmc_folds += reloads;
  apu.dmc_shifter = reloads >= 8 ? 0 : uint8_t(apu.dmc_shifter >> reloads);
  const uint32_t down = apu.dmc_bits > 1 ? apu.dmc_bits - 1u : 0u;  // reloads before one back to 8
  if (reloads <= down) {
    apu.dmc_bits = uint8_t(apu.dmc_bits - reloads);
  } else {
    uint32_t bits = 8 - (reloads - down - 1) % 8;
    if (__builtin_expect(SpeedFaults::dmc_idle_closed, 0)) {
      SpeedFaults::dmc_idle_closed = 0;  // the lock-step test's fault
      bits = bits == 1 ? 8 : bits - 1;
    }
    apu.dmc_bits = uint8_t(bits);
    apu.dmc_silent = 1;  // no byte left to ask for
  }
}

// The get steps of a catch-up that reach a reload (or meet a fault).
__attribute__((noinline)) void dmc_fold_gets(uint32_t gets) {
  if (__builtin_expect(SpeedFaults::apu_settle == 1, 0)) {
    SpeedFaults::apu_settle = 0;
    gets -= 1;
  }
  const bool idle = dmc_idle(apu);
  if (idle && !SpeedFaults::dmc_fold && gets > dmc_plain_gets(apu.dmc_timer)) dmc_fold_idle_gets(gets);
  else dmc_fold_gets_one_by_one(gets, idle);
}

}  // namespace

void apu_settle_steps() {
  // The board's owed clocks first: their catch-up brings in its sound of
  // the steps owed here (and hands back any calm cycles granted).
  if (apu_owe_expansion && apu_board_owes()) apu_board_settle();
  const uint32_t n = apu_owed;
  apu_owed = 0;
  SpeedCounters::apu_batched_steps += n;
  if (apu_output_on) {
    apu_sound_steps(n);
    apu_mix_owed_expansion_settled(n);
  }
  // Get steps are those taken while `put` is 0; the phase alternates.
  const uint32_t gets = apu.put ? n / 2 : (n + 1) / 2;
  apu.counter = uint16_t(apu.counter + n);
  apu.put = uint8_t(apu.put ^ (n & 1));
  if (gets) {
    // Most catch-ups end before the DMC timer's next reload: it counts down
    // by 2 a get step and reloads at or below 2.
    const uint32_t t = apu.dmc_timer;
    if (__builtin_expect(2 * gets < t && !SpeedFaults::apu_settle, 1)) apu.dmc_timer = uint16_t(t - 2 * gets);
    else dmc_fold_gets(gets);
    apu.dmc_dma_cooldown = apu.dmc_dma_cooldown > 2 * gets ? uint8_t(apu.dmc_dma_cooldown - 2 * gets) : 0;
    apu.strobed = 0;  // the strobe is low through plain steps
  }
  // Every step copies the halt bits from the registers, which only a write
  // (after a catch-up) changes.
  apu.len[0].halt = (apu.reg[0x0] >> 5) & 1;
  apu.len[1].halt = (apu.reg[0x4] >> 5) & 1;
  apu.len[2].halt = (apu.reg[0x8] >> 7) & 1;
  apu.len[3].halt = (apu.reg[0xC] >> 5) & 1;
}

void apu_board_settle() {
  if (bus_m2_owed) bus_m2_settle();
  if (bus_disk_owed) bus_disk_settle();
}

void apu_clock_slow() {
  if (apu_owed) apu_settle_steps();
  if (apu_batching) {
    // A settle point took the room back without the APU having moved since:
    // a plain step is owed as the room would have owed it.
    apu_room = apu_plain_room();
    if (apu_room) {
      // Nothing is owed yet: the record of owed samples has room.
      if (apu_owe_expansion && !apu_board_owes()) apu_mix_owe_expansion();
      --apu_room;
      ++apu_owed;
      return;
    }
  }
  // The step's mix takes the board's output as its clocks leave it.
  if (apu_owe_expansion && apu_board_owes()) apu_board_settle();
  apu_step();
  if (apu_batching) apu_room = apu_plain_room();
}

uint32_t apu_plain_room() {
  if (apu_room_kept) {
    uint32_t room = apu_room_kept;
    apu_room_kept = 0;
    ++SpeedCounters::apu_room_keeps;
    if (__builtin_expect(SpeedFaults::apu_keep == 2, 0)) room += 1;
    return room;
  }
  return apu_fresh_room();
}

uint32_t apu_fresh_room() {
  const ApuState& a = apu;
  // Anything in flight makes the next step do more than count.
  if (a.reset_delay >= 0 || a.frame_irq_clear || a.quarter || a.half || a.strobe ||
      a.shift_delay[0] || a.shift_delay[1] || a.dmc_start_delay || a.dmc_enable_delay ||
      (a.len[0].reload_pending | a.len[1].reload_pending | a.len[2].reload_pending | a.len[3].reload_pending))
    return 0;
  const uint16_t event = apu_frame_event_after(a.counter);
  if (!event) return 0;
  uint32_t room = uint32_t(event - a.counter - 1);
  // An idle DMC's reloads are folded into the catch-up (dmc_fold_gets).
  if (dmc_idle(a)) return room;
  // Get steps count the DMC timer down by 2 and are plain while it stays
  // above 2 before the step; the reloads that leave bits to play are folded
  // too, so the room runs up to the one that empties the bit count.
  uint32_t plain_gets = dmc_plain_gets(a.dmc_timer);
  if (a.dmc_bits > 1) plain_gets += uint32_t(a.dmc_bits - 1) * (dmc_plain_gets(a.dmc_rate) + 1);
  const uint32_t dmc_room = a.put ? 2 * plain_gets + 1 : 2 * plain_gets;
  if (dmc_room < room) room = dmc_room;
  return room;
}
