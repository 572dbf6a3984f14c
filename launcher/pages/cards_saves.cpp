// The saves block, the save card with its memory-card slots, and the
// identity card.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cards.h"
#include "emoji.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "launcher/core/save_media.h"
#include "pages.h"
#include "run.h"
#include "widgets.h"

bool vui_password_editing = false;
char vui_password_edit_text[128] = {0};

namespace {

ImVec4 v4(const float* c, float a = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * a); }

void muted(const LauncherTheme* t, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
    ImGui::TextUnformatted(vui_ui_text(text));
    ImGui::PopStyleColor();
}

float measure_text(const char* s) { return ImGui::CalcTextSize(s).x; }

const char* const kMemcardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};

}  // namespace

const char* vui_save_file_name(const char* path) {
    if (!path) return "";
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

void vui_fit_name_right(const char* name, float width, float (*measure)(const char*), char* out, size_t size) {
    if (!out || size == 0) return;
    vui_copy_text(out, size, name ? name : "");
    if (!measure || measure(out) <= width) return;
    size_t len = std::strlen(out);
    for (size_t n = len; n >= 1; --n) {
        // Cut on a character boundary: never inside a UTF-8 sequence.
        if ((uint8_t(out[n]) & 0xC0) == 0x80) continue;
        char buf[512];
        if (n + 4 > sizeof buf) continue;
        std::memcpy(buf, name, n);
        std::memcpy(buf + n, "\xE2\x80\xA6", 4);
        if (measure(buf) <= width) {
            vui_copy_text(out, size, buf);
            return;
        }
    }
    vui_copy_text(out, size, "\xE2\x80\xA6");
}

VuiCardGrid vui_memory_card_grid(float aw, float gap, int slots) {
    int c = int((aw + gap) / (gap + 300.0f));
    if (c < 1) c = 1;
    float w = (std::min(slots, c) == 1 && aw < 300.0f) ? aw : 300.0f;
    int per_row = int((aw + gap) / (w + gap));
    per_row = std::max(1, std::min(per_row, slots));
    return {w, per_row};
}

// ---- saves block ------------------------------------------------------------

void vui_draw_saves_block(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const ConsoleDescriptor* d = m->desc;
    if (m->password_text_path || m->password_save_path) {
        const char* label = (d && d->password_label) ? d->password_label
                            : (d && d->password_label_alt) ? d->password_label_alt
                                                           : "Password";
        ImGui::AlignTextToFramePadding();
        muted(t, label);
        ImGui::SameLine(0, t->space_l);
        if (vui_password_editing) {
            float fw = std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * t->space_s);
            ImGui::SetNextItemWidth(fw);
            ImGui::InputText("##pwedit", vui_password_edit_text, sizeof vui_password_edit_text);
            ImGui::SameLine(0, t->space_s);
            // A refused text keeps the editor open with its reason, so
            // nothing the player typed is lost.
            if (ImGui::Button(vui_ui_text("Save"), ImVec2(84, 30)) && vui_write_password(m, vui_password_edit_text))
                vui_password_editing = false;
            ImGui::SameLine(0, t->space_s);
            if (ImGui::Button(vui_ui_text("Cancel"), ImVec2(84, 30))) {
                vui_password_editing = false;
                m->password_error[0] = 0;
            }
            if (vui_password_editing && m->password_error[0]) {
                ImGui::PushStyleColor(ImGuiCol_Text, v4(t->warn));
                ImGui::TextUnformatted(vui_ui_text(m->password_error));
                ImGui::PopStyleColor();
            }
        } else {
            float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 84;
            if (m->password_text[0]) ImGui::TextUnformatted(m->password_text);
            else muted(t, "(Not set)");
            ImGui::SameLine();
            ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right));
            if (ImGui::Button(vui_ui_text("Edit"), ImVec2(84, 30))) {
                vui_copy_text(vui_password_edit_text, sizeof vui_password_edit_text, m->password_text);
                m->password_error[0] = 0;
                vui_password_editing = true;
            }
        }
        if (!m->battery_save_path) return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (!m->battery_save_path) return;

    const char* save = m->battery_save_path;
    bool exists = false;
    if (*save)
        if (FILE* f = std::fopen(save, "rb")) {
            exists = true;
            std::fclose(f);
        }
    float x0 = ImGui::GetCursorPosX();
    float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    muted(t, "Save");
    ImGui::SameLine(x0 + 76);
    if (!exists) {
        muted(t, "no save yet");
    } else {
        char name[128];
        vui_fit_name_right(vui_save_file_name(save), avail - (t->space_s + 168) - t->space_m - 76, measure_text, name,
                           sizeof name);
        ImGui::TextUnformatted(name);
    }
    ImGui::SameLine();
    ImGui::SetCursorPosX(x0 + avail - 168 - t->space_s);
    if (ImGui::Button(vui_ui_text("Import"), ImVec2(84, 30)))
        vui_request_open_file(&m->media, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                              [m](const char* path) {
                                  if (path) vui_import_battery_save(&m->media, path);
                              });
    ImGui::SameLine(0, t->space_s);
    ImGui::BeginDisabled(!exists);
    if (ImGui::Button(vui_ui_text("Clear"), ImVec2(84, 30))) vui_delete_battery_save(&m->media);
    ImGui::EndDisabled();
    if (m->media.status_text[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t->warn));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->media.status_text);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
}

// ---- save card and memory-card slots ---------------------------------------

int vui_page_identity_visible(LauncherModel* m) { return m && m->identity_row; }

int vui_page_save_visible(LauncherModel* m) {
    if (!m || !m->profile) return 0;
    return m->profile->save_kind == 2 || (m->profile->save_kind == 1 && m->battery_save_path);
}

void vui_page_save_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->profile) return;
    if (m->profile->save_kind != 2) {
        ImGui::BeginChild("save", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
        vui_draw_spaced_heading("SAVES");
        vui_draw_saves_block(m, t);
        ImGui::EndChild();
        return;
    }
    int slots = m->profile->memory_card_slots == 1 ? 1 : 2;
    float gap = t->space_s;
    ImVec2 avail = ImGui::GetContentRegionAvail();
    VuiCardGrid grid = vui_memory_card_grid(avail.x, gap, slots);
    bool fill = vui_save_card_fills_column && avail.y > 180;
    vui_save_card_fills_column = fill;
    for (int i = 0; i < slots; ++i) {
        if (i % grid.per_row != 0) ImGui::SameLine(0, gap);
        else if (i > 0) ImGui::Dummy(ImVec2(0, gap));
        char id[16];
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        std::snprintf(id, sizeof id, "mcc%d", i);
        ImGui::BeginChild(id, ImVec2(grid.card_width, fill ? avail.y : 0),
                          fill ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY);
        ImGui::PopStyleColor();
        std::snprintf(id, sizeof id, "mcp%d", i);
        ImGui::BeginChild(id, ImVec2(grid.card_width, 0),
                          ImGuiChildFlags_Border | (fill ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY),
                          fill ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) : 0);
        vui_draw_memory_card_slot(m, t, i);
        ImGui::EndChild();
        ImGui::EndChild();
    }
    vui_save_card_fills_column = false;
}

void vui_draw_memory_card_slot(LauncherModel* m, const LauncherTheme* t, int slot) {
    if (!m || !t || slot < 0 || slot > 1) return;
    ImGui::PushID(slot);
    bool enabled = m->settings.memcard_enabled[slot] != 0;
    bool known = vui_memory_card_blocks_known(m, slot);
    unsigned used = vui_memory_card_used_blocks(m, slot) & 0x7FFFu;
    int count = 0;
    for (int b = 0; b < 15; ++b) count += (used >> b) & 1;
    ImVec2 avail = ImGui::GetContentRegionAvail();
    bool fill = vui_save_card_fills_column;
    float g = 108.0f;
    if (fill) g = std::clamp(std::min(avail.x * 0.5f * 1.1081082f, avail.y - 110.0f), 92.0f, 200.0f);
    ImVec2 origin = ImGui::GetCursorPos();
    const LauncherTexture& card = vui_textures()->memcard;
    float pw;
    if (card.gl_name && card.height > 0) {
        pw = float(card.width) * g / float(card.height);
        ImGui::Image((ImTextureID)(intptr_t)card.gl_name, ImVec2(pw, g));
    } else {
        pw = g * 0.902439f;
        ImGui::Dummy(ImVec2(pw, g));
    }
    float tx = pw + origin.x + 14;
    ImGui::SetCursorPos(ImVec2(tx, origin.y));
    if (ImGui::Checkbox(vui_ui_text("Enabled"), &enabled)) m->settings.memcard_enabled[slot] = enabled ? 1 : 0;
    ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10));
    char name[40];
    const char* path = m->settings.memcard_path[slot];
    if (path[0]) vui_copy_text(name, sizeof name, vui_save_file_name(path));
    else std::snprintf(name, sizeof name, "%s %d", vui_ui_text("Memory Card"), slot + 1);
    ImGui::PushStyleColor(ImGuiCol_Text, v4(enabled ? t->accent : t->text_muted));
    ImGui::TextUnformatted(name);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(tx, origin.y + ImGui::GetFrameHeight() + 10 + ImGui::GetFontSize() + 6));
    char blocks[24];
    // Without anything that can read the card nothing is claimed about it.
    if (known) std::snprintf(blocks, sizeof blocks, "%d / 15", count);
    else std::snprintf(blocks, sizeof blocks, "? / 15");
    muted(t, blocks);

    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + g + 14));
    if (!enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
    float s = std::min((avail.x - 56) / 15.0f, 18.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int b = 0; b < 15; ++b) {
        ImVec2 a(p.x + float(b) * (s + 4), p.y), z(a.x + s, a.y + s);
        bool on = known && ((used >> b) & 1);
        dl->AddRectFilled(a, z, ImGui::GetColorU32(v4(on ? t->accent : t->control)), 3.0f);
        dl->AddRect(a, z, ImGui::GetColorU32(v4(t->border)), 3.0f, 0, 1.0f);
    }
    ImGui::Dummy(ImVec2(15 * s + 56, s));
    if (!enabled) ImGui::PopStyleVar();

    if (fill) ImGui::Dummy(ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - 32, 16.0f)));
    else ImGui::Dummy(ImVec2(0, 16));
    float bw = (avail.x - t->space_s) / 2;
    if (ImGui::Button(vui_ui_text("Browse"), ImVec2(bw, 32)))
        vui_request_open_file(&m->media, "Select memory card image", {kMemcardPatterns, kMemcardPatterns + 3},
                              "PS1 memory card (.mcd .mcr .mc)", [m, slot](const char* chosen) {
                                  if (chosen) vui_memcard_set_path(m, slot, chosen);
                              });
    ImGui::SameLine(0, t->space_s);
    if (ImGui::Button(vui_ui_text("New"), ImVec2(bw, 32)))
        vui_request_save_file(&m->media, "Create new memory card", {kMemcardPatterns, kMemcardPatterns + 3},
                              "PS1 memory card (.mcd)", [m, slot](const char* chosen) {
                                  if (chosen && !vui_memcard_create(m, slot, chosen))
                                      std::snprintf(m->media.status_text, sizeof m->media.status_text,
                                                    "The memory card could not be created");
                              });
    ImGui::PopID();
}

// ---- identity card ----------------------------------------------------------

void vui_page_identity_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    ImGui::BeginChild("identity", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    vui_draw_spaced_heading("ONLINE");
    ImGui::TextUnformatted(vui_ui_text("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##identity_name", vui_ui_text("console default"), m->settings.identity_name,
                             sizeof m->settings.identity_name);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", vui_ui_text("The name other players see online (the console nickname). Leave empty "
                                            "for the default."));
    const char* note = m->desc ? m->desc->identity_note : nullptr;
    if (note && *note) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted));
        // A game's note may carry emoji, shown in colour like other names.
        char shown[512];
        vui_emoji_to_display_text(note, shown, sizeof shown);
        ImGui::TextWrapped("%s", vui_ui_text(shown));
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}
