// The program's entry: start-up checks, power-on and the headless loop.
#pragma once
#include <cstdint>
#include <cstdio>

int host_main(int argc, char** argv);
void host_write_wav_header(FILE* f, int rate, uint32_t samples);
void host_write_frame_record(FILE* f, uint32_t frame);
double host_seconds_now();
