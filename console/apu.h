// The sound unit of the 2A03 with the controller ports and the DMA request
// state that the bus serves. ApuState is saved whole ("APU ", 132 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ApuLength {
  uint8_t counter;
  uint8_t halt;
  uint8_t reload_pending;
  uint8_t reload_value;
  uint8_t enabled;
};

struct ApuState {
  uint8_t put;               // 1 on put cycles, 0 on get cycles
  uint8_t five_step;
  uint8_t irq_inhibit;
  int8_t reset_delay;        // -1 when idle
  uint16_t counter;
  uint8_t quarter;
  uint8_t half;
  uint8_t frame_irq;
  uint8_t frame_irq_clear;
  uint8_t frame_irq_out;
  ApuLength len[4];          // pulse 1, pulse 2, triangle, noise
  uint8_t reg[16];
  uint8_t dmc_irq_enable;
  uint8_t dmc_loop;
  uint8_t dmc_irq;
  uint16_t dmc_rate;
  uint16_t dmc_timer;
  uint8_t dmc_level;
  uint8_t reserved0;
  uint16_t dmc_sample_addr;
  uint16_t dmc_sample_len;
  uint16_t dmc_bytes;
  uint16_t dmc_addr;
  uint8_t dmc_buffer;
  uint8_t dmc_bits;
  uint8_t dmc_silent;
  uint8_t dmc_have_buffer;
  uint8_t dmc_shifter;
  uint8_t dmc_out_silent;
  uint8_t dmc_playing;
  uint8_t dmc_enable;
  uint8_t dmc_enable_delay;
  uint8_t dmc_start_delay;
  uint8_t dmc_dma_cooldown;
  uint8_t implicit_abort;
  uint8_t implicit_abort_armed;
  uint8_t dmc_dma;
  uint8_t dmc_dma_halt;
  uint8_t oam_dma;
  uint8_t oam_dma_first;
  uint8_t oam_dma_halt;
  uint8_t oam_dma_aligned;
  uint8_t oam_dma_page;
  uint8_t oam_dma_index;
  uint8_t oam_dma_value;
  uint8_t strobe;
  uint8_t strobed;
  uint8_t shift[2];
  uint8_t shift_delay[2];
  uint8_t buttons[2];
  uint16_t pulse1_period;
  uint16_t pulse1_timer;
  uint8_t pulse1_step;
  uint8_t pulse1_env_start;
  uint8_t pulse1_env_divider;
  uint8_t pulse1_env_decay;
  uint8_t pulse1_sweep_divider;
  uint8_t pulse1_sweep_reload;
  uint16_t pulse2_period;
  uint16_t pulse2_timer;
  uint8_t pulse2_step;
  uint8_t pulse2_env_start;
  uint8_t pulse2_env_divider;
  uint8_t pulse2_env_decay;
  uint8_t pulse2_sweep_divider;
  uint8_t pulse2_sweep_reload;
  uint16_t tri_period;
  uint16_t tri_timer;
  uint8_t tri_step;
  uint8_t tri_linear;
  uint8_t tri_linear_reload;
  uint8_t tri_output;
  uint16_t noise_period;
  uint16_t noise_timer;
  uint16_t noise_lfsr;
  uint8_t noise_env_start;
  uint8_t noise_env_divider;
  uint8_t noise_env_decay;
  uint8_t reserved1;
};
static_assert(sizeof(ApuState) == 132, "APU section is 132 bytes");
static_assert(offsetof(ApuState, len) == 11);
static_assert(offsetof(ApuState, reg) == 31);
static_assert(offsetof(ApuState, dmc_rate) == 50);
static_assert(offsetof(ApuState, dmc_sample_addr) == 56);
static_assert(offsetof(ApuState, dmc_buffer) == 64);
static_assert(offsetof(ApuState, dmc_playing) == 70);
static_assert(offsetof(ApuState, dmc_dma) == 77);
static_assert(offsetof(ApuState, oam_dma) == 79);
static_assert(offsetof(ApuState, oam_dma_value) == 85);
static_assert(offsetof(ApuState, strobe) == 86);
static_assert(offsetof(ApuState, buttons) == 92);
static_assert(offsetof(ApuState, pulse1_period) == 94);
static_assert(offsetof(ApuState, pulse2_period) == 104);
static_assert(offsetof(ApuState, tri_period) == 114);
static_assert(offsetof(ApuState, noise_period) == 122);
static_assert(offsetof(ApuState, noise_env_decay) == 130);

extern ApuState apu;

// Called by the master clock and the bus.
void apu_step();
void apu_update_irq();
void apu_write_register(uint16_t addr, uint8_t value);
uint8_t apu_read_status();
uint8_t apu_read_port(int port);
void apu_reset();
