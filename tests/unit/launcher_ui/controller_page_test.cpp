// The controller configuration page and its bindings tables drawn headless:
// labels through the text hook, clicks, typed values and key presses as a
// player makes them, and the model fields they end in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../launcher_input/virtual_pads.h"
#include "controller_pages.h"
#include "exec/mods_hook.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/pad_registry.h"
#include "model.h"
#include "ui_clicks.h"

// The file's own names: a batch compiles it with its neighbours.
namespace controller_page_test {

namespace {

// The order is the row order of the shortcut table. The names reach the model through the
// descriptor, and the page test looks for each of them on screen.
const char* const kShortcuts[6] = {"Disk (show / swap side)", "Menu", "Fast-forward (hold)",
                                   "Screenshot", "Fullscreen", "Save state"};

// An aggregate, so build({"n64", 0}) fills the first two fields in order and leaves the rest at
// their defaults. Moving console or bindings_in_settings would silently change what such calls
// mean.
struct PageSetup {
    const char* console = "nes";
    // With 1 the tables edit the key and pad arrays in LauncherSettings, where these tests read
    // the results back. The tests of other consoles pass 0.
    int bindings_in_settings = 1;
    int layout_flag = 0;
    int zapper = 0;
    int shortcuts = 6;
    const ModsHook* mods = nullptr;
};

// Hands back one static model, so a later call overwrites the earlier setup. The settings start as
// a copy of the defaults with player 1 on the keyboard; tweak then changes that copy before the
// model is initialised.
LauncherModel* build(const PageSetup& setup, void (*tweak)(LauncherSettings*) = nullptr) {
    static ConsoleDescriptor d;
    static LauncherSettings s, defaults;
    static LauncherModel m;
    d = ConsoleDescriptor{};
    vui_fill_console_descriptor(setup.console, &d);
    d.player_count = 2;
    d.bindings_in_settings = setup.bindings_in_settings;
    d.binding_layout_flag = setup.layout_flag;
    d.zapper_options = setup.zapper;
    d.shortcut_names = kShortcuts;
    d.shortcut_count = setup.shortcuts;
    d.mods = setup.mods;
    defaults = LauncherSettings{};
    // SDL's letter scancodes are consecutive, so rows 0 to 7 get A to H. Row 2, for example, is C,
    // the value the reset test expects back.
    for (int r = 0; r < 8; ++r) defaults.player_keys[0][r] = SDL_SCANCODE_A + r;
    // The descriptor keeps this pointer, so the defaults must outlive the call; being static, they
    // do.
    d.default_settings = &defaults;
    // A copy, so changes made by tweak or by a test do not reach the defaults that "Reset to
    // Defaults" restores.
    s = defaults;
    s.input_source[0] = 1;
    if (tweak) tweak(&s);
    vui_model_init(&m, &s, &d, nullptr);
    // The mods table is never taken from the descriptor; a game hands it
    // to the model through its own entry.
    m.mods = setup.mods;
    // The Auto Map step and player are globals, and a test may end with a sequence still running.
    // -1 in both means that none is active.
    vui_auto_map_step = -1;
    vui_auto_map_player = -1;
    return &m;
}

// Fills the global pad list directly, without SDL. The list outlasts the test, so tests that use
// it empty it again at the end.
void list_pads(std::vector<LauncherPadInfo> pads) {
    vui_launcher_pad_count = int(pads.size());
    for (size_t i = 0; i < pads.size(); ++i) vui_launcher_pads[i] = pads[i];
}

// Everything but id, name and GUID is zero, so a pad made here has no gyro unless the test sets
// gyro_valid afterwards.
LauncherPadInfo pad_info(int id, const char* name, const char* guid) {
    LauncherPadInfo p{};
    p.instance_id = id;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

TEST(ControllerPage, NesSourceListHasOneItemPerListedPad) {
    struct Case {
        std::vector<LauncherPadInfo> pads;
        std::vector<std::string> items;
        bool placeholder;
    } cases[] = {
        {{}, {"None", "Keyboard"}, true},
        {{pad_info(0, "Pad One", "g1"), pad_info(4, "Pad Two", "g2")}, {"None", "Keyboard", "Pad One", "Pad Two"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.size());
        LauncherModel* m = build({});
        list_pads(c.pads);
        ClickUi ui;
        ui.body = [&] { vui_draw_input_source_list(m, 0); };
        ui.frame();
        for (const std::string& item : c.items) EXPECT_TRUE(ui.seen(item)) << item;
        const UiRect* none = ui.rect("(no gamepad connected)");
        // The placeholder appears exactly when no pad is listed; it is an item that cannot be
        // chosen, so the player cannot select a pad that is not there.
        ASSERT_EQ(none != nullptr, c.placeholder);
        if (none) {
            EXPECT_FALSE(none->enabled);
        }
        // Comparing the total number of rects catches extra entries that the search by name above
        // would miss.
        EXPECT_EQ(int(ui_rects().size()), int(c.items.size()) + (c.placeholder ? 1 : 0));
    }
    list_pads({});
}

TEST(ControllerPage, ChoosingAPadStoresSourceInstanceAndGuid) {
    // SDL numbers pads from 0: the first pad is a pad, not "none".
    LauncherModel* m = build({});
    list_pads({pad_info(0, "First Pad", "03000000aaaa"), pad_info(7, "Second Pad", "03000000bbbb")});
    ClickUi ui;
    // The list is drawn for player index 1, so the results are read from slot 1 of the settings
    // arrays.
    ui.body = [&] { vui_draw_input_source_list(m, 1); };
    ui.frame();
    ASSERT_TRUE(ui.click("First Pad"));
    EXPECT_EQ(m->settings.input_source[1], 2);
    // Id 0 is stored as 0 + 1, because 0 in this field stands for no pad; pad_instance below holds
    // the raw id.
    EXPECT_EQ(m->settings.pad_instance_plus1[1], 1);
    EXPECT_STREQ(m->settings.pad_guid[1], "03000000aaaa");
    EXPECT_EQ(m->pad_instance[1], 0);
    // Going back to the keyboard has to clear the stored id and GUID too, otherwise the old pad
    // would stay tied to this player.
    ASSERT_TRUE(ui.click("Keyboard"));
    EXPECT_EQ(m->settings.input_source[1], 1);
    EXPECT_EQ(m->settings.pad_instance_plus1[1], 0);
    EXPECT_STREQ(m->settings.pad_guid[1], "");
    list_pads({});
}

TEST(ControllerPage, DeadzoneSliderRangeFollowsTheValueAndClamps) {
    // A value typed into the slider is clamped to its range: 0..50 while the
    // value is at most 50, 0..100 above.
    struct Case {
        int start;
        const char* typed;
        int stored;
    } cases[] = {{70, "90", 90}, {30, "90", 50}, {50, "77", 50}, {51, "77", 77}, {70, "140", 100}};
    // The range comes from the value before typing. Starting at 30 the limit is 50, so "90" is
    // stored as 50; starting at 51 the limit is 100, so "77" is stored unchanged and "140" typed
    // at 70 becomes 100. The cases 50 and 51 sit on either side of the switch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        LauncherModel* m = build({});
        m->settings.deadzone[0] = c.start;
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_config_page(m, &ui.theme); };
        ui.frame();
        // ImGui turns a slider into a text field on Ctrl+click; the typed text is applied when
        // Enter is pressed.
        ASSERT_TRUE(ui.click("##dz", 0, 0, true));
        ui.type(c.typed);
        ui.key(ImGuiKey_Enter);
        EXPECT_EQ(m->settings.deadzone[0], c.stored);
    }
}

TEST(ControllerPage, NesPageShowsSourceSingleColumnTableAndHostShortcuts) {
    LauncherModel* m = build({});
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_config_page(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.seen("CONTROLLER - PLAYER 1"));
    EXPECT_TRUE(ui.seen("INPUT BINDINGS - PLAYER 1"));
    // Rows A and B are left out because the same letters are also drawn as key names in the cells,
    // so their count would not be 1.
    for (const char* row : {"Up", "Down", "Left", "Right", "Start", "Select"}) EXPECT_EQ(ui.count(row), 1) << row;
    // One key cell per row, SDL's names of the player's scancodes A..H.
    for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H"}) EXPECT_TRUE(ui.rect(key)) << key;
    // The three keys were found above, so each takes up at least one column; a sum of 3 means one
    // column apiece.
    EXPECT_EQ(ui.columns_of("A") + ui.columns_of("B") + ui.columns_of("H"), 3);
    EXPECT_TRUE(ui.rect("Auto Map All"));
    EXPECT_TRUE(ui.seen("HOST SHORTCUTS"));
    for (const char* s : kShortcuts) EXPECT_TRUE(ui.seen(s)) << s;
    // The setup leaves the mods table null and the zapper option 0, and these cards stay hidden as
    // a result.
    EXPECT_FALSE(ui.seen("MOUSE"));
    EXPECT_FALSE(ui.seen("MOTION"));
    EXPECT_FALSE(ui.seen("ZAPPER (LIGHT GUN)"));
    EXPECT_FALSE(ui.seen("3D CAMERA"));
    // The page wrote nothing: no binding file of a sibling console appears.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
}

// The zapper option is on and six shortcuts are set in both rounds, so the layout flag is the one
// thing that can hide those cards.
TEST(ControllerPage, LayoutFlagHidesBindingsZapperAndShortcutCards) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        PageSetup s;
        s.layout_flag = flag;
        s.zapper = 1;
        LauncherModel* m = build(s);
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_config_page(m, &ui.theme); };
        ui.frame();
        EXPECT_TRUE(ui.seen("CONTROLLER - PLAYER 1"));
        EXPECT_EQ(ui.seen("INPUT BINDINGS - PLAYER 1"), !flag);
        EXPECT_EQ(ui.seen("ZAPPER (LIGHT GUN)"), !flag);
        EXPECT_EQ(ui.seen("HOST SHORTCUTS"), !flag);
    }
}

// A mods table whose features are listed by the test.
struct FakeFeature {
    // ok is what the entry callback returns; enabled and camera are copied into the entry it
    // fills.
    int ok, enabled, camera;
};
// Global because the callbacks below are plain functions that ignore their context pointer, so
// they need another way to reach the current case's list.
std::vector<FakeFeature> g_features;
int feature_count(void*) { return int(g_features.size()); }
// Fills the entry even when it returns 0, so a page that ignored the return value would see an
// enabled camera feature in the third case and wrongly show the card.
int feature_entry(void*, int i, ModFeatureEntry* out) {
    out->enabled = g_features[size_t(i)].enabled;
    out->camera_controls = g_features[size_t(i)].camera;
    return g_features[size_t(i)].ok;
}

TEST(ControllerPage, CameraCardNeedsAnEnabledFeatureWithCameraControls) {
    struct Case {
        std::vector<FakeFeature> features;
        bool card;
    } cases[] = {
        {{}, false},
        {{{1, 0, 1}, {1, 1, 0}}, false},
        {{{0, 1, 1}}, false},
        {{{1, 1, 0}, {1, 1, 1}}, true},
    };
    ModsHook hook{};
    hook.feature_count = feature_count;
    hook.feature_entry = feature_entry;
    // One entry has to meet every condition by itself. In the second case one feature has camera
    // controls but is disabled and the other is enabled without them, so no card appears; in the
    // last case the second entry qualifies alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features.size());
        g_features = c.features;
        PageSetup s;
        s.mods = &hook;
        LauncherModel* m = build(s);
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_config_page(m, &ui.theme); };
        ui.frame();
        EXPECT_EQ(ui.seen("3D CAMERA"), c.card);
        if (!c.card) continue;
        EXPECT_TRUE(ui.seen("Toggle Voxel 3D"));
        // A keyboard cell arms the camera capture of its action.
        ASSERT_TRUE(ui.click("(unbound)", 11));
        EXPECT_TRUE(m->capture.camera_active);
        EXPECT_EQ(m->capture.camera_action, 11);
        EXPECT_TRUE(ui.seen("[ press a key... ]"));
        EXPECT_TRUE(ui.seen("Listening... (Esc cancels, Backspace unbinds)"));
    }
}

TEST(ControllerPage, DevicesOfOtherConsolesAreGreyedWhenAnotherPlayerHasThem) {
    // Player 1 holds pad "gA" through the settings; the list is drawn for player 2, who starts
    // with no source.
    LauncherModel* m = build({"n64", 0}, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        std::snprintf(s->pad_guid[0], sizeof s->pad_guid[0], "gA");
    });
    list_pads({pad_info(2, "Gamepad", "gA"), pad_info(3, "Stick", "gB")});
    ClickUi ui;
    ui.body = [&] { vui_draw_input_source_list(m, 1); };
    ui.frame();
    // "Gamepad" is shown as "Controller"; player 1 holds it.
    const UiRect* held = ui.rect("Controller");
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->enabled);
    ASSERT_TRUE(ui.rect("Stick"));
    EXPECT_TRUE(ui.rect("Stick")->enabled);
    // click() finds the greyed item and returns true, but choosing it has no effect: player 2's
    // source stays 0.
    ASSERT_TRUE(ui.click("Controller"));
    EXPECT_EQ(m->settings.input_source[1], 0);
    ASSERT_TRUE(ui.click("Stick"));
    EXPECT_EQ(m->settings.input_source[1], 2);
    EXPECT_STREQ(m->settings.pad_guid[1], "gB");
    list_pads({});
}

TEST(ControllerPage, RenameDialogNeedsANameBeforeOk) {
    LauncherModel* m = build({"snes", 0}, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        std::snprintf(s->pad_guid[0], sizeof s->pad_guid[0], "gS");
    });
    // The dialog starts from the pad's stored name, so blanking it opens the dialog with an empty
    // field and OK disabled.
    m->pad_name[0][0] = 0;
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_config_page(m, &ui.theme); };
    ui.frame();
    // Rename is enabled although this test lists no pads; the gamepad source and GUID in the
    // settings are enough.
    ASSERT_TRUE(ui.rect("Rename"));
    EXPECT_TRUE(ui.rect("Rename")->enabled);
    ASSERT_TRUE(ui.click("Rename"));
    ui.frame();
    EXPECT_TRUE(ui.seen("Display name for this controller:"));
    ASSERT_TRUE(ui.rect("OK"));
    EXPECT_FALSE(ui.rect("OK")->enabled);
    ui.key(ImGuiKey_Enter);  // an empty name: Enter does nothing
    EXPECT_TRUE(ui.seen("Display name for this controller:"));
    // Typed without clicking the field first, so the dialog must have given it the keyboard focus
    // when it opened.
    ui.type("Mine");
    EXPECT_TRUE(ui.rect("OK")->enabled);
    ASSERT_TRUE(ui.click("OK"));
    EXPECT_FALSE(ui.seen("Display name for this controller:"));
    // Without a gamepad the profile buttons are there but do nothing.
    m->settings.input_source[0] = 1;
    ui.frame();
    ASSERT_TRUE(ui.rect("Rename"));
    EXPECT_FALSE(ui.rect("Rename")->enabled);
}

TEST(ControllerPage, GyroMeterNamesThePadAndClampsTheOutput) {
    struct Case {
        const char* name;
        bool listed;
        int gyro_valid;
        float sample;
        const char* line;
        const char* output;
    } cases[] = {
        {"no pad", false, 0, 0, "No gyro controller detected", "Output +0 / 1536   Sensor +0.00 rad/s"},
        {"no sensor", true, 0, 3, "Selected controller has no gyro sensor", "Output +0 / 1536   Sensor +0.00 rad/s"},
        {"in range", true, 1, -2, "Gyro Pad", "Output +256 / 1536   Sensor -2.00 rad/s"},
        {"beyond the end", true, 1, 100, "Gyro Pad", "Output -1536 / 1536   Sensor +100.00 rad/s"},
    };
    // At sensitivity 1 the output is the sample times -128: -2 rad/s gives +256, and 100 would
    // give -12800, which is held at -1536. Without a valid sensor the sample is ignored, so the
    // second case reads 0.00 although the pad reports 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up by hand because motion support must be in the descriptor before the model is
        // initialised, and PageSetup has no field for it.
        static ConsoleDescriptor d;
        static LauncherSettings s;
        static LauncherModel m;
        d = ConsoleDescriptor{};
        vui_fill_console_descriptor("nes", &d);
        d.motion_supported = 1;
        s = LauncherSettings{};
        s.input_source[0] = 2;
        s.gyro_sensitivity = 1.0f;
        std::snprintf(s.pad_guid[0], sizeof s.pad_guid[0], "gG");
        vui_model_init(&m, &s, &d, nullptr);
        // The GUID equals the one in the settings, which ties this pad to player 1; the recorded
        // id is not set by the test.
        LauncherPadInfo pad = pad_info(0, "Gyro Pad", "gG");
        pad.gyro_valid = c.gyro_valid;
        pad.gyro_sample = c.sample;
        list_pads(c.listed ? std::vector<LauncherPadInfo>{pad} : std::vector<LauncherPadInfo>{});
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_config_page(&m, &ui.theme); };
        ui.frame();
        EXPECT_TRUE(ui.seen("MOTION"));
        EXPECT_TRUE(ui.seen(c.line));
        EXPECT_TRUE(ui.seen(c.output));
    }
    list_pads({});
}

TEST(ControllerPage, DiscConsoleListsThePlayersUnpluggedPadAsDisconnected) {
    LauncherModel* m = build({"psx", 0}, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        std::snprintf(s->pad_guid[0], sizeof s->pad_guid[0], "gOld");
    });
    // The unplugged pad is not in the list, so its label has to come from the name kept in the
    // model.
    std::snprintf(m->pad_name[0], 64, "Old Pad");
    list_pads({pad_info(3, "New Pad", "gNew")});
    ClickUi ui;
    ui.body = [&] { vui_draw_input_source_list(m, 0); };
    ui.frame();
    EXPECT_TRUE(ui.rect("Old Pad (disconnected)"));
    EXPECT_TRUE(ui.rect("New Pad"));
    // The placeholder is for an empty list; here one other pad is plugged in.
    EXPECT_FALSE(ui.rect("(no gamepad connected)"));
    // Choosing the unplugged pad keeps it without an instance id.
    ASSERT_TRUE(ui.click("Old Pad (disconnected)"));
    EXPECT_EQ(m->pad_instance[0], -1);
    EXPECT_EQ(m->settings.pad_instance_plus1[0], 0);
    list_pads({});
}

// ---------------------------------------------------------------------------

SDL_Event key_down(SDL_Scancode sc, SDL_Keycode sym) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    return e;
}

TEST(BindingTables, AutoMapArmsEachRowInTurnAndStopsAfterTheLast) {
    LauncherModel* m = build({});
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    ASSERT_TRUE(ui.click("Auto Map All"));
    ui.frame();
    EXPECT_TRUE(ui.seen("Auto Map 1/8 - press Up"));
    ASSERT_TRUE(m->capture.active);
    EXPECT_EQ(m->capture.row, 0);
    EXPECT_TRUE(ui.rect("Cancel Auto Map"));
    EXPECT_FALSE(ui.rect("Auto Map All"));

    // Row by row: a key binds the row; Escape (taken by the capture) skips
    // only the current row.
    SDL_Scancode keys[8] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                            SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I};
    // Row names in the order the sequence visits them, which is also the row index into
    // player_keys.
    const char* names[8] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
    // Each pass handles one row: the event ends the current capture, and the frame after it arms
    // the next row. Without that frame the next pass would find no active capture.
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(m->capture.active);
        ASSERT_EQ(m->capture.row, row);
        EXPECT_TRUE(ui.seen("Auto Map " + std::to_string(row + 1) + "/8 - press " + names[row]));
        // Row 3 gets Escape and is skipped, so it keeps its default A + 3, which is D; the
        // sequence then carries on with row 4.
        SDL_Event e = row == 3 ? key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE) : key_down(keys[row], 0);
        EXPECT_TRUE(vui_capture_binding_event(m, &e));
        ui.frame();
    }
    EXPECT_EQ(vui_auto_map_step, -1);
    EXPECT_FALSE(m->capture.active);
    // One more frame, because the button changes back from "Cancel Auto Map" once the sequence is
    // over.
    ui.frame();
    EXPECT_TRUE(ui.rect("Auto Map All"));
    EXPECT_FALSE(ui.seen_containing("Auto Map 9"));
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(m->settings.player_keys[0][row], row == 3 ? SDL_SCANCODE_A + 3 : int(keys[row])) << row;
}

TEST(BindingTables, CancelAndEscapeBetweenRowsEndTheSequence) {
    LauncherModel* m = build({});
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    ASSERT_TRUE(ui.click("Auto Map All"));
    ui.frame();
    ASSERT_TRUE(ui.click("Cancel Auto Map"));
    EXPECT_EQ(vui_auto_map_step, -1);
    EXPECT_EQ(vui_auto_map_player, -1);

    // Escape while no row is armed (here: the armed row was cancelled
    // outside the sequence) ends it.
    ASSERT_TRUE(ui.click("Auto Map All"));
    // Disarms the row but leaves the sequence running. The step is then set to 3 by hand, giving
    // the state in which Escape reaches the table and not the capture.
    vui_cancel_binding_capture(m);
    vui_auto_map_step = 3;
    // Escape goes through ImGui's input here, not through vui_capture_binding_event, because no
    // capture is armed to take it.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    ui.frame();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    EXPECT_EQ(vui_auto_map_step, -1);
    EXPECT_FALSE(m->capture.active);
}

TEST(BindingTables, AutoMapPausesWhileThePageShowsAnotherPlayer) {
    LauncherModel* m = build({});
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    ASSERT_TRUE(ui.click("Auto Map All"));
    // Drops the armed row while the step stays set, so the next draw would normally arm it again.
    // With player 2 on the page it must not, or a key would be captured for a player who is not
    // shown.
    vui_cancel_binding_capture(m);
    m->config_player = 1;
    ui.frames(2);
    EXPECT_FALSE(m->capture.active);
    EXPECT_FALSE(ui.seen_containing("Auto Map 1/8"));
    m->config_player = 0;
    // The sequence remembered its player, so showing player 1 again arms the waiting row without
    // another click.
    ui.frame();
    EXPECT_TRUE(m->capture.active);
}

TEST(BindingTables, GamepadPlayerSeesControllerCellsAndCapturesShowNextFrame) {
    LauncherModel* m = build({}, [](LauncherSettings* s) {
        s->input_source[0] = 2;
        s->player_pads[0][0] = 12;            // d-pad up button + 1
        s->player_pads[0][4] = 1;             // a
        s->player_pads[0][5] = 101;           // left stick x, positive
        s->player_pads[0][6] = 1000 + 0x3;    // a + b held together
    });
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.rect("dpup"));
    EXPECT_TRUE(ui.rect("a"));
    EXPECT_TRUE(ui.rect("leftx+"));
    EXPECT_TRUE(ui.rect("a + b"));
    EXPECT_FALSE(ui.rect("A")) << "no keyboard cells for a gamepad player";
    ASSERT_TRUE(ui.click("a"));
    EXPECT_TRUE(m->capture.active);
    EXPECT_TRUE(m->capture.pad_column);
    EXPECT_EQ(m->capture.row, 4);
    EXPECT_TRUE(ui.rect("[ press a button... ]"));
    // Stored for the row the capture is armed for, row 4, so it comes before the cancel. Code 2 is
    // button index 1, "b", and replaces the earlier "a".
    vui_store_captured_pad(m, 2);  // the capture's result: button b
    vui_cancel_binding_capture(m);
    ui.frame();
    EXPECT_EQ(ui.count("b"), 1);
    // Matches the whole label: the cell "a + b" in row 6 is still on the page.
    EXPECT_FALSE(ui.rect("a"));
}

TEST(BindingTables, ResetToDefaultsRestoresThePlayersRows) {
    LauncherModel* m = build({});
    // Both the key and the pad code of row 2 are changed, because the reset must restore both: the
    // key to its default C and the pad code to 0, unbound.
    m->settings.player_keys[0][2] = SDL_SCANCODE_Z;
    m->settings.player_pads[0][2] = 9;
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.rect("Z"));
    ASSERT_TRUE(ui.click("Reset to Defaults"));
    EXPECT_EQ(m->settings.player_keys[0][2], SDL_SCANCODE_C);
    EXPECT_EQ(m->settings.player_pads[0][2], 0);
}

// Grid profiles and the disc console's fixed tables keep their columns
// while they fit and list the same order in fewer columns when they do not;
// other profiles fit as many columns as the width takes. `columns` counts
// button columns: the disc console's keyboard cells hold two buttons.
TEST(BindingTables, GridProfilesKeepTheirColumnsWhileTheyFitOthersFitTheWidth) {
    struct Case {
        const char* console;
        float width;
        int columns;
    } cases[] = {{"snes", 2400, 3}, {"snes", 300, 1}, {"nes", 2400, 4}, {"nes", 300, 1},
                 {"nes", 600, 2},   {"psx", 2400, 6}, {"psx", 600, 2}};
    // The width picks the column count from the profile: "snes" drops from its three columns to
    // one at 300, while "nes" gives four, two and one at 2400, 600 and 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.console) + " " + std::to_string(int(c.width)));
        PageSetup s;
        s.console = c.console;
        s.bindings_in_settings = 0;
        LauncherModel* m = build(s);
        ClickUi ui;
        ui.content_width(c.width);
        ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
        ui.frames(2);
        // The named buttons are not binding cells, so they are left out; their positions would
        // otherwise count as further columns.
        EXPECT_EQ(ui.columns_except({"Auto Map All", "Reset to Defaults", "Map All Bindings", "Save Profile"}),
                  c.columns);
        // Nothing is drawn past the width the table was given once one
        // column fits it.
        if (c.width >= 600)
            for (const UiRect& r : ui_rects()) EXPECT_LE(r.x1, c.width + 40) << r.label;
    }
}

TEST(BindingTables, NarrowTablesKeepTheOrderDownTheColumns) {
    struct Case {
        int k, columns, count, cell;
    } cases[] = {
        {0, 3, 24, 0},  {1, 3, 24, 8},  {2, 3, 24, 16}, {3, 3, 24, 1},  {23, 3, 24, 23},  // 8 rows of 3
        {1, 2, 24, 12}, {2, 2, 24, 1},  {5, 1, 24, 5},                                    // 12 of 2, 24 of 1
        {1, 2, 5, 3},   {4, 2, 5, 2},   {5, 2, 5, -1},  {6, 2, 5, -1},                    // an uneven last row
        {-1, 3, 24, -1}, {0, 0, 24, -1}, {0, 3, 0, -1},
    };
    // Maps the k-th cell drawn, left to right, to an entry listed down the columns. With rows =
    // count / columns rounded up, the entry is column * rows + row. For 5 entries in 2 columns
    // there are 3 rows: k = 1 is row 0, column 1, entry 3; k = 5 would be entry 5, past the end,
    // so -1. A negative k, zero columns or a zero count give -1 too.
    for (const Case& c : cases)
        EXPECT_EQ(vui_column_major_cell(c.k, c.columns, c.count), c.cell)
            << c.k << " of " << c.count << " in " << c.columns;
}

TEST(BindingTables, GridListsRowsColumnByColumn) {
    PageSetup s;
    s.console = "snes";
    s.bindings_in_settings = 0;
    LauncherModel* m = build(s);
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    // 3 columns x 4 rows: the first table row holds rows 0, 4 and 8.
    std::vector<std::string> names;  // row names, in the muted colour
    // ui_probed() holds the drawn texts in order. Row names are told apart from the key cells by
    // their muted colour, so changing that colour in the table would break this filter.
    for (const UiSeen& t : ui_probed())
        if (t.colour == ui.theme.text_muted) names.push_back(t.text);
    // Ends the test before the three lookups below could read past the end of a short list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Up");
    EXPECT_EQ(names[1], "A");
    EXPECT_EQ(names[2], "L");
}

TEST(BindingTables, DiscConsoleKeyTableMarksDuplicatesAndNamesTheOtherRow) {
    PageSetup s;
    s.console = "psx";
    s.bindings_in_settings = 0;
    LauncherModel* m = build(s);
    ClickUi ui;
    // The labels are written inside the body, so they are in place before every draw. K0 to K23
    // are all different, which leaves the two "X" cells as the sole duplicates.
    ui.body = [&] {
        for (int r = 0; r < 24; ++r) {
            std::snprintf(m->key_labels[0][r], 32, "K%d", r);
            m->key_alt_labels[0][r][0] = 0;
        }
        std::snprintf(m->key_labels[0][6], 32, "X");   // Cross
        std::snprintf(m->key_labels[0][5], 32, "X");   // Circle
        vui_draw_binding_tables(m, &ui.theme);
    };
    ui.frame();
    EXPECT_TRUE(ui.seen("KEYBOARD BINDINGS - PLAYER 1"));
    EXPECT_EQ(ui.columns_of("X"), 1) << "Circle and Cross sit in the same table column";
    // Index 1 asks for the second "X", so both duplicates must have a cell of their own.
    ASSERT_TRUE(ui.rect("X", 1));
    EXPECT_EQ(ui.colour_of("X"), ui.theme.warn);
    // A null colour means the cell is drawn without a colour of its own, which is how a binding
    // with no duplicate looks.
    EXPECT_EQ(ui.colour_of("K0"), nullptr);
    EXPECT_EQ(ui.count("-"), 24) << "unbound alternates read -";
    // The tooltip appears in the frame drawn after the mouse has moved over the cell.
    ui.hover("X", 0);
    ui.frame();
    // Either name is accepted, so the check does not depend on which of the two cells is drawn
    // first.
    bool named = ui.seen_containing("Also bound to: Circle") || ui.seen_containing("Also bound to: Cross");
    EXPECT_TRUE(named);
}

TEST(BindingTables, DiscConsolePadCellWaitsForTheHeldButtonsRelease) {
    ASSERT_TRUE(pads_sdl_up());
    VirtualPad pad;
    ASSERT_TRUE(pad.attach("Held Pad"));
    // Reads the real SDL pad list, unlike list_pads, because holding and releasing a button needs
    // a device that SDL can report on.
    vui_launcher_pad_count = vui_launcher_pads_refresh(vui_launcher_pads, 8, 0);
    ASSERT_GE(vui_launcher_pad_count, 1);
    PageSetup s;
    s.console = "psx";
    s.bindings_in_settings = 0;
    LauncherModel* m = build(s);
    vui_set_player_input_source(m, 0, 2, pad.id, "Held Pad", vui_launcher_pads[0].guid);
    // Held before the cell is clicked: a capture armed now must not take this button as the new
    // binding, so it starts in wait_release.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    // SDL reports the changed button state after an update, so one follows each press and release.
    SDL_GameControllerUpdate();
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.seen("GAMEPAD BINDINGS - PLAYER 1"));
    ASSERT_TRUE(ui.click("(unbound)", 0));
    EXPECT_TRUE(m->capture.wait_release);
    EXPECT_TRUE(ui.seen("[ release button... ]"));
    EXPECT_TRUE(ui.seen_containing("Release Button (Esc cancels, Backspace unbinds)"));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    SDL_GameControllerUpdate();
    // The poll sees that nothing is held any more and ends the waiting phase; the next frame then
    // shows the normal prompt.
    vui_capture_poll(m);
    ui.frame();
    EXPECT_TRUE(ui.seen("[ press a button... ]"));
    vui_cancel_binding_capture(m);
    // The launcher's handles are closed while the virtual pad still exists, and the pad is removed
    // afterwards. The count is then zeroed so that later tests start without pads.
    vui_launcher_pads_close();
    pad.detach();
    vui_launcher_pad_count = 0;
}

TEST(BindingTables, AutoMapWaitsForTheFirstPadsRelease) {
    // SDL's first pad has instance id 0; it must still hold the sequence.
    ASSERT_TRUE(pads_sdl_up());
    VirtualPad pad;
    ASSERT_TRUE(pad.attach("Auto Pad"));
    vui_launcher_pad_count = vui_launcher_pads_refresh(vui_launcher_pads, 8, 0);
    LauncherModel* m = build({});
    vui_set_player_input_source(m, 0, 2, pad.id, "Auto Pad", vui_launcher_pads[0].guid);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    SDL_GameControllerUpdate();
    ClickUi ui;
    ui.body = [&] { vui_draw_binding_tables(m, &ui.theme); };
    ui.frame();
    ASSERT_TRUE(ui.click("Auto Map All"));
    // The button is still down, so the sequence has started but keeps row 0 unarmed. This differs
    // from clicking a single cell on the disc console, which arms at once and waits inside the
    // capture.
    ui.frames(2);
    EXPECT_FALSE(m->capture.active);
    EXPECT_TRUE(ui.seen("Auto Map - release the controller to continue"));
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    SDL_GameControllerUpdate();
    // This draw notices the release and arms row 0 for the controller column.
    ui.frame();
    EXPECT_TRUE(m->capture.active);
    EXPECT_TRUE(m->capture.pad_column);
    // The prompt for the row is checked one frame after the frame that armed it.
    ui.frame();
    EXPECT_TRUE(ui.seen("Auto Map 1/8 - press Up on the controller"));
    vui_cancel_binding_capture(m);
    // Cancelling the capture does not end the sequence, so the global step is cleared by hand;
    // otherwise the next table drawn for this player would arm a row again.
    vui_auto_map_step = -1;
    vui_launcher_pads_close();
    pad.detach();
    vui_launcher_pad_count = 0;
}

}  // namespace

}  // namespace controller_page_test
