// Netplay services over the game's NetplayProvider.
#include "launcher/core/netplay_services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec/mods_hook.h"
#include "launcher/core/logic_calls.h"
#include "launcher/core/model.h"
#include "launcher/core/mods_catalogue.h"
#include "launcher/core/mods_job.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_network.h"

namespace {

// Records come back from the provider through out-parameters, with text in fixed-size fields. The
// end_* helpers run those fields through vui_end_text, and callers do this before reading the
// fields as C strings. A new text field in one of these structs needs a line here too.
void end_member(NetplayMember* r) {
    vui_end_text(r->name);
    vui_end_text(r->account_id);
    vui_end_text(r->country);
    vui_end_text(r->missing_file_ids);
}
void end_lobby(NetplayLobbyEntry* r) {
    vui_end_text(r->id);
    vui_end_text(r->name);
    vui_end_text(r->country);
}
void end_address(NetplayLocalAddress* r) {
    vui_end_text(r->ip);
    vui_end_text(r->label);
}
void end_mod(NetplayLobbyMod* r) {
    vui_end_text(r->package_id);
    vui_end_text(r->package_name);
    vui_end_text(r->feature_ids);
}

// Asks a yes/no slot of the provider. A null provider or an unfilled slot counts as "no", so
// callers need no null checks of their own.
bool ask(const NetplayProvider* p, int32_t (*slot)(void*)) { return p && slot && slot(p->user) != 0; }

std::string str_of(const char* s) { return s ? std::string(s) : std::string(); }

// Null text clears the status, because it is copied as an empty string.
void set_status(LauncherModel* m, const char* text) {
    vui_copy_text(m->net.lobby_status, sizeof m->net.lobby_status, text ? text : "");
}

uint64_t steady_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
// Time source for the retry throttle in vui_launch_netplay_match. It is a pointer so that
// vui_netplay_set_clock can swap it.
uint64_t (*g_now_ms)() = steady_ms;

// The last blocked list handed to the provider, sized for a full list.
char g_blocked_sent[kVuiBlockedIdsSize];
// False means the provider has no current list from us, so the next sync while connected sends one
// even if the ids are unchanged.
bool g_blocked_was_sent = false;
bool g_room_settings_fetched = false;
// A launch refused by the mods is retried while the match stays ready, but
// at most once a second.
bool g_mods_failed = false;
// Clock reading in milliseconds at the last mods refusal, meaningful while g_mods_failed is true.
uint64_t g_mods_failed_at = 0;

// Appends "<sep><item>" to a fixed field, cutting at its end.
void append_item(char* field, size_t size, const std::string& item) {
    size_t n = std::strlen(field);
    std::string add = (n ? ", " : "") + item;
    // With no room for even one more character the field stays as it is. This check also keeps the
    // subtraction below from wrapping around.
    if (n + 1 >= size) return;
    size_t room = size - 1 - n;
    // One byte is held back for the terminator. With size 8 and "abc" in the field, adding "defg"
    // gives room 4, so ", de" is copied and the result is "abc, de" with the zero at index 7.
    size_t k = add.size() < room ? add.size() : room;
    std::memcpy(field + n, add.data(), k);
    field[n + k] = 0;
}

// Turns a mods refusal into a lobby status. The status line is read after vui_show_mod_error has
// run, so a reason found there is quoted, and the general sentence is used when it is empty. The
// copy is bounded by strnlen, so it does not depend on a terminator.
void show_mods_refusal(LauncherModel* m) {
    vui_show_mod_error(m);
    std::string why = m->status_line[0] ? std::string(m->status_line, strnlen(m->status_line, sizeof m->status_line))
                                        : std::string("this lobby's mods could not be applied on this machine.");
    set_status(m, ("Cannot start: " + why).c_str());
}

}  // namespace

// Passing null goes back to the steady clock.
void vui_netplay_set_clock(uint64_t (*now_ms)()) { g_now_ms = now_ms ? now_ms : steady_ms; }

// Puts the file-level flags back to their starting values. These live outside LauncherModel, so
// building a new model does not clear them. The clock chosen through vui_netplay_set_clock is
// kept.
void vui_netplay_reset_process_state() {
    g_blocked_sent[0] = 0;
    g_blocked_was_sent = false;
    g_room_settings_fetched = false;
    g_mods_failed = false;
    g_mods_failed_at = 0;
}

bool vui_room_settings_fetched() { return g_room_settings_fetched; }
void vui_set_room_settings_fetched(bool fetched) { g_room_settings_fetched = fetched; }

// The common gate for netplay calls: it gives null when there is no model, netplay is off or no
// provider is set. Callers return early on null and may then use the model without checking it
// again.
const NetplayProvider* vui_netplay_provider(const LauncherModel* m) {
    return (m && m->netplay_on && m->netplay) ? m->netplay : nullptr;
}

// Fills the netplay part of a model. The order matters: the state is wiped first, the player name
// is settled next, and the lobby name and seat count are derived from what is then known.
void vui_netplay_model_init(LauncherModel* m) {
    if (!m) return;
    m->net = VuiNetplayState{};
    m->net.rollback = 1;
    const NetplayProvider* p = vui_netplay_provider(m);
    // The provider's default name is a fallback, used when the settings hold no name.
    if (p && !m->settings.player_name[0] && p->default_player_name)
        vui_copy_text(m->settings.player_name, sizeof m->settings.player_name, p->default_player_name(p->user));
    vui_copy_text(m->lobby_player_name, sizeof m->lobby_player_name, m->settings.player_name);
    if (p && p->lobby_url) vui_copy_text(m->lobby_server_url, sizeof m->lobby_server_url, p->lobby_url(p->user));
    if (m->settings.player_name[0])
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", m->settings.player_name);
    // The result lies between 2 and 8: a player count of 1 gives 2, and 12 gives 8.
    int seats = m->player_count == 1 ? 2 : vui_clamp_int(m->player_count, 2, 8);
    if (p && p->max_players) {
        int answer = p->max_players(p->user, 0);
        // An answer of 0 or 1 is ignored and the model's own count stands, while larger answers
        // are capped at 8.
        if (answer > 1) seats = answer > 8 ? 8 : answer;
    }
    m->net.host_max_players = seats;
    if (p && p->rollback_for_players) {
        int r = p->rollback_for_players(p->user, seats);
        // A negative answer means the provider has no preference, so the rollback default of 1 set
        // above remains.
        if (r >= 0) m->net.rollback = r != 0;
    }
    const ConsoleDescriptor* d = m->desc;
    if (p && d && d->netplay_start_in_lobby) {
        bool in_lobby = ask(p, p->in_lobby);
        // The flag lives in the model, so the page callback runs at most once for a model even if
        // this function is called again.
        if (!m->netplay_pages_notified) {
            m->netplay_pages_notified = 1;
            if (d->netplay_pages_fn) d->netplay_pages_fn(1, VUI_PAGE_LOBBY_LIST);
        }
        m->page = VUI_PAGE_LOBBY_LIST;
        m->lobby_connect_started = 1;
        if (in_lobby) {
            const char* preset = d->netplay_preset_text;
            // A preset text marks the lobby as a LAN one and doubles as the address shown as
            // joined.
            m->in_lan_lobby = (preset && *preset) ? 1 : 0;
            vui_copy_text(m->net.joined_address, sizeof m->net.joined_address, preset ? preset : "");
            if (p->rollback) m->net.rollback = p->rollback(p->user) != 0;
            if (p->input_delay) {
                int delay = p->input_delay(p->user);
                // Values under 2 are replaced by 6 and values over 20 are cut to 20, so 1 becomes
                // 6, 9 stays 9 and 25 becomes 20.
                m->input_delay = delay < 2 ? 6 : (delay > 20 ? 20 : delay);
            }
        } else {
            m->in_lan_lobby = 0;
            m->net.joined_address[0] = 0;
        }
    }
}

// Starts or refreshes the server connection. The player name is handed over before connect, so it
// is already set when the connection begins. Calling this again while connected or connecting does
// not connect a second time, but still asks for a refresh.
void vui_connect_lobby_server(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    if (p->set_player_name && m->settings.player_name[0]) p->set_player_name(p->user, m->settings.player_name);
    bool connected = ask(p, p->connected);
    bool connecting = ask(p, p->connecting);
    if (!connected && !connecting && p->connect) p->connect(p->user);
    if (p->refresh) p->refresh(p->user);
    m->lobby_connect_started = 1;
    // Uses the answer taken before connect was called, so the message also appears on the call
    // that starts the connection.
    if (!connected) set_status(m, "Connecting to lobby server\xE2\x80\xA6");
}

void vui_refresh_lobbies(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    // Mode 1 skips vui_connect_lobby_server: it sets the browse mode and refreshes, and the status
    // is cleared because there is no server to wait for.
    if (m->net.lobby_mode == 1) {
        if (p->set_browse_mode) p->set_browse_mode(p->user, 1);
        if (p->refresh) p->refresh(p->user);
        m->lobby_connect_started = 1;
        set_status(m, "");
    } else {
        vui_connect_lobby_server(m);
    }
    // The selection is an index into the provider's list, which a refresh may reorder, so keeping
    // it could point at a different lobby.
    m->selected_lobby = -1;
}

// Joins the selected row. The row is fetched again from the provider at this moment, since the
// list may have changed since it was drawn. A locked lobby stops here and opens the password
// prompt instead of joining.
void vui_join_selected_lobby(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    if (m->selected_lobby < 0) {
        set_status(m, "Select a lobby from the server list.");
        return;
    }
    NetplayLobbyEntry row;
    std::memset(&row, 0, sizeof row);
    if (!p->lobby_at || !p->lobby_at(p->user, m->selected_lobby, &row)) {
        set_status(m, "Selected lobby is no longer available.");
        return;
    }
    end_lobby(&row);
    if (row.locked) {
        m->net.join_password[0] = 0;
        m->net.want_join_lobby = 1;
        return;
    }
    if (!p->join) return;
    char bind[64];
    // The bind address is found before join is called, so a missing port is reported without
    // contacting the lobby.
    if (vui_lobby_bind_address(bind, sizeof bind) != 0) {
        set_status(m, "No free UDP port near 7778. Try again.");
        return;
    }
    int r = p->join(p->user, row.id, "", bind);
    if (r == 0) {
        // LAN rows carry a "lan:" prefix in their id. The four characters are skipped to get the
        // address, so "lan:host" is remembered as "host"; other rows leave the joined address
        // empty.
        bool lan = std::strncmp(row.id, "lan:", 4) == 0;
        m->in_lan_lobby = lan ? 1 : 0;
        vui_copy_text(m->net.joined_address, sizeof m->net.joined_address, lan ? row.id + 4 : "");
        // Gives the room view a seat count to use until the provider reports its own. A row with
        // fewer than 2 seats falls back to vui_lobby_max_players, and one with 12 is cut to 8.
        m->net.seat_count = row.max_players >= 2 ? (row.max_players > 8 ? 8 : row.max_players)
                                                 : vui_lobby_max_players(m, lan ? 1 : 0);
    } else if (r == -3) {
        set_status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    } else {
        set_status(m, "Could not join lobby.");
    }
}

// Maps start refusals to text and returns null for other codes, which lets vui_netplay_error_text
// go on to its own table. relay_forced changes the wording for "relay_unavailable" and nothing
// else.
const char* vui_netplay_refusal_text(const char* code, bool relay_forced) {
    if (!code || !*code) return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
               "host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
               "connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    if (std::strcmp(code, "relay_unavailable") == 0)
        return relay_forced ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                              "seat to show connected and remove any spectators."
                            : "Couldn't start through the host. A guest can't reach your port, or no public endpoint "
                              "was found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}

namespace {
struct CodeText {
    const char* code;
    const char* text;
};
// Looked up by exact match in vui_netplay_error_text after the special cases. Codes that open a
// dialog or need extra details are handled there and do not belong in this table.
const CodeText kErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy vorlan-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};
}  // namespace

// Shows the provider's pending error and then clears it. Rejected names reopen the matching dialog
// with the reason beside the field, while the remaining codes end up in the lobby status. Without
// a pending error nothing is touched, so the current status survives repeated calls.
void vui_netplay_error_text(LauncherModel* m, const NetplayProvider* p) {
    if (!m || !m->netplay_on || !p || !p->last_error) return;
    const char* raw = p->last_error(p->user);
    if (!raw || !*raw) return;
    // The code is copied (the slot's text lives only until the next call)
    // and compared exactly; an unknown one is shown as data.
    std::string code(raw, strnlen(raw, 256));
    const char* c = code.c_str();
    if (code == "name_rejected") {
        vui_copy_text(m->net.player_name_error, sizeof m->net.player_name_error,
                      "That name can't be used. Please pick another one.");
        // The rejected name is dropped from the settings, so it is not sent again by the next
        // vui_connect_lobby_server.
        m->settings.player_name[0] = 0;
        m->net.want_player_name = 1;
        m->net.name_prompt_done = 1;
    } else if (code == "lobby_name_rejected") {
        vui_copy_text(m->net.lobby_name_error, sizeof m->net.lobby_name_error,
                      "That lobby name can't be used. Please rename the lobby.");
        m->net.want_host_lobby = 1;
    } else if (const char* refusal = vui_netplay_refusal_text(c, ask(p, p->relay_forced))) {
        set_status(m, refusal);
    } else if (code == "cooldown") {
        // The detail comes from a separate slot, and a fixed phrase is used when that slot is
        // missing or has nothing to say.
        std::string why = str_of(p->automatch_error ? p->automatch_error(p->user) : nullptr);
        std::string text = "Matchmaking: " + (why.empty() ? std::string("Cooldown For Declining") : why);
        set_status(m, text.c_str());
    } else {
        const char* known = nullptr;
        for (const CodeText& e : kErrorTexts)
            if (code == e.code) known = e.text;
        if (known) set_status(m, known);
        else set_status(m, ("Lobby error: " + code).c_str());
    }
    // Cleared after the text has been used. Otherwise the next call would report the same error
    // again and could reopen a dialog the player had closed.
    if (p->clear_error) p->clear_error(p->user);
}

// Picks an input delay from the worst latency. With rollback the steps are coarse, from 4 to 10:
// 49 gives 4, 50 gives 5 and 200 gives 10. Without rollback the delay grows by one per started 33
// units of latency, from 4 up to 20.
int vui_netplay_auto_input_delay(int worst, bool rollback) {
    if (worst < 0) worst = 0;
    if (rollback) {
        if (worst < 50) return 4;
        if (worst < 80) return 5;
        if (worst < 120) return 7;
        if (worst < 160) return 8;
        if (worst < 200) return 9;
        return 10;
    }
    // Latencies are peer input: a huge one must not overflow the sum.
    long long q = (static_cast<long long>(worst) + 32) / 33;
    // q is the latency divided by 33, rounded up. A worst of 100 gives 132 / 33 = 4 and so a delay
    // of 7; 0 gives q 0 and a delay of 4; 562 gives q 18 and the cap of 20.
    if (q < 1) return 4;
    if (q > 17) return 20;
    return int(q) + 3;
}

int vui_netplay_auto_prediction(int delay) {
    if (delay < 2) return 6;
    // Four more than the delay, kept within 6 to 16: a delay of 2 gives 6, 8 gives 12 and 15 gives
    // 16.
    return vui_clamp_int(delay + 4, 6, 16);
}

// The host's Play step. Settings go to the provider in order before start_match: rollback mode,
// then input delay, then prediction, which is computed from the delay. If the match is ready at
// once it is launched here; otherwise the status says it is starting.
void vui_start_netplay_match(LauncherModel* m, const NetplayProvider* p) {
    if (!m || !m->netplay_on || !p) return;
    bool rollback = m->net.rollback != 0;
    if (p->set_rollback) p->set_rollback(p->user, rollback ? 1 : 0);
    int worst = 0;
    if (p->member_count && p->member_at) {
        int n = p->member_count(p->user);
        if (n > 64) n = 64;  // a lobby holds at most 8 seats and 4 places
        for (int i = 0; i < n; ++i) {
            NetplayMember mem;
            std::memset(&mem, 0, sizeof mem);
            if (!p->member_at(p->user, i, &mem)) continue;
            // Our own entry is skipped, and a negative latency cannot lower the result because
            // worst starts at 0.
            if (!mem.self && mem.latency > worst) worst = mem.latency;
        }
    }
    // A delay set by hand is left alone and is not sent from here.
    if (!m->net.manual_input_delay && p->set_input_delay) {
        m->input_delay = vui_netplay_auto_input_delay(worst, rollback);
        p->set_input_delay(p->user, m->input_delay);
    }
    // Prediction matters with rollback alone. It is based on m->input_delay, whether that was just
    // computed or set by hand.
    if (rollback && !m->net.manual_input_prediction && p->set_input_prediction) {
        m->prediction = vui_netplay_auto_prediction(m->input_delay);
        p->set_input_prediction(p->user, m->prediction);
    }
    // The query's answer is inverted: 0 is passed on as 1, and other values as 0. Without a query
    // slot, 1 is passed.
    if (p->prematch_notify) p->prematch_notify(p->user, p->prematch_query ? (p->prematch_query(p->user) == 0) : 1);
    // start_match returns 0 on success, and a missing slot is treated like a refusal.
    if (!p->start_match || p->start_match(p->user, &m->settings) != 0) {
        set_status(m, "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    set_status(m, "");
    if (ask(p, p->match_ready)) vui_launch_netplay_match(m);
    else set_status(m, "Starting match\xE2\x80\xA6");
}

// Turns a settled match into a launch. The checks run in order: throttle, settled record, game
// content, mods. After these pass, the record is copied into the settings and the play action set.
// Calling it before the match has settled does nothing, so it can be called repeatedly while
// waiting.
void vui_launch_netplay_match(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p || !p->settled_match) return;
    const ModsHook* mods = m->mods;
    bool mods_gate = mods && mods->match_session_mods;
    // A refusal by the mods is retried while the match stays ready, at most
    // once a second, so a failing check does not run (and report) every frame.
    if (mods_gate && g_mods_failed && g_now_ms() - g_mods_failed_at < 1000) return;
    NetplayMatchRecord rec;
    std::memset(&rec, 0, sizeof rec);
    // A record counts when the slot succeeds and its settled field is nonzero.
    if (!p->settled_match(p->user, &rec) || rec.settled == 0) return;
    if (!vui_logic_can_play(m)) {
        const char* noun = (m->media_noun && *m->media_noun) ? m->media_noun : "ROM";
        std::string line = std::string("netplay: launch refused: no verified ") + noun + " selected\n";
        std::fputs(line.c_str(), stderr);
        set_status(m, (std::string("Cannot start: select your ") + noun + " first.").c_str());
        // The match is marked as taken even though it was refused. A content refusal therefore
        // ends this match, unlike a mods refusal below, which leaves it pending for another try.
        if (p->match_taken) p->match_taken(p->user);
        return;
    }
    if (mods_gate) {
        const char* content = vui_logic_effective_content_path(m);
        // Zero means the mods could not be matched to this session. The time is stored for the
        // throttle above: a refusal at 5000 blocks calls until 6000.
        if (mods->match_session_mods(mods->user, content ? content : "") == 0) {
            g_mods_failed = true;
            g_mods_failed_at = g_now_ms();
            show_mods_refusal(m);
            return;
        }
        g_mods_failed = false;
    }
    // The record is copied out before match_taken tells the provider it has been consumed, and the
    // action is set last, once the settings are complete.
    std::memcpy(m->settings.netplay_match, &rec, sizeof rec);
    if (p->match_taken) p->match_taken(p->user);
    m->action = VUI_ACTION_PLAY;
}

// Turns a list of file ids separated by semicolons into readable labels joined with ", ". The
// labels from all ids are gathered in one vector before joining.
std::string vui_mod_file_names(LauncherModel* m, const char* ids) {
    if (!m || !ids) return std::string();
    std::vector<std::string> labels;
    std::string all(ids);
    size_t start = 0;
    // The loop also runs with start at the end of the text, where the piece is empty and skipped.
    // Empty pieces in the middle are skipped as well, so "a;;b" looks up "a" and "b".
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) vui_mod_required_file_labels(m, all.substr(start, end - start).c_str(), &labels);
        start = end + 1;
    }
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
    return out;
}

// Lists the files this machine still lacks for the lobby's mods. It needs both the provider's mod
// list and the file slots of the mods hook, and returns an empty list without them. Feature ids
// are separated by commas here, unlike the semicolons in vui_mod_file_names.
std::vector<ModMissingFile> vui_lobby_required_files(LauncherModel* m, const NetplayProvider* p) {
    std::vector<ModMissingFile> out;
    if (!m || !m->netplay_on || !p || !p->lobby_mod_count || !p->lobby_mod_at) return out;
    const ModsHook* h = m->mods;
    if (!h || !h->file_count || !h->file_entry) return out;
    int n = p->lobby_mod_count(p->user);
    if (n > 256) n = 256;  // a peer's count; a lobby announces far fewer mods
    for (int i = 0; i < n; ++i) {
        NetplayLobbyMod mod;
        std::memset(&mod, 0, sizeof mod);
        if (!p->lobby_mod_at(p->user, i, &mod)) continue;
        end_mod(&mod);
        if (!mod.needs_files) continue;
        std::string ids(mod.feature_ids);
        size_t start = 0;
        while (start <= ids.size()) {
            size_t end = ids.find(',', start);
            if (end == std::string::npos) end = ids.size();
            if (end > start)
                vui_lobby_missing_mod_files(m, mod.package_id, mod.package_name, ids.substr(start, end - start).c_str(),
                                            &out);
            start = end + 1;
        }
    }
    return out;
}

// Builds a snapshot of the lobby room for drawing. Members are first sorted into seats and
// spectator places, then the seats are walked to work out who is holding up the start. The view is
// zeroed before the early return, so a caller gets an empty room when netplay is off.
void vui_build_room_view(LauncherModel* m, const NetplayProvider* p, LobbyRoomView* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    if (!m || !m->netplay_on || !p) return;
    v->is_host = ask(p, p->is_host);
    int n = p->member_count ? p->member_count(p->user) : 0;
    if (n < 0) n = 0;
    if (n > 64) n = 64;
    int answer = p->seat_count ? p->seat_count(p->user) : 0;
    int seats;
    if (answer >= 2) {
        seats = answer > 8 ? 8 : answer;
        // A usable answer is remembered in the model, which makes it the fallback when the
        // provider later reports fewer than 2 seats.
        m->net.seat_count = seats;
    } else {
        seats = m->net.seat_count;
        if (seats <= 0) seats = vui_lobby_max_players(m, m->in_lan_lobby ? 1 : 0);
        seats = vui_clamp_int(seats, 2, 8);
    }
    v->seat_count = seats;
    if (ask(p, p->has_spectator_places)) {
        int places = p->spectator_places ? p->spectator_places(p->user) : 0;
        v->spectator_count = vui_clamp_int(places, 0, 4);
        v->first_spectator_seat = p->spectator_slot ? p->spectator_slot(p->user, 0) : 0;
        // Spectator places are numbered from this seat, so without a positive start the section is
        // dropped altogether.
        if (v->first_spectator_seat <= 0) v->spectator_count = 0;
    }
    for (int i = 0; p->member_at && i < n; ++i) {
        NetplayMember mem;
        std::memset(&mem, 0, sizeof mem);
        if (!p->member_at(p->user, i, &mem)) continue;
        end_member(&mem);
        if (mem.spectator) {
            // Seats are peer input: the place is computed in 64 bits so a
            // far-off seat cannot wrap into range.
            long long place = static_cast<long long>(mem.seat) - v->first_spectator_seat;
            // With a first spectator seat of 8 and 4 places, seat 10 lands in place 2, while seat
            // 12 gives place 4 and is skipped.
            if (place < 0 || place >= v->spectator_count) continue;
            v->spectators[place] = mem;
            v->spectator_taken[place] = mem.name[0] != 0;
        } else {
            // The seat is used as an array index, so values outside 0 to 7 are dropped before the
            // write.
            if (mem.seat < 0 || mem.seat > 7) continue;
            v->seats[mem.seat] = mem;
            // A member without a name leaves the seat shown as free. If two members claim one
            // seat, the later one wins.
            v->seat_taken[mem.seat] = mem.name[0] != 0;
        }
    }
    // Covers the lobby's seat count rather than all eight entries, so a member stored beyond that
    // count is not counted as seated or waiting.
    for (int s = 0; s < seats; ++s) {
        if (!v->seat_taken[s]) continue;
        ++v->seated;
        const NetplayMember& mem = v->seats[s];
        if (mem.host) continue;
        // Counts others who have the mods but lack files for them. Our own missing files are
        // collected separately below, and a member with missing mods is reported as waiting
        // instead.
        if (mem.mods_known && !mem.self && mem.missing_mods == 0 && mem.missing_files > 0) {
            ++v->needs_files_count;
            append_item(v->needs_files_names, sizeof v->needs_files_names,
                        std::string(mem.name) + " (" + vui_mod_file_names(m, mem.missing_file_ids) + ")");
        }
        // A player can be in both lists: one who is not ready and also lacks files is named in
        // each.
        if (!mem.ready || (mem.mods_known && mem.missing_mods > 0)) {
            ++v->waiting_count;
            append_item(v->waiting_names, sizeof v->waiting_names, mem.name);
        }
    }
    std::vector<ModMissingFile> own = vui_lobby_required_files(m, p);
    v->own_files_count = int32_t(own.size());
    for (const ModMissingFile& f : own) append_item(v->own_files_names, sizeof v->own_files_names, f.file.label);
    v->content_not_ready = !vui_logic_can_play(m);
    int kind = p->lobby_kind ? p->lobby_kind(p->user) : 0;
    // Needs at least 4 seats, whatever the lobby kind or the provider's offer.
    v->linked_lobby = seats >= 4 && (kind == 1 || ask(p, p->linked_lobbies_offered));
}

// Collects this machine's addresses and picks the one to show. The provider's list comes first,
// and lan_address is asked when that list yields nothing. The choice is written to both the
// detected and the preferred address, so it holds across refreshes while the address still exists.
void vui_refresh_local_addresses(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    VuiNetplayState& n = m->net;
    n.local_address_count = 0;
    for (int i = 0; p->local_address_at && i < 8; ++i) {
        NetplayLocalAddress a;
        std::memset(&a, 0, sizeof a);
        // The first failed index ends the list, whereas an entry with an empty address is passed
        // over and the search continues.
        if (!p->local_address_at(p->user, i, &a)) break;
        end_address(&a);
        if (!a.ip[0]) continue;
        bool seen = false;
        for (int k = 0; k < n.local_address_count; ++k)
            if (std::strcmp(n.local_addresses[k].ip, a.ip) == 0) seen = true;
        if (!seen) n.local_addresses[n.local_address_count++] = a;
    }
    if (n.local_address_count == 0 && p->lan_address) {
        char ip[64];
        std::memset(ip, 0, sizeof ip);
        // The comma expression ends the buffer at its last byte before testing that the text is
        // not empty.
        if (p->lan_address(p->user, ip, int32_t(sizeof ip)) && (ip[63] = 0, ip[0])) {
            NetplayLocalAddress& a = n.local_addresses[n.local_address_count++];
            std::memset(&a, 0, sizeof a);
            vui_copy_text(a.ip, sizeof a.ip, ip);
            vui_copy_text(a.label, sizeof a.label, "Local network");
        }
    }
    if (n.local_address_count == 0) {
        vui_copy_text(m->detected_address, sizeof m->detected_address, "Unavailable");
        return;
    }
    // The preferred address is looked for first, or the last detected one if there is no
    // preference. When it is no longer listed, pick stays 0 and the first address is used.
    const char* want = n.preferred_ip[0] ? n.preferred_ip : m->detected_address;
    int pick = 0;
    for (int k = 0; k < n.local_address_count; ++k)
        if (std::strcmp(n.local_addresses[k].ip, want) == 0) {
            pick = k;
            break;
        }
    char ip[64];
    vui_copy_text(ip, sizeof ip, n.local_addresses[pick].ip);
    vui_copy_text(m->detected_address, sizeof m->detected_address, ip);
    vui_copy_text(n.preferred_ip, sizeof n.preferred_ip, ip);
}

// Sends the blocked ids when the list has changed, or once after a new connection. Unchanged lists
// are not sent again, so frequent calls cost a comparison rather than a message.
void vui_sync_blocked_players(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p || !p->set_blocked_players) return;
    static char ids[kVuiBlockedIdsSize];
    vui_moderation_blocked_ids(ids, sizeof ids);
    if (ask(p, p->connected)) {
        if (!g_blocked_was_sent || std::strcmp(ids, g_blocked_sent) != 0) {
            // Stored before sending, so the pointer handed to the provider refers to a buffer that
            // outlives this call.
            std::memcpy(g_blocked_sent, ids, sizeof ids);
            g_blocked_was_sent = true;
            p->set_blocked_players(p->user, g_blocked_sent);
        }
    } else {
        // Forgets the sent state while disconnected, which forces the list to go out again after
        // reconnecting.
        g_blocked_was_sent = false;
    }
}

// The account name wins when the sign-in state is 2 and the name is not empty; otherwise the name
// in the settings is used. The result points either into a static buffer, rewritten by a later
// call, or into the model, so copy it to keep it.
const char* vui_player_name(const LauncherModel* m) {
    if (!m) return "";
    const NetplayProvider* p = vui_netplay_provider(m);
    if (p && p->sign_in_state && p->account_name && p->sign_in_state(p->user) == 2) {
        // Kept in a buffer of ours: the slot's text lives only until its next call.
        static char account[64];
        vui_copy_text(account, sizeof account, p->account_name(p->user));
        if (account[0]) return account;
    }
    return m->settings.player_name;
}

// Finds the local player's seat, with 0 as the answer when nothing better is known. A settled
// match record is trusted first; before that, the member list is searched by name. It reads
// m->netplay directly, so the netplay_on switch has no effect here.
int vui_netplay_local_seat(const LauncherModel* m) {
    const NetplayProvider* p = m ? m->netplay : nullptr;
    if (!p || !p->user) return 0;
    if (p->settled_match) {
        NetplayMatchRecord match;
        std::memset(&match, 0, sizeof match);
        if (p->settled_match(p->user, &match) && match.settled != 0 && match.seat >= 0) return match.seat;
    }
    char name[64];
    vui_copy_text(name, sizeof name, m->settings.player_name);
    if (!name[0] && p->default_player_name) vui_copy_text(name, sizeof name, p->default_player_name(p->user));
    if (!name[0] || !p->member_count || !p->member_at) return 0;
    // The count comes from other players: a lobby holds a few dozen at most.
    const int32_t count = std::min<int32_t>(p->member_count(p->user), 64);
    for (int32_t i = 0; i < count; ++i) {
        NetplayMember member;
        std::memset(&member, 0, sizeof member);
        // The result is not checked: an entry left untouched keeps its empty name, which cannot
        // equal the non-empty name being searched for.
        p->member_at(p->user, i, &member);
        member.name[sizeof member.name - 1] = 0;
        // A member without a valid seat is given its position in the list instead.
        if (std::strcmp(member.name, name) == 0) return member.seat >= 0 ? member.seat : i;
    }
    return 0;
}

void vui_open_player_name_dialog(LauncherModel* m) {
    if (!vui_netplay_provider(m)) return;
    vui_copy_text(m->lobby_player_name, sizeof m->lobby_player_name, vui_player_name(m));
    m->net.player_name_error[0] = 0;
    m->net.want_player_name = 1;
}

// Gives -1 when the profile is not "psx", 0 when the first memory card is off or was inspected and
// found unformatted, and 1 otherwise. A card that has no path or has not been inspected counts as
// 1.
int vui_local_memcard_state(const LauncherModel* m) {
    if (!m || !m->profile || !m->profile->key || std::strcmp(m->profile->key, "psx") != 0) return -1;
    if (!m->settings.memcard_enabled[0]) return 0;
    if (m->settings.memcard_path[0][0] && m->memcard_inspected[0]) return m->memcard_formatted[0] ? 1 : 0;
    return 1;
}

// Turns a two-letter country code into an emoji flag, or into text such as "[DE]" when emoji
// cannot be drawn. Lower case is accepted and characters after the second are ignored. The output
// is emptied first, so a rejected code leaves no old text behind.
VuiFlagForm vui_country_flag_text(const char* code, bool emoji_possible, char* out, size_t size) {
    if (out && size) out[0] = 0;
    if (!code || !code[0] || !code[1]) return VUI_FLAG_NONE;
    char a = code[0], b = code[1];
    if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return VUI_FLAG_NONE;
    // Without a buffer the function still reports which form would be used.
    if (!out || !size) return emoji_possible ? VUI_FLAG_EMOJI : VUI_FLAG_BRACKETS;
    if (!emoji_possible) {
        std::snprintf(out, size, "[%c%c]", a, b);
        return VUI_FLAG_BRACKETS;
    }
    // Regional indicator symbols U+1F1E6 + (letter - 'A'): F0 9F 87 A6+n.
    char pair[9] = {'\xF0', '\x9F', '\x87', char(0xA6 + (a - 'A')), '\xF0', '\x9F', '\x87', char(0xA6 + (b - 'A')), 0};
    // For "DE" the last bytes are A6 + 3 = A9 and A6 + 4 = AA. "Z" gives BF, the highest UTF-8
    // continuation byte, so the first three bytes are the same for the whole alphabet.
    vui_copy_text(out, size, pair);
    return VUI_FLAG_EMOJI;
}

// Passes the result of vui_moderation_set through unchanged, and shows the save error in the lobby
// status when it is -1.
int vui_netplay_moderate(LauncherModel* m, const char* account_id, const char* label, int kind) {
    int r = vui_moderation_set(account_id, label, kind);
    if (m && r == -1) set_status(m, vui_moderation_save_error());
    return r;
}

// Prepares the host dialog. Content is checked first, then a player name; without a name the name
// dialog opens instead and hosting has to be chosen again. The dialog flag is set last, after the
// addresses and lobby name have been filled in.
void vui_open_host_lobby(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    if (!vui_is_netplay_content_ready(m)) {
        const char* msg = m->media.disc_info.message;
        set_status(m, msg[0] ? msg : "Mount the supported .cue dump before hosting.");
        return;
    }
    const char* name = vui_player_name(m);
    // Compares pointers, not text: vui_player_name returns the settings field itself unless it
    // found an account name, so a different pointer means the player is signed in.
    bool signed_in = name != m->settings.player_name && name[0];
    if (!signed_in && !m->settings.player_name[0]) {
        vui_open_player_name_dialog(m);
        return;
    }
    m->net.host_lan_only = m->net.lobby_mode == 1;
    // A LAN-only lobby is prepared without contacting the lobby server.
    if (!m->net.host_lan_only) vui_connect_lobby_server(m);
    vui_refresh_local_addresses(m);
    if (!m->lobby_name[0]) {
        std::string owner(vui_player_name(m));
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", owner.c_str());
    }
    // A password from an earlier lobby is not carried over into the new one.
    m->net.host_password[0] = 0;
    m->net.want_host_lobby = 1;
}

void vui_open_network_settings(LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return;
    vui_copy_text(m->lobby_server_url, sizeof m->lobby_server_url, p->lobby_url ? p->lobby_url(p->user) : "");
    m->net.want_network_settings = 1;
}

// One button with two meanings: it leaves the queue when already queued and joins otherwise. With
// more than one queue the choice is left to a dialog; with one, or when the count is unknown, it
// joins directly.
void vui_automatch_action(const NetplayProvider* p, bool queued, LauncherModel* m) {
    if (!m || !m->netplay_on || !p) return;
    if (queued) {
        if (p->leave_queue) p->leave_queue(p->user);
        return;
    }
    if (p->queue_count && p->queue_count(p->user) > 1) {
        m->net.want_automatch = 1;
        return;
    }
    if (!p->join_queue) return;
    // Nonzero means the join failed, and the provider's reason is shown if it gives one.
    if (p->join_queue(p->user, "") != 0) {
        std::string why = str_of(p->automatch_error ? p->automatch_error(p->user) : nullptr);
        set_status(m, why.empty() ? "Could not join the automatch queue." : why.c_str());
    } else {
        set_status(m, "");
    }
}

// The provider's answer decides when it has an in_lobby slot, even if it disagrees with the model.
// The in_lan_lobby flag is the fallback.
bool vui_netplay_in_lobby(const LauncherModel* m) {
    const NetplayProvider* p = vui_netplay_provider(m);
    if (!p) return false;
    if (p->in_lobby) return p->in_lobby(p->user) != 0;
    return m->in_lan_lobby != 0;
}

// Keeps the page in step with the lobby state: leaving a lobby moves from the room to the list,
// and entering one opens the room from whichever page is showing. When both already agree nothing
// changes, so repeated calls do no harm. Both moves drop the fetched room settings, since they
// belong to the previous room.
void vui_netplay_route_room(LauncherModel* m) {
    if (!m || !m->netplay_on) return;
    bool in_lobby = vui_netplay_in_lobby(m);
    if (!in_lobby && m->page == VUI_PAGE_LOBBY_ROOM) {
        m->in_lan_lobby = 0;
        m->net.lobby_settings_open = 0;
        g_room_settings_fetched = false;
        vui_set_page(m, VUI_PAGE_LOBBY_LIST);
        // Cleared after the move, so the list page starts out with no connection marked as
        // started.
        m->lobby_connect_started = 0;
    } else if (in_lobby && m->page != VUI_PAGE_LOBBY_ROOM) {
        vui_set_page(m, VUI_PAGE_LOBBY_ROOM);
        g_room_settings_fetched = false;
    }
}

std::string vui_automatch_label(int state, int seconds, int waiting) {
    (void)waiting;
    char text[64];
    if (state == 1) {
        // A negative time is shown as 0:00, and 125 seconds as 2:05.
        if (seconds < 0) seconds = 0;
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", "Queued", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s", "Automatch");
    }
    return text;
}
