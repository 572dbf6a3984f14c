// The lobby room's parts, shared between its files: the seat tables, the
// room's settings dialog blocks, the ROM prompt and the room's own state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/core/netplay_provider.h"
#include "launcher/core/netplay_services.h"

struct LauncherModel;
struct LauncherTheme;

// One seat table of the room: rows of the view's seats or spectator places.
struct LobbySeatTable {
    const NetplayMember* members;
    const uint8_t* taken;
    int32_t rows;
    int32_t first_seat;  // global seat index of row 0
    bool spectator;
    const char* prefix;  // "P" or "S"
};

void vui_draw_lobby_players_tables(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p,
                                   const LobbyRoomView* v);
void vui_draw_room_address_table(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p);
void vui_draw_match_settings(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, bool host);
void vui_draw_readonly_field(const char* id, char* text, size_t size, const LauncherTheme* t);
void vui_draw_game_rom_needed_prompt(LauncherModel* m, const LauncherTheme* t, const LobbyRoomView* v);

// A drop of the member row of seat `dragged` onto seat `target` of table
// `target_table`: moves, takes, swap requests or the reason nothing happens.
void vui_room_drop_member(LauncherModel* m, const NetplayProvider* p, const LobbySeatTable* tables, int table_count,
                          int target_table, int target_row, bool local_is_host, int32_t dragged);

// The room's state for this process (UI thread; never saved). Times are
// seconds of UI time.
double vui_room_decline_until();
void vui_room_set_decline_until(double t);
bool vui_room_rom_prompt_dismissed();
void vui_room_set_rom_prompt_dismissed(bool dismissed);
void vui_room_reset_state();

// The media noun ("ROM" when none) and the media chooser.
const char* vui_room_media_noun(const LauncherModel* m);
void vui_room_pick_media(LauncherModel* m);
// Text drawn as data with its rectangle reported to the test probe.
void vui_room_probe_item(const char* label, bool enabled = true);
// The first reason the host's PLAY waits (tooltip order), null when it can start.
const char* vui_room_play_blocker(const LobbyRoomView* v);
