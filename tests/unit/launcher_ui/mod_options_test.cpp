// The mods page's option editors over a scripted hook: integer values (parse,
// clamp, step grid at the 64-bit bounds), switches, choices, text fields
// that share one buffer, disabled options, and the package option list.
#include <cstdint>
#include <string>
#include <vector>

#include "mod_values.h"
#include "mods_ui_support.h"

namespace {

// One row drives two independent checks: value is parsed into initial, and edited is snapped into
// stored. The edited number need not follow from the parsed one.
struct IntCase {
    const char* value;
    int64_t min, max, step;
    int64_t initial;  // what the field starts from
    int64_t edited;   // a value the player leaves in the field
    int64_t stored;   // what is sent for it
};

TEST(ModOptions, IntegerValuesParseClampAndLandOnTheStepGrid) {
    const int64_t lo = INT64_MIN, hi = INT64_MAX;
    // Snapping clamps first, then goes down to the nearest min + n * step. With min hi - 5 and
    // step hi, the second grid point lies beyond max, so hi falls back to hi - 5. The span from lo
    // to hi is 2^64 - 1, which int64_t cannot hold, so these rows also exercise offsets too large
    // for signed arithmetic.
    const IntCase cases[] = {
        {"5", 0, 10, 4, 5, 11, 8},          // clamped to 10, then down to 0, 4, 8
        {"12ab", 3, 10, 1, 3, 3, 3},        // letters after the digits: min
        {"", 3, 10, 1, 3, 9, 9},
        {" 7", 0, 10, 1, 7, 7, 7},
        {"99999999999999999999", -1, 5, 1, -1, -1, -1},  // out of range: min
        {"7", 0, 10, 0, 7, 7, 7},           // step 0 behaves as 1
        {"7", 0, 10, -5, 7, 6, 6},          // so does a negative step
        {"4", 9, 2, 1, 9, 4, 9},            // min above max: min wins
        {"-3", -10, 10, 4, -3, -3, -6},     // the grid starts at min: -10, -6, -2
        {"0", lo, hi, 3, 0, hi, hi},        // 2^64 - 1 is a multiple of 3
        {"0", lo, hi, 3, 0, 5, 4},          // the grid from INT64_MIN: ..., 1, 4, 7
        {"0", lo, hi, 3, 0, -1, -2},
        {"0", lo, hi, 3, 0, lo, lo},
        {"0", hi - 5, hi, hi, hi - 5, hi, hi - 5},
        {"-9223372036854775808", lo, lo + 2, 2, lo, hi, lo + 2},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " edited " + std::to_string(c.edited));
        // The starting value is limited to the range but not moved to the grid: "5" with step 4
        // starts at 5, though the grid is 0, 4, 8.
        EXPECT_EQ(vui_mod_int_initial(c.value, c.min, c.max), c.initial);
        int64_t stored = vui_mod_int_snap(c.edited, c.min, c.max, c.step);
        EXPECT_EQ(stored, c.stored);
        // With min above max, as in 9 and 2, no number satisfies both bounds, so the range check
        // is waived for that row.
        EXPECT_TRUE(c.min > c.max || (stored >= c.min && stored <= c.max));
    }
}

// One scripted feature plus the model built on its hook. The model is given the address of
// mods.hook and body() captures this, so the fixture has to stay in place and outlive the
// UiDriver; the tests declare it first for that reason.
struct FeatureOptions {
    ScriptedMods mods;
    LauncherModel* m;
    FeatureOptions() {
        mods.add_feature("feat", "Feature", "", 1);
        m = mods_model(&mods.hook);
    }
    // Returns the live list, created empty on first use, so assigning to it changes what the next
    // frame draws.
    std::vector<ModOptionEntry>& options() { return mods.fake.feature_options["pack/feat"]; }
    // Draws every option of the feature as the detail pane does.
    std::function<void()> body() {
        return [this] {
            ModFeatureEntry f = mods.fake.features[0];
            for (ModOptionEntry& o : options()) vui_draw_mod_choice_option(m, &f, &o);
        };
    }
};

ModOptionEntry integer(const char* id, const char* value, int64_t min, int64_t max, int64_t step) {
    // The third argument selects the editor: 0 is a switch, 1 a choice, 2 an integer and 3 a text
    // field. The id doubles as the label here.
    ModOptionEntry o = ScriptedMods::option(id, id, 2, value);
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

TEST(ModOptions, IntegerEditorCommitsOnLeaveAndOnStepButtons) {
    FeatureOptions fx;
    // With min 0 and step 4, typing 11 is clamped to 10 and stored as 8. The other two start one
    // away from a 64-bit bound with step 3, so a plain addition or subtraction would overflow; the
    // expected result is the bound itself, which is on the grid in both cases.
    fx.options() = {integer("lives", "2", 0, 10, 4), integer("top", "9223372036854775806", INT64_MIN, INT64_MAX, 3),
                    integer("bottom", "-9223372036854775807", INT64_MIN, INT64_MAX, 3)};
    UiDriver ui(fx.body());
    ui.click("integer lives");
    ui.type("11");
    EXPECT_TRUE(fx.mods.log().empty()) << "nothing is sent while the field is typed in";
    ui.key(ImGuiKey_Enter);
    ASSERT_EQ(fx.mods.log(), std::vector<std::string>{"set_feature_option pack feat lives 8"});

    // The step buttons stop at the 64-bit bounds and commit at once.
    auto step_button = [&](const char* id, bool plus) {
        // Uses the rectangle recorded when the editor was drawn, so the field must have been on
        // screen before this is called.
        ImRect r = probed_rects()[std::string("integer ") + id];
        float h = r.GetHeight();
        // The buttons are squares as high as the field, minus then plus, at its right end. With a
        // right edge of 300, height 20 and spacing 4, plus is clicked at 290 and minus at 266.
        float x = plus ? r.Max.x - h / 2 : r.Max.x - h - ImGui::GetStyle().ItemInnerSpacing.x - h / 2;
        return ImVec2(x, r.GetCenter().y);
    };
    // Drops the entry sent for lives, so the comparison below sees the step clicks alone.
    fx.mods.clear_log();
    ui.click_at(step_button("top", true));
    ui.click_at(step_button("bottom", false));
    EXPECT_EQ(fx.mods.log(), (std::vector<std::string>{"set_feature_option pack feat top 9223372036854775807",
                                                     "set_feature_option pack feat bottom -9223372036854775808"}));
}

TEST(ModOptions, SwitchIsTickedOnlyByTheExactWordTrue) {
    struct Case {
        const char* value;
        // A click sends the opposite of the drawn state, so this reveals whether the switch was
        // ticked: "TRUE" counts as off and sends "true".
        const char* sent;
    } cases[] = {{"TRUE", "true"}, {"true", "false"}, {"false", "true"}, {"", "true"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FeatureOptions fx;
        fx.options() = {ScriptedMods::option("sw", "Switch", 0, c.value)};
        UiDriver ui(fx.body());
        ui.click("switch sw");
        EXPECT_EQ(fx.mods.log(), std::vector<std::string>{std::string("set_feature_option pack feat sw ") + c.sent});
    }
}

TEST(ModOptions, ChoicePreviewIsTheMatchingLabelOrTheRawValue) {
    struct Case {
        const char* value;
        const char* preview;
    } cases[] = {{"a", "preview Alpha"}, {"b", "preview b"}, {"zzz", "preview zzz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FeatureOptions fx;
        ModOptionEntry o = ScriptedMods::option("mode", "Mode", 1, c.value);
        // The count is set by hand and has to agree with the number of choices given to the fake
        // below.
        o.choice_count = 2;
        fx.options() = {o};
        // The second choice has an empty label, so its value b is shown instead; zzz matches
        // neither choice and is shown as it is.
        fx.mods.fake.choices["pack/feat/mode"] = {ModOptionChoice{"a", "Alpha"}, ModOptionChoice{"b", ""}};
        UiDriver ui(fx.body());
        EXPECT_TRUE(ui.ui.has(c.preview));
    }
    // Starting from a value outside the list, picking an entry must still work and send the
    // choice's value.
    FeatureOptions fx;
    ModOptionEntry o = ScriptedMods::option("mode", "Mode", 1, "zzz");
    o.choice_count = 2;
    fx.options() = {o};
    fx.mods.fake.choices["pack/feat/mode"] = {ModOptionChoice{"a", "Alpha"}, ModOptionChoice{"b", ""}};
    UiDriver ui(fx.body());
    ui.click("choice mode");
    ui.click("item b");
    EXPECT_EQ(fx.mods.log(), std::vector<std::string>{"set_feature_option pack feat mode b"});
}

TEST(ModOptions, MovingFocusBetweenTextFieldsSendsTheFirstOnce) {
    // Either field may be drawn first; the typed one is sent once with what
    // was typed, and the other shows its own value.
    for (bool typed_first : {true, false}) {
        SCOPED_TRACE(typed_first ? "typed field above" : "typed field below");
        FeatureOptions fx;
        ModOptionEntry a = ScriptedMods::option("a", "A", 3, "");
        ModOptionEntry b = ScriptedMods::option("b", "B", 3, "bee");
        // Drawing order matters because the fields share one buffer: the newly focused field may
        // be drawn before or after the one that still has text to send.
        fx.options() = typed_first ? std::vector<ModOptionEntry>{a, b} : std::vector<ModOptionEntry>{b, a};
        UiDriver ui(fx.body());
        ui.click("text a");
        ui.type("xyz");
        EXPECT_TRUE(fx.mods.log().empty());
        ui.click("text b");
        EXPECT_EQ(fx.mods.log(), std::vector<std::string>{"set_feature_option pack feat a xyz"});
        // The active item is now b, so this is its live edit text. Finding "bee" shows that the
        // xyz typed into a did not carry over.
        ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetActiveID());
        ASSERT_NE(st, nullptr);
        EXPECT_STREQ(st->TextA.Data, "bee");
        ui.click_at(ImVec2(1000, 700));  // leaves b unedited: nothing more is sent
        // Extra frames give a late or repeated send the chance to show up in the log before it is
        // counted.
        ui.frames(3);
        EXPECT_EQ(fx.mods.log().size(), 1u) << fx.mods.log().back();
    }
}

TEST(ModOptions, DisabledFeatureOptionNeverCallsItsSetter) {
    FeatureOptions fx;
    std::vector<ModOptionEntry> opts = {ScriptedMods::option("sw", "Switch", 0, "false"),
                                        integer("num", "3", 0, 10, 1), ScriptedMods::option("txt", "Text", 3, "t"),
                                        ScriptedMods::option("mode", "Mode", 1, "a")};
    opts[3].choice_count = 1;
    fx.mods.fake.choices["pack/feat/mode"] = {ModOptionChoice{"a", "Alpha"}};
    // The flag is set before the list is copied into the fixture; changing opts afterwards would
    // not reach the drawn options.
    for (ModOptionEntry& o : opts) o.disabled = 1;
    fx.options() = opts;
    UiDriver ui(fx.body());
    ui.click("switch sw");
    ui.click("integer num");
    ui.type("7");
    ui.key(ImGuiKey_Enter);
    ui.click("text txt");
    ui.type("x");
    ui.key(ImGuiKey_Enter);
    ui.click("choice mode");
    // A disabled choice need not open its list, and then there is no item to click. If it does
    // open, picking the item must still send nothing.
    if (ui.has_rect("item Alpha")) ui.click("item Alpha");
    EXPECT_TRUE(fx.mods.log().empty());
}

TEST(ModOptions, PackageOptionsFollowTheSearchAndGroupHeadings) {
    ScriptedMods mods;
    mods.packages_only();
    // The count matches the three options registered for pk further down.
    mods.add_package("pk", "Package", 1).option_count = 3;
    ModOptionEntry bright = ScriptedMods::option("bright", "Brightness", 0, "false");
    std::snprintf(bright.help, sizeof bright.help, "%s", "Lighter colours");
    std::snprintf(bright.group, sizeof bright.group, "%s", "Video");
    ModOptionEntry speed = ScriptedMods::option("speed", "Speed", 0, "false");
    ModOptionEntry lock = ScriptedMods::option("lock", "Lock", 0, "false");
    lock.disabled = 1;  // package options are always editable
    mods.fake.package_options["pk"] = {bright, speed, lock};
    LauncherModel* m = mods_model(&mods.hook);
    // The package is looked up again on every draw, so the lambda keeps no pointer to an element
    // of the list.
    UiDriver ui([&] { vui_draw_mod_package_options(m, &ui_theme_of(), &mods.fake.packages[0]); });
    EXPECT_TRUE(ui.has_rect("switch bright") && ui.has_rect("switch speed"));
    // Only bright was given a group; the options without one appear under General.
    EXPECT_TRUE(ui.ui.has("Video") && ui.ui.has("General"));
    ui.click("switch lock");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"set_package_option pk lock true"});

    struct Case {
        // The rows cover different fields: "LIGHTER" matches the help text regardless of case,
        // "video" the group, and "spe" the start of speed.
        const char* search;
        std::vector<const char*> shown;
    } cases[] = {{"LIGHTER", {"bright"}}, {"video", {"bright"}}, {"spe", {"speed"}}, {"nothing", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        std::snprintf(m->mod_search, sizeof m->mod_search, "%s", c.search);
        // Forgets rectangles from earlier searches, so an option counts as shown only if it was
        // drawn with the current search text.
        probed_rects().clear();
        ui.frames(2);
        std::vector<const char*> shown;
        for (const char* id : {"bright", "speed", "lock"})
            if (ui.has_rect(std::string("switch ") + id)) shown.push_back(id);
        // Both sides become std::string because comparing const char* elements would compare
        // addresses, not text.
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end()),
                  std::vector<std::string>(c.shown.begin(), c.shown.end()));
    }

    // The last search hid every option, so it is cleared, and frames are drawn before the click,
    // to bring speed back.
    m->mod_search[0] = 0;
    // A result of 0 makes the setter report failure; the hook's last error must then reach the
    // status line.
    mods.fake.set_result("set_package_option", 0);
    mods.fake.set_last_error("hook says no");
    mods.clear_log();
    ui.frames(2);
    ui.click("switch speed");
    EXPECT_STREQ(m->status_line, "hook says no");
}

}  // namespace
