// The Game Boy's keyboard bindings in runtime_prefs.ini: two keys per
// button ("keyboard.<button>.<slot>=key:<scancode>" or "=none"), eight
// buttons, slots 0 and 1. A key holds one slot only: binding it elsewhere
// clears it, and on load a key bound away from its default wins over a slot
// that only holds it by default. Lines the store does not own are kept.
#pragma once

enum { VUI_GB_BUTTONS = 8 };

struct GbPrefs {
    int keys[VUI_GB_BUTTONS][2];
    bool loaded;
};
extern GbPrefs vui_gb_prefs;

const char* vui_gb_button_name(int button);
int vui_gb_default_key(int button, int slot);

// A null or empty path reads and writes nothing.
int vui_gb_prefs_get(const char* path, int button, int slot);
void vui_gb_prefs_reload(const char* path);
// Reads the file over the current keys (no defaults, no duplicate pass).
void vui_gb_prefs_read(const char* path);
void vui_gb_prefs_set(const char* path, int button, int slot, int scancode);
void vui_gb_prefs_reset(const char* path);
void vui_gb_prefs_dedupe();
void vui_gb_prefs_clear_key_elsewhere(int code, int button, int slot);
// False, with the file untouched, when it exists but cannot be read or
// cannot be replaced.
bool vui_gb_prefs_write(const char* path);
