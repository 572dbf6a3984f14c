// The "PLAYERS" section of the lobby room: the seat tables, member rows with
// drag-and-drop seat moves, status, latency and kick columns, and the P2
// memory-card icon. Names and texts from the provider are drawn as data.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/pages/netplay_pages.h"
#include "launcher/pages/netplay_room_parts.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "window.h"

namespace {

constexpr float kRowHeight = 42.0f;
constexpr const char* kPayload = "NETPLAY_MEMBER_SLOT";
constexpr const char* kHostSpectateRefused = "This room cannot run the match with the host in the spectator table.";

void tooltip(const char* text, float wrap = 0.0f) {
    ImGui::BeginTooltip();
    if (wrap > 0) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(vui_ui_text(text));
    if (wrap > 0) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void status(LauncherModel* m, const std::string& text) {
    std::snprintf(m->net.lobby_status, sizeof m->net.lobby_status, "%s", text.c_str());
}

std::string fmt(const char* f, const char* a, int n = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, n);
    return buf;
}

bool answers(const NetplayProvider* p, int32_t (*slot)(void*)) { return slot && slot(p->user) != 0; }

// The boot glyph of the kick column: the outline fonts lack it, so it goes
// through the colour-emoji glyphs.
void draw_boot(ImVec2 centre, ImU32 colour) {
    char shown[16];
    vui_emoji_to_display_text("\xF0\x9F\xA5\xBE", shown, sizeof shown);
    ImVec2 size = ImGui::CalcTextSize(shown);
    ImGui::GetWindowDrawList()->AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), colour, shown);
}

void draw_memory_card_offer(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p,
                            const NetplayMember& mb, bool local_is_host) {
    bool guests_allowed = !p->guest_cards_allowed || p->guest_cards_allowed(p->user) != 0;
    bool offerable = mb.card_supported && mb.has_card;
    bool lit = offerable && mb.card_offered && guests_allowed;
    bool clickable = (mb.self && offerable) || (local_is_host && (lit || !guests_allowed));
    ImGui::SameLine(0, 10);
    float line_h = ImGui::GetTextLineHeight();
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + (line_h - 18.0f) / 2));
    ImVec2 o = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
    vui_room_probe_item("##p2_memcard", clickable);
    bool hovered = ImGui::IsItemHovered();
    if (hovered && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    float w = 26, h = 18, r = 0.18f * h;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (lit)
        dl->AddRectFilled(o, ImVec2(o.x + w, o.y + h),
                          ImGui::GetColorU32(ImVec4(t->accent[0], t->accent[1], t->accent[2],
                                                    t->accent[3] * (hovered ? 0.55f : 0.35f))),
                          r);
    const float* oc = lit                                                           ? t->accent
                      : (!offerable && (guests_allowed || !mb.card_supported))      ? t->border
                      : (hovered && clickable)                                      ? t->text
                                                                                    : t->text_muted;
    ImU32 c = ImGui::GetColorU32(vui_colour(oc));
    dl->AddRect(o, ImVec2(o.x + w, o.y + h), c, r, 0, 1.5f);
    dl->AddRectFilled(ImVec2(o.x + w * 0.16f, o.y + h * 0.24f), ImVec2(o.x + w - w * 0.16f, o.y + h * 0.5f), c, r / 2);
    dl->AddRectFilled(ImVec2(o.x + w * 0.16f, o.y + h - h * 0.22f), ImVec2(o.x + w * 0.58f, o.y + h - 1.5f), c);
    if (clicked && clickable) {
        if (mb.self) {
            if (p->set_card_offer) p->set_card_offer(p->user, vui_local_memcard_state(m) > 0 ? 1 : 0, mb.card_offered ? 0 : 1);
        } else if (local_is_host && p->set_guest_cards_allowed) {
            p->set_guest_cards_allowed(p->user, lit ? 0 : 1);
        }
    }
    if (!hovered) return;
    char text[512];
    text[0] = 0;
    if (lit) {
        std::snprintf(text, sizeof text,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      mb.name, clickable ? "\nClick to turn it off." : "");
    } else if (guests_allowed && mb.card_supported) {
        if (!mb.has_card) {
            if (mb.self)
                std::snprintf(text, sizeof text, "%s",
                              "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the "
                              "match.");
            else
                std::snprintf(text, sizeof text, "%s has no slot-1 memory card to bring.", mb.name);
        } else if (mb.self) {
            std::snprintf(text, sizeof text, "%s",
                          "Offer your slot-1 memory card: it becomes slot 2 for everyone this match,\nfor games where "
                          "each player duels from their own card.\nClick to turn it on.");
        } else {
            std::snprintf(text, sizeof text,
                          "%s has a memory card but has not offered it. Only %s can turn\nthat on.", mb.name, mb.name);
        }
    } else if (mb.card_supported) {
        std::snprintf(text, sizeof text,
                      "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices "
                      "only.%s",
                      local_is_host ? "\nClick to allow P2's card." : "");
    } else {
        std::snprintf(text, sizeof text, "%s's launcher cannot bring a memory card (older build).", mb.name);
    }
    tooltip(text);
}

void draw_member_row(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p, const LobbySeatTable* tables,
                     int table_count, int ti, int row, bool local_is_host) {
    const LobbySeatTable& tb = tables[ti];
    int32_t s = tb.first_seat + row;
    bool taken = tb.taken[row] != 0;
    const NetplayMember& mb = tb.members[row];
    char slot[16];
    std::snprintf(slot, sizeof slot, "%s%d", tb.prefix, row + 1);
    ImGui::PushID(int(s));
    ImGui::TableNextRow(0, kRowHeight);

    // Column "##move": the whole row is a drop target; the grip starts a drag.
    ImGui::TableNextColumn();
    ImVec2 row_pos = ImGui::GetCursorScreenPos();
    ImGui::Selectable("##member_row_drop", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                      ImVec2(0, kRowHeight));
    vui_room_probe_item((std::string("row ") + slot).c_str());
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* pl = ImGui::AcceptDragDropPayload(kPayload)) {
            if (pl->DataSize == int(sizeof(int32_t))) {
                int32_t d;
                std::memcpy(&d, pl->Data, sizeof d);
                vui_room_drop_member(m, p, tables, table_count, ti, row, local_is_host, d);
            }
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorScreenPos(row_pos);
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, kRowHeight));
    bool draggable = taken && ((local_is_host && p->move_member) || (mb.self && (p->take_seat || p->request_seat_swap)));
    vui_room_probe_item((std::string("grip ") + slot).c_str(), draggable);
    {
        ImVec2 a = ImGui::GetItemRectMin();
        ImU32 c = ImGui::GetColorU32(vui_colour(draggable ? t->text_muted : t->border));
        float cx = a.x + 14, cy = a.y + kRowHeight / 2;
        for (int i = -1; i <= 1; ++i)
            ImGui::GetWindowDrawList()->AddLine(ImVec2(cx - 7, cy + 4.0f * float(i)), ImVec2(cx + 7, cy + 4.0f * float(i)),
                                                c, 1.5f);
    }
    if (draggable) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
            ImGui::SetDragDropPayload(kPayload, &s, sizeof s);
            ImGui::TextUnformatted(slot);
            ImGui::SameLine(0, 28);
            ImGui::TextUnformatted(mb.name);
            ImGui::SameLine(0, 28);
            ImGui::TextColored(vui_colour(t->ok), "%s", mb.host ? "Host" : tb.spectator ? "Watching" : "Connected");
            ImGui::EndDragDropSource();
        }
    }

    float text_dy = (kRowHeight - ImGui::GetTextLineHeight()) / 2;
    // Column "Slot".
    ImGui::TableNextColumn();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_dy);
    vui_draw_text(nullptr, slot);

    // Column "Player" / "Spectator".
    ImGui::TableNextColumn();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_dy);
    if (taken) {
        vui_draw_country_flag(t, mb.country);
        char name[128];
        vui_emoji_to_display_text(mb.name, name, sizeof name);
        vui_draw_text(nullptr, name);
        if (!mb.self) vui_draw_player_menu(m, t, mb.account_id, mb.name, nullptr);
        if (!tb.spectator && s == 1 && p->set_card_offer && vui_local_memcard_state(m) >= 0)
            draw_memory_card_offer(m, t, p, mb, local_is_host);
    } else {
        vui_draw_text(t->text_muted, tb.spectator ? "Open seat" : "Open slot");
    }

    // Column "Status".
    ImGui::TableNextColumn();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_dy);
    if (taken) {
        const float* c;
        const char* word;
        if (mb.host) c = t->ok, word = "Host";
        else if (tb.spectator) c = t->text_muted, word = "Watching";
        else if (mb.mods_known && mb.missing_mods > 0) c = t->warn, word = "Needs mods";
        else if (mb.mods_known && mb.missing_files > 0) c = t->warn, word = "Needs files";
        else if (mb.ready) c = t->ok, word = "Connected";
        else c = t->warn, word = "Not ready";
        vui_draw_text(c, word);
        if (ImGui::IsItemHovered()) {
            bool shortage = mb.mods_known && (mb.missing_mods > 0 || mb.missing_files > 0);
            if (!tb.spectator && !mb.host && !mb.ready && !shortage) {
                tooltip("Has not selected their copy of the game yet.");
            } else if (!tb.spectator && !mb.host && mb.mods_known && mb.missing_mods == 0 && mb.missing_files > 0) {
                std::string files = vui_mod_file_names(m, mb.missing_file_ids);
                tooltip(fmt("Has to select: %s", files.c_str()).c_str());
            } else if (tb.spectator) {
                tooltip("Runs the match in sync. Its controllers do not reach the game.");
            } else if (mb.bios_known) {
                char b[96];
                std::snprintf(b, sizeof b, "BIOS: %s%s", mb.uses_open_bios ? "OpenBIOS" : "SCPH-1001",
                              mb.has_bios_dump ? "" : " (no SCPH dump)");
                tooltip(b);
            }
        }
    } else {
        vui_draw_text(t->text_muted, "Waiting");
    }

    // Column "Latency".
    ImGui::TableNextColumn();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_dy);
    if (taken && !mb.self && mb.latency >= 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%d ms", mb.latency);
        vui_draw_text(nullptr, ms);
    } else {
        vui_draw_text(t->text_muted, "\xE2\x80\x94");
    }

    // Column "Kick": a 34 x 34 area 4 pixels below the row top.
    ImGui::TableNextColumn();
    float col_w = ImGui::GetContentRegionAvail().x;
    ImVec2 cell = ImGui::GetCursorScreenPos();
    ImVec2 at(cell.x + std::max(0.0f, (col_w - 34.0f) / 2), row_pos.y + 4.0f);
    ImGui::SetCursorScreenPos(at);
    bool kickable = local_is_host && taken && !mb.host && p->kick;
    ImVec2 centre(at.x + 17, at.y + 17);
    if (kickable) {
        if (ImGui::Button("##kick", ImVec2(34, 34))) p->kick(p->user, s);
        vui_room_probe_item((std::string("kick ") + slot).c_str(), true);
        draw_boot(centre, ImGui::GetColorU32(vui_colour(t->text)));
        if (ImGui::IsItemHovered()) tooltip("Kick player");
    } else {
        ImGui::Dummy(ImVec2(34, 34));
        vui_room_probe_item((std::string("kick ") + slot).c_str(), false);
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + 34, at.y + 34), ImGui::GetColorU32(ImGuiCol_Border),
                                            ImGui::GetStyle().FrameRounding, 0, 1.0f);
        // A colour glyph keeps its own colours and takes only the alpha, so
        // the unavailable boot is dimmed by alpha as well.
        ImVec4 dim = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
        dim.w *= 0.4f;
        draw_boot(centre, ImGui::GetColorU32(dim));
        if (ImGui::IsItemHovered()) {
            const char* why = !local_is_host ? "Only the host can kick"
                              : taken        ? (mb.host ? "Cannot kick the host" : "Kick unavailable")
                              : tb.spectator ? "Open seat"
                                             : "Open slot";
            tooltip(why);
        }
    }
    ImGui::PopID();
}

}  // namespace

void vui_room_drop_member(LauncherModel* m, const NetplayProvider* p, const LobbySeatTable* tables, int table_count,
                          int target_table, int target_row, bool local_is_host, int32_t d) {
    if (!m || !p || !tables || target_table < 0 || target_table >= table_count) return;
    const LobbySeatTable& tgt = tables[target_table];
    if (target_row < 0 || target_row >= tgt.rows) return;
    int32_t s = tgt.first_seat + target_row;
    if (d == s) return;
    const LobbySeatTable* src = nullptr;
    int src_row = -1;
    for (int i = 0; i < table_count && !src; ++i)
        if (d >= tables[i].first_seat && d - tables[i].first_seat < tables[i].rows) {
            src = &tables[i];
            src_row = d - tables[i].first_seat;
        }
    if (!src || !src->taken[src_row]) return;
    const NetplayMember& who = src->members[src_row];
    bool across = src->spectator != tgt.spectator;
    bool self = who.self != 0;
    bool permission = answers(p, p->host_may_spectate);
    bool may_spectate = local_is_host && self && across && permission;
    int host_flag = local_is_host ? 1 : 0;
    int shown_row = target_row + 1;
    if (local_is_host && p->move_member && (!self || may_spectate)) {
        if (p->move_member(p->user, d, s) != 0) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "Could not move %s to %s%d.", who.name, tgt.prefix, shown_row);
            status(m, buf);
        }
        return;
    }
    if (!self) return;
    bool target_taken = tgt.taken[target_row] != 0;
    const NetplayMember& occupant = tgt.members[target_row];
    if (across && local_is_host && tgt.spectator && !permission) {
        status(m, kHostSpectateRefused);
        return;
    }
    if (across && !local_is_host && target_taken && occupant.host && !permission) {
        status(m, kHostSpectateRefused);
        return;
    }
    if (!target_taken) {
        if (!p->take_seat || p->take_seat(p->user, s, host_flag) != 0)
            status(m, fmt("Could not move to %s%d (seat refused by the host).", tgt.prefix, shown_row));
        return;
    }
    if (!p->request_seat_swap) {
        if (across) status(m, fmt("%s%d is taken.", tgt.prefix, shown_row));
        return;
    }
    if (p->request_seat_swap(p->user, s, host_flag) != 0)
        status(m, fmt("Could not ask %s to swap seats.", occupant.name));
}

void vui_draw_lobby_players_tables(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p,
                                   const LobbyRoomView* v) {
    if (!m || !t || !p || !v || !m->netplay_on || !m->netplay) return;
    vui_draw_text(t->heading, "PLAYERS");
    ImGui::SameLine();
    char seated[48];
    std::snprintf(seated, sizeof seated, "  %d / %d seated", v->seated, v->seat_count);
    vui_draw_text(t->text_muted, seated);
    if (m->net.lobby_status[0]) {
        m->net.lobby_status[sizeof m->net.lobby_status - 1] = 0;
        vui_draw_text(t->warn, m->net.lobby_status, -1.0f);
    }
    ImGui::Spacing();

    LobbySeatTable tables[2];
    int n = 0;
    tables[n++] = {v->seats, v->seat_taken, std::clamp(v->seat_count, 0, 8), 0, false, "P"};
    bool spectators = v->spectator_count > 0;
    if (spectators)
        tables[n++] = {v->spectators, v->spectator_taken, std::clamp(v->spectator_count, 0, 4), v->first_spectator_seat,
                       true, "S"};
    bool host = v->is_host != 0;

    auto draw_table = [&](const char* id, const char* caption, int ti, int first, int end) {
        if (caption) vui_draw_text(t->text_muted, caption);
        if (!ImGui::BeginTable(id, 6,
                               ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_RowBg))
            return;
        ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
        ImGui::TableSetupColumn(vui_ui_text("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
        // An explicit weight: under proportional sizing a stretch column's
        // default weight is its measured width over the sum of those widths,
        // both zero before the table's first frame, and 0 / 0 spreads a NaN
        // through the whole layout.
        ImGui::TableSetupColumn(vui_ui_text(tables[ti].spectator ? "Spectator" : "Player"),
                                ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(vui_ui_text("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
        ImGui::TableSetupColumn(vui_ui_text("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
        ImGui::TableSetupColumn(vui_ui_text("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
        ImGui::TableHeadersRow();
        for (int r = first; r < end; ++r) draw_member_row(m, t, p, tables, n, ti, r, host);
        ImGui::EndTable();
    };

    int seats = tables[0].rows;
    if (v->linked_lobby) {
        vui_draw_text(t->accent, "Tandril lobby");
        ImGui::SameLine();
        vui_draw_text(t->text_muted, " \xE2\x80\x94 two linked consoles, 2 players each");
        draw_table("lobby_players_a", "Console A \xE2\x80\x94 Players 1 & 2", 0, 0, std::min(2, seats));
        ImGui::Spacing();
        draw_table("lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4", 0, 2, std::min(seats, 4));
        bool b_taken = (seats > 2 && v->seat_taken[2]) || (seats > 3 && v->seat_taken[3]);
        if (!b_taken)
            vui_draw_text(t->text_muted, "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        draw_table("lobby_players", spectators ? "Players" : nullptr, 0, 0, seats);
    }

    const NetplayMember& p2 = v->seats[1];
    if (seats > 1 && v->seat_taken[1] && p->set_card_offer && vui_local_memcard_state(m) >= 0 && p2.card_supported &&
        p2.has_card && p2.card_offered && (!p->guest_cards_allowed || p->guest_cards_allowed(p->user))) {
        char note[160];
        std::snprintf(note, sizeof note, "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                      p2.name);
        vui_draw_text(t->text_muted, note);
    }

    if (spectators) {
        ImGui::Spacing();
        draw_table("lobby_spectators", "Spectators", 1, 0, tables[1].rows);
        bool host_watching = false;
        for (int i = 0; i < tables[1].rows; ++i)
            if (v->spectator_taken[i] && v->spectators[i].host) host_watching = true;
        if (host_watching)
            vui_draw_text(t->text_muted,
                          host ? "You are hosting from the spectator table: you keep save states and the host "
                                 "controls; your controller is not in the game."
                               : "The host is spectating and still runs the match.",
                          -1.0f);
    }

    if (m->profile && m->profile->key && std::strcmp(m->profile->key, "psx") == 0) {
        int seated_n = 0, proprietary = 0;
        bool host_in = false, host_open = false;
        for (int i = 0; i < seats; ++i) {
            if (!v->seat_taken[i]) continue;
            const NetplayMember& mb = v->seats[i];
            ++seated_n;
            if (mb.bios_known && mb.has_bios_dump) ++proprietary;
            if (mb.host) {
                host_in = true;
                host_open = !mb.bios_known || mb.uses_open_bios;
            }
        }
        if (seated_n > 0 && host_in) {
            ImGui::Spacing();
            const char* note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
            std::string text;
            const float* c = t->ok;
            if (host_open) text = std::string("Host has selected OpenBIOS for this session.") + note;
            else if (proprietary == seated_n)
                text = std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + note;
            else {
                text = std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") +
                       note;
                c = t->warn;
            }
            vui_draw_text(c, text.c_str(), -1.0f);
        }
    }

    if (p->seat_swap_state) {
        int st = p->seat_swap_state(p->user);
        if (st == 1) {
            vui_draw_text(t->text_muted, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
        } else if (st == -1) {
            vui_draw_text(t->warn, "That player kept their seat.");
            ImGui::SameLine();
            if (ImGui::SmallButton(vui_ui_text("OK##swapres")) && p->clear_seat_swap_state)
                p->clear_seat_swap_state(p->user);
        } else if (st == 2 && p->clear_seat_swap_state) {
            p->clear_seat_swap_state(p->user);
        }
    }
    double left = vui_room_decline_until() - ImGui::GetTime();
    if (left > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "Declining seat requests for another %d s.", int(left) + 1);
        vui_draw_text(t->text_muted, line);
    }
    if (host && (p->move_member || p->kick)) {
        ImGui::Spacing();
        vui_draw_text(t->text_muted, spectators ? "Drag a row to move a player; drag between the tables to move "
                                                  "somebody in or out of play."
                                                : "Drag a row to move a player to another seat.");
    }
}
