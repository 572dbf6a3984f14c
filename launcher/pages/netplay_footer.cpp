// The netplay footer of the lobby list, the top bar's name button and
// country flags. Every text from the provider is drawn as data.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/core/netplay_services.h"
#include "model.h"
#include "run.h"
#include "widgets.h"
#include "window.h"

namespace {
ImVec4 v4(const float* c, float a = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * a); }

void tooltip(const char* text) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}
}  // namespace

bool vui_country_flag_emoji_possible(char first, char second) {
    if (vui_flag_sheet_has_flag(first, second)) return true;
    const char* name = vui_emoji_backend_name();
    return vui_emoji_backend_available() && !(name && std::strcmp(name, "directwrite") == 0);
}

void vui_draw_country_flag(const LauncherTheme* t, const char* code) {
    if (!code || !code[0] || !code[1]) return;
    char a = code[0] >= 'a' && code[0] <= 'z' ? char(code[0] - 32) : code[0];
    char b = code[1] >= 'a' && code[1] <= 'z' ? char(code[1] - 32) : code[1];
    char text[16];
    VuiFlagForm form = vui_country_flag_text(code, vui_country_flag_emoji_possible(a, b), text, sizeof text);
    if (form == VUI_FLAG_NONE) return;
    if (form == VUI_FLAG_EMOJI) {
        char shown[32];
        vui_emoji_to_display_text(text, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) {
            char letters[3] = {a, b, 0};
            tooltip(letters);
        }
    } else if (t) {
        ImGui::TextColored(v4(t->text_muted), "%s", text);
    } else {
        ImGui::TextUnformatted(text);
    }
    ImGui::SameLine(0, 6);
}

void vui_draw_netplay_name_button(LauncherModel* m) {
    if (!m || !m->netplay_on || !m->netplay) return;
    const char* name = vui_player_name(m);
    char shown[160];
    vui_emoji_to_display_text((name && *name) ? name : "Set player name", shown, sizeof shown);
    std::string label = std::string(shown) + "##np_name";
    if (ImGui::Button(vui_ui_text(label.c_str()), ImVec2(170, 34))) vui_open_player_name_dialog(m);
}

void vui_draw_netplay_footer(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const NetplayProvider* p = vui_netplay_provider(m);
    ImVec2 o = ImGui::GetCursorScreenPos();
    float aw = ImGui::GetContentRegionAvail().x;
    float r = o.y;
    bool offered = p && p->automatch_offered;
    bool available = offered && p->automatch_offered(p->user) != 0;
    int state = (available && p->automatch_state) ? p->automatch_state(p->user) : 0;
    int waiting = (available && p->queue_waiting) ? p->queue_waiting(p->user) : 0;
    int seconds = (available && p->queue_seconds) ? p->queue_seconds(p->user) : 0;
    bool queued = state == 1;
    bool offer_waits = state == 2 || state == 3;
    bool clickable = available && !offer_waits;
    const char* tip = !offered        ? "This build has no automatch support yet"
                      : !available    ? "This lobby server does not offer automatch"
                      : offer_waits   ? "Answer the match offer to continue"
                      : queued        ? (waiting > 0 ? "Others are waiting in this queue - click to leave"
                                                     : "Nobody else is waiting yet - click to leave")
                                      : "Queue for a match against anyone else waiting";
    char label[80];
    vui_emoji_to_display_text(vui_automatch_label(state, seconds, waiting).c_str(), label, sizeof label);
    bool lan = m->net.lobby_mode == 1;
    if (aw < 708) {
        ImGui::SetCursorScreenPos(ImVec2(o.x, r));
        if (ImGui::Button(vui_ui_text("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
            if (ImGui::Selectable(vui_ui_text("Host Lobby"))) vui_open_host_lobby(m);
            if (ImGui::Selectable(vui_ui_text("Network Settings"))) vui_open_network_settings(m);
            if (ImGui::Selectable(vui_ui_text("Refresh"))) vui_refresh_lobbies(m);
            if (ImGui::IsItemHovered()) tooltip("Reload server lobbies and rescan LAN/Direct IP");
            if (lan) {
                if (ImGui::Selectable(vui_ui_text("Join Direct"))) {
                    m->net.want_join_direct = 1;
                    ImGui::CloseCurrentPopup();
                }
            } else {
                ImGui::BeginDisabled(!clickable);
                if (ImGui::Selectable(vui_ui_text(label))) vui_automatch_action(p, queued, m);
                ImGui::EndDisabled();
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(tip);
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, r));
    if (vui_draw_card_button("##np_host", "Host Lobby", ImVec2(190, 46), true, false)) vui_open_host_lobby(m);
    ImGui::SetCursorScreenPos(ImVec2(o.x + 200, r));
    if (ImGui::Button(vui_ui_text("Network Settings"), ImVec2(170, 46))) vui_open_network_settings(m);
    ImGui::SetCursorScreenPos(ImVec2(o.x + 380, r));
    if (ImGui::Button(vui_ui_text("Refresh"), ImVec2(120, 46))) vui_refresh_lobbies(m);
    if (ImGui::IsItemHovered()) tooltip("Reload server lobbies and rescan LAN/Direct IP");
    ImGui::SetCursorScreenPos(ImVec2(o.x + aw - 190, r));
    if (lan) {
        if (ImGui::Button(vui_ui_text("Join Direct"), ImVec2(190, 46))) m->net.want_join_direct = 1;
        return;
    }
    if (vui_draw_card_button("##np_automatch", label, ImVec2(190, 46), clickable, false))
        vui_automatch_action(p, queued, m);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(tip);
    if (queued) {
        char line[32];
        std::snprintf(line, sizeof line, "%d waiting", waiting);
        float w = ImGui::CalcTextSize(line).x;
        ImGui::SetCursorScreenPos(ImVec2(o.x + aw - 190 + (190 - w) / 2, r + 48));
        ImGui::TextColored(v4(t->text_muted), "%s", line);
    }
}
