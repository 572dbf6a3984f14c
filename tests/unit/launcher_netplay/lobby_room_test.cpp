// The lobby room and the chat widget, drawn headless against a scripted
// provider: labels read through the text hook, clicks, keys and drags made
// the way a player makes them, and the UI clock stepped by the test.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emoji.h"
#include "launcher/core/descriptor.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "launcher/pages/netplay_pages.h"
#include "launcher/pages/netplay_room_parts.h"
#include "tests/support/fake_netplay_provider.h"
#include "tests/support/netplay_test_model.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/launcher_ui/ui_clicks.h"

namespace {

using ModelPtr = NetplayModelPtr;

// Every emoji becomes a small square of one colour.
bool square_raster(const uint8_t*, size_t, int size, VuiEmojiImage* image) {
    // The raster is square and four bytes a pixel: 18 asks for 18 * 18 * 4 = 1296 bytes. The
    // buffer comes from new[] and leaves through the image; nothing here frees it.
    image->width = image->height = size;
    image->pixels = new uint8_t[size_t(size) * size_t(size) * 4];
    // Each byte gets the same value, alpha included, and the code points are ignored, so all emoji
    // look alike and tests can tell them apart only by text.
    std::memset(image->pixels, 0xC0, size_t(size) * size_t(size) * 4);
    return true;
}

// Repeats whole strings, so a multi-byte cluster is never cut; a count of zero or less gives an
// empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Builds one chat line from a zeroed struct. Strings too long for their field are cut, and the
// message id comes from the sequence: 3 gives "m3", so lines with different sequences also differ
// in id.
NetplayChatLine chat_line(const char* name, const char* account, const char* text, int seq, int self = 0,
                          int system = 0) {
    NetplayChatLine l{};
    // The text goes through "%s" because some tests pass names such as "%n%n", which would be read
    // as directives if used as the format.
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.account_id, sizeof l.account_id, "%s", account);
    std::snprintf(l.text, sizeof l.text, "%s", text);
    std::snprintf(l.message_id, sizeof l.message_id, "m%d", seq);
    l.sequence = seq;
    l.self = self;
    l.system = system;
    return l;
}

// Joins a scripted provider to the real drawing code. A test fills fake_, builds a model that
// points at its table, hands ClickUi a body to draw on each frame, then reads texts, item
// rectangles and the calls fake_ recorded. The bodies capture references, so the model and the
// ClickUi must live as long as frames are run.
class LobbyRoom : public ::testing::Test {
  protected:
    // Assigning a new FakeNetplay wipes the table as well, so init has to follow to wire it again.
    // It also undoes slots set to null. Tests that loop over cases call this first, since it would
    // erase a room set up earlier.
    void reset_fake() {
        fake_ = FakeNetplay();
        fake_netplay_init(&fake_);
    }
    // Room state, emoji glyphs, the moderation list and the fetched flag belong to the process and
    // not to the model, so a new model alone would still see what an earlier test left. Each is
    // reset here.
    void SetUp() override {
        reset_fake();
        vui_netplay_reset_process_state();
        vui_moderation_load(test_temp_dir("room_mod").c_str());
        vui_emoji_reset_for_tests(18);
        vui_emoji_set_rasterizer(square_raster);
        vui_room_reset_state();
        vui_set_room_settings_fetched(false);
    }
    // The rasterizer is a process-wide hook pointing into this test code, so it is taken out again
    // before other tests run.
    void TearDown() override {
        vui_emoji_set_rasterizer(nullptr);
        vui_emoji_reset_for_tests(0);
    }
    // The two switches give the two ways to be offline: netplay off with a provider present, or
    // netplay on with a null provider. Fill fake_ before calling this wherever the model should
    // start from that state.
    ModelPtr model(bool netplay = true, bool provider = true) {
        ModelPtr m = netplay_test_model(&desc_, &cfg_, "room_cfg", provider ? &fake_.table : nullptr, netplay);
        // Calls made while the model was being built are dropped, so a test can demand an empty
        // list or an exact count for what the drawing did.
        fake_.calls.clear();
        return m;
    }
    // Copies the slots as they are now; a slot set to null afterwards would not show in the
    // returned channel.
    NetplayChatChannel lobby_channel() {
        return {fake_.table.user, fake_.table.lobby_chat_send, fake_.table.lobby_chat_count, fake_.table.lobby_chat_at};
    }
    // Draws the chat box alone, without the room around it. The field text, seen counter and
    // refocus flag are the model's own, so tests check the result there.
    void chat_body(ClickUi& ui, LauncherModel* m) {
        // The channel is kept in a member because the body runs in later frames and passes its
        // address; a local would be gone by then.
        channel_ = lobby_channel();
        ui.body = [this, &ui, m] {
            vui_draw_chat_box(m, &ui.theme, &channel_, "lobby_chat", "CHAT", "Say hello", "Message the lobby",
                              "Chat is not available in this room.", m->net.lobby_chat_edit,
                              sizeof m->net.lobby_chat_edit, &m->net.lobby_chat_seen, &m->net.lobby_chat_refocus);
        };
    }
    // Puts text in the chat field, focuses it and presses Enter.
    void enter_chat(ClickUi& ui, LauncherModel* m, const std::string& text) {
        // The buffer is filled before the click because an active ImGui text field edits its own
        // copy, and a change made after focus could be missed or overwritten.
        std::snprintf(m->net.lobby_chat_edit, sizeof m->net.lobby_chat_edit, "%s", text.c_str());
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(ui.click("##chat_edit"));
        ui.key(ImGuiKey_Enter);
    }
    // Seats count from 0 while the drawn rows count from P1: seat 1 is row P2, with account
    // "acc-1" and latency 41. Members start ready, so a test about waiting has to clear that flag
    // itself.
    static NetplayMember member(int seat, const char* name, int self = 0, int host = 0) {
        NetplayMember r{};
        r.seat = seat;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        std::snprintf(r.account_id, sizeof r.account_id, "acc-%d", seat);
        r.latency = 40 + seat;
        r.self = self;
        r.host = host;
        r.ready = 1;
        return r;
    }
    // Marks the game as chosen by setting model fields; no file is opened. Without it the room
    // shows the prompt asking for the player's own copy, and Play stays disabled.
    static void make_playable(LauncherModel* m) {
        m->media.content_selected = 1;
        std::snprintf(m->media.content_size_text, sizeof m->media.content_size_text, "%s", "40 KB");
        std::snprintf(m->media.content_path, sizeof m->media.content_path, "%s", "/roms/game.nes");
    }
    // A four-seat room: the host in P1 and Bob in P2; the local player is
    // the host, or Bob when `as_guest`.
    void room(bool as_guest = false) {
        // The host flag, the self marks and the member list have to agree. As a guest, is_host is
        // 0 and Bob carries self, while Hostia keeps the host mark in both cases. Seats 2 and 3,
        // rows P3 and P4, stay free.
        fake_.in_lobby = 1;
        fake_.seat_count = 4;
        fake_.is_host = as_guest ? 0 : 1;
        fake_.members = {member(0, "Hostia", as_guest ? 0 : 1, 1), member(1, "Bob", as_guest ? 1 : 0)};
    }
    // Draws the room without its footer. Only references and the plain model pointer are captured,
    // so the caller keeps ownership of both.
    void room_body(ClickUi& ui, LauncherModel* m) {
        ui.body = [&ui, m] { vui_draw_lobby_room(m, &ui.theme); };
    }
    // Presses the mouse on one probed item, moves it over another in steps
    // and lets go there.
    static void drag(ClickUi& ui, const std::string& from, const std::string& to) {
        // Rectangles exist only for items that have been drawn, so one frame runs before they are
        // looked up.
        ui.frame();
        const UiRect* a = ui.rect(from);
        const UiRect* b = ui.rect(to);
        ASSERT_NE(a, nullptr) << from;
        ASSERT_NE(b, nullptr) << to;
        // Both centres are copied out before more frames run. The drag therefore aims at where the
        // items stood before the press, even if the layout changes on the way.
        float ax = (a->x0 + a->x1) / 2, ay = (a->y0 + a->y1) / 2;
        float bx = (b->x0 + b->x1) / 2, by = (b->y0 + b->y1) / 2;
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(ax, ay);
        // The move gets a frame of its own, so the item is already hovered when the button goes
        // down.
        ui.frame();
        io.AddMouseButtonEvent(0, true);
        ui.frame();
        // Moves in quarters: from x = 100 to 300 the mouse stops at 150, 200, 250 and 300. The
        // last step is exactly on the target's centre with the button still held, so the target is
        // drawn under the mouse before the release.
        for (int k = 1; k <= 4; ++k) {
            io.AddMousePosEvent(ax + (bx - ax) * float(k) / 4, ay + (by - ay) * float(k) / 4);
            ui.frame();
        }
        io.AddMouseButtonEvent(0, false);
        // One frame handles the release and the next draws what it changed, so a caller can read a
        // new status text straight after the drag.
        ui.frame();
        ui.frame();
    }
    FakeNetplay fake_;
    ConsoleDescriptor desc_;
    std::string cfg_;
    NetplayChatChannel channel_{};
};

TEST_F(LobbyRoom, ChatHidesIgnoredAndBlockedPlayersAndShowsSystemLines) {
    auto m = model();
    // Kind 1 ignores and kind 2 blocks. Both are set by account id, and the chat must hide either
    // one.
    ASSERT_EQ(vui_moderation_set("acc-ign", "Ign", 1), 0);
    ASSERT_EQ(vui_moderation_set("acc-blk", "Blk", 2), 0);
    // The fourth line carries the blocked account id but is a system line, so it must still be
    // shown. The sixth has no name and must appear under "?", with its percent signs drawn as they
    // are.
    fake_.lobby_chat = {
        chat_line("Ann", "acc-ann", "hello from ann", 1),
        chat_line("Ign", "acc-ign", "ignored words", 2),
        chat_line("Blk", "acc-blk", "blocked words", 3),
        chat_line("", "acc-blk", "server notice", 4, 0, 1),
        chat_line("Me", "acc-me", "my own line", 5, 1),
        chat_line("", "", "%x%x", 6),
    };
    ClickUi ui;
    chat_body(ui, m.get());
    ui.frames(2);
    // A hidden line must lose its name as well as its words. "Say hello" is the text for an empty
    // chat, so it must be absent once there are lines.
    struct Case {
        const char* text;
        bool shown;
    } cases[] = {
        {"hello from ann", true}, {"Ann", true},         {"ignored words", false}, {"Ign", false},
        {"blocked words", false}, {"Blk", false},        {"server notice", true},  {"my own line", true},
        {"%x%x", true},           {"?", true},           {"Say hello", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ui.seen(c.text), c.shown) << c.text;
    // The name's colour tells the player's own lines from others'; system text is muted.
    EXPECT_EQ(ui.colour_of("Me"), ui.theme.ok);
    EXPECT_EQ(ui.colour_of("Ann"), ui.theme.accent);
    EXPECT_EQ(ui.colour_of("server notice"), ui.theme.text_muted);
    // Hidden lines count as seen too: four of the six are drawn, yet the counter reaches 6.
    // Otherwise ignored players could keep the chat looking unread.
    EXPECT_EQ(m->net.lobby_chat_seen, 6);
}

TEST_F(LobbyRoom, ChatWithoutLinesShowsTheEmptyText) {
    auto m = model();
    ClickUi ui;
    chat_body(ui, m.get());
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Say hello"));
    EXPECT_EQ(ui.colour_of("Say hello"), ui.theme.text_muted);
}

// Blank input clears the field without a send, and other text goes out with its outer blanks
// removed. A non-zero answer from the provider is a refusal: the text stays in the field for
// another try, and the status line gets the "not available" text that chat_body passed in.
TEST_F(LobbyRoom, ChatSendTrimsAndReportsFailures) {
    struct Case {
        std::string typed;
        int answer;
        std::vector<std::string> sent;
        std::string left;
        std::string status;
    } cases[] = {
        {"   ", 0, {}, "", ""},
        {" \t ", 0, {}, "", ""},
        {"  hi there  ", 0, {"hi there"}, "", ""},
        {"hi", 7, {"hi"}, "hi", "Chat is not available in this room."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The reset comes before the scripted answer, since it replaces the whole fake and would
        // put the default answer back.
        reset_fake();
        fake_.chat_send_answer = c.answer;
        auto m = model();
        ClickUi ui;
        chat_body(ui, m.get());
        enter_chat(ui, m.get(), c.typed);
        EXPECT_EQ(fake_.lobby_chat_sent, c.sent);
        EXPECT_EQ(std::string(m->net.lobby_chat_edit), c.left);
        EXPECT_EQ(std::string(m->net.lobby_status), c.status);
    }
}

// The field holds a short display form with one glyph for each emoji cluster, while the provider
// gets the full stored bytes. The length limit must therefore be checked on the stored form, and a
// message over it must not be cut, since a cut could fall inside a cluster.
TEST_F(LobbyRoom, EmojiHeavyMessagesGoOutWholeOrNotAtAll) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
                               "\xF0\x9F\x91\xA6";
    // Four emoji of 4 bytes and three joiners of 3 bytes: 16 + 9 = 25.
    ASSERT_EQ(family.size(), 25u);
    // Twenty faces joined into one cluster: 137 bytes behind one glyph.
    std::string chain = "\xF0\x9F\x98\x80";
    // Each round adds a 3-byte joiner and a 4-byte face, so the total is 4 + 19 * 7 = 137.
    for (int i = 0; i < 19; ++i) chain += "\xE2\x80\x8D\xF0\x9F\x98\x80";
    struct Case {
        std::string stored;
        bool sent;
    } cases[] = {
        {repeat(family, 63), true},
        {repeat(chain, 63), false},
    };
    for (const Case& c : cases) {
        reset_fake();
        auto m = model();
        ClickUi ui;
        chat_body(ui, m.get());
        // Both cases come to 63 * 4 = 252 bytes on screen, but the stored forms are 63 * 25 = 1575
        // and 63 * 137 = 8631 bytes. Only the second is over the limit, which the field's own
        // length could not reveal.
        std::string shown = vui_emoji_display_string(c.stored);
        ASSERT_EQ(shown.size(), 63u * 4u);  // one glyph each, and it fits the field
        enter_chat(ui, m.get(), shown);
        if (c.sent) {
            ASSERT_EQ(fake_.lobby_chat_sent.size(), 1u);
            // The sent text equals the stored form, so sending has turned the display glyphs back
            // into full clusters.
            EXPECT_EQ(fake_.lobby_chat_sent[0], c.stored);
            EXPECT_EQ(m->net.lobby_chat_edit[0], 0);
        } else {
            // On refusal nothing is sent, not even a first part, and the field keeps the display
            // form so the player can shorten it.
            EXPECT_TRUE(fake_.lobby_chat_sent.empty());
            EXPECT_EQ(std::string(m->net.lobby_status), "Message too long to send. Shorten it and try again.");
            EXPECT_EQ(std::string(m->net.lobby_chat_edit), shown);
        }
    }
}

// Variant 0 has a provider but netplay off; variant 1 has netplay on but no provider. The channel
// handed to the chat box has working slots both times, so the box has to decide from the model.
TEST_F(LobbyRoom, ChatCallsNothingWithoutNetplayOrProvider) {
    for (int variant = 0; variant < 2; ++variant) {
        fake_.lobby_chat = {chat_line("Ann", "a", "hi", 1)};
        auto m = model(variant == 1, variant == 0);
        // The model's pointer is cleared by hand as well, so the check does not depend on what the
        // model builder stores for a null provider.
        if (variant == 1) m->netplay = nullptr;
        ClickUi ui;
        chat_body(ui, m.get());
        ui.frames(2);
        EXPECT_TRUE(fake_.calls.empty());
        // Not even the heading may be drawn, although the fake holds a line ready to show.
        EXPECT_FALSE(ui.seen("CHAT"));
    }
}


// The layout switches on the content width alone: 919 stacks the panels and 920 sets them side by
// side.
TEST_F(LobbyRoom, SeatsBesideTheChatFrom920PixelsAndAboveItBelow) {
    struct Case {
        float width;
        bool side_by_side;
    } cases[] = {{919, false}, {920, true}, {1400, true}, {600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        room();
        auto m = model();
        make_playable(m.get());
        ClickUi ui;
        room_body(ui, m.get());
        ui.content_width(c.width);
        ui.frames(3);
        const UiRect* seats = ui.rect("lobby_seats");
        const UiRect* side = ui.rect("lobby_side");
        ASSERT_NE(seats, nullptr);
        ASSERT_NE(side, nullptr);
        if (c.side_by_side) {
            // Side by side, the panels share a top edge with at least 19 pixels between them, and
            // the side panel stays about 380 wide, at 920 as at 1400; extra width goes elsewhere.
            // Stacked, they share a left edge with at least 11 pixels between.
            EXPECT_GE(side->x0, seats->x1 + 19);
            EXPECT_FLOAT_EQ(side->y0, seats->y0);
            EXPECT_NEAR(side->x1 - side->x0, 380, 1);
        } else {
            EXPECT_GE(side->y0, seats->y1 + 11);
            EXPECT_FLOAT_EQ(side->x0, seats->x0);
        }
        EXPECT_TRUE(ui.seen("Say hello \xE2\x80\x94 everyone in the room sees this."));
    }
}

// Only the count slot is removed, and the send slot is still there. One missing slot is enough to
// replace the whole chat, Send button included, with the notice.
TEST_F(LobbyRoom, WithoutLobbyChatSlotsTheSidePanelSaysSo) {
    room();
    fake_netplay_null_slot(&fake_, 63);  // lobby_chat_count
    auto m = model();
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    EXPECT_TRUE(ui.seen("This build does not have lobby chat."));
    EXPECT_FALSE(ui.seen("Send"));
}

// The provider counts seats from 0, so P2 onto P3 arrives as {1, 2}. A host moves members directly
// and must not use the guest's take or swap calls.
TEST_F(LobbyRoom, HostDragMovesTheMember) {
    room();
    auto m = model();
    make_playable(m.get());
    ClickUi ui;
    room_body(ui, m.get());
    drag(ui, "grip P2", "row P3");
    EXPECT_EQ(fake_.moves, (std::vector<std::pair<int, int>>{{1, 2}}));
    // A drop on the same row must add no call, so the count stays at the one move made above.
    drag(ui, "grip P2", "row P2");  // onto itself
    EXPECT_EQ(fake_.moves.size(), 1u);
    EXPECT_TRUE(fake_.takes.empty());
    EXPECT_TRUE(fake_.swaps.empty());
}

// Bob sits in P2 and Carl in P3. P4 is free, so dropping there takes it; the first number is the
// seat from 0, hence 3. P3 is taken, so the drop asks for a swap with seat 2. A provider without
// the swap slot, or a drop on the own seat, leads to no call and no status text.
TEST_F(LobbyRoom, GuestDragTakesFreeSeatsAndAsksForTakenOnes) {
    struct Case {
        const char* target;
        bool swap_slot;
        std::vector<std::pair<int, int>> takes, swaps;
    } cases[] = {
        {"row P4", true, {{3, 0}}, {}},
        {"row P3", true, {}, {{2, 0}}},
        {"row P3", false, {}, {}},
        {"row P2", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        reset_fake();
        room(true);
        fake_.members.push_back(member(2, "Carl"));
        // The slot is removed after the reset and before any frame; the reset at the start of the
        // next case brings it back.
        if (!c.swap_slot) fake_netplay_null_slot(&fake_, 49);  // request_seat_swap
        auto m = model();
        make_playable(m.get());
        ClickUi ui;
        room_body(ui, m.get());
        drag(ui, "grip P2", c.target);
        EXPECT_EQ(fake_.takes, c.takes);
        EXPECT_EQ(fake_.swaps, c.swaps);
        EXPECT_TRUE(fake_.moves.empty());
        EXPECT_EQ(std::string(m->net.lobby_status), "");
    }
}

// A guest can grip only their own row. The other grips and all three kick buttons are still drawn,
// but disabled, which is why each rectangle must exist before its flag is read.
TEST_F(LobbyRoom, GuestsCannotDragOthersOrKick) {
    room(true);
    fake_.members.push_back(member(2, "Carl"));
    auto m = model();
    make_playable(m.get());
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    struct Case {
        const char* item;
        bool enabled;
    } cases[] = {{"grip P1", false}, {"grip P2", true}, {"grip P3", false}, {"kick P1", false},
                 {"kick P2", false}, {"kick P3", false}};
    for (const Case& c : cases) {
        const UiRect* r = ui.rect(c.item);
        ASSERT_NE(r, nullptr) << c.item;
        EXPECT_EQ(r->enabled, c.enabled) << c.item;
    }
    // Tries a real drag on a disabled grip towards a free seat, to show that the flag stops the
    // action and is not just a look.
    drag(ui, "grip P3", "row P4");
    EXPECT_TRUE(fake_.takes.empty());
    EXPECT_TRUE(fake_.moves.empty());
}

TEST_F(LobbyRoom, HostKicksGuestsButNotItself) {
    room();
    auto m = model();
    make_playable(m.get());
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    // Both buttons are drawn but disabled: P1 is the host's own row and P3 is a free seat. Only
    // Bob in P2 can be kicked, which reaches the provider as seat 1.
    EXPECT_FALSE(ui.rect("kick P1")->enabled);
    EXPECT_FALSE(ui.rect("kick P3")->enabled);
    ASSERT_TRUE(ui.click("kick P2"));
    EXPECT_EQ(fake_.kicks, std::vector<int>{1});
}

// A host dropped on a spectator row moves only if the provider allows it. A provider without the
// host_may_spectate slot counts as a refusal: the launcher makes no call and explains itself in
// the status line.
TEST_F(LobbyRoom, HostIntoTheSpectatorTableNeedsTheRoomsPermission) {
    for (int allowed = 0; allowed < 2; ++allowed) {
        SCOPED_TRACE(allowed);
        reset_fake();
        room();
        fake_.has_spectator_places = 1;
        fake_.spectator_places = 2;
        // Spectator places are numbered from this slot, so row S1 is seat 8 and the allowed move
        // is {0, 8}.
        fake_.spectator_slot = 8;
        if (allowed) fake_.host_may_spectate = 1;
        else fake_netplay_null_slot(&fake_, 65);  // host_may_spectate
        auto m = model();
        make_playable(m.get());
        ClickUi ui;
        room_body(ui, m.get());
        drag(ui, "grip P1", "row S1");
        if (allowed) {
            EXPECT_EQ(fake_.moves, (std::vector<std::pair<int, int>>{{0, 8}}));
            EXPECT_EQ(std::string(m->net.lobby_status), "");
        } else {
            // The refusal happens in the launcher, before the provider is asked, so both lists
            // stay empty.
            EXPECT_TRUE(fake_.moves.empty());
            EXPECT_TRUE(fake_.takes.empty());
            EXPECT_EQ(std::string(m->net.lobby_status),
                      "This room cannot run the match with the host in the spectator table.");
            EXPECT_TRUE(ui.seen("This room cannot run the match with the host in the spectator table."));
            EXPECT_EQ(ui.colour_of("This room cannot run the match with the host in the spectator table."),
                      ui.theme.warn);
        }
    }
}

TEST_F(LobbyRoom, TheLobbyRefusesHostOnlyCallsFromAGuestAndTheRoomShowsIt) {
    // The provider's table answers to every player's launcher; the lobby's
    // side checks the sender.
    room(true);
    auto m = model();
    // These calls go straight to the table, past the disabled controls. The move reports its
    // refusal through its result; for the other two the recorded lists show that nothing was
    // changed.
    EXPECT_NE(fake_.table.move_member(fake_.table.user, 1, 2), 0);
    fake_.table.kick(fake_.table.user, 0);
    fake_.table.set_input_delay(fake_.table.user, 9);
    EXPECT_TRUE(fake_.moves.empty());
    EXPECT_TRUE(fake_.kicks.empty());
    EXPECT_TRUE(fake_.delays_set.empty());

    // A room that still shows this player as host (the lobby moved on).
    reset_fake();
    room();
    // is_host is still 1, so the room offers host controls, while the lobby knows another host.
    // The clicks therefore reach the provider and are refused there.
    fake_.lobby_host = 0;
    auto m2 = model();
    make_playable(m2.get());
    ClickUi ui;
    room_body(ui, m2.get());
    drag(ui, "grip P2", "row P3");
    EXPECT_TRUE(fake_.moves.empty());
    // A refused move names the member and the target row, counted from 1.
    EXPECT_EQ(std::string(m2->net.lobby_status), "Could not move Bob to P3.");
    ASSERT_TRUE(ui.click("kick P2"));
    // The kick's refusal arrives as the provider's last error, which the room picks up while
    // drawing, so frames must run before the status is read.
    ui.frames(2);
    EXPECT_TRUE(fake_.kicks.empty());
    EXPECT_EQ(std::string(m2->net.lobby_status), "Lobby error: host_only");
    EXPECT_TRUE(ui.seen("Lobby error: host_only"));
}

// Delay is held to 2..20 and prediction to 2..16: 25 becomes 20, 1 becomes 2, 40 becomes 16, and
// 13 passes unchanged.
TEST_F(LobbyRoom, HostMatchSettingsClampWhatIsTyped) {
    struct Case {
        const char* field;
        const char* typed;
        int stored;
    } cases[] = {
        {"##lobby_input_delay", "25", 20},
        {"##lobby_input_delay", "1", 2},
        {"##lobby_input_delay", "13", 13},
        {"##lobby_input_prediction", "40", 16},
        {"##lobby_input_prediction", "0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        reset_fake();
        room();
        auto m = model();
        make_playable(m.get());
        m->net.manual_input_delay = 1;
        m->net.manual_input_prediction = 1;
        m->net.lobby_settings_open = 1;
        // SetUp runs once for the whole test, so each case has to clear this process-wide flag
        // itself.
        vui_set_room_settings_fetched(false);
        ClickUi ui;
        room_body(ui, m.get());
        ui.frames(2);
        ASSERT_TRUE(ui.click(c.field));
        ui.type(c.typed);
        ui.key(ImGuiKey_Enter);
        bool delay = std::strcmp(c.field, "##lobby_input_delay") == 0;
        const std::vector<int>& sent = delay ? fake_.delays_set : fake_.predictions_set;
        ASSERT_FALSE(sent.empty());
        // Typing may send more than once, so the last value is the one that must match.
        EXPECT_EQ(sent.back(), c.stored);
        // Values sent along the way must be in range too; a raw 25 sent before its correction to
        // 20 would fail here.
        for (int v : sent) EXPECT_TRUE(delay ? (v >= 2 && v <= 20) : (v >= 2 && v <= 16)) << v;
        EXPECT_EQ(delay ? m->input_delay : m->prediction, c.stored);
    }
}

// A guest sees the host's values in disabled fields, and the guest's model follows them on each
// frame.
TEST_F(LobbyRoom, GuestMatchSettingsAreReadOnlyAndFollowTheHost) {
    room(true);
    fake_.input_delay = 9;
    fake_.input_prediction = 12;
    auto m = model();
    make_playable(m.get());
    m->net.manual_input_delay = 1;
    m->net.manual_input_prediction = 1;
    m->net.lobby_settings_open = 1;
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    EXPECT_TRUE(ui.seen(" (set by the host)"));
    for (const char* item : {"##manual_input_delay", "##lobby_input_delay", "##manual_input_prediction",
                             "##lobby_input_prediction"}) {
        const UiRect* r = ui.rect(item);
        ASSERT_NE(r, nullptr) << item;
        EXPECT_FALSE(r->enabled) << item;
    }
    EXPECT_EQ(m->input_delay, 9);
    EXPECT_EQ(m->prediction, 12);
    // The host's numbers come from outside and get the same limits as typed ones: 30 and 1 become
    // 20 and 2. A single frame must be enough to pick up a change.
    struct Step {
        int delay, prediction;
        int shown_delay, shown_prediction;
    } steps[] = {{11, 7, 11, 7}, {30, 1, 20, 2}, {4, 16, 4, 16}};
    for (const Step& s : steps) {
        fake_.input_delay = s.delay;
        fake_.input_prediction = s.prediction;
        ui.frame();
        EXPECT_EQ(m->input_delay, s.shown_delay);
        EXPECT_EQ(m->prediction, s.shown_prediction);
    }
    // The click reports true although the field is disabled, so its result says only that the item
    // was found.
    ASSERT_TRUE(ui.click("##lobby_input_delay"));
    ui.type("3");
    ui.key(ImGuiKey_Enter);
    EXPECT_TRUE(fake_.delays_set.empty());
    // The lobby side refuses a guest's change by itself, so an empty list alone would not prove
    // much. The call count shows that the launcher never asked.
    EXPECT_EQ(fake_netplay_calls(&fake_, "set_input_delay"), 0);
}

// An answer of 0 declines and 1 accepts. Declining once starts a 30 second span in which new
// requests are declined without asking; incoming_from 2 is shown as P3.
TEST_F(LobbyRoom, KeepMySeatDeclinesFurtherRequestsFor30Seconds) {
    room(true);
    fake_.incoming_swap = 1;
    fake_.incoming_name = "Carl";
    fake_.incoming_from = 2;
    auto m = model();
    make_playable(m.get());
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Carl wants to swap seats with you."));
    EXPECT_TRUE(ui.seen("They are in P3; you would move there."));
    ASSERT_TRUE(ui.click("Keep my seat"));
    EXPECT_EQ(fake_.swap_answers, std::vector<int>{0});
    EXPECT_TRUE(ui.seen("Declining seat requests for another 30 s."));

    // Another request ten seconds later: declined without a question.
    ImGuiIO& io = ImGui::GetIO();
    // One long frame moves the UI clock by ten seconds, then the step goes back to normal. The few
    // ordinary frames add only hundredths of a second, so the text still reads 20.
    io.DeltaTime = 10.0f;
    ui.frame();
    io.DeltaTime = 1.0f / 60.0f;
    fake_.incoming_swap = 1;
    ui.frames(2);
    // The second 0 was sent by the room itself, with no click.
    EXPECT_EQ(fake_.swap_answers, (std::vector<int>{0, 0}));
    EXPECT_FALSE(ui.seen("Carl wants to swap seats with you."));
    EXPECT_TRUE(ui.seen("Declining seat requests for another 20 s."));

    // Once the 30 seconds are over the question comes back.
    io.DeltaTime = 21.0f;
    ui.frame();
    io.DeltaTime = 1.0f / 60.0f;
    fake_.incoming_swap = 1;
    ui.frames(2);
    // Still two answers: the new request waits for the player.
    EXPECT_EQ(fake_.swap_answers.size(), 2u);
    EXPECT_TRUE(ui.seen("Carl wants to swap seats with you."));
    EXPECT_FALSE(ui.seen_containing("Declining seat requests"));
    ASSERT_TRUE(ui.click("Swap"));
    EXPECT_EQ(fake_.swap_answers, (std::vector<int>{0, 0, 1}));
}

// The reasons are ranked: nobody else here, own game not chosen, someone not ready, someone
// lacking mod files. Cases with two reasons at once fix the order; in the second, Bob is not ready
// either, but the missing game is named.
TEST_F(LobbyRoom, HostPlayTooltipNamesTheFirstReason) {
    // The member is taken by value, so only the returned copy changes.
    auto waiting = [](NetplayMember mb) {
        mb.ready = 0;
        return mb;
    };
    // The ready flag stays 1, so missing files are the only thing holding this member back.
    auto needs_files = [](NetplayMember mb) {
        mb.mods_known = 1;
        mb.missing_files = 1;
        std::snprintf(mb.missing_file_ids, sizeof mb.missing_file_ids, "%s", "pkg/feat");
        return mb;
    };
    struct Case {
        std::vector<NetplayMember> others;
        bool playable;
        const char* tip;
    } cases[] = {
        {{}, false, "Waiting for another player to join"},
        {{waiting(member(1, "Bob"))}, false, "Select your copy of the game first"},
        {{waiting(member(1, "Bob")), needs_files(member(2, "Carl"))}, true,
         "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
        {{needs_files(member(2, "Carl"))}, true,
         "Waiting for every player to select the files this lobby's mods need"},
        {{member(1, "Bob")}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip ? c.tip : "ready");
        reset_fake();
        room();
        // Replaces the two members that room() put in, leaving the host alone until the case adds
        // others.
        fake_.members = {member(0, "Hostia", 1, 1)};
        for (const NetplayMember& o : c.others) fake_.members.push_back(o);
        auto m = model();
        if (c.playable) make_playable(m.get());
        ClickUi ui;
        ui.body = [&ui, &m] {
            ImVec2 o = ImGui::GetCursorScreenPos();
            vui_draw_lobby_room_footer(m.get(), &ui.theme, o.x, o.y, 46, 900);
        };
        ui.frames(2);
        const UiRect* play = ui.rect("##lobby_play");
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->enabled, c.tip == nullptr);
        // The tooltip has to appear over a disabled button as well, since that is when it is
        // needed.
        ui.hover("##lobby_play");
        ui.frame();
        // Looks for all four texts, so a second reason shown next to the right one fails too.
        for (const char* tip : {"Waiting for another player to join", "Select your copy of the game first",
                                "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
                                "Waiting for every player to select the files this lobby's mods need"})
            EXPECT_EQ(ui.seen(tip), c.tip && std::strcmp(tip, c.tip) == 0) << tip;
        if (!c.tip) {
            fake_.start_match = 0;
            ASSERT_TRUE(ui.click("##lobby_play"));
            EXPECT_EQ(fake_netplay_calls(&fake_, "start_match"), 1);
        }
    }
}

// Without a copy of the game the guest is offered the choice of one; with it, a note about waiting
// for the host. Play is not drawn for a guest in either state.
TEST_F(LobbyRoom, FooterLeavesAndShowsTheGuestsChoices) {
    room(true);
    auto m = model();
    // These are set by hand to non-zero values, so that leaving can be seen to clear them.
    m->in_lan_lobby = 1;
    m->net.seat_count = 4;
    m->page = VUI_PAGE_LOBBY_ROOM;
    ClickUi ui;
    ui.body = [&ui, &m] {
        ImVec2 o = ImGui::GetCursorScreenPos();
        vui_draw_lobby_room_footer(m.get(), &ui.theme, o.x, o.y, 46, 900);
    };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Room Info"));
    EXPECT_FALSE(ui.seen("Settings"));
    EXPECT_NE(ui.rect("##lobby_select_rom"), nullptr);
    EXPECT_EQ(ui.rect("##lobby_play"), nullptr);
    make_playable(m.get());
    ui.frames(2);
    EXPECT_EQ(ui.rect("##lobby_select_rom"), nullptr);
    EXPECT_TRUE(ui.seen("Waiting for the host to start\xE2\x80\xA6"));
    ASSERT_TRUE(ui.click("Room Info"));
    EXPECT_EQ(m->net.lobby_settings_open, 1);
    // Leaving tells the provider once, goes back to the list and closes the settings panel opened
    // just above, so the next room does not start with it open.
    ASSERT_TRUE(ui.click("Leave Lobby"));
    EXPECT_EQ(fake_netplay_calls(&fake_, "leave"), 1);
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_LIST);
    EXPECT_EQ(m->in_lan_lobby, 0);
    EXPECT_EQ(m->net.seat_count, 0);
    EXPECT_EQ(m->net.lobby_settings_open, 0);
}

// Names, chat and errors come from other machines. Used as a format string, "%s" would read
// arguments that are not there and "%n" would write to memory, so all of them must appear letter
// for letter.
TEST_F(LobbyRoom, RemoteTextIsDrawnAsData) {
    room();
    std::snprintf(fake_.members[1].name, sizeof fake_.members[1].name, "%s", "%s%s%n");
    fake_.lobby_chat = {chat_line("%n%n", "acc-x", "%x%x", 1)};
    fake_.last_error = "%s%n";
    auto m = model();
    make_playable(m.get());
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(2);
    EXPECT_TRUE(ui.seen("%s%s%n"));
    EXPECT_TRUE(ui.seen("%n%n"));
    EXPECT_TRUE(ui.seen("%x%x"));
    EXPECT_TRUE(ui.seen("Lobby error: %s%n"));
}

TEST_F(LobbyRoom, RoomCallsNothingWithoutNetplayOrProvider) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        room();
        auto m = model(variant == 1, variant == 0);
        if (variant == 1) m->netplay = nullptr;
        m->net.lobby_settings_open = 1;
        ClickUi ui;
        // The parts are called directly as well as through the room, so each must do its own
        // check. They receive a working table even when the model has no provider, which means the
        // model has to decide.
        ui.body = [this, &ui, &m] {
            vui_draw_lobby_room(m.get(), &ui.theme);
            ImVec2 o = ImGui::GetCursorScreenPos();
            vui_draw_lobby_room_footer(m.get(), &ui.theme, o.x, o.y, 46, 900);
            LobbyRoomView v{};
            // Gives the prompt a reason to appear, so that its silence comes from the missing
            // netplay or provider.
            v.content_not_ready = 1;
            vui_draw_lobby_players_tables(m.get(), &ui.theme, &fake_.table, &v);
            vui_draw_match_settings(m.get(), &ui.theme, &fake_.table, true);
            vui_draw_room_address_table(m.get(), &ui.theme, &fake_.table);
            vui_draw_game_rom_needed_prompt(m.get(), &ui.theme, &v);
        };
        ui.frames(2);
        EXPECT_TRUE(fake_.calls.empty());
        EXPECT_TRUE(ui_texts().empty());
    }
}

// "Later" hides the prompt for as long as the game stays unchosen. Having the game ready once
// rearms it, so losing the game afterwards asks again.
TEST_F(LobbyRoom, GameRomPromptComesBackOnlyAfterTheRomWasReady) {
    room(true);
    auto m = model();
    ClickUi ui;
    room_body(ui, m.get());
    ui.frames(3);
    EXPECT_TRUE(ui.seen_containing("Every player runs the match from their own copy of"));
    ASSERT_TRUE(ui.click("Later"));
    ui.frames(2);
    EXPECT_FALSE(ui.seen_containing("Every player runs the match"));
    make_playable(m.get());
    ui.frames(2);
    EXPECT_FALSE(ui.seen_containing("Every player runs the match"));
    // Clears both the flag and the path, so that the game no longer counts as chosen.
    m->media.content_selected = 0;
    m->media.content_path[0] = 0;
    ui.frames(3);
    EXPECT_TRUE(ui.seen_containing("Every player runs the match"));
}

}  // namespace
