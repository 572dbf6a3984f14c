// The right-click player menu, the "Your display" combo and the drawing
// helpers the netplay pages share.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "netplay_draw.h"
#include "netplay_pages.h"
#include "widgets.h"

namespace vui_np {

void copy_answer(const NetplayProvider* p, const char* (*slot)(void*), char* out, size_t size) {
    if (!out || !size) return;
    out[0] = 0;
    const char* s = (p && slot) ? slot(p->user) : nullptr;
    if (!s) return;
    size_t n = strnlen(s, size - 1);
    std::memcpy(out, s, n);
    out[n] = 0;
}

void display_text(const float* colour, const char* s, size_t size, float wrap) {
    char shown[512];
    if (size > sizeof shown) size = sizeof shown;
    vui_emoji_to_display_text(s ? s : "", shown, size);
    text(colour, shown, wrap);
}

void probe_item(const char* label, bool enabled) {
    if (!vui_ui_rect_probe) return;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    vui_ui_rect_probe(label, a.x, a.y, b.x, b.y, enabled);
}

void tooltip(const char* s, bool when_disabled) {
    ImGuiHoveredFlags f = when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
    if (!ImGui::IsItemHovered(f)) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(vui_ui_text(s));
    ImGui::EndTooltip();
}

void center_cursor_vertically(float row_height, float item_height) {
    float d = (row_height - item_height) * 0.5f;
    if (d > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + d);
}

bool begin_dialog(const char* title, uint8_t requested, float width) {
    if (requested && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

}  // namespace vui_np

using namespace vui_np;

void vui_center_cursor_vertically(float row_height, float item_height) {
    center_cursor_vertically(row_height, item_height);
}

void vui_draw_player_menu(LauncherModel* m, const LauncherTheme* t, const char* account_id, const char* name,
                          const char* message_id) {
    const NetplayProvider* p = provider(m);
    if (!p || !t || m->net.lobby_mode != 2) return;
    // Names are drawn as plain text, which has no id of its own: the menu's
    // id is made from the item's and the player's, so that two names on one
    // page open two menus.
    std::string popup_id = "##player_menu/" + std::to_string(ImGui::GetItemID()) + "/" +
                           (account_id && *account_id ? account_id : (name ? name : ""));
    if (!ImGui::BeginPopupContextItem(popup_id.c_str(), ImGuiPopupFlags_MouseButtonRight)) return;
    const char* shown_name = (name && *name) ? name : "Player";
    display_text(t->text_muted, shown_name, 96);
    ImGui::Separator();
    if (account_id && *account_id) {
        int kind = vui_moderation_kind(account_id);
        bool blocked = kind == 2;
        if (ImGui::MenuItem(vui_ui_text("Ignore Player"), nullptr, kind != 0, !blocked)) {
            if (kind == 0) vui_netplay_moderate(m, account_id, shown_name, 1);
            else vui_netplay_moderate(m, account_id, shown_name, 0);
        }
        probe_item("Ignore Player", !blocked);
        tooltip(blocked ? "Already blocked, which includes this" : "Hide their chat. They can still be in your lobby.",
                true);
        if (ImGui::MenuItem(vui_ui_text("Block Player"), nullptr, blocked)) {
            vui_netplay_moderate(m, account_id, shown_name, blocked ? 0 : 2);
        }
        probe_item("Block Player");
        tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
        if (message_id && *message_id && p->report_message) {
            ImGui::Separator();
            if (ImGui::MenuItem(vui_ui_text("Report Message..."))) {
                VuiNetplayState& n = m->net;
                std::snprintf(n.report_message_id, sizeof n.report_message_id, "%.39s", message_id);
                std::snprintf(n.report_label, sizeof n.report_label, "%.63s", shown_name);
                n.report_note[0] = 0;
                n.report_reason = 0;
                n.report_error[0] = 0;
                n.want_report_message = 1;
            }
            probe_item("Report Message...");
            tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not text "
                    "from here.");
        }
        ImGui::Separator();
        if (ImGui::MenuItem(vui_ui_text("Moderation list..."))) m->net.want_ignored_blocked = 1;
        probe_item("Moderation list...");
    } else {
        text(t->text_muted, "Signed-out players cannot be ignored:");
        text(t->text_muted, "there is no account to remember.");
    }
    ImGui::EndPopup();
}

void vui_draw_view_size_combo(LauncherModel* m) {
    if (!provider(m) || !m->desc) return;
    const char* const* names = m->desc->view_size_names;
    int n = m->view_size_count;
    if (!names || n < 2) return;
    int& cur = m->settings.view_size;
    if (cur < 0 || cur >= n) cur = 0;
    ImGui::SetNextItemWidth(200);
    const char* label = vui_ui_text("Your display##netplay_view");
    if (vui_begin_combo(label, names[cur] ? names[cur] : "")) {
        for (int i = 0; i < n; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(names[i] ? names[i] : "", i == cur)) cur = i;
            probe_item(names[i] ? names[i] : "");
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    probe_item("Your display##netplay_view");
    tooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}
