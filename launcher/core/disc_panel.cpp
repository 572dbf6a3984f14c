// Disc panel: what the game said about the selected disc image, and which
// disc of a set is active.
#include "disc_panel.h"

#include <imgui.h>

#include <cstdio>

#include "launcher/core/discs_set.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {
const float kFailed[4] = {0.945f, 0.322f, 0.322f, 1.0f};
}

const char* vui_disc_status_text(const LauncherModel* m) {
    if (!m || !m->media.content_selected) return "No disc selected";
    switch (m->media.disc_info.status) {
        case 1: return "Disc verified";
        case 2: return "Disc verified (warnings)";
        case 3: return "Disc verification failed";
        default: return "Disc not recognized";
    }
}

void vui_draw_checklist_row(const char* label, const char* value, const LauncherTheme* t, bool show_mark, bool ok) {
    if (!t) return;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    vui_draw_text(t->text_muted, label);
    ImGui::TableSetColumnIndex(1);
    vui_draw_text(nullptr, value);
    ImGui::TableSetColumnIndex(2);
    if (show_mark) {
        vui_probe(VUI_PROBE_TEXT, ok ? "[tick]" : "[cross]", ok ? t->ok : t->warn, true);
        vui_draw_verdict_icon(ok, t);
    }
}

void vui_draw_disc_panel(LauncherModel* m, const LauncherTheme* t, float w) {
    if (!m || !t) return;
    MediaModel& md = m->media;
    const DiscIdentity& id = md.disc_info;
    bool content = md.content_selected != 0;
    const LauncherTextures* tx = vui_textures();
    const char* status = vui_disc_status_text(m);
    const float* colour = t->warn;
    const LauncherTexture* pic = &tx->verdict_none;
    if (!content) {
        colour = t->text_muted;
    } else if (id.status == 1) {
        colour = t->ok;
        pic = &tx->verdict_ok;
    } else if (id.status == 2) {
        pic = &tx->verdict_warn;
    } else if (id.status == 3) {
        colour = kFailed;
        pic = &tx->verdict_bad;
    }
    status = vui_ui_text(status);

    // Status line: picture and text centred as one.
    float fs = ImGui::GetFontSize();
    float ih = 1.35f * fs;
    float iw = (pic->gl_name && pic->height > 0) ? ih * float(pic->width) / float(pic->height) : ih;
    float tw = ImGui::CalcTextSize(status).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - (iw + 6 + tw)) * 0.5f);
    if (pic->gl_name) {
        ImGui::Image((ImTextureID)(intptr_t)pic->gl_name, ImVec2(iw, ih));
    } else if (content) {
        vui_draw_verdict_icon(id.status == 1, t);
    } else {
        ImGui::Dummy(ImVec2(iw, ih));
    }
    ImGui::SameLine(0, 6);
    vui_draw_text(colour, status);
    ImGui::Dummy(ImVec2(0, 8));

    int count = vui_disc_count(&md);
    if (count > 1) {
        vui_draw_text(t->text_muted, "Disc Selection");
        ImGui::Dummy(ImVec2(0, 4));
        int active = vui_active_disc_index(&md);
        ImGui::SetNextItemWidth(w);
        const char* preview = active >= 0 ? vui_disc_label(&md, active) : "";
        vui_probe(VUI_PROBE_TEXT, preview, nullptr, true);
        if (vui_begin_combo("##disc_selection", preview)) {
            for (int i = 0; i < count; ++i) {
                ImGui::PushID(i);
                bool selected = i == active;
                if (ImGui::Selectable(vui_disc_label(&md, i), selected)) vui_select_disc(&md, i);
                if (selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }

    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) {
        float k = ImGui::CalcTextSize("ISO header").x + 18;
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, k > 96 ? k : 96);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch, 1.0f);  // weighted: unweighted, its first frame divides 0 by 0
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
        const char* none = "—";
        vui_draw_checklist_row("Serial", content && id.serial[0] ? id.serial : none, t, content, id.serial[0] != 0);
        vui_draw_checklist_row("Region", content && id.region[0] ? id.region : none, t, content, id.region[0] != 0);
        vui_draw_checklist_row("ISO header", content ? (id.region_ok ? "OK" : "Mismatch") : none, t, content,
                               id.region_ok != 0);
        const char* sbi = !content ? none : id.sbi_state == 2 ? "OK" : id.sbi_state == 1 ? "Missing" : "N/A";
        vui_draw_checklist_row("SBI File", sbi, t, content && id.sbi_state != 0, id.sbi_state == 2);
        if (m->netplay_on && content) {
            char tracks[16];
            std::snprintf(tracks, sizeof tracks, "%d", id.track_count);
            if (id.track_count > 0) vui_draw_checklist_row("Tracks", tracks, t, true, id.tracks_ok != 0);
            else if (id.message[0]) vui_draw_checklist_row("Tracks", none, t, true, id.tracks_ok != 0);
        }
        ImGui::EndTable();
    }
    if (m->netplay_on && content && id.message[0] && !id.tracks_ok) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        vui_draw_text(t->warn, id.message);
        ImGui::PopTextWrapPos();
    }
}
