// "Host Lobby": name, lobby type, seats, spectators, the address to
// advertise with its port, password, and creating the lobby after the port
// was probed. Failures stay in the dialog on its own error line.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/netplay_network.h"
#include "launcher/core/netplay_services.h"
#include "netplay_draw.h"
#include "netplay_pages.h"
#include "widgets.h"

using namespace vui_np;

namespace {

char g_host_error[160];

void set_error(const char* s) { vui_copy_text(g_host_error, sizeof g_host_error, s); }

std::string port_in_use(const char* port) {
    return std::string("Port ") + port + " is already in use. Choose a different port for this LAN lobby.";
}
std::string no_free_port(const char* port) { return std::string("No free UDP port near ") + port + ". Try again."; }

bool advertised_ok(const char* ip) {
    return ip[0] && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0;
}

void draw_kind(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, int* kind) {
    *kind = number(p, p->lobby_kind);
    text(t->text_muted, "Lobby Type");
    ImGui::SetNextItemWidth(220);
    const char* standard = "Standard \xE2\x80\x94 1 console, 2 players";
    const char* linked = "Tandril \xE2\x80\x94 2 consoles, 4 players";
    if (vui_begin_combo("##host_lobby_kind", vui_ui_text(*kind == 1 ? linked : standard))) {
        if (ImGui::Selectable(vui_ui_text(standard), *kind != 1) && p->set_lobby_kind) p->set_lobby_kind(p->user, 0);
        probe_item(standard);
        if (ImGui::Selectable(vui_ui_text(linked), *kind == 1) && p->set_lobby_kind) p->set_lobby_kind(p->user, 1);
        probe_item(linked);
        ImGui::EndCombo();
    }
    probe_item("##host_lobby_kind");
    *kind = number(p, p->lobby_kind);
    if (*kind == 1) {
        ImGui::SameLine();
        text(t->text_muted, "P1/P2 on console A, P3/P4 on console B");
        m->net.host_max_players = 4;
    } else {
        m->net.host_max_players = 2;
    }
    ImGui::Spacing();
}

void draw_max_players(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, bool type_offered, int kind) {
    bool lan_only = m->net.host_lan_only != 0;
    int n = std::min(8, vui_lobby_max_players(m, lan_only ? 1 : 0));
    int online = vui_lobby_max_players(m, 0);
    int value = std::min(n, std::max(m->net.host_max_players, 2));
    m->net.host_max_players = value;
    text(t->text_muted, "Max Players");
    ImGui::SetNextItemWidth(140);
    bool disabled = n < 3 || type_offered;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%d", value);
    if (disabled) ImGui::BeginDisabled();
    if (vui_begin_combo("##host_max_players", shown)) {
        for (int v = 2; v <= n; ++v) {
            char item[16];
            std::snprintf(item, sizeof item, "%d", v);
            if (ImGui::Selectable(item, v == value)) {
                m->net.host_max_players = v;
                if (p->rollback_for_players) {
                    int r = p->rollback_for_players(p->user, v);
                    if (r == 0 || r == 1) m->net.rollback = uint8_t(r);
                }
            }
        }
        ImGui::EndCombo();
    }
    if (disabled) ImGui::EndDisabled();
    probe_item("##host_max_players", !disabled);
    char line[64];
    if (lan_only && !type_offered && n < online) {
        ImGui::SameLine();
        std::snprintf(line, sizeof line, "(LAN / Direct IP rooms are %d-player)", n);
        text(t->text_muted, line);
        ImGui::SameLine();
        std::snprintf(line, sizeof line, "Host online for up to %d players.", online);
        text(t->text_muted, line);
    } else if (disabled) {
        ImGui::SameLine();
        text(t->text_muted, type_offered ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)")
                                         : "(this game is 2-player)");
    }
}

void draw_address_table(LauncherModel* m, const LauncherTheme* t) {
    VuiNetplayState& n = m->net;
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text(t->text_muted, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    text(t->text_muted, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    int count = std::clamp(n.local_address_count, 0, 8);
    if (count < 2) {
        ImGui::InputText("##host_ip", m->detected_address, sizeof m->detected_address, ImGuiInputTextFlags_ReadOnly);
        probe_item("##host_ip");
    } else {
        int current = 0;
        for (int i = 0; i < count; ++i)
            if (std::strcmp(n.local_addresses[i].ip, m->detected_address) == 0) current = i;
        auto item_text = [&](int i) {
            const NetplayLocalAddress& a = n.local_addresses[i];
            std::string ip(a.ip, strnlen(a.ip, sizeof a.ip));
            std::string label(a.label, strnlen(a.label, sizeof a.label));
            return label.empty() ? ip : label + " (" + ip + ")";
        };
        if (vui_begin_combo("##host_ip", item_text(current).c_str())) {
            for (int i = 0; i < count; ++i) {
                ImGui::PushID(i);
                std::string item = item_text(i);
                if (ImGui::Selectable(item.c_str(), i == current)) {
                    vui_copy_text(m->detected_address, sizeof m->detected_address, n.local_addresses[i].ip);
                    vui_copy_text(n.preferred_ip, sizeof n.preferred_ip, n.local_addresses[i].ip);
                    vui_save_network_settings(m);
                }
                probe_item(item.c_str());
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        probe_item("##host_ip");
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##host_port", m->host_port_text, sizeof m->host_port_text, ImGuiInputTextFlags_CharsDecimal);
    probe_item("##host_port");
    if (ImGui::IsItemDeactivatedAfterEdit()) vui_save_network_settings(m);
    ImGui::EndTable();
}

// Creating the lobby: the name check, the port probe, then the provider.
void create_lobby(LauncherModel* m, const NetplayProvider* p) {
    VuiNetplayState& n = m->net;
    bool lan_only = n.host_lan_only != 0;
    if (m->lobby_name[0] && p->name_rejected && p->name_rejected(p->user, m->lobby_name)) {
        vui_copy_text(n.lobby_name_error, sizeof n.lobby_name_error,
                      "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!p->host) return;
    if (!lan_only) vui_connect_lobby_server(m);
    char address[96];
    std::snprintf(address, sizeof address, "%.95s",
                  (std::string(m->detected_address[0] ? m->detected_address : "127.0.0.1") + ":" +
                   (m->host_port_text[0] ? m->host_port_text : "7777"))
                      .c_str());
    int port = vui_address_port(address);
    std::string port_text(m->host_port_text);
    if (!lan_only) {
        int free_port = vui_udp_find_free_port(port, 32);
        if (free_port < 0 || (free_port != port && vui_address_set_port(address, sizeof address, free_port) != 0)) {
            set_error(no_free_port(port_text.c_str()).c_str());
            return;
        }
    } else if (!vui_udp_port_is_free(port)) {
        set_error(port_in_use(port_text.c_str()).c_str());
        return;
    }
    const char* name = m->lobby_name[0] ? m->lobby_name : "Netplay Lobby";
    int seats = std::min(std::min(8, vui_lobby_max_players(m, lan_only ? 1 : 0)), std::max(n.host_max_players, 2));
    n.host_max_players = seats;
    if (p->set_rollback) p->set_rollback(p->user, n.rollback ? 1 : 0);
    if (p->set_input_prediction) p->set_input_prediction(p->user, m->prediction);
    if (p->set_input_delay) p->set_input_delay(p->user, m->input_delay);
    int r = p->host(p->user, name, address, n.host_password, &m->settings, lan_only ? 1 : 0, seats);
    if (r == -4) {
        set_error((lan_only ? port_in_use(port_text.c_str()) : no_free_port(port_text.c_str())).c_str());
        return;
    }
    if (r != 0) {
        set_error("Could not create lobby.");
        return;
    }
    const char* colon = std::strrchr(address, ':');
    vui_copy_text(m->host_port_text, sizeof m->host_port_text, colon ? colon + 1 : "");
    vui_copy_text(n.joined_address, sizeof n.joined_address, address);
    vui_copy_text(n.preferred_ip, sizeof n.preferred_ip, m->detected_address);
    vui_save_network_settings(m);
    n.seat_count = seats;
    g_host_error[0] = 0;
    m->in_lan_lobby = (!lan_only && ask(p, p->connected)) ? 0 : 1;
    n.want_host_lobby = 0;
    ImGui::CloseCurrentPopup();
}

}  // namespace

void vui_netplay_dialogs_reset() { g_host_error[0] = 0; }

void vui_draw_host_lobby_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!ImGui::IsPopupOpen("Host Lobby")) g_host_error[0] = 0;
    if (!begin_dialog("Host Lobby", n.want_host_lobby, 520)) return;
    text(t->text_muted, "Lobby name");
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_lobby_name", m->lobby_name, sizeof m->lobby_name);
    probe_item("##host_lobby_name");
    if (ImGui::IsItemEdited()) n.lobby_name_error[0] = 0;
    if (n.lobby_name_error[0]) text(t->warn, n.lobby_name_error, 430);
    ImGui::Spacing();

    bool type_offered = ask(p, p->linked_lobbies_offered);
    int kind = 0;
    if (type_offered) draw_kind(m, t, p, &kind);
    draw_max_players(m, t, p, type_offered, kind);

    if (p->spectators_allowed && p->set_spectators_allowed && !n.host_lan_only) {
        ImGui::Spacing();
        bool on = ask(p, p->spectators_allowed);
        if (ImGui::Checkbox(vui_ui_text("Allow Spectators"), &on)) p->set_spectators_allowed(p->user, on ? 1 : 0);
        probe_item("Allow Spectators");
        ImGui::SameLine();
        text(t->text_muted, "up to 4, on top of the players");
    }

    ImGui::Spacing();
    draw_address_table(m, t);
    ImGui::Spacing();
    text(t->text_muted, "Password (optional)");
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", n.host_password, sizeof n.host_password, ImGuiInputTextFlags_Password);
    probe_item("##host_password");
    ImGui::Spacing();

    if (button("Cancel", ImVec2(120, 0))) {
        g_host_error[0] = 0;
        n.want_host_lobby = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    bool ready = vui_is_netplay_content_ready(m);
    bool ok = vui_port_text_ok(m->host_port_text) && advertised_ok(m->detected_address) && ready;
    if (button("Create Lobby", ImVec2(150, 0), ok)) create_lobby(m, p);
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const char* msg = m->media.disc_info.message;
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(msg[0] ? msg : "Mount the supported .cue dump for netplay.");
        ImGui::EndTooltip();
    }
    if (g_host_error[0]) text(t->warn, g_host_error);
    if (!n.want_host_lobby) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
