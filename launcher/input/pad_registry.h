// The game controllers the launcher opens (eight slots, process-wide) and
// the list of connected pads that every launcher frame rebuilds.
#pragma once
#include <SDL.h>

#include <cstdint>

struct LauncherPadSlot {
    int32_t instance_id;
    SDL_GameController* sdl_controller;  // null: the slot is free
    int32_t gyro_enabled;
};

struct LauncherPadInfo {
    int32_t instance_id;
    char name[64];
    char guid[40];
    int32_t gyro_valid;
    float gyro_sample;
};

// The gyro sensor calls, replaceable so that tests can give samples that
// SDL's virtual controllers cannot.
struct VuiPadSensorOps {
    SDL_bool (*has_gyro)(SDL_GameController* c);
    int (*set_gyro)(SDL_GameController* c, SDL_bool on);
    int (*read_gyro)(SDL_GameController* c, float* data, int count);
};
// nullptr restores SDL's own calls; returns the table that was in use.
const VuiPadSensorOps* vui_pad_set_sensor_ops(const VuiPadSensorOps* ops);

extern LauncherPadInfo vui_launcher_pads[8];
extern int vui_launcher_pad_count;

LauncherPadSlot* vui_find_launcher_pad(int instance_id);
const LauncherPadSlot* vui_launcher_pad_slot(int index);  // 0..7, for tests and pages
int vui_pad_is_released(int instance_id);
uint32_t vui_pad_buttons(int instance_id);
int vui_launcher_pads_refresh(LauncherPadInfo* list, int capacity, int motion);
void vui_launcher_pads_close();
