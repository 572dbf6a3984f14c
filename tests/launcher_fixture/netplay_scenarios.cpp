// The launcher fixture's netplay scenarios: a scripted provider with a few
// lobbies and players, never connected to any server, whose calls that
// change something are logged.
//   netplay-lobbies: the NES descriptor with netplay on; the lobby list shows
//   a lobby hosted from France and one whose name holds an emoji; joining
//   one puts the player in it until Leave.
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
    return p;
}

}  // namespace

// Fills the descriptor and settings of a netplay scenario; false for a
// scenario of another kind.
bool fixture_netplay_scenario(const std::string& scenario, ConsoleDescriptor* d, LauncherSettings* s,
                              std::vector<std::string>* log) {
    if (scenario != "netplay-lobbies") return false;
    static NetplayProvider provider = fixture_provider();
    g_np_log = log;
    vui_fill_console_descriptor("nes", d);
    d->netplay_enabled = 1;
    d->netplay = &provider;
    copy(s->player_name, sizeof s->player_name, "Ann");
    return true;
}
