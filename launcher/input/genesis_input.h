// The Sega 16-bit console's bindings in settings.ini: sections [input.p1] ..
// [input.p4], "key.<Button> = <scancode>" and "pad.<Button> = button:<n> |
// axis:<n>:<+|-> | none" for twelve buttons. Players 0..3, buttons 0..11.
// Rewriting a player touches only that player's lines.
#pragma once
#include <cstdint>

enum { VUI_GENESIS_PLAYERS = 4, VUI_GENESIS_BUTTONS = 12 };

// kind 0 none, 1 button (value = SDL controller button), 2 axis (value =
// SDL axis, direction -1 or +1).
struct GenesisPadEntry {
    int32_t kind;
    int32_t value;
    int32_t direction;
};

struct GenesisInput {
    int32_t keys[VUI_GENESIS_PLAYERS][VUI_GENESIS_BUTTONS];
    GenesisPadEntry pads[VUI_GENESIS_PLAYERS][VUI_GENESIS_BUTTONS];
    bool loaded;
};
extern GenesisInput vui_genesis_input;

const char* vui_genesis_button_name(int button);
int vui_genesis_button_index(const char* name);
int vui_genesis_default_key(int player, int button);
GenesisPadEntry vui_genesis_default_pad(int button);

// Paths null or empty: "settings.ini".
void vui_genesis_input_load(const char* path);
void vui_genesis_input_reload(const char* path);
int vui_genesis_key_get(const char* path, int player, int button);
void vui_genesis_pad_get(const char* path, int player, int button, int* kind, int* value, int* direction);
void vui_genesis_key_set(const char* path, int player, int button, int scancode);
void vui_genesis_pad_set(const char* path, int player, int button, int kind, int value, int direction);
void vui_genesis_input_reset_player(const char* path, int player);
// False, with the file untouched, when it exists but cannot be read or
// cannot be replaced.
bool vui_genesis_input_write_player(const char* path, int player);
