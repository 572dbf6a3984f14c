// Deferred APU steps (see console/apu_batch.h): which steps are plain, and
// the catch-up that applies a run of them at once.
#include "console/apu_batch.h"

#include "console/apu.h"

uint8_t apu_batching;
uint8_t apu_batch_sound;
uint32_t apu_owed;
uint32_t apu_room;
uint8_t apu_fault_settle;
uint64_t apu_batched_steps;

void apu_settle_steps() {
  const uint32_t n = apu_owed;
  apu_owed = 0;
  apu_batched_steps += n;
  if (apu_output_on) apu_sound_steps(n);
  // Get steps are those taken while `put` is 0; the phase alternates.
  const uint32_t gets = apu.put ? n / 2 : (n + 1) / 2;
  apu.counter = uint16_t(apu.counter + n);
  apu.put = uint8_t(apu.put ^ (n & 1));
  if (gets) {
    uint32_t spent = 2 * gets;
    if (__builtin_expect(apu_fault_settle == 1, 0)) {
      apu_fault_settle = 0;
      spent -= 2;
    }
    apu.dmc_timer = uint16_t(apu.dmc_timer - spent);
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

void apu_clock_slow() {
  if (apu_owed) apu_settle_steps();
  apu_step();
  if (apu_batching) apu_room = apu_plain_room();
}

uint32_t apu_plain_room() {
  const ApuState& a = apu;
  // Anything in flight makes the next step do more than count.
  if ((apu_output_on && !apu_batch_sound) || a.reset_delay >= 0 || a.frame_irq_clear || a.quarter || a.half || a.strobe ||
      a.shift_delay[0] || a.shift_delay[1] || a.dmc_start_delay || a.dmc_enable_delay ||
      (a.len[0].reload_pending | a.len[1].reload_pending | a.len[2].reload_pending | a.len[3].reload_pending))
    return 0;
  const uint16_t event = apu_frame_event_after(a.counter);
  if (!event) return 0;
  uint32_t room = uint32_t(event - a.counter - 1);
  // Get steps count the DMC timer down by 2 and are plain while it stays
  // above 2 before the step.
  const uint32_t t = a.dmc_timer;
  const uint32_t plain_gets = t > 2 ? (t - 1) / 2 : 0;
  const uint32_t dmc_room = a.put ? 2 * plain_gets + 1 : 2 * plain_gets;
  if (dmc_room < room) room = dmc_room;
  return room;
}
