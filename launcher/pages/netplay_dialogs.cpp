// The netplay dialogs: Player Name with the account block, Network Settings,
// Join Lobby, Join Direct, Automatch and Match found, Ignored & Blocked and
// Report Message. Host Lobby lives in its own file. Each dialog is open
// while its request byte is set; every way out clears the request, and a
// failure stays inside the dialog with its text.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "emoji.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_network.h"
#include "launcher/core/netplay_services.h"
#include "netplay_draw.h"
#include "netplay_pages.h"
#include "widgets.h"

using namespace vui_np;

namespace {

void set_status(LauncherModel* m, const char* s) {
    vui_copy_text(m->net.lobby_status, sizeof m->net.lobby_status, s);
}

// Closes the current popup when its request was cleared elsewhere, then ends it.
void end_dialog(uint8_t requested) {
    if (!requested) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void close_dialog(uint8_t* request) {
    *request = 0;
    ImGui::CloseCurrentPopup();
}

bool input(const char* label, char* buf, size_t size, ImGuiInputTextFlags flags = 0) {
    bool r = ImGui::InputText(label, buf, size, flags);
    probe_item(label);
    return r;
}

const char* const kNoBindPort = "No free UDP port near 7778. Try again.";

struct Reason {
    const char* label;
    const char* code;
};
const Reason kReasons[7] = {
    {"Harassment", "harassment"}, {"Hate speech", "hate_speech"},       {"Threats", "threats"},
    {"Sexual content", "sexual_content"}, {"Spam", "spam"}, {"Cheating claim", "cheating_claim"},
    {"Something else", "other"},
};

}  // namespace

bool vui_port_text_ok(const char* s) {
    if (!s || !*s) return false;
    long v = 0;
    for (const char* c = s; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        if (v > 65535) return false;
    }
    return v >= 1;
}

bool vui_draw_account_panel(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t || !p->sign_in_state || !p->sign_in_offered || !ask(p, p->sign_in_offered)) return false;
    int state = p->sign_in_state(p->user);
    if (state == 2) {
        char name[128], handle[128];
        copy_answer(p, p->account_name, name, sizeof name);
        copy_answer(p, p->account_handle, handle, sizeof handle);
        text(t->text_muted, "Signed in as");
        ImGui::SameLine(0, 6);
        display_text(t->ok, name[0] ? name : "Signed in", 128);
        if (handle[0]) {
            ImGui::SameLine();
            text(t->text_muted, (std::string("@") + handle).c_str());
        }
        if (button("Sign out", ImVec2(120, 0))) {
            if (p->sign_out) p->sign_out(p->user);
            m->net.player_name_error[0] = 0;
        }
    } else if (state == 1) {
        text(t->heading, "Waiting for Discord\xE2\x80\xA6");
        text(t->text_muted, "Finish signing in on the page that opened in your browser, then come back here.", 360);
    } else {
        text(t->text_muted,
             "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you can play as a "
             "guest.",
             360);
        if (button("Sign in with Discord", ImVec2(200, 0)) && p->start_sign_in) {
            if (p->start_sign_in(p->user) != 0) {
                char why[128];
                copy_answer(p, p->sign_in_error, why, sizeof why);
                vui_copy_text(m->net.player_name_error, sizeof m->net.player_name_error,
                              why[0] ? why : "Could not start the sign-in.");
            } else {
                m->net.player_name_error[0] = 0;
            }
        }
        if (state == 3) {
            char why[256];
            copy_answer(p, p->sign_in_error, why, sizeof why);
            if (why[0]) text(t->warn, why, 360);
        }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    return state == 2;
}

void vui_draw_player_name_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Player Name", n.want_player_name)) return;
    bool signed_in = vui_draw_account_panel(m, t);
    text(t->text_muted, signed_in ? "Display name (other players see this)" : "Player name");
    ImGui::SetNextItemWidth(320);
    bool enter = ImGui::InputText("##player_name", m->lobby_player_name, sizeof m->lobby_player_name,
                                  ImGuiInputTextFlags_EnterReturnsTrue);
    probe_item("##player_name");
    if (ImGui::IsItemEdited()) n.player_name_error[0] = 0;
    if (n.player_name_error[0]) text(t->warn, n.player_name_error, 320);
    ImGui::Spacing();
    if (button("Cancel", ImVec2(120, 0))) {
        vui_copy_text(m->lobby_player_name, sizeof m->lobby_player_name, vui_player_name(m));
        n.player_name_error[0] = 0;
        if (!m->lobby_player_name[0]) {
            n.name_prompt_done = 0;
            vui_set_page(m, VUI_PAGE_DASHBOARD);
        }
        close_dialog(&n.want_player_name);
        end_dialog(n.want_player_name);
        return;
    }
    ImGui::SameLine();
    bool save = button("Save", ImVec2(120, 0), m->lobby_player_name[0] != 0);
    if ((save || enter) && m->lobby_player_name[0]) {
        std::string wanted(m->lobby_player_name);
        if (p->name_rejected && p->name_rejected(p->user, wanted.c_str())) {
            vui_copy_text(n.player_name_error, sizeof n.player_name_error,
                          "That name can't be used. Please pick another one.");
        } else if (!signed_in) {
            char old_default[96];
            std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
            bool custom = m->lobby_name[0] && std::strcmp(m->lobby_name, old_default) != 0;
            vui_copy_text(m->settings.player_name, sizeof m->settings.player_name, wanted.c_str());
            if (!custom) {
                std::string owner = vui_player_name(m);
                std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", owner.c_str());
            }
            if (p->set_player_name) p->set_player_name(p->user, m->settings.player_name);
            n.player_name_error[0] = 0;
            close_dialog(&n.want_player_name);
        } else if (p->set_account_name && p->set_account_name(p->user, wanted.c_str()) != 0) {
            vui_copy_text(n.player_name_error, sizeof n.player_name_error,
                          "That name can't be used. Please pick another one.");
        } else {
            if (p->set_player_name) p->set_player_name(p->user, wanted.c_str());
            n.player_name_error[0] = 0;
            close_dialog(&n.want_player_name);
        }
    }
    end_dialog(n.want_player_name);
}

void vui_draw_network_settings_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Network Settings", n.want_network_settings, 520)) return;
    text(t->text_muted, "Lobby server URL");
    ImGui::SetNextItemWidth(440);
    bool enter = ImGui::InputText("##lobby_server_url", m->lobby_server_url, sizeof m->lobby_server_url,
                                  ImGuiInputTextFlags_EnterReturnsTrue);
    probe_item("##lobby_server_url");
    ImGui::Spacing();
    if (button("Cancel", ImVec2(120, 0))) {
        char url[256];
        copy_answer(p, p->lobby_url, url, sizeof url);
        vui_copy_text(m->lobby_server_url, sizeof m->lobby_server_url, url);
        close_dialog(&n.want_network_settings);
    } else {
        ImGui::SameLine();
        bool save = button("Save", ImVec2(120, 0), m->lobby_server_url[0] != 0);
        if ((save || enter) && m->lobby_server_url[0]) {
            if (p->set_lobby_url) p->set_lobby_url(p->user, m->lobby_server_url);
            vui_save_network_settings(m);
            vui_connect_lobby_server(m);
            close_dialog(&n.want_network_settings);
        }
    }
    end_dialog(n.want_network_settings);
}

void vui_draw_join_lobby_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Join Lobby", n.want_join_lobby)) return;
    ImGui::SetNextItemWidth(320);
    input("Password", n.join_password, sizeof n.join_password, ImGuiInputTextFlags_Password);
    if (n.lobby_status[0]) text(t->warn, n.lobby_status);
    ImGui::Spacing();
    if (button("Cancel", ImVec2(120, 0))) {
        close_dialog(&n.want_join_lobby);
    } else {
        ImGui::SameLine();
        if (button("Join", ImVec2(120, 0)) && p->lobby_at && p->join) {
            NetplayLobbyEntry row;
            std::memset(&row, 0, sizeof row);
            if (m->selected_lobby >= 0 && p->lobby_at(p->user, m->selected_lobby, &row)) {
                vui_end_text(row.id);
                char bind[64];
                if (vui_lobby_bind_address(bind, sizeof bind) != 0) {
                    set_status(m, kNoBindPort);
                } else {
                    int r = p->join(p->user, row.id, n.join_password, bind);
                    if (r == 0) {
                        bool lan = std::strncmp(row.id, "lan:", 4) == 0;
                        m->in_lan_lobby = lan ? 1 : 0;
                        vui_copy_text(n.joined_address, sizeof n.joined_address, lan ? row.id + 4 : "");
                        n.seat_count = row.max_players >= 2 ? (row.max_players > 8 ? 8 : row.max_players)
                                                            : vui_lobby_max_players(m, lan ? 1 : 0);
                        n.lobby_status[0] = 0;
                        close_dialog(&n.want_join_lobby);
                    } else if (r == -2) {
                        set_status(m, "Incorrect password.");
                    } else if (r == -3) {
                        set_status(m, "No LAN/Direct IP lobby at that address.");
                    } else {
                        set_status(m, "Could not join lobby.");
                    }
                }
            }
        }
    }
    end_dialog(n.want_join_lobby);
}

void vui_draw_join_direct_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Join Direct", n.want_join_direct)) return;
    text(nullptr,
         "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
         "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room "
         "open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. "
         "Online (Zenk) lobbies: join from the server list instead.",
         460);
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280);
    input("Host IP", m->lan_address, sizeof m->lan_address);
    ImGui::SetNextItemWidth(160);
    input("Port", m->join_port_text, sizeof m->join_port_text, ImGuiInputTextFlags_CharsDecimal);
    ImGui::SetNextItemWidth(280);
    input("Password (optional)", n.join_password, sizeof n.join_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (n.lobby_status[0]) text(t->warn, n.lobby_status);
    if (button("Cancel", ImVec2(120, 0))) {
        close_dialog(&n.want_join_direct);
        end_dialog(n.want_join_direct);
        return;
    }
    ImGui::SameLine();
    bool ok = m->lan_address[0] && vui_port_text_ok(m->join_port_text);
    if (button("Join Direct", ImVec2(140, 0), ok) && p->join) {
        std::string id = std::string("lan:") + m->lan_address + ":" + m->join_port_text;
        char bind[64];
        if (vui_lobby_bind_address(bind, sizeof bind) != 0) {
            set_status(m, kNoBindPort);
        } else {
            int r = p->join(p->user, id.c_str(), n.join_password, bind);
            if (r == 0) {
                m->in_lan_lobby = 1;
                vui_copy_text(n.joined_address, sizeof n.joined_address, id.c_str() + 4);
                n.seat_count = vui_lobby_max_players(m, 1);
                n.lobby_status[0] = 0;
                close_dialog(&n.want_join_direct);
            } else if (r == -2) {
                set_status(m, "Incorrect password.");
            } else if (r == -3) {
                set_status(m,
                           "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                           "forwarded, and the firewall allows the game port.");
            } else {
                set_status(m, "Could not join (lobby full, already started, or game/version mismatch).");
            }
        }
    }
    end_dialog(n.want_join_direct);
}

void vui_draw_automatch_dialogs(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (begin_dialog("Automatch", n.want_automatch)) {
        text(nullptr,
             "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
             "queueing here, so neither side can change them once a pair is found.",
             460);
        ImGui::Spacing();
        int count = number(p, p->queue_count);
        int shown = count < 0 ? 0 : (count > 64 ? 64 : count);
        for (int i = 0; i < shown && p->queue_at; ++i) {
            NetplayQueue q;
            std::memset(&q, 0, sizeof q);
            if (!p->queue_at(p->user, i, &q)) continue;
            vui_end_text(q.id);
            vui_end_text(q.label);
            vui_end_text(q.description);
            vui_end_text(q.release);
            ImGui::PushID(i);
            bool chosen = button(q.label[0] ? q.label : q.id, ImVec2(280, 34));
            ImGui::PopID();
            if (chosen) {
                int r = p->join_queue ? p->join_queue(p->user, q.id) : -1;
                if (r != 0) {
                    char why[160];
                    copy_answer(p, p->automatch_error, why, sizeof why);
                    set_status(m, why[0] ? why : "Could not join the automatch queue.");
                } else {
                    n.lobby_status[0] = 0;
                }
                close_dialog(&n.want_automatch);
                break;
            }
            if (q.description[0]) text(t->text_muted, q.description);
            if (q.release[0]) text(t->text_muted, (std::string("Release ") + q.release).c_str());
            ImGui::Spacing();
        }
        if (count == 0) text(t->warn, "This server has no automatch queues.");
        if (n.want_automatch && button("Cancel", ImVec2(120, 0))) close_dialog(&n.want_automatch);
        end_dialog(n.want_automatch);
    }

    int state = number(p, p->automatch_state);
    bool found = state == 2 || state == 3;
    if (found && !n.match_found_shown) {
        n.match_found_shown = 1;
        ImGui::OpenPopup("Match found");
    } else if (!found) {
        n.match_found_shown = 0;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!found) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    NetplayMatchOffer o;
    std::memset(&o, 0, sizeof o);
    bool has_offer = p->match_offer && p->match_offer(p->user, &o);
    std::string opponent;
    if (has_offer) {
        vui_end_text(o.opponent);
        vui_end_text(o.handle);
        vui_end_text(o.country);
        vui_end_text(o.queue);
        opponent = o.opponent;
        vui_draw_country_flag(t, o.country);
        display_text(nullptr, o.opponent[0] ? o.opponent : "Opponent", 64);
        if (o.handle[0]) {
            ImGui::SameLine();
            text(t->text_muted, (std::string("@") + o.handle).c_str());
        }
        ImGui::Spacing();
        if (o.queue[0]) text(t->text_muted, (std::string("Queue: ") + o.queue).c_str());
        char line[64];
        if (o.latency < 0) std::snprintf(line, sizeof line, "Estimated latency: unknown");
        else std::snprintf(line, sizeof line, "Estimated latency: ~%d ms", o.latency);
        text(t->text_muted, line);
    } else {
        text(nullptr, "An opponent is ready.");
    }
    ImGui::Spacing();
    if (state == 3) {
        std::string line = "Waiting for " + (opponent.empty() ? std::string("the other player") : opponent) +
                           " to accept...";
        display_text(t->heading, line.c_str(), 160);
        ImGui::Spacing();
        text(t->text_muted, "If they decline you go back to the front of the queue, not the back.");
    } else {
        if (has_offer) {
            char line[48];
            std::snprintf(line, sizeof line, "Auto-declines in %ds", o.seconds_left);
            text(o.seconds_left > 5 ? t->text : t->warn, line);
            ImGui::Spacing();
        }
        if (button("Accept", ImVec2(140, 34)) && p->answer_offer) p->answer_offer(p->user, 1);
        ImGui::SameLine();
        if (button("Decline", ImVec2(140, 34)) && p->answer_offer) p->answer_offer(p->user, 0);
        text(t->text_muted, "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}

void vui_draw_ignored_blocked_dialog(LauncherModel* m, const LauncherTheme* t) {
    if (!provider(m) || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Ignored & Blocked", n.want_ignored_blocked, 520)) return;
    int count = vui_moderation_count();
    if (count > 0) {
        text(t->text_muted, "Names are only labels -- the list follows the account, so renaming does not escape it.");
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            for (int i = 0; i < count; ++i) {
                char id[64], label[96];
                int kind = 0;
                if (!vui_moderation_entry(i, id, sizeof id, label, sizeof label, &kind)) continue;
                ImGui::TableNextRow();
                ImGui::PushID(i);
                ImGui::TableSetColumnIndex(0);
                display_text(nullptr, label[0] ? label : "(unknown)", 96);
                ImGui::TableSetColumnIndex(1);
                if (kind == 2) text(t->warn, "Blocked");
                else text(t->text_muted, "Ignored");
                ImGui::TableSetColumnIndex(2);
                bool remove = button("Remove", ImVec2(84, 0));
                ImGui::PopID();
                if (remove) {
                    vui_netplay_moderate(m, id, nullptr, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    } else {
        text(t->text_muted, "Nobody is ignored or blocked.");
        text(t->text_muted, "Right-click a player's name to add one.");
    }
    ImGui::Spacing();
    if (button("Close", ImVec2(120, 0))) close_dialog(&n.want_ignored_blocked);
    end_dialog(n.want_ignored_blocked);
}

void vui_draw_report_message_dialog(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    VuiNetplayState& n = m->net;
    if (!begin_dialog("Report Message", n.want_report_message, 520)) return;
    text(t->text_muted, "Reporting a message from");
    ImGui::SameLine(0, 5);
    vui_end_text(n.report_label);
    display_text(nullptr, n.report_label, 96);
    ImGui::Spacing();
    if (n.report_reason < 0 || n.report_reason > 6) n.report_reason = 0;
    text(t->text_muted, "Reason");
    ImGui::SetNextItemWidth(260);
    if (vui_begin_combo("##report_reason", vui_ui_text(kReasons[n.report_reason].label))) {
        for (int i = 0; i < 7; ++i) {
            if (ImGui::Selectable(vui_ui_text(kReasons[i].label), i == n.report_reason)) n.report_reason = i;
            probe_item(kReasons[i].label);
        }
        ImGui::EndCombo();
    }
    probe_item("##report_reason");
    ImGui::Spacing();
    text(t->text_muted, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", vui_ui_text("What happened, in a sentence"), n.report_note,
                             sizeof n.report_note);
    probe_item("##report_note");
    ImGui::Spacing();
    text(t->text_muted,
         "The server already has the message and records its own copy, along with a little of the conversation "
         "around it. Nothing is sent from here except the reason and your note.",
         460);
    if (n.report_error[0]) {
        ImGui::Spacing();
        text(t->warn, n.report_error);
    }
    ImGui::Spacing();
    if (button("Cancel", ImVec2(120, 0))) {
        close_dialog(&n.want_report_message);
    } else {
        ImGui::SameLine();
        vui_end_text(n.report_message_id);
        bool can = p->report_message && n.report_message_id[0];
        if (button("Send Report", ImVec2(150, 0), can) && can) {
            const char* ids[1] = {n.report_message_id};
            // The provider's table carries the reason as its index in the
            // list above; the code beside each label names it in words.
            if (p->report_message(p->user, ids, 1, n.report_reason, n.report_note) != 0) {
                vui_copy_text(n.report_error, sizeof n.report_error,
                              "Could not send the report. Are you still connected?");
            } else {
                close_dialog(&n.want_report_message);
                set_status(m, "Report sent to the moderation queue.");
            }
        }
    }
    end_dialog(n.want_report_message);
}

void vui_draw_netplay_dialogs(LauncherModel* m, const LauncherTheme* t) {
    if (!provider(m) || !t) return;
    vui_draw_player_name_dialog(m, t);
    vui_draw_network_settings_dialog(m, t);
    vui_draw_host_lobby_dialog(m, t);
    vui_draw_join_lobby_dialog(m, t);
    vui_draw_join_direct_dialog(m, t);
    vui_draw_automatch_dialogs(m, t);
    vui_draw_ignored_blocked_dialog(m, t);
    vui_draw_report_message_dialog(m, t);
}
