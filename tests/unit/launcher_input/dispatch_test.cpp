// Per-console routing of the binding requests, and the 16-bit settings bridge.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <set>
#include <string>

#include "input_test_util.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/keybinds_generic.h"
#include "launcher/input/keybinds_nes.h"
#include "model_fixture.h"
#include "sibling16_bridge.h"
#include "virtual_pads.h"

namespace {

// Collects the names in the working folder, without going into subfolders, so that two calls can
// be compared to find files that were created. Changed contents do not show here and need their
// own check.
std::set<std::string> folder_names() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// Sends the requests one after another without looking at results; the callers check which files
// were touched. Player numbers start at 1. Player 1 is reset near the end, so the files mostly
// show default keys and not Q. A new kind of request should be added here to be covered.
void every_binding_request(LauncherModel* m) {
    vui_bindings_set_key(m, 1, 4, SDL_SCANCODE_Q);
    vui_bindings_set_key_slot(m, 1, 4, 1, SDL_SCANCODE_Q);
    vui_bindings_set_pad(m, 1, 4, 1, 0, 0);
    vui_bindings_set_camera_key(m, 0, SDL_SCANCODE_Q);
    vui_bindings_set_n64_input(m, 1, 0, 0, 1, SDL_SCANCODE_Q);
    vui_bindings_reset_player(m, 1);
    vui_bindings_reset_camera(m);
    vui_bindings_write_zapper(m);
    vui_bindings_refresh_all_labels(m);
}

TEST(BindingDispatch, NesInSettingsLeavesTheFolderAlone) {
    // The \r\n line ends would give away a rewrite even if no value changed, since the export test
    // below shows that writing turns them into \n.
    const std::string config = "[Display]\r\nWindowScale = 3\r\n[KeyMap]\r\nReset = F2\r\n";
    const std::string keybinds = "[player1]\nup = I\n";
    write_text("config.ini", config);
    write_text("keybinds.ini", keybinds);
    const auto before = folder_names();
    LauncherModel* m = build_model(ModelSetup{}, [](LauncherSettings* s) { s->zapper_mouse = -1; });
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    EXPECT_EQ(m->zapper_mouse, 0);  // the switches come from the settings
    EXPECT_EQ(m->zapper_crosshair, 1);
    // The file is still read for the hotkeys, although the key bindings themselves come from the
    // settings.
    EXPECT_STREQ(m->hotkey_label[1], "F2");
    every_binding_request(m);
    vui_begin_key_capture(m, 0);
    // The event is made from a key code, while the settings store a scancode, so the check below
    // compares with SDL_SCANCODE_K.
    SDL_Event e = key_event(SDLK_k);
    EXPECT_TRUE(vui_capture_binding_event(m, &e));
    EXPECT_EQ(m->settings.player_keys[0][0], SDL_SCANCODE_K);  // the capture went to the settings copy
    EXPECT_EQ(read_text("config.ini"), config);
    EXPECT_EQ(read_text("keybinds.ini"), keybinds);
    // The two text checks would miss a newly created file, so the names in the folder are compared
    // as well.
    EXPECT_EQ(folder_names(), before);
}

TEST(BindingDispatch, NesKeybindsFileWhenBindingsAreNotInSettings) {
    remove_path("keybinds.ini");
    // Deleting the file is not enough: the store has to drop what it holds in memory too, so that
    // the load below starts from a missing file and writes the defaults.
    vui_nes_keybinds_forget();
    ModelSetup setup;
    setup.bindings_in_settings = 0;
    LauncherModel* m = build_model(setup);
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    ASSERT_TRUE(file_exists("keybinds.ini"));
    EXPECT_STREQ(m->key_labels[1][0], "W");
    EXPECT_STREQ(m->camera_labels[11], "Keypad 0");
    vui_bindings_set_key(m, 1, 4, SDL_SCANCODE_Q);
    EXPECT_STREQ(m->key_labels[0][4], "Q");
    vui_bindings_set_camera_key(m, 0, SDL_SCANCODE_I);
    EXPECT_STREQ(m->camera_labels[0], "I");
    // The request takes no value: it writes what the model holds, so the field has to be set
    // first. It ends up as "mouse = false".
    m->zapper_mouse = 0;
    vui_bindings_write_zapper(m);
    vui_begin_key_capture(m, 0);  // a one-column console: the capture goes to the file
    SDL_Event e = key_event(SDLK_o);
    vui_capture_binding_event(m, &e);
    EXPECT_STREQ(m->key_labels[0][0], "O");
    vui_begin_camera_capture(m, 1);
    // Backspace during a capture clears the binding: the label reads "(unbound)" and the file gets
    // None.
    e = key_event(SDLK_BACKSPACE);
    vui_capture_binding_event(m, &e);
    EXPECT_STREQ(m->camera_labels[1], "(unbound)");
    std::string text = read_text("keybinds.ini");
    // Rows have another order in the file than in the model: model row 4 is the file's first row,
    // a, and model row 0 is up.
    for (const char* line : {"[player1]\na = Q\n", "\nup = O\n", "mouse = false\n", "look_up = I\n", "look_down = None\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    vui_bindings_reset_player(m, 1);
    EXPECT_STREQ(m->key_labels[0][4], "Z");
    vui_bindings_set_pad(m, 1, 4, 1, 0, 0);  // no controller store on this console
    EXPECT_STREQ(m->pad_labels[0][4], "(unbound)");
}

TEST(BindingDispatch, GenericStoreRowsAndTheDescriptorsFolder) {
    std::filesystem::create_directory("sub");
    remove_path("sub/keybinds.ini");
    vui_keybinds_forget();
    ModelSetup setup;
    setup.console = "gba";
    setup.bindings_in_settings = 0;
    setup.keybinds_path = "sub/mine.ini";
    LauncherModel* m = build_model(setup);
    vui_bindings_load_for_console(m, "config.ini", "sub/mine.ini");
    ASSERT_TRUE(file_exists("sub/keybinds.ini"));
    EXPECT_STREQ(m->key_labels[0][6], "C");  // gba row L is the file's l
    vui_bindings_set_key(m, 2, 6, SDL_SCANCODE_I);
    // The model's row 6 is entry 4 in the store, because the file runs a, b, x, y, l. Writing to
    // the row number directly would change another button.
    EXPECT_EQ(vui_keybinds_get(2, 4), SDL_SCANCODE_I);
    EXPECT_STREQ(m->key_labels[1][6], "I");
    // Row 10 is the first one past the end, and player 3 below is the first past the two of this
    // console. Both requests have to be dropped without touching a label.
    vui_bindings_set_key(m, 1, 10, SDL_SCANCODE_I);  // past the 10 rows
    EXPECT_STREQ(m->key_labels[0][10], "(unbound)");
    vui_bindings_set_key(m, 3, 0, SDL_SCANCODE_I);  // two players only
    EXPECT_STREQ(m->key_labels[2][0], "(unbound)");
    std::string text = read_text("sub/keybinds.ini");
    EXPECT_NE(text.find("[player2]\na       = X\nb       = Z\nx       = S\ny       = A\nl       = I\n"), std::string::npos)
        << text;
}

// Each sibling console's requests reach its own binding files and no other.
TEST(BindingDispatch, SiblingConsolesWriteOnlyTheirOwnFiles) {
    // Lists the files each console may create and a piece of text that one file must hold. For
    // "snes" that file is config.ini, which exists beforehand and so is not in the list. 82 and 29
    // are SDL's scancodes for Up and Z, the defaults that the reset puts back.
    struct Case {
        const char* console;
        std::set<std::string> files;
        const char* file;
        const char* holds;
    } cases[] = {
        {"psx", {"keybinds.ini", "input.ini"}, "input.ini", "\n[mapping.g]\n"},
        {"n64", {"input.cfg", "input.ini"}, "input.cfg", "\nkb.DPAD_UP.0=key:82\n"},
        {"genesis", {"settings.ini"}, "settings.ini", "[input.p1]\nkey.Up = 82\n"},
        {"gb", {"runtime_prefs.ini"}, "runtime_prefs.ini", "keyboard.a.0=key:29\n"},
        {"snes", {"keybinds.ini"}, "config.ini", "[GamepadMap]\nControls = DpadUp, DpadDown,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        // Empties the generic store between consoles, so that keys held for the one before do not
        // end up in the next one's file.
        vui_keybinds_forget();
        for (const char* f : {"keybinds.ini", "input.ini", "input.cfg", "settings.ini", "runtime_prefs.ini"}) remove_path(f);
        write_text("config.ini", "[GamepadMap]\n");
        const auto before = folder_names();
        ModelSetup setup;
        setup.console = c.console;
        setup.bindings_in_settings = 0;
        // The short GUID gives player 1 a device, which is where the section name [mapping.g]
        // expected for "psx" comes from.
        LauncherModel* m = build_model(setup, [](LauncherSettings* s) { std::snprintf(s->pad_guid[0], 40, "%s", "g"); });
        vui_bindings_load_for_console(m, "config.ini", nullptr);
        every_binding_request(m);
        // Comparing the whole set of new names catches both a file that is missing and one that
        // belongs to another console.
        std::set<std::string> made;
        for (const std::string& f : folder_names())
            if (!before.count(f)) made.insert(f);
        EXPECT_EQ(made, c.files);
        EXPECT_NE(read_text(c.file).find(c.holds), std::string::npos) << read_text(c.file);
        if (std::string(c.console) != "snes") EXPECT_EQ(read_text("config.ini"), "[GamepadMap]\n");
    }
    char psx_pads[64];
    vui_copy_text(psx_pads, sizeof psx_pads, vui_psx_pad_binds_path());
    EXPECT_STREQ(psx_pads, "input.ini");
}

// The gates function switches on options in the descriptor before the import, and null leaves them
// as they are. The check function looks at the settings afterwards.
struct ImportCase {
    const char* name;
    const char* text;
    void (*gates)(ConsoleDescriptor* d);
    void (*check)(const LauncherSettings* s);
};

// Each case starts from bridge_settings, so a refused value shows as the starting one: Fullscreen
// = 3 leaves 1 and a Shader row without its switch leaves "old". A new case for a refused value
// needs a starting value that differs from what the file says.
const ImportCase kImports[] = {
    {"Fullscreen 3 is out of range", "[Graphics]\nFullscreen = 3\n", nullptr,
     [](const LauncherSettings* s) { EXPECT_EQ(s->fullscreen_mode, 1); }},
    {"a comment after a number is cut", "[Sound]\nVolume = 80 ; c\n", nullptr,
     [](const LauncherSettings* s) { EXPECT_EQ(s->volume, 80); }},
    {"a Shader with '#' is kept whole", "[graphics]\nshader = crt#1;x.glsl\n",
     [](ConsoleDescriptor* d) { d->shader_presets = 1; },
     [](const LauncherSettings* s) { EXPECT_STREQ(s->shader_preset, "crt#1;x.glsl"); }},
    {"a row whose switch is off is not read", "[Graphics]\nShader = crt.glsl\n", nullptr,
     [](const LauncherSettings* s) { EXPECT_STREQ(s->shader_preset, "old"); }},
    {"keys in lower case match", "[sound]\nvolume=55\nenableaudio = FALSE\n", nullptr,
     [](const LauncherSettings* s) { EXPECT_EQ(s->volume, 55); EXPECT_EQ(s->audio_enabled, 0); }},
    {"named values", "[Graphics]\nVSync = Adaptive\nOutputMethod = opengl\nDisplayAspect = SquarePixels\n",
     [](ConsoleDescriptor* d) { d->vsync_option = d->display_aspect_option = 1; },
     [](const LauncherSettings* s) {
         // These three fields start at 0, so the numbers can come only from the names in the file.
         EXPECT_EQ(s->vsync_mode, 3);
         EXPECT_EQ(s->renderer_kind, 2);
         EXPECT_EQ(s->aspect_index, 1);
     }},
    {"numbers with junk or out of range are refused", "[Rewind]\nDepth = 601\nInterval = 12x\nEnabled = true\n",
     [](ConsoleDescriptor* d) { d->rewind_option = 1; },
     [](const LauncherSettings* s) {
         // 601 and "12x" are refused and leave 50 and 15, but a bad row does not stop the section:
         // Enabled after them is still read.
         EXPECT_EQ(s->rewind_buffer, 50);
         EXPECT_EQ(s->rewind_interval, 15);
         EXPECT_EQ(s->rewind_enabled, 1);
     }},
    {"keys before any section and without ']' are nobody's", "Volume = 10\n[Sound\nVolume = 20\n", nullptr,
     [](const LauncherSettings* s) { EXPECT_EQ(s->volume, 90); }},
    {"controller rows", "[Controller]\nSourceP2 = 2\nGuidP1 = 030000005e040000\n[GamepadMap]\nDeadzoneP2 = 101\n", nullptr,
     [](const LauncherSettings* s) {
         // The key names count players from 1 and the arrays from 0, so SourceP2 lands at index 1.
         // DeadzoneP2 = 101 is refused and 25 stays, whereas a device profile's deadzone of 140 is
         // limited to 100.
         EXPECT_EQ(s->input_source[1], 2);
         EXPECT_STREQ(s->pad_guid[0], "030000005e040000");
         EXPECT_EQ(s->deadzone[1], 25);
     }},
};

void bridge_descriptor(ConsoleDescriptor* d) {
    // Zeroing first keeps the option switches the fill does not set at 0 rather than at stack
    // garbage.
    std::memset(d, 0, sizeof *d);
    vui_fill_console_descriptor("snes", d);
    d->config_path = "config.ini";
}

// The numbers are not 0 and differ from those in the test files, so a row that is skipped can be
// told from one that was read or cleared.
void bridge_settings(LauncherSettings* s) {
    std::memset(s, 0, sizeof *s);
    s->fullscreen_mode = 1;
    s->volume = 90;
    s->audio_enabled = 1;
    s->rewind_buffer = 50;
    s->rewind_interval = 15;
    s->deadzone[1] = 25;
    std::snprintf(s->shader_preset, sizeof s->shader_preset, "old");
}

TEST(SiblingBridge, ImportCases) {
    for (const ImportCase& c : kImports) {
        SCOPED_TRACE(c.name);
        write_text("config.ini", c.text);
        ConsoleDescriptor d;
        bridge_descriptor(&d);
        if (c.gates) c.gates(&d);
        LauncherSettings s;
        bridge_settings(&s);
        vui_snes_settings_import(&s, &d);
        c.check(&s);
    }
    // A line too long to be a setting is skipped whole, its tail included.
    write_text("config.ini", "[Sound]\nVolume = 70" + std::string(2100, ' ') + "\nEnableAudio = 0" +
                                 std::string(2040, ' ') + "Volume = 30\n");
    ConsoleDescriptor d;
    bridge_descriptor(&d);
    LauncherSettings s;
    bridge_settings(&s);
    vui_snes_settings_import(&s, &d);
    // Neither 70 nor 30 may arrive. The second long line ends in "Volume = 30", which a reader
    // that cut lines into pieces of fixed size could take for a line of its own.
    EXPECT_EQ(s.volume, 90);
    EXPECT_TRUE(vui_is_sibling16(&d));
    // The system name is compared whole and without regard to case, so the lower-case form matches
    // and the one with " 2" added does not.
    d.system_name = "super nintendo";
    EXPECT_TRUE(vui_is_sibling16(&d));
    d.system_name = "SUPER NINTENDO 2";
    EXPECT_FALSE(vui_is_sibling16(&d));
}

TEST(SiblingBridge, ExportWritesOnlyWhatChanged) {
    const std::string text = "; mine\r\n[Sound]\r\nVolume = 90 ; loud\r\n[Controller]\r\nSourceP1 = 1\r\n";
    write_text("config.ini", text);
    ConsoleDescriptor d;
    bridge_descriptor(&d);
    LauncherSettings snap, now;
    bridge_settings(&snap);
    snap.input_source[0] = 1;
    // The export compares these two structs with each other, so whatever is equal in both is left
    // alone in the file.
    now = snap;
    vui_snes_settings_export(&now, &snap, &d);
    EXPECT_EQ(read_text("config.ini"), text);  // nothing changed: the bytes stay

    // This one change writes two rows: SourceP1 in its place, and EnableGamepad1 in a [GamepadMap]
    // section that is added at the end because the file has none.
    now.input_source[0] = 2;
    now.volume = 70;
    now.fullscreen_mode = 5;  // out of range: not written
    // A line break in the GUID would put "b" on a line of its own in the file, so the value is not
    // written at all, as the exact text below shows.
    std::snprintf(now.pad_guid[1], sizeof now.pad_guid[1], "a\nb");
    // Once something is written the whole file gets \n line ends. The comment on its own line
    // stays, but the one after the replaced Volume value goes with the old value.
    vui_snes_settings_export(&now, &snap, &d);
    EXPECT_EQ(read_text("config.ini"),
              "; mine\n[Sound]\nVolume = 70\n[Controller]\nSourceP1 = 2\n\n[GamepadMap]\nEnableGamepad1 = true\n");

    // On a descriptor for another console both directions do nothing: the volume of 10 is not
    // read, and the change from 90 to 20 is not written.
    ConsoleDescriptor nes;
    std::memset(&nes, 0, sizeof nes);
    vui_fill_console_descriptor("nes", &nes);
    nes.config_path = "config.ini";
    write_text("config.ini", "[Sound]\nVolume = 10\n");
    LauncherSettings s;
    bridge_settings(&s);
    vui_snes_settings_import(&s, &nes);
    EXPECT_EQ(s.volume, 90);
    now.volume = 20;
    vui_snes_settings_export(&now, &snap, &nes);
    EXPECT_EQ(read_text("config.ini"), "[Sound]\nVolume = 10\n");
}

}  // namespace
