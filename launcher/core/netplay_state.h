// The netplay fields of the launcher model that the older lobby block does
// not carry: status line, dialog requests, addresses, match settings and
// chat widget state. The netplay services change them; the netplay pages
// draw them. Nothing here is saved except through the network settings file.
#pragma once
#include <cstdint>

#include "launcher/core/netplay_provider.h"

struct VuiNetplayState {
    int32_t lobby_mode;  // 0 not chosen, 1 LAN / Direct IP, 2 online
    char lobby_status[160];
    char joined_address[96];
    int32_t seat_count;  // 0 unknown
    uint8_t host_lan_only;
    int32_t host_max_players;
    char host_password[64];
    char preferred_ip[64];
    NetplayLocalAddress local_addresses[8];
    int32_t local_address_count;
    char join_password[64];
    char player_name_error[128];
    char lobby_name_error[128];
    // dialog requests
    uint8_t want_player_name;
    uint8_t name_prompt_done;
    uint8_t want_host_lobby;
    uint8_t want_network_settings;
    uint8_t want_join_lobby;
    uint8_t want_ignored_blocked;
    uint8_t want_report_message;
    uint8_t want_join_direct;
    uint8_t want_automatch;
    uint8_t match_found_shown;
    uint8_t lobby_settings_open;
    // "Report Message"
    char report_message_id[40];
    char report_label[64];
    int32_t report_reason;
    char report_note[512];
    char report_error[160];
    // match settings (the frame counts live in the lobby block)
    uint8_t manual_input_delay;
    uint8_t manual_input_prediction;
    uint8_t rollback;
    char public_ip[64];
    uint8_t public_ip_asked;
    char match_relay[200];
    char lobby_chat_edit[256];
    int32_t lobby_chat_seen;
    uint8_t lobby_chat_refocus;
    char server_chat_edit[256];
    int32_t server_chat_seen;
    uint8_t server_chat_refocus;
};
