// The dashboard's controller card: a tab per player port, the player card
// with the pad picture, controller-type buttons, input source, "Configure"
// and the connection state, and the port's accessory card beside it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cards.h"
#include "controller_pages.h"
#include "launcher/core/netplay_services.h"
#include "launcher/core/save_media.h"
#include "page_helpers.h"
#include "pages.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

int32_t vui_dashboard_player_tab = 0;

namespace {

using vui_pages::v4;

void push_button_colours(const float* button, const float* hovered, const float* active, const float* text) {
    ImGui::PushStyleColor(ImGuiCol_Button, v4(button));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(hovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(active));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(text));
}

const LauncherTexture* pad_picture(const LauncherModel* m, int p) {
    const LauncherTextures* tx = vui_textures();
    const ConsoleProfile* pr = m->profile;
    if (!pr || !pr->pad_picture_analog) return &tx->pad;
    bool digital = (m->settings.input_source[p] == 1 && !pr->controller_type_rows) || m->settings.controller_type[p] == 2;
    return digital ? &tx->pad_digital : &tx->pad_analog;
}

}  // namespace

ImVec2 vui_pad_picture_size(const LauncherTexture* tex) {
    if (!tex || !tex->gl_name || tex->width <= 0 || tex->height <= 0) return ImVec2(0, 0);
    float s = std::min(120.0f / float(tex->width), 78.0f / float(tex->height));
    return ImVec2(float(tex->width) * s, float(tex->height) * s);
}

void vui_draw_player_tabs(LauncherModel* m, const LauncherTheme* t, int count) {
    if (!m || !t || count <= 0) return;
    float w = std::min((ImGui::GetContentRegionAvail().x - float(count - 1) * 4) / float(count), 120.0f);
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        char label[48];
        std::snprintf(label, sizeof label, "%s %d###ptab%d", "PLAYER", i + 1, i);
        if (i == vui_dashboard_player_tab)
            push_button_colours(t->accent, t->accent, t->accent, t->on_accent);
        else
            push_button_colours(t->control, t->control_hover, t->accent,
                                m->settings.input_source[i] != 0 ? t->text : t->text_muted);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%s %d", "PLAYER", i + 1);
        vui_probe(VUI_PROBE_BUTTON, vui_ui_text(shown), i == vui_dashboard_player_tab ? t->on_accent
                                                         : (m->settings.input_source[i] != 0 ? t->text : t->text_muted),
                  true);
        bool clicked = ImGui::Button(label, ImVec2(w, 30));
        if (vui_ui_rect_probe) {
            ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            vui_ui_rect_probe(shown, a.x, a.y, b.x, b.y, true);
        }
        ImGui::PopStyleColor(4);
        if (clicked) vui_dashboard_player_tab = i;
    }
}

void vui_draw_controller_type_buttons(LauncherModel* m, const LauncherTheme* t, int p, float width) {
    if (!m || !t) return;
    static const ConsoleControllerType kDefault[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const ConsoleProfile* pr = m->profile;
    bool own = pr && pr->controller_type_rows && pr->controller_type_count > 0;
    const ConsoleControllerType* rows = own ? pr->controller_type_rows : kDefault;
    int count = own ? std::min(pr->controller_type_count, 8) : 2;
    bool locked = m->settings.input_source[p] == 1 && !own;
    float bw = (width - float(count - 1) * 4) / float(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        ImGui::PushID(i);
        const ConsoleControllerType& row = rows[i];
        if (row.id == 1 && locked) {
            push_button_colours(t->control, t->control, t->control, t->text_muted);
            vui_draw_button(row.name, ImVec2(bw, 28), false);
        } else {
            bool selected = m->settings.controller_type[p] == row.id;
            if (selected) push_button_colours(t->accent, t->accent, t->accent, t->on_accent);
            else push_button_colours(t->control, t->control_hover, t->accent, t->text);
            if (vui_draw_button(row.name, ImVec2(bw, 28))) vui_set_controller_type(m, p, row.id);
        }
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
}

void vui_draw_player_card(LauncherModel* m, const LauncherTheme* t, int p, float w) {
    if (!m || !t) return;
    char title[40];
    if (p == 0 && m->netplay_on)
        std::snprintf(title, sizeof title, "%s %lld / %s", "PLAYER", (long long)vui_netplay_local_seat(m) + 1, "NETPLAY");
    else
        std::snprintf(title, sizeof title, "%s %d", "PLAYER", p + 1);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    ImGui::BeginChild(id, ImVec2(w, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(p);
    vui_draw_spaced_heading(vui_ui_text(title));
    float avail = ImGui::GetContentRegionAvail().x;

    const LauncherTexture* tex = pad_picture(m, p);
    ImVec2 size = vui_pad_picture_size(tex);
    float drawn = size.x > 0 ? size.x : 120.0f;
    float shift = (avail - drawn) * 0.5f;
    if (shift > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
    if (size.x > 0)
        ImGui::Image((ImTextureID)(intptr_t)tex->gl_name, size, ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, 1));
    else
        ImGui::Dummy(ImVec2(120, 78));
    ImGui::Dummy(ImVec2(0, 6));

    if (m->desc && m->desc->controller_types && m->desc->controller_type_by_source) {
        vui_draw_controller_type_buttons(m, t, p, avail);
        ImGui::Dummy(ImVec2(0, 6));
    }
    ImGui::SetNextItemWidth(avail);
    bool open = vui_begin_combo("##src", vui_ui_text(vui_input_source_name(m, p)));
    vui_probe_last_item("##src");
    if (open) {
        vui_draw_input_source_list(m, p);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
    float half = (avail - t->space_s) * 0.5f;
    if (vui_draw_button("Configure", ImVec2(half, 32))) vui_open_controller_config(m, p);
    ImGui::SameLine(0, t->space_s);

    // A gamepad player counts as connected only while its pad is plugged in.
    int source = m->settings.input_source[p];
    bool connected = vui_player_is_connected(m, p);
    const char* state = connected ? "connected" : (source == 2 ? "disconnected" : "not assigned");
    const char* shown = vui_ui_text(state);
    float fs = ImGui::GetFontSize();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (half - (ImGui::CalcTextSize(shown).x + 18)) * 0.5f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - fs) * 0.5f);
    ImVec2 c = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 centre(c.x + 5, c.y + fs * 0.5f);
    if (connected) dl->AddCircleFilled(centre, 5, ImGui::GetColorU32(v4(t->ok)));
    else dl->AddCircle(centre, 5, ImGui::GetColorU32(v4(t->text_muted)), 0, 1.5f);
    ImGui::Dummy(ImVec2(10, fs));
    ImGui::SameLine(0, 8);
    vui_probe(VUI_PROBE_TEXT, shown, connected ? t->ok : t->text_muted, true);
    ImGui::TextColored(v4(connected ? t->ok : t->text_muted), "%s", shown);

    if (p < vui_pak_slot_count(m)) {
        ImGui::Dummy(ImVec2(0, 6));
        vui_draw_pak_kind_combo(m, p, avail);
    }
    ImGui::PopID();
    ImGui::EndChild();
}

void vui_draw_controller_card(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || m->accessory_paks) return;
    int n = vui_clamp_int(vui_player_port_count(m), 1, 8);
    if (vui_dashboard_player_tab < 0 || vui_dashboard_player_tab >= n) vui_dashboard_player_tab = 0;
    int p = vui_dashboard_player_tab;
    for (int q = 0; q < n; ++q) vui_refresh_player_pad(m, q);
    if (n > 1) {
        vui_draw_player_tabs(m, t, n);
        ImGui::Dummy(ImVec2(0, t->space_s));
    }
    float avail = ImGui::GetContentRegionAvail().x;
    int slots = vui_pak_slot_count(m);
    bool pak = p < slots && vui_accessory_row(vui_port_pak_kind(m, p))->draw;
    bool side = p < slots && avail >= t->space_m + 600;
    float w = side ? (avail - t->space_m) * 0.5f : avail;
    // A group, not a child window: the card is a child that takes its
    // contents' height, and a second such child around it took one more
    // frame to learn that height, drawing the card cut off meanwhile.
    ImGui::BeginGroup();
    vui_draw_player_card(m, t, p, w);
    ImGui::EndGroup();
    if (pak) {
        if (side) ImGui::SameLine(0, t->space_m);
        else ImGui::Dummy(ImVec2(0, t->space_m));
        vui_draw_pak_card(m, t, p, w);
    }
}

void vui_page_controller_draw(LauncherModel* m, const LauncherTheme* t) { vui_draw_controller_card(m, t); }
