// The shortcut tables of the controller page and of the Assist Tools page
// (page 5), which share one capture path and one label function; the
// HOTKEYS card of the settings page.
#include <imgui.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller_pages.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_labels.h"
#include "launcher/input/pad_registry.h"
#include "page_helpers.h"
#include "pages.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {

using vui_pages::is_profile;
using vui_pages::v4;

const char* const kListening = "Listening... (Esc cancels, Backspace unbinds)";

bool capturing_shortcut(const LauncherModel* m, int row, int column) {
    const BindingCapture& c = m->capture;
    return c.active && c.shortcut_target && c.pad_column == column && c.row == row;
}

bool shortcut_capture_runs(const LauncherModel* m) { return m->capture.active && m->capture.shortcut_target; }

const char* shortcut_key_text(int code) {
    const char* name = (code > 0 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
    return (name && *name) ? name : "(unbound)";
}

// The controller cell's text: the binding label, with the disc console's
// Select modifier in front of a single button or axis.
void shortcut_pad_text(const LauncherModel* m, int code, char* out, size_t size) {
    char label[96];
    vui_pad_binding_label(code, label, sizeof label);
    if (is_profile(m, "psx") && code >= 1 && code <= 999) std::snprintf(out, size, "select + %s", label);
    else vui_copy_text(out, size, label);
}

const char* shortcut_name(const LauncherModel* m, int i) {
    const char* n = m->shortcut_names ? m->shortcut_names[i] : nullptr;
    return n ? n : "";
}

// One row's two cells (keyboard and, with pad, controller); the texts of a
// capturing cell differ between the two tables.
void shortcut_cells(LauncherModel* m, int i, bool pad, const char* key_wait, const char* pad_wait, float width) {
    int n = std::min(m->shortcut_count, 8);
    if (i >= n) return;
    ImGui::TableNextColumn();
    ImGui::PushID("key");
    const char* key = capturing_shortcut(m, i, 0) ? key_wait : shortcut_key_text(m->settings.shortcut_keys[i]);
    if (vui_draw_id_button(key, "b", ImVec2(width, 0))) vui_begin_shortcut_capture(m, i, 0);
    ImGui::PopID();
    if (!pad) return;
    ImGui::TableNextColumn();
    ImGui::PushID("pad");
    char text[128];
    if (capturing_shortcut(m, i, 1)) vui_copy_text(text, sizeof text, pad_wait);
    else shortcut_pad_text(m, m->settings.shortcut_pads[i], text, sizeof text);
    if (vui_draw_id_button(text, "b", ImVec2(width, 0))) vui_begin_shortcut_capture(m, i, 1);
    ImGui::PopID();
}

void hidden_pad_column_note(const LauncherModel* m, const LauncherTheme* t) {
    vui_draw_text(t->text_muted, m->settings.input_source[0] == 2
                                     ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                     : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

}  // namespace

bool vui_shortcuts_show_pad_column(const LauncherModel* m) {
    if (!m || !m->profile || !is_profile(m, "psx")) return true;
    if (m->settings.input_source[0] != 2) return false;
    int instance = m->pad_instance[0];
    const char* guid = m->settings.pad_guid[0];
    for (int i = 0; i < vui_launcher_pad_count && i < 8; ++i) {
        if (instance >= 0 && vui_launcher_pads[i].instance_id == instance) return true;
        if (guid[0] && std::strcmp(vui_launcher_pads[i].guid, guid) == 0) return true;
    }
    return false;
}

void vui_draw_shortcut_chord_hint(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !is_profile(m, "psx")) return;
    int n = std::min(m->shortcut_count, 8);
    for (int i = 0; i < n; ++i) {
        int code = m->settings.shortcut_pads[i];
        if (code >= 1 && code <= 999) {
            vui_draw_text(t->text_muted,
                          "Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                          "without Select.");
            return;
        }
    }
}

void vui_draw_shortcut_binds_table(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    vui_draw_text(t->heading, m->assist_tools ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    vui_draw_text(t->text_muted, m->assist_tools ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    bool pad = vui_shortcuts_show_pad_column(m);
    int n = std::min(m->shortcut_count, 8);
    if (ImGui::BeginTable("controller_assist_binds", pad ? 3 : 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(vui_ui_text("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn(vui_ui_text("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad) ImGui::TableSetupColumn(vui_ui_text("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < n; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            vui_draw_text(nullptr, shortcut_name(m, i));
            shortcut_cells(m, i, pad, "[ key... ]", "[ button... ]", -FLT_MIN);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad) vui_draw_shortcut_chord_hint(m, t);
    else hidden_pad_column_note(m, t);
    if (shortcut_capture_runs(m)) vui_draw_text(t->warn, kListening);
}

void vui_draw_assist_shortcut_table(LauncherModel* m, const LauncherTheme* t, const char* table_id, int row_limit,
                                    bool show_reset) {
    if (!m || !t || !m->shortcut_names || m->shortcut_count <= 0) return;
    bool assist = m->assist_tools != 0;
    vui_draw_text(t->heading, assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    vui_draw_text(t->text_muted, assist ? "Global controls; they only operate while Assist Tools is enabled."
                                        : "Press a controller button or chord.");
    bool pad = vui_shortcuts_show_pad_column(m);
    int n = std::min(m->shortcut_count, 8);
    if (row_limit > 0 && row_limit < n) n = row_limit;
    if (ImGui::BeginTable(table_id ? table_id : "assist_binds", pad ? 3 : 2,
                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(vui_ui_text("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn(vui_ui_text("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
        if (pad) ImGui::TableSetupColumn(vui_ui_text("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
        ImGui::TableHeadersRow();
        for (int i = 0; i < n; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            vui_draw_text(nullptr, shortcut_name(m, i));
            shortcut_cells(m, i, pad, "[ press a key... ]", "[ press a button... ]", 170);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad) vui_draw_shortcut_chord_hint(m, t);
    else hidden_pad_column_note(m, t);
    if (show_reset && vui_draw_button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts", ImVec2(0, 0)))
        vui_reset_shortcut_bindings(m);
    if (shortcut_capture_runs(m)) vui_draw_text(t->warn, kListening);
}

void vui_draw_assist_tools_page(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    vui_draw_spaced_heading(vui_ui_text("ASSIST TOOLS / CHEATS"));
    bool on = m->settings.assist_tools_on != 0;
    if (ImGui::Checkbox(vui_ui_text("Enable Assist Tools / Cheats"), &on)) m->settings.assist_tools_on = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0, 6));
    vui_draw_text(t->text_muted,
                  (m->assist_tools_text && *m->assist_tools_text)
                      ? m->assist_tools_text
                      : "This optional host mode enables game-specific convenience features. The game window should "
                        "disclose when it is active.",
                  -1.0f);
    if (m->fast_forward_min < m->fast_forward_max) {
        ImGui::Dummy(ImVec2(0, 8));
        vui_draw_text(t->heading, "FAST-FORWARD SPEED");
        vui_draw_text(t->text_muted, "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360);
        int speed = m->settings.fast_forward_speed;
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
            m->settings.fast_forward_speed = speed;
    }
    if (m->bindings_in_settings) {
        ImGui::Dummy(ImVec2(0, 8));
        vui_draw_assist_shortcut_table(m, t, "assist_binds", 0, true);
    }
    ImGui::EndChild();
}

uint32_t vui_hotkeys_visible_mask(const LauncherModel* m) {
    uint32_t mask = (m && m->profile) ? m->profile->hotkey_mask : 0x7FFu;
    if (m && m->solar_sensor) mask |= 0x3800u;
    if (m && m->hotkeys_flag) mask |= 1u << 16;
    return mask & 0x3FFFFu;
}

void vui_draw_hotkeys_section(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    vui_draw_spaced_heading(vui_ui_text("HOTKEYS"));
    uint32_t mask = vui_hotkeys_visible_mask(m);
    int columns = vui_clamp_int(int(ImGui::GetContentRegionAvail().x / 280.0f), 1, 3);
    float g = 0;
    for (int i = 0; i < 18; ++i)
        if (mask & (1u << i)) g = std::max(g, ImGui::CalcTextSize(vui_hotkey_name(i)).x);
    if (!ImGui::BeginTable("hk", columns, 0)) return;
    const BindingCapture& c = m->capture;
    for (int i = 0; i < 18; ++i) {
        if (!(mask & (1u << i))) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        const char* name = vui_hotkey_name(i);
        ImGui::AlignTextToFramePadding();
        vui_draw_text(t->text_muted, name);
        ImGui::SameLine(0, g + 16 - ImGui::CalcTextSize(vui_ui_text(name)).x);
        bool capturing = c.hotkey_active && c.hotkey_index == i;
        if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
        const char* label = capturing ? "[ press... ]" : (m->hotkey_label[i][0] ? m->hotkey_label[i] : "(unbound)");
        if (vui_draw_id_button(label, "hk", ImVec2(130, 0))) vui_begin_hotkey_capture(m, i);
        if (capturing) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void vui_page_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) {
    if (ImGui::BeginChild("hotkeys", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY))
        vui_draw_hotkeys_section(m, t);
    ImGui::EndChild();
}
