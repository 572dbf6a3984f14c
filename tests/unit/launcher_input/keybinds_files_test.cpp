// The NES and generic keybinds.ini stores and the [KeyMap] hotkeys.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "input_test_util.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/keybinds_generic.h"
#include "launcher/input/keybinds_nes.h"
#include "launcher/input/keybinds_text.h"
#include "launcher/input/keymap_hotkeys.h"
#include "model_fixture.h"

// The file's own names: a batch compiles it with its neighbours.
namespace keybinds_files_test {

namespace {

const std::string kGolden = KES_BINDINGS_GOLDEN;

void fresh_nes(const char* path) {
    remove_path(path);
    vui_nes_keybinds_forget();
}

TEST(NesKeybinds, NewFileIsTheTemplateAndReadsBackAsTheDefaults) {
    fresh_nes("keybinds.ini");
    vui_nes_keybinds_load("keybinds.ini");
    EXPECT_EQ(read_text("keybinds.ini"), read_text(kGolden + "/nes_keybinds.ini"));
    vui_nes_keybinds_forget();
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(vui_nes_keybinds_get_key("keybinds.ini", p, r), vui_nes_default_key(p, r));
    for (int r = 0; r < 12; ++r) EXPECT_EQ(vui_nes_keybinds_get_camera_key("keybinds.ini", r), vui_nes_default_camera_key(r));
    // No two default keys of players 1 and 2 are the same key.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_NE(vui_nes_default_key(a / 8, a % 8), vui_nes_default_key(b / 8, b % 8)) << a << " " << b;
}

TEST(NesKeybinds, AnOlderFileGainsItsCameraSectionAtTheEnd) {
    fresh_nes("old.ini");
    write_text("old.ini", "[player1]\nup = I\n[Player2]\nup = O");
    vui_nes_keybinds_load("old.ini");
    std::string want = "[player1]\nup = I\n[Player2]\nup = O\n\n[camera]\n";
    const char* names[12] = {"look_up = Keypad 8", "look_down = Keypad 2", "look_left = Keypad 4",
                             "look_right = Keypad 6", "roll_left = Keypad 7", "roll_right = Keypad 9",
                             "zoom_in = Keypad +", "zoom_out = Keypad -", "sprite_smaller = Keypad 1",
                             "sprite_larger = Keypad 3", "reset = Keypad 5", "toggle = Keypad 0"};
    for (const char* n : names) want += std::string(n) + "\n";
    EXPECT_EQ(read_text("old.ini"), want);
    EXPECT_EQ(vui_nes_keybinds_get_key("old.ini", 0, 0), SDL_SCANCODE_I);
    // Section names are case-sensitive: [Player2] is not player 2.
    EXPECT_EQ(vui_nes_keybinds_get_key("old.ini", 1, 0), vui_nes_default_key(1, 0));
}

struct ParseCase {
    const char* name;
    const char* text;
    int player, row, want;
};

const ParseCase kParseCases[] = {
    {"backslash alias", "[player1]\nselect = backslash\n", 0, 7, 49},
    {"a value that names no key unbinds", "[player1]\na = Nothing\n", 0, 4, 0},
    {"None unbinds", "[player2]\nstart = None\n", 1, 6, 0},
    {"keys ignore case and blanks", "[player3]\n  LEFT\t=  Keypad 4  \n", 2, 2, 92},
    {"gamepad sections are not read", "[gamepad1]\nup = dpup\n[player1]\n", 0, 0, 82},
};

TEST(NesKeybinds, ParseCases) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        fresh_nes("parse.ini");
        write_text("parse.ini", c.text);
        vui_nes_keybinds_load("parse.ini");
        EXPECT_EQ(vui_nes_keybinds_get_key("parse.ini", c.player, c.row), c.want);
    }
    // The part of a line past 255 characters is dropped, not read as a line.
    fresh_nes("long.ini");
    write_text("long.ini", "[player1]\n#" + std::string(254, 'x') + "up = W\n");
    vui_nes_keybinds_load("long.ini");
    EXPECT_EQ(vui_nes_keybinds_get_key("long.ini", 0, 0), 82);
    fresh_nes("zap.ini");
    write_text("zap.ini", "[zapper]\nmouse = FALSE\ncrosshair = yes\n");
    int mouse = -1, cross = -1;
    vui_nes_keybinds_get_zapper("zap.ini", &mouse, &cross);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(cross, 1);
}

TEST(NesKeybinds, SettersRewriteTheirLines) {
    fresh_nes("set.ini");
    write_text("set.ini", "[player1]\nup = Up\n# mine\n\n[zapper]\nmouse = true\n");
    vui_nes_keybinds_load("set.ini");
    vui_nes_keybinds_set_key("set.ini", 0, 0, SDL_SCANCODE_I);
    vui_nes_keybinds_set_key("set.ini", 2, 4, 0);
    vui_nes_keybinds_set_zapper("set.ini", 0, 1);
    vui_nes_keybinds_set_key("set.ini", 4, 0, SDL_SCANCODE_I);  // no player 5: nothing
    std::string text = read_text("set.ini");
    EXPECT_EQ(text.rfind("[player1]\nup = I\n# mine\n\n[zapper]\n", 0), 0u) << text;
    EXPECT_NE(text.find("[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[player3]\na = None\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[player5]"), std::string::npos);
    vui_nes_keybinds_reset_player("set.ini", 0);
    EXPECT_EQ(vui_nes_keybinds_get_key("set.ini", 0, 0), 82);
    EXPECT_NE(read_text("set.ini").find("[player1]\nup = Up\n# mine\ndown = Down\nleft = Left\n"), std::string::npos);
}

TEST(NesKeybinds, KeyNameAliases) {
    struct { const char* text; int code; } cases[] = {
        {"backslash", 49}, {"Enter", 40}, {"return", 40}, {"esc", 41},   {"ESCAPE", 41}, {"RShift", 229},
        {"lctrl", 224},    {"rctrl", 228}, {"lshift", 225}, {"tab", 43}, {"space", 44},  {"backspace", 42},
        {"Keypad 8", 96},  {"Right Shift", 229}, {"None", 0}, {"", 0},   {nullptr, 0},   {"bogus", 0}};
    for (const auto& c : cases) EXPECT_EQ(vui_key_name_to_scancode(c.text), c.code) << (c.text ? c.text : "(null)");
}

TEST(GenericKeybinds, NewFileIsAlignedAndReadsBack) {
    vui_keybinds_forget();
    remove_path("keybinds.ini");
    vui_keybinds_load(nullptr);
    EXPECT_STREQ(vui_keybinds_file(), "keybinds.ini");
    EXPECT_EQ(read_text("keybinds.ini"), read_text(kGolden + "/generic_keybinds.ini"));
    vui_keybinds_set(1, 0, 0);
    vui_keybinds_set(2, 6, SDL_SCANCODE_I);
    ASSERT_TRUE(vui_keybinds_save());
    vui_keybinds_forget();
    vui_keybinds_load("./keybinds.ini");
    EXPECT_EQ(vui_keybinds_get(1, 0), 0);
    EXPECT_EQ(vui_keybinds_get(2, 6), SDL_SCANCODE_I);
    for (int r = 1; r < 16; ++r) EXPECT_EQ(vui_keybinds_get(7, r), vui_keybinds_default(r)) << r;  // 7 reads player 1
    vui_keybinds_reset_player(1);
    EXPECT_EQ(vui_keybinds_get(1, 0), vui_keybinds_default(0));
}

TEST(GenericKeybinds, PathRuleAndParse) {
    struct { const char* given; const char* file; } paths[] = {
        {nullptr, "keybinds.ini"}, {"", "keybinds.ini"}, {"mine.ini", "keybinds.ini"}, {"sub/mine.ini", "sub/keybinds.ini"}};
    std::filesystem::create_directory("sub");
    for (const auto& p : paths) {
        vui_keybinds_forget();
        vui_keybinds_load(p.given);
        EXPECT_STREQ(vui_keybinds_file(), p.file);
        EXPECT_TRUE(file_exists(p.file));
    }
    vui_keybinds_forget();
    write_text("sub/keybinds.ini",
               "[player2]\nA = I\nstart = nonsense\n[Player1]\nb = O\n[player1]\n#" + std::string(254, 'x') + "l = W\n");
    vui_keybinds_load("sub/x");
    EXPECT_EQ(vui_keybinds_get(2, 0), SDL_SCANCODE_I);
    EXPECT_EQ(vui_keybinds_get(2, 6), 0);                        // names no key: unbound
    EXPECT_EQ(vui_keybinds_get(1, 1), vui_keybinds_default(1));  // [Player1] is no section of ours
    EXPECT_EQ(vui_keybinds_get(1, 4), vui_keybinds_default(4));  // a long line's tail is no line
}

TEST(KeyMapHotkeys, LabelsFromConfig) {
    write_text("config.ini",
               "[Display]\nFullscreen = 1\n[keymap]\nFullscreen = Ctrl+Shift+F5\nReset = None\nPause =\n"
               "PauseDimmed = (UNBOUND)\nTurbo = #\nRewind = Keypad #\n  # DisplayPerf = Q\n[Other]\nVolumeUp = X\n");
    LauncherModel* m = build_model(ModelSetup{});
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    struct { int index; const char* label; } want[] = {{0, "Ctrl+Shift+F5"}, {1, "(unbound)"}, {2, "(unbound)"},
                                                       {3, "(unbound)"},     {4, "#"},         {14, "Keypad #"},
                                                       {9, "F"},             {7, "Keypad +"},  {5, ""}};
    for (const auto& w : want) EXPECT_STREQ(m->hotkey_label[w.index], w.label) << w.index;
}

TEST(KeyMapHotkeys, CapturedHotkeysAreWrittenAndReadBack) {
    write_text("config.ini", "[Display]\nFullscreen = 1\n");
    LauncherModel* m = build_model(ModelSetup{});
    vui_bindings_load_for_console(m, "config.ini", nullptr);
    vui_keymap_set(m, 0, SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT);
    vui_keymap_set(m, 1, 0, 0);
    vui_keymap_set(m, 2, SDLK_a, KMOD_LGUI | KMOD_RALT);
    vui_keymap_set(m, 4, SDLK_HASH, 0);
    vui_keymap_set(m, 18, SDLK_b, 0);  // no such hotkey
    EXPECT_EQ(read_text("config.ini"),
              "[Display]\nFullscreen = 1\n\n[KeyMap]\nFullscreen = Ctrl+Shift+F5\nReset = None\nPause = Alt+A\nTurbo = #\n");
    EXPECT_STREQ(m->hotkey_label[1], "(unbound)");
    vui_keymap_load(m);
    EXPECT_STREQ(m->hotkey_label[0], "Ctrl+Shift+F5");
    EXPECT_STREQ(m->hotkey_label[2], "Alt+A");
    EXPECT_STREQ(m->hotkey_label[4], "#");
}

}  // namespace

}  // namespace keybinds_files_test
