// What the netplay pages, the footer and the launcher frame call: connecting,
// lobbies, joining, provider error codes, match start and launch, the room
// snapshot, local addresses, the blocked-player sync, the player name and
// country flags. Everything runs on the UI thread and does nothing without
// a model, with netplay off or without a provider. Every text, number and
// record the provider hands back is treated as coming from another player.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/core/mods_catalogue.h"
#include "launcher/core/netplay_provider.h"

struct LauncherModel;
struct ConsoleDescriptor;
struct LauncherTheme;

// A snapshot of the current lobby, rebuilt whenever the room is drawn.
struct LobbyRoomView {
    NetplayMember seats[8];
    uint8_t seat_taken[8];
    NetplayMember spectators[4];
    uint8_t spectator_taken[4];
    int32_t seat_count;  // 2..8
    int32_t spectator_count;  // 0..4
    int32_t first_spectator_seat;
    int32_t seated;
    int32_t waiting_count;
    char waiting_names[160];
    int32_t needs_files_count;
    char needs_files_names[256];
    int32_t own_files_count;
    char own_files_names[160];
    uint8_t content_not_ready;
    uint8_t is_host;
    uint8_t linked_lobby;
};

// Ends a fixed text field from the provider at its last byte: the texts come
// from other players and may fill their field with no terminator.
template <size_t N>
inline void vui_end_text(char (&field)[N]) {
    field[N - 1] = 0;
}

// The provider when the model has netplay on and a provider set, else null:
// every netplay service, page and dialog does nothing without it.
const NetplayProvider* vui_netplay_provider(const LauncherModel* m);

// Model construction: the netplay fields' first values and the provider's
// answers (player name, lobby URL, seat count, rollback, a lobby to return to).
void vui_netplay_model_init(LauncherModel* m);

void vui_connect_lobby_server(LauncherModel* m);
void vui_refresh_lobbies(LauncherModel* m);
void vui_join_selected_lobby(LauncherModel* m);
void vui_netplay_error_text(LauncherModel* m, const NetplayProvider* p);
const char* vui_netplay_refusal_text(const char* code, bool relay_forced);
void vui_start_netplay_match(LauncherModel* m, const NetplayProvider* p);
void vui_launch_netplay_match(LauncherModel* m);
void vui_build_room_view(LauncherModel* m, const NetplayProvider* p, LobbyRoomView* v);
void vui_refresh_local_addresses(LauncherModel* m);
void vui_sync_blocked_players(LauncherModel* m);
// Forgets what was handed to the provider (tests; a new process starts so).
void vui_netplay_reset_process_state();
const char* vui_player_name(const LauncherModel* m);
// The local player's seat for the first player card's netplay title: the
// settled match's seat, else the seat (or place) of the lobby member named
// as the local player, else 0 (also without a provider or its user data).
int vui_netplay_local_seat(const LauncherModel* m);
void vui_open_player_name_dialog(LauncherModel* m);
int vui_local_memcard_state(const LauncherModel* m);
// Display names of ";"-separated "package/feature" ids: the labels of their
// required files (or the feature id), without repeats, joined by ", ".
std::string vui_mod_file_names(LauncherModel* m, const char* ids);
// The files the current lobby's mods need that the local player has not
// selected yet (empty without a mods hook or the lobby-mod slots).
std::vector<ModMissingFile> vui_lobby_required_files(LauncherModel* m, const NetplayProvider* p);

// The automatic input delay for the worst latency of the others (ms), and
// the automatic prediction for a delay.
int vui_netplay_auto_input_delay(int worst_latency_ms, bool rollback);
int vui_netplay_auto_prediction(int input_delay);

// Country flags: nothing for a code that is not two letters; the pair as two
// regional-indicator symbols when a flag can be drawn, else "[XY]".
enum VuiFlagForm { VUI_FLAG_NONE = 0, VUI_FLAG_EMOJI = 1, VUI_FLAG_BRACKETS = 2 };
VuiFlagForm vui_country_flag_text(const char* code, bool emoji_possible, char* out, size_t size);
bool vui_country_flag_emoji_possible(char first, char second);
void vui_draw_country_flag(const LauncherTheme* t, const char* code);

// A moderation change from a netplay page: kind 1 ignore, 2 block, 0 remove.
// A failed save is shown in the lobby status line; the change stays for
// this run. Answers what vui_moderation_set answered.
int vui_netplay_moderate(LauncherModel* m, const char* account_id, const char* label, int kind);

// Footer actions.
void vui_open_host_lobby(LauncherModel* m);
void vui_open_network_settings(LauncherModel* m);
void vui_automatch_action(const NetplayProvider* p, bool queued, LauncherModel* m);
// Room routing at the top of every frame.
void vui_netplay_route_room(LauncherModel* m);
// Whether the current lobby shows its room (in_lobby, else in_lan_lobby).
bool vui_netplay_in_lobby(const LauncherModel* m);
// The room's match-settings-fetched flag (cleared by the routing).
bool vui_room_settings_fetched();
void vui_set_room_settings_fetched(bool fetched);

// The top bar's name button on the lobby list and landing pages.
void vui_draw_netplay_name_button(LauncherModel* m);
// The footer's netplay part: lobby actions, automatch label and menu.
void vui_draw_netplay_footer(LauncherModel* m, const LauncherTheme* t);
// The footer's automatch label for a state and the provider's counters.
std::string vui_automatch_label(int state, int seconds, int waiting);

// The clock the launch retry is paced by (ms); tests set their own.
void vui_netplay_set_clock(uint64_t (*now_ms)());
