// Small operations the pages call instead of writing the model directly:
// cyclers, toggles, setters, resets, texts and queries.
#include <cstdio>
#include <cstring>

#include "model.h"
#include "launcher/input/binding_dispatch.h"

namespace {

// Switches not copied into the model are read from the descriptor; without
// one every switch is off.
const ConsoleDescriptor& desc_of(const LauncherModel* m) {
    // The empty descriptor is a function-local static, so the returned reference stays valid and
    // callers can read switches without testing the model or its descriptor for null first.
    static const ConsoleDescriptor none{};
    return (m && m->desc) ? *m->desc : none;
}

// Gates the multitap rules: a null model, a missing profile or a null key all count as not a disc
// profile, so strcmp is never handed a null pointer.
bool is_disc_profile(const LauncherModel* m) {
    return m && m->profile && m->profile->key && std::strcmp(m->profile->key, "psx") == 0;
}

// True means the profile's row table decides which controller types exist. Both the pointer and a
// positive count are required, because callers loop over the rows straight after this test.
bool has_profile_types(const LauncherModel* m) {
    return m && m->profile && m->profile->controller_type_rows && m->profile->controller_type_count > 0;
}

// Both switches must be on before the input source may decide a player's controller type; the
// setters below leave the type alone otherwise.
bool types_by_source(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    return d.controller_types && d.controller_type_by_source;
}

// Finds v in the list and returns its successor, wrapping through the modulo. With {0, 2, 4, 8}, 4
// gives 8 and 8 gives 0, while 3 is not listed and gives the unknown argument. An empty list also
// gives unknown, as the loop never runs and n is never a divisor.
int next_in(int v, const int* list, int n, int unknown) {
    for (int i = 0; i < n; ++i)
        if (list[i] == v) return list[(i + 1) % n];
    return unknown;
}

// Membership test that lets the rewind texts and the defaults reset replace a stored number the
// cycler could not have produced.
bool listed(int v, const int* list, int n) {
    for (int i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

// Normalises as it flips: any nonzero value becomes 0 and 0 becomes 1, so a stored 5 does not
// survive as an odd kind of on.
void flip(int32_t& v) { v = v ? 0 : 1; }

// Blanks and tabs cut at both ends, then at most size − 1 bytes kept.
void set_trimmed(char* dst, size_t size, const char* src) {
    // Emptying the target first means a null source leaves an empty string. It also means src must
    // not point into dst, whose text would be gone before it is read.
    dst[0] = 0;
    if (!src) return;
    while (*src == ' ' || *src == '\t') ++src;
    size_t n = std::strlen(src);
    while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\t')) --n;
    // One byte is held back for the terminator, so a size of 8 keeps at most 7 bytes of text. The
    // size must be at least 1, or the subtraction would wrap around.
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The order here is the order the button steps through, so it need not be ascending: 32040 goes to
// 32000, then 44100, then 48000 and back.
const int kSampleRates[] = {32040, 32000, 44100, 48000};
const int kWindowWidths[] = {960, 1280, 1600, 1920};
// 0 stands for following the display and is shown as "Display refresh"; the rest are frames per
// second.
const int kTargets[] = {0, 90, 120, 144, 165, 240};
const int kRewindBuffers[] = {50, 100, 150, 200};
// A saved interval must survive the next construction, which keeps only
// these; a longer one would come back as 15 behind the player's back.
const int kRewindIntervals[] = {1, 4, 8, 12, 15};
// Used when the descriptor brings no aspect list. The positions matter: the mask bits in the
// aspect cycler and the height formula in the window size text use the same 0, 1, 2.
const char* const kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
// Fallback for profiles without their own screen models. The cycler's fallback count of 4 and the
// name lookup's upper bound of 3 must change together with this list.
const char* const kScreenModels[] = {"Raw", "CRT", "Composite", "Trinitron"};

bool has_ids(const LauncherModel* m) { return desc_of(m).renderer_ids != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Cyclers.

void vui_cycle_antialiasing(LauncherModel* m) {
    static const int l[] = {0, 2, 4, 8};
    // An unlisted level falls back to 0, which is off, rather than to a neighbouring level.
    if (m) m->settings.antialiasing = next_in(m->settings.antialiasing, l, 4, 0);
}

void vui_cycle_aspect_ratio(LauncherModel* m) {
    if (!m) return;
    LauncherSettings& s = m->settings;
    // The ratio is frozen only when the lock is offered, switched on, and the window is in one of
    // the fullscreen modes; in windowed mode (0) the cycler still works.
    if (m->aspect_lock && s.aspect_lock_on && s.fullscreen_mode != 0) return;
    // A list from the descriptor takes precedence over the mask. A negative index counts as entry
    // 0, so the step lands on 1, and the modulo turns that into 0 when the list has a single
    // entry.
    if (m->aspect_count > 0) {
        s.aspect_index = s.aspect_index < 0 ? 1 % m->aspect_count : (s.aspect_index + 1) % m->aspect_count;
        return;
    }
    // An empty mask means there is nothing to choose between, so the saved index is left as it is.
    if (!m->aspect_mask) return;
    // Bit i of the mask allows ratio i; 4:3 (0) is always allowed.
    int a = vui_clamp_int(s.aspect_index, 0, 2);
    // Three steps cover a full round of the three ratios, and 0 ends the search at the latest.
    // With mask 4, index 0 skips 1 and stops at 2, and the next press goes to 0.
    for (int step = 0; step < 3; ++step) {
        a = (a + 1) % 3;
        if (a == 0 || (m->aspect_mask & (1 << a))) break;
    }
    s.aspect_index = a;
}

// Steps through the descriptor's layouts and wraps at the end. A negative saved value is treated
// as layout 0, just as the name lookup shows it, so the first press moves to layout 1 when there
// is one.
void vui_cycle_screen_layout(LauncherModel* m) {
    if (!m || m->screen_layout_count <= 0) return;
    int& v = m->settings.screen_layout;
    v = v < 0 ? 1 % m->screen_layout_count : (v + 1) % m->screen_layout_count;
}

void vui_cycle_fmv_filter(LauncherModel* m) {
    if (!m || !desc_of(m).fmv_filter_option) return;
    int v = m->settings.fmv_filter;
    // Values outside 1 to 4 are shown as "Bicubic", the name of 4, so they are treated as 4 here
    // and the next press wraps to 1, "Nearest".
    if (v < 1 || v > 4) v = 4;
    m->settings.fmv_filter = v == 4 ? 1 : v + 1;
}

void vui_cycle_sample_rate(LauncherModel* m) {
    if (m) m->settings.sample_rate = next_in(m->settings.sample_rate, kSampleRates, 4, 32000);
}

void vui_cycle_presentation_target(LauncherModel* m) {
    if (m) m->settings.presentation_target = next_in(m->settings.presentation_target, kTargets, 6, 90);
}

// A negative language counts as entry 0, matching the name shown for it, so the first press
// selects entry 1, or 0 again when only one language exists. The count test also keeps the modulo
// from dividing by zero.
void vui_cycle_language(LauncherModel* m) {
    if (!m || m->language_count <= 0) return;
    int v = m->settings.language < 0 ? 0 : m->settings.language;
    m->settings.language = (v + 1) % m->language_count;
}

// An unlisted buffer size is displayed as 50, so the fallback is 100, the entry after it: the
// player sees an ordinary step from 50 to 100.
void vui_cycle_rewind_buffer(LauncherModel* m) {
    if (m && desc_of(m).rewind_option)
        m->settings.rewind_buffer = next_in(m->settings.rewind_buffer, kRewindBuffers, 4, 100);
}

// An unlisted interval becomes 15, the same value the text shows and the defaults reset stores for
// it.
void vui_cycle_rewind_interval(LauncherModel* m) {
    if (m && desc_of(m).rewind_option)
        m->settings.rewind_interval = next_in(m->settings.rewind_interval, kRewindIntervals, 5, 15);
}

// Steps Nearest, Linear, Sharp fractional and back to Nearest through two separate flags. The
// sharp flag is tested first because the name lookup also gives it priority, so a record with both
// flags set is seen as sharp and goes to Nearest with both cleared.
void vui_cycle_scaling_filter(LauncherModel* m) {
    if (!m || !m->scaling_filter_option) return;
    LauncherSettings& s = m->settings;
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filter = 0;
    } else if (s.linear_filter) {
        s.linear_filter = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filter = 1;
    }
}

void vui_cycle_screen_model(LauncherModel* m) {
    if (!m) return;
    // The profile's list counts only when it has both a pointer and entries; otherwise the count
    // is that of the four built-in names, which the name lookup falls back to under the same
    // condition.
    int count = (m->profile && m->profile->screen_models && m->profile->screen_model_count > 0)
                    ? m->profile->screen_model_count
                    : 4;
    int& v = m->settings.screen_model;
    v = v < 0 ? 1 % count : (v + 1) % count;
}

void vui_cycle_supersampling(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.supersampling;
    // Runs 1, 2, 3, 4 and back to 1. Zero and negative values are displayed as 1x, so they step to
    // 2 exactly as 1 does.
    v = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}

// An unlisted width goes to 1280, which is also the step after 960, the width the size text
// assumes when none is set.
void vui_cycle_window_size(LauncherModel* m) {
    if (m) m->settings.window_width = next_in(m->settings.window_width, kWindowWidths, 4, 1280);
}

void vui_cycle_texture_filter(LauncherModel* m) {
    if (!m) return;
    int& v = m->settings.texture_filter;
    // Without a filter list the setting is a plain switch between "Nearest" (0) and "Bilinear"
    // (any other value).
    if (m->texture_filter_count <= 0) {
        v = v ? 0 : 1;
        return;
    }
    // The setting holds the value from the list and not its position. An unlisted value returns to
    // the first entry, which is also the one the text shows for it.
    v = next_in(v, m->texture_filter_values, m->texture_filter_count, m->texture_filter_values[0]);
}

// ---------------------------------------------------------------------------
// Toggles.

void vui_toggle_affine_smoothing(LauncherModel* m) {
    if (m && m->affine_smoothing_option) flip(m->settings.affine_smoothing);
}

void vui_toggle_linear_filter(LauncherModel* m) {
    if (!m) return;
    flip(m->settings.linear_filter);
    // Sharp fractional outranks linear in the displayed name, so it has to be cleared when linear
    // comes on or the change would not show. Switching linear off leaves the sharp flag alone.
    if (m->settings.linear_filter && m->scaling_filter_option) m->settings.sharp_fractional = 0;
}

void vui_toggle_frame_blend(LauncherModel* m) {
    if (m && m->frame_blend_option) flip(m->settings.frame_blend);
}

void vui_toggle_frame_interpolation(LauncherModel* m) {
    if (m) flip(m->settings.frame_interpolation);
}

void vui_toggle_hd_textures(LauncherModel* m) {
    if (m && m->hd_texture_option) flip(m->settings.hd_textures);
}

void vui_toggle_integer_scale(LauncherModel* m) {
    if (m && m->integer_scale_option) flip(m->settings.integer_scale);
}

void vui_toggle_memcard_slot(LauncherModel* m, int slot) {
    // Other slot numbers are ignored instead of clamped, so a wrong slot cannot flip a
    // neighbouring card.
    if (m && (slot == 0 || slot == 1)) flip(m->settings.memcard_enabled[slot]);
}

void vui_toggle_mouse_invert_x(LauncherModel* m) {
    if (m) flip(m->settings.mouse_invert_x);
}

void vui_toggle_mouse_invert_y(LauncherModel* m) {
    if (m) flip(m->settings.mouse_invert_y);
}

void vui_toggle_msu1(LauncherModel* m) {
    if (m && m->msu1_offered) flip(m->settings.msu1_enabled);
}

// Flips the multitap and then pulls the controller page back to a port that still exists. With
// five players, switching it off leaves two ports, so a config_player of 3 becomes 1. The option
// test guarantees more than two players, which keeps ports at 2 or higher.
void vui_toggle_multitap(LauncherModel* m) {
    if (!vui_has_multitap_option(m)) return;
    flip(m->settings.multitap);
    int ports = m->settings.multitap ? (m->player_count > 8 ? 8 : m->player_count) : 2;
    if (m->config_player >= ports) m->config_player = ports - 1;
}

void vui_toggle_multitap_analog(LauncherModel* m) {
    if (vui_has_multitap_analog_option(m)) flip(m->settings.multitap_analog);
}

void vui_toggle_perspective_textures(LauncherModel* m) {
    if (m) flip(m->settings.perspective_textures);
}

void vui_toggle_rewind(LauncherModel* m) {
    if (m && desc_of(m).rewind_option) flip(m->settings.rewind_enabled);
}

void vui_toggle_scanlines(LauncherModel* m) {
    if (!m || !desc_of(m).scanlines_option) return;
    flip(m->settings.scanlines);
    // A strength of 0 counts as not chosen yet, so switching scanlines on fills in 50, the same
    // figure the strength query reports for it. A strength picked earlier is kept.
    if (m->settings.scanlines && m->settings.scanline_strength == 0) m->settings.scanline_strength = 50;
}

void vui_toggle_skip_fmv(LauncherModel* m) {
    if (m) flip(m->settings.skip_fmv);
}

void vui_toggle_hq_spu(LauncherModel* m) {
    if (m) flip(m->settings.hq_audio);
}

void vui_toggle_virtual_stylus(LauncherModel* m) {
    // The sign carries the state: negative is off, while 0 and above are on. An untouched 0
    // therefore goes to -1 on the first press, and -1 then goes to 1.
    if (m && m->virtual_stylus) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

void vui_toggle_vsync(LauncherModel* m) {
    // Mode 2 is off, so both 1 (on) and 3 (adaptive) switch to 2. Switching back always gives 1,
    // so an adaptive choice is not remembered.
    if (m && desc_of(m).vsync_option) m->settings.vsync_mode = m->settings.vsync_mode == 2 ? 1 : 2;
}

// With the bindings kept in the settings record the choice travels there;
// the keybinds-file road of the other games belongs to the binding stores.
void vui_toggle_zapper_mouse(LauncherModel* m) {
    if (!m || !m->zapper_options) return;
    // The model's copy is 0 or 1, whereas the settings record stores off as -1. Change the copy
    // first, because both storage paths are run after it and the settings path derives its value
    // from it.
    m->zapper_mouse = m->zapper_mouse ? 0 : 1;
    if (m->bindings_in_settings) m->settings.zapper_mouse = m->zapper_mouse ? 1 : -1;
    else vui_bindings_write_zapper(m);
}

void vui_toggle_zapper_crosshair(LauncherModel* m) {
    if (!m || !m->zapper_options) return;
    // Follows the same two storage paths as the mouse switch, with 1 and -1 in the settings
    // record.
    m->zapper_crosshair = m->zapper_crosshair ? 0 : 1;
    if (m->bindings_in_settings) m->settings.zapper_crosshair = m->zapper_crosshair ? 1 : -1;
    else vui_bindings_write_zapper(m);
}

void vui_toggle_skip_launcher(LauncherModel* m) {
    if (!m) return;
    // Switching the launcher off is asked for first; switching it back on is not.
    if (m->settings.skip_launcher) m->settings.skip_launcher = 0;
    else m->skip_launcher_confirm = 1;
}

// ---------------------------------------------------------------------------
// Setters.

void vui_set_audio_device(LauncherModel* m, const char* name) {
    // An empty name stands for the system's own choice and is displayed as "(system default)".
    if (m) vui_copy_text(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

void vui_set_deadzone(LauncherModel* m, int player, int percent) {
    // Both arguments are clamped, so player 9 writes the last entry (7) and 120 percent is stored
    // as 100; the array index stays within 0 to 7 whatever the caller passes.
    if (m) m->settings.deadzone[vui_clamp_int(player, 0, 7)] = vui_clamp_int(percent, 0, 100);
}

void vui_set_fullscreen_mode(LauncherModel* m, int mode) {
    if (m) m->settings.fullscreen_mode = vui_clamp_int(mode, 0, 2);
}

void vui_set_gyro_sensitivity(LauncherModel* m, float v) {
    if (!m || !m->motion_supported) return;
    // Keeps the factor between a quarter and four times; the setting is left untouched when the
    // game offers no motion input.
    m->settings.gyro_sensitivity = v < 0.25f ? 0.25f : (v > 4.0f ? 4.0f : v);
}

void vui_set_hd_texture_dir(LauncherModel* m, const char* dir) {
    if (m) vui_copy_text(m->settings.hd_texture_dir, sizeof m->settings.hd_texture_dir, dir);
}

void vui_select_internal_resolution(LauncherModel* m, int i) {
    // A true answer also proves that the model and its descriptor are not null, which the direct
    // reads through m->desc below rely on.
    if (!vui_has_internal_resolution_list(m)) return;
    // The index picks a row of the list, but the row's value is what gets saved. An index outside
    // the list changes nothing.
    if (i >= 0 && i < m->desc->internal_resolution_count)
        m->settings.internal_resolution = m->desc->internal_resolution_values[i];
}

void vui_set_mouse_button_action(LauncherModel* m, int button, int action) {
    if (!m || button < 0 || button > 2) return;
    // All negative actions collapse to -1, so there is one stored form for them.
    m->settings.mouse_button_action[button] = action < 0 ? -1 : action;
}

void vui_set_mouse_sensitivity(LauncherModel* m, float v) {
    // The range is 0.01 to 0.5; the lower bound keeps a zero or negative value from stopping or
    // reversing the pointer through this setting.
    if (m) m->settings.mouse_sensitivity = v < 0.01f ? 0.01f : (v > 0.5f ? 0.5f : v);
}

void vui_set_keyboard_input_source(LauncherModel* m, bool with_mouse) {
    if (!m || !m->mouse_supported) return;
    LauncherSettings& s = m->settings;
    // Puts the first player on the keyboard and clears each trace of a pad: the live instance, its
    // saved form, the name and the GUID. Leaving one behind would let the record name a keyboard
    // and a pad at once.
    s.input_source[0] = 1;
    m->pad_instance[0] = -1;
    s.pad_instance_plus1[0] = 0;
    m->pad_name[0][0] = 0;
    s.pad_guid[0][0] = 0;
    // A keyboard player gets type 2 when the source decides the type, the same rule
    // vui_derive_controller_type applies. Profile types are chosen by the player and stay as they
    // are.
    if (types_by_source(m) && !has_profile_types(m)) s.controller_type[0] = 2;
    // mouse_player holds a player number counted from 1, with 0 for no mouse, so 1 here attaches
    // the mouse to the player at index 0.
    s.mouse_player = with_mouse ? 1 : 0;
}

void vui_set_msu1_folder(LauncherModel* m, const char* dir) {
    if (m) vui_copy_text(m->settings.msu1_folder, sizeof m->settings.msu1_folder, dir);
}

void vui_set_controller_type(LauncherModel* m, int player, int type) {
    if (!m || !types_by_source(m)) return;
    int p = vui_clamp_int(player, 0, 1);
    if (has_profile_types(m)) {
        // Only an id found in the profile's rows is stored; an unknown type leaves the current
        // choice in place.
        for (int k = 0; k < m->profile->controller_type_count; ++k)
            if (m->profile->controller_type_rows[k].id == type) m->settings.controller_type[p] = type;
        return;
    }
    // A keyboard player can only have type 2, so other requests are dropped. For the rest the type
    // is forced to 1 or 2: 0 becomes 1 and 7 becomes 2.
    if (m->settings.input_source[p] == 1 && type != 2) return;
    m->settings.controller_type[p] = type <= 0 ? 1 : (type >= 2 ? 2 : type);
}

void vui_select_renderer(LauncherModel* m, int i) {
    if (!m || !desc_of(m).renderer_option) return;
    const ConsoleDescriptor& d = desc_of(m);
    int count;
    if (d.renderer_ids) {
        // With an id list but no entries there is no valid index, and clamping to count - 1 would
        // store -1.
        if (d.renderer_count <= 0) return;
        count = d.renderer_count;
    } else if (d.renderer_names) {
        // The count chosen here matches vui_renderer_count: names without a positive count, or no
        // table at all, mean the two built-in renderers.
        count = d.renderer_count > 0 ? d.renderer_count : 2;
    } else {
        count = 2;
    }
    m->settings.renderer_index = vui_clamp_int(i, 0, count - 1);
    // The saved renderer name is derived from the index, so it has to be refreshed after the index
    // is written.
    vui_refresh_renderer_name(m);
}

void vui_set_run_ahead(LauncherModel* m, int frames) {
    if (m && m->run_ahead_option) m->settings.run_ahead = vui_clamp_int(frames, 0, 4);
}

void vui_set_window_scale(LauncherModel* m, int scale) {
    // Integer scales from 1 to 6; zero and negative values become 1.
    if (m) m->settings.window_scale = scale <= 0 ? 1 : (scale > 6 ? 6 : scale);
}

void vui_set_scanline_strength(LauncherModel* m, int percent) {
    // The lowest stored strength is 1, because 0 means unset elsewhere: the scanline toggle and
    // the strength query both turn it into 50.
    if (m && desc_of(m).scanlines_option) m->settings.scanline_strength = percent <= 0 ? 1 : (percent > 100 ? 100 : percent);
}

void vui_set_shader_preset(LauncherModel* m, const char* path) {
    if (!m || !m->shader_presets) return;
    vui_copy_text(m->settings.shader_preset, sizeof m->settings.shader_preset, path);
    // The test reads the stored copy. A preset that is not empty also moves the renderer to index
    // 1, named "OpenGL" in the built-in list; an empty path only clears the preset.
    if (m->settings.shader_preset[0]) {
        m->settings.renderer_kind = 2;
        m->settings.renderer_index = 1;
        vui_refresh_renderer_name(m);
    }
}

void vui_clear_shader_preset(LauncherModel* m) {
    // Clears the preset only; the renderer that choosing a preset switched to stays selected.
    if (m && m->shader_presets) m->settings.shader_preset[0] = 0;
}

void vui_solar_set_country(LauncherModel* m, const char* text) {
    if (m && m->solar_sensor) set_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void vui_solar_set_postal_code(LauncherModel* m, const char* text) {
    if (m && m->solar_sensor) set_trimmed(m->settings.solar_postal_code, sizeof m->settings.solar_postal_code, text);
}

void vui_solar_set_full_sun(LauncherModel* m, int watts) {
    if (m && m->solar_sensor) m->settings.solar_full_sun = vui_clamp_int(watts, 300, 1200);
}

void vui_solar_set_level(LauncherModel* m, int level) {
    if (m && m->solar_sensor) m->settings.solar_level = vui_clamp_int(level, 0, 8);
}

void vui_solar_set_fixed(LauncherModel* m, int fixed) {
    if (m && m->solar_sensor) m->settings.solar_fixed = fixed ? 1 : 0;
}

void vui_set_player_input_source(LauncherModel* m, int player, int source, int instance, const char* name,
                                 const char* guid) {
    if (!m) return;
    int p = vui_clamp_int(player, 0, 7);
    int src = vui_clamp_int(source, 0, 2);
    LauncherSettings& s = m->settings;
    // The source must be stored before the closing call, which reads it back to pick the
    // controller type.
    s.input_source[p] = src;
    if (src == 2) {
        m->pad_instance[p] = instance;
        // The saved form is shifted by one so that 0 can mean no pad: instance 0 is stored as 1.
        // The live field uses -1 for the same purpose.
        s.pad_instance_plus1[p] = instance + 1;
        // The placeholder "Gamepad" marks a pad without a name of its own; vui_input_source_name
        // recognises that exact text and tries the GUID instead.
        vui_copy_text(m->pad_name[p], sizeof m->pad_name[p], name ? name : "Gamepad");
        vui_copy_text(s.pad_guid[p], sizeof s.pad_guid[p], guid);
    } else {
        m->pad_instance[p] = -1;
        s.pad_instance_plus1[p] = 0;
        m->pad_name[p][0] = 0;
        s.pad_guid[p][0] = 0;
    }
    vui_derive_controller_type(m, p);
}

// Keyboard gives type 2 and gamepad type 1. With no source the old type is kept, so it is still
// there when a device is assigned again. Profiles with their own type rows are skipped, as their
// ids need not follow this numbering.
void vui_derive_controller_type(LauncherModel* m, int player) {
    if (!m || !types_by_source(m) || has_profile_types(m)) return;
    int p = vui_clamp_int(player, 0, 7);
    int src = m->settings.input_source[p];
    if (src == 1) m->settings.controller_type[p] = 2;
    else if (src == 2) m->settings.controller_type[p] = 1;
}

void vui_set_vsync_mode(LauncherModel* m, int mode) {
    // Modes outside 1 to 3 are ignored rather than clamped, so a bad value does not turn into a
    // different mode.
    if (m && desc_of(m).vsync_option && mode >= 1 && mode <= 3) m->settings.vsync_mode = mode;
}

void vui_adjust_volume(LauncherModel* m, int step) {
    // The step is relative and may be negative; 95 with a step of 10 stops at 100.
    if (m) m->settings.volume = vui_clamp_int(m->settings.volume + step, 0, 100);
}

void vui_msu1_offer_decline(LauncherModel* m) {
    // Declining counts only while an offer is open, so a stray call cannot mark an offer as
    // refused that was never shown as pending.
    if (!m || !m->media.msu1_offer_pending) return;
    m->media.msu1_offer_pending = 0;
    m->media.msu1_offer_declined = 1;
}

void vui_refresh_renderer_name(LauncherModel* m) {
    if (!m) return;
    const ConsoleDescriptor& d = desc_of(m);
    int i = m->settings.renderer_index;
    // Only an id table can supply a name; without one, or with an index outside it, id stays null
    // and no renderer id is passed on.
    const char* id = (d.renderer_ids && i >= 0 && i < d.renderer_count) ? d.renderer_ids[i] : nullptr;
    vui_copy_text(m->settings.renderer_name, sizeof m->settings.renderer_name, id);
}

// ---------------------------------------------------------------------------
// Dialogs and resets.

void vui_ask_restore_defaults(LauncherModel* m) {
    // The dialog opens only when there is a snapshot to go back to.
    if (m && m->has_defaults) m->restore_defaults_confirm = 1;
}

void vui_restore_defaults(LauncherModel* m) {
    if (!m) return;
    // The dialog is closed before the snapshot test, so it goes away even when there is nothing to
    // restore.
    m->restore_defaults_confirm = 0;
    if (!m->has_defaults) return;
    // The dialog resets display, audio and controls; the player's BIOS,
    // memory cards and active disc are media choices it promises to keep.
    LauncherSettings keep = m->settings;
    // The whole record is replaced, so anything that must survive has to be taken from keep
    // afterwards. A new media setting needs its own line below or the reset will lose it.
    m->settings = m->defaults;
    std::memcpy(m->settings.bios_path, keep.bios_path, sizeof keep.bios_path);
    std::memcpy(m->settings.memcard_path, keep.memcard_path, sizeof keep.memcard_path);
    m->settings.active_disc = keep.active_disc;
    LauncherSettings& s = m->settings;
    // The snapshot may hold values the options do not offer, so these three are brought back into
    // range: a buffer of 75 becomes 50, an interval of 20 becomes 15 and a run-ahead of 6 becomes
    // 4.
    if (!listed(s.rewind_buffer, kRewindBuffers, 4)) s.rewind_buffer = 50;
    if (!listed(s.rewind_interval, kRewindIntervals, 5)) s.rewind_interval = 15;
    s.run_ahead = vui_clamp_int(s.run_ahead, 0, 4);
}

void vui_close_restore_defaults(LauncherModel* m) {
    if (m) m->restore_defaults_confirm = 0;
}

void vui_confirm_skip_launcher(LauncherModel* m) {
    if (!m) return;
    // This is where the request made by vui_toggle_skip_launcher takes effect; until then only the
    // dialog flag was set, so cancelling has no setting to undo.
    m->settings.skip_launcher = 1;
    m->skip_launcher_confirm = 0;
}

void vui_cancel_skip_launcher(LauncherModel* m) {
    if (m) m->skip_launcher_confirm = 0;
}

void vui_reset_shortcut_bindings(LauncherModel* m) {
    if (!m) return;
    // The byte count comes from the settings arrays, so they must not grow beyond the eight
    // entries of the default arrays they are copied from.
    std::memcpy(m->settings.shortcut_keys, m->shortcut_default_keys, sizeof m->settings.shortcut_keys);
    std::memcpy(m->settings.shortcut_pads, m->shortcut_default_pads, sizeof m->settings.shortcut_pads);
}

void vui_restore_player_binding_rows(LauncherModel* m, int player) {
    // The rows are copied from the defaults snapshot, so this works only when bindings live in the
    // settings record and a snapshot was taken.
    if (!m || !m->bindings_in_settings || !m->has_defaults) return;
    int p = vui_clamp_int(player, 0, 7);
    std::memcpy(m->settings.player_keys[p], m->defaults.player_keys[p], sizeof m->settings.player_keys[p]);
    std::memcpy(m->settings.player_pads[p], m->defaults.player_pads[p], sizeof m->settings.player_pads[p]);
}

// ---------------------------------------------------------------------------
// Texts and queries.

const char* vui_hotkey_name(int i) {
    // The order is the hotkey index itself, and the 18 entries match the model's hotkey_label
    // rows; a new hotkey has to extend both and the bound below.
    static const char* const names[18] = {
        "Fullscreen",    "Reset",         "Pause",         "Pause (dimmed)",   "Fast-forward",
        "Window bigger", "Window smaller", "Volume up",    "Volume down",      "FPS readout",
        "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
        "Save states menu", "Open launcher", "Fast-forward toggle"};
    return (i >= 0 && i < 18) ? names[i] : "?";
}

const char* vui_antialiasing_name(const LauncherModel* m) {
    int v = m ? m->settings.antialiasing : 0;
    // A level outside the cycler's list is still shown as "On", since it is not 0.
    return v == 0 ? "Off" : v == 2 ? "2x" : v == 4 ? "4x" : v == 8 ? "8x" : "On";
}

// Starts from the profile's general count and lets the row of the player's controller type
// override it; if no row matches, the general count stands. The cap of 24 is the number of label
// rows the model holds per player.
int vui_player_binding_count(const LauncherModel* m, int player) {
    if (!m || !m->profile) return 12;
    int n = m->profile->binding_count;
    if (has_profile_types(m)) {
        int type = m->settings.controller_type[vui_clamp_int(player, 0, 1)];
        for (int k = 0; k < m->profile->controller_type_count; ++k)
            if (m->profile->controller_type_rows[k].id == type) n = m->profile->controller_type_rows[k].binding_count;
    }
    return vui_clamp_int(n, 0, 24);
}

const char* vui_aspect_ratio_name(const LauncherModel* m) {
    if (m && m->aspect_count > 0 && m->aspect_names) {
        // The saved index is clamped for display only, so a stale index still names a real entry
        // without changing the setting.
        const char* n = m->aspect_names[vui_clamp_int(m->settings.aspect_index, 0, m->aspect_count - 1)];
        return n ? n : "";
    }
    return kAspectNames[vui_clamp_int(m ? m->settings.aspect_index : 0, 0, 2)];
}

const char* vui_audio_device_name(const LauncherModel* m) {
    return (m && m->settings.audio_device[0]) ? m->settings.audio_device : "(system default)";
}

bool vui_has_defaults_snapshot(const LauncherModel* m) { return m && m->has_defaults; }

const char* vui_screen_layout_name(const LauncherModel* m) {
    if (!m || m->screen_layout_count <= 0 || !m->screen_layout_names) return "Default";
    const char* n = m->screen_layout_names[vui_clamp_int(m->settings.screen_layout, 0, m->screen_layout_count - 1)];
    return n ? n : "";
}

const char* vui_fmv_filter_name(const LauncherModel* m) {
    int v = m ? m->settings.fmv_filter : 0;
    return v == 1 ? "Nearest" : v == 2 ? "Bilinear" : v == 3 ? "Sharp" : "Bicubic";
}

const char* vui_sample_rate_text(const LauncherModel* m) {
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%d Hz", m ? m->settings.sample_rate : 0);
    return buf;
}

// The option needs its switch, both arrays and a positive count. The count, index and item
// functions build on this single test before they touch the arrays.
bool vui_has_internal_resolution_list(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    return d.internal_resolution_option && d.internal_resolution_names && d.internal_resolution_values &&
           d.internal_resolution_count > 0;
}

int vui_internal_resolution_count(const LauncherModel* m) {
    return vui_has_internal_resolution_list(m) ? m->desc->internal_resolution_count : 0;
}

// Translates the saved value back to its row. A value not in the list gives -1, which the item
// name function turns into an empty text.
int vui_internal_resolution_index(const LauncherModel* m) {
    int n = vui_internal_resolution_count(m);
    for (int i = 0; i < n; ++i)
        if (m->desc->internal_resolution_values[i] == m->settings.internal_resolution) return i;
    return -1;
}

const char* vui_internal_resolution_item_name(const LauncherModel* m, int i) {
    if (i < 0 || i >= vui_internal_resolution_count(m)) return "";
    const char* n = m->desc->internal_resolution_names[i];
    return n ? n : "";
}

const char* vui_internal_resolution_name(const LauncherModel* m) {
    return vui_internal_resolution_item_name(m, vui_internal_resolution_index(m));
}

const char* vui_internal_resolution_note(const LauncherModel* m) {
    if (!vui_has_internal_resolution_list(m)) return "";
    return m->desc->internal_resolution_note ? m->desc->internal_resolution_note : "";
}

const char* vui_presentation_target_text(const LauncherModel* m) {
    static char buf[24];
    int v = m ? m->settings.presentation_target : 0;
    // Returned as a literal, so only the "fps" texts use the shared buffer.
    if (v == 0) return "Display refresh";
    std::snprintf(buf, sizeof buf, "%d fps", v);
    return buf;
}

const char* vui_language_name(const LauncherModel* m) {
    if (!m || m->language_count <= 0 || !m->language_names) return "";
    const char* n = m->language_names[vui_clamp_int(m->settings.language, 0, m->language_count - 1)];
    return n ? n : "";
}

// The extra ports exist only on the disc profile and only matter beyond two players, the number
// available without a multitap.
bool vui_has_multitap_option(const LauncherModel* m) { return m && m->player_count > 2 && is_disc_profile(m); }

bool vui_is_multitap_on(const LauncherModel* m) { return vui_has_multitap_option(m) && m->settings.multitap; }

bool vui_has_multitap_analog_option(const LauncherModel* m) {
    if (!vui_has_multitap_option(m)) return false;
    const ConsoleDescriptor& d = desc_of(m);
    // The analog choice is withdrawn in one case: the type does not follow the source and the
    // game's default type is 2.
    return !(!d.controller_type_by_source && m->default_controller_type == 2);
}

bool vui_is_multitap_analog_on(const LauncherModel* m) {
    return vui_has_multitap_analog_option(m) && m->settings.multitap_analog;
}

bool vui_is_netplay_content_ready(const LauncherModel* m) {
    if (!m || !m->netplay_on) return false;
    // Without disc media there is no disc to verify, so netplay content counts as ready at once.
    if (!(m->profile && m->profile->disc_media)) return true;
    const DiscIdentity& id = m->media.disc_info;
    // A disc must be selected, identified with status 1, have its tracks in order and carry a
    // title; missing any one of these holds netplay back.
    return m->media.content_selected && id.status == 1 && id.tracks_ok && id.title[0];
}

// The provider's seat limit when it gives one (2 or more, at most 8); else
// the local player count within 2..8.
int vui_lobby_max_players(const LauncherModel* m, int lan) {
    if (!m) return 2;
    const NetplayProvider* p = m->netplay_on ? m->netplay : nullptr;
    if (p && p->max_players) {
        // The provider is told whether the lobby is a LAN one. An answer below 2 is not used and
        // falls through to the local count, where 5 players give 5 and a single player is raised
        // to 2.
        int answer = p->max_players(p->user, lan ? 1 : 0);
        if (answer >= 2) return answer > 8 ? 8 : answer;
    }
    if (m->player_count <= 0) return 2;
    return vui_clamp_int(m->player_count, 2, 8);
}

const char* vui_input_source_name(const LauncherModel* m, int player) {
    static const char* const names[] = {"None", "Keyboard", "Gamepad"};
    if (!m) return names[0];
    int p = vui_clamp_int(player, 0, 7);
    int src = vui_clamp_int(m->settings.input_source[p], 0, 2);
    if (src == 2) {
        // The most telling text wins: a real pad name, then the saved GUID, then the plain word.
        // The placeholder name is skipped so that a known GUID can still be shown.
        if (m->pad_name[p][0] && std::strcmp(m->pad_name[p], "Gamepad") != 0) return m->pad_name[p];
        if (m->settings.pad_guid[p][0]) return m->settings.pad_guid[p];
        return "Gamepad";
    }
    // Only the first player can own the mouse, so the combined text is limited to index 0.
    if (src == 1 && p == 0 && m->mouse_supported) return m->settings.mouse_player ? "Keyboard + Mouse" : "Keyboard";
    return names[src];
}

const char* vui_quality_preset_name(int preset) {
    static const char* const names[] = {"Low", "Medium", "High", "Ultra", "Custom"};
    return (preset >= 1 && preset <= 5) ? names[preset - 1] : "";
}

bool vui_has_quality_presets(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    // The four low bits stand for presets 1 to 4; at least one must be set, and the apply callback
    // must exist.
    return (d.quality_preset_mask & 0xF) && d.quality_preset_apply;
}

void vui_apply_quality_preset(LauncherModel* m, int preset) {
    if (!vui_has_quality_presets(m) || preset < 1 || preset > 4) return;
    // Preset n uses bit n - 1, so preset 3 is offered when the mask contains 4.
    if (!(m->desc->quality_preset_mask & (1 << (preset - 1)))) return;
    m->desc->quality_preset_apply(preset, &m->settings);
    m->settings.quality_preset = preset;
    m->settings.quality_preset_base = preset;
    // The snapshot comes last, after the callback and the preset numbers, so it records exactly
    // what the preset produced and later edits can be compared with it.
    m->preset_snapshot = m->settings;
    m->has_preset_snapshot = 1;
}

void vui_redetect_quality_preset(LauncherModel* m) {
    if (!vui_has_quality_presets(m) || !m->desc->quality_preset_detect) return;
    int p = m->desc->quality_preset_detect(m);
    if (p < 1 || p > 4) return;
    // The detected level is remembered even when the mask does not offer it; only an offered one
    // is applied.
    m->quality_preset_detected = p;
    if (m->desc->quality_preset_mask & (1 << (p - 1))) vui_apply_quality_preset(m, p);
}

// Turns a preset into "Custom" once the player edits a value it covers. Call it after such an
// edit; once the preset is 5 the range test ends the function early, so putting the value back
// does not restore the preset name.
void vui_check_quality_preset_custom(LauncherModel* m) {
    if (!vui_has_quality_presets(m)) return;
    LauncherSettings& s = m->settings;
    if (s.quality_preset < 1 || s.quality_preset > 4) return;
    // With no snapshot yet there is nothing to compare against, so the first call only takes the
    // current settings as the baseline.
    if (!m->has_preset_snapshot) {
        m->preset_snapshot = s;
        m->has_preset_snapshot = 1;
        return;
    }
    const LauncherSettings& p = m->preset_snapshot;
    // Only these fields count as part of a preset. Volume or bindings can change without effect,
    // and a new graphics setting that presets write must be added here to be noticed.
    bool changed = s.internal_resolution != p.internal_resolution || s.supersampling != p.supersampling ||
                   s.dynamic_resolution != p.dynamic_resolution ||
                   s.dynamic_resolution_min != p.dynamic_resolution_min || s.render_thread != p.render_thread ||
                   s.present_thread != p.present_thread || s.smooth_motion != p.smooth_motion ||
                   s.antialiasing != p.antialiasing || s.texture_filter != p.texture_filter ||
                   s.fmv_filter != p.fmv_filter || s.graphics_extra != p.graphics_extra ||
                   s.perspective_textures != p.perspective_textures ||
                   s.frame_interpolation != p.frame_interpolation || s.presentation_target != p.presentation_target;
    if (changed) {
        // The base keeps the preset the player started from: changing antialiasing under preset 3
        // gives base 3 and preset 5.
        s.quality_preset_base = s.quality_preset;
        s.quality_preset = 5;
    }
}

bool vui_has_render_thread_option(const LauncherModel* m) {
    // The option applies to renderer index 1 only, so it disappears when another renderer is
    // chosen while the saved switch keeps its value.
    return m && desc_of(m).render_thread_option && m->settings.renderer_index == 1;
}

bool vui_is_render_thread_on(const LauncherModel* m) {
    return vui_has_render_thread_option(m) && m->settings.render_thread;
}

int vui_renderer_count(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    // An id table without entries gives 0, unlike the other cases, which fall back to the two
    // built-in renderers.
    if (d.renderer_ids) return d.renderer_count > 0 ? d.renderer_count : 0;
    if (d.renderer_names) return d.renderer_count > 0 ? d.renderer_count : 2;
    return 2;
}

const char* vui_renderer_item_name(const LauncherModel* m, int i) {
    const ConsoleDescriptor& d = desc_of(m);
    if (d.renderer_ids) {
        if (i < 0 || i >= d.renderer_count) return "";
        // With an id table the display name is optional: a missing or empty one is replaced by the
        // id itself.
        const char* name = d.renderer_names ? d.renderer_names[i] : nullptr;
        if (name && *name) return name;
        return d.renderer_ids[i] ? d.renderer_ids[i] : "";
    }
    // The names are indexed only when their count is known; otherwise the two built-in entries
    // below are used, labelled by the profile if it has its own labels.
    if (d.renderer_names && d.renderer_count > 0) {
        if (i < 0 || i >= d.renderer_count) return "";
        return d.renderer_names[i] ? d.renderer_names[i] : "";
    }
    if (i < 0 || i > 1) return "";
    if (m && m->profile && m->profile->renderer_labels) {
        const char* l = m->profile->renderer_labels[i];
        return l ? l : "";
    }
    return i ? "OpenGL" : "Software";
}

const char* vui_renderer_name(const LauncherModel* m) {
    int i = m ? m->settings.renderer_index : 0;
    const ConsoleDescriptor& d = desc_of(m);
    // With ids the index goes through unclamped, so a stale one shows an empty text. The other two
    // cases clamp it to a known entry or reduce it to 0 or 1.
    if (d.renderer_ids) return vui_renderer_item_name(m, i);
    if (d.renderer_names && d.renderer_count > 0) return vui_renderer_item_name(m, vui_clamp_int(i, 0, d.renderer_count - 1));
    return vui_renderer_item_name(m, i ? 1 : 0);
}

const char* vui_renderer_note(const LauncherModel* m) {
    const char* n = desc_of(m).renderer_note;
    return n ? n : "";
}

bool vui_has_renderer_choice(const LauncherModel* m) {
    const ConsoleDescriptor& d = desc_of(m);
    // No choice is offered when the id table is empty, the same case in which vui_select_renderer
    // refuses to store an index.
    return d.renderer_option && (!has_ids(m) || d.renderer_count > 0);
}

const char* vui_rewind_buffer_text(const LauncherModel* m) {
    static char buf[16];
    int v = m ? m->settings.rewind_buffer : 50;
    std::snprintf(buf, sizeof buf, "%d", listed(v, kRewindBuffers, 4) ? v : 50);
    return buf;
}

const char* vui_rewind_interval_text(const LauncherModel* m) {
    static char buf[16];
    int v = m ? m->settings.rewind_interval : 15;
    std::snprintf(buf, sizeof buf, "%d", listed(v, kRewindIntervals, 5) ? v : 15);
    return buf;
}

const char* vui_scaling_filter_name(const LauncherModel* m) {
    // Sharp fractional is tested first, so it decides the name when both flags are set; the cycler
    // relies on the same order.
    if (m && m->settings.sharp_fractional) return "Sharp fractional";
    if (m && m->settings.linear_filter) return "Linear";
    return "Nearest";
}

int vui_scanline_strength(const LauncherModel* m) {
    int v = m ? m->settings.scanline_strength : 0;
    // Anything outside 1 to 100, including the unset 0, reads as 50.
    return (v >= 1 && v <= 100) ? v : 50;
}

const char* vui_screen_model_name(const LauncherModel* m) {
    int v = m ? m->settings.screen_model : 0;
    if (m && m->profile && m->profile->screen_models && m->profile->screen_model_count > 0) {
        const char* n = m->profile->screen_models[vui_clamp_int(v, 0, m->profile->screen_model_count - 1)];
        return n ? n : "";
    }
    return kScreenModels[vui_clamp_int(v, 0, 3)];
}

const char* vui_supersampling_text(const LauncherModel* m) {
    static char buf[24];
    int v = m ? m->settings.supersampling : 1;
    if (v <= 1) return "1x";
    std::snprintf(buf, sizeof buf, "%dx", v > 4 ? 4 : v);
    return buf;
}

const char* vui_texture_filter_text(const LauncherModel* m) {
    if (m && m->texture_filter_count > 0) {
        // Starting at 0 makes the first entry the answer for a value that is not in the list.
        int pick = 0;
        for (int i = 0; i < m->texture_filter_count; ++i)
            if (m->texture_filter_values[i] == m->settings.texture_filter) {
                pick = i;
                break;
            }
        const char* n = m->texture_filter_names[pick];
        return n ? n : "";
    }
    return (m && m->settings.texture_filter) ? "Bilinear" : "Nearest";
}

bool vui_stylus_offered(const LauncherModel* m) { return m && m->virtual_stylus; }

// Zero counts as on, so the stylus is enabled until the player switches it off, which stores -1.
bool vui_stylus_enabled(const LauncherModel* m) { return vui_stylus_offered(m) && m->settings.virtual_stylus >= 0; }

int vui_player_port_count(const LauncherModel* m) {
    if (!m || m->player_count <= 0) return 1;
    int n = m->player_count > 8 ? 8 : m->player_count;
    // A disc game for five players has two ports without the multitap and five with it;
    // vui_toggle_multitap uses the same figures when it moves the configured player.
    if (is_disc_profile(m) && n > 2 && !m->settings.multitap) n = 2;
    return n;
}

const char* vui_vsync_text(const LauncherModel* m) {
    int v = m ? m->settings.vsync_mode : 1;
    // Every mode other than 2 and 3 reads as "On", which includes a value that was never set.
    return v == 2 ? "Off" : (v == 3 ? "Adaptive" : "On");
}

const char* vui_window_size_text(const LauncherModel* m) {
    static char buf[32];
    int w = (m && m->settings.window_width > 0) ? m->settings.window_width : 960;
    int a = m ? m->settings.aspect_index : 0;
    // The height follows from the width and the ratio in integer arithmetic, multiplying first to
    // limit rounding. A width of 1280 gives 960 at 4:3, 720 at 16:9 and 548 at 21:9, where the
    // fraction is dropped.
    int h = a == 1 ? w * 9 / 16 : (a >= 2 ? w * 9 / 21 : w * 3 / 4);
    std::snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
    return buf;
}

bool vui_config_player_has_pad(const LauncherModel* m) {
    if (!m) return false;
    int p = vui_clamp_int(m->config_player, 0, 7);
    // A pad counts only with a saved GUID, so a gamepad source without one gives false.
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}
