// kestrune-launcher: opens the launcher with this game's descriptor and a
// settings record, as the game does before play, and prints the outcome.
// Usage: kestrune-launcher [ROM] ; the settings file is config.ini beside the
// working folder. Exit code: 0 play or quit (the result line tells which), 2 failure.
#include <cstdio>
#include <cstring>

#include "game_entry.h"

int main(int argc, char** argv) {
    const char* rom = argc > 1 ? argv[1] : "";
    const char* config = argc > 2 ? argv[2] : "config.ini";
    char result[1024] = {0};
    LauncherSettings settings;
    int rc = vui_run_game_launcher_preview(config, rom, &settings, result, sizeof result);
    std::printf("result=%d path=%s window_scale=%d\n", rc, result, settings.window_scale);
    return rc == 2 ? 2 : 0;
}
