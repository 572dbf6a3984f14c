// The launcher fixture's netplay scenarios: a scripted provider with a few
// lobbies and players, never connected to any server, whose calls that
// change something are logged.
//   netplay-lobbies: the NES descriptor with netplay on; the lobby list shows
//   a lobby hosted from France and one whose name holds an emoji; joining
//   one puts the player in it until Leave.
//   netplay-room-host, netplay-room-guest: the player starts in a room with
//   three others and a few chat lines, as its host or as a guest in P2.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/descriptor.h"
#include "launcher/core/netplay_provider.h"
#include "launcher/core/settings.h"

namespace {

std::vector<std::string>* g_np_log = nullptr;
bool g_np_in_lobby = false;
bool g_np_host = false;

void log_call(const std::string& line) {
    if (g_np_log) g_np_log->push_back(line);
}

struct FixtureLobby {
    const char* id;
    const char* name;
    const char* country;
    int players, max_players, latency;
};
const FixtureLobby kLobbies[] = {
    {"fr-1", "Soir\xC3\xA9" "e du samedi", "FR", 1, 2, 35},
    {"emoji-1", "Smile \xF0\x9F\x98\x80 Club", "JP", 1, 2, 120},
};

struct FixturePlayer {
    const char* name;
    const char* account;
    const char* country;
    int self, in_lobby, hosting;
};
const FixturePlayer kPlayers[] = {
    {"Ann", "acc-ann", "GB", 1, 0, 0},
    {"Marie", "acc-marie", "FR", 0, 1, 1},
    {"Kenji", "acc-kenji", "JP", 0, 1, 1},
};

struct FixtureMember {
    int seat;
    const char* name;
    const char* account;
    const char* country;
    int ready, latency;
};
const FixtureMember kMembers[] = {
    {0, "Marie", "acc-marie", "FR", 1, 0},
    {1, "Ann", "acc-ann", "GB", 1, 48},
    {2, "Kenji", "acc-kenji", "JP", 0, 131},
};

struct FixtureChat {
    const char* name;
    const char* text;
};
const FixtureChat kChat[] = {
    {"", "Kenji joined the lobby."},
    {"Marie", "Bonsoir \xF0\x9F\x98\x80"},
    {"Kenji", "%x%x ready soon"},
};

void copy(char* out, size_t size, const char* s) { std::snprintf(out, size, "%s", s); }

NetplayProvider fixture_provider() {
    NetplayProvider p{};
    p.lobby_url = [](void*) -> const char* { return "wss://lobby.fixture.invalid"; };
    p.connect = [](void*) { log_call("connect"); };
    p.connected = [](void*) -> int32_t { return 0; };
    p.connecting = [](void*) -> int32_t { return 0; };
    p.poll = [](void*) {};
    p.refresh = [](void*) {};
    p.lobby_count = [](void*) -> int32_t { return int32_t(sizeof kLobbies / sizeof kLobbies[0]); };
    p.lobby_at = [](void*, int32_t i, NetplayLobbyEntry* out) -> int32_t {
        if (i < 0 || i >= int32_t(sizeof kLobbies / sizeof kLobbies[0])) return 0;
        const FixtureLobby& l = kLobbies[i];
        copy(out->id, sizeof out->id, l.id);
        copy(out->name, sizeof out->name, l.name);
        copy(out->country, sizeof out->country, l.country);
        out->players = l.players;
        out->max_players = l.max_players;
        out->latency = l.latency;
        return 1;
    };
    p.online_count = [](void*) -> int32_t { return int32_t(sizeof kPlayers / sizeof kPlayers[0]); };
    p.online_at = [](void*, int32_t i, NetplayOnlinePlayer* out) -> int32_t {
        if (i < 0 || i >= int32_t(sizeof kPlayers / sizeof kPlayers[0])) return 0;
        const FixturePlayer& o = kPlayers[i];
        copy(out->name, sizeof out->name, o.name);
        copy(out->account_id, sizeof out->account_id, o.account);
        copy(out->country, sizeof out->country, o.country);
        out->self = o.self;
        out->in_lobby = o.in_lobby;
        out->hosting = o.hosting;
        return 1;
    };
    p.join = [](void*, const char* id, const char*, const char*) -> int32_t {
        log_call(std::string("join ") + (id ? id : ""));
        g_np_in_lobby = true;
        return 0;
    };
    p.leave = [](void*) {
        log_call("leave");
        g_np_in_lobby = false;
    };
    p.in_lobby = [](void*) -> int32_t { return g_np_in_lobby ? 1 : 0; };
    p.is_host = [](void*) -> int32_t { return g_np_host ? 1 : 0; };
    p.seat_count = [](void*) -> int32_t { return 4; };
    p.member_count = [](void*) -> int32_t { return int32_t(sizeof kMembers / sizeof kMembers[0]); };
    p.member_at = [](void*, int32_t i, NetplayMember* out) -> int32_t {
        if (i < 0 || i >= int32_t(sizeof kMembers / sizeof kMembers[0])) return 0;
        const FixtureMember& r = kMembers[i];
        out->seat = r.seat;
        copy(out->name, sizeof out->name, r.name);
        copy(out->account_id, sizeof out->account_id, r.account);
        copy(out->country, sizeof out->country, r.country);
        out->ready = r.ready;
        out->latency = r.latency;
        out->host = r.seat == 0;
        // The local player hosts from P1, or is the guest in P2.
        out->self = (g_np_host && r.seat == 0) || (!g_np_host && r.seat == 1);
        return 1;
    };
    p.move_member = [](void*, int32_t from, int32_t to) -> int32_t {
        log_call("move_member " + std::to_string(from) + " " + std::to_string(to));
        return 0;
    };
    p.kick = [](void*, int32_t seat) { log_call("kick " + std::to_string(seat)); };
    p.lobby_chat_send = [](void*, const char* text) -> int32_t {
        log_call(std::string("lobby_chat_send ") + (text ? text : ""));
        return 0;
    };
    p.lobby_chat_count = [](void*) -> int32_t { return int32_t(sizeof kChat / sizeof kChat[0]); };
    p.lobby_chat_at = [](void*, int32_t i, NetplayChatLine* out) -> int32_t {
        if (i < 0 || i >= int32_t(sizeof kChat / sizeof kChat[0])) return 0;
        copy(out->name, sizeof out->name, kChat[i].name);
        copy(out->text, sizeof out->text, kChat[i].text);
        out->system = kChat[i].name[0] == 0;
        out->sequence = i + 1;
        return 1;
    };
    return p;
}

}  // namespace

// Fills the descriptor and settings of a netplay scenario; false for a
// scenario of another kind.
bool fixture_netplay_scenario(const std::string& scenario, ConsoleDescriptor* d, LauncherSettings* s,
                              std::vector<std::string>* log) {
    bool room = scenario == "netplay-room-host" || scenario == "netplay-room-guest";
    if (scenario != "netplay-lobbies" && !room) return false;
    static NetplayProvider provider = fixture_provider();
    g_np_log = log;
    g_np_in_lobby = room;
    g_np_host = scenario == "netplay-room-host";
    vui_fill_console_descriptor("nes", d);
    d->netplay_enabled = 1;
    d->netplay = &provider;
    copy(s->player_name, sizeof s->player_name, "Ann");
    return true;
}
