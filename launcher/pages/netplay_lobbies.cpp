// The lobby list: the lobby table, the players online and the server chat.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_network.h"
#include "launcher/core/netplay_services.h"
#include "netplay_draw.h"
#include "netplay_pages.h"

using namespace vui_np;

namespace {

// The lobby list's first frame of this process has run.
bool g_first_frame_done = false;

// Counts are peer input: a list longer than any screen is cut.
constexpr int kMaxRows = 1024;

bool begins_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void set_status(LauncherModel* m, const char* s) {
    vui_copy_text(m->net.lobby_status, sizeof m->net.lobby_status, s);
}

// Compares addresses, not text. A name counts as signed in only when vui_player_name returns
// something other than the settings buffer itself and it is not empty, so an account name spelled
// like the typed one still counts.
bool signed_in_name(const LauncherModel* m) {
    const char* name = vui_player_name(m);
    return name != m->settings.player_name && name[0];
}

// The row's name with its markers, in the 96 bytes the table shows.
std::string lobby_label(const NetplayLobbyEntry& r) {
    const char* name = r.name[0] ? r.name : "Unnamed lobby";
    // The case with both markers has to be tested first, since a locked lobby of kind 1 would also
    // match either of the single tests.
    const char* marks = (r.kind == 1 && r.locked) ? "  [Tandril] [locked]"
                        : r.locked                ? "  [locked]"
                        : r.kind == 1             ? "  [Tandril]"
                                                  : "";
    char out[96];
    std::snprintf(out, sizeof out, "%s%s", name, marks);
    return out;
}

// A selectable spanning all columns is submitted first and the cells are drawn over it.
// AllowOverlap is what lets the Join button on top receive its own clicks.
void draw_lobby_row(LauncherModel* m, const LauncherTheme* t, int i, const NetplayLobbyEntry& r, bool ready) {
    const float row_h = 32.0f;
    ImGui::TableNextRow(0, row_h);
    ImGui::TableSetColumnIndex(0);
    // Every row uses the same "##lobby_row" and "Join" labels, so the index keeps their ImGui ids
    // apart.
    ImGui::PushID(i);
    ImVec2 cell = ImGui::GetCursorScreenPos();
    // The table puts the cursor inside the cell padding. Taking the padding off gives the true top
    // of the row, and the cells centre their content from there over the full 32.
    float row_top = cell.y - ImGui::GetStyle().CellPadding.y;
    std::string label = lobby_label(r);
    if (ImGui::Selectable("##lobby_row", m->selected_lobby == i,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0, row_h - 2 * ImGui::GetStyle().CellPadding.y))) {
        // The row is selected before a double click joins, because the join takes no index and
        // works on the selected lobby. The old status is cleared first so that it does not outlive
        // the new choice.
        m->selected_lobby = i;
        m->net.lobby_status[0] = 0;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) vui_join_selected_lobby(m);
    }
    probe_item(label.c_str());
    ImGui::SetCursorScreenPos(ImVec2(cell.x, row_top));
    center_cursor_vertically(row_h, ImGui::GetTextLineHeight());
    vui_draw_country_flag(t, r.country);
    display_text(nullptr, label.c_str(), 96);

    char num[32];
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
    center_cursor_vertically(row_h, ImGui::GetTextLineHeight());
    std::snprintf(num, sizeof num, "%d/%d", r.players, r.max_players);
    text(nullptr, num);

    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
    center_cursor_vertically(row_h, ImGui::GetTextLineHeight());
    // Places are shown only if spectators are allowed and there is at least one place, so a lobby
    // with zero places reads "No" and not "0/0".
    if (r.spectators_allowed && r.spectator_places > 0) {
        std::snprintf(num, sizeof num, "%d/%d", r.spectators, r.spectator_places);
        text(nullptr, num);
    } else {
        text(t->text_muted, "No");
    }

    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
    center_cursor_vertically(row_h, ImGui::GetTextLineHeight());
    // A negative latency means there is no figure to show, so it becomes a dash. An estimate of 45
    // reads "~45 ms" in the muted colour and a measured one "45 ms" in the normal colour.
    if (r.latency < 0) {
        text(t->text_muted, "\xE2\x80\x94");
    } else if (r.latency_estimated) {
        std::snprintf(num, sizeof num, "~%d ms", r.latency);
        text(t->text_muted, num);
    } else {
        std::snprintf(num, sizeof num, "%d ms", r.latency);
        text(nullptr, num);
    }

    ImGui::TableSetColumnIndex(4);
    float x = ImGui::GetCursorScreenPos().x, w = ImGui::GetContentRegionAvail().x;
    // Centres the 64 by 24 button: with 80 of width it sits 8 in from the left, and 4 from the top
    // leaves 4 below in a 32 high row.
    ImGui::SetCursorScreenPos(ImVec2(x + std::max(0.0f, (w - 64) / 2), row_top + 4));
    // Padding is worked out from the font so that the label sits in the middle of the 24 high
    // button: a 16 high font gets 4 above and below. A font taller than the button gets none.
    float pad_y = std::max(0.0f, (24 - ImGui::GetFontSize()) / 2);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    if (button("Join", ImVec2(64, 24), ready)) {
        m->selected_lobby = i;
        m->net.lobby_status[0] = 0;
        vui_join_selected_lobby(m);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void draw_lobby_column(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, bool lan) {
    text(t->heading, "LOBBIES");
    if (m->net.lobby_status[0]) text(t->warn, m->net.lobby_status);
    ImGui::Spacing();
    vui_sync_blocked_players(m);
    // Sent on every frame and before the count is read, so the provider knows whether LAN (1) or
    // online (2) lobbies are wanted when it answers.
    if (p->set_browse_mode) p->set_browse_mode(p->user, lan ? 1 : 2);
    // A negative count becomes 0 and shows the empty message; 5000 is cut to 1024.
    int count = std::clamp(number(p, p->lobby_count), 0, kMaxRows);
    bool ready = vui_is_netplay_content_ready(m);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
    if (ImGui::BeginTable("netplay_lobby_table", 5,
                          ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(vui_ui_text("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(vui_ui_text("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(vui_ui_text("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn(vui_ui_text("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn(vui_ui_text("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        if (count == 0) {
            ImGui::TableNextRow(0, 32);
            ImGui::TableSetColumnIndex(0);
            // Here the cursor is still inside the padding, unlike in draw_lobby_row, so the height
            // to centre in is the row less the padding on both sides: 32 - 6 = 26.
            center_cursor_vertically(32 - 2 * ImGui::GetStyle().CellPadding.y, ImGui::GetTextLineHeight());
            text(nullptr, "No lobbies yet - host one.");
        }
        for (int i = 0; i < count && p->lobby_at; ++i) {
            NetplayLobbyEntry r;
            // Cleared for each row, so a field the provider leaves alone reads as zero and not as
            // the previous lobby's value.
            std::memset(&r, 0, sizeof r);
            // A lobby that cannot be read is skipped without renumbering the rest, so
            // selected_lobby is always the provider's own index.
            if (!p->lobby_at(p->user, i, &r)) continue;
            vui_end_text(r.id);
            vui_end_text(r.name);
            vui_end_text(r.country);
            draw_lobby_row(m, t, i, r, ready);
        }
        ImGui::EndTable();
    }
    // Stands outside the table block because the push came before BeginTable, which may return
    // false; EndTable may be called only when it returned true.
    ImGui::PopStyleVar();
}

}  // namespace

void vui_draw_players_online(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p) {
    if (!provider(m) || !t || !p) return;
    // The heading shows this number uncut, while the table below stops at kMaxRows.
    int count = number(p, p->online_count);
    text(t->heading, "PLAYERS ONLINE");
    ImGui::SameLine();
    char num[16];
    std::snprintf(num, sizeof num, "%d", count);
    text(t->text_muted, num);
    tooltip("Players on the lobby server for this game.");
    ImGui::Spacing();
    if (count <= 0) {
        text(t->text_muted, "Nobody else is online for this game.");
        return;
    }
    count = std::min(count, kMaxRows);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
        for (int i = 0; i < count && p->online_at; ++i) {
            NetplayOnlinePlayer o;
            std::memset(&o, 0, sizeof o);
            if (!p->online_at(p->user, i, &o)) continue;
            vui_end_text(o.name);
            vui_end_text(o.account_id);
            vui_end_text(o.country);
            vui_end_text(o.detail);
            // Blocked players get no row, but your own row is kept whatever the block list says.
            if (!o.self && vui_moderation_is_blocked(o.account_id)) continue;
            const float row_h = 26.0f;
            ImGui::TableNextRow(0, row_h);
            ImGui::PushID(i);
            ImGui::TableSetColumnIndex(0);
            center_cursor_vertically(row_h - 2 * ImGui::GetStyle().CellPadding.y, ImGui::GetTextLineHeight());
            vui_draw_country_flag(t, o.country);
            const char* name = o.name[0] ? o.name : "Player";
            if (o.self) {
                display_text(t->heading, name, 96);
                probe_item(name);
                ImGui::SameLine(0, 4);
                text(t->text_muted, "(you)");
            } else {
                display_text(nullptr, name, 96);
                probe_item(name);
                // Must directly follow the name, as the menu belongs to the item just drawn. It
                // gets the name as sent, not the "Player" used for an empty one.
                vui_draw_player_menu(m, t, o.account_id, o.name, nullptr);
                // Blocked players were skipped above, so this marks those who are listed without
                // being blocked.
                if (vui_moderation_is_listed(o.account_id)) {
                    ImGui::SameLine(0, 4);
                    text(t->text_muted, "(ignored)");
                }
            }
            ImGui::TableSetColumnIndex(1);
            center_cursor_vertically(row_h - 2 * ImGui::GetStyle().CellPadding.y, ImGui::GetTextLineHeight());
            if (o.in_lobby) {
                if (o.hosting) text(t->ok, "Hosting");
                else text(t->text, "In lobby");
                // The hover test refers to the last item, here the "Hosting" or "In lobby" text,
                // so nothing may be drawn between the two.
                if (o.detail[0] && ImGui::IsItemHovered()) {
                    char shown[96];
                    vui_emoji_to_display_text(o.detail, shown, sizeof shown);
                    ImGui::BeginTooltip();
                    ImGui::TextUnformatted(shown);
                    ImGui::EndTooltip();
                }
            } else {
                text(t->text_muted, "Browsing");
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Each frame runs in a fixed order: one-time setup, name prompt, refresh, poll, then a match
// launch if one is ready. Only after that are the connection flags read and the columns laid out,
// so the page shows the state the poll left.
void vui_draw_lobby_browser(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    vui_draw_view_size_combo(m);
    // Runs once, and again after vui_netplay_pages_reset.
    if (!g_first_frame_done) {
        g_first_frame_done = true;
        vui_load_network_settings(m);
        if (p->first_list_notify_a) p->first_list_notify_a(p->user, 1);
        if (p->first_list_notify_b) p->first_list_notify_b(p->user, 1);
        vui_refresh_local_addresses(m);
    }
    // Asks for a name only if there is neither an account name nor a typed one and no request is
    // already pending. The done flag is set before the dialog opens, so closing it without a name
    // does not bring it back on the next frame.
    if (!signed_in_name(m) && !m->settings.player_name[0] && !m->net.want_player_name && !m->net.name_prompt_done) {
        m->net.name_prompt_done = 1;
        vui_open_player_name_dialog(m);
    }
    // The landing page zeroes this field whenever a mode is picked, which brings the refresh back
    // for the new mode.
    if (!m->lobby_connect_started) vui_refresh_lobbies(m);
    if (p->poll) p->poll(p->user);
    vui_netplay_error_text(m, p);
    if (ask(p, p->match_ready)) vui_launch_netplay_match(m);
    // A pending action ends the page here, before any style or child window is open, so there is
    // nothing to undo.
    if (m->action != VUI_ACTION_NONE) return;

    bool connected = ask(p, p->connected);
    bool connecting = ask(p, p->connecting);
    // Only a status that begins with "Connecting" is touched, so an error set elsewhere stays
    // visible. The failure text below also needs lobby_connect_started, or it would appear before
    // an attempt was made.
    if (connected && begins_with(m->net.lobby_status, "Connecting")) m->net.lobby_status[0] = 0;
    if (!connected && !connecting && m->lobby_connect_started && begins_with(m->net.lobby_status, "Connecting"))
        set_status(m, "Could not reach lobby server.");

    bool lan = m->net.lobby_mode == 1;
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // The players column takes 300 and a gap of 20, so at the minimum of 880 the lobby table still
    // has 560. LAN mode has neither this column nor the chat.
    bool two = !lan && p->online_count && p->online_at && avail.x >= 880;
    bool chat = !lan && p->server_chat_send && p->server_chat_count && p->server_chat_at && connected;
    // ImGui puts its item spacing both above and below the spacer, which is s in total; gap adds
    // what is missing to reach 10. Spacing of 4 gives s = 8 and gap = 2, and spacing of 8 gives 16
    // and no extra.
    float s = 2 * ImGui::GetStyle().ItemSpacing.y;
    float gap = std::max(10.0f, s) - s;
    float col_h = 0;
    // Reserves the chat's 230, the space above it and 2 spare: a height of 600 with spacing of 4
    // leaves 600 - 230 - 10 - 2 = 358. Otherwise the height stays 0, which ImGui reads as all that
    // remains.
    if (chat && avail.y > 430) col_h = avail.y - 230 - std::max(10.0f, s) - 2;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("netplay_lobbies", ImVec2(two ? avail.x - 320 : 0, col_h), ImGuiChildFlags_None);
    draw_lobby_column(m, t, p, lan);
    ImGui::EndChild();
    if (two) {
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("netplay_online", ImVec2(300, col_h), ImGuiChildFlags_None);
        vui_draw_players_online(m, t, p);
        ImGui::EndChild();
    }
    if (chat) {
        ImGui::Dummy(ImVec2(0, gap));
        ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230), ImGuiChildFlags_None);
        // Binds the server chat's slots to the chat box that the lobby chat also uses. The channel
        // is a local, valid only for this call.
        NetplayChatChannel channel{p->user, p->server_chat_send, p->server_chat_count, p->server_chat_at};
        vui_draw_chat_box(m, t, &channel, "server_chat", "SERVER CHAT",
                          "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you "
                          "are here.",
                          "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                          m->net.server_chat_edit, sizeof m->net.server_chat_edit, &m->net.server_chat_seen,
                          &m->net.server_chat_refocus);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

// Puts the pages back to their state at process start, so the next lobby list frame repeats its
// setup.
void vui_netplay_pages_reset() {
    g_first_frame_done = false;
    vui_netplay_landing_reset();
    vui_netplay_dialogs_reset();
}
