// Binding capture: synthesised SDL events against an armed capture, into the
// model's settings copy (this game) and through Map All on the disc console.
#include <gtest/gtest.h>

#include <vector>

#include "input_test_util.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/pad_registry.h"
#include "model_fixture.h"
#include "virtual_pads.h"

namespace {

enum StepKind { KEY, KEY_REPEAT, KEY_UP, HOLD, BUTTON, BUTTON_UP, AXIS, DEVICE_ADDED, MOUSE_MOTION };

struct Step {
    StepKind kind;
    int a;           // key code, button or axis
    int b;           // axis value, key modifiers
    bool taken;      // what the capture answers
};

struct CaptureCase {
    const char* name;
    void (*arm)(LauncherModel* m);
    std::vector<Step> steps;
    void (*check)(const LauncherModel* m);
};

class BindingCapture : public testing::Test {
 protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(pads_sdl_up());
        ASSERT_TRUE(pad_.attach());
        vui_launcher_pad_count = vui_launcher_pads_refresh(vui_launcher_pads, 8, 0);
    }
    static void TearDownTestSuite() {
        vui_launcher_pads_close();
        pad_.detach();
    }
    static void release_all() {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) pad_.button(b, false);
        // Sticks rest in the middle, triggers at the bottom of their range.
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) pad_.axis(a, a < SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : -32768);
    }
    static bool run(LauncherModel* m, const Step& s) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        switch (s.kind) {
            case KEY: e = key_event(s.a, true, 0, Uint16(s.b)); break;
            case KEY_REPEAT: e = key_event(s.a, true, 1); break;
            case KEY_UP: e = key_event(s.a, false); break;
            case HOLD: pad_.button(s.a, true); return s.taken;
            case BUTTON: pad_.button(s.a, true); e = pad_button_event(pad_.id, s.a, true); break;
            case BUTTON_UP: pad_.button(s.a, false); e = pad_button_event(pad_.id, s.a, false); break;
            case AXIS: pad_.axis(s.a, s.b); e = pad_axis_event(pad_.id, s.a, s.b); break;
            case DEVICE_ADDED: e.type = SDL_CONTROLLERDEVICEADDED; break;
            case MOUSE_MOTION: e.type = SDL_MOUSEMOTION; break;
        }
        return vui_capture_binding_event(m, &e);
    }
    static inline VirtualPad pad_;
};

ModelSetup nes_with_shortcuts() {
    ModelSetup s;
    s.shortcut_count = 2;
    s.default_shortcut = 2;  // the second shortcut takes chords
    return s;
}

const CaptureCase kCases[] = {
    {"Escape cancels and is never stored", [](LauncherModel* m) { vui_begin_key_capture(m, 4); },
     {{KEY, SDLK_ESCAPE, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.active);
         EXPECT_EQ(m->settings.player_keys[0][4], 104);
     }},
    {"Backspace unbinds the row", [](LauncherModel* m) { vui_begin_key_capture(m, 4); },
     {{KEY, SDLK_BACKSPACE, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.active);
         EXPECT_EQ(m->settings.player_keys[0][4], 0);
     }},
    {"a repeated Backspace is a key like any other", [](LauncherModel* m) { vui_begin_key_capture(m, 4); },
     {{KEY_REPEAT, SDLK_BACKSPACE, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.player_keys[0][4], SDL_SCANCODE_BACKSPACE); }},
    {"a key stores its scancode on player 2", [](LauncherModel* m) { m->config_player = 1; vui_begin_key_capture(m, 5); },
     {{KEY, SDLK_q, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_EQ(m->settings.player_keys[1][5], SDL_SCANCODE_Q);
         EXPECT_EQ(m->settings.player_keys[0][5], 105);
     }},
    {"19,999 is ignored and -20,000 gives the even code", [](LauncherModel* m) { vui_begin_pad_capture(m, 0); },
     {{AXIS, 0, 19999, true}, {AXIS, 0, -19999, true}, {AXIS, 0, -20000, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.active);
         EXPECT_EQ(m->settings.player_pads[0][0], 100);
     }},
    {"+20,000 gives the odd code", [](LauncherModel* m) { vui_begin_pad_capture(m, 1); }, {{AXIS, 1, 20000, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.player_pads[0][1], 103); }},
    {"two held buttons give 1000 + mask", [](LauncherModel* m) { vui_begin_pad_capture(m, 4); },
     {{HOLD, 0, 0, false}, {BUTTON, 1, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.player_pads[0][4], 1003); }},
    {"a lone Back binds a player row", [](LauncherModel* m) { vui_begin_pad_capture(m, 7); },
     {{BUTTON, SDL_CONTROLLER_BUTTON_BACK, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.active);
         EXPECT_EQ(m->settings.player_pads[0][7], 5);
     }},
    {"a lone Back is refused for a shortcut", [](LauncherModel* m) { vui_begin_shortcut_capture(m, 0, 1); },
     {{BUTTON, SDL_CONTROLLER_BUTTON_BACK, 0, true}, {BUTTON_UP, SDL_CONTROLLER_BUTTON_BACK, 0, false}},
     [](const LauncherModel* m) {
         EXPECT_TRUE(m->capture.active);
         EXPECT_EQ(m->settings.shortcut_pads[0], 0);
     }},
    {"a shortcut stores button + 1", [](LauncherModel* m) { vui_begin_shortcut_capture(m, 0, 1); },
     {{BUTTON, 0, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.shortcut_pads[0], 1); }},
    {"the default shortcut stores a one-button chord", [](LauncherModel* m) { vui_begin_shortcut_capture(m, 1, 1); },
     {{BUTTON, 2, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.shortcut_pads[1], 1000 + (1 << 2)); }},
    {"a player row with the default shortcut's index stores button + 1",
     [](LauncherModel* m) { vui_begin_pad_capture(m, 1); }, {{BUTTON, 2, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.player_pads[0][1], 3); }},
    {"a shortcut's keyboard column", [](LauncherModel* m) { vui_begin_shortcut_capture(m, 0, 0); },
     {{KEY, SDLK_F5, 0, true}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.shortcut_keys[0], SDL_SCANCODE_F5); }},
    {"releases and device changes reach the UI", [](LauncherModel* m) { vui_begin_key_capture(m, 4); },
     {{KEY_UP, SDLK_a, 0, false}, {DEVICE_ADDED, 0, 0, false}, {BUTTON_UP, 3, 0, false}, {MOUSE_MOTION, 0, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_TRUE(m->capture.active);
         EXPECT_EQ(m->settings.player_keys[0][4], 104);
     }},
    {"lone modifiers are ignored in hotkey capture", [](LauncherModel* m) { vui_begin_hotkey_capture(m, 0); },
     {{KEY, SDLK_LCTRL, KMOD_LCTRL, true}, {KEY, SDLK_RGUI, 0, true}, {KEY, SDLK_F5, KMOD_LCTRL, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.hotkey_active);
         EXPECT_STREQ(m->hotkey_label[0], "Ctrl+F5");
     }},
    {"Backspace clears a hotkey", [](LauncherModel* m) { vui_begin_hotkey_capture(m, 1); },
     {{KEY, SDLK_BACKSPACE, 0, true}},
     [](const LauncherModel* m) { EXPECT_STREQ(m->hotkey_label[1], "(unbound)"); }},
    {"arming a hotkey ends a binding capture",
     [](LauncherModel* m) { vui_begin_key_capture(m, 4); vui_begin_hotkey_capture(m, 2); }, {{KEY, SDLK_p, 0, true}},
     [](const LauncherModel* m) {
         EXPECT_FALSE(m->capture.active);
         EXPECT_EQ(m->settings.player_keys[0][4], 104);
         EXPECT_STREQ(m->hotkey_label[2], "P");
     }},
    {"nothing armed takes nothing",
     [](LauncherModel* m) { vui_begin_key_capture(m, 8); vui_begin_shortcut_capture(m, 2, 0); vui_begin_hotkey_capture(m, 18); },
     {{KEY, SDLK_a, 0, false}, {BUTTON, 0, 0, false}},
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.player_keys[0][0], 100); }},
};

TEST_F(BindingCapture, EventTable) {
    write_text("config.ini", "");
    for (const CaptureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build_model(nes_with_shortcuts());
        vui_bindings_load_for_console(m, "config.ini", nullptr);
        c.arm(m);
        for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(run(m, c.steps[i]), c.steps[i].taken) << "step " << i;
        c.check(m);
        release_all();
    }
    // The player's rows live in the settings copy: no keybinds.ini appears.
    EXPECT_FALSE(file_exists("keybinds.ini"));
}

// The disc console's Map All with a pad: 24 steps, a release between steps,
// d-pad rows that take only their own d-pad button, stick axes only on the
// stick rows. The pad is the process's first (instance id 0).
TEST_F(BindingCapture, DiscConsoleMapAllWithThePad) {
    ModelSetup setup;
    setup.console = "psx";
    setup.bindings_in_settings = 0;
    setup.config_path = "psx.ini";
    LauncherModel* m = build_model(setup, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        std::snprintf(s->pad_guid[0], sizeof s->pad_guid[0], "%s", "03000000000000000000000000000000");
    });
    vui_bindings_load_for_console(m, "psx.ini", nullptr);
    EXPECT_EQ(pad_.id, 0);
    m->pad_instance[0] = pad_.id;
    vui_begin_map_all_bindings(m);
    ASSERT_TRUE(m->capture.active);
    ASSERT_TRUE(m->capture.pad_column);
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        int row = vui_map_all_order[step];
        ASSERT_EQ(m->capture.map_all_step, step);
        ASSERT_EQ(m->capture.row, row);
        if (step > 0) {
            // The last input is still held: the next step waits for a release.
            ASSERT_TRUE(m->capture.wait_release);
            run(m, Step{BUTTON, 0, 0, true});
            vui_capture_poll(m);
            EXPECT_TRUE(m->capture.wait_release);
            release_all();
            vui_capture_poll(m);
            ASSERT_FALSE(m->capture.wait_release);
        }
        if (row <= 3) {
            run(m, Step{BUTTON, 0, 0, true});  // not a d-pad button
            pad_.button(0, false);
            ASSERT_EQ(m->capture.map_all_step, step);
            if (row == 2) {
                run(m, Step{BUTTON, 11 + row, 0, true});
            } else {
                pad_.button(11 + row, true);  // already held when the row is armed
                vui_capture_poll(m);
            }
        } else if (row >= 16 && row <= 23) {
            run(m, Step{AXIS, 0, 19999, true});
            ASSERT_EQ(m->capture.map_all_step, step);
            run(m, Step{AXIS, row < 20 ? 1 : 3, row % 2 ? 20000 : -20000, true});
        } else if (row == 14) {
            run(m, Step{KEY, SDLK_BACKSPACE, 0, true});  // unbinds and moves on
        } else {
            run(m, Step{BUTTON, 11, 0, true});  // d-pad refused off the d-pad rows
            run(m, Step{AXIS, 0, 32000, true});  // a stick refused off the stick rows
            pad_.button(11, false);
            pad_.axis(0, 0);
            ASSERT_EQ(m->capture.map_all_step, step);
            run(m, Step{AXIS, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000, true});
        }
        if (step < 23) {
            EXPECT_EQ(m->capture.map_all_step, step + 1);
        }
    }
    EXPECT_FALSE(m->capture.map_all);
    EXPECT_FALSE(m->capture.active);
    EXPECT_FALSE(m->capture.wait_release);
    release_all();
}

TEST_F(BindingCapture, DiscConsoleWithoutAPadTakesNoPadInput) {
    ModelSetup setup;
    setup.console = "psx";
    setup.bindings_in_settings = 0;
    setup.config_path = "psx.ini";
    LauncherModel* m = build_model(setup);
    vui_bindings_load_for_console(m, "psx.ini", nullptr);
    vui_begin_map_all_bindings(m);  // no pad chosen: the keyboard column
    EXPECT_FALSE(m->capture.pad_column);
    EXPECT_TRUE(run(m, Step{KEY_REPEAT, SDLK_a, 0, true}));
    EXPECT_EQ(m->capture.map_all_step, 0);  // key repeats are ignored in Map All
    run(m, Step{KEY, SDLK_a, 0, true});
    EXPECT_EQ(m->capture.map_all_step, 1);
    vui_cancel_binding_capture(m);
    vui_begin_pad_capture(m, 0);
    run(m, Step{BUTTON, 11, 0, true});
    EXPECT_TRUE(m->capture.active);  // a player without a pad accepts none on this console
    release_all();
}

}  // namespace
