// The 16-bit [GamepadMap], the Sega settings.ini and the Game Boy
// runtime_prefs.ini, and the NES program's folder left without them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <set>
#include <string>

#include "input_test_util.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/device_profiles.h"
#include "launcher/input/gb_prefs.h"
#include "launcher/input/genesis_input.h"
#include "launcher/input/pad_registry.h"
#include "launcher/input/sibling_stores.h"
#include "launcher/input/snes_pad_map.h"
#include "model_fixture.h"

// The file's own names: a batch compiles it with its neighbours.
namespace sibling_binding_files_test {

namespace {

const std::string kGolden = KES_BINDINGS_GOLDEN;

std::string names_of(const VuiSnesNames n) {
    std::string t;
    for (int i = 0; i < VUI_SNES_BUTTONS; ++i) t += std::string(i ? "|" : "") + n[i];
    return t;
}

TEST(SiblingBindingFiles, SixteenBitListsReplaceDefaultsItemByItem) {
    struct Case {
        const char* config;
        int player;
        const char* want;
    } cases[] = {
        {"[GamepadMap]\nControls = A, B , X # the rest stays\n", 0,
         "A|B|X|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[gamepadmap]\r\n  controls\t= Y\r\n", 0, "Y|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[GamepadMap2]\nControls = Y\n", 0, "DpadUp|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[GamepadMap]\nControls = Y\n[Other]\nControlsP2 = X\n", 1,
         "DpadUp|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[GamepadMap]\nControlsP2 = ,X\nControlsP2 = Y\n", 1, "|X|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
        {"[GamepadMap]\n#Controls = Y\nControls = 1,2,3,4,5,6,7,8,9,10,11,12,13\n", 0, "1|2|3|4|5|6|7|8|9|10|11|12"},
        {"[GamepadMap]\nControls = Y\n", 7, "Y|DpadDown|DpadLeft|DpadRight|Back|Start|B|A|Y|X|Lb|Rb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        write_text("pads.ini", c.config);
        VuiSnesNames n;
        vui_snes_pad_map_read("pads.ini", c.player, n);
        EXPECT_EQ(names_of(n), c.want);
    }
    remove_path("none.ini");
    VuiSnesNames rows;
    vui_snes_pad_map_rows("none.ini", 0, rows);
    EXPECT_EQ(names_of(rows), "DpadUp|DpadDown|DpadLeft|DpadRight|B|A|Y|X|Lb|Rb|Start|Back");
}

TEST(SiblingBindingFiles, SixteenBitCaptureNamesWhatItCanAndLabelsIt) {
    write_text("config.ini", "; the game's settings\n[Video]\nScale = 3\n");
    LauncherModel* m = build_model(ModelSetup{"snes", 0, "config.ini"});
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    EXPECT_STREQ(m->pad_labels[1][4], "B");
    vui_bindings_set_pad(m, 2, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);  // R row: trigger pull
    EXPECT_STREQ(m->pad_labels[1][9], "R2");
    EXPECT_EQ(read_text("config.ini"),
              "; the game's settings\n[Video]\nScale = 3\n\n[GamepadMap]\n"
              "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, R2\n");
    const std::string before = read_text("config.ini");
    EXPECT_FALSE(vui_snes_pad_map_set(m, 0, 0, 2, SDL_CONTROLLER_AXIS_LEFTX, 1));  // a stick cannot be bound
    EXPECT_FALSE(vui_snes_pad_map_set(m, 0, 0, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1));
    EXPECT_FALSE(vui_snes_pad_map_set(m, 0, 12, 1, 0, 0));
    EXPECT_FALSE(vui_snes_pad_map_set(m, 0, 0, 1, 15, 0));
    EXPECT_EQ(read_text("config.ini"), before);
    EXPECT_TRUE(vui_snes_pad_map_set(m, 0, 11, 0, 0, 0));  // Select unbound
    EXPECT_STREQ(m->pad_labels[0][11], "(unbound)");
    EXPECT_TRUE(vui_snes_pad_map_set(m, 0, 0, 1, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0));
    EXPECT_STREQ(m->pad_labels[0][0], "L1");
    vui_bindings_reset_player(m, 1);
    EXPECT_STREQ(m->pad_labels[0][0], "D-Pad Up");
    struct {
        const char* name;
        const char* label;
    } labels[] = {{"dpadup", "D-Pad Up"}, {"RB", "R1"}, {"l3", "L3"}, {"Turbo", "Turbo"}, {"", "(unbound)"},
                  {nullptr, "(unbound)"}};
    for (const auto& l : labels) {
        char out[32];
        vui_snes_pad_button_label(l.name, out, sizeof out);
        EXPECT_STREQ(out, l.label);
    }
}

TEST(SiblingBindingFiles, ControllerProfileValues) {
    write_text("cfg.ini",
               "[controller.abc]\n; Name = no\n  NAME =  Left Pad  \nName = later\nEmpty =\n[Controller.abcd]\nDeadzone = 5\n");
    char out[64];
    EXPECT_TRUE(vui_snes_controller_value("cfg.ini", "abc", "name", out, sizeof out));
    EXPECT_STREQ(out, "Left Pad");
    EXPECT_FALSE(vui_snes_controller_value("cfg.ini", "abc", "Deadzone", out, sizeof out));
    EXPECT_FALSE(vui_snes_controller_value("cfg.ini", "abc", "Empty", out, sizeof out));
    EXPECT_FALSE(vui_snes_controller_value("cfg.ini", "", "Name", out, sizeof out));
    EXPECT_FALSE(vui_snes_controller_value("missing.ini", "abc", "Name", out, sizeof out));
    EXPECT_TRUE(vui_snes_controller_value("cfg.ini", "abcd", "Deadzone", out, 2));
    EXPECT_STREQ(out, "5");
}

TEST(SiblingBindingFiles, SegaPadValuesAndKeys) {
    write_text("settings.ini",
               "[input.p1]\npad.Up = axis:2:-\npad.Down = axis:2\npad.Left = axis:2:+\npad.Right = none\n"
               "pad.A = button:7\nkey.B = 44\nkey.C = 9999\nkey.up = 5\n[input.p2\nkey.A = 5\n[input.p5]\nkey.Y = 4\n");
    vui_genesis_input_reload("settings.ini");
    struct {
        int button;
        GenesisPadEntry want;
    } pads[] = {{0, {2, 2, -1}}, {1, {2, 2, 1}}, {2, {2, 2, 1}}, {3, {0, 0, 0}}, {4, {1, 7, 0}}, {5, {1, 0, 0}}};
    for (const auto& p : pads) {
        int kind, value, dir;
        vui_genesis_pad_get("settings.ini", 0, p.button, &kind, &value, &dir);
        EXPECT_EQ(kind, p.want.kind) << p.button;
        EXPECT_EQ(value, p.want.value) << p.button;
        EXPECT_EQ(dir, p.want.direction) << p.button;
    }
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 0, 5), SDL_SCANCODE_SPACE);
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 0, 6), 0);  // no such key code
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 0, 0), 82);  // "key.up" is not "key.Up"
    // "[input.p2" without its ']' changes nothing: its line is still player 1's.
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 0, 4), 5);
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 1, 4), 17);
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 0, 9), 22);  // [input.p5] is no player
    EXPECT_EQ(vui_genesis_key_get("settings.ini", 4, 0), 0);
    EXPECT_EQ(vui_genesis_button_index("Mode"), 11);
    EXPECT_EQ(vui_genesis_button_index("mode"), -1);
}

TEST(SiblingBindingFiles, SegaRewriteTouchesOnlyThePlayersLines) {
    write_text("settings.ini",
               "[video]\nscale=2\n[input.p1]\n  key.Up\t= 1\nturbo = on\npad.Mode = none\n\n\n[input.p3]\nkey.A = 9\n");
    vui_genesis_input_reload("settings.ini");
    vui_genesis_key_set("settings.ini", 0, 1, SDL_SCANCODE_K);
    std::string want = "[video]\nscale=2\n[input.p1]\nkey.Up = 1\nturbo = on\npad.Mode = none\n";
    const char* buttons[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
    const int keys[12] = {1, SDL_SCANCODE_K, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
    const int pads[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    for (int b = 1; b < 12; ++b) want += "key." + std::string(buttons[b]) + " = " + std::to_string(keys[b]) + "\n";
    for (int b = 0; b < 11; ++b) want += "pad." + std::string(buttons[b]) + " = button:" + std::to_string(pads[b]) + "\n";
    want += "\n\n[input.p3]\nkey.A = 9\n";
    EXPECT_EQ(read_text("settings.ini"), want);
    // A player without a section gets one at the end, after an empty line.
    vui_genesis_pad_set("settings.ini", 3, 0, 2, 1, -7);
    vui_genesis_input_reset_player("settings.ini", 1);
    const std::string text = read_text("settings.ini");
    EXPECT_EQ(text.substr(0, want.size()), want);
    EXPECT_EQ(text.substr(want.size()), read_text(kGolden + "/genesis_settings_tail.ini"));
    vui_genesis_input_reload("settings.ini");
    int kind, value, dir;
    vui_genesis_pad_get("settings.ini", 3, 0, &kind, &value, &dir);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(dir, -1);
}

// Keys bound twice in runtime_prefs.ini: the slot holding a key away from
// its default keeps it.
TEST(SiblingBindingFiles, GameBoyKeysBoundTwiceAreSettledOnLoad) {
    struct Case {
        const char* text;
        int button, slot, want;
        int cleared_button, cleared_slot;
    } cases[] = {
        {"keyboard.start.0=key:26\n", 6, 0, 26, 0, 1},       // W from up's slot 1
        {"keyboard.up.1=key:29\n", 0, 1, 29, 4, 0},          // Z from a's slot 0
        {"keyboard.b.1=key:40\nkeyboard.a.1=key:40\n", 4, 1, 40, 5, 1},  // both moved: the lower button
        {"keyboard.b.0=key:40\nkeyboard.a.1=key:40\n", 5, 0, 40, 4, 1},  // both moved: slot 0 first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_text("prefs.ini", c.text);
        vui_gb_prefs_reload("prefs.ini");
        EXPECT_EQ(vui_gb_prefs_get("prefs.ini", c.button, c.slot), c.want);
        EXPECT_EQ(vui_gb_prefs_get("prefs.ini", c.cleared_button, c.cleared_slot), 0);
    }
}

TEST(SiblingBindingFiles, GameBoyWriterReplacesItsLinesAndKeepsTheRest) {
    write_text("prefs.ini", "volume=3\r\n keyboard.a.0 = key:7\r\nkeyboard.b.1=bogus\nkeyboard.select.0=none\n# note");
    vui_gb_prefs_reload("prefs.ini");
    EXPECT_EQ(vui_gb_prefs_get("prefs.ini", 4, 0), 7);
    EXPECT_EQ(vui_gb_prefs_get("prefs.ini", 3, 1), 0);   // D belonged to right's slot 1
    EXPECT_EQ(vui_gb_prefs_get("prefs.ini", 5, 1), 14);  // an unreadable value keeps the default
    vui_gb_prefs_set("prefs.ini", 0, 1, SDL_SCANCODE_Z);
    vui_gb_prefs_set("prefs.ini", 0, 0, 512);  // not a key: nothing
    EXPECT_EQ(read_text("prefs.ini"), read_text(kGolden + "/gb_runtime_prefs.ini"));
    vui_gb_prefs_set("prefs.ini", 4, 0, SDL_SCANCODE_J);  // J leaves a's slot 1
    EXPECT_EQ(vui_gb_prefs_get("prefs.ini", 4, 1), 0);
    vui_gb_prefs_reset("prefs.ini");
    vui_gb_prefs_reload("prefs.ini");
    for (int b = 0; b < 8; ++b)
        for (int s = 0; s < 2; ++s) EXPECT_EQ(vui_gb_prefs_get("prefs.ini", b, s), vui_gb_default_key(b, s));
    EXPECT_EQ(read_text("prefs.ini").substr(0, 9), "volume=3\n");
}

TEST(SiblingBindingFiles, UnreadableFilesAreLeftAlone) {
    const std::string folder = shared_temp_folder();
    EXPECT_EXIT(write_over_unreadable_file(folder,
                                           [](const char* path) {
                                               vui_gb_prefs_reload(path);
                                               vui_gb_prefs_set(path, 0, 0, SDL_SCANCODE_Q);
                                           }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(write_over_unreadable_file(folder,
                                           [](const char* path) {
                                               vui_genesis_input_reload(path);
                                               vui_genesis_key_set(path, 0, 0, SDL_SCANCODE_Q);
                                           }),
                ::testing::ExitedWithCode(0), "");
    remove_path(folder);
}

// The NES program calls every sibling entry point the launcher has and
// still creates no binding file of another console.
TEST(SiblingBindingFiles, TheNesBuildCreatesNoSiblingFile) {
    for (int in_settings : {1, 0}) {
        SCOPED_TRACE(in_settings);
        std::filesystem::path folder = std::filesystem::current_path() / ("nes" + std::to_string(in_settings));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        write_text("config.ini", "[Display]\nWindowScale = 3\n");
        ModelSetup setup;
        setup.bindings_in_settings = in_settings;
        LauncherModel* m = build_model(setup, [](LauncherSettings* s) {
            s->input_source[0] = 2;
            std::snprintf(s->pad_guid[0], 40, "%s", "030000005e0400008e02000010010000");
        });
        vui_bindings_load_for_console(m, "config.ini", nullptr);
        LauncherPadInfo pads[1] = {};
        pads[0].instance_id = 0;
        std::snprintf(pads[0].guid, sizeof pads[0].guid, "%s", "030000005e0400008e02000010010000");
        for (int frame = 0; frame < 3; ++frame) {
            vui_psx_sync_pads(m, pads, 1);
            vui_snes_sync_pads(m, pads, 1);
        }
        vui_psx_save_pads(m, pads, 1);
        vui_psx_fill_pad_names(m);
        vui_psx_load_pad_profile(m, 0);
        vui_snes_load_pad_profile(m, 1);
        for (int p = 1; p <= 2; ++p) {
            vui_psx_save_pad_profile(m, p);
            vui_n64_save_pad_profile(m, p);
            vui_snes_save_pad_profile(m, p);
            vui_psx_save_key_profile(m, p);
            vui_psx_rename_pad(m, p, "X");
            vui_n64_rename_pad(m, p, "X");
            vui_snes_rename_pad(m, p, "X");
            vui_snes_reset_pad_profile(m, p);
            vui_psx_forget_pad(m, p);
            vui_n64_forget_pad(m, p);
            vui_bindings_set_pad(m, p, 0, 1, 0, 0);
            vui_bindings_set_key_slot(m, p, 0, 1, SDL_SCANCODE_Q);
            vui_bindings_set_n64_input(m, p, 0, 0, 1, SDL_SCANCODE_Q);
        }
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
        const std::set<std::string> want =
            in_settings ? std::set<std::string>{"config.ini"} : std::set<std::string>{"config.ini", "keybinds.ini"};
        EXPECT_EQ(names, want);
        EXPECT_EQ(read_text("config.ini"), "[Display]\nWindowScale = 3\n");
        EXPECT_EQ(m->settings.input_source[0], 2);
        std::filesystem::current_path(folder.parent_path());
    }
}

}  // namespace

}  // namespace sibling_binding_files_test
