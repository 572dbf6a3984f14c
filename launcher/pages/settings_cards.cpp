// The settings cards beside DISPLAY: AUDIO, SYSTEM with its BIOS rows,
// INPUT and SOLAR SENSOR.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/jobs.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "page_helpers.h"
#include "pages.h"
#include "run.h"
#include "widgets.h"

char vui_bios_picker_title[160];

namespace {

using vui_pages::desc_of;
using vui_pages::is_profile;
using vui_pages::tip;
using vui_pages::v4;

void wrapped_tip(const char* text, float width) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(width);
    ImGui::TextUnformatted(vui_ui_text(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A fitted path or placeholder, then a button of width bw at the card's right edge.
bool value_and_button(const char* value, bool is_set, const char* button, float bw, float bh, const LauncherTheme* t) {
    float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - bw - t->space_s);
    char fitted[192];
    vui_fit_text_left_ellipsis(value, room, fitted, sizeof fitted);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(is_set ? t->text : t->text_muted), "%s", vui_ui_text(fitted));
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - bw));
    return ImGui::Button(vui_ui_text(button), ImVec2(bw, bh));
}

// SOLAR SENSOR editors stay open across frames until saved or cancelled.
bool g_solar_postal_editing = false;
char g_solar_postal_text[16];
bool g_solar_country_editing = false;
char g_solar_country_text[8];

void solar_text_row(LauncherModel* m, const LauncherTheme* t, const char* label, const char* field_id,
                    const char* save, const char* cancel, const char* edit, bool* editing, char* buf, size_t size,
                    const char* stored, const char* empty_text, float min_width,
                    void (*store)(LauncherModel*, const char*)) {
    ImGui::Dummy(ImVec2(0, 4));
    vui_draw_row_label(label, t, 0);
    if (*editing) {
        float w = std::max(min_width, ImGui::GetContentRegionAvail().x - 156 - 2 * t->space_s);
        ImGui::SetNextItemWidth(w);
        bool enter = ImGui::InputText(field_id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, t->space_s);
        bool saved = ImGui::Button(vui_ui_text(save), ImVec2(78, 28));
        ImGui::SameLine(0, t->space_s);
        bool cancelled = ImGui::Button(vui_ui_text(cancel), ImVec2(78, 28));
        if (enter || saved) {
            store(m, buf);
            *editing = false;
        } else if (cancelled) {
            *editing = false;
        }
        return;
    }
    ImGui::AlignTextToFramePadding();
    if (stored[0]) ImGui::TextColored(v4(t->text), "%s", vui_ui_text(stored));
    else ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text(empty_text));
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 78));
    if (ImGui::Button(vui_ui_text(edit), ImVec2(78, 28))) {
        vui_copy_text(buf, size, stored);
        *editing = true;
    }
}

void generic_bios_row(LauncherModel* m, const LauncherTheme* t) {
    bool gba = is_profile(m, "gba"), psx = is_profile(m, "psx");
    const char* path = m->media.bios_path;
    bool set = path[0] != 0;
    float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("BIOS"));
    ImGui::SameLine(0, t->space_m);
    const char* value = set ? path : (gba ? "Retail GBA BIOS required" : "OpenBIOS");
    if (value_and_button(value, set, "Browse", 96, 34, t))
        vui_pick_bios_file(&m->media, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    if (psx || set) ImGui::SetCursorPosX(row_x + t->space_m + ImGui::CalcTextSize("BIOS").x);
    if (psx) {
        ImGui::BeginDisabled(!set);
        if (ImGui::Button(vui_ui_text("Use OpenBIOS"), ImVec2(0, 34))) vui_choose_bios_file(&m->media, "");
        ImGui::EndDisabled();
        tip(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true);
        const ConsoleDescriptor* jobs = vui_setup_desc(m);
        if (jobs && jobs->fmv_optimize) {
            ImGui::Dummy(ImVec2(0, 14));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
            ImGui::TextWrapped("%s", vui_ui_text("Train this PC on the intro FMV, then rebuild with profile-guided "
                                                 "optimization. Safe for rollback netplay — each peer may optimize "
                                                 "independently."));
            ImGui::PopStyleColor();
            ImGui::Dummy(ImVec2(0, 8));
            const MediaModel& md = m->media;
            bool no_disc = !md.content_selected || !md.content_path[0] || std::strcmp(md.content_size_text, "--") == 0;
            ImGui::BeginDisabled(no_disc || m->job_running);
            if (ImGui::Button(vui_ui_text("Optimize FMV Playback"), ImVec2(0, 34))) vui_ask_fmv_optimize(m);
            ImGui::EndDisabled();
            if (m->job_running) tip("A build job is already running.", true);
            else if (no_disc) tip("Select a disc image first.", true);
            else tip("Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup wizard).");
        }
    } else if (set) {
        if (ImGui::Button(vui_ui_text("Clear"), ImVec2(0, 34))) vui_choose_bios_file(&m->media, "");
        tip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                : "Stop using this BIOS and go back to the one included with this build.");
    }
}

}  // namespace

int vui_solar_full_sun_shown(const LauncherModel* m) {
    int v = m ? m->settings.solar_full_sun : 0;
    return v <= 0 ? 900 : v;
}

void vui_draw_audio_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const ConsoleDescriptor& d = desc_of(m);
    vui_draw_spaced_heading(vui_ui_text("AUDIO"));
    if (!(m->profile && m->profile->fixed_sample_rate)) {
        vui_draw_row_label_aligned("Sample rate", t, 150);
        if (ImGui::Button(vui_ui_text(vui_sample_rate_text(m)), ImVec2(150, 30))) vui_cycle_sample_rate(m);
    }
    vui_draw_row_label_aligned("Volume", t, 150);
    ImGui::PushID("vol");
    if (ImGui::Button(vui_ui_text("-"), ImVec2(32, 30))) vui_adjust_volume(m, -5);
    ImGui::SameLine(0, 6);
    float field = ImGui::GetCursorPosX();
    char pct[32];
    std::snprintf(pct, sizeof pct, "%d%%", m->settings.volume);
    ImGui::AlignTextToFramePadding();
    ImGui::SetCursorPosX(field + (74 - ImGui::CalcTextSize(pct).x) / 2);
    ImGui::TextUnformatted(vui_ui_text(pct));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(field + 74 + 6);
    if (ImGui::Button(vui_ui_text("+"), ImVec2(32, 30))) vui_adjust_volume(m, 5);
    ImGui::PopID();
    if (m->audio_device_count > 0) {
        vui_draw_row_label("Output device", t, 0);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (vui_begin_combo("##audiodev", vui_ui_text(vui_audio_device_name(m)))) {
            if (ImGui::Selectable(vui_ui_text("(system default)"), !m->settings.audio_device[0]))
                vui_set_audio_device(m, nullptr);
            for (int i = 0; i < m->audio_device_count; ++i) {
                const char* n = m->audio_device_names[i];
                if (!n || !*n) continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(vui_ui_text(n), std::strcmp(n, m->settings.audio_device) == 0))
                    vui_set_audio_device(m, n);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (d.hq_audio_option) {
        vui_draw_row_label_aligned("High-quality SPU", t, ImGui::GetFrameHeight());
        bool on = m->settings.hq_audio != 0;
        if (ImGui::Checkbox("##spuhq", &on)) vui_toggle_hq_spu(m);
    }
    if (m->msu1_offered) {
        bool on = m->settings.msu1_enabled != 0;
        if (ImGui::Checkbox(vui_ui_text("Enable MSU-1 music"), &on)) vui_toggle_msu1(m);
        if (m->msu1_text && *m->msu1_text) {
            ImGui::SameLine(0, 6);
            ImGui::TextColored(v4(t->accent), "%s", vui_ui_text("(?)"));
            wrapped_tip(m->msu1_text, 360);
        }
        ImGui::SameLine(0, 14);
        const char* dir = m->settings.msu1_folder[0] ? m->settings.msu1_folder : "(not set)";
        ImGui::PushID("msu1");
        if (value_and_button(dir, false, "Browse", 78, 30, t)) {
            vui_request_folder(&m->media, "Select MSU-1 music folder", [m](const char* path) {
                if (path) vui_set_msu1_folder(m, path);
            });
        }
        ImGui::PopID();
    }
    if (m->language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        vui_draw_spaced_heading(vui_ui_text("LOCALIZATION"));
        vui_draw_row_label_aligned("Language", t, 150);
        ImGui::PushID("language");
        if (ImGui::Button(vui_ui_text(vui_language_name(m)), ImVec2(150, 30))) vui_cycle_language(m);
        ImGui::PopID();
    }
}

void vui_draw_bios_row(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->bios_name) return;
    const char* path = m->media.bios_path;
    bool set = path[0] != 0;
    bool ready = m->media.bios_usable != 0;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("BIOS"));
    ImGui::SameLine(0, t->space_m);
    const char* value = set ? path : (ready ? "Found automatically" : "Not selected");
    if (value_and_button(vui_ui_text(value), set, "Select BIOS...", 120, 34, t)) {
        std::snprintf(vui_bios_picker_title, sizeof vui_bios_picker_title, "Select %s", m->bios_name);
        vui_pick_bios_file(&m->media, vui_bios_picker_title, false);
    }
    char status[320];
    if (m->media.bios_message[0]) vui_copy_text(status, sizeof status, m->media.bios_message);
    else std::snprintf(status, sizeof status, "%s %s", m->bios_name, ready ? "OK" : "required");
    bool good = ready && !m->media.bios_rejected;
    ImGui::PushStyleColor(ImGuiCol_Text, v4(good ? t->ok : t->warn));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(vui_ui_text(status));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (set) {
        ImGui::PushID("bios_clear");
        if (ImGui::Button(vui_ui_text("Clear"), ImVec2(0, 34))) vui_choose_bios_file(&m->media, "");
        char clear_tip[256];
        std::snprintf(clear_tip, sizeof clear_tip,
                      "Forget this file and look for %s automatically (beside the game, then in bios/).", m->bios_name);
        tip(clear_tip);
        ImGui::PopID();
    }
}

void vui_draw_system_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 8));
    vui_draw_spaced_heading(vui_ui_text("SYSTEM"));
    if (m->bios_name) vui_draw_bios_row(m, t);
    else generic_bios_row(m, t);
    ImGui::PopStyleVar();
}

void vui_draw_input_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    vui_draw_spaced_heading(vui_ui_text("INPUT"));
    bool first = true;
    auto gap = [&]() {
        if (!first) ImGui::Dummy(ImVec2(0, t->space_s));
        first = false;
    };
    if (vui_has_multitap_option(m)) {
        gap();
        bool on = vui_is_multitap_on(m);
        if (ImGui::Checkbox(vui_ui_text("Multitap"), &on)) vui_toggle_multitap(m);
        wrapped_tip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                    "ports. Netplay lobbies with 3 or more players always use multitap.",
                    320);
    }
    if (vui_has_multitap_analog_option(m)) {
        gap();
        bool on = vui_is_multitap_analog_on(m);
        if (ImGui::Checkbox(vui_ui_text("Multitap analog (hack)"), &on)) vui_toggle_multitap_analog(m);
        wrapped_tip("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect "
                    "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.",
                    320);
    }
    if (vui_stylus_offered(m)) {
        gap();
        bool on = vui_stylus_enabled(m);
        if (ImGui::Checkbox(vui_ui_text("Virtual Stylus"), &on)) vui_toggle_virtual_stylus(m);
    }
}

void vui_draw_solar_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    LauncherSettings& s = m->settings;
    vui_draw_spaced_heading(vui_ui_text("SOLAR SENSOR"));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t->text_muted), "%s", vui_ui_text("Light source"));
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 96 * 2 - t->space_s));
    bool fixed = s.solar_fixed != 0;
    if (ImGui::Button(vui_ui_text(fixed ? "Live" : "Live \xE2\x9C\x93"), ImVec2(96, 28))) vui_solar_set_fixed(m, 0);
    tip("Read the current sunlight where you are.");
    ImGui::SameLine(0, t->space_s);
    if (ImGui::Button(vui_ui_text(fixed ? "Fixed \xE2\x9C\x93" : "Fixed"), ImVec2(96, 28))) vui_solar_set_fixed(m, 1);
    tip("Hold a chosen level. Makes no network request.");
    if (fixed) {
        ImGui::Dummy(ImVec2(0, 4));
        vui_draw_row_label_aligned("Level", t, 200);
        int level = vui_clamp_int(s.solar_level, 0, 8);
        ImGui::SetNextItemWidth(200);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) vui_solar_set_level(m, level);
        return;
    }
    solar_text_row(m, t, "Postal code", "##solarzip", "Save", "Cancel", "Edit", &g_solar_postal_editing,
                   g_solar_postal_text, sizeof g_solar_postal_text, s.solar_postal_code,
                   "(not set \xE2\x80\x94 sensor stays dark)", 80, vui_solar_set_postal_code);
    solar_text_row(m, t, "Country", "##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", &g_solar_country_editing,
                   g_solar_country_text, sizeof g_solar_country_text, s.solar_country, "us", 60,
                   vui_solar_set_country);
    ImGui::Dummy(ImVec2(0, 4));
    vui_draw_row_label_aligned("Full sun", t, 200);
    int sun = vui_solar_full_sun_shown(m);
    // The value text is made here so that it passes the text hook like every label.
    char shown[32];
    std::snprintf(shown, sizeof shown, "%d W/m\xC2\xB2", sun);
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##solarfullsun", &sun, 300, 1200, vui_ui_text(shown))) vui_solar_set_full_sun(m, sun);
    tip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}

namespace {
void card_child(const char* id, LauncherModel* m, const LauncherTheme* t, void (*draw)(LauncherModel*, const LauncherTheme*)) {
    if (ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY)) draw(m, t);
    ImGui::EndChild();
}
}  // namespace

void vui_page_input_draw(LauncherModel* m, const LauncherTheme* t) { card_child("input", m, t, vui_draw_input_section); }
void vui_page_system_draw(LauncherModel* m, const LauncherTheme* t) { card_child("system", m, t, vui_draw_system_section); }
void vui_page_solar_draw(LauncherModel* m, const LauncherTheme* t) { card_child("solar", m, t, vui_draw_solar_section); }
