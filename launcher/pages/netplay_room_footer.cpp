// The lobby room's part of the footer: Leave Lobby, the settings dialog's
// button and the host's PLAY (or the guest's ROM choice or wait).
#include <imgui.h>

#include <cstdio>

#include "launcher/pages/netplay_pages.h"
#include "launcher/pages/netplay_room_parts.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"
#include "window.h"

namespace {

void tooltip(const char* text) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(vui_ui_text(text));
    ImGui::EndTooltip();
}

}  // namespace

// The first reason the host's PLAY waits, or null when it can start.
const char* vui_room_play_blocker(const LobbyRoomView* v) {
    if (!v) return "";
    if (v->seated < 2) return "Waiting for another player to join";
    if (v->content_not_ready) return "Select your copy of the game first";
    if (v->own_files_count > 0) return "Select the files this lobby's mods need first";
    if (v->waiting_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (v->needs_files_count > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

void vui_draw_lobby_room_footer(LauncherModel* m, const LauncherTheme* t, float left, float top, float height,
                                float width) {
    if (!m || !t || !m->netplay_on || !m->netplay) return;
    const NetplayProvider* p = m->netplay;
    LobbyRoomView v;
    vui_build_room_view(m, p, &v);

    ImGui::SetCursorScreenPos(ImVec2(left, top));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    bool leave = vui_draw_button("Leave Lobby", ImVec2(150, height));
    ImGui::PopStyleColor(4);
    if (leave) {
        m->in_lan_lobby = 0;
        m->net.lobby_settings_open = 0;
        m->net.seat_count = 0;
        vui_room_set_rom_prompt_dismissed(false);
        if (p->leave) p->leave(p->user);
        vui_set_page(m, VUI_PAGE_LOBBY_LIST);
        m->lobby_connect_started = 0;
    }

    bool host = v.is_host != 0;
    ImGui::SetCursorScreenPos(ImVec2(left + 160, top));
    if (vui_draw_button(host ? "Settings" : "Room Info", ImVec2(130, height))) {
        vui_set_room_settings_fetched(false);
        m->net.lobby_settings_open = 1;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        tooltip(host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose");

    ImGui::SetCursorScreenPos(ImVec2(left + width - 210, top));
    if (host) {
        const char* blocker = vui_room_play_blocker(&v);
        if (vui_draw_card_button("##lobby_play", "PLAY", ImVec2(210, height), blocker == nullptr, true))
            vui_start_netplay_match(m, p);
        vui_room_probe_item("##lobby_play", blocker == nullptr);
        if (blocker && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(blocker);
    } else if (v.content_not_ready) {
        char label[64];
        std::snprintf(label, sizeof label, "Select %s\xE2\x80\xA6", vui_room_media_noun(m));
        if (vui_draw_card_button("##lobby_select_rom", label, ImVec2(210, height), true, true)) vui_room_pick_media(m);
        vui_room_probe_item("##lobby_select_rom");
        if (ImGui::IsItemHovered()) tooltip("The match cannot start until you select your copy of the game.");
    } else {
        const char* wait = "Waiting for the host to start\xE2\x80\xA6";
        float th = ImGui::GetTextLineHeight();
        ImGui::SetCursorScreenPos(ImVec2(left + width - 210, top + (height - th) / 2));
        vui_draw_text(t->text_muted, wait);
    }
}
