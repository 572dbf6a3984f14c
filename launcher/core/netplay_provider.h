// The table of operations a game side with network play hands to the
// launcher. The launcher has no network protocol of its own: it asks, shows
// and forwards. The table is a user pointer followed by 105 function
// pointers in a fixed order; every slot may be null and the launcher then
// assumes the neutral answer (false, 0, an empty text). Integers are 32-bit,
// yes/no answers are 32-bit integers tested for nonzero, texts are
// NUL-terminated UTF-8. A text a slot returns stays valid until the next call
// into the table; the launcher copies what it keeps. A slot that fills a
// record gets one the launcher zero-filled and returns nonzero when it did.
//
// Everything that comes back through the table is peer input (names, ids,
// codes, seats, counts and chat come from other players): the launcher ends
// every text field at its last byte, clamps counts and seats, compares codes
// exactly and draws texts as data, never as format strings.
//
// Slots that only the lobby's host may use (kick, move_member,
// set_spectators_allowed, set_guest_cards_allowed, start_match, the lobby
// settings setters) are offered to every player's launcher; the provider
// checks on its side, and on the lobby server's, that the sender is the host.
// The launcher showing a button only to the host is a convenience, not a
// protection.
//
// The layout is an interface between separately built parts, so it is pinned
// below: a change of a width or an order is a change of the interface.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherSettings;

struct NetplayLobbyEntry {
    char id[40];  // handed back to join; LAN / direct lobbies: "lan:" host ":" port
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t locked;
    int32_t latency;  // ms; negative = unknown
    int32_t kind;     // 1 linked consoles
    char country[4];
    int32_t spectators_allowed;
    int32_t spectator_places;
    int32_t spectators;
    int32_t latency_estimated;
};

struct NetplayMember {
    int32_t seat;
    char name[64];
    char account_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency;
    int32_t self;
    int32_t bios_known;
    int32_t has_bios_dump;
    int32_t uses_open_bios;
    int32_t spectator;
    int32_t card_supported;
    int32_t has_card;
    int32_t card_offered;
    char country[4];
    int32_t mods_known;
    int32_t missing_mods;
    int32_t missing_files;
    char missing_file_ids[256];  // "package/feature" ids joined by ";"
};

struct NetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char detail[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t self;
};

struct NetplayChatLine {
    char name[64];
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t self;
    int32_t system;
    int32_t sequence;
};

struct NetplayQueue {
    char id[48];
    char label[64];
    char description[128];
    char release[52];
};

struct NetplayMatchOffer {
    char opponent[64];
    char handle[64];
    char country[4];
    char queue[64];
    int32_t latency;  // negative = unknown
    int32_t seconds_left;
};

struct NetplayLocalAddress {
    char ip[64];
    char label[64];
};

struct NetplayLobbyMod {
    char package_id[128];
    char package_name[64];
    int32_t needs_files;
    char feature_ids[192];  // ids separated by ","
};

// The settled match. The launcher reads only the first three fields and
// copies the whole record into LauncherSettings::netplay_match; the rest
// belongs to the game.
struct NetplayMatchRecord {
    uint32_t settled;  // nonzero when a match is settled
    int32_t seat;      // the local player's seat
    uint32_t session;
    uint8_t game[236];
};

struct NetplayProvider {
    void* user;
    const char* (*lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*connect)(void* user);
    int32_t (*connected)(void* user);
    void (*poll)(void* user);
    void (*set_player_name)(void* user, const char* name);
    const char* (*default_player_name)(void* user);
    void (*refresh)(void* user);
    int32_t (*lobby_count)(void* user);
    int32_t (*lobby_at)(void* user, int32_t index, NetplayLobbyEntry* out);
    int32_t (*lan_address)(void* user, char* buffer, int32_t size);
    int32_t (*public_address)(void* user, char* buffer, int32_t size);
    int32_t (*host)(void* user, const char* lobby_name, const char* bind_address, const char* password,
                    LauncherSettings* settings, int32_t lan_only, int32_t max_players);
    int32_t (*join)(void* user, const char* lobby_id, const char* password, const char* bind_address);
    void (*leave)(void* user);
    int32_t (*in_lobby)(void* user);
    int32_t (*is_host)(void* user);
    int32_t (*member_count)(void* user);
    int32_t (*member_at)(void* user, int32_t index, NetplayMember* out);
    int32_t (*move_member)(void* user, int32_t from_seat, int32_t to_seat);  // host only
    void (*prematch_notify)(void* user, int32_t flag);
    int32_t (*start_match)(void* user, LauncherSettings* settings);  // host only
    int32_t (*match_ready)(void* user);
    void (*match_taken)(void* user);
    int32_t (*settled_match)(void* user, NetplayMatchRecord* out);
    int32_t (*local_address_at)(void* user, int32_t index, NetplayLocalAddress* out);
    void (*kick)(void* user, int32_t seat);  // host only
    const char* (*last_error)(void* user);
    void (*clear_error)(void* user);
    int32_t (*input_delay)(void* user);
    void (*set_input_delay)(void* user, int32_t frames);  // 2..20; host only
    int32_t (*match_query_a)(void* user);
    int32_t (*seat_count)(void* user);
    int32_t (*match_query_b)(void* user);
    int32_t (*rollback)(void* user);
    void (*set_rollback)(void* user, int32_t on);  // host only
    int32_t (*input_prediction)(void* user);
    void (*set_input_prediction)(void* user, int32_t frames);  // 2..16; host only
    int32_t (*multitap_analog)(void* user);
    void (*set_multitap_analog)(void* user, int32_t on);  // host only
    int32_t (*connecting)(void* user);
    int32_t (*linked_lobbies_offered)(void* user);
    int32_t (*lobby_kind)(void* user);
    void (*set_lobby_kind)(void* user, int32_t kind);
    int32_t (*lobby_mod_count)(void* user);
    int32_t (*lobby_mod_at)(void* user, int32_t index, NetplayLobbyMod* out);
    int32_t (*prematch_query)(void* user);
    int32_t (*take_seat)(void* user, int32_t seat, int32_t local_is_host);
    int32_t (*request_seat_swap)(void* user, int32_t seat, int32_t local_is_host);
    int32_t (*incoming_seat_swap)(void* user, char* name, int32_t size, int32_t* from_seat);
    void (*answer_seat_swap)(void* user, int32_t accept);
    int32_t (*seat_swap_state)(void* user);
    void (*clear_seat_swap_state)(void* user);
    int32_t (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, int32_t on);  // host only
    int32_t (*has_spectator_places)(void* user);
    int32_t (*spectator_places)(void* user);
    int32_t (*spectator_slot)(void* user, int32_t n);
    void (*set_card_offer)(void* user, int32_t has_card, int32_t offer);
    int32_t (*guest_cards_allowed)(void* user);
    void (*set_guest_cards_allowed)(void* user, int32_t on);  // host only
    int32_t (*lobby_chat_send)(void* user, const char* text);
    int32_t (*lobby_chat_count)(void* user);
    int32_t (*lobby_chat_at)(void* user, int32_t index, NetplayChatLine* out);
    int32_t (*host_may_spectate)(void* user);
    int32_t (*online_count)(void* user);
    int32_t (*online_at)(void* user, int32_t index, NetplayOnlinePlayer* out);
    int32_t (*server_chat_send)(void* user, const char* text);
    int32_t (*server_chat_count)(void* user);
    int32_t (*server_chat_at)(void* user, int32_t index, NetplayChatLine* out);
    int32_t (*name_rejected)(void* user, const char* name);
    int32_t (*sign_in_offered)(void* user);
    int32_t (*start_sign_in)(void* user);
    int32_t (*sign_in_state)(void* user);  // 0 out, 1 waiting, 2 signed in, 3 failed
    const char* (*account_name)(void* user);
    const char* (*account_handle)(void* user);
    const char* (*sign_in_error)(void* user);
    void (*sign_out)(void* user);
    int32_t (*set_account_name)(void* user, const char* name);
    int32_t (*report_message)(void* user, const char* const* message_ids, int32_t count, int32_t reason,
                              const char* note);
    void (*set_blocked_players)(void* user, const char* ids);
    void (*set_browse_mode)(void* user, int32_t mode);
    int32_t (*automatch_offered)(void* user);
    int32_t (*queue_count)(void* user);
    int32_t (*queue_at)(void* user, int32_t index, NetplayQueue* out);
    int32_t (*join_queue)(void* user, const char* queue_id);
    void (*leave_queue)(void* user);
    int32_t (*automatch_state)(void* user);
    int32_t (*queue_seconds)(void* user);
    int32_t (*queue_waiting)(void* user);
    int32_t (*match_offer)(void* user, NetplayMatchOffer* out);
    void (*answer_offer)(void* user, int32_t accept);
    const char* (*automatch_error)(void* user);
    int32_t (*connection_type_count)(void* user);
    const char* (*connection_type_at)(void* user, int32_t index, int32_t* value);
    int32_t (*connection_type)(void* user);
    void (*set_connection_type)(void* user, int32_t value);
    int32_t (*max_players)(void* user, int32_t lan);
    int32_t (*rollback_for_players)(void* user, int32_t players);
    int32_t (*parse_launch_record)(void* user, const char* text, char* why, int32_t why_size);
    void (*first_list_notify_b)(void* user, int32_t flag);
    int32_t (*match_relay)(void* user, char* buffer, int32_t size);
    void (*set_content_verified)(void* user, int32_t ok);
    int32_t (*relay_forced)(void* user);
    void (*first_list_notify_a)(void* user, int32_t flag);
};

static_assert(sizeof(void*) == 8, "the table's slots are 8 bytes wide");
static_assert(sizeof(NetplayProvider) == 106 * 8, "a user pointer and 105 slots");
static_assert(offsetof(NetplayProvider, lobby_url) == 1 * 8 && offsetof(NetplayProvider, host) == 13 * 8 &&
                  offsetof(NetplayProvider, settled_match) == 25 * 8 &&
                  offsetof(NetplayProvider, set_input_prediction) == 38 * 8 &&
                  offsetof(NetplayProvider, lobby_chat_send) == 62 * 8 &&
                  offsetof(NetplayProvider, set_blocked_players) == 81 * 8 &&
                  offsetof(NetplayProvider, max_players) == 98 * 8 &&
                  offsetof(NetplayProvider, parse_launch_record) == 100 * 8 &&
                  offsetof(NetplayProvider, first_list_notify_a) == 105 * 8,
              "slot order");
static_assert(sizeof(NetplayMatchRecord) == 248 && offsetof(NetplayMatchRecord, seat) == 4 &&
                  offsetof(NetplayMatchRecord, session) == 8,
              "the settled match is 248 bytes and fills LauncherSettings::netplay_match");
static_assert(sizeof(NetplayLobbyEntry) == 240 && offsetof(NetplayLobbyEntry, country) == 220, "lobby row layout");
static_assert(offsetof(NetplayMember, country) == 152 && offsetof(NetplayMember, missing_file_ids) == 168 &&
                  sizeof(NetplayMember) == 424,
              "member layout");
static_assert(sizeof(NetplayOnlinePlayer) == 184 && sizeof(NetplayChatLine) == 412, "player and chat layouts");
static_assert(sizeof(NetplayQueue) == 292 && sizeof(NetplayMatchOffer) == 204, "queue and offer layouts");
static_assert(sizeof(NetplayLocalAddress) == 128 && sizeof(NetplayLobbyMod) == 388, "address and mod layouts");
