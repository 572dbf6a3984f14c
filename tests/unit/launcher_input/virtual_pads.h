// SDL virtual game controllers for the pad and capture tests: 21 buttons and
// 6 axes each, state set directly and seen after the next update.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <cstring>

inline bool pads_sdl_up() {
    static bool up = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) == 0;
    }();
    return up;
}

struct VirtualPad {
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    int id = -1;

    bool attach(const char* name = "Test Pad") {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        device = SDL_JoystickAttachVirtualEx(&desc);
        if (device < 0) return false;
        id = SDL_JoystickGetDeviceInstanceID(device);
        joystick = SDL_JoystickOpen(device);
        return joystick != nullptr;
    }
    void button(int b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    void axis(int a, int value) {
        SDL_JoystickSetVirtualAxis(joystick, a, Sint16(value));
        SDL_JoystickUpdate();
    }
    void detach() {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
};

inline SDL_Event pad_button_event(int id, int button, bool down) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = id;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event pad_axis_event(int id, int axis, int value) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = id;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = Sint16(value);
    return e;
}

inline SDL_Event key_event(SDL_Keycode sym, bool down = true, int repeat = 0, Uint16 mod = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = Uint8(repeat);
    e.key.keysym.sym = sym;
    // By name: SDL's key-to-scancode table needs a video subsystem.
    e.key.keysym.scancode = SDL_GetScancodeFromName(SDL_GetKeyName(sym));
    e.key.keysym.mod = mod;
    return e;
}
