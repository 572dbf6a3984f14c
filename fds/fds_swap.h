// The one-key disk swapper and its status box. The controller knows the
// drive only through its callbacks; time comes from the caller, in
// milliseconds for the status window and in frames for the insert delay.
#pragma once
#include <cstddef>
#include <cstdint>

struct FdsSwapCallbacks {
  void* user;
  int32_t (*current_side)(void* user);  // -1: empty
  uint32_t (*side_count)(void* user);
  bool (*eject)(void* user);
  bool (*insert)(void* user, int32_t side);
  bool (*spinning)(void* user);
  bool (*writing)(void* user);
  const char* (*save_text)(void* user);  // null or "" when there is nothing to say
};

struct FdsSwapController {
  FdsSwapCallbacks cb;
  uint32_t status_window_ms;  // 3000
  uint32_t insert_delay;      // frames, 30
  uint64_t shown_until;
  uint8_t shown;
  int32_t target;             // -1 none
  uint8_t waiting_write;
  int32_t insert_frame;
  int32_t last_side;
  uint32_t presses, peeks, swaps, inserts;
};

struct FdsSwapStatus {
  uint8_t visible;
  uint8_t swapping;
  uint8_t waiting_write;
  int32_t current;
  int32_t target;
  int32_t next;
  int32_t side_count;
  uint8_t motor;
  const char* save_text;  // null when empty
};

// The disk key's results.
enum FdsDiskAction : int { FDS_ACTION_NONE = 0, FDS_ACTION_PEEK, FDS_ACTION_SWAP, FDS_ACTION_NEXT, FDS_ACTION_INSERT };
const char* fds_disk_action_name(int action);

void fds_swap_init(FdsSwapController* c, const FdsSwapCallbacks* callbacks);
int fds_swap_press(FdsSwapController* c, uint64_t now_ms, int32_t frame);
int fds_swap_choose(FdsSwapController* c, uint64_t now_ms, int32_t frame, int32_t side);
int fds_swap_start(FdsSwapController* c, int32_t frame, int32_t side);
bool fds_swap_tick(FdsSwapController* c, uint64_t now_ms, int32_t frame);
void fds_swap_cancel(FdsSwapController* c);
int32_t fds_swap_next_side(const FdsSwapController* c, int32_t side);
bool fds_swap_status(const FdsSwapController* c, uint64_t now_ms, FdsSwapStatus* out);

void fds_side_label(char* buf, size_t size, int32_t side);
void fds_swap_status_text(const FdsSwapStatus* s, const char* key_name, char* title, size_t title_size, char* body,
                          size_t body_size);
// Draws text with the built-in 3x5 font into 32-bit pixels (clipped);
// returns x after the text.
int fds_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                  const char* text);
// The drive's status box, centred at the top of the frame; every write is
// clipped to the frame.
void fds_draw_status_box(uint32_t* pixels, int width, int height, const char* title, const char* body);
// The five rows of a glyph (bit 2 the left column); false outside the font.
bool fds_font_glyph(char c, uint8_t rows[5]);
