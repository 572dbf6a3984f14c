// The binding capture state the launcher model carries: which row of which
// column waits for a key or button, and the Map All sequence around it.
#pragma once
#include <cstdint>

struct BindingCapture {
    uint8_t active;           // a player-row or shortcut capture is armed
    int32_t row;              // player action row or shortcut index
    int32_t slot;             // 0 primary, 1 alternate
    uint8_t pad_column;       // 0 keyboard, 1 controller
    uint8_t map_all;          // the Map All sequence runs
    uint8_t wait_release;     // controller input held back until the pad is released
    int32_t map_all_step;     // 0..23
    uint8_t mouse_ok;         // mouse buttons may be captured
    uint8_t camera_active;    // a 3D-camera key capture is armed
    int32_t camera_action;    // 0..11
    uint8_t shortcut_target;  // the row is a shortcut row, not a player row
    uint8_t hotkey_active;    // a launcher hotkey capture is armed
    int32_t hotkey_index;     // 0..17
};
