// The netplay landing, sign-in and lobby list pages and their dialogs,
// drawn headless with simulated mouse and keys, a scripted provider and UI
// time the test controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "launcher/core/descriptor.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "lobby_fake.h"
#include "netplay_draw.h"
#include "netplay_pages.h"
#include "platform/platform.h"
#include "platform/udp_probe.h"
#include "tests/support/netplay_test_model.h"
#include "tests/support/temp_folder.h"
#include "ui_clicks.h"

namespace {

using ModelPtr = NetplayModelPtr;

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class LobbyPages : public ::testing::Test {
  protected:
    void SetUp() override {
        lobby_fake_init(&fake_);
        vui_netplay_reset_process_state();
        mod_dir_ = test_temp_dir("lobby_mod");
        vui_moderation_load(mod_dir_.c_str());
        vui_netplay_pages_reset();
        plat_udp_probe_loopback_only(true);
    }
    void TearDown() override {
        for (int fd : held_) plat_socket_close(fd);
        plat_udp_probe_loopback_only(false);
    }
    // A UDP port on 127.0.0.1 this test holds busy.
    int hold_port() {
        int fd = plat_udp_hold_loopback(0);
        EXPECT_GE(fd, 0);
        if (fd < 0) return -1;
        held_.push_back(fd);
        return plat_socket_port(fd);
    }
    std::vector<int> held_;
    ModelPtr model(bool netplay = true, bool with_provider = true) {
        ModelPtr m = netplay_test_model(&desc_, &cfg_, "lobby_cfg", with_provider ? &fake_.table : nullptr, netplay, "Ann");
        fake_.calls.clear();
        return m;
    }
    LobbyFake fake_;
    ConsoleDescriptor desc_;
    std::string cfg_, mod_dir_;
};

TEST_F(LobbyPages, PlayerMenuBlocksIgnoresAndOpensTheListDialogs) {
    ModelPtr m = model();
    m->net.lobby_mode = 2;
    fake_.connected = 1;
    ClickUi ui;
    ui.body = [&] {
        vui_draw_button("Bob", ImVec2(80, 20));
        vui_draw_player_menu(m.get(), &ui.theme, "acc-bob", "Bob", "msg-7");
        vui_draw_button("Guest", ImVec2(80, 20));
        vui_draw_player_menu(m.get(), &ui.theme, "", "Guest", nullptr);
    };
    ASSERT_TRUE(ui.click("Bob", 0, 1));
    ASSERT_TRUE(ui.click("Block Player"));
    EXPECT_EQ(read_all(mod_dir_ + "/moderation.ini"),
              std::string(kVuiModerationHeader) + "\n[blocked]\nacc-bob = Bob\n");
    vui_sync_blocked_players(m.get());
    vui_sync_blocked_players(m.get());
    EXPECT_EQ(fake_netplay_calls(&fake_, "set_blocked_players"), 1);
    ASSERT_EQ(fake_.blocked_lists.size(), 1u);
    EXPECT_EQ(fake_.blocked_lists[0], "acc-bob");

    // Blocked: ignoring is shown as included and cannot be chosen.
    ASSERT_TRUE(ui.click("Bob", 0, 1));
    ASSERT_NE(ui.rect("Ignore Player"), nullptr);
    EXPECT_FALSE(ui.rect("Ignore Player")->enabled);
    ASSERT_TRUE(ui.click("Report Message..."));
    EXPECT_EQ(m->net.want_report_message, 1);
    EXPECT_STREQ(m->net.report_message_id, "msg-7");
    EXPECT_STREQ(m->net.report_label, "Bob");

    ASSERT_TRUE(ui.click("Guest", 0, 1));
    EXPECT_TRUE(ui.seen("Signed-out players cannot be ignored:"));
    EXPECT_EQ(ui.rect("Block Player"), nullptr);

    // Outside online mode the menu never opens.
    m->net.lobby_mode = 1;
    ASSERT_TRUE(ui.click("Bob", 0, 1));
    EXPECT_EQ(ui.rect("Block Player"), nullptr);
}

// UI time moves only when the test says so.
void advance(ClickUi& ui, float seconds) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = seconds;
    ui.frame();
    io.DeltaTime = 1.0f / 60.0f;
    ui.frame();
}

const char* const kChecking = "Checking your saved sign-in\xE2\x80\xA6";
const char* const kStillChecking = "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.";

TEST_F(LobbyPages, LandingWaitsFiveSecondsForASavedSignIn) {
    ModelPtr m = model();
    vui_set_page(m.get(), VUI_PAGE_NETPLAY_LANDING);
    fake_.sign_in_offered = 1;
    fake_.sign_in_state = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_mode_page(m.get(), &ui.theme); };
    ui.frames(2);
    ASSERT_NE(ui.rect("Online Netplay"), nullptr);
    EXPECT_FALSE(ui.rect("Online Netplay")->enabled);
    EXPECT_EQ(ui.count(kChecking), 2);  // the card's text and the line under the cards
    EXPECT_FALSE(ui.seen(kStillChecking));
    advance(ui, 4.5f);
    EXPECT_FALSE(ui.rect("Online Netplay")->enabled);
    advance(ui, 0.6f);
    EXPECT_TRUE(ui.rect("Online Netplay")->enabled);
    EXPECT_TRUE(ui.seen(kStillChecking));
    EXPECT_TRUE(ui.seen("Find players on the lobby server. Sign in with Discord so your name is yours across sessions."));
    ASSERT_TRUE(ui.click("Online Netplay"));
    EXPECT_EQ(m->page, VUI_PAGE_SIGN_IN);

    // The check ended: a new one starts from zero.
    vui_set_page(m.get(), VUI_PAGE_NETPLAY_LANDING);
    fake_.sign_in_state = 0;
    ui.frames(2);
    fake_.sign_in_state = 1;
    ui.frames(2);
    EXPECT_FALSE(ui.rect("Online Netplay")->enabled);

    // Without sign-in offered the online card goes straight to the list.
    fake_.sign_in_offered = 0;
    ASSERT_TRUE(ui.click("Online Netplay"));
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_LIST);
    EXPECT_EQ(m->net.lobby_mode, 2);
    EXPECT_STREQ(m->net.lobby_status, "Connecting to lobby server\xE2\x80\xA6");

    vui_set_page(m.get(), VUI_PAGE_NETPLAY_LANDING);
    ASSERT_TRUE(ui.click("LAN / Direct IP"));
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_LIST);
    EXPECT_EQ(m->net.lobby_mode, 1);
    EXPECT_STREQ(m->net.lobby_status, "");
}

TEST_F(LobbyPages, SignInOffersARetryAfterTenSeconds) {
    ModelPtr m = model();
    vui_set_page(m.get(), VUI_PAGE_SIGN_IN);
    fake_.sign_in_offered = 1;
    fake_.sign_in_state = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_sign_in_page(m.get(), &ui.theme); };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Waiting for Discord\xE2\x80\xA6"));
    advance(ui, 9.9f);
    EXPECT_EQ(ui.rect("Retry Discord Sign In"), nullptr);
    advance(ui, 0.2f);
    ASSERT_NE(ui.rect("Retry Discord Sign In"), nullptr);
    ASSERT_TRUE(ui.click("Retry Discord Sign In"));
    EXPECT_EQ(fake_netplay_calls(&fake_, "start_sign_in"), 1);
    EXPECT_EQ(ui.rect("Retry Discord Sign In"), nullptr);  // the wait starts again

    fake_.sign_in_state = 3;
    fake_.sign_in_error = "%s%n denied";
    ui.frames(2);
    EXPECT_TRUE(ui.seen("%s%n denied"));
    EXPECT_NE(ui.rect("Sign in with Discord"), nullptr);

    fake_.sign_in_state = 2;
    ui.frames(2);
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_LIST);
    EXPECT_EQ(m->net.lobby_mode, 2);
    EXPECT_STREQ(m->net.lobby_status, "Connecting to lobby server\xE2\x80\xA6");
}

TEST_F(LobbyPages, LobbyListColumnsFollowWidthAndSlots) {
    struct Case {
        const char* name;
        float width;
        int mode;
        bool online_slots;
        bool two;
        int connected;
        bool chat;
    } cases[] = {
        {"879 pixels: one column", 879, 2, true, false, 0, false},
        {"880 pixels: two columns", 880, 2, true, true, 0, false},
        {"wide without online_count: one column", 1400, 2, false, false, 0, false},
        {"wide in LAN mode: one column", 1400, 1, true, false, 1, false},
        {"connected online: the server chat", 1000, 2, true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby_fake_init(&fake_);
        if (!c.online_slots) fake_.table.online_count = nullptr;
        fake_.connected = c.connected;
        ModelPtr m = model();
        m->net.lobby_mode = c.mode;
        vui_set_page(m.get(), VUI_PAGE_LOBBY_LIST);
        ClickUi ui;
        ui.content_width(c.width);
        ui.body = [&] { vui_draw_lobby_browser(m.get(), &ui.theme); };
        ui.frames(2);
        EXPECT_TRUE(ui.seen("LOBBIES"));
        EXPECT_EQ(ui.seen("PLAYERS ONLINE"), c.two);
        EXPECT_TRUE(ui.seen("No lobbies yet - host one."));
        EXPECT_EQ(ui.seen("SERVER CHAT"), c.chat);
    }
}

TEST_F(LobbyPages, LobbyRowsMarkersAndJoining) {
    ModelPtr m = model();
    m->net.lobby_mode = 2;
    fake_.connected = 1;
    NetplayLobbyEntry locked = lobby_row("L1", "Castle", 1, 4);
    locked.kind = 1;
    locked.locked = 1;
    NetplayLobbyEntry plain = lobby_row("L2", "", 1, 2);
    plain.latency = -1;
    NetplayLobbyEntry hostile = lobby_row("L3", "%s%s%n", 2, 2);
    hostile.latency = 80;
    hostile.latency_estimated = 1;
    fake_.lobbies = {locked, plain, hostile};
    vui_set_page(m.get(), VUI_PAGE_LOBBY_LIST);
    ClickUi ui;
    ui.body = [&] {
        vui_draw_lobby_browser(m.get(), &ui.theme);
        vui_draw_netplay_dialogs(m.get(), &ui.theme);
    };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Castle  [Tandril] [locked]"));
    EXPECT_TRUE(ui.seen("Unnamed lobby"));
    EXPECT_TRUE(ui.seen("%s%s%n"));
    EXPECT_TRUE(ui.seen("~80 ms"));
    EXPECT_TRUE(ui.seen("\xE2\x80\x94"));
    EXPECT_FALSE(ui.seen("No lobbies yet - host one."));

    // A double-click on the locked row asks for its password, joins nothing.
    ASSERT_TRUE(ui.click("Castle  [Tandril] [locked]"));
    EXPECT_EQ(m->selected_lobby, 0);
    ASSERT_TRUE(ui.click("Castle  [Tandril] [locked]"));
    EXPECT_EQ(m->net.want_join_lobby, 1);
    EXPECT_EQ(fake_netplay_calls(&fake_, "join"), 0);
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Join Lobby") || ui.rect("Password") != nullptr);

    // Wrong password: the text shows in the dialog, which stays.
    fake_.join_answer = -2;
    ASSERT_TRUE(ui.click("Join", 3));  // the three rows' buttons come first
    EXPECT_EQ(fake_.joined_id, "L1");
    EXPECT_STREQ(m->net.lobby_status, "Incorrect password.");
    EXPECT_EQ(m->net.want_join_lobby, 1);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_EQ(m->net.want_join_lobby, 0);

    // The Join button of a plain row joins it at once.
    fake_.join_answer = 0;
    ASSERT_TRUE(ui.click("Join", 2));
    EXPECT_EQ(fake_.joined_id, "L3");
}

TEST_F(LobbyPages, PlayersOnlineHideBlockedPlayers) {
    ModelPtr m = model();
    m->net.lobby_mode = 2;
    fake_.connected = 1;
    NetplayOnlinePlayer host = online_player("Cid", "acc-cid");
    host.in_lobby = 1;
    host.hosting = 1;
    fake_.online = {online_player("Ann", "acc-ann", 1), online_player("Bob", "acc-bob"), host,
                    online_player("%x%x%n", "acc-fmt")};
    ASSERT_EQ(vui_moderation_set("acc-bob", "Bob", 2), 0);
    ASSERT_EQ(vui_moderation_set("acc-fmt", "fmt", 1), 0);
    vui_set_page(m.get(), VUI_PAGE_LOBBY_LIST);
    ClickUi ui;
    ui.content_width(1000);
    ui.body = [&] { vui_draw_lobby_browser(m.get(), &ui.theme); };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Ann"));
    EXPECT_TRUE(ui.seen("(you)"));
    EXPECT_FALSE(ui.seen("Bob"));
    EXPECT_TRUE(ui.seen("Cid"));
    EXPECT_TRUE(ui.seen("Hosting"));
    EXPECT_TRUE(ui.seen("%x%x%n"));
    EXPECT_EQ(ui.count("(ignored)"), 1);
    EXPECT_EQ(ui.count("Browsing"), 2);
    EXPECT_TRUE(ui.seen("4"));  // the server's count, blocked players included
}

TEST_F(LobbyPages, JoinDirectChecksThePortAndStaysOnFailure) {
    ModelPtr m = model();
    m->net.lobby_mode = 1;
    m->net.want_join_direct = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    struct Case {
        const char* port;
        bool enabled;
    } cases[] = {{"0", false}, {"70000", false}, {"7a", false}, {"", false}, {"65535", true}, {"0080", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        std::snprintf(m->join_port_text, sizeof m->join_port_text, "%s", c.port);
        ui.frames(2);
        ASSERT_NE(ui.rect("Join Direct"), nullptr);
        EXPECT_EQ(ui.rect("Join Direct")->enabled, c.enabled);
    }
    EXPECT_EQ(fake_netplay_calls(&fake_, "join"), 0);

    fake_.join_answer = -3;
    const char* no_answer =
        "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
        "firewall allows the game port.";
    ASSERT_TRUE(ui.click("Join Direct"));
    EXPECT_EQ(fake_.joined_id, "lan:127.0.0.1:0080");
    EXPECT_STREQ(m->net.lobby_status, no_answer);
    EXPECT_TRUE(ui.seen(no_answer));
    EXPECT_EQ(m->net.want_join_direct, 1);
    EXPECT_EQ(m->in_lan_lobby, 0);

    fake_.join_answer = 0;
    ASSERT_TRUE(ui.click("Join Direct"));
    EXPECT_EQ(m->net.want_join_direct, 0);
    EXPECT_EQ(m->in_lan_lobby, 1);
    EXPECT_STREQ(m->net.joined_address, "127.0.0.1:0080");
    EXPECT_STREQ(m->net.lobby_status, "");
    EXPECT_EQ(ui.rect("Join Direct"), nullptr);
}

TEST_F(LobbyPages, HostLobbyNeedsAnAddressAndAFreePort) {
    NetplayLocalAddress loop{};
    std::snprintf(loop.ip, sizeof loop.ip, "%s", "127.0.0.1");
    std::snprintf(loop.label, sizeof loop.label, "%s", "Loopback");
    struct AddressCase {
        const char* name;
        bool with_address;
        const char* override_ip;
        bool enabled;
    } cases[] = {
        {"no address: Unavailable", false, nullptr, false},
        {"still detecting", true, "Detecting...", false},
        {"an address", true, nullptr, true},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        lobby_fake_init(&fake_);
        if (c.with_address) fake_.addresses = {loop};
        ModelPtr m = model();
        m->net.lobby_mode = 1;
        vui_open_host_lobby(m.get());
        if (c.override_ip) std::snprintf(m->detected_address, sizeof m->detected_address, "%s", c.override_ip);
        ClickUi ui;
        ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
        ui.frames(2);
        ASSERT_NE(ui.rect("Create Lobby"), nullptr);
        EXPECT_EQ(ui.rect("Create Lobby")->enabled, c.enabled);
    }

    // LAN only on a port someone holds: refused, the dialog stays.
    int busy = hold_port();
    ASSERT_GT(busy, 0);
    if (busy >= 65500) GTEST_SKIP() << "the system handed out a port at the top of the range";
    lobby_fake_init(&fake_);
    fake_.addresses = {loop};
    ModelPtr m = model();
    m->net.lobby_mode = 1;
    vui_open_host_lobby(m.get());
    std::snprintf(m->host_port_text, sizeof m->host_port_text, "%d", busy);
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    ui.frames(2);
    ASSERT_NE(ui.rect("Create Lobby"), nullptr);
    EXPECT_TRUE(ui.rect("Create Lobby")->enabled) << m->detected_address << " " << m->host_port_text;
    ASSERT_TRUE(ui.click("Create Lobby"));
    std::string refused =
        "Port " + std::to_string(busy) + " is already in use. Choose a different port for this LAN lobby.";
    EXPECT_TRUE(ui.seen(refused));
    EXPECT_EQ(fake_netplay_calls(&fake_, "host"), 0);
    EXPECT_EQ(m->net.want_host_lobby, 1);

    // Online on the same port: the lobby moves to the next free port, and
    // the port field shows it.
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_EQ(m->net.want_host_lobby, 0);
    m->net.lobby_mode = 2;
    vui_open_host_lobby(m.get());
    ui.frames(2);
    EXPECT_FALSE(ui.seen(refused));  // the error line went with the closed dialog
    std::snprintf(m->host_port_text, sizeof m->host_port_text, "%d", busy);
    ASSERT_TRUE(ui.click("Create Lobby"));
    ASSERT_EQ(fake_netplay_calls(&fake_, "host"), 1);
    int moved = std::atoi(m->host_port_text);
    EXPECT_GT(moved, busy);
    EXPECT_EQ(fake_.host_address, "127.0.0.1:" + std::to_string(moved));
    EXPECT_EQ(fake_.host_lan_only, 0);
    EXPECT_EQ(fake_.host_name, "Ann's Lobby");
    EXPECT_EQ(m->net.want_host_lobby, 0);
    EXPECT_EQ(m->in_lan_lobby, 1);  // not connected to the lobby server
}

TEST_F(LobbyPages, RenameCarriesTheDefaultLobbyNameOnly) {
    ModelPtr m = model();
    m->net.lobby_mode = 2;
    fake_.rejected_names = {"Bad"};
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    struct Case {
        const char* lobby_before;
        const char* new_name;
        const char* lobby_after;
        const char* player_after;
    } cases[] = {
        {"Ann's Lobby", "Zed", "Zed's Lobby", "Zed"},
        {"My room", "Yan", "My room", "Yan"},
        {"", "Xia", "Xia's Lobby", "Xia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_name);
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s", c.lobby_before);
        vui_open_player_name_dialog(m.get());
        ui.frames(2);
        std::snprintf(m->lobby_player_name, sizeof m->lobby_player_name, "%s", c.new_name);
        ASSERT_TRUE(ui.click("Save"));
        EXPECT_STREQ(m->lobby_name, c.lobby_after);
        EXPECT_STREQ(m->settings.player_name, c.player_after);
        EXPECT_EQ(fake_.set_name, c.player_after);
        EXPECT_EQ(m->net.want_player_name, 0);
    }
    vui_open_player_name_dialog(m.get());
    ui.frames(2);
    std::snprintf(m->lobby_player_name, sizeof m->lobby_player_name, "%s", "Bad");
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(ui.seen("That name can't be used. Please pick another one."));
    EXPECT_EQ(m->net.want_player_name, 1);
    EXPECT_STREQ(m->settings.player_name, "Xia");
}

TEST_F(LobbyPages, IgnoredAndBlockedRemoveEmptiesTheList) {
    ModelPtr m = model();
    ASSERT_EQ(vui_moderation_set("acc-bob", "Bob", 2), 0);
    m->net.want_ignored_blocked = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Bob"));
    EXPECT_TRUE(ui.seen("Blocked"));
    ASSERT_TRUE(ui.click("Remove"));
    EXPECT_EQ(vui_moderation_count(), 0);
    EXPECT_TRUE(ui.seen("Nobody is ignored or blocked."));
    EXPECT_EQ(read_all(mod_dir_ + "/moderation.ini"), std::string(kVuiModerationHeader));
    ASSERT_TRUE(ui.click("Close"));
    EXPECT_EQ(m->net.want_ignored_blocked, 0);
    EXPECT_EQ(ui.rect("Close"), nullptr);
}

TEST_F(LobbyPages, AutomatchQueuesAndTheOfferCountdown) {
    ModelPtr m = model();
    m->net.lobby_mode = 2;
    fake_.queue_count_answer = 0;
    m->net.want_automatch = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("This server has no automatch queues."));
    EXPECT_EQ(ui_rects().size(), 1u);
    ASSERT_NE(ui.rect("Cancel"), nullptr);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_EQ(m->net.want_automatch, 0);

    NetplayQueue ranked{}, casual{};
    std::snprintf(ranked.id, sizeof ranked.id, "%s", "ranked");
    std::snprintf(ranked.label, sizeof ranked.label, "%s", "Ranked");
    std::snprintf(casual.id, sizeof casual.id, "%s", "casual-id");
    std::snprintf(casual.release, sizeof casual.release, "%s", "1.2");
    fake_.queues = {ranked, casual};
    fake_.queue_count_answer = -1;
    fake_.join_queue_answer = 1;
    fake_.automatch_error = "%n cooling down";
    m->net.want_automatch = 1;
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Release 1.2"));
    ASSERT_TRUE(ui.click("casual-id"));
    ASSERT_EQ(fake_.joined_queues.size(), 1u);
    EXPECT_EQ(fake_.joined_queues[0], "casual-id");
    EXPECT_STREQ(m->net.lobby_status, "%n cooling down");
    EXPECT_EQ(m->net.want_automatch, 0);

    fake_.automatch_state = 2;
    fake_.has_offer = true;
    std::snprintf(fake_.offer.opponent, sizeof fake_.offer.opponent, "%s", "Rex");
    fake_.offer.latency = -1;
    struct Case {
        int seconds;
        const float* colour;
    } cases[] = {{6, ui.theme.text}, {5, ui.theme.warn}, {0, ui.theme.warn}};
    for (const Case& c : cases) {
        fake_.offer.seconds_left = c.seconds;
        ui.frames(2);
        std::string line = "Auto-declines in " + std::to_string(c.seconds) + "s";
        SCOPED_TRACE(line);
        EXPECT_EQ(ui.colour_of(line), c.colour);
    }
    EXPECT_TRUE(ui.seen("Estimated latency: unknown"));
    ASSERT_TRUE(ui.click("Accept"));
    ASSERT_EQ(fake_.offer_answers.size(), 1u);
    EXPECT_EQ(fake_.offer_answers[0], 1);
    fake_.automatch_state = 3;
    ui.frames(2);
    EXPECT_TRUE(ui.seen("Waiting for Rex to accept..."));
    fake_.automatch_state = 0;
    ui.frames(3);
    EXPECT_FALSE(ui.seen("Waiting for Rex to accept..."));
    EXPECT_EQ(m->net.match_found_shown, 0);
}

// Every netplay page and dialog with netplay off, or with no provider:
// nothing is drawn and nothing is called, whatever the requests say.
TEST_F(LobbyPages, WithoutNetplayOrProviderNothingIsDrawnOrCalled) {
    struct Setup {
        const char* name;
        bool on;
        bool provider;
    } setups[] = {{"netplay off", false, true}, {"no provider", true, false}};
    struct Drawer {
        const char* name;
        void (*draw)(LauncherModel* m, const LauncherTheme* t);
    } drawers[] = {
        {"landing", vui_draw_netplay_mode_page},
        {"sign-in", vui_draw_sign_in_page},
        {"lobby list", vui_draw_lobby_browser},
        {"dialogs", vui_draw_netplay_dialogs},
        {"player name", vui_draw_player_name_dialog},
        {"network settings", vui_draw_network_settings_dialog},
        {"host lobby", vui_draw_host_lobby_dialog},
        {"join lobby", vui_draw_join_lobby_dialog},
        {"join direct", vui_draw_join_direct_dialog},
        {"automatch", vui_draw_automatch_dialogs},
        {"ignored and blocked", vui_draw_ignored_blocked_dialog},
        {"report", vui_draw_report_message_dialog},
        {"players online",
         [](LauncherModel* m, const LauncherTheme* t) { vui_draw_players_online(m, t, m->desc->netplay); }},
        {"player menu",
         [](LauncherModel* m, const LauncherTheme* t) {
             ImGui::Button("Bob");
             ImGui::OpenPopup("##player_menu");
             vui_draw_player_menu(m, t, "acc", "Bob", "msg");
         }},
        {"view size", [](LauncherModel* m, const LauncherTheme*) { vui_draw_view_size_combo(m); }},
        {"account panel", [](LauncherModel* m, const LauncherTheme* t) { vui_draw_account_panel(m, t); }},
    };
    for (const Setup& s : setups) {
        for (const Drawer& d : drawers) {
            SCOPED_TRACE(std::string(s.name) + ": " + d.name);
            lobby_fake_init(&fake_);
            fake_.automatch_state = 2;
            ModelPtr m = model();
            m->netplay_on = s.on ? 1 : 0;
            m->netplay = s.provider ? &fake_.table : nullptr;
            m->net.lobby_mode = 2;
            VuiNetplayState& n = m->net;
            n.want_player_name = n.want_host_lobby = n.want_network_settings = n.want_join_lobby = 1;
            n.want_ignored_blocked = n.want_report_message = n.want_join_direct = n.want_automatch = 1;
            ClickUi ui;
            ui.body = [&] { d.draw(m.get(), &ui.theme); };
            ui.frames(2);
            EXPECT_TRUE(fake_.calls.empty()) << fake_.calls.front();
            EXPECT_TRUE(ui_texts().empty()) << ui_texts().front();
        }
    }
}

TEST_F(LobbyPages, NetplayPagesNeedNetplayAndAProvider) {
    struct Case {
        const char* name;
        bool on;
        bool provider;
        bool reached;
    } cases[] = {
        {"netplay off", false, true, false},
        {"no provider", true, false, false},
        {"both", true, true, true},
    };
    for (const Case& c : cases) {
        for (int page : {3, 7, 8, 9}) {
            SCOPED_TRACE(std::string(c.name) + " page " + std::to_string(page));
            ModelPtr m = model();
            m->netplay_on = c.on ? 1 : 0;
            m->netplay = c.provider ? &fake_.table : nullptr;
            vui_set_page(m.get(), VUI_PAGE_SETTINGS);
            vui_set_page(m.get(), page);
            EXPECT_EQ(m->page, c.reached ? page : int(VUI_PAGE_SETTINGS));
        }
    }
}

// The launcher frame: the name button on the lobby list and the landing
// page, "< Back" from the list and sign-in to the landing page and from
// there to the dashboard.
TEST_F(LobbyPages, FrameTopBarGoesBackThroughTheLandingPage) {
    ModelPtr m = model();
    ClickUi ui;
    ui.body = [&] { vui_draw_launcher_frame(m.get(), &ui.theme, 1100, 768); };
    struct Case {
        int from;
        bool name_button;
        int back_to;
    } cases[] = {
        {VUI_PAGE_LOBBY_LIST, true, VUI_PAGE_NETPLAY_LANDING},
        {VUI_PAGE_SIGN_IN, false, VUI_PAGE_NETPLAY_LANDING},
        {VUI_PAGE_NETPLAY_LANDING, true, VUI_PAGE_DASHBOARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        m->net.lobby_mode = 1;
        vui_set_page(m.get(), c.from);
        ui.frames(2);
        EXPECT_EQ(ui.seen("Ann##np_name"), c.name_button);
        ASSERT_TRUE(ui.click("< Back"));
        EXPECT_EQ(m->page, c.back_to);
    }
    vui_set_page(m.get(), VUI_PAGE_LOBBY_LIST);
    ui.frames(2);
    EXPECT_TRUE(ui.seen("LOBBIES"));
    m->net.want_join_direct = 1;  // the dialogs come after the page and the footer
    ui.frames(2);
    EXPECT_NE(ui.rect("Host IP"), nullptr);
    m->net.want_join_direct = 0;
    fake_.in_lobby = 1;  // in a lobby the frame moves to the room, whose bar reads LOBBY
    ui.frames(2);
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_ROOM);
    EXPECT_TRUE(ui.seen("LOBBY"));
    EXPECT_EQ(ui.rect("< Back"), nullptr);
}

TEST_F(LobbyPages, AnEmptyNameIsAskedForOnceAndCancelLeaves) {
    ModelPtr m = model();
    m->settings.player_name[0] = 0;
    m->net.lobby_mode = 1;
    vui_set_page(m.get(), VUI_PAGE_LOBBY_LIST);
    ClickUi ui;
    ui.body = [&] {
        if (m->page == VUI_PAGE_LOBBY_LIST) vui_draw_lobby_browser(m.get(), &ui.theme);
        vui_draw_netplay_dialogs(m.get(), &ui.theme);
    };
    ui.frames(3);
    EXPECT_EQ(m->net.want_player_name, 1);
    EXPECT_TRUE(ui.seen("Player name"));
    ASSERT_NE(ui.rect("Save"), nullptr);
    EXPECT_FALSE(ui.rect("Save")->enabled);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_EQ(m->net.want_player_name, 0);
    EXPECT_EQ(m->net.name_prompt_done, 0);
    EXPECT_EQ(m->page, VUI_PAGE_DASHBOARD);
}

TEST_F(LobbyPages, ReportMessageSendsTheOneIdAndStaysOnFailure) {
    ModelPtr m = model();
    VuiNetplayState& n = m->net;
    std::snprintf(n.report_message_id, sizeof n.report_message_id, "%s", "msg-9");
    std::snprintf(n.report_label, sizeof n.report_label, "%s", "%s%s");
    n.report_reason = 12;  // out of range: the first reason
    n.want_report_message = 1;
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    ui.frames(2);
    EXPECT_TRUE(ui.seen("%s%s"));
    EXPECT_EQ(n.report_reason, 0);
    fake_.report_answer = 1;
    ASSERT_TRUE(ui.click("Send Report"));
    EXPECT_TRUE(ui.seen("Could not send the report. Are you still connected?"));
    EXPECT_EQ(n.want_report_message, 1);
    fake_.report_answer = 0;
    ASSERT_TRUE(ui.click("Send Report"));
    EXPECT_EQ(fake_.report_id, "msg-9");
    EXPECT_EQ(fake_netplay_calls(&fake_, "report_message"), 2);
    EXPECT_EQ(n.want_report_message, 0);
    EXPECT_STREQ(n.lobby_status, "Report sent to the moderation queue.");

    // Without a message id there is nothing to send.
    n.report_message_id[0] = 0;
    n.want_report_message = 1;
    ui.frames(2);
    ASSERT_NE(ui.rect("Send Report"), nullptr);
    EXPECT_FALSE(ui.rect("Send Report")->enabled);
}

TEST_F(LobbyPages, NetworkSettingsSaveHandsTheUrlOverAndCancelRestoresIt) {
    ModelPtr m = model();
    vui_open_network_settings(m.get());
    ClickUi ui;
    ui.body = [&] { vui_draw_netplay_dialogs(m.get(), &ui.theme); };
    ui.frames(2);
    std::snprintf(m->lobby_server_url, sizeof m->lobby_server_url, "%s", "wss://elsewhere.test");
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_STREQ(m->lobby_server_url, "wss://lobby.test");
    EXPECT_EQ(m->net.want_network_settings, 0);
    EXPECT_EQ(fake_netplay_calls(&fake_, "set_lobby_url"), 0);

    vui_open_network_settings(m.get());
    ui.frames(2);
    std::snprintf(m->lobby_server_url, sizeof m->lobby_server_url, "%s", "wss://elsewhere.test");
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_EQ(fake_.set_url, "wss://elsewhere.test");
    EXPECT_EQ(fake_netplay_calls(&fake_, "connect"), 1);
    EXPECT_EQ(m->net.want_network_settings, 0);
}

TEST_F(LobbyPages, ViewSizeComboNeedsTwoSizes) {
    static const char* const sizes[] = {"Small", "Large", "Huge"};
    struct Case {
        int count;
        bool shown;
    } cases[] = {{0, false}, {1, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::memset(&desc_, 0, sizeof desc_);
        ASSERT_TRUE(vui_fill_console_descriptor("nes", &desc_));
        desc_.netplay_enabled = 1;
        desc_.netplay = &fake_.table;
        desc_.view_size_names = sizes;
        desc_.view_size_count = c.count;
        LauncherSettings st{};
        ModelPtr m(static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel))));
        vui_model_init(m.get(), &st, &desc_, "");
        ClickUi ui;
        ui.body = [&] { vui_draw_view_size_combo(m.get()); };
        ui.frames(2);
        ASSERT_EQ(ui.rect("Your display##netplay_view") != nullptr, c.shown);
        if (!c.shown) continue;
        ASSERT_TRUE(ui.click("Your display##netplay_view"));
        ASSERT_TRUE(ui.click("Huge"));
        EXPECT_EQ(m->settings.view_size, 2);
    }
}

}  // namespace
