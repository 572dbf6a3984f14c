// A launcher model for one console, built the way run_window builds it.
#pragma once
#include <cstring>

#include "model.h"

struct ModelSetup {
    const char* console = "nes";
    int bindings_in_settings = 1;
    const char* config_path = "config.ini";
    const char* keybinds_path = nullptr;
    int shortcut_count = 0;
    int default_shortcut = 0;  // 1-based as the descriptor gives it; 0 none
};

inline LauncherModel* build_model(const ModelSetup& setup, void (*tweak)(LauncherSettings*) = nullptr) {
    static ConsoleDescriptor d;
    static LauncherSettings s;
    static LauncherModel m;
    static const char* const names[8] = {"Disk", "Menu", "Fast-forward", "Screenshot", "Fullscreen",
                                         "Save state", "Load state", "Extra"};
    std::memset(&d, 0, sizeof d);
    vui_fill_console_descriptor(setup.console, &d);
    d.bindings_in_settings = setup.bindings_in_settings;
    d.config_path = setup.config_path;
    d.keybinds_path = setup.keybinds_path;
    d.shortcut_names = names;
    d.shortcut_count = setup.shortcut_count;
    d.default_shortcut = setup.default_shortcut;
    std::memset(&s, 0, sizeof s);
    s.zapper_mouse = s.zapper_crosshair = 1;
    for (int r = 0; r < 8; ++r) s.player_keys[0][r] = 100 + r;
    if (tweak) tweak(&s);
    vui_model_init(&m, &s, &d, "");
    return &m;
}
