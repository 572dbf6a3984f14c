// The game's entry into the launcher: settings in, descriptor, run, settings back.
#if defined(KES_HAVE_GAME_SETTINGS)
#include <cstdio>
#include <cstring>

#include "game_entry.h"
#include "note.h"
#include "run.h"
#include "runner/image_check.h"
#include "window/diag.h"
#include "window/input.h"
#include "window/launcher_gate.h"
#include "window/settings.h"
#include "window/window.h"

namespace {

// The launcher's start-up notes follow the game's: shown with --verbose,
// kept in the diagnostics log always.
void note_to_diagnostics(const char* line) { diag_note("%s\n", line); }

// What the launcher is handed for a game's settings record: the record
// itself, the record of the game's defaults, and the host shortcut rows
// with their default codes.
struct EntrySettings {
    LauncherSettings current, defaults;
    int ids[7];
    const char* names[7];
    int32_t keys[7], pads[7];
    int count;
};

void entry_settings_from(const GameSettings* gs, int disk_program, EntrySettings* e) {
    static GameSettings game_defaults;
    e->count = 0;
    for (int id = disk_program ? 0 : 1; id <= 6; ++id) e->ids[e->count++] = id;
    std::memset(&e->current, 0, sizeof e->current);
    vui_copy_settings_to_launcher_from(gs, &e->current, e->ids, e->count);
    config_set_defaults(&game_defaults);
    std::memset(&e->defaults, 0, sizeof e->defaults);
    vui_copy_settings_to_launcher_from(&game_defaults, &e->defaults, e->ids, e->count);
    for (int i = 0; i < e->count; ++i) {
        e->names[i] = input_shortcut_label(e->ids[i]);
        e->keys[i] = game_defaults.Bindings.Shortcuts[e->ids[i]].Key;
        e->pads[i] = game_defaults.Bindings.Shortcuts[e->ids[i]].Pad;
    }
}

// The game's defaults overlaid by the settings file, as the game reads it
// at start; a missing file leaves the defaults.
void entry_settings_from_file(const char* config_path, EntrySettings* e) {
    static GameSettings gs;
    config_set_defaults(&gs);
    if (config_path && *config_path) config_read(&gs, config_path, stderr, nullptr);
    entry_settings_from(&gs, 0, e);
}

}  // namespace

int vui_enter_launcher_from_game(GameSettings* gs, const char* settings_path, const GameExtensionHook*,
                                 const char** rom_path, int disk_program, const FdsBiosSources* bios,
                                 const ModsHook* mods) {
    static EntrySettings e;
    static FdsBiosSources sources;
    static char result[1024];
    entry_settings_from(gs, disk_program, &e);
    void* user = nullptr;
    if (bios) {
        sources = *bios;
        sources.config_path = nullptr;  // the launcher's own BIOS choice takes its place
        user = &sources;
    }
    const char* rom = (rom_path && *rom_path) ? *rom_path : "";
    ConsoleDescriptor* d = vui_build_game_descriptor(settings_path, rom, disk_program, user, &e.defaults, e.names,
                                                     e.keys, e.pads, e.count);
    // The game's mods table, with its commit and feature switch logged; null
    // stays null.
    d->mods = diag_wrap_mods_hook(mods);
    d->content_check = host_image_playable;
    d->start_notice = win_launcher_notice();
    // --no-save covers the launcher's own files as well as the settings file.
    d->no_save = win_options.no_save ? 1 : 0;
    char title[300];
    std::snprintf(title, sizeof title, "%s - Launcher", d->title);
    vui_set_embedded(true);
    vui_set_note_sink(note_to_diagnostics);
    result[0] = 0;
    diag_log("entering launcher");
    int r = run_window(title, &e.current, d, rom, result, sizeof result);
    diag_log("launcher returned action=%d", r);
    vui_copy_settings_from_launcher_to(&e.current, gs, e.ids, e.count);
    if (r == 0) {
        if (result[0] && rom_path) *rom_path = result;
        return 0;
    }
    return r == 1 ? 1 : 2;
}

bool vui_game_launcher_settings(const char* config_path, LauncherSettings* current, LauncherSettings* defaults) {
    static EntrySettings e;
    entry_settings_from_file(config_path, &e);
    if (current) *current = e.current;
    if (defaults) *defaults = e.defaults;
    return true;
}

int vui_run_game_launcher_preview(const char* config_path, const char* rom_path, LauncherSettings* settings,
                                  char* result_path, int result_size) {
    static EntrySettings e;
    // No BIOS named on a command line: the launcher's own choice counts.
    static FdsBiosSources sources{nullptr, nullptr, nullptr, 0};
    entry_settings_from_file(config_path, &e);
    ConsoleDescriptor* d = vui_build_game_descriptor(config_path, rom_path, 0, &sources, &e.defaults, e.names, e.keys,
                                                     e.pads, e.count);
    d->content_check = host_image_playable;
    char title[300];
    std::snprintf(title, sizeof title, "%s - Launcher", d->title);
    vui_set_embedded(false);
    if (result_path && result_size > 0) result_path[0] = 0;
    int r = run_window(title, &e.current, d, rom_path ? rom_path : "", result_path, result_size);
    if (settings) *settings = e.current;
    return r == 0 ? 0 : (r == 1 ? 1 : 2);
}
#endif
