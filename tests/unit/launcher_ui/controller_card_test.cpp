// The dashboard's controller card, HOTKEYS and the Assist Tools page drawn
// headless: tabs, the pad picture box, the connection state, the shortcut
// tables of page 5 and of the controller page.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "controller_pages.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/pad_registry.h"
#include "model.h"
#include "tests/support/fake_netplay_provider.h"
#include "ui_clicks.h"

namespace {

// The order matters: an entry's index is its shortcut row, so row 2 in the capture checks and in
// settings.shortcut_keys[2] is "Fast-forward (hold)".
const char* const kShortcuts[6] = {"Disk (show / swap side)", "Menu", "Fast-forward (hold)",
                                   "Screenshot", "Fullscreen", "Save state"};

// Returns a pointer to one static model, so a second call reuses the storage of the first and the
// earlier pointer then sees the new setup. The statics also keep the descriptor and settings alive
// for as long as the model refers to them. Player 1 starts on the keyboard (source 1); the other
// players keep source 0, which the card reads as not assigned.
LauncherModel* build(const char* console = "nes", int players = 2, void (*tweak)(ConsoleDescriptor*) = nullptr) {
    static ConsoleDescriptor d;
    static LauncherSettings s;
    static LauncherModel m;
    d = ConsoleDescriptor{};
    vui_fill_console_descriptor(console, &d);
    d.player_count = players;
    d.bindings_in_settings = 1;
    d.shortcut_names = kShortcuts;
    d.shortcut_count = 6;
    // Runs before vui_model_init, so the model is initialised from the changed descriptor. It is a
    // plain function pointer, so a lambda passed here cannot capture.
    if (tweak) tweak(&d);
    s = LauncherSettings{};
    s.input_source[0] = 1;
    vui_model_init(&m, &s, &d, nullptr);
    // The shown tab is a global outside the model, so without this a tab clicked in one test would
    // still be selected in the next.
    vui_dashboard_player_tab = 0;
    return &m;
}

// Replaces the launcher's global pad list without asking SDL. An empty vector just sets the count
// to 0 and leaves the old entries in place. The list outlives the test, so tests that fill it end
// with list_pads({}).
void list_pads(std::vector<LauncherPadInfo> pads) {
    vui_launcher_pad_count = int(pads.size());
    for (size_t i = 0; i < pads.size(); ++i) vui_launcher_pads[i] = pads[i];
}

// Fields not set here stay zero. The name is derived from the id, while the GUID is free, so two
// pads can share a GUID and still differ by id.
LauncherPadInfo pad_info(int id, const char* guid) {
    LauncherPadInfo p{};
    p.instance_id = id;
    std::snprintf(p.name, sizeof p.name, "Pad %d", id);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

TEST(ControllerCard, TabsFollowThePortCountAndClicksMoveTheShownPlayer) {
    struct Case {
        int ports;
        int tabs;
    } cases[] = {{1, 0}, {2, 2}, {4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports);
        LauncherModel* m = build("nes", c.ports);
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
        ui.frame();
        int tabs = 0;
        // Adds one for each label that has a clickable rect. Labels up to 8 are tried, beyond the
        // largest case of 4 ports, so surplus tabs would be counted too.
        for (int i = 1; i <= 8; ++i) tabs += ui.rect("PLAYER " + std::to_string(i)) != nullptr;
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_TRUE(ui.seen("PLAYER 1"));
        // With a single port there is no tab to click, although the text "PLAYER 1" is still
        // drawn.
        if (c.tabs < 2) continue;
        ASSERT_TRUE(ui.click("PLAYER 2"));
        // The tab index counts from 0, so "PLAYER 2" is index 1.
        EXPECT_EQ(vui_dashboard_player_tab, 1);
        EXPECT_EQ(ui.colour_of("PLAYER 2"), ui.theme.on_accent);
        // Player 2 has no source: its tab and state read muted.
        EXPECT_EQ(ui.colour_of("PLAYER 1"), ui.theme.text);
        EXPECT_TRUE(ui.seen("not assigned"));
    }
}

// The draw itself writes the corrected index back to the global. It goes to 0 and not to the
// nearest valid tab: with 2 ports, 5 becomes 0 rather than 1, and -3 becomes 0 as well.
TEST(ControllerCard, ATabBeyondThePortCountFallsBackToPlayerOne) {
    LauncherModel* m = build("nes", 2);
    vui_dashboard_player_tab = 5;
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
    ui.frame();
    EXPECT_EQ(vui_dashboard_player_tab, 0);
    vui_dashboard_player_tab = -3;
    ui.frame();
    EXPECT_EQ(vui_dashboard_player_tab, 0);
}

// With netplay on, the first card names the local player's seat: the settled
// match's, else the lobby member named as the local player (its seat, or its
// place when it has none), else seat 1; other cards keep their number.
TEST(ControllerCard, NetplayTitleNamesTheLocalSeat) {
    // Seats count from 0 while titles count from 1: Ann's seat 2 reads "PLAYER 3". Bob's -1 means
    // he has no seat, so his place in the member list decides.
    NetplayMember ann{}, bob{};
    ann.seat = 2;
    std::snprintf(ann.name, sizeof ann.name, "Ann");
    bob.seat = -1;
    std::snprintf(bob.name, sizeof bob.name, "Bob");
    struct Case {
        const char* what;
        bool netplay_on, provider;
        // -2 and -1 differ: -1 is a settled match that gives no seat, and the title then falls
        // back to the lobby member.
        int settled_seat;  // -2: no settled match
        const char* name;
        const char* default_name;
        int tab;
        const char* title;
    } cases[] = {
        {"netplay off", false, true, 2, "Ann", "", 0, "PLAYER 1"},
        {"no provider", true, false, -2, "Ann", "", 0, "PLAYER 1 / NETPLAY"},
        {"settled match", true, true, 4, "Ann", "", 0, "PLAYER 5 / NETPLAY"},
        {"settled, no seat", true, true, -1, "Ann", "", 0, "PLAYER 3 / NETPLAY"},
        {"member's seat", true, true, -2, "Ann", "", 0, "PLAYER 3 / NETPLAY"},
        {"member's place", true, true, -2, "Bob", "", 0, "PLAYER 2 / NETPLAY"},
        {"provider's default name", true, true, -2, "", "Bob", 0, "PLAYER 2 / NETPLAY"},
        {"no such member", true, true, -2, "Cy", "", 0, "PLAYER 1 / NETPLAY"},
        {"second card", true, true, 4, "Ann", "", 1, "PLAYER 2"},
    };
    // The settled seat wins over the lobby: seat 4 gives "PLAYER 5" although Ann sits in seat 2,
    // and it is not limited by the two ports. With tab 1 the same match leaves the title at plain
    // "PLAYER 2", because the seat belongs to the first card.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherModel* m = build("nes", 2);
        // Static because the static model is given a pointer to its table; the assignment below
        // clears what the previous case left.
        static FakeNetplay f;
        f = FakeNetplay{};
        fake_netplay_init(&f);
        // The order is part of the test: Bob is at index 1, which is where "PLAYER 2" comes from
        // when he has no seat.
        f.members = {ann, bob};
        f.default_name = c.default_name;
        f.settled.settled = c.settled_seat == -2 ? 0 : 1;
        f.settled.seat = c.settled_seat;
        m->netplay_on = c.netplay_on;
        // A null table with netplay switched on is a valid state: the card still adds the netplay
        // suffix and uses seat 1.
        m->netplay = c.provider ? &f.table : nullptr;
        // An empty name makes the card look for the provider's default name among the members
        // instead.
        std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s", c.name);
        vui_dashboard_player_tab = c.tab;
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
        ui.frame();
        EXPECT_TRUE(ui.seen(c.title));
        // The model is shared between tests, so the fake provider is unhooked before the next case
        // or test draws with it.
        m->netplay = nullptr;
    }
}

TEST(ControllerCard, PadPictureFitsTheBoxAndAMissingOneLeavesItEmpty) {
    struct Case {
        LauncherTexture tex;
        float w, h;
    } cases[] = {
        {{0, 240, 156}, 0, 0},       // no GL texture
        {{7, 0, 156}, 0, 0},         // no width
        {{7, 240, 156}, 120, 78},    // the NES picture: exactly the box
        {{7, 100, 100}, 78, 78},     // square: height bound
        {{7, 600, 100}, 120, 20},    // wide: width bound
    };
    // The picture is scaled by the smaller of 120 / width and 78 / height. For 100 x 100 that is
    // min(1.2, 0.78), giving 78 x 78; for 600 x 100 it is min(0.2, 0.78), giving 120 x 20. A zero
    // texture or zero width gives size 0 x 0.
    for (const Case& c : cases) {
        ImVec2 s = vui_pad_picture_size(&c.tex);
        EXPECT_FLOAT_EQ(s.x, c.w);
        EXPECT_FLOAT_EQ(s.y, c.h);
    }
    // No picture loaded: the combo sits under an empty 120 x 78 box.
    LauncherModel* m = build("nes", 1);
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
    ui.frames(2);
    const UiRect* combo = ui.rect("##src");
    const UiRect* configure = ui.rect("Configure");
    // Stops the test here if either rect is absent, since the checks below dereference both
    // pointers.
    ASSERT_TRUE(combo && configure);
    // The lower bound shows that the empty box still takes its height; the upper bound shows that
    // the combo follows directly below it and not further down the card.
    EXPECT_GE(combo->y0, 78 + 6);
    EXPECT_LT(combo->y0, 78 + 6 + 60);
    EXPECT_GT(configure->y0, combo->y1);
}

TEST(ControllerCard, ConnectedOnlyWithKeyboardOrAPluggedInPad) {
    struct Case {
        const char* name;
        int source;
        const char* guid;
        int instance;  // the player's recorded pad id, -1 none
        std::vector<LauncherPadInfo> pads;
        const char* state;
        int instance_after;
    } cases[] = {
        {"none", 0, "", -1, {}, "not assigned", -1},
        {"keyboard", 1, "", -1, {}, "connected", -1},
        {"pad plugged in", 2, "gA", 0, {pad_info(0, "gA")}, "connected", 0},
        {"pad unplugged", 2, "gA", 0, {pad_info(3, "gB")}, "disconnected", 0},
        {"pad replugged with a new id", 2, "gA", 0, {pad_info(5, "gA")}, "connected", 5},
        {"pad found by GUID at start", 2, "gA", -1, {pad_info(2, "gB"), pad_info(4, "gA")}, "connected", 4},
    };
    // The recorded id is tried together with the GUID. With id 0 recorded, a listed "gA" under id
    // 5 moves the player to 5, while a list holding just "gB" leaves 0 recorded and the state
    // disconnected. An unplugged pad therefore keeps its last id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build("nes", 1);
        m->settings.input_source[0] = c.source;
        std::snprintf(m->settings.pad_guid[0], 40, "%s", c.guid);
        m->pad_instance[0] = c.instance;
        // The settings hold the id plus one, so that 0 can mean no pad while SDL's id 0 is stored
        // as 1. Both records must agree before the draw, and the checks below expect them to move
        // together.
        m->settings.pad_instance_plus1[0] = c.instance + 1;
        list_pads(c.pads);
        ClickUi ui;
        ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
        ui.frame();
        EXPECT_TRUE(ui.seen(c.state));
        bool on = std::strcmp(c.state, "connected") == 0;
        EXPECT_EQ(ui.colour_of(c.state), on ? ui.theme.ok : ui.theme.text_muted);
        EXPECT_EQ(m->pad_instance[0], c.instance_after);
        EXPECT_EQ(m->settings.pad_instance_plus1[0], c.instance_after + 1);
    }
    list_pads({});
}

// Matching by GUID alone would hand pad 1 to both players. Player 2 therefore keeps the stale id 2
// and counts as disconnected until a second pad with the same GUID appears.
TEST(ControllerCard, TwoPlayersWithTheSameModelKeepTheirOwnPads) {
    // Two pads of one model share a GUID: a player whose pad is still
    // plugged in keeps it, and the other player is not handed that pad.
    LauncherModel* m = build("nes", 2);
    for (int p = 0; p < 2; ++p) {
        m->settings.input_source[p] = 2;
        std::snprintf(m->settings.pad_guid[p], 40, "same");
    }
    m->pad_instance[0] = 1;
    m->pad_instance[1] = 2;
    list_pads({pad_info(1, "same")});
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
    // Drawing the card is what reassigns pads to players, so the ids are checked after a frame.
    ui.frame();
    EXPECT_EQ(m->pad_instance[0], 1);
    EXPECT_EQ(m->pad_instance[1], 2);
    EXPECT_FALSE(vui_player_is_connected(m, 1));
    // Id 1 is taken by player 1, so id 6 is the free match and player 2 moves from 2 to 6.
    list_pads({pad_info(1, "same"), pad_info(6, "same")});
    ui.frame();
    EXPECT_EQ(m->pad_instance[1], 6);
    list_pads({});
}

// Configure takes its player from the selected tab, so the tab is clicked first; config_player
// counts from 0 and ends at 1.
TEST(ControllerCard, ConfigureOpensTheControllerPageForTheShownPlayer) {
    LauncherModel* m = build("nes", 2);
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
    ui.frame();
    ASSERT_TRUE(ui.click("PLAYER 2"));
    ASSERT_TRUE(ui.click("Configure"));
    EXPECT_EQ(m->page, VUI_PAGE_CONTROLLER);
    EXPECT_EQ(m->config_player, 1);
}

TEST(ControllerCard, KeyboardPlayerCannotPickAnalog) {
    // The descriptor changes let the card offer controller types that depend on the source. Player
    // 1 is on the keyboard from build(), so "Analog" is drawn but disabled while "D-Pad" stays
    // enabled.
    LauncherModel* m = build("psx", 2, [](ConsoleDescriptor* d) {
        d->controller_types = 1;
        d->controller_type_by_source = 1;
    });
    ClickUi ui;
    ui.body = [&] { vui_draw_controller_card(m, &ui.theme); };
    ui.frame();
    const UiRect* analog = ui.rect("Analog");
    ASSERT_TRUE(analog);
    EXPECT_FALSE(analog->enabled);
    ASSERT_TRUE(ui.rect("D-Pad"));
    EXPECT_TRUE(ui.rect("D-Pad")->enabled);
}

// ---------------------------------------------------------------------------

TEST(AssistTools, HotkeysColumnsFollowTheCardWidth) {
    LauncherModel* m = build("snes");
    struct Case {
        float width;
        int columns;
    } cases[] = {{559, 1}, {560, 2}, {839, 2}, {840, 3}, {2000, 3}, {100, 1}};
    // A column needs 280 of width: 559 gives one, 560 two, 839 still two and 840 three. The count
    // is held between 1 and 3, so 2000 gives three and 100 still gives one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ClickUi ui;
        ui.content_width(c.width);
        ui.body = [&] { vui_draw_hotkeys_section(m, &ui.theme); };
        ui.frames(2);
        EXPECT_EQ(ui.columns_except({}), c.columns);
    }
}

TEST(AssistTools, HotkeysListTheVisibleMaskAndCaptureOnClick) {
    LauncherModel* m = build("snes");
    m->solar_sensor = 1;
    uint32_t mask = vui_hotkeys_visible_mask(m);
    // The two groups do not overlap and together fill the low 16 bits, so 16 hotkeys are visible.
    EXPECT_EQ(mask, 0xC7FFu | 0x3800u);
    ClickUi ui;
    ui.body = [&] { vui_draw_hotkeys_section(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.seen("Solar level up"));
    EXPECT_TRUE(ui.seen("Resume live solar"));
    EXPECT_TRUE(ui.seen("Save states menu"));
    EXPECT_FALSE(ui.seen("Open launcher"));
    int buttons = int(ui_rects().size());
    // One button per set bit; a hotkey drawn twice, or one drawn outside the mask, would break the
    // equality.
    EXPECT_EQ(buttons, __builtin_popcount(mask));
    // The first button drawn belongs to hotkey 0, which is why the capture index below is 0.
    ASSERT_TRUE(ui.click(ui_rects()[0].label));
    EXPECT_TRUE(m->capture.hotkey_active);
    EXPECT_EQ(m->capture.hotkey_index, 0);
    EXPECT_TRUE(ui.seen("[ press... ]"));
}

TEST(AssistTools, PageFiveShowsTheShortcutTableAndCapturesAKey) {
    LauncherModel* m = build("nes");
    ClickUi ui;
    ui.body = [&] { vui_draw_assist_tools_page(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.seen("ASSIST TOOLS / CHEATS"));
    EXPECT_TRUE(ui.seen("HOST SHORTCUTS"));
    EXPECT_TRUE(ui.seen("Press a controller button or chord."));
    for (const char* s : kShortcuts) EXPECT_TRUE(ui.seen(s)) << s;
    EXPECT_TRUE(ui.rect("Reset Host Shortcuts"));
    // Keyboard and controller cells: six of each, all unbound.
    EXPECT_EQ(ui.count("(unbound)"), 12);
    // Cells are drawn row by row, keyboard before controller. Unbound cells 0 and 1 are row 0, 2
    // and 3 are row 1, so index 4 is the keyboard cell of row 2.
    ASSERT_TRUE(ui.click("(unbound)", 4));
    ASSERT_TRUE(m->capture.active);
    EXPECT_TRUE(m->capture.shortcut_target);
    EXPECT_EQ(m->capture.row, 2);
    EXPECT_FALSE(m->capture.pad_column);
    EXPECT_TRUE(ui.seen("[ press a key... ]"));
    EXPECT_TRUE(ui.seen("Listening... (Esc cancels, Backspace unbinds)"));
    SDL_Event e;
    // SDL_Event is a union, so it is cleared whole before the key fields are filled in.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F7;
    // The event goes straight to the capture code, which returns true when it has used the key;
    // the frame after it redraws the cell with the new label.
    EXPECT_TRUE(vui_capture_binding_event(m, &e));
    ui.frame();
    EXPECT_EQ(m->settings.shortcut_keys[2], int(SDL_SCANCODE_F7));
    EXPECT_TRUE(ui.rect("F7"));
    ASSERT_TRUE(ui.click("Reset Host Shortcuts"));
    EXPECT_EQ(m->settings.shortcut_keys[2], 0);
}

TEST(AssistTools, ControllerColumnOnTheDiscConsoleNeedsPlayerOnesPad) {
    struct Case {
        const char* name;
        int source;
        const char* guid;
        int instance;
        std::vector<LauncherPadInfo> pads;
        bool pad_column;
        const char* note;
    } cases[] = {
        {"keyboard", 1, "", -1, {pad_info(0, "gA")}, false,
         "Controller shortcuts hidden: set Player 1's input source to a gamepad."},
        {"pad unplugged", 2, "gA", 3, {pad_info(0, "gB")}, false,
         "Controller shortcuts hidden: Player 1's gamepad is not connected."},
        {"first pad, id 0", 2, "", 0, {pad_info(0, "gB")}, true, nullptr},
        {"pad by GUID", 2, "gA", -1, {pad_info(4, "gA")}, true, nullptr},
    };
    // A listed pad is not enough: the keyboard case has one and still hides the column. Id 0 with
    // an empty GUID counts as a pad, and an unset id (-1) is resolved through the GUID.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel* m = build("psx");
        m->settings.input_source[0] = c.source;
        std::snprintf(m->settings.pad_guid[0], 40, "%s", c.guid);
        m->pad_instance[0] = c.instance;
        list_pads(c.pads);
        EXPECT_EQ(vui_shortcuts_show_pad_column(m), c.pad_column);
        ClickUi ui;
        ui.body = [&] { vui_draw_assist_shortcut_table(m, &ui.theme, "assist_binds", 0, true); };
        ui.frame();
        // Six rows with two cells make 12; without the controller column just the six keyboard
        // cells remain.
        EXPECT_EQ(ui.count("(unbound)"), c.pad_column ? 12 : 6);
        if (c.note) {
            EXPECT_TRUE(ui.seen(c.note));
        }
    }
    list_pads({});
    // Every other console always shows the controller column.
    EXPECT_TRUE(vui_shortcuts_show_pad_column(build("nes")));
    // A null model is accepted and treated like the consoles that show the column.
    EXPECT_TRUE(vui_shortcuts_show_pad_column(nullptr));
}

TEST(AssistTools, DiscConsoleSingleButtonsReadWithSelectAndGetTheChordHint) {
    const char* hint =
        "Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select.";
    struct Case {
        const char* console;
        // Binding codes: a button is its index plus 1, so 1 is "a"; 101 is the left stick's x
        // axis, positive; from 1000 up the rest is a bit mask of buttons, so 1000 + 0x3 is bits 0
        // and 1, "a + b".
        int code;
        const char* label;
        bool hint;
    } cases[] = {
        {"psx", 1, "select + a", true},
        {"psx", 101, "select + leftx+", true},
        {"psx", 1000 + 0x3, "a + b", false},
        {"nes", 1, "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LauncherModel* m = build(c.console);
        // Player 1 gets a connected pad because the disc console hides the controller column
        // without one, and the label under test is in that column.
        m->settings.input_source[0] = 2;
        m->pad_instance[0] = 0;
        list_pads({pad_info(0, "gA")});
        m->settings.shortcut_pads[1] = c.code;
        ClickUi ui;
        ui.body = [&] { vui_draw_shortcut_binds_table(m, &ui.theme); };
        ui.frame();
        EXPECT_TRUE(ui.rect(c.label));
        EXPECT_EQ(ui.seen(hint), c.hint);
    }
    list_pads({});
}

TEST(AssistTools, ControllerPageShortcutTableCapturesIntoTheShortcutRows) {
    LauncherModel* m = build("nes");
    ClickUi ui;
    ui.body = [&] { vui_draw_shortcut_binds_table(m, &ui.theme); };
    ui.frame();
    EXPECT_TRUE(ui.seen("HOST SHORTCUTS"));
    EXPECT_TRUE(ui.seen("(keyboard and controller)"));
    ASSERT_TRUE(ui.click("(unbound)", 1));  // row 0, controller cell
    EXPECT_TRUE(m->capture.shortcut_target);
    EXPECT_TRUE(m->capture.pad_column);
    EXPECT_EQ(m->capture.row, 0);
    EXPECT_TRUE(ui.seen("[ button... ]"));
    // The code carries no row, so it lands in the row the capture is armed for; it has to be
    // stored before the cancel. 0x41 has bits 0 and 6 set, which reads "a + start".
    vui_store_captured_pad(m, 1000 + 0x41);  // buttons 0 and 6
    vui_cancel_binding_capture(m);
    ui.frame();
    EXPECT_TRUE(ui.rect("a + start"));
}

}  // namespace
