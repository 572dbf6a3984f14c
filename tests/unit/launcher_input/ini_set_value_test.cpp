// One key of one section rewritten, every other line kept.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "input_test_util.h"
#include "launcher/input/ini_set_value.h"

// The file's own names: a batch compiles it with its neighbours.
namespace ini_set_value_test {

namespace {

struct SetCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    bool ok;
    const char* after;
};

const SetCase kCases[] = {
    {"missing file is created", nullptr, "player1", "up", "W", true, "[player1]\nup = W\n"},
    {"missing section follows one blank line", "[a]\nx = 1\n", "player1", "up", "W", true,
     "[a]\nx = 1\n\n[player1]\nup = W\n"},
    {"no second blank line before an appended section", "[a]\nx = 1\n\n", "player1", "up", "W", true,
     "[a]\nx = 1\n\n[player1]\nup = W\n"},
    {"a last line without LF is kept", "[a]\nx = 1", "a", "y", "2", true, "[a]\nx = 1\ny = 2\n"},
    {"commented key becomes active again", "[player1]\n# up = Up\ndown = S\n", "player1", "up", "W", true,
     "[player1]\nup = W\ndown = S\n"},
    {"active line wins over a commented one", "[p]\n#up = 1\nup = 2\n", "p", "up", "W", true, "[p]\n#up = 1\nup = W\n"},
    {"Up in capitals matches, written as the caller spells it", "[player1]\n  Up\t= Up\n", "player1", "up", "W", true,
     "[player1]\nup = W\n"},
    {"upper is not up", "[player1]\nupper = 1\n", "player1", "up", "W", true, "[player1]\nupper = 1\nup = W\n"},
    {"inserted above the blank lines before the next section", "[player1]\na = Z\n\n\n[player2]\na = K\n", "player1",
     "up", "W", true, "[player1]\na = Z\nup = W\n\n\n[player2]\na = K\n"},
    {"the same key in another section is left alone", "[player2]\nup = I\n[player1]\n", "player1", "up", "W", true,
     "[player2]\nup = I\n[player1]\nup = W\n"},
    {"section names match in any case", "[KEYMAP]\nReset = Ctrl+R\n", "KeyMap", "Reset", "None", true,
     "[KEYMAP]\nReset = None\n"},
    {"CR LF comes back as LF", "[player1]\r\nup = Up\r\n[x]\r\ny = 1\r\n", "player1", "up", "W", true,
     "[player1]\nup = W\n[x]\ny = 1\n"},
    {"a null value writes an empty one", "[s]\nk = 1\n", "s", "k", nullptr, true, "[s]\nk = \n"},
    {"a line break in the value is refused", "[s]\nk = 1\n", "s", "k", "2\n[evil]", false, "[s]\nk = 1\n"},
    {"a line break in the key is refused", "[s]\nk = 1\n", "s", "k\r", "2", false, "[s]\nk = 1\n"},
};

TEST(IniSetValue, Cases) {
    for (const SetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        remove_path("set.ini");
        if (c.before) write_text("set.ini", c.before);
        EXPECT_EQ(vui_ini_set_value("set.ini", c.section, c.key, c.value), c.ok);
        EXPECT_EQ(read_text("set.ini"), c.after);
    }
}

// Tests run as root, so a folder in the way stands in for a file that cannot
// be read or replaced.
TEST(IniSetValue, UnwritableTargetsKeepTheOldFile) {
    remove_path("config.ini");
    std::filesystem::create_directory("config.ini");
    EXPECT_FALSE(vui_ini_set_value("config.ini", "KeyMap", "Fullscreen", "F5"));
    EXPECT_TRUE(std::filesystem::is_directory("config.ini"));
    remove_path("config.ini");

    const std::string old = "[KeyMap]\nFullscreen = Alt+Return\n";
    write_text("config.ini", old);
    const std::string stem = "config.ini.tmp-" + std::to_string(getpid()) + "-";
    for (int n = 0; n < 100; ++n) std::filesystem::create_directory(stem + std::to_string(n));
    EXPECT_FALSE(vui_ini_set_value("config.ini", "KeyMap", "Fullscreen", "F5"));
    EXPECT_EQ(read_text("config.ini"), old);
    for (int n = 0; n < 100; ++n) remove_path(stem + std::to_string(n));
    EXPECT_TRUE(vui_ini_set_value("config.ini", "KeyMap", "Fullscreen", "F5"));
    EXPECT_EQ(read_text("config.ini"), "[KeyMap]\nFullscreen = F5\n");
}

TEST(IniSetValue, PathBesideAndWholeFileRead) {
    struct { const char* base; const char* name; const char* want; } cases[] = {
        {"dir/keybinds.ini", "input.ini", "dir/input.ini"}, {"a\\b/c\\k.ini", "input.ini", "a\\b/c\\input.ini"},
        {"keybinds.ini", "input.ini", "input.ini"},          {nullptr, "input.ini", "input.ini"},
        {"dir/k.ini", "", ""},                               {"dir/k.ini", nullptr, ""}};
    for (const auto& c : cases) {
        char out[64] = "junk";
        vui_path_beside(c.base, c.name, out, sizeof out);
        EXPECT_STREQ(out, c.want) << (c.base ? c.base : "(null)");
    }
    write_text("whole.bin", std::string("a\0b", 3));
    size_t n = 99;
    char* text = vui_read_text_file("whole.bin", &n);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(text[3], 0);
    free(text);
    EXPECT_EQ(vui_read_text_file("absent.bin", &n), nullptr);
    EXPECT_EQ(n, 0u);
}

}  // namespace

}  // namespace ini_set_value_test
