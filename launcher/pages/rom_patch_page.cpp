// The ROM PATCH section of page 4: the patch choice and the result of the
// last preparation.
#include <imgui.h>

#include "launcher/core/picker_core.h"
#include "patch_rom.h"
#include "model.h"
#include "pages.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

void vui_draw_rom_patch_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->rom_patch_option) return;
    ImGui::BeginChild("##rom_patch", ImVec2(0, 170), ImGuiChildFlags_Border);
    vui_draw_spaced_heading("ROM PATCH");
    bool on = m->settings.rom_patch_enabled != 0;
    vui_probe(VUI_PROBE_BUTTON, "Enable ROM patch", nullptr, true);
    if (ImGui::Checkbox(vui_ui_text("Enable ROM patch"), &on)) vui_toggle_rom_patch(m);
    float aw = ImGui::GetContentRegionAvail().x;
    ImGui::SameLine(aw - 95 - 70 - 8);
    if (vui_draw_button("Browse...", ImVec2(95, 28))) {
        LauncherModel* mm = m;
        vui_request_open_file(&m->media, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                              [mm](const char* path) {
                                  if (path) vui_select_rom_patch(mm, path);
                              });
    }
    ImGui::SameLine(0, 8);
    if (vui_draw_button("Clear", ImVec2(70, 28), m->settings.rom_patch_path[0] != 0)) vui_clear_rom_patch(m);
    char fitted[320];
    const char* path = m->settings.rom_patch_path;
    vui_fit_text_left_ellipsis(path[0] ? path : "No patch selected", ImGui::GetContentRegionAvail().x, fitted,
                               sizeof fitted);
    vui_draw_text(t->text_muted, fitted);
    if (path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
    if (m->desc && m->desc->rom_patch_text && *m->desc->rom_patch_text) vui_draw_text(nullptr, m->desc->rom_patch_text, -1);
    if (m->rom_patch_status[0]) vui_draw_text(t->accent, m->rom_patch_status, -1);
    ImGui::EndChild();
}
