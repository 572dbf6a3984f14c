// The game's entry into the launcher: settings in, descriptor, run, settings back.
#if defined(KES_HAVE_GAME_SETTINGS)
#include <cstdio>
#include <cstring>

#include "game_entry.h"
#include "run.h"
#include "window/diag.h"
#include "window/input.h"
#include "window/launcher_gate.h"
#include "window/settings.h"

int vui_enter_launcher_from_game(GameSettings* gs, const char* settings_path, const GameExtensionHook*,
                                 const char** rom_path, int disk_program, const FdsBiosSources* bios,
                                 const ModsHook* mods) {
    static LauncherSettings current, defaults;
    static int ids[7];
    static const char* names[7];
    static int32_t keys[7], pads[7];
    static FdsBiosSources sources;
    static char result[1024];
    static GameSettings game_defaults;
    int n = 0;
    for (int id = disk_program ? 0 : 1; id <= 6; ++id) ids[n++] = id;
    std::memset(&current, 0, sizeof current);
    vui_copy_settings_to_launcher_from(gs, &current, ids, n);
    config_set_defaults(&game_defaults);
    std::memset(&defaults, 0, sizeof defaults);
    vui_copy_settings_to_launcher_from(&game_defaults, &defaults, ids, n);
    for (int i = 0; i < n; ++i) {
        names[i] = input_shortcut_label(ids[i]);
        keys[i] = game_defaults.Bindings.Shortcuts[ids[i]].Key;
        pads[i] = game_defaults.Bindings.Shortcuts[ids[i]].Pad;
    }
    void* user = nullptr;
    if (bios) {
        sources = *bios;
        sources.config_path = nullptr;  // the launcher's own BIOS choice takes its place
        user = &sources;
    }
    const char* rom = (rom_path && *rom_path) ? *rom_path : "";
    ConsoleDescriptor* d = vui_build_game_descriptor(settings_path, rom, disk_program, user, &defaults, names, keys,
                                                     pads, n);
    // The game's mods table, with its commit and feature switch logged; null
    // stays null.
    d->mods = diag_wrap_mods_hook(mods);
    char title[300];
    std::snprintf(title, sizeof title, "%s - Launcher", d->title);
    vui_set_embedded(true);
    result[0] = 0;
    diag_log("entering launcher");
    int r = run_window(title, &current, d, rom, result, sizeof result);
    diag_log("launcher returned action=%d", r);
    vui_copy_settings_from_launcher_to(&current, gs, ids, n);
    if (r == 0) {
        if (result[0] && rom_path) *rom_path = result;
        return 0;
    }
    return r == 1 ? 1 : 2;
}
#endif
