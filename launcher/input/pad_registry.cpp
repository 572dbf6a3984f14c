#include "launcher/input/pad_registry.h"

#include <cstdio>
#include <cstring>

namespace {

SDL_bool sdl_has_gyro(SDL_GameController* c) { return SDL_GameControllerHasSensor(c, SDL_SENSOR_GYRO); }
int sdl_set_gyro(SDL_GameController* c, SDL_bool on) { return SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_GYRO, on); }
int sdl_read_gyro(SDL_GameController* c, float* data, int count) {
    return SDL_GameControllerGetSensorData(c, SDL_SENSOR_GYRO, data, count);
}
const VuiPadSensorOps kSdlSensors = {sdl_has_gyro, sdl_set_gyro, sdl_read_gyro};
const VuiPadSensorOps* g_sensors = &kSdlSensors;

LauncherPadSlot g_slots[8];

void release(LauncherPadSlot* s) {
    if (s->gyro_enabled) g_sensors->set_gyro(s->sdl_controller, SDL_FALSE);
    SDL_GameControllerClose(s->sdl_controller);
    std::memset(s, 0, sizeof *s);
}

}  // namespace

LauncherPadInfo vui_launcher_pads[8];
int vui_launcher_pad_count = 0;

const VuiPadSensorOps* vui_pad_set_sensor_ops(const VuiPadSensorOps* ops) {
    const VuiPadSensorOps* old = g_sensors;
    g_sensors = ops ? ops : &kSdlSensors;
    return old;
}

LauncherPadSlot* vui_find_launcher_pad(int instance_id) {
    for (LauncherPadSlot& s : g_slots)
        if (s.sdl_controller && s.instance_id == instance_id) return &s;
    return nullptr;
}

const LauncherPadSlot* vui_launcher_pad_slot(int index) { return (index >= 0 && index < 8) ? &g_slots[index] : nullptr; }

int vui_pad_is_released(int instance_id) {
    LauncherPadSlot* s = vui_find_launcher_pad(instance_id);
    if (!s) return 1;
    for (int b = 0; b <= 20; ++b)
        if (SDL_GameControllerGetButton(s->sdl_controller, SDL_GameControllerButton(b))) return 0;
    for (int a = 0; a <= 5; ++a) {
        int v = SDL_GameControllerGetAxis(s->sdl_controller, SDL_GameControllerAxis(a));
        if (v < -7999 || v > 7999) return 0;
    }
    return 1;
}

uint32_t vui_pad_buttons(int instance_id) {
    LauncherPadSlot* s = vui_find_launcher_pad(instance_id);
    if (!s) return 0;
    uint32_t mask = 0;
    for (int b = 0; b <= 20; ++b)
        if (SDL_GameControllerGetButton(s->sdl_controller, SDL_GameControllerButton(b))) mask |= 1u << b;
    return mask;
}

int vui_launcher_pads_refresh(LauncherPadInfo* list, int capacity, int motion) {
    if (!list || capacity <= 0) return 0;
    int n = capacity < 8 ? capacity : 8;
    std::memset(list, 0, sizeof(LauncherPadInfo) * size_t(n));
    int listed = 0;
    int joysticks = SDL_NumJoysticks();
    for (int j = 0; j < joysticks && listed < n; ++j) {
        if (!SDL_IsGameController(j)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(j);
        if (id < 0) continue;
        LauncherPadInfo& e = list[listed];
        e.instance_id = id;
        const char* name = SDL_GameControllerNameForIndex(j);
        std::snprintf(e.name, sizeof e.name, "%s", name ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(j), e.guid, sizeof e.guid);
        LauncherPadSlot* s = vui_find_launcher_pad(id);
        if (!s) {
            for (LauncherPadSlot& free_slot : g_slots)
                if (!free_slot.sdl_controller) {
                    s = &free_slot;
                    break;
                }
            if (s) {
                SDL_GameController* c = SDL_GameControllerOpen(j);
                if (c) {
                    s->instance_id = id;
                    s->sdl_controller = c;
                    s->gyro_enabled = 0;
                    char* mapping = SDL_GameControllerMapping(c);
                    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                                 unsigned(id), e.name[0] ? e.name : "Gamepad", e.guid[0] ? e.guid : "unknown",
                                 mapping ? mapping : "");
                    SDL_free(mapping);
                } else {
                    s = nullptr;  // a failed open takes no slot; the next refresh tries again
                }
            }
        }
        if (s && s->sdl_controller) {
            if (motion && !s->gyro_enabled && g_sensors->has_gyro(s->sdl_controller) &&
                g_sensors->set_gyro(s->sdl_controller, SDL_TRUE) == 0)
                s->gyro_enabled = 1;
            if (motion && s->gyro_enabled) {
                float data[3] = {0, 0, 0};
                if (g_sensors->read_gyro(s->sdl_controller, data, 3) == 0) {
                    e.gyro_valid = 1;
                    e.gyro_sample = data[2];
                }
            } else if (!motion && s->gyro_enabled) {
                g_sensors->set_gyro(s->sdl_controller, SDL_FALSE);
                s->gyro_enabled = 0;
            }
        }
        ++listed;
    }
    for (LauncherPadSlot& s : g_slots) {
        if (!s.sdl_controller) continue;
        bool seen = false;
        for (int i = 0; i < listed; ++i) seen |= list[i].instance_id == s.instance_id;
        if (!seen) release(&s);
    }
    return listed;
}

void vui_launcher_pads_close() {
    for (LauncherPadSlot& s : g_slots)
        if (s.sdl_controller) release(&s);
}
