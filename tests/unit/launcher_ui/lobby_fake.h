// The scripted netplay provider with what the lobby list, the landing and
// sign-in pages and the dialogs read: players online, server chat, queues,
// the match offer, sign-in, name checks and the arguments of host, join and
// report. It extends the shared fake: the slots below are replaced after
// fake_netplay_init, every call is still logged by name.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fake_netplay_provider.h"

struct LobbyFake : FakeNetplay {
    std::vector<NetplayOnlinePlayer> online;
    bool has_online = true;
    std::vector<NetplayChatLine> server_chat;
    std::vector<NetplayQueue> queues;
    int queue_count_answer = -1;  // -1: the size of queues
    bool has_offer = false;
    NetplayMatchOffer offer{};
    int sign_in_offered = 0, start_sign_in_answer = 0, set_account_answer = 0, report_answer = 0;
    int host_answer = 0, spectators_on = 0;
    std::string sign_in_error, account_handle;
    std::vector<std::string> rejected_names;
    // What was handed over.
    std::string host_name, host_address, host_password;
    int host_lan_only = -1, host_seats = -1;
    std::string join_password;
    std::string report_id, report_reason, report_note;
    std::vector<std::string> joined_queues;
    std::vector<int> offer_answers, kinds_set;
    std::string account_set;
};

inline LobbyFake* lobby_fake(void* u) { return static_cast<LobbyFake*>(static_cast<FakeNetplay*>(u)); }

inline void lobby_fake_init(LobbyFake* f) {
    fake_netplay_init(f);
    NetplayProvider& t = f->table;
    t.online_count = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("online_count");
        return int32_t(s->online.size());
    };
    t.online_at = [](void* u, int32_t i, NetplayOnlinePlayer* o) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("online_at");
        if (i < 0 || size_t(i) >= s->online.size()) return 0;
        *o = s->online[size_t(i)];
        return 1;
    };
    t.server_chat_count = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("server_chat_count");
        return int32_t(s->server_chat.size());
    };
    t.server_chat_at = [](void* u, int32_t i, NetplayChatLine* o) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("server_chat_at");
        if (i < 0 || size_t(i) >= s->server_chat.size()) return 0;
        *o = s->server_chat[size_t(i)];
        return 1;
    };
    t.queue_count = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("queue_count");
        return s->queue_count_answer >= 0 ? s->queue_count_answer : int32_t(s->queues.size());
    };
    t.queue_at = [](void* u, int32_t i, NetplayQueue* o) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("queue_at");
        if (i < 0 || size_t(i) >= s->queues.size()) return 0;
        *o = s->queues[size_t(i)];
        return 1;
    };
    t.join_queue = [](void* u, const char* id) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("join_queue");
        s->joined_queues.push_back(id ? id : "");
        return s->join_queue_answer;
    };
    t.match_offer = [](void* u, NetplayMatchOffer* o) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("match_offer");
        if (!s->has_offer) return 0;
        *o = s->offer;
        return 1;
    };
    t.answer_offer = [](void* u, int32_t a) {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("answer_offer");
        s->offer_answers.push_back(a);
    };
    t.sign_in_offered = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("sign_in_offered");
        return s->sign_in_offered;
    };
    t.start_sign_in = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("start_sign_in");
        return s->start_sign_in_answer;
    };
    t.sign_in_error = [](void* u) -> const char* {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("sign_in_error");
        return s->sign_in_error.c_str();
    };
    t.account_handle = [](void* u) -> const char* {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("account_handle");
        return s->account_handle.c_str();
    };
    t.set_account_name = [](void* u, const char* n) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("set_account_name");
        s->account_set = n ? n : "";
        return s->set_account_answer;
    };
    t.name_rejected = [](void* u, const char* n) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("name_rejected");
        for (const std::string& r : s->rejected_names)
            if (n && r == n) return 1;
        return 0;
    };
    t.report_message = [](void* u, const char* const* ids, int32_t count, int32_t reason, const char* note) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("report_message");
        (void)reason;
        s->report_id = (ids && count > 0 && ids[0]) ? ids[0] : "";
        s->report_note = note ? note : "";
        return s->report_answer;
    };
    t.host = [](void* u, const char* name, const char* address, const char* password, LauncherSettings*,
                int32_t lan_only, int32_t seats) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("host");
        s->host_name = name ? name : "";
        s->host_address = address ? address : "";
        s->host_password = password ? password : "";
        s->host_lan_only = lan_only;
        s->host_seats = seats;
        return s->host_answer;
    };
    t.join = [](void* u, const char* id, const char* password, const char* bind) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("join");
        s->joined_id = id ? id : "";
        s->join_password = password ? password : "";
        s->joined_bind = bind ? bind : "";
        return s->join_answer;
    };
    t.spectators_allowed = [](void* u) -> int32_t {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("spectators_allowed");
        return s->spectators_on;
    };
    t.set_spectators_allowed = [](void* u, int32_t on) {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("set_spectators_allowed");
        s->spectators_on = on;
    };
    t.set_lobby_kind = [](void* u, int32_t k) {
        LobbyFake* s = lobby_fake(u);
        s->calls.push_back("set_lobby_kind");
        s->kinds_set.push_back(k);
        s->lobby_kind = k;
    };
}

inline NetplayLobbyEntry lobby_row(const char* id, const char* name, int players = 1, int max_players = 2) {
    NetplayLobbyEntry r{};
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.players = players;
    r.max_players = max_players;
    r.latency = 40;
    return r;
}

inline NetplayOnlinePlayer online_player(const char* name, const char* account, int self = 0) {
    NetplayOnlinePlayer r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.account_id, sizeof r.account_id, "%s", account);
    r.self = self;
    return r;
}
