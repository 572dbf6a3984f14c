// The disc console's keyboard bindings (keybinds.ini, two slots per row).
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "input_test_util.h"
#include "launcher/input/psx_keybinds.h"

namespace {

// Folder of the expected files. A change to the default keys or to the layout of the written file
// needs a matching change to psx_keybinds.ini in it.
const std::string kGolden = KES_BINDINGS_GOLDEN;

// Puts the file in the wanted state and loads it, so that bindings held from an earlier use of the
// path are replaced. A null text means no file, and the load then writes one with the defaults.
void fresh(const char* path, const char* text) {
    if (text) write_text(path, text);
    else remove_path(path);
    vui_psx_keybinds_load(path);
}

TEST(DiscKeybinds, MissingFileIsWrittenWithTheDefaults) {
    fresh("keybinds.ini", nullptr);
    EXPECT_EQ(read_text("keybinds.ini"), read_text(kGolden + "/psx_keybinds.ini"));
    // All five players start with the same keys in slot 0 and nothing in slot 1. The two checks
    // after the loops use the first player and the first row out of range, which read as 0.
    for (int p = 0; p < 5; ++p)
        for (int r = 0; r < 24; ++r) {
            EXPECT_EQ(vui_psx_keybinds_get("keybinds.ini", p, r, 0), vui_psx_default_key(r));
            EXPECT_EQ(vui_psx_keybinds_get("keybinds.ini", p, r, 1), 0);
        }
    EXPECT_EQ(vui_psx_keybinds_get("keybinds.ini", 5, 0, 0), 0);
    EXPECT_EQ(vui_psx_keybinds_get("keybinds.ini", 0, 24, 0), 0);
}

// One cross line each: the primary and alternate codes it gives. Key names
// may hold a comma of their own.
TEST(DiscKeybinds, ValuesSplitIntoPrimaryAndAlternate) {
    // Mouse buttons are coded as 512 plus the button number, above SDL's scancodes: Mouse2 gives
    // 514 and rmb 515. In ",, Mouse2" the first comma is the key and the second the separator.
    // "mouse6" names no known button and gives 0.
    struct Case {
        const char* line;
        int primary, alternate;
    } cases[] = {
        {"cross = x, Mouse2", SDL_SCANCODE_X, 514},
        {"cross = x,Mouse2", SDL_SCANCODE_X, 514},
        {"cross = ,, Mouse2", SDL_SCANCODE_COMMA, 514},
        {"cross = ,", SDL_SCANCODE_COMMA, 0},
        {"cross = Keypad ,", SDL_SCANCODE_KP_COMMA, 0},
        {"cross = Keypad ,, Keypad ,", SDL_SCANCODE_KP_COMMA, SDL_SCANCODE_KP_COMMA},
        {"cross = Z, ,", SDL_SCANCODE_Z, SDL_SCANCODE_COMMA},
        {"cross = None, X", 0, SDL_SCANCODE_X},
        {"CROSS = lmb , rmb", 513, 515},
        {"cross = Left Shift, rshift", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
        {"cross = mouse6", 0, 0},
        {"cross = Z,", SDL_SCANCODE_Z, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The square row gives the player a primary key whatever the cross line yields. A player
        // without one gets the defaults back, and then "None, X" and "mouse6" could not be seen to
        // give 0. Player 0 is [player1] and row 6 is cross.
        fresh("split.ini", (std::string("[player1]\n") + c.line + "\nsquare = Z\n").c_str());
        EXPECT_EQ(vui_psx_keybinds_get("split.ini", 0, 6, 0), c.primary);
        EXPECT_EQ(vui_psx_keybinds_get("split.ini", 0, 6, 1), c.alternate);
        // What the writer makes of it reads back the same.
        ASSERT_TRUE(vui_psx_keybinds_write("split.ini"));
        vui_psx_keybinds_load("split.ini");
        EXPECT_EQ(vui_psx_keybinds_get("split.ini", 0, 6, 0), c.primary);
        EXPECT_EQ(vui_psx_keybinds_get("split.ini", 0, 6, 1), c.alternate);
    }
}

TEST(DiscKeybinds, CommaKeyAndMouseButtonWrittenAsNamedAndPadded) {
    fresh("comma.ini", nullptr);
    // There is no save call before the file is read back, because each set writes the file itself.
    vui_psx_keybinds_set("comma.ini", 0, 6, 0, SDL_SCANCODE_COMMA);
    vui_psx_keybinds_set("comma.ini", 0, 6, 1, 514);
    vui_psx_keybinds_set("comma.ini", 1, 6, 0, SDL_SCANCODE_X);
    vui_psx_keybinds_set("comma.ini", 1, 6, 1, 514);
    const std::string text = read_text("comma.ini");
    // Row names are padded to ten characters before the equals sign: "up" gets eight spaces and
    // "cross" five.
    EXPECT_NE(text.find("[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(text.find("\ncross     = ,, Mouse2\n"), std::string::npos);
    EXPECT_NE(text.find("\ncross     = X, Mouse2\n"), std::string::npos);
}

TEST(DiscKeybinds, SettingAKeyInOneSlotFreesTheOther) {
    fresh("slots.ini", nullptr);
    // A key may sit in one slot of a row at a time. Putting A in the alternate slot empties the
    // primary, and the next set moves it back and empties the alternate.
    vui_psx_keybinds_set("slots.ini", 2, 4, 1, SDL_SCANCODE_A);  // triangle's primary is A
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 0), 0);
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 1), SDL_SCANCODE_A);
    vui_psx_keybinds_set("slots.ini", 2, 4, 0, SDL_SCANCODE_A);
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 0), SDL_SCANCODE_A);
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 1), 0);
    vui_psx_keybinds_set("slots.ini", 2, 4, 1, 0);
    vui_psx_keybinds_set("slots.ini", 5, 4, 0, SDL_SCANCODE_Q);  // out of range: nothing
    vui_psx_keybinds_load("slots.ini");
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 0), SDL_SCANCODE_A);
    vui_psx_keybinds_reset_player("slots.ini", 2);
    EXPECT_EQ(vui_psx_keybinds_get("slots.ini", 2, 4, 0), SDL_SCANCODE_A);
}

// A file that sets no face-button, l1, r1 or stick row counts as empty;
// a player left with no primary key gets the defaults back.
TEST(DiscKeybinds, EmptyOrKeylessFilesFallBackToTheDefaults) {
    fresh("dpad.ini", "[player1]\nup = I\nstart = Space\nl2 = O\n");
    EXPECT_EQ(vui_psx_keybinds_get("dpad.ini", 0, 0, 0), SDL_SCANCODE_UP);
    EXPECT_EQ(read_text("dpad.ini"), read_text(kGolden + "/psx_keybinds.ini"));

    // All 24 primaries of player 2 are None, and circle (row 5) has an alternate K. An alternate
    // does not count as a primary, so the default primaries return, but K is kept.
    std::string text = "[player2]\n";
    for (int r = 0; r < 24; ++r) text += std::string(vui_psx_row_name(r)) + " = None" + (r == 5 ? ", K" : "") + "\n";
    // Section names must match in case while row names need not: Q under [Player1] is ignored, and
    // "Cross = W" sets the cross row.
    text += "[Player1]\ncross = Q\n[player1]\nCross = W\n";
    fresh("none.ini", text.c_str());
    EXPECT_EQ(vui_psx_keybinds_get("none.ini", 1, 6, 0), vui_psx_default_key(6));
    EXPECT_EQ(vui_psx_keybinds_get("none.ini", 1, 5, 1), SDL_SCANCODE_K);
    EXPECT_EQ(vui_psx_keybinds_get("none.ini", 0, 6, 0), SDL_SCANCODE_W);  // [Player1] is no player section
}

TEST(DiscKeybinds, ForeignLinesAreKeptAndASecondWriteChangesNothing) {
    // There are five players, so [player6] is as foreign as [hotkeys] and is kept. The writer puts
    // foreign text first and its own sections after it, so a comment inside [player1] is lost when
    // that section is written anew.
    fresh("keep.ini",
          "# my own notes\n[hotkeys]\nturbo = F1\n\n[player1]\ncross = Q\n# dropped with its section\n"
          "[player6]\nup = I\n[player3]\ncircle = E, R\n");
    vui_psx_keybinds_save("keep.ini");
    const std::string first = read_text("keep.ini");
    const std::string kept = "# my own notes\n[hotkeys]\nturbo = F1\n\n[player6]\nup = I\n\n[player1]\n";
    EXPECT_EQ(first.substr(0, kept.size()), kept);
    EXPECT_EQ(first.find("dropped"), std::string::npos);
    // Saving again, both from memory and after a fresh load, must give the same bytes; otherwise
    // blank lines or kept sections could pile up with each save.
    vui_psx_keybinds_save("keep.ini");
    EXPECT_EQ(read_text("keep.ini"), first);
    vui_psx_keybinds_load("keep.ini");
    EXPECT_EQ(vui_psx_keybinds_get("keep.ini", 0, 6, 0), SDL_SCANCODE_Q);
    EXPECT_EQ(vui_psx_keybinds_get("keep.ini", 2, 5, 1), SDL_SCANCODE_R);
    vui_psx_keybinds_save("keep.ini");
    EXPECT_EQ(read_text("keep.ini"), first);
}

// A NUL byte inside a line ends that line's text and nothing more.
TEST(DiscKeybinds, ANulByteCostsNoOtherLine) {
    // The length is given because a string built from the bare literal would end at the NUL. The
    // count of 32 is 12 for the note line and 10 for each of the other two, so it must change with
    // the text.
    write_text("nul.ini", std::string("# note\0tail\n[player1]\ncross = Q\n", 32));
    vui_psx_keybinds_load("nul.ini");
    EXPECT_EQ(vui_psx_keybinds_get("nul.ini", 0, 6, 0), SDL_SCANCODE_Q);
}

TEST(DiscKeybinds, KeyNamesAndAliases) {
    // Names and aliases match in any case. "mouse51" must not pass as Mouse5 with something after
    // it, and unknown names give 0, the same as "none".
    struct Case {
        const char* text;
        int code;
    } cases[] = {{"", 0},          {"Return", 40},  {"enter", 40},   {"ESC", 41},   {"lalt", 226},
                 {"RALT", 230},    {"Mouse5", 517}, {"mouse51", 0},  {"MMB", 514},  {"none", 0},
                 {"Right Shift", 229}, {"nonsense", 0}};
    for (const Case& c : cases) EXPECT_EQ(vui_psx_key_from_name(c.text), c.code) << c.text;
}

TEST(DiscKeybinds, AnUnreadableFileIsLeftAlone) {
    const std::string folder = shared_temp_folder();
    // EXPECT_EXIT runs the call in a child process and wants it to end with code 0. A file that
    // exists but cannot be read must not be taken for a missing one, or the defaults, or the set
    // that follows the load, would replace the user's bindings.
    EXPECT_EXIT(write_over_unreadable_file(folder,
                                           [](const char* path) {
                                               vui_psx_keybinds_load(path);
                                               vui_psx_keybinds_set(path, 0, 6, 0, SDL_SCANCODE_Q);
                                           }),
                ::testing::ExitedWithCode(0), "");
    remove_path(folder);
}

}  // namespace
