// The lobby room's "Lobby Settings" blocks: the room's addresses and the
// match settings. Guests see the host's choices, read-only and refreshed
// from the provider every frame; only the host changes them.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/pages/netplay_room_parts.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "window.h"
#include "widgets.h"

namespace {

void help_tooltip(const char* text) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(vui_ui_text(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void copy(char* out, size_t size, const char* text) {
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

const char* kPublicIpHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port shown "
    "above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with your "
    "Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter menus "
    "differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

const char* kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, "
    "80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, "
    "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) "
    "+ 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";

const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";

}  // namespace

void vui_draw_readonly_field(const char* id, char* text, size_t size, const LauncherTheme* t) {
    if (!id || !text || size == 0 || !t) return;
    text[size - 1] = 0;
    ImVec4 frame(t->control[0] * 0.65f, t->control[1] * 0.65f, t->control[2] * 0.65f, t->control[3]);
    ImGui::PushStyleColor(ImGuiCol_Text, vui_colour(t->text_muted));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(id, text, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
    vui_probe(VUI_PROBE_TEXT, text, t->text_muted, false);
    vui_room_probe_item(id, false);
}

void vui_draw_room_address_table(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p) {
    if (!m || !t || !p || !m->netplay_on || !m->netplay) return;
    vui_draw_text(t->heading, "ROOM");
    ImGui::Spacing();
    float w = ImGui::GetContentRegionAvail().x;
    if (m->in_lan_lobby) {
        char address[96];
        copy(address, sizeof address, m->net.joined_address);
        char ip[64], port[16];
        const char* colon = std::strrchr(address, ':');
        if (colon) {
            size_t n = std::min(size_t(colon - address), size_t(63));
            std::memcpy(ip, address, n);
            ip[n] = 0;
            copy(port, sizeof port, colon[1] ? colon + 1 : "7777");
        } else {
            copy(ip, sizeof ip, address);
            copy(port, sizeof port, "7777");
        }
        if (!m->net.public_ip_asked) {
            m->net.public_ip_asked = 1;
            char buf[64] = {0};
            if (!p->public_address || !p->public_address(p->user, buf, int32_t(sizeof buf))) buf[0] = 0;
            buf[sizeof buf - 1] = 0;
            copy(m->net.public_ip, sizeof m->net.public_ip, buf[0] ? buf : "Unavailable");
        }
        vui_draw_text(t->text_muted, "LAN IP Address");
        ImGui::SameLine(w - 96);
        vui_draw_text(t->text_muted, "Port");
        ImGui::SetNextItemWidth(w - 104);
        vui_draw_readonly_field("##lobby_ip", ip, sizeof ip, t);
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(96);
        vui_draw_readonly_field("##lobby_port", port, sizeof port, t);
        ImGui::Spacing();
        vui_draw_text(t->text_muted, "Public IP Address");
        float fh = ImGui::GetFrameHeight();
        ImGui::SetNextItemWidth(w - fh - 8);
        vui_draw_readonly_field("##lobby_public_ip", m->net.public_ip, sizeof m->net.public_ip, t);
        ImGui::SameLine(0, 8);
        ImGui::Button("?", ImVec2(fh, fh));
        help_tooltip(kPublicIpHelp);
        return;
    }
    char server[256];
    const char* url = p->lobby_url ? p->lobby_url(p->user) : nullptr;
    if (url && url[0]) copy(server, sizeof server, url);
    else if (m->lobby_server_url[0]) copy(server, sizeof server, m->lobby_server_url);
    else copy(server, sizeof server, "lobby server");
    vui_draw_text(t->text_muted, "Lobby Server");
    ImGui::SetNextItemWidth(w);
    vui_draw_readonly_field("##lobby_server", server, sizeof server, t);
    char relay[200] = {0};
    if (p->match_relay && p->match_relay(p->user, relay, int32_t(sizeof relay))) {
        relay[sizeof relay - 1] = 0;
        if (relay[0]) {
            copy(m->net.match_relay, sizeof m->net.match_relay, relay);
            ImGui::Spacing();
            vui_draw_text(t->text_muted, "Match Relay");
            vui_draw_text(nullptr, relay, -1.0f);
        }
    }
}

void vui_draw_match_settings(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, bool host) {
    if (!m || !t || !p || !m->netplay_on || !m->netplay) return;
    vui_draw_text(t->heading, "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine();
        vui_draw_text(t->text_muted, " (set by the host)");
    }
    ImGui::Spacing();
    if (!host || !vui_room_settings_fetched()) {
        if (p->input_delay) m->input_delay = p->input_delay(p->user);
        if (p->input_prediction) m->prediction = p->input_prediction(p->user);
        m->input_delay = std::clamp(m->input_delay, 2, 20);
        m->prediction = std::clamp(m->prediction, 2, 16);
        if (p->rollback) m->net.rollback = p->rollback(p->user) ? 1 : 0;
        if (!m->in_lan_lobby) {
            if (p->match_query_a) p->match_query_a(p->user);
            if (p->match_query_b) p->match_query_b(p->user);
        }
        vui_set_room_settings_fetched(true);
    }
    // Only the host changes the match; a guest sees the host's choices.
    ImGui::BeginDisabled(!host);
    if (p->connection_type_count && p->connection_type_at && p->connection_type) {
        int32_t n = p->connection_type_count(p->user);
        if (n > 0) {
            n = std::min(n, int32_t(64));
            int32_t current = p->connection_type(p->user);
            char shown[128];
            copy(shown, sizeof shown, "Unsupported connection type");
            for (int32_t i = 0; i < n; ++i) {
                int32_t value = 0;
                const char* label = p->connection_type_at(p->user, i, &value);
                if (label && value == current) {
                    copy(shown, sizeof shown, label);
                    break;
                }
            }
            if (vui_begin_combo(vui_ui_text("Connection type"), shown)) {
                for (int32_t i = 0; i < n; ++i) {
                    int32_t value = 0;
                    const char* label = p->connection_type_at(p->user, i, &value);
                    if (!label) continue;
                    char item[128];
                    copy(item, sizeof item, label);
                    ImGui::PushID(int(i));
                    if (ImGui::Selectable(item, value == current) && host && p->set_connection_type)
                        p->set_connection_type(p->user, value);
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        }
    }

    vui_draw_text(nullptr, "Manual Input Delay");
    ImGui::SameLine();
    vui_draw_text(t->text_muted, "(frames)");
    bool manual = m->net.manual_input_delay != 0;
    if (ImGui::Checkbox("##manual_input_delay", &manual) && host) m->net.manual_input_delay = manual ? 1 : 0;
    vui_room_probe_item("##manual_input_delay");
    help_tooltip(
        "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: use "
        "the frame value to the right for every player.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->net.manual_input_delay);
    ImGui::SetNextItemWidth(140);
    int delay = m->input_delay;
    if (ImGui::InputInt("##lobby_input_delay", &delay, 1) && host) {
        m->input_delay = std::clamp(delay, 2, 20);
        if (p->set_input_delay) p->set_input_delay(p->user, m->input_delay);
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && host && p->set_input_delay) p->set_input_delay(p->user, m->input_delay);
    vui_room_probe_item("##lobby_input_delay");
    ImGui::EndDisabled();
    ImGui::SameLine();
    float fh = ImGui::GetFrameHeight();
    ImGui::Button("?##input_delay_help", ImVec2(fh, fh));
    help_tooltip(kDelayHelp);

    ImGui::Spacing();
    vui_draw_text(nullptr, "Manual Input Prediction");
    ImGui::SameLine();
    vui_draw_text(t->text_muted, "(frames)");
    bool rollback = m->net.rollback != 0;
    ImGui::BeginDisabled(!rollback);
    bool manual_p = m->net.manual_input_prediction != 0;
    if (ImGui::Checkbox("##manual_input_prediction", &manual_p) && host)
        m->net.manual_input_prediction = manual_p ? 1 : 0;
    vui_room_probe_item("##manual_input_prediction");
    help_tooltip(
        "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
        "the right.\n\nLocked when Disable Rollback is on (delay-sync).");
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->net.manual_input_prediction);
    ImGui::SetNextItemWidth(140);
    int prediction = m->prediction;
    if (ImGui::InputInt("##lobby_input_prediction", &prediction, 1) && host) {
        m->prediction = std::clamp(prediction, 2, 16);
        if (p->set_input_prediction) p->set_input_prediction(p->user, m->prediction);
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && host && p->set_input_prediction)
        p->set_input_prediction(p->user, m->prediction);
    vui_room_probe_item("##lobby_input_prediction");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Button("?##input_prediction_help", ImVec2(fh, fh));
    help_tooltip(kPredictionHelp);
    ImGui::EndDisabled();

    ImGui::Spacing();
    if (vui_has_multitap_analog_option(m)) {
        bool on = p->multitap_analog ? p->multitap_analog(p->user) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(vui_ui_text("Multitap analog (hack)"), &on) && host) {
            m->settings.multitap_analog = on ? 1 : 0;
            if (p->set_multitap_analog) p->set_multitap_analog(p->user, on ? 1 : 0);
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(vui_ui_text(
                "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off "
                "= faithful digital taps. Peers apply the host setting at launch."));
            ImGui::EndTooltip();
        }
        ImGui::Spacing();
    }
    ImGui::EndDisabled();
}
