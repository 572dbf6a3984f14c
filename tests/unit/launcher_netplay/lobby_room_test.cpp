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
#include "tests/support/fake_netplay_provider.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/launcher_ui/ui_clicks.h"

namespace {

struct ModelFree {
    void operator()(LauncherModel* m) const { std::free(m); }
};
using ModelPtr = std::unique_ptr<LauncherModel, ModelFree>;

// Every emoji becomes a small square of one colour.
bool square_raster(const uint8_t*, size_t, int size, VuiEmojiImage* image) {
    image->width = image->height = size;
    image->pixels = static_cast<uint8_t*>(std::malloc(size_t(size) * size_t(size) * 4));
    std::memset(image->pixels, 0xC0, size_t(size) * size_t(size) * 4);
    return true;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

NetplayChatLine chat_line(const char* name, const char* account, const char* text, int seq, int self = 0,
                          int system = 0) {
    NetplayChatLine l{};
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.account_id, sizeof l.account_id, "%s", account);
    std::snprintf(l.text, sizeof l.text, "%s", text);
    std::snprintf(l.message_id, sizeof l.message_id, "m%d", seq);
    l.sequence = seq;
    l.self = self;
    l.system = system;
    return l;
}

class LobbyRoom : public ::testing::Test {
  protected:
    void reset_fake() {
        fake_ = FakeNetplay();
        fake_netplay_init(&fake_);
    }
    void SetUp() override {
        reset_fake();
        vui_netplay_reset_process_state();
        vui_moderation_load(test_temp_dir("room_mod").c_str());
        vui_emoji_reset_for_tests(18);
        vui_emoji_set_rasterizer(square_raster);
        vui_set_room_settings_fetched(false);
    }
    void TearDown() override {
        vui_emoji_set_rasterizer(nullptr);
        vui_emoji_reset_for_tests(0);
    }
    ModelPtr model(bool netplay = true, bool provider = true) {
        std::memset(&desc_, 0, sizeof desc_);
        EXPECT_TRUE(vui_fill_console_descriptor("nes", &desc_));
        desc_.netplay_enabled = netplay ? 1 : 0;
        desc_.netplay = provider ? &fake_.table : nullptr;
        cfg_ = test_temp_dir("room_cfg") + "/rom.cfg";
        desc_.rom_cfg_path = cfg_.c_str();
        LauncherSettings s{};
        ModelPtr m(static_cast<LauncherModel*>(std::calloc(1, sizeof(LauncherModel))));
        vui_model_init(m.get(), &s, &desc_, "");
        fake_.calls.clear();
        return m;
    }
    NetplayChatChannel lobby_channel() {
        return {fake_.table.user, fake_.table.lobby_chat_send, fake_.table.lobby_chat_count, fake_.table.lobby_chat_at};
    }
    void chat_body(ClickUi& ui, LauncherModel* m) {
        channel_ = lobby_channel();
        ui.body = [this, &ui, m] {
            vui_draw_chat_box(m, &ui.theme, &channel_, "lobby_chat", "CHAT", "Say hello", "Message the lobby",
                              "Chat is not available in this room.", m->net.lobby_chat_edit,
                              sizeof m->net.lobby_chat_edit, &m->net.lobby_chat_seen, &m->net.lobby_chat_refocus);
        };
    }
    // Puts text in the chat field, focuses it and presses Enter.
    void enter_chat(ClickUi& ui, LauncherModel* m, const std::string& text) {
        std::snprintf(m->net.lobby_chat_edit, sizeof m->net.lobby_chat_edit, "%s", text.c_str());
        ASSERT_TRUE(ui.click("##chat_edit"));
        ui.key(ImGuiKey_Enter);
    }
    FakeNetplay fake_;
    ConsoleDescriptor desc_;
    std::string cfg_;
    NetplayChatChannel channel_{};
};

TEST_F(LobbyRoom, ChatHidesIgnoredAndBlockedPlayersAndShowsSystemLines) {
    auto m = model();
    ASSERT_EQ(vui_moderation_set("acc-ign", "Ign", 1), 0);
    ASSERT_EQ(vui_moderation_set("acc-blk", "Blk", 2), 0);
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
    struct Case {
        const char* text;
        bool shown;
    } cases[] = {
        {"hello from ann", true}, {"Ann", true},         {"ignored words", false}, {"Ign", false},
        {"blocked words", false}, {"Blk", false},        {"server notice", true},  {"my own line", true},
        {"%x%x", true},           {"?", true},           {"Say hello", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ui.seen(c.text), c.shown) << c.text;
    EXPECT_EQ(ui.colour_of("Me"), ui.theme.ok);
    EXPECT_EQ(ui.colour_of("Ann"), ui.theme.accent);
    EXPECT_EQ(ui.colour_of("server notice"), ui.theme.text_muted);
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

TEST_F(LobbyRoom, EmojiHeavyMessagesGoOutWholeOrNotAtAll) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
                               "\xF0\x9F\x91\xA6";
    ASSERT_EQ(family.size(), 25u);
    // Twenty faces joined into one cluster: 137 bytes behind one glyph.
    std::string chain = "\xF0\x9F\x98\x80";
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
        std::string shown = vui_emoji_display_string(c.stored);
        ASSERT_EQ(shown.size(), 63u * 4u);  // one glyph each, and it fits the field
        enter_chat(ui, m.get(), shown);
        if (c.sent) {
            ASSERT_EQ(fake_.lobby_chat_sent.size(), 1u);
            EXPECT_EQ(fake_.lobby_chat_sent[0], c.stored);
            EXPECT_EQ(m->net.lobby_chat_edit[0], 0);
        } else {
            EXPECT_TRUE(fake_.lobby_chat_sent.empty());
            EXPECT_EQ(std::string(m->net.lobby_status), "Message too long to send. Shorten it and try again.");
            EXPECT_EQ(std::string(m->net.lobby_chat_edit), shown);
        }
    }
}

TEST_F(LobbyRoom, ChatCallsNothingWithoutNetplayOrProvider) {
    for (int variant = 0; variant < 2; ++variant) {
        fake_.lobby_chat = {chat_line("Ann", "a", "hi", 1)};
        auto m = model(variant == 1, variant == 0);
        if (variant == 1) m->netplay = nullptr;
        ClickUi ui;
        chat_body(ui, m.get());
        ui.frames(2);
        EXPECT_TRUE(fake_.calls.empty());
        EXPECT_FALSE(ui.seen("CHAT"));
    }
}


}  // namespace
