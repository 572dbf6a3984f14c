// The lobby room page: the seat tables beside (or above) the lobby chat,
// the "Lobby Settings" dialog, the seat-swap question and the prompt for
// the game's ROM. Every drawer returns at once without netplay or provider.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

#include "emoji.h"
#include "file_browser.h"
#include "launcher/core/logic_calls.h"
#include "launcher/pages/netplay_pages.h"
#include "launcher/pages/netplay_room_parts.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "window.h"

namespace {

constexpr double kSwapSnoozeSeconds = 30.0;
constexpr float kWideRoom = 920.0f;

double g_decline_until = 0.0;
bool g_rom_prompt_dismissed = false;

// The incoming request shown in "Swap seats?" while it is open.
char g_swap_name[64];
int32_t g_swap_seat = -1;

}  // namespace

double vui_room_decline_until() { return g_decline_until; }
void vui_room_set_decline_until(double t) { g_decline_until = t; }
bool vui_room_rom_prompt_dismissed() { return g_rom_prompt_dismissed; }
void vui_room_set_rom_prompt_dismissed(bool dismissed) { g_rom_prompt_dismissed = dismissed; }
void vui_room_reset_state() {
    g_decline_until = 0.0;
    g_rom_prompt_dismissed = false;
    g_swap_name[0] = 0;
    g_swap_seat = -1;
}

const char* vui_room_media_noun(const LauncherModel* m) {
    return (m && m->media_noun && m->media_noun[0]) ? m->media_noun : "ROM";
}

void vui_room_pick_media(LauncherModel* m) {
    if (!m) return;
    char title[64];
    std::snprintf(title, sizeof title, "Select %s", vui_room_media_noun(m));
    if (!vui_logic_pick_content_file(m, title, m->media_patterns, m->media_pattern_count, m->media_filter_name))
        vui_begin_builtin_content_picker(m, title, m->media_patterns, m->media_pattern_count, m->media_filter_name);
}

void vui_room_probe_item(const char* label, bool enabled) {
    if (!vui_ui_rect_probe || !label) return;
    // A control inside a disabled block reads as disabled, whatever it was asked.
    if (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) enabled = false;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    vui_ui_rect_probe(label, a.x, a.y, b.x, b.y, enabled);
}

void vui_draw_game_rom_needed_prompt(LauncherModel* m, const LauncherTheme* t, const LobbyRoomView* v) {
    if (!m || !t || !v || !m->netplay_on || !m->netplay) return;
    const char* id = "Game ROM needed";
    bool open = ImGui::IsPopupOpen(id);
    if (!v->content_not_ready) {
        g_rom_prompt_dismissed = false;
    } else if (!g_rom_prompt_dismissed && !vui_builtin_picker_is_open() && !open) {
        ImGui::OpenPopup(id);
    }
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!v->content_not_ready) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char* title = (m->title && m->title[0]) ? m->title : "this game";
    const char* noun = vui_room_media_noun(m);
    char text[512];
    std::snprintf(text, sizeof text,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.", title,
                  noun);
    vui_draw_text(nullptr, text, 520.0f);
    if (m->media.content_selected && m->media.content_name[0]) {
        ImGui::Spacing();
        char bad[400];
        std::snprintf(bad, sizeof bad, "%s is not a recognized copy of %s.", m->media.content_name, title);
        vui_draw_text(t->warn, bad, 520.0f);
    }
    ImGui::Spacing();
    char select[64];
    std::snprintf(select, sizeof select, "Select %s\xE2\x80\xA6", noun);
    if (vui_draw_button(select, ImVec2(180, 0))) vui_room_pick_media(m);
    ImGui::SameLine();
    if (vui_draw_button("Later", ImVec2(120, 0))) {
        g_rom_prompt_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

namespace {

void draw_lobby_settings(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, const LobbyRoomView& v) {
    const char* id = "Lobby Settings";
    if (m->net.lobby_settings_open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowSize(ImVec2(520, 0));
    bool open = m->net.lobby_settings_open != 0;
    if (!ImGui::BeginPopupModal(id, &open)) {
        m->net.lobby_settings_open = 0;
        return;
    }
    if (!open || !m->net.lobby_settings_open) {
        m->net.lobby_settings_open = 0;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    vui_draw_room_address_table(m, t, p);
    ImGui::Dummy(ImVec2(0, 14));
    vui_draw_match_settings(m, t, p, v.is_host != 0);
    ImGui::Spacing();
    if (vui_draw_button("Close", ImVec2(120, 0))) {
        m->net.lobby_settings_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_swap_question(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, const LobbyRoomView& v) {
    const char* id = "Swap seats?";
    if (p->incoming_seat_swap && !ImGui::IsPopupOpen(id)) {
        char name[64] = {0};
        int32_t seat = -1;
        if (p->incoming_seat_swap(p->user, name, int32_t(sizeof name), &seat)) {
            name[sizeof name - 1] = 0;
            if (ImGui::GetTime() < g_decline_until) {
                if (p->answer_seat_swap) p->answer_seat_swap(p->user, 0);
            } else {
                std::snprintf(g_swap_name, sizeof g_swap_name, "%s", name);
                g_swap_seat = seat;
                ImGui::OpenPopup(id);
            }
        }
    }
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char line[160];
    char shown[128];
    vui_emoji_to_display_text(g_swap_name[0] ? g_swap_name : "Another player", shown, sizeof shown);
    std::snprintf(line, sizeof line, "%s wants to swap seats with you.", shown);
    vui_draw_text(nullptr, line);
    if (g_swap_seat >= 0) {
        if (v.spectator_count > 0 && v.first_spectator_seat >= 1 && g_swap_seat >= v.first_spectator_seat)
            std::snprintf(line, sizeof line,
                          "They are watching from S%d; you would move there and they would take your seat.",
                          g_swap_seat - v.first_spectator_seat + 1);
        else
            std::snprintf(line, sizeof line, "They are in P%d; you would move there.", g_swap_seat + 1);
        vui_draw_text(t->text_muted, line);
    }
    ImGui::Spacing();
    if (vui_draw_button("Swap", ImVec2(120, 0))) {
        if (p->answer_seat_swap) p->answer_seat_swap(p->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (vui_draw_button("Keep my seat", ImVec2(140, 0))) {
        if (p->answer_seat_swap) p->answer_seat_swap(p->user, 0);
        g_decline_until = ImGui::GetTime() + kSwapSnoozeSeconds;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void vui_draw_lobby_room(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->netplay_on || !m->netplay) return;
    const NetplayProvider* p = m->netplay;
    vui_draw_view_size_combo(m);
    if (p->poll) p->poll(p->user);
    vui_netplay_error_text(m, p);
    int card = vui_local_memcard_state(m);
    if (p->set_card_offer && card >= 0) p->set_card_offer(p->user, card, -1);
    if (p->set_content_verified) p->set_content_verified(p->user, vui_logic_can_play(m) ? 1 : 0);
    if (p->match_ready && p->match_ready(p->user)) vui_launch_netplay_match(m);
    if (!vui_netplay_in_lobby(m)) {
        vui_draw_text(t->text_muted, "Leaving lobby\xE2\x80\xA6");
        return;
    }

    LobbyRoomView v;
    vui_build_room_view(m, p, &v);
    float avail = ImGui::GetContentRegionAvail().x;
    bool wide = avail >= kWideRoom;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (wide) ImGui::BeginChild("lobby_seats", ImVec2(avail - 400, 0), ImGuiChildFlags_None);
    else ImGui::BeginChild("lobby_seats", ImVec2(avail, 0), ImGuiChildFlags_AutoResizeY);
    vui_draw_lobby_players_tables(m, t, p, &v);
    ImGui::EndChild();
    vui_room_probe_item("lobby_seats");
    if (wide) {
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("lobby_side", ImVec2(380, 0), ImGuiChildFlags_None);
    } else {
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::BeginChild("lobby_side", ImVec2(avail, 320), ImGuiChildFlags_None);
    }
    if (p->lobby_chat_send && p->lobby_chat_count && p->lobby_chat_at) {
        NetplayChatChannel ch{p->user, p->lobby_chat_send, p->lobby_chat_count, p->lobby_chat_at};
        vui_draw_chat_box(m, t, &ch, "lobby_chat", "CHAT",
                          "Say hello \xE2\x80\x94 everyone in the room sees this.",
                          "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.", m->net.lobby_chat_edit,
                          sizeof m->net.lobby_chat_edit, &m->net.lobby_chat_seen, &m->net.lobby_chat_refocus);
    } else {
        vui_draw_text(t->heading, "CHAT");
        ImGui::Spacing();
        vui_draw_text(t->text_muted, "This build does not have lobby chat.", -1.0f);
    }
    ImGui::EndChild();
    vui_room_probe_item("lobby_side");
    ImGui::PopStyleColor();

    draw_lobby_settings(m, t, p, v);
    draw_swap_question(m, t, p, v);
    vui_draw_game_rom_needed_prompt(m, t, &v);
}
