// The status protocol of the public test ROMs, driven on the whole machine:
// $6001-$6003 hold DE B0 61 while the program runs, $6000 holds $80 while
// it works, $81 when it asks for the reset button, and its result below
// $80 at the end; $6004 starts a zero-terminated text.
#pragma once
#include <cstdint>
#include <string>

#include "console/machine.h"
#include "exec/run.h"

struct StatusRun {
  int result;  // the final code, -1 when the program never finished
  std::string text;
  int resets;  // reset presses the harness made
};

inline std::string status_protocol_text() {
  std::string text;
  for (uint16_t a = 0x6004; a < 0x7000; a++) {
    uint8_t b;
    if (!cpu_peek(a, &b) || b == 0) break;
    text.push_back(char(b));
  }
  return text;
}

// Runs the powered machine for at most max_frames. A program that asks for
// a reset gets it once at least 100 ms of emulated time have passed since
// the request was first seen, and once for each request.
inline StatusRun status_protocol_run(int max_frames) {
  StatusRun out{-1, "", 0};
  bool running = false;
  int request_frames = 0;  // frames run since the request was seen
  bool pressed = false;
  for (int frame = 0; frame < max_frames; frame++) {
    if (request_frames > 0 && !pressed && double(request_frames) * cpu_frame_seconds() >= 0.1) {
      cpu_press_reset();
      pressed = true;
      out.resets++;
    }
    run_frame();
    uint8_t sig[3], status;
    if (!cpu_peek(0x6001, &sig[0]) || !cpu_peek(0x6002, &sig[1]) || !cpu_peek(0x6003, &sig[2])) continue;
    if (sig[0] != 0xDE || sig[1] != 0xB0 || sig[2] != 0x61) continue;
    cpu_peek(0x6000, &status);
    if (status == 0x80) running = true;
    if (status == 0x81) {
      running = true;
      request_frames++;
      continue;
    }
    request_frames = 0;
    pressed = false;
    if (running && status < 0x80) {
      out.result = status;
      out.text = status_protocol_text();
      return out;
    }
  }
  out.text = status_protocol_text();
  return out;
}
