// The 64-bit console's input.cfg.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "input_test_util.h"
#include "launcher/input/input_cfg.h"

// The file's own names: a batch compiles it with its neighbours.
namespace input_cfg_test {

namespace {

const std::string kGolden = KES_BINDINGS_GOLDEN;

InputCfgEntry entry(const char* path, int device, int input, int slot) {
    InputCfgEntry e{-5, -5};
    vui_input_cfg_get(path, device, input, slot, &e.kind, &e.value);
    return e;
}

bool same(InputCfgEntry a, InputCfgEntry b) { return a.kind == b.kind && a.value == b.value; }

TEST(InputCfg, DefaultsAreWrittenInTheGameFormat) {
    remove_path("input.cfg");
    vui_input_cfg_load(nullptr);
    EXPECT_FALSE(file_exists("input.cfg"));  // reading alone creates nothing
    ASSERT_TRUE(vui_input_cfg_write(nullptr));
    EXPECT_EQ(read_text("input.cfg"), read_text(kGolden + "/n64_input.cfg"));
    EXPECT_TRUE(same(entry(nullptr, 1, 2, 1), {3, 5}));
    EXPECT_TRUE(same(entry(nullptr, 2, 0, 0), {0, -1}));
    EXPECT_TRUE(same(entry(nullptr, 0, 18, 0), {0, -1}));
}

// One line over the defaults: which entries of input A (or Z) it leaves.
TEST(InputCfg, LinesReplaceDefaultsSlotBySlot) {
    struct Case {
        const char* line;
        int device, input;
        InputCfgEntry slot0, slot1;
    } cases[] = {
        {"pad.A.1=button:3", 1, 0, {2, 0}, {2, 3}},
        {"pad.A.0=button:3", 1, 0, {2, 3}, {0, -1}},
        {"kb.Z.0=key:4", 0, 2, {1, 4}, {0, -1}},
        {"kb.Z.1=none", 0, 2, {1, 225}, {0, -1}},
        {"kb.Z.0=none", 0, 2, {0, -1}, {0, -1}},
        {"pad.A.2=button:3", 1, 0, {2, 0}, {0, -1}},
        {"pad.a.0=button:3", 1, 0, {2, 0}, {0, -1}},
        {"PAD.A.0=button:3", 1, 0, {2, 0}, {0, -1}},
        {"pad.A=button:3", 1, 0, {2, 0}, {0, -1}},
        {"pad.A.0=Button:3", 1, 0, {2, 0}, {0, -1}},
        {"pad.A.0=button:", 1, 0, {2, 0}, {0, -1}},
        {"pad.A.0 =button:3", 1, 0, {2, 3}, {0, -1}},  // the index only has to start with a number
        {"pad.A.01=button:3", 1, 0, {2, 0}, {2, 3}},
        {"pad.A.0=joyaxis-:-2\r", 1, 0, {7, -2}, {0, -1}},
        {"# pad.A.0=button:3", 1, 0, {2, 0}, {0, -1}},
        {"pad.C_UP.0=axis+:3", 1, 10, {3, 3}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_text("lines.cfg", std::string(c.line) + "\n");
        vui_input_cfg_load("lines.cfg");
        EXPECT_TRUE(same(entry("lines.cfg", c.device, c.input, 0), c.slot0));
        EXPECT_TRUE(same(entry("lines.cfg", c.device, c.input, 1), c.slot1));
    }
}

TEST(InputCfg, AnUnboundSlotStaysUnbound) {
    remove_path("unbound.cfg");
    vui_input_cfg_load("unbound.cfg");
    vui_input_cfg_set("unbound.cfg", 0, 2, 1, 0, 0);  // Z's second key
    vui_input_cfg_set("unbound.cfg", 1, 0, 0, 0, 0);  // the controller's A
    vui_input_cfg_set("unbound.cfg", 1, 3, 0, 9, 4);  // no such kind: unbound
    vui_input_cfg_load("unbound.cfg");
    EXPECT_TRUE(same(entry("unbound.cfg", 0, 2, 0), {1, 225}));
    EXPECT_TRUE(same(entry("unbound.cfg", 0, 2, 1), {0, -1}));
    EXPECT_TRUE(same(entry("unbound.cfg", 1, 0, 0), {0, -1}));
    EXPECT_TRUE(same(entry("unbound.cfg", 1, 3, 0), {0, -1}));
    EXPECT_NE(read_text("unbound.cfg").find("\nkb.Z.1=none\n"), std::string::npos);
    vui_input_cfg_reset_device("unbound.cfg", 1);
    vui_input_cfg_load("unbound.cfg");
    EXPECT_TRUE(same(entry("unbound.cfg", 1, 0, 0), {2, 0}));
    EXPECT_TRUE(same(entry("unbound.cfg", 0, 2, 1), {0, -1}));
}

TEST(InputCfg, ForeignLinesAreKeptAndASecondWriteChangesNothing) {
    write_text("keep.cfg",
               "# Tremvasse input bindings - managed by the launcher's\r\n# my note\r\nturbo=1\r\n"
               "kb.A.0=key:4\r\nkb.A.2=key:5\r\n\r\n");
    vui_input_cfg_load("keep.cfg");
    vui_input_cfg_set("keep.cfg", 1, 17, 1, 6, 2);
    const std::string first = read_text("keep.cfg");
    const std::string head =
        "# Tremvasse input bindings - managed by the launcher's\n"
        "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
        "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
        "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
        "# my note\nturbo=1\nkb.A.2=key:5\nkb.A.0=key:4\nkb.A.1=none\n";
    EXPECT_EQ(first.substr(0, head.size()), head);
    EXPECT_NE(first.find("\npad.STICK_RIGHT.1=joyaxis+:2\n"), std::string::npos);
    vui_input_cfg_load("keep.cfg");
    ASSERT_TRUE(vui_input_cfg_write("keep.cfg"));
    EXPECT_EQ(read_text("keep.cfg"), first);
}

TEST(InputCfg, LabelsAndFields) {
    struct Label {
        int kind, value;
        const char* text;
    } labels[] = {{0, -1, "\xE2\x80\x94"},   {8, 1, "\xE2\x80\x94"}, {1, SDL_SCANCODE_X, "X"}, {1, 0, "Key 0"},
                  {1, 9999, "Key 9999"},   {2, 9, "LB"},           {2, 14, "D-Pad Right"},  {2, 15, "Button"},
                  {3, 1, "L-Stick Down"},  {4, 1, "L-Stick Up"},   {4, 6, "Axis-"},         {3, -1, "Axis+"},
                  {5, 3, "Btn 3"},         {6, 2, "Axis 2+"},      {7, 0, "Axis 0-"}};
    for (const Label& l : labels) {
        char out[32];
        vui_input_cfg_label(l.kind, l.value, out, sizeof out);
        EXPECT_STREQ(out, l.text) << l.kind << " " << l.value;
    }
    struct Field {
        const char* text;
        bool ok;
        int kind, value;
    } fields[] = {{"key:40", true, 1, 40},       {"axis-:3", true, 4, 3},  {"joybtn:12x", true, 5, 12},
                  {"none", false, 0, 0},         {"key", false, 0, 0},     {"key:x", false, 0, 0},
                  {"keys:1", false, 0, 0},       {"axis:1", false, 0, 0},  {"key:99999999999", false, 0, 0}};
    for (const Field& f : fields) {
        InputCfgEntry e{0, 0};
        EXPECT_EQ(vui_input_cfg_parse_field(f.text, &e), f.ok) << f.text;
        if (f.ok) EXPECT_TRUE(same(e, {f.kind, f.value})) << f.text;
    }
}

TEST(InputCfg, AnUnreadableFileIsLeftAlone) {
    const std::string folder = shared_temp_folder();
    EXPECT_EXIT(write_over_unreadable_file(folder,
                                           [](const char* path) {
                                               vui_input_cfg_load(path);
                                               vui_input_cfg_set(path, 0, 0, 0, 1, SDL_SCANCODE_Q);
                                           }),
                ::testing::ExitedWithCode(0), "");
    remove_path(folder);
}

}  // namespace

}  // namespace input_cfg_test
