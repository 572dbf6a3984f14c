// Netplay services against a scripted provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "exec/mods_hook.h"
#include "launcher/core/descriptor.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_handoff.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_network.h"
#include "launcher/core/netplay_services.h"
#include "platform/udp_probe.h"
#include "tests/support/fake_mods_hook.h"
#include "tests/support/fake_netplay_provider.h"
#include "tests/support/netplay_test_model.h"
#include "tests/support/temp_folder.h"

namespace {

using ModelPtr = NetplayModelPtr;

// Drives the launcher's netplay services through a fake provider table and checks what they write
// to the model and which provider calls they make. The fixture owns the fake, the descriptor and
// the config text; a test builds a model on them, sets the fake's answers, calls a service, then
// reads model fields, recorded values or the call log. Some state lives in the process and not in
// the model, such as the clock and the loopback switch, so it is reset around each test.
// Time-dependent steps run on a hand-moved clock, and the last test repeats the services with
// provider slots set to null.
class NetplayServices : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake is filled before any model is built, because model() hands out a pointer to its
        // table.
        fake_netplay_init(&fake_);
        vui_netplay_reset_process_state();
        plat_udp_probe_loopback_only(true);
    }
    void TearDown() override {
        plat_udp_probe_loopback_only(false);
        // Removes a clock installed by a test, so that its frozen time does not reach the next
        // one.
        vui_netplay_set_clock(nullptr);
    }
    ModelPtr model(bool netplay = true) {
        ModelPtr m = netplay_test_model(&desc_, &cfg_, "np_cfg", &fake_.table, netplay);
        // Building a model can itself call the provider. Emptying the log here lets the counts in
        // a test start from zero.
        fake_.calls.clear();
        return m;
    }
    // Sets the media fields that vui_launch_netplay_match needs to get past its "select your ROM
    // first" refusal. The path turns up again as the argument of match_session_mods.
    static void make_playable(LauncherModel* m) {
        m->media.content_selected = 1;
        std::snprintf(m->media.content_size_text, sizeof m->media.content_size_text, "%s", "40 KB");
        std::snprintf(m->media.content_path, sizeof m->media.content_path, "%s", "/roms/game.nes");
    }
    static NetplayMember member(int seat, const char* name, int latency, int self = 0) {
        NetplayMember r{};
        r.seat = seat;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        r.latency = latency;
        r.self = self;
        // Members are ready unless a test clears the flag, so a waiting player has to be asked for
        // explicitly.
        r.ready = 1;
        return r;
    }
    FakeNetplay fake_;
    ConsoleDescriptor desc_;
    std::string cfg_;
};

// The same code can give different texts: relay_forced picks between the two relay_unavailable
// messages, and a provider text replaces the standard cooldown wording. Codes are matched with
// their case, so "Need_Players" falls through to the general "Lobby error:" form. The "%s%n%x" row
// shows that a code is copied as plain text and not used as a format.
TEST_F(NetplayServices, ErrorCodesBecomeTextsOnce) {
    struct Case {
        const char* code;
        int relay_forced;
        const char* automatch_error;
        const char* status;
    } cases[] = {
        {"password_invalid", 0, "", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", 0, "", "Need two players before starting."},
        {"missing_endpoints", 0, "", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"ice_not_connected", 0, "",
         "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
         "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
        {"host_relay_unproven", 0, "",
         "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
         "connected, then press Play again."},
        {"host_relay_spectators", 0, "",
         "A match carried by the host can't include spectators. Remove them and press Play again."},
        {"relay_unavailable", 1, "",
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
         "connected and remove any spectators."},
        {"relay_unavailable", 0, "",
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check "
         "port forwarding/UPnP and remove any spectators."},
        {"host_slot_fixed", 0, "", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", 0, "", "Only the host can start the match."},
        {"not_all_ready", 0, "", "Lobby server is outdated (ready gate). Retry Play, or redeploy vorlan-net-server main."},
        {"connect_timeout_ice", 0, "",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan", 0, "",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", 0, "", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", 0, "", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", 0, "", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", 0, "", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", 0, "", "Game version does not match the lobby."},
        {"game_mismatch", 0, "", "This lobby is for a different game."},
        {"peer_needs_mods", 0, "",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", 0, "", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", 0, "", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files", 0, "",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", 0, "", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", 0, "", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", 0, "", "Matchmaking: Cooldown For Declining"},
        {"cooldown", 0, "wait 30 s", "Matchmaking: wait 30 s"},
        {"Need_Players", 0, "", "Lobby error: Need_Players"},
        {"%s%n%x", 0, "", "Lobby error: %s%n%x"},
    };
    auto m = model();
    for (const Case& c : cases) {
        fake_.calls.clear();
        m->net.lobby_status[0] = 0;
        fake_.last_error = c.code;
        fake_.relay_forced = c.relay_forced;
        fake_.automatch_error = c.automatch_error;
        vui_netplay_error_text(m.get(), &fake_.table);
        // The status holds at most 159 bytes, so longer messages, such as the one for
        // ice_not_connected, are expected cut at that length.
        EXPECT_STREQ(m->net.lobby_status, std::string(c.status).substr(0, 159).c_str()) << c.code;
        EXPECT_EQ(fake_netplay_calls(&fake_, "clear_error"), 1) << c.code;
        // Cleared: the next frame shows nothing new.
        m->net.lobby_status[0] = 0;
        vui_netplay_error_text(m.get(), &fake_.table);
        EXPECT_STREQ(m->net.lobby_status, "") << c.code;
        EXPECT_EQ(fake_netplay_calls(&fake_, "clear_error"), 1) << c.code;
    }
    // A null result means that there is no text for the code. need_players has one in the table
    // above but yields null with false as the second argument, so callers must be ready for null.
    EXPECT_EQ(vui_netplay_refusal_text("need_players", false), nullptr);
    EXPECT_EQ(vui_netplay_refusal_text("", true), nullptr);
    EXPECT_EQ(vui_netplay_refusal_text(nullptr, true), nullptr);
}

// Rejected names do not go to the status line. The text lands in the error field of the matching
// dialog, and a want_ flag asks for that dialog to open.
TEST_F(NetplayServices, NameErrorsOpenTheirDialogs) {
    auto m = model();
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s", "Bad Name");
    fake_.last_error = "name_rejected";
    vui_netplay_error_text(m.get(), &fake_.table);
    EXPECT_STREQ(m->net.player_name_error, "That name can't be used. Please pick another one.");
    // The refused name is erased from the settings as well, so it is not offered to the provider
    // again.
    EXPECT_STREQ(m->settings.player_name, "");
    EXPECT_EQ(m->net.want_player_name, 1);
    EXPECT_EQ(m->net.name_prompt_done, 1);
    EXPECT_STREQ(m->net.lobby_status, "");
    fake_.last_error = "lobby_name_rejected";
    vui_netplay_error_text(m.get(), &fake_.table);
    EXPECT_STREQ(m->net.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(m->net.want_host_lobby, 1);
}

// A latency of -1 stands for unknown and gives the smallest delay, 4. With rollback the delay
// moves in steps at 50, 80, 120, 160 and 200. Without it the rows fit 4 plus one for each full 33
// 1/3 ms: 34 gives 5, 67 gives 6 and 500 gives 19. 600 would give 22 but is held at 20, and the
// largest int must reach the same cap without overflowing.
TEST_F(NetplayServices, AutomaticDelayAndPrediction) {
    struct Case {
        int worst;
        bool rollback;
        int delay;
    } cases[] = {{-1, true, 4},  {0, true, 4},     {49, true, 4},    {50, true, 5},   {79, true, 5},
                 {80, true, 7},  {119, true, 7},   {120, true, 8},   {160, true, 9},  {200, true, 10},
                 {-1, false, 4}, {1, false, 4},    {33, false, 4},   {34, false, 5},  {67, false, 6},  {500, false, 19},
                 {600, false, 20}, {2147483647, false, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(vui_netplay_auto_input_delay(c.worst, c.rollback), c.delay) << c.worst << " " << c.rollback;
    // Prediction is the delay plus 4, held between 6 and 16: 1 would give 5 and becomes 6, 4 gives
    // 8, and 13 would give 17 and becomes 16.
    struct P {
        int delay, prediction;
    } preds[] = {{1, 6}, {2, 6}, {4, 8}, {10, 14}, {12, 16}, {13, 16}, {20, 16}};
    for (const P& p : preds) EXPECT_EQ(vui_netplay_auto_prediction(p.delay), p.prediction) << p.delay;
}

// The delay comes from the highest latency among the other players, and the prediction from that
// delay. For example, one peer at 50 with rollback gives delay 5 and prediction 5 + 4 = 9.
TEST_F(NetplayServices, StartMatchUsesTheWorstLatencyOfTheOthers) {
    struct Case {
        bool rollback;
        std::vector<int> others;
        int delay;
        int prediction;  // -1: not set
    } cases[] = {
        {true, {-1, -1, -1}, 4, 8},
        {false, {-1, -1}, 4, -1},
        {true, {10, 49}, 4, 8},
        {true, {50}, 5, 9},
        {false, {500, 3}, 19, -1},
        {false, {600}, 20, -1},
    };
    for (const Case& c : cases) {
        auto m = model();
        m->net.rollback = c.rollback;
        fake_.members.clear();
        // If this 9999 were counted, every row would end at the highest delay, so the expected
        // values prove that the self entry is skipped.
        fake_.members.push_back(member(0, "me", 9999, 1));  // the local player never counts
        int seat = 1;
        for (int l : c.others) fake_.members.push_back(member(seat++, "peer", l));
        // The fake outlives the model of each case, so its recorded values are emptied here;
        // otherwise the size check below would count earlier cases too.
        fake_.delays_set.clear();
        fake_.predictions_set.clear();
        fake_.rollbacks_set.clear();
        // An answer of 0 means that the provider accepted the start; the 5 used further down is a
        // refusal.
        fake_.start_match = 0;
        vui_start_netplay_match(m.get(), &fake_.table);
        ASSERT_EQ(fake_.delays_set.size(), 1u);
        EXPECT_EQ(fake_.delays_set[0], c.delay);
        EXPECT_EQ(m->input_delay, c.delay);
        EXPECT_EQ(fake_.rollbacks_set, std::vector<int>{c.rollback ? 1 : 0});
        // Without rollback no prediction is sent at all, not even a zero.
        if (c.prediction < 0) EXPECT_TRUE(fake_.predictions_set.empty());
        else EXPECT_EQ(fake_.predictions_set, std::vector<int>{c.prediction});
        EXPECT_STREQ(m->net.lobby_status, "Starting match\xE2\x80\xA6");
        EXPECT_EQ(fake_.prematch_flags, std::vector<int>{1});
        fake_.prematch_flags.clear();
    }
    auto m = model();
    // With a manual delay the chosen 12 stays as it is and no automatic delay is sent, but the
    // prediction is still derived from it: 12 + 4 = 16.
    m->net.manual_input_delay = 1;
    m->input_delay = 12;
    fake_.delays_set.clear();
    fake_.start_match = 5;
    fake_.prematch_query = 1;
    vui_start_netplay_match(m.get(), &fake_.table);
    EXPECT_TRUE(fake_.delays_set.empty());
    EXPECT_EQ(fake_.predictions_set.back(), 16);
    // After a refused start the prematch flag is sent as 0, where an accepted start sends 1. The
    // loop emptied the list at the end of its last case, so this is the only entry.
    EXPECT_EQ(fake_.prematch_flags, std::vector<int>{0});
    EXPECT_STREQ(m->net.lobby_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
}

// The clock hook takes a plain function without a context argument, so the time it returns has to
// live outside the test.
uint64_t g_now = 0;
uint64_t fake_now() { return g_now; }

// Walks one match through its outcomes in order: no ROM, nothing settled, refused by the mods,
// then accepted. The model and the fake carry over from step to step, which is why counts are
// either reset or compared with the running total.
TEST_F(NetplayServices, LaunchOfASettledMatch) {
    fake_.settled.settled = 1;
    fake_.settled.seat = 1;
    fake_.settled.session = 77;
    // Each byte differs from its neighbours, so the memcmp at the end would notice a shifted or
    // partly copied record.
    for (size_t i = 0; i < sizeof fake_.settled.game; ++i) fake_.settled.game[i] = uint8_t(255 - i);

    // No verified copy: refused on standard error, the match is given back.
    auto m = model();
    testing::internal::CaptureStderr();
    vui_launch_netplay_match(m.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified ROM selected\n");
    EXPECT_STREQ(m->net.lobby_status, "Cannot start: select your ROM first.");
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 1);
    EXPECT_EQ(m->action, 0);

    // Not settled, or a first word of 0: nothing at all.
    make_playable(m.get());
    fake_.calls.clear();
    // Two separate ways of having no match: the provider's call fails, or it succeeds with a
    // record whose settled word is 0. Neither may take the match or start play.
    fake_.settled_ok = 0;
    vui_launch_netplay_match(m.get());
    fake_.settled_ok = 1;
    fake_.settled.settled = 0;
    vui_launch_netplay_match(m.get());
    fake_.settled.settled = 1;
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 0);
    EXPECT_EQ(m->action, 0);

    // The mods refuse: no match_taken, and at most one try a second.
    FakeModsHook mods;
    mods.set_result("match_session_mods", 0);
    mods.set_last_error("feature x needs a newer game");
    m->mods = mods.table();
    vui_netplay_set_clock(fake_now);
    g_now = 5000;
    vui_launch_netplay_match(m.get());
    EXPECT_STREQ(m->net.lobby_status, "Cannot start: feature x needs a newer game");
    // Thirty frames of 16 ms bring the clock to 5480, still less than 1000 ms after the try at
    // 5000, so the hook's count stays at 1.
    for (int frame = 0; frame < 30; ++frame) {
        g_now += 16;
        vui_launch_netplay_match(m.get());
    }
    EXPECT_EQ(mods.count_calls("match_session_mods"), 1);
    // Exactly 1000 ms after the first try a new one is allowed, so the limit itself counts as
    // elapsed.
    g_now = 6000;
    vui_launch_netplay_match(m.get());
    EXPECT_EQ(mods.count_calls("match_session_mods"), 2);
    std::vector<std::string> log = mods.calls();
    EXPECT_NE(std::find(log.begin(), log.end(), "match_session_mods /roms/game.nes"), log.end());
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 0);
    EXPECT_EQ(m->action, 0);

    // Accepted: the record is handed on and the launcher plays.
    g_now = 7000;
    mods.set_result("match_session_mods", 1);
    vui_launch_netplay_match(m.get());
    EXPECT_EQ(m->action, VUI_ACTION_PLAY);
    // All 248 bytes are compared, so the settings must receive the record as the provider gave it,
    // fields and filling bytes alike.
    EXPECT_EQ(std::memcmp(m->settings.netplay_match, &fake_.settled, 248), 0);
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 1);
    // The fake hook was declared after the model and is destroyed first, so the pointer to its
    // table is taken away while it is still valid.
    m->mods = nullptr;
}

// The blocked list has to go out once per connection and again when it changes. The test calls the
// sync as a frame loop would and counts the lists that the provider received.
TEST_F(NetplayServices, BlockedListSentWholeOncePerConnection) {
    std::string text = "[blocked]\n";
    std::string expected;
    for (int i = 0; i < 512; ++i) {
        char id[40];
        // The padded number is 39 characters long, which with its terminator fills the 40-byte
        // buffer exactly.
        std::snprintf(id, sizeof id, "%039d", i);
        text += std::string(id) + " = p\n";
        expected += (i ? ";" : "") + std::string(id);
    }
    std::string dir = test_temp_dir("np_blocked");
    FILE* f = std::fopen((dir + "/moderation.ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    vui_moderation_load(dir.c_str());
    auto m = model();
    // A sync while disconnected sends nothing and must not mark the list as sent, or the first
    // connected frame would skip it.
    fake_.connected = 0;
    vui_sync_blocked_players(m.get());
    EXPECT_TRUE(fake_.blocked_lists.empty());
    fake_.connected = 1;
    for (int frame = 0; frame < 5; ++frame) vui_sync_blocked_players(m.get());
    ASSERT_EQ(fake_.blocked_lists.size(), 1u);
    // 512 ids of 39 characters and 511 separators: 19968 + 511 = 20479. A fixed buffer that cut
    // the list would show up here.
    EXPECT_EQ(fake_.blocked_lists[0].size(), 20479u);
    EXPECT_EQ(fake_.blocked_lists[0], expected);
    fake_.connected = 0;
    // The sync learns of a lost connection from a call made while disconnected. This call is what
    // makes the next connected one send the list again.
    vui_sync_blocked_players(m.get());
    fake_.connected = 1;
    vui_sync_blocked_players(m.get());
    vui_sync_blocked_players(m.get());
    EXPECT_EQ(fake_.blocked_lists.size(), 2u);
    // A change while connected goes out at once.
    vui_moderation_set("000000000000000000000000000000000000000", nullptr, 0);
    vui_sync_blocked_players(m.get());
    ASSERT_EQ(fake_.blocked_lists.size(), 3u);
    // Unblocking the first id removes its 39 characters and one separator, 40 bytes in all.
    EXPECT_EQ(fake_.blocked_lists[2].size(), 20479u - 40u);
}

// Accepts exactly two ASCII letters in either case. As an emoji each letter becomes a regional
// indicator, counted from A at U+1F1E6: F is five further on, so its last byte is A6 + 5 = AB.
// Without emoji support the letters are put in brackets as capitals. Digits, a single letter,
// other bytes and null give no flag.
TEST_F(NetplayServices, CountryFlags) {
    struct Case {
        const char* code;
        bool emoji;
        VuiFlagForm form;
        const char* text;
    } cases[] = {
        {"FR", true, VUI_FLAG_EMOJI, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"fr", false, VUI_FLAG_BRACKETS, "[FR]"},
        {"az", true, VUI_FLAG_EMOJI, "\xF0\x9F\x87\xA6\xF0\x9F\x87\xBF"},
        {"F", true, VUI_FLAG_NONE, ""},
        {"F1", true, VUI_FLAG_NONE, ""},
        {"\xC3\xA9x", false, VUI_FLAG_NONE, ""},
        {"%n", false, VUI_FLAG_NONE, ""},
        {nullptr, true, VUI_FLAG_NONE, ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The filler makes sure that the function ends the text itself, also when the result is
        // empty.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(vui_country_flag_text(c.code, c.emoji, out, sizeof out), c.form);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(NetplayServices, LocalAddresses) {
    auto m = model();
    NetplayLocalAddress a{}, b{}, empty{};
    std::snprintf(a.ip, sizeof a.ip, "%s", "192.168.0.5");
    std::snprintf(b.ip, sizeof b.ip, "%s", "10.0.0.9");
    // The list holds a duplicate and an empty entry; both are dropped, which leaves two addresses.
    // The preferred one is then chosen although it comes last.
    fake_.addresses = {a, empty, a, b};
    vui_copy_text(m->net.preferred_ip, sizeof m->net.preferred_ip, "10.0.0.9");
    vui_refresh_local_addresses(m.get());
    EXPECT_EQ(m->net.local_address_count, 2);
    EXPECT_STREQ(m->detected_address, "10.0.0.9");
    EXPECT_EQ(fake_netplay_calls(&fake_, "lan_address"), 0);

    fake_.addresses.clear();
    // Only an empty address list makes the service fall back to the provider's single LAN address,
    // which is entered under a label of its own.
    fake_.lan_ip = "172.16.0.2";
    vui_refresh_local_addresses(m.get());
    ASSERT_EQ(m->net.local_address_count, 1);
    EXPECT_STREQ(m->net.local_addresses[0].label, "Local network");
    EXPECT_STREQ(m->detected_address, "172.16.0.2");
    // The earlier preference is no longer among the addresses, so it is replaced by the one that
    // was found.
    EXPECT_STREQ(m->net.preferred_ip, "172.16.0.2");

    fake_.lan_ip.clear();
    vui_refresh_local_addresses(m.get());
    EXPECT_STREQ(m->detected_address, "Unavailable");

    // Full-width addresses from a peer are ended inside their fields.
    fake_.full_width = true;
    fake_.addresses = {a};
    vui_refresh_local_addresses(m.get());
    ASSERT_EQ(m->net.local_address_count, 1);
    // The fake now fills its text fields to the last byte without a terminator. The copies must
    // still end, at 63 characters.
    EXPECT_EQ(std::strlen(m->net.local_addresses[0].ip), 63u);
    EXPECT_EQ(std::strlen(m->net.local_addresses[0].label), 63u);
}

// Covers the checks made before a join, the provider's answers and the locked lobby. The selection
// is an index into the provider's current list, so it can be unset or point at a row that has
// gone.
TEST_F(NetplayServices, JoiningTheSelectedLobby) {
    auto m = model();
    m->selected_lobby = -1;
    vui_join_selected_lobby(m.get());
    EXPECT_STREQ(m->net.lobby_status, "Select a lobby from the server list.");
    m->selected_lobby = 0;
    vui_join_selected_lobby(m.get());
    EXPECT_STREQ(m->net.lobby_status, "Selected lobby is no longer available.");

    NetplayLobbyEntry row{};
    // The "lan:" prefix marks a lobby reached by address. What follows it becomes joined_address,
    // and the join sets in_lan_lobby.
    std::snprintf(row.id, sizeof row.id, "%s", "lan:10.0.0.2:7777");
    row.max_players = 12;
    fake_.lobbies = {row};
    vui_join_selected_lobby(m.get());
    EXPECT_EQ(m->in_lan_lobby, 1);
    EXPECT_STREQ(m->net.joined_address, "10.0.0.2:7777");
    // The row claims 12 players, but the room never takes more than 8 seats from it.
    EXPECT_EQ(m->net.seat_count, 8);
    EXPECT_EQ(fake_.joined_id, "lan:10.0.0.2:7777");
    EXPECT_EQ(fake_.joined_bind.rfind("0.0.0.0:", 0), 0u);

    // Of the answers tried here, -3 has a message of its own, while 7 gets the general one.
    fake_.join_answer = -3;
    vui_join_selected_lobby(m.get());
    EXPECT_STREQ(m->net.lobby_status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    fake_.join_answer = 7;
    vui_join_selected_lobby(m.get());
    EXPECT_STREQ(m->net.lobby_status, "Could not join lobby.");

    // A locked row asks for the password dialog and does not call join. The password typed for an
    // earlier lobby is erased, so it cannot be sent to this one.
    fake_.lobbies[0].locked = 1;
    std::snprintf(m->net.join_password, sizeof m->net.join_password, "%s", "old");
    fake_.calls.clear();
    vui_join_selected_lobby(m.get());
    EXPECT_EQ(m->net.want_join_lobby, 1);
    EXPECT_STREQ(m->net.join_password, "");
    EXPECT_EQ(fake_netplay_calls(&fake_, "join"), 0);

    // A row written to its last byte: the id handed back is ended in its field.
    fake_.lobbies[0].locked = 0;
    fake_.join_answer = 0;
    fake_.full_width = true;
    vui_join_selected_lobby(m.get());
    // The id is cut to 39 characters. Being all x it lacks the "lan:" prefix, so the LAN flag left
    // by the earlier joins drops back to 0.
    EXPECT_EQ(fake_.joined_id, std::string(39, 'x'));
    EXPECT_EQ(m->in_lan_lobby, 0);
}

// Follows the browse page from connecting to queueing. A connect passes on the player name and
// also asks for the lobby list.
TEST_F(NetplayServices, ConnectRefreshAndAutomatch) {
    auto m = model();
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s", "Ann");
    vui_connect_lobby_server(m.get());
    EXPECT_EQ(fake_.set_name, "Ann");
    EXPECT_EQ(fake_netplay_calls(&fake_, "connect"), 1);
    EXPECT_EQ(fake_netplay_calls(&fake_, "refresh"), 1);
    EXPECT_EQ(m->lobby_connect_started, 1);
    EXPECT_STREQ(m->net.lobby_status, "Connecting to lobby server\xE2\x80\xA6");
    // While a connection is under way a second request must not open another one, so the connect
    // count stays at 1.
    fake_.connecting = 1;
    vui_connect_lobby_server(m.get());
    EXPECT_EQ(fake_netplay_calls(&fake_, "connect"), 1);

    m->net.lobby_mode = 1;
    m->selected_lobby = 3;
    vui_refresh_lobbies(m.get());
    EXPECT_EQ(fake_netplay_calls(&fake_, "set_browse_mode"), 1);
    EXPECT_STREQ(m->net.lobby_status, "");
    // The list may come back in another order, so a refresh drops the selected index instead of
    // letting it point at a different lobby.
    EXPECT_EQ(m->selected_lobby, -1);

    // The second argument says whether the player is already queued: true leaves the queue, false
    // joins one or asks which.
    vui_automatch_action(&fake_.table, true, m.get());
    EXPECT_EQ(fake_netplay_calls(&fake_, "leave_queue"), 1);
    // With several queues the player has to choose in a dialog. With a single queue, as set next,
    // the service joins it directly.
    fake_.queue_count = 3;
    vui_automatch_action(&fake_.table, false, m.get());
    EXPECT_EQ(m->net.want_automatch, 1);
    fake_.queue_count = 1;
    fake_.join_queue_answer = 2;
    vui_automatch_action(&fake_.table, false, m.get());
    EXPECT_STREQ(m->net.lobby_status, "Could not join the automatch queue.");
    // A text from the provider takes the place of the general failure message, and a later
    // successful join clears the line.
    fake_.automatch_error = "Queue closed";
    vui_automatch_action(&fake_.table, false, m.get());
    EXPECT_STREQ(m->net.lobby_status, "Queue closed");
    fake_.join_queue_answer = 0;
    vui_automatch_action(&fake_.table, false, m.get());
    EXPECT_STREQ(m->net.lobby_status, "");
    // 125 seconds are shown as 2:05; the seconds are padded to two digits.
    EXPECT_EQ(vui_automatch_label(1, 125, 0), "\xE2\x9A\xA1 Queued 2:05");
    EXPECT_EQ(vui_automatch_label(0, 0, 0), "\xE2\x9A\xA1 Automatch");
}

TEST_F(NetplayServices, ModelConstructionAsksTheProvider) {
    // Over-long or out-of-range values from the provider are brought into the model's limits: 100
    // letters become 63, and 12 players become 8.
    fake_.default_name = std::string(100, 'N');
    fake_.lobby_url = "wss://x.test";
    fake_.max_players = 12;
    fake_.rollback_for_players = 0;
    auto m = model();
    EXPECT_EQ(std::string(m->settings.player_name), std::string(63, 'N'));
    EXPECT_STREQ(m->lobby_server_url, "wss://x.test");
    EXPECT_EQ(m->net.host_max_players, 8);
    EXPECT_EQ(m->net.rollback, 0);
    EXPECT_EQ(vui_lobby_max_players(m.get(), 0), 8);
    fake_.max_players = 1;
    // The provider is asked again on each call, so its new answer of 1 counts at once and is
    // raised to the minimum of 2.
    EXPECT_EQ(vui_lobby_max_players(m.get(), 0), 2);

    // Netplay off: nothing is asked and every service returns at once.
    fake_.calls.clear();
    auto off = model(false);
    EXPECT_TRUE(fake_.calls.empty());
    vui_connect_lobby_server(off.get());
    vui_open_network_settings(off.get());
    vui_sync_blocked_players(off.get());
    vui_netplay_route_room(off.get());
    EXPECT_TRUE(fake_.calls.empty());
}

// The routing compares the page with the provider's lobby state and switches between list and
// room. Leaving also resets what belongs to the room: the LAN flag, the open settings and the
// connect marker.
TEST_F(NetplayServices, RoomRouting) {
    auto m = model();
    fake_.in_lobby = 1;
    // The flag is process-wide. Entering a room must clear it, or the new room would pass for one
    // whose settings were already fetched.
    vui_set_room_settings_fetched(true);
    vui_netplay_route_room(m.get());
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_ROOM);
    EXPECT_FALSE(vui_room_settings_fetched());
    fake_.in_lobby = 0;
    m->in_lan_lobby = 1;
    m->net.lobby_settings_open = 1;
    m->lobby_connect_started = 1;
    vui_netplay_route_room(m.get());
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_LIST);
    EXPECT_EQ(m->in_lan_lobby, 0);
    EXPECT_EQ(m->net.lobby_settings_open, 0);
    EXPECT_EQ(m->lobby_connect_started, 0);
    // Without an in_lobby slot the LAN flag decides.
    fake_netplay_null_slot(&fake_, 16);
    // The page is still the list from the step before, so reaching the room here can only come
    // from the LAN flag.
    m->in_lan_lobby = 1;
    vui_netplay_route_room(m.get());
    EXPECT_EQ(m->page, VUI_PAGE_LOBBY_ROOM);
}

// Hosting needs a player name. Without one the name dialog is requested in place of the host
// dialog.
TEST_F(NetplayServices, PlayerNameAndHostDialog) {
    auto m = model();
    vui_open_host_lobby(m.get());
    EXPECT_EQ(m->net.want_player_name, 1);  // no name yet
    EXPECT_EQ(m->net.want_host_lobby, 0);
    // In sign-in state 2 the account's name is used, and in state 0 the name from the settings.
    fake_.sign_in_state = 2;
    fake_.account_name = "Signed";
    EXPECT_STREQ(vui_player_name(m.get()), "Signed");
    // Emptied so that the dialog has to make up a default lobby name from the player's name.
    m->lobby_name[0] = 0;
    vui_open_host_lobby(m.get());
    EXPECT_EQ(m->net.want_host_lobby, 1);
    EXPECT_STREQ(m->lobby_name, "Signed's Lobby");
    fake_.sign_in_state = 0;
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "%s", "Local");
    EXPECT_STREQ(vui_player_name(m.get()), "Local");
}

// Seat numbers come from other players and are used as indexes into the view, so the members here
// sit inside, beyond and far below the valid range.
TEST_F(NetplayServices, RoomViewClampsPeerSeatsAndCounts) {
    auto m = model();
    make_playable(m.get());
    fake_.seat_count = 1;  // ignored: below 2
    fake_.max_players = 0;
    m->net.seat_count = 0;
    NetplayMember host = member(0, "Host", 10);
    host.host = 1;
    NetplayMember waiting = member(1, "Slow", 10);
    waiting.ready = 0;
    NetplayMember far = member(9, "Far", 10);
    // This is the smallest int, written as a subtraction because 2147483648 does not fit in an int
    // literal. The spectator with the same seat checks that subtracting the first spectator seat
    // does not turn it into a valid index.
    NetplayMember negative = member(-2147483647 - 1, "Neg", 10);
    NetplayMember open = member(2, "", 10);
    NetplayMember spec_in = member(9, "Watcher", 0);
    spec_in.spectator = 1;
    NetplayMember spec_out = member(12, "Outside", 0);
    spec_out.spectator = 1;
    NetplayMember spec_wrap = member(-2147483647 - 1, "Wrap", 0);
    spec_wrap.spectator = 1;
    fake_.members = {host, waiting, far, negative, open, spec_in, spec_out, spec_wrap};
    fake_.has_spectator_places = 1;
    fake_.spectator_places = 9;  // clamped to 4
    fake_.spectator_slot = 8;
    LobbyRoomView v;
    vui_build_room_view(m.get(), &fake_.table, &v);
    EXPECT_EQ(v.seat_count, 2);  // the model's two players
    EXPECT_EQ(v.spectator_count, 4);
    EXPECT_EQ(v.first_spectator_seat, 8);
    // Only Host and Slow count: seat 9 and the negative seat lie outside the two seats, and the
    // member without a name is left out.
    EXPECT_EQ(v.seated, 2);
    EXPECT_EQ(v.seat_taken[2], 0);  // an empty name leaves the seat open
    // Seat 9 minus the first spectator seat 8 gives index 1. Seat 12 would give 4, just past the
    // last of the four places.
    EXPECT_TRUE(v.spectator_taken[1]);
    EXPECT_STREQ(v.spectators[1].name, "Watcher");
    EXPECT_FALSE(v.spectator_taken[0] || v.spectator_taken[2] || v.spectator_taken[3]);
    EXPECT_EQ(v.waiting_count, 1);
    EXPECT_STREQ(v.waiting_names, "Slow");
    EXPECT_EQ(v.content_not_ready, 0);

    // seat_count of 12 is kept as 8; 4 seats with linked lobbies offered.
    fake_.seat_count = 12;
    vui_build_room_view(m.get(), &fake_.table, &v);
    EXPECT_EQ(v.seat_count, 8);
    EXPECT_EQ(m->net.seat_count, 8);
    fake_.seat_count = 4;
    fake_.linked_offered = 1;
    vui_build_room_view(m.get(), &fake_.table, &v);
    EXPECT_EQ(v.linked_lobby, 1);
    // A first spectator seat of 0 hides the spectator table.
    fake_.spectator_slot = 0;
    vui_build_room_view(m.get(), &fake_.table, &v);
    // The view is reused without being cleared, so the build itself has to put the earlier
    // spectator count of 4 back to 0.
    EXPECT_EQ(v.spectator_count, 0);

    // Full-width names: ended inside their fields, waiting names cut at 159.
    fake_.full_width = true;
    fake_.members.clear();
    for (int s = 1; s < 4; ++s) {
        NetplayMember w = member(s, "x", 0);
        w.ready = 0;
        fake_.members.push_back(w);
    }
    vui_build_room_view(m.get(), &fake_.table, &v);
    EXPECT_EQ(v.waiting_count, 3);
    EXPECT_EQ(std::strlen(v.seats[1].name), 63u);
    // Three names of 63 characters need at least 189, so the joined text is cut at 159 while
    // waiting_count still says 3.
    EXPECT_EQ(std::strlen(v.waiting_names), 159u);
}

// Turns feature ids into the names of the files they need. The last argument of file() marks a
// file as required, and optional ones stay out of the lists.
TEST_F(NetplayServices, ModFilesOfTheLobby) {
    auto m = model();
    FakeModsHook mods;
    mods.files["pkg/feat"] = {FakeModsHook::file("rom", "Other game ROM", 1), FakeModsHook::file("opt", "Optional", 0)};
    mods.files["pkg/two"] = {FakeModsHook::file("bios", "A BIOS", 1)};
    m->mods = mods.table();
    // Ids are separated by semicolons. Empty parts and the second pkg/feat are skipped, and
    // pkg/none, for which the hook has no files, is shown by the part after its slash.
    EXPECT_EQ(vui_mod_file_names(m.get(), ";pkg/feat;;pkg/two;pkg/feat;pkg/none"), "Other game ROM, A BIOS, none");

    NetplayLobbyMod lm{};
    std::snprintf(lm.package_id, sizeof lm.package_id, "%s", "pkg");
    // Feature ids inside a lobby mod are separated by commas and joined with the package to give
    // keys such as "pkg/feat"; the empty part between the commas is skipped.
    std::snprintf(lm.feature_ids, sizeof lm.feature_ids, "%s", "feat,,two");
    lm.needs_files = 1;
    NetplayLobbyMod plain{};
    std::snprintf(plain.package_id, sizeof plain.package_id, "%s", "pkg");
    std::snprintf(plain.feature_ids, sizeof plain.feature_ids, "%s", "feat");
    fake_.lobby_mods = {lm, plain};
    std::vector<ModMissingFile> need = vui_lobby_required_files(m.get(), &fake_.table);
    // Two entries, although plain names pkg/feat once more: a required file is listed once.
    ASSERT_EQ(need.size(), 2u);
    EXPECT_STREQ(need[0].file.label, "Other game ROM");
    EXPECT_STREQ(need[1].file.label, "A BIOS");

    // In the room: a guest lacking files, and the local player's own files.
    NetplayMember guest = member(1, "Guest", 0);
    guest.mods_known = 1;
    guest.missing_files = 1;
    std::snprintf(guest.missing_file_ids, sizeof guest.missing_file_ids, "%s", "pkg/feat");
    fake_.members = {member(0, "Me", 0, 1), guest};
    fake_.members[0].host = 1;
    LobbyRoomView v;
    vui_build_room_view(m.get(), &fake_.table, &v);
    EXPECT_EQ(v.needs_files_count, 1);
    // The guest's missing ids are turned into labels through the local mods hook and put in
    // brackets after the name.
    EXPECT_STREQ(v.needs_files_names, "Guest (Other game ROM)");
    EXPECT_EQ(v.own_files_count, 2);
    EXPECT_STREQ(v.own_files_names, "Other game ROM, A BIOS");
    EXPECT_EQ(v.content_not_ready, 1);
    m->mods = nullptr;
    // Without a mods hook there is nothing to look files up in, so the list is empty even though
    // the lobby mods still ask for some.
    EXPECT_TRUE(vui_lobby_required_files(m.get(), &fake_.table).empty());
}

// Every service with a table of only the user pointer, then with each slot
// nulled in turn: none may call through a null slot (the sanitizer build
// and the call log both watch).
TEST_F(NetplayServices, NullSlotsAreNeverCalled) {
    std::string dir = test_temp_dir("np_null");
    std::string rec = dir + "/rec";
    FILE* f = std::fopen(rec.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("record", f);
    std::fclose(f);
    // Pass 0 nulls the whole table, and passes 1 to 105 null one slot each. The fake is built anew
    // every time, so that a slot nulled in one pass works again in the next.
    for (int nulled = 0; nulled <= 105; ++nulled) {
        fake_netplay_init(&fake_);
        // This state is meant to carry the services past their early exits: connected, in a lobby,
        // a settled match, two members and one open queue. With less of it, many slots would not
        // be reached and nulling them would show nothing.
        fake_.connected = 1;
        fake_.in_lobby = 1;
        fake_.match_ready = 1;
        fake_.settled.settled = 1;
        fake_.has_spectator_places = 1;
        fake_.spectator_places = 2;
        fake_.spectator_slot = 8;
        fake_.queue_count = 1;
        fake_.sign_in_state = 2;
        fake_.account_name = "Acc";
        fake_.lan_ip = "10.0.0.1";
        fake_.members = {member(0, "me", 5, 1), member(1, "you", 300)};
        NetplayLobbyEntry row{};
        fake_.lobbies = {row};
        if (nulled == 0) fake_netplay_null_all(&fake_);
        else fake_netplay_null_slot(&fake_, nulled);
        // Adds the slot's name to the failures of this pass, which otherwise would not tell which
        // of the 106 passes went wrong.
        SCOPED_TRACE(fake_netplay_slot_name(nulled));
        auto m = model();
        make_playable(m.get());
        FakeModsHook mods;
        mods.files["p/f"] = {FakeModsHook::file("rom", "ROM", 1)};
        m->mods = mods.table();
        NetplayLobbyMod lm{};
        std::snprintf(lm.package_id, sizeof lm.package_id, "%s", "p");
        std::snprintf(lm.feature_ids, sizeof lm.feature_ids, "%s", "f");
        lm.needs_files = 1;
        fake_.lobby_mods = {lm};
        // Some services report refusals on standard error. The text is caught and thrown away, as
        // only the calls matter here.
        testing::internal::CaptureStderr();
        vui_connect_lobby_server(m.get());
        vui_refresh_lobbies(m.get());
        m->net.lobby_mode = 1;
        vui_refresh_lobbies(m.get());
        m->selected_lobby = 0;
        vui_join_selected_lobby(m.get());
        vui_netplay_error_text(m.get(), &fake_.table);
        vui_start_netplay_match(m.get(), &fake_.table);
        vui_launch_netplay_match(m.get());
        vui_refresh_local_addresses(m.get());
        vui_sync_blocked_players(m.get());
        vui_player_name(m.get());
        vui_open_player_name_dialog(m.get());
        vui_open_host_lobby(m.get());
        vui_open_network_settings(m.get());
        // Both queue states are run, because leaving and joining go through different slots.
        vui_automatch_action(&fake_.table, true, m.get());
        vui_automatch_action(&fake_.table, false, m.get());
        vui_netplay_route_room(m.get());
        vui_lobby_max_players(m.get(), 1);
        LobbyRoomView view;
        vui_build_room_view(m.get(), &fake_.table, &view);
        vui_lobby_required_files(m.get(), &fake_.table);
        vui_load_network_settings(m.get());
        int action = 0;
        LauncherSettings s{};
        vui_netplay_launch_handoff_path(rec, &s, &desc_, "", nullptr, 0, &action);
        testing::internal::GetCapturedStderr();
        // The hook is destroyed before the model at the end of the pass, so the model must let go
        // of its table first.
        m->mods = nullptr;
        // A nulled slot must not appear in the log under its name; with the whole table nulled the
        // log must stay empty.
        if (nulled > 0) EXPECT_EQ(fake_netplay_calls(&fake_, fake_netplay_slot_name(nulled)), 0);
        else EXPECT_TRUE(fake_.calls.empty());
    }
}

}  // namespace
