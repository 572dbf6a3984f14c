// The presented width: the picture shown may be wider than the machine's 256
// columns (16:9, 21:9, 32:9, or following the window's shape). Without a
// widening compositor the native picture sits between black bars.
#pragma once
#include <cstdint>

constexpr int PRESENT_MIN_WIDTH = 256;
constexpr int PRESENT_MAX_WIDTH = 864;
constexpr int PRESENT_HEIGHT = 240;

enum PresentMode { PRESENT_STOCK, PRESENT_16_9, PRESENT_21_9, PRESENT_32_9, PRESENT_FIT };

// Fills `out` (width x 240) around the native picture; nonzero when composed.
typedef int (*PresentCompositor)(uint32_t* out, int width, int height, int native_x, const uint32_t* native,
                                 void* user);

int present_get_mode();
int present_get_width();
int present_centre_offset();
int present_width_for_mode(int mode, int drawable_w, int drawable_h);
void present_set_mode(int mode);
void present_set_drawable_size(int width, int height);
void present_request_width(int width);
void present_defer_width_changes();
bool present_apply_pending_width();
void present_invalidate();
const uint32_t* present_get_frame(int* width, int* height);
int present_picture_offset(int width);
bool present_has_compositor();
void present_get_stats(uint64_t out[3]);  // composed, pillarboxed, native
bool present_parse_mode_name(const char* text, int* mode);
// Back to the initial state (tests, and a fresh run in the same process).
void present_reset();
