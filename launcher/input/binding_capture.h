// Arming a binding capture from a page, turning the next SDL event into a
// binding, the Map All sequence, and where the binding lands (the model's
// settings copy or the console's binding store).
#pragma once
#include <SDL.h>

#include <cstdint>

struct LauncherModel;

extern const int vui_map_all_order[24];

int vui_begin_key_capture(LauncherModel* m, int row);
void vui_begin_key_capture_slot(LauncherModel* m, int row, int slot);
int vui_begin_pad_capture(LauncherModel* m, int row);
void vui_begin_shortcut_capture(LauncherModel* m, int index, int column);
void vui_begin_camera_capture(LauncherModel* m, int action);
void vui_begin_hotkey_capture(LauncherModel* m, int index);
void vui_begin_map_all_bindings(LauncherModel* m);
void vui_advance_map_all_bindings(LauncherModel* m);
void vui_cancel_binding_capture(LauncherModel* m);
void vui_cancel_camera_capture(LauncherModel* m);
void vui_cancel_hotkey_capture(LauncherModel* m);

// True when an armed capture took the event; the loop then keeps it from the
// UI. Releases (key, button, mouse), device changes and window events are
// looked at but never taken, so the UI sees every release of a press it saw.
bool vui_capture_binding_event(LauncherModel* m, const SDL_Event* ev);
void vui_capture_poll(LauncherModel* m);
bool vui_capture_armed(const LauncherModel* m);

void vui_store_captured_key(LauncherModel* m, int code);
void vui_store_captured_pad(LauncherModel* m, int code);
int vui_shortcut_button_code(const LauncherModel* m, int row, int button);
