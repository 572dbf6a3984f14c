// The disk system's front door: disk events scheduled by frame, the disk
// key's controller over the drive, the operations the window, the menu and
// the automation server call, the replay of window input files and the
// "HOST" save-state section. Every disk change made here prints one
// "[dud disk]" line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fds/fds_swap.h"

struct FdsDiskEvent {
  int32_t frame;
  uint8_t kind;  // 'E' eject, 'I' insert, 'S' select, 'A' action
  int32_t side;  // -1 none
};

// One pad step of a window input file.
struct FdsPadStep {
  int32_t frame;
  uint8_t pad;      // 0..3
  uint8_t buttons;
  uint8_t reset;    // 1: the console's reset button before this frame; pads unchanged
};

constexpr size_t FDS_HOST_STATE_SIZE = 40;

// A disk side written 1A, 2B (disk and letter), A/B, or a decimal 0..255;
// -1 when the text is not a side.
int host_parse_disk_side(const char* text);

bool fds_schedule_disk_event(int32_t frame, const char* word, const char* side_text);
void fds_run_disk_events(long frame);
size_t fds_disk_event_count();
// Passes over the scheduled events of frames before `frame` (a loaded state
// continues from there).
void fds_skip_disk_events_before(long frame);
// Forgets the schedule, the replay, the remembered side and the controller (tests).
void fds_front_clear();

FdsSwapController* fds_swap_controller();
bool fds_disk_eject(long frame);
bool fds_disk_insert(long frame, int32_t side);
int fds_disk_choose(uint64_t now_ms, long frame, int32_t side);
int fds_disk_press(uint64_t now_ms, long frame);
void fds_disk_tick(uint64_t now_ms, long frame);
void fds_frame_tick(long frame);
double host_frame_seconds();
bool fds_fast_load_active();
int32_t fds_last_side();
void fds_hle_set_setting(int axis, int value);
// Frame numbers handed to the controller are turned into its milliseconds so.
uint64_t fds_frame_ms(long frame);

// The window input replay: the runner hands over the file's pad steps.
void fds_window_input_load(const FdsPadStep* steps, size_t count);
// reset (when given) is set when a reset step falls on this frame or one
// passed since the last call, else cleared.
bool fds_window_input_frame(long frame, uint8_t* pads, size_t length, bool* reset = nullptr);

// Draws the drive's status box into a 32-bit picture when the disk key's
// status is showing at now_ms (a disk program only), with the key named
// "DISK". Returns whether a box was drawn. For pictures made outside the
// window, such as headless captures.
bool fds_draw_disk_status(uint32_t* pixels, int width, int height, uint64_t now_ms);

size_t fds_host_state_save(uint8_t* buffer, size_t capacity);
bool fds_host_state_load(const uint8_t* data, size_t size, int apply);
// The frame a loaded HOST section continues from, or -1 when none was loaded.
int64_t fds_host_loaded_frame();
