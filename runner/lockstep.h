// Lock-step check of the fast paths: every frame runs twice from the same
// starting state, once with the fast paths and once on the reference model
// alone, and the two complete machine states (every save-state section:
// CPU, bus and RAM, board, PPU with picture, APU, trace hash) and the audio
// samples must agree byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct LockstepStats {
  uint64_t frames;   // frames compared
  uint64_t samples;  // audio samples compared
};
extern LockstepStats lockstep_stats;

// Runs one frame (run_frame) as above and leaves the machine in the
// reference run's state. The reference run's audio samples, if output is
// on, are appended to *samples. False, with where they first differ in msg,
// when the runs disagree or a state cannot be taken.
//
// A frame that has not finished both runs after lockstep_time_bound seconds
// of wall time (a fast path stuck in a loop that never ends the frame) ends
// the process: "lockstep: frame N ran past S s" on standard error, exit 1.
// A frame takes milliseconds; the bound only turns a hang into a failure.
bool lockstep_run_frame(std::vector<int16_t>* samples, char* msg, size_t msg_size);
extern unsigned lockstep_time_bound;  // seconds, 0: no bound

// The same, and the two machines are also compared whole when the frame
// reaches the start of line `check_line` (0-261), where records that the
// frame's end no longer shows (the pre-render line's evaluation state, say)
// still differ. Taken only while no other line hook is set.
bool lockstep_run_frame_checked(int check_line, std::vector<int16_t>* samples, char* msg, size_t msg_size);
