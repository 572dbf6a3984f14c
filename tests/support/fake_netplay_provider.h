// A netplay provider for tests: every slot answers from fields the test
// sets, logs its name, and any slot can be nulled. With full_width set,
// every text field of a record it fills is written to its last byte with no
// terminator, as a hostile peer could.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "launcher/core/netplay_provider.h"

struct FakeNetplay {
    NetplayProvider table;
    std::vector<std::string> calls;
    bool full_width = false;

    std::string lobby_url = "wss://lobby.test";
    std::string default_name;
    std::string last_error;  // handed out until clear_error
    std::string automatch_error;
    std::string account_name;
    std::string parse_why;  // written into the why buffer
    std::string lan_ip;
    int connected = 0, connecting = 0, in_lobby = 0, is_host = 0, seat_count = 0, max_players = 0;
    int rollback_for_players = -1, start_match = 0, match_ready = 0, settled_ok = 1, join_answer = 0;
    int join_queue_answer = 0, queue_count = 0, sign_in_state = 0, lobby_kind = 0, linked_offered = 0;
    int has_spectator_places = 0, spectator_places = 0, spectator_slot = 0, relay_forced = 0, parse_answer = 0;
    int automatch_offered = 0, automatch_state = 0, queue_seconds = 0, queue_waiting = 0;
    int prematch_query = 0, rollback = 1, input_delay = 6;
    NetplayMatchRecord settled{};
    std::vector<NetplayLobbyEntry> lobbies;
    std::vector<NetplayMember> members;
    std::vector<NetplayLocalAddress> addresses;
    std::vector<NetplayLobbyMod> lobby_mods;

    // What the launcher handed over.
    std::vector<std::string> blocked_lists;
    std::string last_parse_text;
    std::string joined_id, joined_bind;
    std::vector<int> delays_set, predictions_set, rollbacks_set, prematch_flags;
    std::string set_url, set_name;

    // The lobby room: chats, seat moves and swaps, kicks and the match
    // settings (fake_netplay_room.cpp). Host-only slots refuse a caller the
    // lobby does not know as its host: -1 follows is_host, 0 or 1 says what
    // the lobby's side believes whatever is_host answers.
    int lobby_host = -1;
    std::vector<NetplayChatLine> lobby_chat, server_chat;
    std::vector<std::string> lobby_chat_sent, server_chat_sent;
    std::vector<NetplayOnlinePlayer> online;
    int chat_send_answer = 0, move_answer = 0, take_answer = 0, swap_answer = 0, host_may_spectate = 0;
    int input_prediction = 10, swap_state = 0, incoming_from = -1, incoming_swap = 0;
    std::string incoming_name;
    std::vector<std::pair<int, int>> moves, takes, swaps;
    std::vector<int> kicks, swap_answers;
};

void fake_netplay_init(FakeNetplay* f);
// Slot index 1..105 in table order (0 is the user pointer).
void fake_netplay_null_slot(FakeNetplay* f, int index);
void fake_netplay_null_all(FakeNetplay* f);
const char* fake_netplay_slot_name(int index);
int fake_netplay_calls(const FakeNetplay* f, const char* slot);
// Installs the room's slots (called by fake_netplay_init).
void fake_netplay_room_slots(FakeNetplay* f);
