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
#include "tests/support/temp_folder.h"
#include "ui_clicks.h"

namespace {

struct ModelFree {
    void operator()(LauncherModel* m) const { std::free(m); }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelFree>;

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
    }
    ModelPtr model(bool netplay = true, bool with_provider = true) {
        std::memset(&desc_, 0, sizeof desc_);
        EXPECT_TRUE(vui_fill_console_descriptor("nes", &desc_));
        desc_.netplay_enabled = netplay ? 1 : 0;
        desc_.netplay = with_provider ? &fake_.table : nullptr;
        cfg_ = test_temp_dir("lobby_cfg") + "/rom.cfg";
        desc_.rom_cfg_path = cfg_.c_str();
        LauncherSettings s{};
        std::snprintf(s.player_name, sizeof s.player_name, "%s", "Ann");
        ModelPtr m(static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel))));
        vui_model_init(m.get(), &s, &desc_, "");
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
    } cases[] = {
        {"879 pixels: one column", 879, 2, true, false},
        {"880 pixels: two columns", 880, 2, true, true},
        {"wide without online_count: one column", 1400, 2, false, false},
        {"wide in LAN mode: one column", 1400, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby_fake_init(&fake_);
        if (!c.online_slots) fake_.table.online_count = nullptr;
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

}  // namespace
