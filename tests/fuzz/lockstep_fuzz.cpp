// Differential fuzz target of the fast paths against the reference model:
// the input drives a generator of random but well-formed programs (board,
// alignment, region, audio, OAM, CHR and palette contents, timed register
// traffic, handlers; tests/support/lockstep_program.h), each runs a few
// frames in lock-step, and any frame whose two machine states or audio
// differ is a crash, with the comparator's message on stderr. With
// KES_LOCKSTEP_ROM_OUT set, each input's cartridge is also written there, so
// that a finding can be run in the runner (--lockstep, --screenshot).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/lockstep_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LockstepProgram p = lockstep_program_build(data, size);
  // KES_LOCKSTEP_SKIP_BOARDS: board names (comma separated) whose inputs are
  // passed over, for a slice that must not stop on a difference known and
  // being mended on its own.
  if (const char* skip = getenv("KES_LOCKSTEP_SKIP_BOARDS")) {
    const std::string list = std::string(",") + skip + ",";
    if (list.find(std::string(",") + p.board + ",") != std::string::npos) return 0;
  }
  if (const char* out = getenv("KES_LOCKSTEP_ROM_OUT")) {
    if (FILE* f = fopen(out, "wb")) {
      fwrite(p.rom.data(), 1, p.rom.size(), f);
      fclose(f);
    }
    fprintf(stderr, "%s, alignment %u, %s, audio %s, %d frames\n", p.board, unsigned(p.align),
            p.pal ? "PAL" : "NTSC", p.audio ? "on" : "off", p.frames);
  }
  std::string message;
  if (lockstep_program_run(p, &message) >= 0) {
    fprintf(stderr, "lockstep difference: %s\n", message.c_str());
    __builtin_trap();
  }
  return 0;
}
