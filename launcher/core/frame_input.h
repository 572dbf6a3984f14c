// Per-pass input decisions of the launcher loop, kept apart from SDL and the
// UI library so that they can be checked on their own.
#pragma once

// What gamepad navigation of the UI depends on in one pass.
struct VuiNavGate {
    bool pad_pressed;     // a controller button was pressed in this window
    bool commit_running;  // the launch-commit job is preparing the game
    bool job_running;     // a background job (setup, build, BIOS) runs
    bool capture_armed;   // a binding or hotkey capture waits for its input
    int auto_map_step;    // the controller page's Auto Map step, -1 when idle
};

// Pad input steers the UI only once the player has used a pad here, and
// never while it belongs to something else: a running job's window, a
// capture or Auto Map.
bool vui_gamepad_nav_enabled(const VuiNavGate& g);

// On the video drivers whose platform back end fills in the mouse position
// from the desktop's pointer while the window has keyboard focus, that
// position is in window pixels; the UI works in logical units. Returns true
// and the position in logical units when the rule applies (a scale other
// than 1, one of those drivers, focus), false when the event positions
// stand.
bool vui_focused_mouse_position(const char* video_driver, bool focused, float coord_scale, int global_x,
                                int global_y, int window_x, int window_y, float* x, float* y);
