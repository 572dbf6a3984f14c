#include "game_entry.h"

#include <cstdio>
#include <cstring>

#include "run.h"

int vui_fds_bios_slot_check(void* user, const char* bios_path, const char* content_path, BiosCheckResult* out);

namespace {
uint8_t g_expected[32];
char g_title[256];
char g_rom_cfg[1100];
char g_window_title[300];
ConsoleDescriptor g_desc;
const uint8_t (*g_expected_rows)[32] = &g_expected;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool vui_decode_sha256_hex(const char* hex, uint8_t out[32]) {
    if (!hex || !out) return false;
    for (int i = 0; i < 32; ++i) {
        int a = hex_digit(hex[2 * i]);
        if (a < 0) return false;
        int b = hex_digit(hex[2 * i + 1]);
        if (b < 0) return false;
        out[i] = uint8_t(a * 16 + b);
    }
    return true;
}

void vui_rom_cfg_path_for(const char* config_path, char* out, int size) {
    const char* p = config_path ? config_path : "config.ini";
    const char* a = std::strrchr(p, '/');
    const char* b = std::strrchr(p, '\\');
    const char* sep = a > b ? a : b;
    int folder = sep ? int(sep - p + 1) : 0;
    std::snprintf(out, size_t(size), "%.*srom.cfg", folder, p);
}

void vui_game_title(const char* build_name, const char* rom_path, char* out, int size) {
    if (build_name && *build_name) {
        vui_copy_text(out, size_t(size), build_name);
        return;
    }
    if (!rom_path || !*rom_path) {
        vui_copy_text(out, size_t(size), "NES");
        return;
    }
    const char* a = std::strrchr(rom_path, '/');
    const char* b = std::strrchr(rom_path, '\\');
    const char* sep = a > b ? a : b;
    vui_copy_text(out, size_t(size), sep ? sep + 1 : rom_path);
    if (char* dot = std::strrchr(out, '.')) *dot = 0;
}

ConsoleDescriptor* vui_build_game_descriptor(const char* config_path, const char* rom_path, int disk_program,
                                             void* bios_user, const LauncherSettings* defaults,
                                             const char* const* shortcut_names, const int32_t* default_keys,
                                             const int32_t* default_pads, int shortcut_count) {
    static const char* const kDiskPatterns[] = {"*.fds", "*.qd"};
    static const char* const kBiosPatterns[] = {"*.rom", "*.bin", "*.*"};
    ConsoleDescriptor* d = &g_desc;
    std::memset(d, 0, sizeof *d);
    vui_fill_console_descriptor("nes", d);
    vui_game_title(vui_build_game_name, rom_path, g_title, sizeof g_title);
    d->title = g_title;
    d->region_text = nullptr;
    d->player_count = 2;
    d->renderer_option = 0;
    d->integer_scale_option = 1;
    d->hd_texture_option = 0;
    d->vsync_option = 1;
    d->cartridge_flag = 0;
    d->config_path = config_path;
    vui_rom_cfg_path_for(config_path, g_rom_cfg, sizeof g_rom_cfg);
    d->rom_cfg_path = g_rom_cfg;
    d->bindings_in_settings = 1;
    d->mods = nullptr;
    d->default_settings = defaults;
    d->shortcut_names = shortcut_names;
    d->shortcut_default_keys = default_keys;
    d->shortcut_default_pads = default_pads;
    d->shortcut_count = shortcut_count;
    if (disk_program) {
        d->system_name = "FAMICOM DISK SYSTEM";
        d->media_noun = "Disk";
        d->media_patterns = kDiskPatterns;
        d->media_pattern_count = 2;
        d->media_filter_name = "Famicom Disk System image (.fds, .qd)";
    }
    if (bios_user) {
        d->bios_name = "FDS BIOS";
        d->bios_patterns = kBiosPatterns;
        d->bios_pattern_count = 3;
        d->bios_filter_name = "Famicom Disk System BIOS";
        d->bios_check = vui_fds_bios_slot_check;
        d->bios_check_user = bios_user;
        d->bios_used = 1;
        d->host_persists_media_paths = 1;
    }
    if (vui_decode_sha256_hex(vui_build_expected_sha256, g_expected)) {
        d->expected_sha256 = g_expected_rows;
        d->expected_sha256_count = 1;
    }
    std::snprintf(g_window_title, sizeof g_window_title, "%s - Launcher", g_title);
    return d;
}

#if !defined(KES_HAVE_GAME_SETTINGS)
// Without the game window's settings there is no settings file to read.
bool vui_game_launcher_settings(const char*, LauncherSettings*, LauncherSettings*) { return false; }

int vui_run_game_launcher_preview(const char* config_path, const char* rom_path, LauncherSettings* settings,
                                  char* result_path, int result_size) {
    // The record the game window's defaults would give, for the fields the
    // launcher shows.
    static LauncherSettings defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.window_scale = 3;
    defaults.integer_scale = 1;
    defaults.audio_enabled = 1;
    defaults.volume = 100;
    defaults.vsync_mode = 2;
    defaults.zapper_mouse = defaults.zapper_crosshair = 1;
    defaults.hd_textures = 1;
    defaults.input_source[0] = 1;
    defaults.input_source[1] = 2;
    defaults.deadzone[0] = defaults.deadzone[1] = 30;
    if (settings) *settings = defaults;
    struct { const char* a; const char* b; const char* c; uint32_t crc; } sources{nullptr, nullptr, nullptr, 0};
    ConsoleDescriptor* d = vui_build_game_descriptor(config_path, rom_path, 0, &sources, &defaults, nullptr, nullptr,
                                                     nullptr, 0);
    vui_set_embedded(false);
    if (result_path && result_size > 0) result_path[0] = 0;
    int r = run_window(g_window_title, settings, d, rom_path ? rom_path : "", result_path, result_size);
    return r == 0 ? 0 : (r == 1 ? 1 : 2);
}
#endif
