// The frame runner: the only place where CPU code runs. One frame is a
// sequence of steps until the PPU reports the end of the visible frame.
#pragma once
#include <cstdint>

// Cycle books by where the code ran; never reset during a run.
struct ExecStats {
  uint64_t native_cycles;
  uint64_t interp_ram_cycles;
  uint64_t interp_rom_cycles;
  uint64_t interp_high_cycles;
  uint64_t interp_io_cycles;
};

extern ExecStats exec_stats;
extern uint8_t native_enabled;  // cleared by --interp-only
extern uint8_t native_stop;
extern void (*frame_line_hook)();

// Miss-log counters; null while the miss log is off.
extern uint32_t* miss_rom_counters;
extern uint32_t* miss_ram_counters;      // 0x10000 entries, by PC
extern uint8_t* miss_opcode_bitmap;      // 0x10000 * 32 bytes: opcode seen at PC

void run_frame();
void run_step();
// Step 2 of a frame: steps (and armed hook sites) until leave_run is raised.
void run_steps_until_leave();
void run_power_on();
uint64_t run_miss_slot_count();
void run_miss_slot_split(uint64_t slot, uint32_t* page, uint16_t* address);
