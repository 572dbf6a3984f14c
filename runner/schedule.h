// The schedule files that drive headless runs: pad buttons per frame and
// Zapper aim per frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fds/fds_front.h"

// The largest schedule read: hours of per-frame lines. A pipe that goes on
// past it is refused rather than read forever.
constexpr uint64_t SCHEDULE_FILE_SIZE_MAX = 64ull << 20;

struct InputStep {
  int32_t frame;
  uint8_t pad;      // 0..3
  uint8_t buttons;  // A B SELECT START UP DOWN LEFT RIGHT from bit 7 down
  uint8_t reset;    // 1: the console's reset button is pressed before this frame; pads unchanged
};

struct ZapperStep {
  int32_t frame;
  int32_t x;
  int32_t y;
  int32_t trigger;  // 0 or 1
};

struct InputSchedule {
  std::vector<InputStep> steps;
  size_t read_pos = 0;
  uint8_t pads[4] = {0, 0, 0, 0};
  int disk_events = 0;
};

struct ZapperSchedule {
  std::vector<ZapperStep> steps;
  size_t read_pos = 0;
};

uint8_t host_parse_buttons(const char* text);
// False, with "FILE:LINE: what: WORD" on standard error, for a line that
// is not a schedule line (a misspelled button, no frame number, ...).
bool host_read_input_schedule(const char* path, InputSchedule* out);
bool host_read_zapper_schedule(const char* path, ZapperSchedule* out);
