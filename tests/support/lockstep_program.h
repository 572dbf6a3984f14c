// Random but well-formed cartridges for the lock-step comparison of the
// fast paths with the reference model. A byte string picks the board, the
// machine's settings, the CHR, OAM and palette contents, and three lists of
// actions (the reset code's, the NMI handler's and the IRQ handler's, and the
// main loop's): delays of cycles and of lines, writes and reads of the PPU,
// APU and controller registers, OAM DMA from RAM and ROM pages, DMC samples,
// CHR-RAM and nametable writes through $2006/$2007, polling loops, the
// board's own registers, and waits into the vertical blank's last lines and
// the pre-render line (which half the NMI handlers end with) before an OAM
// DMA, a write or a sweep of reads a few dots apart. Every 8 KB bank of
// program ROM holds the same image, so the code runs on whatever the board
// maps; the IRQ handler returns with the interrupt flag set, so a source
// nobody acknowledges cannot stall the program, and every loop is counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LockstepProgram {
  std::vector<uint8_t> rom;  // iNES / NES 2.0 image
  uint8_t align = 0;         // CPU/PPU alignment at power-on
  uint8_t pal = 0;           // 1: PAL timing
  uint8_t audio = 0;         // 1: audio output on (samples compared too)
  int frames = 4;            // frames to compare
  int check_line = -1;       // also compared at the start of this line of each frame; -1 none
  const char* board = "";    // the board's name, for messages
};

// Builds the cartridge and settings from the input (any byte string).
LockstepProgram lockstep_program_build(const uint8_t* data, size_t size);

// Loads the program, powers the machine on and runs its frames in lock-step.
// Returns the first differing frame (-1: none) and the comparator's message.
int lockstep_program_run(const LockstepProgram& p, std::string* message);

// A byte string written as hex digits (spaces and newlines ignored), for
// rows that keep an input the fuzzer found.
std::vector<uint8_t> lockstep_program_hex(const char* hex);
