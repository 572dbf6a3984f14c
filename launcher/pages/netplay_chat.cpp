// The chat widget of the lobby chat and the server chat: the log with its
// speakers, the edit field with colour emoji, and Send. Every line comes
// from another player or the server and is drawn as data.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/pages/netplay_pages.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "window.h"

namespace {

// The edit field holds display text, where one colour-emoji glyph is four
// bytes however long the emoji it stands for. Turned back into stored text
// a message grows: a family of four is 25 bytes, a kiss with skin tones 35.
// Give every four display bytes 64 stored bytes, so a field full of the
// longest emoji still goes out whole.
constexpr size_t kChatStoredSize = 256 / 4 * 64;

// A provider may answer any count; the log shows the newest lines only, so
// a runaway count cannot stall the frame.
constexpr int32_t kChatLinesShown = 500;

bool blank(char c) { return c == ' ' || c == '\t'; }

void send_message(LauncherModel* m, const NetplayChatChannel* ch, const char* failure_text, char* edit,
                  size_t edit_size) {
    edit[edit_size - 1] = 0;
    size_t n = std::strlen(edit);
    while (n > 0 && blank(edit[n - 1])) edit[--n] = 0;
    const char* text = edit;
    while (blank(*text)) ++text;
    if (!*text) return;
    std::string stored = vui_emoji_stored_string(text);
    if (stored.size() >= kChatStoredSize) {
        std::snprintf(m->net.lobby_status, sizeof m->net.lobby_status, "%s",
                      "Message too long to send. Shorten it and try again.");
        return;
    }
    if (ch->send(ch->user, stored.c_str()) != 0) {
        std::snprintf(m->net.lobby_status, sizeof m->net.lobby_status, "%s", failure_text ? failure_text : "");
        return;
    }
    edit[0] = 0;
}

}  // namespace

void vui_draw_chat_box(LauncherModel* m, const LauncherTheme* t, const NetplayChatChannel* channel, const char* id,
                       const char* heading, const char* empty_text, const char* hint, const char* failure_text,
                       char* edit, size_t edit_size, int32_t* seen, uint8_t* refocus) {
    if (!m || !t || !m->netplay_on || !m->netplay || !channel || !edit || edit_size == 0 || !seen || !refocus)
        return;
    ImGui::PushID(id ? id : "chat");
    vui_draw_text(t->heading, heading ? heading : "");
    ImGui::Spacing();

    float log_h = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f;
    if (log_h < 80.0f) log_h = 80.0f;
    ImGui::BeginChild("##chat_log", ImVec2(0, log_h), ImGuiChildFlags_Border);
    ImGui::PushTextWrapPos(0.0f);
    int32_t count = channel->count ? channel->count(channel->user) : 0;
    int32_t last = *seen;
    if (count <= 0) {
        vui_draw_text(t->text_muted, empty_text ? empty_text : "");
    } else if (channel->at) {
        int32_t first = count > kChatLinesShown ? count - kChatLinesShown : 0;
        for (int32_t i = first; i < count; ++i) {
            NetplayChatLine line;
            std::memset(&line, 0, sizeof line);
            if (!channel->at(channel->user, i, &line)) continue;
            vui_end_text(line.name);
            vui_end_text(line.message_id);
            vui_end_text(line.account_id);
            vui_end_text(line.text);
            last = line.sequence;
            char text[640];
            vui_emoji_to_display_text(line.text, text, sizeof text);
            if (line.system) {
                vui_draw_text(t->text_muted, text);
                continue;
            }
            if (!line.self && line.account_id[0] && vui_moderation_is_listed(line.account_id)) continue;
            char name[128];
            vui_emoji_to_display_text(line.name[0] ? line.name : "?", name, sizeof name);
            ImGui::PushID(int(i));
            vui_draw_text(line.self ? t->ok : t->accent, name);
            if (!line.self) vui_draw_player_menu(m, t, line.account_id, line.name, line.message_id);
            ImGui::SameLine(0, 6);
            vui_draw_text(nullptr, text);
            ImGui::PopID();
        }
    }
    if (last != *seen) {
        ImGui::SetScrollHereY(1.0f);
        *seen = last;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80.0f);
    if (*refocus) {
        ImGui::SetKeyboardFocusHere(0);
        *refocus = 0;
    }
    bool enter = ImGui::InputTextWithHint("##chat_edit", vui_ui_text(hint ? hint : ""), edit, edit_size,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                          vui_emoji_input_callback);
    if (vui_ui_rect_probe) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        vui_ui_rect_probe("##chat_edit", a.x, a.y, b.x, b.y, true);
    }
    if (enter) *refocus = 1;
    ImGui::SameLine(0, 8);
    bool send = vui_draw_button("Send", ImVec2(72, 0));
    if ((send || enter) && channel->send) send_message(m, channel, failure_text, edit, edit_size);
    ImGui::PopID();
}
