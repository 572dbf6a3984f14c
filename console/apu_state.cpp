// The APU block as a save-state section, its "apu." state text and its hash.
// Only the game-visible fields (put .. buttons) are dumped and hashed; the
// channel fields after them only shape the sound.
#include <cstddef>

#include "console/apu.h"
#include "console/apu_batch.h"
#include "console/trace.h"

namespace {

struct DumpField {
  const char* name;
  uint8_t offset;
  uint8_t size;
};

#define APU_FIELD(f) {#f, uint8_t(offsetof(ApuState, f)), uint8_t(sizeof(ApuState::f))}
const DumpField kFields[] = {
    APU_FIELD(put), APU_FIELD(five_step), APU_FIELD(irq_inhibit), APU_FIELD(reset_delay),
    APU_FIELD(counter), APU_FIELD(quarter), APU_FIELD(half), APU_FIELD(frame_irq),
    APU_FIELD(frame_irq_clear), APU_FIELD(frame_irq_out), APU_FIELD(len), APU_FIELD(reg),
    APU_FIELD(dmc_irq_enable), APU_FIELD(dmc_loop), APU_FIELD(dmc_irq), APU_FIELD(dmc_rate),
    APU_FIELD(dmc_timer), APU_FIELD(dmc_level), APU_FIELD(dmc_sample_addr),
    APU_FIELD(dmc_sample_len), APU_FIELD(dmc_bytes), APU_FIELD(dmc_addr), APU_FIELD(dmc_buffer),
    APU_FIELD(dmc_bits), APU_FIELD(dmc_silent), APU_FIELD(dmc_have_buffer), APU_FIELD(dmc_shifter),
    APU_FIELD(dmc_out_silent), APU_FIELD(dmc_playing), APU_FIELD(dmc_enable),
    APU_FIELD(dmc_enable_delay), APU_FIELD(dmc_start_delay), APU_FIELD(dmc_dma_cooldown),
    APU_FIELD(implicit_abort), APU_FIELD(implicit_abort_armed), APU_FIELD(dmc_dma),
    APU_FIELD(dmc_dma_halt), APU_FIELD(oam_dma), APU_FIELD(oam_dma_first), APU_FIELD(oam_dma_halt),
    APU_FIELD(oam_dma_aligned), APU_FIELD(oam_dma_page), APU_FIELD(oam_dma_index),
    APU_FIELD(oam_dma_value), APU_FIELD(strobe), APU_FIELD(strobed), APU_FIELD(shift),
    APU_FIELD(shift_delay), APU_FIELD(buttons),
};
#undef APU_FIELD

const uint8_t* block() { return reinterpret_cast<const uint8_t*>(&apu); }

}  // namespace

uint8_t* apu_state_block(size_t* size) {
  apu_room_drop();  // the block may be written: a loaded record is not the one the room was counted on
  if (size) *size = sizeof(ApuState);
  return reinterpret_cast<uint8_t*>(&apu);
}

void apu_dump_state(FILE* f) {
  for (const DumpField& d : kFields) {
    std::fprintf(f, "apu.%s", d.name);
    for (int i = 0; i < d.size; i++)
      std::fprintf(f, "%s%02X", (i % 32 == 0) ? " " : "", block()[d.offset + i]);
    std::fputc('\n', f);
  }
}

uint64_t apu_hash_state(uint64_t seed) {
  uint64_t h = 0;
  for (const DumpField& d : kFields)
    for (int i = 0; i < d.size; i++) h = h * 131 + block()[d.offset + i];
  return trace_hash_combine(seed, h);
}
