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

}  // namespace
