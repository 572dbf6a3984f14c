// Transfer Pak cards: the accessory table, the pak card of a port and the
// Transfer Pak slot inside it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cards.h"
#include "launcher/core/picker_core.h"
#include "launcher/core/save_media.h"
#include "pages.h"
#include "run.h"
#include "widgets.h"

namespace {

ImVec4 v4(const float* c, float a = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * a); }

}  // namespace

const AccessoryKind vui_accessory_kinds[2] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", vui_draw_transfer_pak_slot},
};

const AccessoryKind* vui_accessory_row(int kind) { return &vui_accessory_kinds[(kind == 1) ? 1 : 0]; }

int vui_page_tpak_visible(LauncherModel* m) {
    if (!m || !m->accessory_paks) return 0;
    int n = vui_pak_slot_count(m);
    for (int p = 0; p < n; ++p)
        if (vui_accessory_row(vui_port_pak_kind(m, p))->draw) return 1;
    return 0;
}

VuiCardGrid vui_pak_card_grid(float aw, float gap, int n) {
    int c = int((aw + gap) / (gap + 300.0f));
    c = std::clamp(c, 1, std::max(n, 1));
    float w = (aw - float(c - 1) * gap) / float(c);
    if (w < 1.0f) w = aw;
    return {w, c};
}

void vui_page_tpak_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    int ports[4], n = 0;
    int count = vui_pak_slot_count(m);
    for (int p = 0; p < count && n < 4; ++p)
        if (vui_accessory_row(vui_port_pak_kind(m, p))->draw) ports[n++] = p;
    if (n == 0) return;
    float gap = t->space_m;
    VuiCardGrid grid = vui_pak_card_grid(ImGui::GetContentRegionAvail().x, gap, n);
    for (int i = 0; i < n; ++i) {
        if (i % grid.per_row != 0) ImGui::SameLine(0, gap);
        else if (i > 0) ImGui::Dummy(ImVec2(0, gap));
        vui_draw_pak_card(m, t, ports[i], grid.card_width);
    }
}

void vui_pak_card_title(int p, const char* kind_name, char* out, size_t size) {
    if (!out || size == 0) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %d - %s", "PLAYER", p + 1, kind_name ? kind_name : "");
    for (char* c = buf; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    vui_copy_text(out, size, buf);
}

void vui_draw_pak_card_heading(int p, const char* kind_name) {
    char title[64];
    vui_pak_card_title(p, kind_name, title, sizeof title);
    vui_draw_spaced_heading(title);
    ImGui::Spacing();
}

void vui_draw_pak_card(LauncherModel* m, const LauncherTheme* t, int p, float w) {
    if (!m || !t) return;
    const AccessoryKind* row = vui_accessory_row(vui_port_pak_kind(m, p));
    char id[16];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    std::snprintf(id, sizeof id, "pk%d", p);
    ImGui::BeginChild(id, ImVec2(w, 0), ImGuiChildFlags_AutoResizeY);
    ImGui::PopStyleColor();
    std::snprintf(id, sizeof id, "pak%d", p);
    ImGui::BeginChild(id, ImVec2(w, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    ImGui::PushID(p);
    vui_draw_pak_card_heading(p, row->name);
    if (row->draw) row->draw(m, t, p);
    ImGui::PopID();
    ImGui::EndChild();
    ImGui::EndChild();
}

void vui_draw_transfer_pak_slot(LauncherModel* m, const LauncherTheme* t, int port) {
    if (!m || !t || port < 0 || port > 3) return;
    const LauncherTextures* tx = vui_textures();
    float aw = ImGui::GetContentRegionAvail().x;
    float a = std::min(aw, 420.0f);
    float b = std::max(80.0f, a - 100.0f);
    float fs = ImGui::GetFontSize();
    ImVec2 o = ImGui::GetCursorPos();
    const char* cart = m->settings.pak_rom_path[port];
    bool has_cart = cart[0] != 0;
    bool valid = has_cart && m->tpak_inspected[port];
    const TransferPakInfo& info = m->tpak_info[port];

    vui_draw_image_fit(&tx->tpak, 88, 112);
    ImGui::SetCursorPos(ImVec2(o.x + 100, o.y));
    int colour = valid ? info.colour : 0;
    const LauncherTexture* pic = &tx->cart[(colour >= 1 && colour <= 4) ? colour : 0];
    if (!pic->gl_name) pic = &tx->cart[0];
    vui_draw_image_fit(pic, 28, 28);

    char fitted[128];
    const char* title = !has_cart ? "Empty" : (valid && info.title[0]) ? info.title : vui_save_file_name(cart);
    vui_fit_text_left_ellipsis(vui_ui_text(title), b - 32, fitted, sizeof fitted);
    ImGui::SetCursorPos(ImVec2(o.x + 132, o.y + 2));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(has_cart ? t->text : t->text_muted));
    ImGui::TextUnformatted(fitted);
    ImGui::PopStyleColor();

    char sub[96];
    if (!has_cart) vui_copy_text(sub, sizeof sub, "No cartridge");
    else if (valid && info.save_text[0] && info.save_id[0])
        std::snprintf(sub, sizeof sub, "%s  \xC2\xB7  ID %s", info.save_text, info.save_id);
    else if (valid && info.save_text[0]) std::snprintf(sub, sizeof sub, "%s", info.save_text);
    else vui_copy_text(sub, sizeof sub, "No save data");
    vui_fit_text_left_ellipsis(vui_ui_text(sub), b - 32, fitted, sizeof fitted);
    ImGui::SetCursorPos(ImVec2(o.x + 132, o.y + 2 + fs + 4));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
    ImGui::TextUnformatted(fitted);
    ImGui::PopStyleColor();

    ImGui::SetCursorPos(ImVec2(o.x + 100, o.y + 48));
    if (ImGui::Button(vui_ui_text(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(b, 28)))
        vui_request_open_file(&m->media, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                              [m, port](const char* path) {
                                  if (path) vui_tpak_set_cart_path(m, port, path);
                              });
    if (has_cart) {
        ImGui::SetCursorPos(ImVec2(o.x + 100, o.y + 80));
        if (ImGui::Button(vui_ui_text("Remove"), ImVec2(b, 26))) {
            vui_clear_transfer_pak(m, port);
            // The port keeps an empty Transfer Pak.
            if (vui_port_pak_kind(m, port) == 0) vui_toggle_port_pak(m, port);
        }
    }
    ImGui::SetCursorPos(ImVec2(o.x, o.y + 122));
    if (!has_cart) {
        ImGui::Dummy(ImVec2(0, 0));
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
    ImGui::TextUnformatted(vui_ui_text("Battery save"));
    ImGui::PopStyleColor();
    const char* save = m->settings.pak_save_path[port];
    char name[160];
    vui_fit_text_left_ellipsis(save[0] ? vui_save_file_name(save) : vui_ui_text("Default (runtime chooses)"), a, name,
                               sizeof name);
    ImGui::TextUnformatted(name);
    float bw = (a - t->space_s) / 2;
    if (ImGui::Button(vui_ui_text("Browse save..."), ImVec2(bw, 26)))
        vui_request_open_file(&m->media, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                              [m, port](const char* path) {
                                  if (path) vui_tpak_set_save_path(m, port, path);
                              });
    ImGui::SameLine(0, t->space_s);
    if (ImGui::Button(vui_ui_text("Use default"), ImVec2(bw, 26))) vui_tpak_set_save_path(m, port, "");
}
