// The launcher's record of the player's choices. One layout serves every
// console family; a game fills what it has and reads back what changed.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherSettings {
    int32_t renderer_kind;
    int32_t window_scale;
    int32_t fullscreen_mode;
    int32_t ignore_aspect_ratio;
    int32_t linear_filter;
    int32_t reserved_a[2];
    int32_t audio_enabled;
    int32_t sample_rate;
    int32_t volume;
    int32_t input_source[8];
    int32_t deadzone[8];
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_folder[512];
    int32_t controller_type[8];
    int32_t aspect_index;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_model;
    int32_t frame_interpolation;
    int32_t presentation_target;
    int32_t hq_audio;
    int32_t skip_fmv;
    int32_t reserved_b;
    int32_t language;
    char bios_path[512];
    char memcard_path[2][512];
    int32_t memcard_enabled[2];
    char audio_device[128];
    char pak_rom_path[4][512];
    char pak_save_path[4][512];
    int32_t pak_kind[4];
    int32_t mouse_player;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_button_action[3];
    int32_t integer_scale;
    int32_t hd_textures;
    char hd_texture_dir[512];
    int32_t sega_range_setting;
    int32_t aspect_lock_on;
    char player_name[64];
    uint8_t netplay_match[248];
    char pad_guid[8][40];
    float gyro_sensitivity;
    int32_t sharp_fractional;
    int32_t affine_smoothing;
    char solar_postal_code[16];
    char solar_country[8];
    int32_t solar_fixed;
    int32_t solar_level;
    int32_t solar_full_sun;
    int32_t screen_layout;
    int32_t graphics_extra;
    int32_t perspective_textures;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_tools_on;
    int32_t player_keys[8][24];
    int32_t player_pads[8][24];
    int32_t fast_forward_speed;
    int32_t shortcut_keys[8];
    int32_t shortcut_pads[8];
    int32_t rewind_buffer;
    int32_t rewind_interval;
    char identity_name[64];
    char shader_preset[512];
    int32_t fmv_filter;
    int32_t vsync_mode;
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    char rom_patch_output[512];
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    uint8_t reserved_c[2];
    int32_t rewind_enabled;
    int32_t active_disc;
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_name[64];
    int32_t pad_instance_plus1[8];
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t view_size;
    int32_t internal_resolution;
    int32_t zapper_mouse;
    int32_t zapper_crosshair;
    int32_t dynamic_resolution;
    int32_t dynamic_resolution_min;
    int32_t render_thread;
    int32_t present_thread;
    int32_t smooth_motion;
    int32_t quality_preset;
    int32_t quality_preset_base;
};

// Launcher rows of the 8-button pad are up, down, left, right, a, b, start,
// select; the game keeps its pairs in pad bit order a, b, select, start, up,
// down, left, right. Entry i names the game's pair for launcher row i.
inline constexpr int kVuiGameRowOfLauncherRow[8] = {4, 5, 6, 7, 0, 1, 3, 2};

// Bounded text copy: at most size-1 bytes, always terminated.
void vui_copy_text(char* dst, size_t size, const char* src);

inline int vui_clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The copies between the game window's settings record and the launcher's.
// Written over the field names the game window uses, so that the clamps and
// the mapping can be exercised with any record of that shape.
template <class Game>
void vui_copy_settings_to_launcher_from(const Game* g, LauncherSettings* s, const int* ids, int id_count) {
    if (!g || !s) return;
    s->window_scale = g->WindowScale;
    s->fullscreen_mode = g->Fullscreen;
    s->integer_scale = g->IntegerScale;
    s->linear_filter = g->LinearFilter;
    s->vsync_mode = g->VSync ? 1 : 2;
    s->audio_enabled = g->AudioEnabled;
    s->volume = g->Volume;
    s->skip_launcher = g->SkipLauncher;
    vui_copy_text(s->player_name, sizeof s->player_name, g->PlayerName);
    s->hd_textures = g->HdPackEnabled;
    vui_copy_text(s->hd_texture_dir, sizeof s->hd_texture_dir, g->HdPackDir);
    s->zapper_mouse = g->ZapperMouse ? 1 : -1;
    s->zapper_crosshair = g->ZapperCrosshair ? 1 : -1;
    vui_copy_text(s->bios_path, sizeof s->bios_path, g->FdsBios);
    for (int p = 0; p < 2; ++p) {
        s->input_source[p] = g->Bindings.Source[p];
        s->deadzone[p] = g->Bindings.Deadzone[p];
        vui_copy_text(s->pad_guid[p], sizeof s->pad_guid[p], g->Bindings.Device[p]);
        for (int row = 0; row < 8; ++row) {
            const auto& pair = g->Bindings.Buttons[p][kVuiGameRowOfLauncherRow[row]];
            s->player_keys[p][row] = pair.Key;
            s->player_pads[p][row] = pair.Pad;
        }
    }
    for (int i = 0; i < id_count && i < 8; ++i) {
        int id = ids ? ids[i] : -1;
        if (id < 0 || id > 6) continue;
        s->shortcut_keys[i] = g->Bindings.Shortcuts[id].Key;
        s->shortcut_pads[i] = g->Bindings.Shortcuts[id].Pad;
    }
}

template <class Game>
void vui_copy_settings_from_launcher_to(const LauncherSettings* s, Game* g, const int* ids, int id_count) {
    if (!g || !s) return;
    g->WindowScale = s->window_scale <= 0 ? 1 : (s->window_scale > 8 ? 8 : s->window_scale);
    g->Fullscreen = vui_clamp_int(s->fullscreen_mode, 0, 2);
    g->IntegerScale = s->integer_scale != 0;
    g->LinearFilter = s->linear_filter != 0;
    g->VSync = (s->vsync_mode == 1 || s->vsync_mode == 3) ? 1 : 0;
    g->AudioEnabled = s->audio_enabled != 0;
    g->Volume = vui_clamp_int(s->volume, 0, 100);
    g->SkipLauncher = s->skip_launcher != 0;
    vui_copy_text(g->PlayerName, sizeof g->PlayerName, s->player_name);
    g->HdPackEnabled = s->hd_textures != 0;
    vui_copy_text(g->HdPackDir, sizeof g->HdPackDir, s->hd_texture_dir);
    g->ZapperMouse = s->zapper_mouse >= 0 ? 1 : 0;
    g->ZapperCrosshair = s->zapper_crosshair >= 0 ? 1 : 0;
    vui_copy_text(g->FdsBios, sizeof g->FdsBios, s->bios_path);
    for (int p = 0; p < 2; ++p) {
        g->Bindings.Source[p] = vui_clamp_int(s->input_source[p], 0, 2);
        g->Bindings.Deadzone[p] = vui_clamp_int(s->deadzone[p], 0, 100);
        vui_copy_text(g->Bindings.Device[p], sizeof g->Bindings.Device[p], s->pad_guid[p]);
        for (int row = 0; row < 8; ++row) {
            auto& pair = g->Bindings.Buttons[p][kVuiGameRowOfLauncherRow[row]];
            pair.Key = s->player_keys[p][row];
            pair.Pad = s->player_pads[p][row];
        }
    }
    for (int i = 0; i < id_count && i < 8; ++i) {
        int id = ids ? ids[i] : -1;
        if (id < 0 || id > 6) continue;
        g->Bindings.Shortcuts[id].Key = s->shortcut_keys[i];
        g->Bindings.Shortcuts[id].Pad = s->shortcut_pads[i];
    }
}
