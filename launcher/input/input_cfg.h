// The 64-bit console's input.cfg: one binding per line,
// "<dev>.<input>.<idx>=<field>", for the keyboard ("kb") and the controller
// shared by all gamepads ("pad"), 18 inputs, two slots each. The file is read
// on first use and rewritten whole after every change; lines that are not
// bindings are kept, and an unbound slot is written "none" so that it comes
// back unbound.
#pragma once
#include <cstddef>
#include <cstdint>

enum { VUI_N64_INPUTS = 18 };

// kind: 0 none (value -1), 1 key, 2 button, 3 axis+, 4 axis-, 5 joybtn,
// 6 joyaxis+, 7 joyaxis-.
struct InputCfgEntry {
    int32_t kind;
    int32_t value;
};

struct InputCfgStore {
    InputCfgEntry bindings[2][VUI_N64_INPUTS][2];
    bool loaded;
};
extern InputCfgStore vui_input_cfg;

const char* vui_input_cfg_input_name(int input);
InputCfgEntry vui_input_cfg_default(int device, int input, int slot);

// Paths: null or empty means "input.cfg". device 0 kb / 1 pad, input 0..17, slot 0..1.
void vui_input_cfg_load(const char* path);
void vui_input_cfg_get(const char* path, int device, int input, int slot, int* kind, int* value);
void vui_input_cfg_set(const char* path, int device, int input, int slot, int kind, int value);
void vui_input_cfg_reset_device(const char* path, int device);
void vui_input_cfg_label(int kind, int value, char* buffer, size_t size);
bool vui_input_cfg_parse_field(const char* text, InputCfgEntry* out);
// False, with the file untouched, when the old file exists but cannot be
// read or when it cannot be replaced.
bool vui_input_cfg_write(const char* path);
