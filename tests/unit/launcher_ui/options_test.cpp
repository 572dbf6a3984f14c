// The model's option operations: cyclers, toggles, setters, texts, the
// quality-preset group, the last construction steps and Restore Defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "model.h"

namespace {

using Prep = std::function<void(ConsoleDescriptor*, LauncherSettings*)>;

// One model per process: it is large, and construction fills every field.
LauncherModel* build(const Prep& prep, const char* console = "nes") {
    static ConsoleDescriptor d;
    static LauncherSettings s;
    static LauncherModel m;
    d = ConsoleDescriptor{};
    vui_fill_console_descriptor(console, &d);
    d.player_count = 2;
    s = LauncherSettings{};
    if (prep) prep(&d, &s);
    vui_model_init(&m, &s, &d, nullptr);
    return &m;
}

using Field = int32_t LauncherSettings::*;

struct CycleCase {
    const char* name;
    void (*op)(LauncherModel*);
    Field field;
    void (*on)(ConsoleDescriptor*);  // the switch (or list) the operation needs, or null
    int from, to;
    bool inert_without = true;  // false: without `on` the operation still acts
};

void rewind_on(ConsoleDescriptor* d) { d->rewind_option = 1; }
void fmv_on(ConsoleDescriptor* d) { d->fmv_filter_option = 1; }
void layouts_on(ConsoleDescriptor* d) {
    static const char* const l[] = {"A", "B", "C"};
    d->screen_layout_names = l;
    d->screen_layout_count = 3;
}
void languages_on(ConsoleDescriptor* d) {
    static const char* const l[] = {"English", "Deutsch"};
    d->language_names = l;
    d->language_count = 2;
}
void texture_list_on(ConsoleDescriptor* d) {
    static const char* const n[] = {"Soft", "Sharp"};
    static const int32_t v[] = {3, 7};
    d->texture_filter_names = n;
    d->texture_filter_values = v;
    d->texture_filter_count = 2;
}
void mask4(ConsoleDescriptor* d) { d->aspect_mask = 4; }
void mask2(ConsoleDescriptor* d) { d->aspect_mask = 2; }

const CycleCase kCycles[] = {
    {"antialiasing 0 -> 2", vui_cycle_antialiasing, &LauncherSettings::antialiasing, nullptr, 0, 2},
    {"antialiasing 8 wraps to 0", vui_cycle_antialiasing, &LauncherSettings::antialiasing, nullptr, 8, 0},
    {"antialiasing unknown -> 0", vui_cycle_antialiasing, &LauncherSettings::antialiasing, nullptr, 3, 0},
    {"sample rate wraps", vui_cycle_sample_rate, &LauncherSettings::sample_rate, nullptr, 48000, 32040},
    {"sample rate unknown -> 32000", vui_cycle_sample_rate, &LauncherSettings::sample_rate, nullptr, 5, 32000},
    {"target 240 wraps to refresh", vui_cycle_presentation_target, &LauncherSettings::presentation_target, nullptr, 240, 0},
    {"target unknown -> 90", vui_cycle_presentation_target, &LauncherSettings::presentation_target, nullptr, 7, 90},
    {"window width wraps", vui_cycle_window_size, &LauncherSettings::window_width, nullptr, 1920, 960},
    {"window width unknown -> 1280", vui_cycle_window_size, &LauncherSettings::window_width, nullptr, 1000, 1280},
    {"rewind buffer wraps", vui_cycle_rewind_buffer, &LauncherSettings::rewind_buffer, rewind_on, 200, 50},
    {"rewind buffer unknown -> 100", vui_cycle_rewind_buffer, &LauncherSettings::rewind_buffer, rewind_on, 7, 100},
    {"rewind interval 12 -> 15", vui_cycle_rewind_interval, &LauncherSettings::rewind_interval, rewind_on, 12, 15},
    {"rewind interval 15 wraps to 1", vui_cycle_rewind_interval, &LauncherSettings::rewind_interval, rewind_on, 15, 1},
    {"fmv filter 4 wraps to 1", vui_cycle_fmv_filter, &LauncherSettings::fmv_filter, fmv_on, 4, 1},
    {"fmv filter 2 -> 3", vui_cycle_fmv_filter, &LauncherSettings::fmv_filter, fmv_on, 2, 3},
    {"supersampling 0 -> 2", vui_cycle_supersampling, &LauncherSettings::supersampling, nullptr, 0, 2},
    {"supersampling 4 wraps to 1", vui_cycle_supersampling, &LauncherSettings::supersampling, nullptr, 4, 1},
    {"supersampling 7 -> 1", vui_cycle_supersampling, &LauncherSettings::supersampling, nullptr, 7, 1},
    {"screen model of 4 built-ins wraps", vui_cycle_screen_model, &LauncherSettings::screen_model, nullptr, 3, 0},
    {"screen model negative -> 1", vui_cycle_screen_model, &LauncherSettings::screen_model, nullptr, -2, 1},
    {"screen layout wraps", vui_cycle_screen_layout, &LauncherSettings::screen_layout, layouts_on, 2, 0},
    {"language wraps", vui_cycle_language, &LauncherSettings::language, languages_on, 1, 0},
    {"texture filter flips without a list", vui_cycle_texture_filter, &LauncherSettings::texture_filter, nullptr, 0, 1},
    {"texture filter next listed", vui_cycle_texture_filter, &LauncherSettings::texture_filter, texture_list_on, 3, 7, false},
    {"texture filter last listed wraps", vui_cycle_texture_filter, &LauncherSettings::texture_filter, texture_list_on, 7, 3, false},
    {"aspect mask 4: 4:3 -> 21:9", vui_cycle_aspect_ratio, &LauncherSettings::aspect_index, mask4, 0, 2},
    {"aspect mask 4: 21:9 -> 4:3", vui_cycle_aspect_ratio, &LauncherSettings::aspect_index, mask4, 2, 0},
    {"aspect mask 2: 4:3 -> 16:9", vui_cycle_aspect_ratio, &LauncherSettings::aspect_index, mask2, 0, 1},
    {"aspect mask 2: 16:9 -> 4:3", vui_cycle_aspect_ratio, &LauncherSettings::aspect_index, mask2, 1, 0},
};

TEST(LauncherOptions, CyclersStepAndStayInertWithTheirSwitchOff) {
    for (const CycleCase& c : kCycles) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build([&](ConsoleDescriptor* d, LauncherSettings*) {
            if (c.on) c.on(d);
        });
        m->settings.*c.field = c.from;
        c.op(m);
        EXPECT_EQ(m->settings.*c.field, c.to);
        if (c.on && c.inert_without) {
            m = build(nullptr);
            m->settings.*c.field = c.from;
            c.op(m);
            EXPECT_EQ(m->settings.*c.field, c.from) << "switch off";
        }
    }
}

TEST(LauncherOptions, ScalingFilterCyclesThroughThreeStates) {
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings*) { d->scaling_filter_option = 1; });
    const char* seen[4];
    for (int i = 0; i < 4; ++i) {
        seen[i] = vui_scaling_filter_name(m);
        vui_cycle_scaling_filter(m);
    }
    EXPECT_STREQ(seen[0], "Nearest");
    EXPECT_STREQ(seen[1], "Linear");
    EXPECT_STREQ(seen[2], "Sharp fractional");
    EXPECT_STREQ(seen[3], "Nearest");
}

TEST(LauncherOptions, AspectLockAndGameListDecideTheCycle) {
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->aspect_mask = 6;
        d->aspect_lock = 1;
        s->aspect_lock_on = 1;
        s->fullscreen_mode = 1;
    });
    vui_cycle_aspect_ratio(m);
    EXPECT_EQ(m->settings.aspect_index, 0) << "locked while fullscreen";
    static const char* const names[] = {"Wide", "Tall", "Square"};
    m = build([](ConsoleDescriptor* d, LauncherSettings*) {
        d->aspect_names = names;
        d->aspect_count = 3;
    });
    m->settings.aspect_index = -1;
    vui_cycle_aspect_ratio(m);
    EXPECT_EQ(m->settings.aspect_index, 1);
    m->settings.aspect_index = 9;
    EXPECT_STREQ(vui_aspect_ratio_name(m), "Square");
}

struct ToggleCase {
    const char* name;
    void (*op)(LauncherModel*);
    Field field;
    void (*on)(ConsoleDescriptor*);
    int from, to;
};

const ToggleCase kToggles[] = {
    {"affine smoothing", vui_toggle_affine_smoothing, &LauncherSettings::affine_smoothing,
     [](ConsoleDescriptor* d) { d->affine_smoothing_option = 1; }, 0, 1},
    {"frame blend", vui_toggle_frame_blend, &LauncherSettings::frame_blend,
     [](ConsoleDescriptor* d) { d->frame_blend_option = 1; }, 1, 0},
    {"hd textures", vui_toggle_hd_textures, &LauncherSettings::hd_textures,
     [](ConsoleDescriptor* d) { d->hd_texture_option = 1; }, 0, 1},
    {"integer scale", vui_toggle_integer_scale, &LauncherSettings::integer_scale,
     [](ConsoleDescriptor* d) { d->integer_scale_option = 1; }, 1, 0},
    {"msu1", vui_toggle_msu1, &LauncherSettings::msu1_enabled, [](ConsoleDescriptor* d) { d->msu1_offered = 1; }, 0, 1},
    {"rewind", vui_toggle_rewind, &LauncherSettings::rewind_enabled, rewind_on, 0, 1},
    {"vsync off -> on", vui_toggle_vsync, &LauncherSettings::vsync_mode, [](ConsoleDescriptor* d) { d->vsync_option = 1; },
     2, 1},
    {"vsync adaptive -> off", vui_toggle_vsync, &LauncherSettings::vsync_mode,
     [](ConsoleDescriptor* d) { d->vsync_option = 1; }, 3, 2},
    {"stylus off -> on", vui_toggle_virtual_stylus, &LauncherSettings::virtual_stylus,
     [](ConsoleDescriptor* d) { d->virtual_stylus = 1; }, -1, 1},
    {"stylus 0 counts as on", vui_toggle_virtual_stylus, &LauncherSettings::virtual_stylus,
     [](ConsoleDescriptor* d) { d->virtual_stylus = 1; }, 0, -1},
    {"scanlines", vui_toggle_scanlines, &LauncherSettings::scanlines, [](ConsoleDescriptor* d) { d->scanlines_option = 1; },
     0, 1},
    {"frame interpolation", vui_toggle_frame_interpolation, &LauncherSettings::frame_interpolation, nullptr, 0, 1},
    {"skip fmv", vui_toggle_skip_fmv, &LauncherSettings::skip_fmv, nullptr, 1, 0},
    {"hq spu", vui_toggle_hq_spu, &LauncherSettings::hq_audio, nullptr, 0, 1},
    {"perspective textures", vui_toggle_perspective_textures, &LauncherSettings::perspective_textures, nullptr, 0, 1},
    {"mouse invert y", vui_toggle_mouse_invert_y, &LauncherSettings::mouse_invert_y, nullptr, 1, 0},
};

TEST(LauncherOptions, TogglesFlipOnlyWithTheirSwitch) {
    for (const ToggleCase& c : kToggles) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build([&](ConsoleDescriptor* d, LauncherSettings*) {
            if (c.on) c.on(d);
        });
        m->settings.*c.field = c.from;
        c.op(m);
        EXPECT_EQ(m->settings.*c.field, c.to);
        if (c.on) {
            m = build([](ConsoleDescriptor* d, LauncherSettings*) {
                // The NES preset offers some of these; switch them all off.
                d->integer_scale_option = d->hd_texture_option = 0;
            });
            m->settings.*c.field = c.from;
            c.op(m);
            EXPECT_EQ(m->settings.*c.field, c.from) << "switch off";
        }
    }
}

TEST(LauncherOptions, ToggleSideEffects) {
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings*) {
        d->scaling_filter_option = 1;
        d->scanlines_option = 1;
    });
    m->settings.sharp_fractional = 1;
    vui_toggle_linear_filter(m);
    EXPECT_EQ(m->settings.linear_filter, 1);
    EXPECT_EQ(m->settings.sharp_fractional, 0) << "Linear on clears Sharp fractional";
    vui_toggle_scanlines(m);
    EXPECT_EQ(m->settings.scanline_strength, 50) << "switching scanlines on from strength 0";

    // Multitap on the disc profile pulls the configured player below the ports.
    m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->player_count = 4;
        s->multitap = 1;
    }, "psx");
    m->config_player = 3;
    vui_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 0);
    EXPECT_EQ(m->config_player, 1);
    m = build([](ConsoleDescriptor* d, LauncherSettings*) { d->player_count = 4; });
    vui_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 0) << "no multitap off the disc profile";

    // The Zapper switches travel in the settings record as 1 / -1.
    m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->zapper_options = 1;
        d->bindings_in_settings = 1;
        s->zapper_mouse = 1;
        s->zapper_crosshair = -1;
    });
    vui_toggle_zapper_mouse(m);
    vui_toggle_zapper_crosshair(m);
    EXPECT_EQ(m->settings.zapper_mouse, -1);
    EXPECT_EQ(m->settings.zapper_crosshair, 1);

    m = build(nullptr);
    vui_toggle_skip_launcher(m);
    EXPECT_EQ(m->settings.skip_launcher, 0) << "switching it off asks first";
    EXPECT_EQ(m->skip_launcher_confirm, 1);
    vui_confirm_skip_launcher(m);
    EXPECT_EQ(m->settings.skip_launcher, 1);
    vui_toggle_skip_launcher(m);
    EXPECT_EQ(m->settings.skip_launcher, 0) << "switching it back on is immediate";
}

struct SetCase {
    const char* name;
    Prep prep;
    std::function<void(LauncherModel*)> act;
    std::function<void(const LauncherModel*)> check;
};

void psx_types(ConsoleDescriptor* d, LauncherSettings* s) {
    d->controller_types = d->controller_type_by_source = 1;
    s->input_source[0] = 1;
}

const SetCase kSetters[] = {
    {"deadzone clamps player and percent", nullptr, [](LauncherModel* m) { vui_set_deadzone(m, 9, 150); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.deadzone[7], 100); }},
    {"fullscreen clamps to 2", nullptr, [](LauncherModel* m) { vui_set_fullscreen_mode(m, 5); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.fullscreen_mode, 2); }},
    {"window scale 0 -> 1", nullptr, [](LauncherModel* m) { vui_set_window_scale(m, 0); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.window_scale, 1); }},
    {"window scale 9 -> 6", nullptr, [](LauncherModel* m) { vui_set_window_scale(m, 9); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.window_scale, 6); }},
    {"run-ahead clamps", [](ConsoleDescriptor* d, LauncherSettings*) { d->run_ahead_option = 1; },
     [](LauncherModel* m) { vui_set_run_ahead(m, 7); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.run_ahead, 4); }},
    {"run-ahead inert without its switch", nullptr, [](LauncherModel* m) { vui_set_run_ahead(m, 3); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.run_ahead, 0); }},
    {"scanline strength 0 -> 1", [](ConsoleDescriptor* d, LauncherSettings*) { d->scanlines_option = 1; },
     [](LauncherModel* m) { vui_set_scanline_strength(m, 0); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.scanline_strength, 1); }},
    {"vsync mode 4 ignored", [](ConsoleDescriptor* d, LauncherSettings* s) { d->vsync_option = 1; s->vsync_mode = 3; },
     [](LauncherModel* m) { vui_set_vsync_mode(m, 4); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.vsync_mode, 3); }},
    {"volume + at 100 stays 100", [](ConsoleDescriptor*, LauncherSettings* s) { s->volume = 100; },
     [](LauncherModel* m) { vui_adjust_volume(m, 5); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.volume, 100); }},
    {"volume - at 3 gives 0", [](ConsoleDescriptor*, LauncherSettings* s) { s->volume = 3; },
     [](LauncherModel* m) { vui_adjust_volume(m, -5); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.volume, 0); }},
    {"solar country trimmed and cut to 7", [](ConsoleDescriptor* d, LauncherSettings*) { d->solar_sensor = 1; },
     [](LauncherModel* m) { vui_solar_set_country(m, " \tjapanese \t"); },
     [](const LauncherModel* m) { EXPECT_STREQ(m->settings.solar_country, "japanes"); }},
    {"solar postal code cut to 15", [](ConsoleDescriptor* d, LauncherSettings*) { d->solar_sensor = 1; },
     [](LauncherModel* m) { vui_solar_set_postal_code(m, "  12345678901234567 "); },
     [](const LauncherModel* m) { EXPECT_STREQ(m->settings.solar_postal_code, "123456789012345"); }},
    {"solar full sun clamps, level clamps, fixed is 0/1",
     [](ConsoleDescriptor* d, LauncherSettings*) { d->solar_sensor = 1; },
     [](LauncherModel* m) { vui_solar_set_full_sun(m, 100); vui_solar_set_level(m, 9); vui_solar_set_fixed(m, 5); },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.solar_full_sun, 300);
         EXPECT_EQ(m->settings.solar_level, 8);
         EXPECT_EQ(m->settings.solar_fixed, 1);
     }},
    {"solar setters inert without the sensor", nullptr,
     [](LauncherModel* m) { vui_solar_set_country(m, "us"); vui_solar_set_level(m, 3); },
     [](const LauncherModel* m) { EXPECT_STREQ(m->settings.solar_country, ""); EXPECT_EQ(m->settings.solar_level, 0); }},
    {"audio device cut to 127", nullptr,
     [](LauncherModel* m) { vui_set_audio_device(m, std::string(300, 'x').c_str()); },
     [](const LauncherModel* m) { EXPECT_EQ(std::strlen(m->settings.audio_device), 127u); }},
    {"mouse button negative action is -1, button 3 ignored", nullptr,
     [](LauncherModel* m) { vui_set_mouse_button_action(m, 1, -5); vui_set_mouse_button_action(m, 3, 2); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.mouse_button_action[1], -1); }},
    {"mouse sensitivity clamps", nullptr, [](LauncherModel* m) { vui_set_mouse_sensitivity(m, 3.0f); },
     [](const LauncherModel* m) { EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f); }},
    {"gyro needs motion", nullptr, [](LauncherModel* m) { vui_set_gyro_sensitivity(m, 2.0f); },
     [](const LauncherModel* m) { EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 0.0f); }},
    {"keyboard player refuses an analog type", psx_types, [](LauncherModel* m) { vui_set_controller_type(m, 0, 1); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.controller_type[0], 2); }},
    {"keyboard player takes the D-Pad type", psx_types,
     [](LauncherModel* m) { m->settings.controller_type[0] = 1; vui_set_controller_type(m, 0, 2); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.controller_type[0], 2); }},
    {"gamepad source records the pad and derives analog", psx_types,
     [](LauncherModel* m) { vui_set_player_input_source(m, 0, 5, 7, nullptr, "0300abcd"); },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.input_source[0], 2);
         EXPECT_EQ(m->pad_instance[0], 7);
         EXPECT_EQ(m->settings.pad_instance_plus1[0], 8);
         EXPECT_STREQ(m->pad_name[0], "Gamepad");
         EXPECT_STREQ(m->settings.pad_guid[0], "0300abcd");
         EXPECT_EQ(m->settings.controller_type[0], 1);
     }},
    {"keyboard source clears the pad and derives D-Pad", psx_types,
     [](LauncherModel* m) {
         vui_set_player_input_source(m, 1, 2, 3, "Pad", "ff");
         vui_set_player_input_source(m, 1, 1, 3, "Pad", "ff");
     },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.pad_instance_plus1[1], 0);
         EXPECT_STREQ(m->settings.pad_guid[1], "");
         EXPECT_EQ(m->settings.controller_type[1], 2);
     }},
    {"shader preset picks the GL renderer and refreshes its name",
     [](ConsoleDescriptor* d, LauncherSettings*) {
         static const char* const ids[] = {"soft", "gl"};
         d->shader_presets = 1;
         d->renderer_option = 1;
         d->renderer_ids = ids;
         d->renderer_count = 2;
     },
     [](LauncherModel* m) { vui_set_shader_preset(m, "crt.glslp"); },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.renderer_kind, 2);
         EXPECT_EQ(m->settings.renderer_index, 1);
         EXPECT_STREQ(m->settings.renderer_name, "gl");
     }},
    {"shader preset inert without presets", nullptr, [](LauncherModel* m) { vui_set_shader_preset(m, "crt.glslp"); },
     [](const LauncherModel* m) { EXPECT_STREQ(m->settings.shader_preset, ""); }},
    {"renderer selection clamps into the name list",
     [](ConsoleDescriptor* d, LauncherSettings*) {
         static const char* const names[] = {"Soft", "OpenGL", "Vulkan"};
         d->renderer_option = 1;
         d->renderer_names = names;
         d->renderer_count = 3;
     },
     [](LauncherModel* m) { vui_select_renderer(m, 9); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.renderer_index, 2); EXPECT_STREQ(vui_renderer_name(m), "Vulkan"); }},
    {"msu1 offer decline", nullptr,
     [](LauncherModel* m) { m->media.msu1_offer_pending = 1; vui_msu1_offer_decline(m); },
     [](const LauncherModel* m) { EXPECT_EQ(m->media.msu1_offer_pending, 0); EXPECT_EQ(m->media.msu1_offer_declined, 1); }},
    {"reset shortcuts takes the defaults",
     [](ConsoleDescriptor* d, LauncherSettings*) {
         static const int32_t keys[] = {41, 42}, pads[] = {5, 6};
         d->shortcut_count = 2;
         d->shortcut_default_keys = keys;
         d->shortcut_default_pads = pads;
     },
     [](LauncherModel* m) { m->settings.shortcut_keys[1] = 99; m->settings.shortcut_pads[0] = 77; vui_reset_shortcut_bindings(m); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.shortcut_keys[1], 42); EXPECT_EQ(m->settings.shortcut_pads[0], 5); }},
};

TEST(LauncherOptions, SettersClampAndRespectSwitches) {
    for (const SetCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build(c.prep);
        c.act(m);
        c.check(m);
    }
}

struct TextCase {
    const char* name;
    Prep prep;
    const char* (*text)(const LauncherModel*);
    const char* expected;
};

const TextCase kTexts[] = {
    {"window size 16:9", [](ConsoleDescriptor*, LauncherSettings* s) { s->window_width = 1280; s->aspect_index = 1; },
     vui_window_size_text, "1280 \xC3\x97 720"},
    {"window size 21:9", [](ConsoleDescriptor*, LauncherSettings* s) { s->window_width = 1280; s->aspect_index = 2; },
     vui_window_size_text, "1280 \xC3\x97 548"},
    {"supersampling 7 reads 4x", [](ConsoleDescriptor*, LauncherSettings* s) { s->supersampling = 7; },
     vui_supersampling_text, "4x"},
    {"rewind interval 30 reads 15", [](ConsoleDescriptor*, LauncherSettings* s) { s->rewind_interval = 30; },
     vui_rewind_interval_text, "15"},
    {"rewind buffer 70 reads 50", [](ConsoleDescriptor*, LauncherSettings* s) { s->rewind_buffer = 70; },
     vui_rewind_buffer_text, "50"},
    {"target 0", nullptr, vui_presentation_target_text, "Display refresh"},
    {"target 144", [](ConsoleDescriptor*, LauncherSettings* s) { s->presentation_target = 144; },
     vui_presentation_target_text, "144 fps"},
    {"sample rate", [](ConsoleDescriptor*, LauncherSettings* s) { s->sample_rate = 44100; }, vui_sample_rate_text,
     "44100 Hz"},
    {"fmv filter 9 is bicubic", [](ConsoleDescriptor*, LauncherSettings* s) { s->fmv_filter = 9; }, vui_fmv_filter_name,
     "Bicubic"},
    {"antialiasing 3 is On", [](ConsoleDescriptor*, LauncherSettings* s) { s->antialiasing = 3; },
     vui_antialiasing_name, "On"},
    {"vsync adaptive", [](ConsoleDescriptor*, LauncherSettings* s) { s->vsync_mode = 3; }, vui_vsync_text, "Adaptive"},
    {"audio device default", nullptr, vui_audio_device_name, "(system default)"},
    {"texture filter with a list, value not listed", [](ConsoleDescriptor* d, LauncherSettings* s) {
         texture_list_on(d);
         s->texture_filter = 7;
     },
     vui_texture_filter_text, "Sharp"},
    {"texture filter without a list", [](ConsoleDescriptor*, LauncherSettings* s) { s->texture_filter = 1; },
     vui_texture_filter_text, "Bilinear"},
    {"screen model of the profile", [](ConsoleDescriptor*, LauncherSettings* s) { s->screen_model = 9; },
     vui_screen_model_name, "Classic"},
    {"renderer label of the NES profile", [](ConsoleDescriptor*, LauncherSettings* s) { s->renderer_index = 1; },
     vui_renderer_name, "Software"},
    {"renderer id when the display name is empty",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         static const char* const ids[] = {"sw", "vk"};
         static const char* const names[] = {"Software", ""};
         d->renderer_option = 1;
         d->renderer_ids = ids;
         d->renderer_names = names;
         d->renderer_count = 2;
         std::strcpy(s->renderer_name, "vk");
     },
     vui_renderer_name, "vk"},
    {"screen layout without a list", nullptr, vui_screen_layout_name, "Default"},
};

TEST(LauncherOptions, Texts) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        const char* console = std::strcmp(c.name, "screen model of the profile") == 0 ? "gba" : "nes";
        LauncherModel* m = build(c.prep, console);
        EXPECT_STREQ(c.text(m), c.expected);
    }
}

TEST(LauncherOptions, InputSourceNames) {
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->mouse_supported = 1;
        s->mouse_sensitivity = 0.1f;
        s->input_source[0] = 1;
        s->mouse_player = 1;
        s->input_source[1] = 2;
        std::strcpy(s->pad_guid[1], "abc");
    });
    std::strcpy(m->pad_name[1], "Gamepad");
    EXPECT_STREQ(vui_input_source_name(m, 1), "abc") << "a pad named Gamepad shows its GUID";
    EXPECT_STREQ(vui_input_source_name(m, 0), "Keyboard + Mouse");
    std::strcpy(m->pad_name[1], "Pro Pad");
    EXPECT_STREQ(vui_input_source_name(m, 1), "Pro Pad");
    EXPECT_STREQ(vui_input_source_name(m, 2), "None");
}

int g_apply_calls = 0;
void apply_preset(int preset, LauncherSettings* out) {
    ++g_apply_calls;
    out->antialiasing = preset * 2;
    out->supersampling = preset;
}
int detect_three(LauncherModel*) { return 3; }

TEST(LauncherOptions, QualityPresets) {
    auto with_presets = [](int mask) {
        return [mask](ConsoleDescriptor* d, LauncherSettings*) {
            d->quality_preset_mask = mask;
            d->quality_preset_apply = apply_preset;
            d->quality_preset_detect = detect_three;
        };
    };
    LauncherModel* m = build(with_presets(0b0101));
    vui_apply_quality_preset(m, 2);
    EXPECT_EQ(m->settings.quality_preset, 0) << "preset 2 is not in mask 0b0101";
    vui_apply_quality_preset(m, 3);
    EXPECT_EQ(m->settings.quality_preset, 3);
    EXPECT_EQ(m->settings.antialiasing, 6);
    EXPECT_TRUE(m->has_preset_snapshot);
    vui_check_quality_preset_custom(m);
    EXPECT_EQ(m->settings.quality_preset, 3) << "nothing watched changed";
    m->settings.skip_fmv = 1;
    vui_check_quality_preset_custom(m);
    EXPECT_EQ(m->settings.quality_preset, 3) << "skip_fmv is not watched";
    m->settings.presentation_target = 144;
    vui_check_quality_preset_custom(m);
    EXPECT_EQ(m->settings.quality_preset, 5);
    EXPECT_EQ(m->settings.quality_preset_base, 3);
    EXPECT_STREQ(vui_quality_preset_name(m->settings.quality_preset), "Custom");

    m = build(with_presets(0b0011));
    vui_redetect_quality_preset(m);
    EXPECT_EQ(m->quality_preset_detected, 3);
    EXPECT_EQ(m->settings.quality_preset, 0) << "detected preset outside the mask is not applied";
    m = build(with_presets(0b0100));
    vui_redetect_quality_preset(m);
    EXPECT_EQ(m->settings.quality_preset, 3);

    g_apply_calls = 0;
    m = build([](ConsoleDescriptor* d, LauncherSettings*) { d->quality_preset_mask = 0b0100; });
    EXPECT_FALSE(vui_has_quality_presets(m)) << "no apply callback";
    vui_apply_quality_preset(m, 3);
    EXPECT_EQ(g_apply_calls, 0);
}

// Every operation with no model: nothing happens and nothing crashes (the
// sanitizer build runs this too).
TEST(LauncherOptions, NullModelIsTolerated) {
    LauncherModel* n = nullptr;
    void (*ops[])(LauncherModel*) = {
        vui_cycle_antialiasing, vui_cycle_aspect_ratio, vui_cycle_screen_layout, vui_cycle_fmv_filter,
        vui_cycle_sample_rate, vui_cycle_presentation_target, vui_cycle_language, vui_cycle_rewind_buffer,
        vui_cycle_rewind_interval, vui_cycle_scaling_filter, vui_cycle_screen_model, vui_cycle_supersampling,
        vui_cycle_window_size, vui_cycle_texture_filter, vui_toggle_affine_smoothing, vui_toggle_linear_filter,
        vui_toggle_frame_blend, vui_toggle_frame_interpolation, vui_toggle_hd_textures, vui_toggle_integer_scale,
        vui_toggle_mouse_invert_x, vui_toggle_mouse_invert_y, vui_toggle_msu1, vui_toggle_multitap,
        vui_toggle_multitap_analog, vui_toggle_perspective_textures, vui_toggle_rewind, vui_toggle_scanlines,
        vui_toggle_skip_fmv, vui_toggle_hq_spu, vui_toggle_virtual_stylus, vui_toggle_vsync, vui_toggle_zapper_mouse,
        vui_toggle_zapper_crosshair, vui_toggle_skip_launcher, vui_clear_shader_preset, vui_msu1_offer_decline,
        vui_refresh_renderer_name, vui_ask_restore_defaults, vui_restore_defaults, vui_close_restore_defaults,
        vui_confirm_skip_launcher, vui_cancel_skip_launcher, vui_reset_shortcut_bindings,
        vui_redetect_quality_preset, vui_check_quality_preset_custom};
    for (auto op : ops) op(n);
    vui_toggle_memcard_slot(n, 0);
    vui_set_audio_device(n, "x");
    vui_set_deadzone(n, 0, 5);
    vui_set_fullscreen_mode(n, 1);
    vui_set_gyro_sensitivity(n, 1);
    vui_set_hd_texture_dir(n, "x");
    vui_select_internal_resolution(n, 0);
    vui_set_mouse_button_action(n, 0, 0);
    vui_set_mouse_sensitivity(n, 0.1f);
    vui_set_keyboard_input_source(n, true);
    vui_set_msu1_folder(n, "x");
    vui_set_controller_type(n, 0, 1);
    vui_select_renderer(n, 1);
    vui_set_run_ahead(n, 1);
    vui_set_window_scale(n, 2);
    vui_set_scanline_strength(n, 5);
    vui_set_shader_preset(n, "x");
    vui_solar_set_country(n, "x");
    vui_solar_set_postal_code(n, "x");
    vui_solar_set_full_sun(n, 500);
    vui_solar_set_level(n, 1);
    vui_solar_set_fixed(n, 1);
    vui_set_player_input_source(n, 0, 2, 1, "x", "y");
    vui_derive_controller_type(n, 0);
    vui_set_vsync_mode(n, 1);
    vui_adjust_volume(n, 5);
    vui_restore_player_binding_rows(n, 0);
    vui_apply_quality_preset(n, 1);

    struct Query { const char* name; std::string got, neutral; };
    const Query texts[] = {
        {"antialiasing", vui_antialiasing_name(n), "Off"},
        {"aspect", vui_aspect_ratio_name(n), "4:3 (Native)"},
        {"audio device", vui_audio_device_name(n), "(system default)"},
        {"layout", vui_screen_layout_name(n), "Default"},
        {"resolution", vui_internal_resolution_name(n), ""},
        {"resolution item", vui_internal_resolution_item_name(n, 0), ""},
        {"resolution note", vui_internal_resolution_note(n), ""},
        {"language", vui_language_name(n), ""},
        {"input source", vui_input_source_name(n, 0), "None"},
        {"renderer note", vui_renderer_note(n), ""},
        {"scaling", vui_scaling_filter_name(n), "Nearest"},
        {"texture", vui_texture_filter_text(n), "Nearest"},
        {"supersampling", vui_supersampling_text(n), "1x"},
        {"vsync", vui_vsync_text(n), "On"},
        {"rewind interval", vui_rewind_interval_text(n), "15"},
        {"rewind buffer", vui_rewind_buffer_text(n), "50"},
    };
    for (const Query& q : texts) EXPECT_EQ(q.got, q.neutral) << q.name;
    EXPECT_FALSE(vui_has_defaults_snapshot(n));
    EXPECT_FALSE(vui_has_internal_resolution_list(n));
    EXPECT_EQ(vui_internal_resolution_count(n), 0);
    EXPECT_EQ(vui_internal_resolution_index(n), -1);
    EXPECT_FALSE(vui_has_multitap_option(n));
    EXPECT_FALSE(vui_is_multitap_on(n));
    EXPECT_FALSE(vui_has_multitap_analog_option(n));
    EXPECT_FALSE(vui_is_multitap_analog_on(n));
    EXPECT_FALSE(vui_is_netplay_content_ready(n));
    EXPECT_EQ(vui_lobby_max_players(n, 1), 2);
    EXPECT_FALSE(vui_has_quality_presets(n));
    EXPECT_FALSE(vui_is_render_thread_on(n));
    EXPECT_FALSE(vui_has_render_thread_option(n));
    EXPECT_FALSE(vui_has_renderer_choice(n));
    EXPECT_FALSE(vui_stylus_offered(n));
    EXPECT_FALSE(vui_stylus_enabled(n));
    EXPECT_FALSE(vui_config_player_has_pad(n));
    EXPECT_EQ(vui_player_port_count(n), 1);
    EXPECT_EQ(vui_player_binding_count(n, 0), 12);
    EXPECT_EQ(vui_scanline_strength(n), 50);
    EXPECT_EQ(vui_renderer_count(n), 2);
    EXPECT_STREQ(vui_hotkey_name(18), "?");
    EXPECT_STREQ(vui_quality_preset_name(0), "");
}

struct BuildCase {
    const char* name;
    Prep prep;
    std::function<void(const LauncherModel*)> check;
};

const char* const kIds[] = {"soft", "gl", "vk"};
const char* const kNames[] = {"Software", "Fast", "OpenGL 3.3"};
const char* const kResNames[] = {"Native", "2x", "4x"};
const int32_t kResValues[] = {240, 480, 960};
int toolchain_yes() { return 1; }
int toolchain_no() { return 0; }
const char* toolchain_missing_text() { return "Install the compiler first."; }
int versions_newer(char* a, int an, char* b, int bn) {
    std::snprintf(a, size_t(an), "1.0");
    std::snprintf(b, size_t(bn), "2.0");
    return 1;
}

const BuildCase kBuilds[] = {
    {"renderer name matching the third id gives index 2",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->renderer_option = 1;
         d->renderer_ids = kIds;
         d->renderer_count = 3;
         std::strcpy(s->renderer_name, "vk");
         s->renderer_index = 0;
     },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.renderer_index, 2); EXPECT_STREQ(m->settings.renderer_name, "vk"); }},
    {"unknown renderer name gives 0 and the name is refreshed",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->renderer_option = 1;
         d->renderer_ids = kIds;
         d->renderer_count = 3;
         std::strcpy(s->renderer_name, "metal");
         s->renderer_index = 2;
     },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.renderer_index, 0); EXPECT_STREQ(m->settings.renderer_name, "soft"); }},
    {"renderer names only: out of range picks the OpenGL entry",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->renderer_option = 1;
         d->renderer_names = kNames;
         d->renderer_count = 3;
         s->renderer_index = 7;
     },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.renderer_index, 2); }},
    {"no renderer list: index becomes 0/1",
     [](ConsoleDescriptor* d, LauncherSettings* s) { d->renderer_option = 1; s->renderer_index = 5; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.renderer_index, 1); }},
    {"internal resolution not listed takes the first value",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->internal_resolution_option = 1;
         d->internal_resolution_names = kResNames;
         d->internal_resolution_values = kResValues;
         d->internal_resolution_count = 3;
         s->internal_resolution = 500;
         s->supersampling = 9;
     },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.internal_resolution, 240);
         EXPECT_EQ(m->settings.supersampling, 4);
         EXPECT_STREQ(vui_internal_resolution_name(m), "Native");
     }},
    {"listed internal resolution stays",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->internal_resolution_option = 1;
         d->internal_resolution_names = kResNames;
         d->internal_resolution_values = kResValues;
         d->internal_resolution_count = 3;
         s->internal_resolution = 960;
     },
     [](const LauncherModel* m) { EXPECT_EQ(vui_internal_resolution_index(m), 2); }},
    {"texture filter not listed takes the first value",
     [](ConsoleDescriptor* d, LauncherSettings* s) {
         d->texture_filter_option = 1;
         texture_list_on(d);
         s->texture_filter = 5;
     },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.texture_filter, 3); }},
    {"texture filter without a list becomes 0/1",
     [](ConsoleDescriptor* d, LauncherSettings* s) { d->texture_filter_option = 1; s->texture_filter = 5; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.texture_filter, 1); }},
    {"setup jobs with no content open the wizard",
     [](ConsoleDescriptor* d, LauncherSettings*) { d->setup_jobs = 1; },
     [](const LauncherModel* m) { EXPECT_EQ(m->setup_open, 1); EXPECT_EQ(m->setup_wizard_step, 1); }},
    {"no setup jobs leave the wizard closed", nullptr,
     [](const LauncherModel* m) { EXPECT_EQ(m->setup_open, 0); EXPECT_EQ(m->toolchain_found, 1); }},
    {"toolchain missing: status text and wizard at its first step",
     [](ConsoleDescriptor* d, LauncherSettings*) {
         d->setup_jobs = 1;
         d->toolchain_required = 1;
         d->toolchain_present = toolchain_no;
         d->toolchain_status_text = toolchain_missing_text;
     },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->toolchain_found, 0);
         EXPECT_STREQ(m->media.status_text, "Install the compiler first.");
         EXPECT_EQ(m->setup_wizard_step, 0);
     }},
    {"toolchain found with an update",
     [](ConsoleDescriptor* d, LauncherSettings*) {
         d->setup_jobs = 1;
         d->toolchain_required = 1;
         d->toolchain_present = toolchain_yes;
         d->toolchain_versions = versions_newer;
     },
     [](const LauncherModel* m) {
         EXPECT_EQ(m->toolchain_found, 1);
         EXPECT_EQ(m->toolchain_update_available, 1);
         EXPECT_STREQ(m->toolchain_installed_version, "1.0");
         EXPECT_STREQ(m->toolchain_latest_version, "2.0");
         EXPECT_EQ(m->setup_wizard_step, 0) << "the wizard is open (no content) and an update waits";
     }},
};

TEST(LauncherOptions, LastConstructionSteps) {
    for (const BuildCase& c : kBuilds) {
        SCOPED_TRACE(c.name);
        c.check(build(c.prep));
    }
}

TEST(LauncherOptions, RestoreDefaultsKeepsMediaChoicesAndNormalises) {
    static LauncherSettings defaults;
    defaults = LauncherSettings{};
    defaults.window_scale = 3;
    defaults.rewind_interval = 30;
    defaults.rewind_buffer = 7;
    defaults.run_ahead = 9;
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->default_settings = &defaults;
        s->window_scale = 5;
        std::strcpy(s->bios_path, "/bios/disksys.rom");
        std::strcpy(s->memcard_path[1], "/cards/b.mcd");
        s->active_disc = 2;
    });
    vui_ask_restore_defaults(m);
    EXPECT_EQ(m->restore_defaults_confirm, 1);
    vui_restore_defaults(m);
    EXPECT_EQ(m->restore_defaults_confirm, 0);
    EXPECT_EQ(m->settings.window_scale, 3);
    EXPECT_STREQ(m->settings.bios_path, "/bios/disksys.rom");
    EXPECT_STREQ(m->settings.memcard_path[1], "/cards/b.mcd");
    EXPECT_EQ(m->settings.active_disc, 2);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.rewind_buffer, 50);
    EXPECT_EQ(m->settings.run_ahead, 4);

    // Binding rows of one player come back from the defaults.
    defaults.player_keys[1][3] = 44;
    m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        d->default_settings = &defaults;
        d->bindings_in_settings = 1;
        s->player_keys[1][3] = 9;
        s->player_keys[0][3] = 9;
    });
    vui_restore_player_binding_rows(m, 1);
    EXPECT_EQ(m->settings.player_keys[1][3], 44);
    EXPECT_EQ(m->settings.player_keys[0][3], 9);
}

}  // namespace
