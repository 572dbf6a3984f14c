// The RAM adapter's sound channel: a 64-step wavetable bent by a modulation
// unit, with volume and modulation-depth envelopes and a master volume. Its
// state is the tail of the adapter state, so it travels in the CART section.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

void fds_audio_set_profile(uint32_t profile);
void fds_audio_reset();
void fds_audio_clock();
// Clocks that may be caught up in one go from here before an envelope
// steps, and such a catch-up of `count` clocks (with audio on inside a frame
// run, the output of each goes into the mix: apu_mix_expansion_run).
uint32_t fds_audio_room();
void fds_audio_run(uint32_t count);
bool fds_audio_read(uint16_t addr, uint8_t* value);
void fds_audio_write(uint16_t addr, uint8_t value);
void fds_audio_mod_update(uint16_t pitch);
void fds_audio_output_update();
double fds_audio_sample();
void fds_audio_frame_event();
constexpr size_t FDS_AUDIO_PACK_SIZE = 171;
size_t fds_audio_pack_registers(uint8_t* out);
void fds_dump_audio_state(FILE* f);
