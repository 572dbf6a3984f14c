// A console-neutral store of controller mappings per device, kept in a text
// file (input.ini) that the console's game reads: a default [mapping], up to
// 16 remembered devices with their own [mapping.<guid>], and the [gamepads]
// list of display names. Every line of the file that is not the store's is
// kept when the store rewrites it, so a game's own sections can live there.
#pragma once
#include <cstddef>
#include <cstdint>

enum { VUI_PAD_MAX_STORES = 4, VUI_PAD_MAX_DEVICES = 16, VUI_PAD_MAX_INPUTS = 24 };

// What one console's controller inputs are (constant, one per console).
struct PadBindsSpec {
    const char* const* input_names;      // the keys of the file
    const char* const* default_sources;  // SDL source text per input
    int32_t input_count;                 // clamped to 0..24 by every use
    int32_t swap_count;                  // rows swap_first .. swap_first+swap_count-1
    int32_t swap_first;                  // are checked by the repair on load
    int32_t default_deadzone;            // percent, for new devices
    int32_t name_width;                  // key column; <= 0: max(11, longest name)
    const char* header;                  // written at the top of a new file, or null
    const char* const* markers;          // null-terminated prefixes an up-to-date file has, or null
};

struct PadBindsDevice {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;
    char rows[VUI_PAD_MAX_INPUTS][48];
    int32_t used;
};

struct PadBindsStore {
    const PadBindsSpec* spec;  // null: a free store
    char mapping[VUI_PAD_MAX_INPUTS][48];
    PadBindsDevice devices[VUI_PAD_MAX_DEVICES];
    int32_t loaded;
    char path[1024];
};

// The disc console's (24 inputs) and the 64-bit console's (18 inputs) specs.
extern const PadBindsSpec vui_psx_pad_spec;
extern const PadBindsSpec vui_n64_pad_spec;

// The store of a spec (taking a free one on first use), or null.
PadBindsStore* pad_binds(const PadBindsSpec* spec);

// Operations with a spec and a path (null or empty: "input.ini") load the
// store first and do nothing when that fails. Devices are named by GUID text.
PadBindsStore* vui_pad_binds_load(const PadBindsSpec* spec, const char* path);
void vui_pad_binds_reload(const PadBindsSpec* spec, const char* path);
int vui_pad_binds_device_deadzone(const PadBindsSpec* spec, const char* path, const char* guid);
int vui_pad_binds_device_count(const PadBindsSpec* spec, const char* path);
int vui_pad_binds_device_at(const PadBindsSpec* spec, const char* path, int n, char* guid_out, size_t guid_size,
                            char* name_out, size_t name_size);
void vui_pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out,
                               size_t size);
int vui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid);
void vui_pad_binds_mapping_text(const PadBindsSpec* spec, const char* path, const char* guid, int input,
                                char* out, size_t size);
void vui_pad_binds_remember_device(const PadBindsSpec* spec, const char* path, const char* guid,
                                   const char* name, int deadzone);
void vui_pad_binds_rename_device(const PadBindsSpec* spec, const char* path, const char* guid, const char* name);
void vui_pad_binds_set_device(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                              int custom, int deadzone);
void vui_pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* guid);
// kind 1: SDL controller button `value`; kind 2: SDL axis `value` with a
// "-" (direction < 0) or "+"; any other kind unbinds the input.
void vui_pad_binds_set_input(const PadBindsSpec* spec, const char* path, const char* guid, int input, int kind,
                             int value, int direction);
void vui_pad_binds_forget_device(const PadBindsSpec* spec, const char* path, const char* guid);
PadBindsDevice* vui_pad_binds_find_or_add_device(PadBindsStore* store, const char* guid);

// Writes the store's file now (false, with the file untouched, when the old
// file exists but cannot be read, or when it cannot be replaced).
bool vui_pad_binds_save(PadBindsStore* store);

// A device name from the hardware or the player, made safe for one INI
// value: control characters become blanks, blanks around it go, and a
// leading '[' becomes '('.
void vui_pad_name_clean(const char* name, char* out, size_t size);
// Whether a GUID text can name a device in the file: 1..39 characters, each
// a letter, a digit or one of "-_.:" (the form SDL writes is lowercase hex).
bool vui_pad_guid_valid(const char* guid);
