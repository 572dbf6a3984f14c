// The scripted provider's lobby-room slots: chats that keep what was sent,
// seat moves, swaps and kicks that record their arguments, and host-only
// slots that refuse a guest the way a lobby server does.
#include <cstdio>
#include <cstring>

#include "fake_netplay_provider.h"

namespace {
// Installs the lobby room's slots as lambdas that capture nothing, so each call finds its state by
// casting the user pointer it is handed; that pointer must therefore be the FakeNetplay itself. A
// slot logs its name before anything else, then records its arguments or answers from a field the
// test set. Slots reserved for the host pass through one shared refusal check, and both chat
// readers share one bounds-checked copy. Setters write the same fields the getters read, so an
// accepted change shows in the next answer.
FakeNetplay* self(void* u) { return static_cast<FakeNetplay*>(u); }

// Taking the array by reference makes N its real length; a plain pointer does not compile here, so
// the size cannot silently become that of a pointer.
template <size_t N>
void fill(char (&a)[N]) {
    std::memset(a, 'x', N);
}

// Inside a lobby only its host may rearrange it or change its settings;
// before a lobby exists the settings prepare the one about to be hosted.
// A slot with an answer refuses through it; one without leaves an error
// code for the next poll.
bool refused(FakeNetplay* f, bool answers = false) {
    if (!f->in_lobby) return false;
    // A lobby_host of 0 or 1 wins over is_host. With in_lobby 1, is_host 1 and lobby_host 0 the
    // caller is refused; with lobby_host -1 the same caller passes.
    int host = f->lobby_host >= 0 ? f->lobby_host : f->is_host;
    if (host) return false;
    if (!answers) f->last_error = "host_only";
    return true;
}

// Returns 1 with a copy in *o, or 0 with *o untouched. o must point to a record, as it is not
// checked.
int32_t chat_at(FakeNetplay* f, const std::vector<NetplayChatLine>& lines, int32_t i, NetplayChatLine* o) {
    // The sign is tested before the cast, since -1 as size_t would be a huge index. An empty list
    // answers 0 for index 0.
    if (i < 0 || size_t(i) >= lines.size()) return 0;
    *o = lines[size_t(i)];
    // This has to follow the copy, which would otherwise put the terminated text back. Only the
    // caller's record is overwritten; the stored line stays as the test wrote it.
    if (f->full_width) {
        fill(o->name);
        fill(o->message_id);
        fill(o->account_id);
        fill(o->text);
    }
    return 1;
}
}  // namespace

void fake_netplay_room_slots(FakeNetplay* fp) {
    NetplayProvider& t = fp->table;
    t.move_member = [](void* u, int32_t from, int32_t to) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("move_member");
        // The refusal comes before the record, so moves holds only what got past the host check.
        // The caller learns of it from -1, and last_error stays as it was.
        if (refused(f, true)) return -1;
        f->moves.emplace_back(from, to);
        return f->move_answer;
    };
    t.kick = [](void* u, int32_t seat) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("kick");
        // There is no return value to refuse through, so a guest's kick shows up as last_error
        // "host_only", with the call logged and kicks unchanged.
        if (!refused(f)) f->kicks.push_back(seat);
    };
    t.start_match = [](void* u, LauncherSettings*) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("start_match");
        return refused(f, true) ? -1 : f->start_match;
    };
    t.set_input_delay = [](void* u, int32_t frames) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_input_delay");
        // A refused change leaves both the history and the current value alone: a guest who sets 3
        // while the delay is 6 still reads 6 from input_delay.
        if (refused(f)) return;
        f->delays_set.push_back(frames);
        f->input_delay = frames;
    };
    t.input_delay = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("input_delay");
        return f->input_delay;
    };
    t.set_input_prediction = [](void* u, int32_t frames) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_input_prediction");
        if (refused(f)) return;
        f->predictions_set.push_back(frames);
        f->input_prediction = frames;
    };
    t.input_prediction = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("input_prediction");
        return f->input_prediction;
    };
    t.set_rollback = [](void* u, int32_t on) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_rollback");
        if (refused(f)) return;
        f->rollbacks_set.push_back(on);
        f->rollback = on;
    };
    t.set_multitap_analog = [](void* u, int32_t) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_multitap_analog");
        // Called only for its side effect on last_error. The value passed in is not kept, so a
        // test can see that the call was made but not what it asked for.
        refused(f);
    };
    t.set_spectators_allowed = [](void* u, int32_t) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_spectators_allowed");
        refused(f);
    };
    t.set_guest_cards_allowed = [](void* u, int32_t) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("set_guest_cards_allowed");
        refused(f);
    };
    t.take_seat = [](void* u, int32_t seat, int32_t host) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("take_seat");
        // No host check here: the request is recorded whatever take_answer says, so a failing
        // answer still leaves an entry in takes.
        f->takes.emplace_back(seat, host);
        return f->take_answer;
    };
    t.request_seat_swap = [](void* u, int32_t seat, int32_t host) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("request_seat_swap");
        f->swaps.emplace_back(seat, host);
        return f->swap_answer;
    };
    t.incoming_seat_swap = [](void* u, char* name, int32_t size, int32_t* from) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("incoming_seat_swap");
        // With no request pending, neither name nor from is written. Reading a pending one does
        // not use it up; it is reported again until answer_seat_swap clears it.
        if (!f->incoming_swap) return 0;
        if (name && size > 0) {
            // Cuts a long name to fit and terminates it: with size 4, "Alice" becomes "Ali". The
            // full_width fill must come second, because it replaces that terminator too.
            std::snprintf(name, size_t(size), "%s", f->incoming_name.c_str());
            if (f->full_width) std::memset(name, 'x', size_t(size));
        }
        if (from) *from = f->incoming_from;
        return 1;
    };
    t.answer_seat_swap = [](void* u, int32_t accept) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("answer_seat_swap");
        f->swap_answers.push_back(accept);
        // Accepting and declining both end the request. swap_state is not touched, so a test that
        // wants an outcome reported sets it separately.
        f->incoming_swap = 0;
    };
    t.seat_swap_state = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("seat_swap_state");
        return f->swap_state;
    };
    t.clear_seat_swap_state = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("clear_seat_swap_state");
        f->swap_state = 0;
    };
    t.host_may_spectate = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("host_may_spectate");
        return f->host_may_spectate;
    };
    t.lobby_chat_send = [](void* u, const char* text) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_send");
        // A null text is kept as an empty string, because building a std::string from null is
        // undefined. Nothing is added to lobby_chat, so a sent line is not echoed back by
        // lobby_chat_at.
        f->lobby_chat_sent.push_back(text ? text : "");
        return f->chat_send_answer;
    };
    t.lobby_chat_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_count");
        return int32_t(f->lobby_chat.size());
    };
    t.lobby_chat_at = [](void* u, int32_t i, NetplayChatLine* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("lobby_chat_at");
        return chat_at(f, f->lobby_chat, i, o);
    };
    t.server_chat_send = [](void* u, const char* text) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_send");
        f->server_chat_sent.push_back(text ? text : "");
        return f->chat_send_answer;
    };
    t.server_chat_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_count");
        return int32_t(f->server_chat.size());
    };
    t.server_chat_at = [](void* u, int32_t i, NetplayChatLine* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("server_chat_at");
        return chat_at(f, f->server_chat, i, o);
    };
    t.leave = [](void* u) -> void {
        FakeNetplay* f = self(u);
        f->calls.push_back("leave");
        // With in_lobby at 0 the refusal check lets everything through again. The host fields,
        // chats and recorded calls survive leaving.
        f->in_lobby = 0;
        f->seat_count = 0;
    };
    t.online_count = [](void* u) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("online_count");
        return int32_t(f->online.size());
    };
    t.online_at = [](void* u, int32_t i, NetplayOnlinePlayer* o) -> int32_t {
        FakeNetplay* f = self(u);
        f->calls.push_back("online_at");
        // Same contract as the chat readers: 0 and an untouched record for an index outside the
        // list.
        if (i < 0 || size_t(i) >= f->online.size()) return 0;
        *o = f->online[size_t(i)];
        if (f->full_width) {
            fill(o->name);
            fill(o->account_id);
            fill(o->country);
            fill(o->detail);
        }
        return 1;
    };
}
