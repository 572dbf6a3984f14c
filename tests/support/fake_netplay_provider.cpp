// A scripted netplay provider for tests.
#include "fake_netplay_provider.h"

#include <cstdio>
#include <cstring>

namespace {
// Overwrites the whole array with 'x', its terminator included, so the text has no end inside the
// field. The template takes N from the array type, so a bare pointer does not compile here.
template <size_t N>
void fill(char (&a)[N]) {
    std::memset(a, 'x', N);
}
// Slot names by position: entry i names the i-th pointer-sized member of the provider table,
// starting with user at 0. fake_netplay_null_slot uses the same numbering, so the order has to
// follow NetplayProvider's members; a swapped pair would still compile and name the wrong slot.
// The slot bodies log these same words, so a name from here can be passed to fake_netplay_calls.
const char* const kNames[106] = {
    "user",
    "lobby_url",
    "set_lobby_url",
    "connect",
    "connected",
    "poll",
    "set_player_name",
    "default_player_name",
    "refresh",
    "lobby_count",
    "lobby_at",
    "lan_address",
    "public_address",
    "host",
    "join",
    "leave",
    "in_lobby",
    "is_host",
    "member_count",
    "member_at",
    "move_member",
    "prematch_notify",
    "start_match",
    "match_ready",
    "match_taken",
    "settled_match",
    "local_address_at",
    "kick",
    "last_error",
    "clear_error",
    "input_delay",
    "set_input_delay",
    "match_query_a",
    "seat_count",
    "match_query_b",
    "rollback",
    "set_rollback",
    "input_prediction",
    "set_input_prediction",
    "multitap_analog",
    "set_multitap_analog",
    "connecting",
    "linked_lobbies_offered",
    "lobby_kind",
    "set_lobby_kind",
    "lobby_mod_count",
    "lobby_mod_at",
    "prematch_query",
    "take_seat",
    "request_seat_swap",
    "incoming_seat_swap",
    "answer_seat_swap",
    "seat_swap_state",
    "clear_seat_swap_state",
    "spectators_allowed",
    "set_spectators_allowed",
    "has_spectator_places",
    "spectator_places",
    "spectator_slot",
    "set_card_offer",
    "guest_cards_allowed",
    "set_guest_cards_allowed",
    "lobby_chat_send",
    "lobby_chat_count",
    "lobby_chat_at",
    "host_may_spectate",
    "online_count",
    "online_at",
    "server_chat_send",
    "server_chat_count",
    "server_chat_at",
    "name_rejected",
    "sign_in_offered",
    "start_sign_in",
    "sign_in_state",
    "account_name",
    "account_handle",
    "sign_in_error",
    "sign_out",
    "set_account_name",
    "report_message",
    "set_blocked_players",
    "set_browse_mode",
    "automatch_offered",
    "queue_count",
    "queue_at",
    "join_queue",
    "leave_queue",
    "automatch_state",
    "queue_seconds",
    "queue_waiting",
    "match_offer",
    "answer_offer",
    "automatch_error",
    "connection_type_count",
    "connection_type_at",
    "connection_type",
    "set_connection_type",
    "max_players",
    "rollback_for_players",
    "parse_launch_record",
    "first_list_notify_b",
    "match_relay",
    "set_content_verified",
    "relay_forced",
    "first_list_notify_a",
};
FakeNetplay* self(void* u) { return static_cast<FakeNetplay*>(u); }
}  // namespace

// Builds the table from nothing: zero it, set user, then assign a lambda per slot. The lambdas
// capture nothing, which lets them convert to plain function pointers, so their state is reached
// through u. A body logs its slot's name first, then answers from a field of the fake or with a
// fixed value. fp has to stay alive and in place while the table is in use, because user is a raw
// pointer to it.
void fake_netplay_init(FakeNetplay* fp) {
    NetplayProvider& t = fp->table;
    // Clearing first means a slot that gets no assignment is null instead of garbage.
    std::memset(&t, 0, sizeof t);
    t.user = fp;
    t.lobby_url = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        // The log gets the bare name with no arguments. It is written first, so a call that is
        // then turned down, such as a bad index in lobby_at, is counted too.
        f->calls.push_back("lobby_url");
        // The pointer leads into the fake's own string, so it goes stale once the test assigns a
        // new lobby_url or the fake is destroyed.
        return f->lobby_url.c_str();
    };
    t.set_lobby_url = [](void* u, const char* a) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_lobby_url");
        (void)a;
        // Kept apart from lobby_url, so the setter does not change what the getter returns. Null
        // is stored as an empty string, as std::string cannot be assigned from null.
        f->set_url = a ? a : "";
    };
    t.connect = [](void* u) -> void {
        FakeNetplay* f = self(u);
        // Connecting changes no state here. The test moves the connected and connecting fields
        // itself, so it decides when, or whether, the link comes up.
        f->calls.push_back("connect");
    };
    t.connected = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("connected");
        return f->connected;
    };
    t.poll = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("poll");
    };
    t.set_player_name = [](void* u, const char* a) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_player_name");
        (void)a;
        f->set_name = a ? a : "";
    };
    t.default_player_name = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("default_player_name");
        return f->default_name.c_str();
    };
    t.refresh = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("refresh");
    };
    t.lobby_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_count");
        // The count comes from the same vector that lobby_at reads, so indexes 0 to count - 1
        // succeed as long as the list does not change between the two calls.
        return int32_t(f->lobbies.size());
    };
    t.lobby_at = [](void* u, int32_t i, NetplayLobbyEntry* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_at");
        (void)i;
        (void)o;
        // A refused index returns 0 with o untouched. With 2 lobbies, 0 and 1 are served, while -1
        // and 2 are refused.
        if (i < 0 || size_t(i) >= f->lobbies.size()) return 0;
        *o = f->lobbies[size_t(i)];
        // Runs after the copy, so the fake's own record keeps its normal texts and clearing
        // full_width brings them back on the next call. Only these three arrays are overwritten;
        // other members arrive as the test set them.
        if (f->full_width) {
            fill(o->id);
            fill(o->name);
            fill(o->country);
        }
        return 1;
    };
    t.lan_address = [](void* u, char* b, int32_t n) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lan_address");
        (void)b;
        (void)n;
        // An empty lan_ip means there is no address to give: the answer is 0 and b is not written.
        if (f->lan_ip.empty()) return 0;
        std::snprintf(b, size_t(n), "%s", f->lan_ip.c_str());
        // This has to follow snprintf, which cuts the address to n - 1 characters and adds a NUL.
        // The memset then covers all n bytes, so n = 16 gives sixteen nines and no terminator.
        // Both calls rely on n being the real, non-negative size of b.
        if (f->full_width) std::memset(b, '9', size_t(n));
        return 1;
    };
    t.public_address = [](void* u, char* b, int32_t n) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("public_address");
        (void)b;
        (void)n;
        return 0;
    };
    t.host = [](void* u, const char* a, const char* b, const char* c, LauncherSettings* s, int32_t i,
                int32_t j) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("host");
        (void)a;
        (void)b;
        (void)c;
        (void)s;
        (void)i;
        (void)j;
        return 0;
    };
    t.join = [](void* u, const char* a, const char* b, const char* c) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("join");
        (void)a;
        (void)b;
        (void)c;
        // Only the first and third texts are kept; b is dropped. They are recorded whatever
        // join_answer is, and each call replaces the texts of the one before.
        f->joined_id = a ? a : "";
        f->joined_bind = c ? c : "";
        return f->join_answer;
    };
    t.leave = [](void* u) -> void {
        FakeNetplay* f = self(u);
        // Leaving is only logged: in_lobby, is_host and members stay as they are until the test
        // changes them.
        f->calls.push_back("leave");
    };
    t.in_lobby = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("in_lobby");
        return f->in_lobby;
    };
    t.is_host = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("is_host");
        return f->is_host;
    };
    t.member_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("member_count");
        return int32_t(f->members.size());
    };
    t.member_at = [](void* u, int32_t i, NetplayMember* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("member_at");
        (void)i;
        (void)o;
        if (i < 0 || size_t(i) >= f->members.size()) return 0;
        *o = f->members[size_t(i)];
        // A text field added to the record later needs its own line here, or it stays terminated
        // when full_width is on.
        if (f->full_width) {
            fill(o->name);
            fill(o->account_id);
            fill(o->country);
            fill(o->missing_file_ids);
        }
        return 1;
    };
    t.move_member = [](void* u, int32_t i, int32_t j) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("move_member");
        (void)i;
        (void)j;
        return 0;
    };
    t.prematch_notify = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("prematch_notify");
        (void)i;
        // Collects the values in call order, so calls with 1 and then 0 append 1, 0 and a test can
        // check the sequence as well as the last value.
        f->prematch_flags.push_back(i);
    };
    t.start_match = [](void* u, LauncherSettings* s) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("start_match");
        (void)s;
        // Separate from match_ready: a start answered with 1 does not make a match ready, so the
        // test sets that field when it wants the next step to come.
        return f->start_match;
    };
    t.match_ready = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("match_ready");
        return f->match_ready;
    };
    t.match_taken = [](void* u) -> void {
        FakeNetplay* f = self(u);
        // match_ready keeps its value here, so a caller that polls it goes on getting the same
        // answer until the test changes the field.
        f->calls.push_back("match_taken");
    };
    t.settled_match = [](void* u, NetplayMatchRecord* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("settled_match");
        (void)o;
        // settled_ok decides, not the content of settled: while it is zero the caller gets 0 and o
        // keeps its old bytes. full_width has no effect on this record.
        if (!f->settled_ok) return 0;
        *o = f->settled;
        return 1;
    };
    t.local_address_at = [](void* u, int32_t i, NetplayLocalAddress* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("local_address_at");
        (void)i;
        (void)o;
        if (i < 0 || size_t(i) >= f->addresses.size()) return 0;
        *o = f->addresses[size_t(i)];
        if (f->full_width) {
            fill(o->ip);
            fill(o->label);
        }
        return 1;
    };
    t.kick = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("kick");
        (void)i;
    };
    t.last_error = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("last_error");
        return f->last_error.c_str();
    };
    t.clear_error = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("clear_error");
        // Here a call does change the fake: last_error returns an empty string until the test sets
        // a new text. A pointer got from last_error before this must not be used any more.
        f->last_error.clear();
    };
    t.input_delay = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("input_delay");
        return f->input_delay;
    };
    t.set_input_delay = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_input_delay");
        (void)i;
        // Recorded in delays_set while input_delay keeps the test's value. With input_delay at 2,
        // setting 3 appends 3 to the list and a read still gives 2.
        f->delays_set.push_back(i);
    };
    t.match_query_a = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("match_query_a");
        return 0;
    };
    t.seat_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("seat_count");
        return f->seat_count;
    };
    t.match_query_b = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("match_query_b");
        return 0;
    };
    t.rollback = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("rollback");
        return f->rollback;
    };
    t.set_rollback = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_rollback");
        (void)i;
        // As with the delay, the request goes to a list and the rollback field stays as it was.
        f->rollbacks_set.push_back(i);
    };
    t.input_prediction = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("input_prediction");
        return 0;
    };
    t.set_input_prediction = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_input_prediction");
        (void)i;
        // The requests are collected for the test, but the getter above answers 0 regardless of
        // them.
        f->predictions_set.push_back(i);
    };
    t.multitap_analog = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("multitap_analog");
        return 0;
    };
    t.set_multitap_analog = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_multitap_analog");
        (void)i;
    };
    t.connecting = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("connecting");
        return f->connecting;
    };
    t.linked_lobbies_offered = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("linked_lobbies_offered");
        return f->linked_offered;
    };
    t.lobby_kind = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_kind");
        // Set by the test alone; the set_lobby_kind body below logs its call and drops the value.
        return f->lobby_kind;
    };
    t.set_lobby_kind = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_lobby_kind");
        (void)i;
    };
    t.lobby_mod_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_mod_count");
        return int32_t(f->lobby_mods.size());
    };
    t.lobby_mod_at = [](void* u, int32_t i, NetplayLobbyMod* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_mod_at");
        (void)i;
        (void)o;
        if (i < 0 || size_t(i) >= f->lobby_mods.size()) return 0;
        *o = f->lobby_mods[size_t(i)];
        if (f->full_width) {
            fill(o->package_id);
            fill(o->package_name);
            fill(o->feature_ids);
        }
        return 1;
    };
    t.prematch_query = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("prematch_query");
        return f->prematch_query;
    };
    t.take_seat = [](void* u, int32_t i, int32_t j) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("take_seat");
        (void)i;
        (void)j;
        return 0;
    };
    t.request_seat_swap = [](void* u, int32_t i, int32_t j) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("request_seat_swap");
        (void)i;
        (void)j;
        return 0;
    };
    t.incoming_seat_swap = [](void* u, char* b, int32_t n, int32_t* p) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("incoming_seat_swap");
        (void)b;
        (void)n;
        (void)p;
        // Neither b nor p is written, so a caller has to check the result before reading either.
        return 0;
    };
    t.answer_seat_swap = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("answer_seat_swap");
        (void)i;
    };
    t.seat_swap_state = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("seat_swap_state");
        return 0;
    };
    t.clear_seat_swap_state = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("clear_seat_swap_state");
    };
    t.spectators_allowed = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("spectators_allowed");
        return 0;
    };
    t.set_spectators_allowed = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_spectators_allowed");
        (void)i;
    };
    t.has_spectator_places = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("has_spectator_places");
        // Not derived from spectator_places, so a test has to keep the two fields in step itself,
        // or can set them apart on purpose.
        return f->has_spectator_places;
    };
    t.spectator_places = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("spectator_places");
        return f->spectator_places;
    };
    t.spectator_slot = [](void* u, int32_t i) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("spectator_slot");
        (void)i;
        return f->spectator_slot;
    };
    t.set_card_offer = [](void* u, int32_t i, int32_t j) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_card_offer");
        (void)i;
        (void)j;
    };
    t.guest_cards_allowed = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("guest_cards_allowed");
        return 0;
    };
    t.set_guest_cards_allowed = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_guest_cards_allowed");
        (void)i;
    };
    t.lobby_chat_send = [](void* u, const char* a) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_send");
        (void)a;
        return 0;
    };
    t.lobby_chat_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_count");
        // A count of 0 agrees with the lobby_chat_at body, which refuses each index and leaves o
        // unwritten. The bodies of the online and server chat pairs below work the same way.
        return 0;
    };
    t.lobby_chat_at = [](void* u, int32_t i, NetplayChatLine* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_at");
        (void)i;
        (void)o;
        return 0;
    };
    t.host_may_spectate = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("host_may_spectate");
        return 0;
    };
    t.online_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("online_count");
        return 0;
    };
    t.online_at = [](void* u, int32_t i, NetplayOnlinePlayer* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("online_at");
        (void)i;
        (void)o;
        return 0;
    };
    t.server_chat_send = [](void* u, const char* a) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_send");
        (void)a;
        return 0;
    };
    t.server_chat_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_count");
        return 0;
    };
    t.server_chat_at = [](void* u, int32_t i, NetplayChatLine* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_at");
        (void)i;
        (void)o;
        return 0;
    };
    t.name_rejected = [](void* u, const char* a) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("name_rejected");
        (void)a;
        return 0;
    };
    t.sign_in_offered = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("sign_in_offered");
        return 0;
    };
    t.start_sign_in = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("start_sign_in");
        return 0;
    };
    t.sign_in_state = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("sign_in_state");
        // Reported as the test set it. The start_sign_in and sign_out bodies only log their calls,
        // so neither moves this state nor changes account_name.
        return f->sign_in_state;
    };
    t.account_name = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("account_name");
        return f->account_name.c_str();
    };
    t.account_handle = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("account_handle");
        return "";
    };
    t.sign_in_error = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("sign_in_error");
        return "";
    };
    t.sign_out = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("sign_out");
    };
    t.set_account_name = [](void* u, const char* a) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_account_name");
        (void)a;
        return 0;
    };
    t.report_message = [](void* u, const char* const* a, int32_t i, int32_t j, const char* b) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("report_message");
        (void)a;
        (void)i;
        (void)j;
        (void)b;
        return 0;
    };
    t.set_blocked_players = [](void* u, const char* a) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_blocked_players");
        (void)a;
        // The whole text of each call is kept in order. Null is stored as an empty entry, so the
        // list still grows by one per call.
        f->blocked_lists.push_back(a ? a : "");
    };
    t.set_browse_mode = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_browse_mode");
        (void)i;
    };
    t.automatch_offered = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("automatch_offered");
        return f->automatch_offered;
    };
    t.queue_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("queue_count");
        // A plain field, not the size of a list: with queue_count at 2, the queue_at body below
        // still returns 0 for indexes 0 and 1.
        return f->queue_count;
    };
    t.queue_at = [](void* u, int32_t i, NetplayQueue* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("queue_at");
        (void)i;
        (void)o;
        return 0;
    };
    t.join_queue = [](void* u, const char* a) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("join_queue");
        (void)a;
        // The text is not kept, and automatch_state stays as the test set it, whatever the answer
        // is.
        return f->join_queue_answer;
    };
    t.leave_queue = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("leave_queue");
    };
    t.automatch_state = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("automatch_state");
        return f->automatch_state;
    };
    t.queue_seconds = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("queue_seconds");
        // No clock runs here: the number moves only when the test changes the field, which keeps
        // waiting times exact and independent of how fast the test runs.
        return f->queue_seconds;
    };
    t.queue_waiting = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("queue_waiting");
        return f->queue_waiting;
    };
    t.match_offer = [](void* u, NetplayMatchOffer* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("match_offer");
        (void)o;
        return 0;
    };
    t.answer_offer = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("answer_offer");
        (void)i;
    };
    t.automatch_error = [](void* u) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("automatch_error");
        return f->automatch_error.c_str();
    };
    t.connection_type_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("connection_type_count");
        return 0;
    };
    t.connection_type_at = [](void* u, int32_t i, int32_t* p) -> const char* {
        FakeNetplay* f = self(u);
        f->calls.push_back("connection_type_at");
        (void)i;
        (void)p;
        // Returns an empty text without writing through p, so what p points at keeps the caller's
        // value.
        return "";
    };
    t.connection_type = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("connection_type");
        return 0;
    };
    t.set_connection_type = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_connection_type");
        (void)i;
    };
    t.max_players = [](void* u, int32_t i) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("max_players");
        (void)i;
        // i is ignored, so asking with 2 or with 8 gives the same number. The rollback_for_players
        // body below works the same way.
        return f->max_players;
    };
    t.rollback_for_players = [](void* u, int32_t i) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("rollback_for_players");
        (void)i;
        return f->rollback_for_players;
    };
    t.parse_launch_record = [](void* u, const char* a, char* b, int32_t n) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("parse_launch_record");
        (void)a;
        (void)b;
        (void)n;
        // Holds the text of the latest call only, and is set before the outcome, so it can be
        // checked whatever the answer is.
        f->last_parse_text = a ? a : "";
        // An empty parse_why leaves b unwritten by this line, so the caller should give b a
        // defined content beforehand. Otherwise the text is cut to n - 1 characters and
        // terminated.
        if (!f->parse_why.empty()) std::snprintf(b, size_t(n), "%s", f->parse_why.c_str());
        // Replaces the text with n 'w' bytes and no NUL, even when parse_why is empty.
        // parse_answer does not depend on either, so a test can pair an answer with the text it
        // likes.
        if (f->full_width) std::memset(b, 'w', size_t(n));
        return f->parse_answer;
    };
    t.first_list_notify_b = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("first_list_notify_b");
        (void)i;
    };
    t.match_relay = [](void* u, char* b, int32_t n) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("match_relay");
        (void)b;
        (void)n;
        return 0;
    };
    t.set_content_verified = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_content_verified");
        (void)i;
    };
    t.relay_forced = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("relay_forced");
        return f->relay_forced;
    };
    t.first_list_notify_a = [](void* u, int32_t i) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("first_list_notify_a");
        (void)i;
    };
    // Has to come after the rest: the memset and the assignments above would overwrite what was
    // put into those slots before them.
    fake_netplay_room_slots(fp);
}

// Clears one slot by its position in kNames; index 3, for example, nulls connect. The members have
// different function types, so the table is copied into an array of plain pointers, changed there
// and copied back. memcpy avoids accessing a member through the wrong pointer type.
void fake_netplay_null_slot(FakeNetplay* f, int index) {
    // Index 0 is refused because it is user: without it, self would hand the slot bodies a null
    // fake. Out-of-range indexes are ignored, and the caller gets no sign of it.
    if (index < 1 || index > 105) return;
    void* slots[106];
    // Adding or removing a provider member stops the build here until 106 is changed. The check
    // cannot notice reordered members, so kNames has to be brought along by hand, and so do the
    // 105 limits.
    static_assert(sizeof slots == sizeof(NetplayProvider), "one pointer per slot");
    std::memcpy(slots, &f->table, sizeof slots);
    slots[index] = nullptr;
    std::memcpy(&f->table, slots, sizeof slots);
}

// Leaves user in place and clears the 105 slots after it. Another fake_netplay_init rebuilds the
// table.
void fake_netplay_null_all(FakeNetplay* f) {
    for (int i = 1; i <= 105; ++i) fake_netplay_null_slot(f, i);
}

// Takes 0 as well, unlike fake_netplay_null_slot, and gives "user" for it. Outside 0 to 105 the
// answer is an empty string, not null, so a test can print it directly.
const char* fake_netplay_slot_name(int index) { return (index >= 0 && index <= 105) ? kNames[index] : ""; }

int fake_netplay_calls(const FakeNetplay* f, const char* slot) {
    int n = 0;
    // The log holds bare names, so whole-string equality is enough: a log of poll, lobby_at, poll
    // gives 2 for "poll", and "lobby" matches nothing. slot must not be null, as the comparison
    // reads it as a C string.
    for (const std::string& c : f->calls)
        if (c == slot) ++n;
    return n;
}
