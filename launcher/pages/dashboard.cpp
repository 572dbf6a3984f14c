#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disc_panel.h"
#include "cards.h"
#include "controller_pages.h"
#include "file_browser.h"
#include "jobs.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/netplay_services.h"
#include "launcher/pages/netplay_pages.h"
#include "patch_rom.h"
#include "ui_probe.h"
#include "logic_calls.h"
#include "mods_job.h"
#include "pages.h"
#include "run.h"
#include "widgets.h"

float vui_dashboard_window_height = 0.0f;
bool vui_game_card_fills_column = false;
bool vui_save_card_fills_column = false;
bool vui_settings_two_columns = true;

namespace {

ImVec4 v4(const float* c, float a = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * a); }

int vui_page_input_visible(LauncherModel* m) {
    return vui_has_multitap_option(m) || vui_has_multitap_analog_option(m) || vui_stylus_offered(m);
}
int vui_page_system_visible(LauncherModel* m) { return m && m->bios_used && !m->media.bios_not_needed; }
int vui_page_solar_visible(LauncherModel* m) { return m && m->solar_sensor; }

void vui_page_game_draw(LauncherModel* m, const LauncherTheme* t) {
    vui_draw_game_card(m, t, vui_game_card_fills_column);
}

}  // namespace

const LauncherPageRow vui_page_table[] = {
    {"game", 0, 0, nullptr, vui_page_game_draw},
    {"controller", 0, 1, nullptr, vui_page_controller_draw},
    {"identity", 0, 1, vui_page_identity_visible, vui_page_identity_draw},
    {"save", 0, 2, vui_page_save_visible, vui_page_save_draw},
    {"tpak", 0, 1, vui_page_tpak_visible, vui_page_tpak_draw},
    {"video", 1, 0, nullptr, vui_page_video_draw},
    {"audio", 1, 1, nullptr, vui_page_audio_draw},
    {"input", 1, 1, vui_page_input_visible, vui_page_input_draw},
    {"system", 1, 1, vui_page_system_visible, vui_page_system_draw},
    {"solar", 1, 1, vui_page_solar_visible, vui_page_solar_draw},
    {"hotkeys", 1, 2, nullptr, vui_page_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, vui_page_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

void vui_draw_launcher_background(ImVec2 p, ImVec2 s) {
    const LauncherTheme* t = vui_current_theme();
    if (!t) return;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    ImU32 c_bg = ImGui::ColorConvertFloat4ToU32(v4(t->bg)), c_mid = ImGui::ColorConvertFloat4ToU32(v4(t->bg_mid));
    float ymid = p.y + 0.42f * s.y;
    bg->AddRectFilledMultiColor(p, ImVec2(p.x + s.x, ymid), c_bg, c_bg, c_mid, c_mid);
    bg->AddRectFilledMultiColor(ImVec2(p.x, ymid), ImVec2(p.x + s.x, p.y + s.y), c_mid, c_mid, c_bg, c_bg);
    ImU32 band = vui_color_with_alpha(t->accent, 0.1f), clear = vui_color_with_alpha(t->accent, 0.0f);
    bg->AddRectFilledMultiColor(p, ImVec2(p.x + s.x, p.y + 90), band, band, clear, clear);
    if (t->scanlines) {
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        ImU32 line = ImGui::ColorConvertFloat4ToU32(v4(t->scanline));
        for (float y = p.y; y < p.y + s.y; y += 3.0f) fg->AddRectFilled(ImVec2(p.x, y), ImVec2(p.x + s.x, y + 1), line);
    }
}

namespace {

const LauncherPageRow* dashboard_row(LauncherModel* m, const char* key) {
    if (!m || !m->profile) return nullptr;
    const LauncherPageRow* r = vui_find_dashboard_page(m->profile->dashboard_cards, key, m);
    return (r && r->draw) ? r : nullptr;
}

}  // namespace

void vui_draw_dashboard(LauncherModel* m, const LauncherTheme* t, int width) {
    if (!m || !t) return;
    vui_dashboard_window_height = ImGui::GetWindowHeight();
    const LauncherPageRow* game = dashboard_row(m, "game");
    const LauncherPageRow* ctrl = dashboard_row(m, "controller");
    const LauncherPageRow* save = dashboard_row(m, "save");
    const LauncherPageRow* tpak = dashboard_row(m, "tpak");
    const LauncherPageRow* ident = dashboard_row(m, "identity");
    float gap = t->space_m;
    if (width < 820) {
        vui_game_card_fills_column = false;
        bool drew_game = false;
        if (game) {
            game->draw(m, t);
            drew_game = true;
        }
        const LauncherPageRow* rest[] = {ctrl, tpak, ident, save};
        for (const LauncherPageRow* r : rest) {
            if (!r) continue;
            if (!(r == ctrl && !drew_game)) ImGui::Spacing();
            r->draw(m, t);
        }
        return;
    }
    float avail_h = ImGui::GetContentRegionAvail().y;
    if (game) {
        vui_game_card_fills_column = !save;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        ImGui::BeginChild("dash_l", ImVec2(400, 0), save ? ImGuiChildFlags_AutoResizeY : ImGuiChildFlags_None);
        game->draw(m, t);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::SameLine(0, gap);
        if (!ctrl && !save) return;
    }
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (save && vui_player_port_count(m) >= 3) {
        // Three or more ports: the controller card gets what the save card
        // at the bottom of a fixed-height column leaves it.
        ImGui::BeginChild("dash_r", ImVec2(0, std::max(avail_h, 80.0f)), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar);
        float h = ImGui::GetContentRegionAvail().y;
        ImGui::BeginChild("dash_ctrl", ImVec2(0, std::max(h - 300 - gap, 100.0f)), ImGuiChildFlags_None);
        if (ctrl) ctrl->draw(m, t);
        ImGui::EndChild();
        const LauncherPageRow* mid[] = {tpak, ident};
        for (const LauncherPageRow* r : mid)
            if (r) r->draw(m, t);
        ImGui::Dummy(ImVec2(0, gap));
        vui_save_card_fills_column = true;
        save->draw(m, t);
        vui_save_card_fills_column = false;
        ImGui::EndChild();
        ImGui::PopStyleColor();
        return;
    }
    ImGui::BeginChild("dash_r", ImVec2(0, 0), save ? ImGuiChildFlags_AutoResizeY : ImGuiChildFlags_None);
    if (ctrl) ctrl->draw(m, t);
    const LauncherPageRow* rest[] = {tpak, ident, save};
    for (const LauncherPageRow* r : rest) {
        if (!r) continue;
        ImGui::Dummy(ImVec2(0, gap));
        r->draw(m, t);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void vui_draw_game_card(LauncherModel* m, const LauncherTheme* t, bool fills_column) {
    if (!m || !t) return;
    ImGuiChildFlags flags = ImGuiChildFlags_Border | (fills_column ? 0 : ImGuiChildFlags_AutoResizeY);
    ImGui::BeginChild("game", ImVec2(0, 0), flags);
    float w = ImGui::GetContentRegionAvail().x;
    bool disc = m->profile && m->profile->disc_media;
    const ImGuiStyle& st = ImGui::GetStyle();
    float reserve = disc ? 318.0f : 198.0f;
    int discs = vui_disc_count(&m->media);
    if (discs >= 2) reserve += 62;
    if (m->battery_save_path) reserve += 96;
    if (m->password_text_path || m->password_save_path) reserve += 96;
    bool bios_missing = m->bios_name && vui_bios_missing(m);
    if (bios_missing) reserve += 110;
    if (m->media.msu1_offer_pending) reserve += 198;
    if (vui_desktop_picker_unavailable()) reserve += 84;
    if (m->media.error_text[0])
        reserve += ImGui::CalcTextSize(m->media.error_text, nullptr, false, w).y + st.ItemSpacing.y;
    if (!disc && m->media.verdict_notice[0])
        reserve += ImGui::CalcTextSize(m->media.verdict_notice, nullptr, false, w).y + 40;
    float art = vui_dashboard_window_height - 2 * st.WindowPadding.y - reserve;
    if (art > 368) art = 368;
    if (art >= 96) {
        vui_draw_boxart(&vui_textures()->boxart, art, w);
        ImGui::Dummy(ImVec2(0, 10));
    }

    if (disc) vui_draw_disc_panel(m, t, w);
    // Verdict line.
    char verdict[64];
    vui_logic_verdict_text(m, verdict, sizeof verdict);
    bool verified = vui_logic_is_content_verified(m);
    float fs = ImGui::GetFontSize();
    float tw = ImGui::CalcTextSize(verdict).x;
    if (!disc) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - (fs + 6 + tw)) * 0.5f);
        vui_draw_verdict_icon(verified, t);
        ImGui::SameLine(0, 6);
        ImGui::PushStyleColor(ImGuiCol_Text, v4(verified ? t->ok : t->warn));
        vui_probe(VUI_PROBE_TEXT, verdict, verified ? t->ok : t->warn, true);
        ImGui::TextUnformatted(verdict);
        ImGui::PopStyleColor();
    }

    if (!disc && m->media.verdict_notice[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        vui_probe(VUI_PROBE_TEXT, m->media.verdict_notice, t->text_muted, true);
        ImGui::TextUnformatted(m->media.verdict_notice);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        // The checksums are what a player needs to find the right dump or
        // to ask for help, and nobody copies 64 hex digits by hand.
        if (ImGui::SmallButton(vui_ui_text("Copy details"))) {
            char details[2048];
            vui_logic_copy_details(m, details, sizeof details);
            ImGui::SetClipboardText(details);
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", vui_ui_text("Copy this file's checksums and the required ROM"));
    }

    ImGui::Dummy(ImVec2(0, 10));
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch, 1.0f);  // weighted: unweighted, its first frame divides 0 by 0
        if (!disc && m->region_text && *m->region_text) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("Region"));
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(m->region_text);
        }
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("File"));
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(m->media.content_name);
        ImGui::EndTable();
    }

    ImGui::Dummy(ImVec2(0, 12));
    const char* noun = (m->media_noun && *m->media_noun) ? m->media_noun : "ROM";
    char label[48];
    int active = vui_active_disc_index(&m->media);
    int disc_number = active >= 0 ? vui_disc_number(&m->media, active) : 0;
    if (discs >= 2 && disc_number >= 1)
        std::snprintf(label, sizeof label, "%s %s %d", vui_ui_text("Browse For"), noun, disc_number);
    else
        std::snprintf(label, sizeof label, "%s %s", vui_ui_text("Browse For"), noun);
    if (m->sbi_import) vui_appendf(label, sizeof label, " / SBI");
    const char* const* pats = nullptr;
    int npats = 0;
    const char* desc = nullptr;
    if (m->media_pattern_count >= 1) {
        pats = m->media_patterns;
        npats = m->media_pattern_count;
        desc = m->media_filter_name;
    } else if (m->profile && m->profile->file_pattern_count > 0) {
        pats = m->profile->file_patterns;
        npats = m->profile->file_pattern_count;
        desc = m->profile->file_description;
    }
    char title[64];
    if (discs >= 2 && disc_number >= 1) std::snprintf(title, sizeof title, "Select %s %d", noun, disc_number);
    else std::snprintf(title, sizeof title, "Select %s%s", noun, m->sbi_import ? " / SBI" : "");
    vui_probe(VUI_PROBE_BUTTON, label, nullptr, true);
    if (ImGui::Button(label, ImVec2(w, 34))) vui_logic_pick_content_file(m, title, pats, npats, desc);

    if (vui_desktop_picker_unavailable()) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
        ImGui::TextUnformatted(vui_desktop_picker_failed() ? "The desktop file picker could not run."
                                                           : "No desktop file picker (zenity/kdialog) found.");
        ImGui::PopStyleColor();
        char b2[64];
        std::snprintf(b2, sizeof b2, "%s %s (built-in)", vui_ui_text("Browse For"), noun);
        if (ImGui::Button(b2, ImVec2(w, 28))) {
            char t2[64];
            std::snprintf(t2, sizeof t2, "Select %s", noun);
            vui_begin_builtin_content_picker(m, t2, pats, npats, desc);
        }
    }

    if (bios_missing) {
        ImGui::Dummy(ImVec2(0, 10));
        char req[192];
        std::snprintf(req, sizeof req, "%s %s", m->bios_name, "required");
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        ImGui::TextColored(v4(t->warn), "%s", req);
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
        if (m->media.bios_message[0]) ImGui::TextUnformatted(m->media.bios_message);
        ImGui::TextUnformatted(vui_ui_text("Select it in Settings > System."));
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
    if (m->media.error_text[0]) {
        ImGui::PushTextWrapPos(0.0f);
        vui_probe(VUI_PROBE_TEXT, m->media.error_text, t->warn, true);
        ImGui::TextColored(v4(t->warn), "%s", m->media.error_text);
        ImGui::PopTextWrapPos();
    }
    if (m->media.msu1_offer_pending) {
        ImGui::Dummy(ImVec2(0, 10));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(t->panel_raised));
        ImGui::PushStyleColor(ImGuiCol_Border, v4(t->warn));
        ImGui::BeginChild("msu1_patch_block", ImVec2(w, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        vui_draw_text(t->warn, "MSU-1 patch available");
        vui_draw_text(t->text_muted,
                      (m->msu1_text && *m->msu1_text)
                          ? m->msu1_text
                          : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is never "
                            "modified)?",
                      -1);
        ImGui::Dummy(ImVec2(0, 8));
        if (vui_draw_button("Patch ROM", ImVec2(-1, 32))) vui_apply_msu1_patch(m);
        ImGui::Dummy(ImVec2(0, t->space_xs));
        if (vui_draw_button("Skip (Play Unpatched)", ImVec2(-1, 32))) vui_msu1_offer_decline(m);
        ImGui::EndChild();
        ImGui::PopStyleColor(2);
    }
    if (m->battery_save_path || m->password_text_path || m->password_save_path) {
        ImGui::Dummy(ImVec2(0, 8));
        ImVec2 a = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(a, ImVec2(a.x + w, a.y), ImGui::GetColorU32(v4(t->border)));
        ImGui::Dummy(ImVec2(0, 6));
        vui_draw_saves_block(m, t);
    }
    ImGui::EndChild();
}

const char* vui_play_disabled_reason(LauncherModel* m, char* buf, int size) {
    if (!m || !buf || size <= 0) return nullptr;
    if (vui_logic_can_play(m) || vui_play_needs_bios_prompt(m)) return nullptr;
    const char* noun = (m->media_noun && *m->media_noun) ? m->media_noun : "ROM";
    if (m->bios_name && vui_bios_missing(m)) {
        std::snprintf(buf, size_t(size), "Select the %s first", m->bios_name);
    } else if (m->bios_used && !m->media.bios_usable) {
        std::snprintf(buf, size_t(size), "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    } else if (!m->media.content_selected || std::strcmp(m->media.content_size_text, "--") == 0) {
        std::snprintf(buf, size_t(size), "Select a valid %s first", noun);
    } else if (m->profile && m->profile->disc_media && (m->media.verdict == 0 || m->media.verdict == 3)) {
        std::snprintf(buf, size_t(size), "Select a verified %s first", noun);
    } else if (m->job_running) {
        std::snprintf(buf, size_t(size), "Wait for the current setup job to finish");
    } else if (m->media.verdict_notice[0]) {
        char verdict[64];
        vui_logic_verdict_text(m, verdict, sizeof verdict);
        std::snprintf(buf, size_t(size), "%s\n%s", verdict, m->media.verdict_notice);
    } else {
        std::snprintf(buf, size_t(size), "Select a valid %s first", noun);
    }
    return buf;
}

void vui_draw_launcher_footer(LauncherModel* m, const LauncherTheme* t, float h) {
    if (!m || !t) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 o = ImGui::GetCursorScreenPos();
    float aw = ImGui::GetContentRegionAvail().x;
    ImU32 l = vui_color_with_alpha(t->border, 0.2f), r = vui_color_with_alpha(t->heading, 0.7f);
    dl->AddRectFilledMultiColor(o, ImVec2(o.x + aw, o.y + 1.5f), l, r, r, l);
    float row = o.y + 1.5f + (h - 1.5f - 46) / 2;

    if (m->page == VUI_PAGE_DASHBOARD) {
        ImGui::SetCursorScreenPos(ImVec2(o.x, row + (46 - ImGui::GetFrameHeight()) / 2));
        bool on = m->settings.skip_launcher != 0;
        if (ImGui::Checkbox(vui_ui_text("Skip launcher on boot"), &on)) vui_toggle_skip_launcher(m);
    } else if (m->page == VUI_PAGE_SETTINGS && m->has_defaults) {
        ImGui::SetCursorScreenPos(ImVec2(o.x, row + 6));
        if (ImGui::Button(vui_ui_text("Restore Defaults"), ImVec2(150, 34))) vui_ask_restore_defaults(m);
    }
    if (m->page == VUI_PAGE_LOBBY_LIST) {
        ImGui::SetCursorScreenPos(ImVec2(o.x, row));
        vui_draw_netplay_footer(m, t);
    }
    if (m->page == VUI_PAGE_LOBBY_ROOM) vui_draw_lobby_room_footer(m, t, o.x, row, 46, aw);
    if (m->page == VUI_PAGE_LOBBY_ROOM || m->page == VUI_PAGE_LOBBY_LIST) {
        ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + h));
        return;
    }
    ImGuiContext& g = *ImGui::GetCurrentContext();
    bool want_focus = false;
    if (!ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        want_focus = ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false) ||
                     ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) || ImGui::IsKeyPressed(ImGuiKey_Backspace, false);
    }
    (void)g;
    float x = o.x + aw - 210;
    if (m->game_running) {
        ImGui::SetCursorScreenPos(ImVec2(x - 182, row));
        if (ImGui::Button(vui_ui_text("QUIT GAME"), ImVec2(170, 46))) m->action = VUI_ACTION_QUIT;
    } else if (m->netplay_on && m->page <= 2) {
        ImGui::SetCursorScreenPos(ImVec2(x - 182, row));
        if (ImGui::Button(vui_ui_text("NETPLAY"), ImVec2(170, 46))) vui_set_page(m, VUI_PAGE_NETPLAY_LANDING);
    }
    if (m->page != VUI_PAGE_NETPLAY_LANDING) {
        bool ready = vui_logic_can_play(m) || vui_play_needs_bios_prompt(m);
        ImGui::SetCursorScreenPos(ImVec2(x, row));
        // The shortcut focuses PLAY itself, never the QUIT GAME button drawn
        // before it, so Start and then confirm cannot end a running game.
        if (want_focus) ImGui::SetKeyboardFocusHere(0);
        const char* play = m->game_running ? "RESUME" : "PLAY";
        vui_probe(VUI_PROBE_BUTTON, play, nullptr, ready);
        bool clicked = vui_draw_card_button("##play", play, ImVec2(210, 46), ready, true);
        ImGui::SetItemDefaultFocus();
        if (clicked) vui_play_pressed(m);
        if (!ready) {
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                char reason[1400];
                if (vui_play_disabled_reason(m, reason, sizeof reason)) {
                    ImGui::BeginTooltip();
                    ImGui::PushTextWrapPos(32 * ImGui::GetFontSize());
                    ImGui::TextUnformatted(reason);
                    ImGui::PopTextWrapPos();
                    ImGui::EndTooltip();
                }
                if (m->setup_jobs && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) vui_set_setup_open(m, true, -1);
            }
        }
    }
    if (m->status_line[0]) {
        ImGui::SetCursorScreenPos(ImVec2(o.x + 260, row + 14));
        ImGui::TextColored(v4(t->warn), "%s", m->status_line);
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + h));
    ImGui::Dummy(ImVec2(0, 0));
}

void vui_play_pressed(LauncherModel* m) {
    if (!m) return;
    if (vui_play_needs_bios_prompt(m)) {
        vui_open_bios_not_ready_dialog(m);
        return;
    }
    if (!vui_prepare_rom_patch(m)) {
        if (m->rom_patch_option && m->settings.rom_patch_enabled) vui_set_page(m, VUI_PAGE_MODS);
        return;
    }
    // The mods step: commits the selection (or arms the commit job); without
    // a mods table it plays at once.
    vui_apply_mods_before_launch(m);
}
