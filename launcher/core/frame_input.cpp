#include "frame_input.h"

#include <cstring>

bool vui_gamepad_nav_enabled(const VuiNavGate& g) {
    return g.pad_pressed && !g.commit_running && !g.job_running && !g.capture_armed && g.auto_map_step < 0;
}

bool vui_focused_mouse_position(const char* video_driver, bool focused, float coord_scale, int global_x,
                                int global_y, int window_x, int window_y, float* x, float* y) {
    if (!focused || !video_driver || !(coord_scale > 0.0f) || coord_scale == 1.0f) return false;
    static const char* const kGlobalDrivers[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    bool listed = false;
    for (const char* d : kGlobalDrivers) listed |= std::strcmp(video_driver, d) == 0;
    if (!listed) return false;
    if (x) *x = float(global_x - window_x) / coord_scale;
    if (y) *y = float(global_y - window_y) / coord_scale;
    return true;
}
