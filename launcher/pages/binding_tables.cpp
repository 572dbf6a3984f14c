// The bindings card of the controller page: the disc console's two fixed
// 8 x 3 tables (controller and two-slot keyboard) and the generic table of
// every other console with its Auto Map sequence.
#include <imgui.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller_pages.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/binding_labels.h"
#include "launcher/input/device_profiles.h"
#include "launcher/input/pad_registry.h"
#include "page_helpers.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

int32_t vui_auto_map_step = -1;
int32_t vui_auto_map_player = -1;

namespace {

using vui_pages::is_profile;
using vui_pages::v4;

// "Saved" notices of the disc console's two tables.
double g_pad_saved_until = 0.0;
double g_key_saved_until = 0.0;

const char* const kUnbound = "(unbound)";
const char* const kListening = "Listening... (Esc cancels, Backspace unbinds)";

const char* row_name(const LauncherModel* m, int row) {
    if (!m->profile || row < 0 || row >= m->profile->binding_count || !m->profile->binding_rows) return "?";
    const char* n = m->profile->binding_rows[row].name;
    return n ? n : "?";
}

float text_width(const char* s) { return ImGui::CalcTextSize(s).x; }

const char* or_unbound(const char* label) { return (label && label[0]) ? label : kUnbound; }

// Columns of `width` that fit the space left on the line, from 1 up to
// `want`: on a narrow window a table keeps its reading order down the
// columns in fewer, longer columns instead of running past the edge.
int fit_columns(float width, int want) {
    float per = width + 2.0f * ImGui::GetStyle().CellPadding.x;
    int k = per > 0.0f ? int(ImGui::GetContentRegionAvail().x / per) : want;
    return vui_clamp_int(k, 1, want);
}

// Cell lead: the row name in the muted colour, then the buttons after at
// least `lead` from the cell's start.
void cell_name(const LauncherModel* m, const LauncherTheme* t, int row, float lead) {
    const char* name = row_name(m, row);
    ImGui::AlignTextToFramePadding();
    vui_draw_text(t->text_muted, name);
    ImGui::SameLine(0, std::max(lead - text_width(name), 6.0f));
}

bool capture_for_row(const BindingCapture& c, int row, int column) {
    return c.active && !c.shortcut_target && c.pad_column == column && c.row == row;
}

// A pad button held down when a controller capture is armed would bind at
// once; the capture waits for its release instead.
void hold_until_released(LauncherModel* m, int p) {
    int pad = m->pad_instance[p];
    if (m->capture.active && pad >= 0 && !vui_pad_is_released(pad)) m->capture.wait_release = 1;
}

void saved_notice(const LauncherTheme* t, double until) {
    if (ImGui::GetTime() < until) vui_draw_text(t->heading, "Input Profile Saved!");
}

float psx_label_width(const LauncherModel* m) {
    float l = 0;
    for (int r = 0; r < 24; ++r) l = std::max(l, text_width(row_name(m, r)));
    return std::max(l + 20.0f, 90.0f);
}

void psx_pad_table(LauncherModel* m, const LauncherTheme* t, int p) {
    BindingCapture& c = m->capture;
    char heading[64];
    std::snprintf(heading, sizeof heading, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    vui_draw_text(t->heading, heading);
    ImGui::Spacing();
    float L = psx_label_width(m);
    int cols = fit_columns(L + 140 + 16, 3), rows = (24 + cols - 1) / cols;
    if (ImGui::BeginTable("psx_pad_binds", cols, ImGuiTableFlags_SizingFixedFit)) {
        for (int col = 0; col < cols; ++col)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, L + 140 + 16);
        for (int r = 0; r < rows; ++r) {
            ImGui::TableNextRow();
            for (int col = 0; col < cols; ++col) {
                int cell = vui_column_major_cell(r * cols + col, cols, 24);
                if (cell < 0) continue;
                ImGui::TableSetColumnIndex(col);
                int row = vui_map_all_order[cell];
                ImGui::PushID(row);
                cell_name(m, t, row, L);
                bool capturing = capture_for_row(c, row, 1);
                const char* text = capturing ? (c.wait_release ? "[ release button... ]" : "[ press a button... ]")
                                             : or_unbound(m->pad_labels[p][row]);
                if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
                bool clicked = vui_draw_id_button(text, "pad", ImVec2(140, 0));
                if (capturing) ImGui::PopStyleColor();
                if (clicked) {
                    c.map_all = 0;
                    c.wait_release = 0;
                    vui_begin_pad_capture(m, row);
                    hold_until_released(m, p);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (vui_draw_button("Map All Bindings", ImVec2(0, 0))) {
        vui_begin_map_all_bindings(m);
        hold_until_released(m, p);
    }
    ImGui::SameLine();
    if (vui_draw_button("Reset to Defaults", ImVec2(0, 0))) vui_bindings_reset_player(m, p + 1);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 120));
    if (vui_draw_button("Save Profile", ImVec2(120, 0))) {
        vui_psx_save_pad_profile(m, p + 1);
        g_pad_saved_until = ImGui::GetTime() + 2.5;
    }
    if (c.active && c.pad_column && !c.shortcut_target) {
        char status[256];
        const char* suffix = c.map_all ? " \xE2\x80\x94 Map All" : "";
        if (c.wait_release)
            std::snprintf(status, sizeof status, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        else
            std::snprintf(status, sizeof status, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                          c.row > 23 ? "?" : row_name(m, c.row), suffix);
        vui_draw_text(t->warn, status);
    }
    saved_notice(t, g_pad_saved_until);
}

const char* key_label(const LauncherModel* m, int p, int row, int slot) {
    return or_unbound(slot == 0 ? m->key_labels[p][row] : m->key_alt_labels[p][row]);
}

// Names of the other rows whose primary or alternate key reads `label`,
// joined by ", "; a name that does not fit ends the list.
void other_rows_bound_to(const LauncherModel* m, int p, int row, int slot, const char* label, char* out, size_t size) {
    out[0] = 0;
    size_t len = 0;
    for (int r = 0; r < 24; ++r) {
        bool hit = false;
        for (int s = 0; s < 2; ++s)
            hit |= !(r == row && s == slot) && std::strcmp(key_label(m, p, r, s), label) == 0;
        if (!hit || r == row) continue;
        const char* name = row_name(m, r);
        size_t need = std::strlen(name) + (len ? 2 : 0);
        if (len + need >= size) break;
        std::snprintf(out + len, size - len, "%s%s", len ? ", " : "", name);
        len += need;
    }
}

void psx_key_table(LauncherModel* m, const LauncherTheme* t, int p) {
    BindingCapture& c = m->capture;
    char heading[64];
    std::snprintf(heading, sizeof heading, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    vui_draw_text(t->heading, heading);
    const char* hint = "  (click to rebind, right-click to clear; yellow = bound more than once)";
    // The hint follows the heading when the line has room, else goes below it.
    if (text_width(vui_ui_text(hint)) <= ImGui::GetContentRegionAvail().x - text_width(heading)) ImGui::SameLine();
    vui_draw_text(t->text_muted, hint);
    ImGui::Spacing();
    float L = psx_label_width(m);
    int cols = fit_columns(L + 224 + 6 + 16, 3), rows = (24 + cols - 1) / cols;
    if (ImGui::BeginTable("psx_key_binds", cols, ImGuiTableFlags_SizingFixedFit)) {
        for (int col = 0; col < cols; ++col)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, L + 224 + 6 + 16);
        for (int r = 0; r < rows; ++r) {
            ImGui::TableNextRow();
            for (int col = 0; col < cols; ++col) {
                int cell = vui_column_major_cell(r * cols + col, cols, 24);
                if (cell < 0) continue;
                ImGui::TableSetColumnIndex(col);
                int row = vui_map_all_order[cell];
                ImGui::PushID(row);
                cell_name(m, t, row, L);
                for (int slot = 0; slot < 2; ++slot) {
                    if (slot == 1) ImGui::SameLine(0, 6);
                    ImGui::PushID(slot);
                    const char* label = key_label(m, p, row, slot);
                    bool unbound = std::strcmp(label, kUnbound) == 0;
                    bool capturing = capture_for_row(c, row, 0) && c.slot == slot;
                    int same = 0;
                    for (int r2 = 0; r2 < 24; ++r2)
                        for (int s2 = 0; s2 < 2; ++s2) same += std::strcmp(key_label(m, p, r2, s2), label) == 0;
                    bool duplicate = !capturing && !unbound && same >= 2;
                    const char* text = capturing ? "[ press... ]" : (slot == 1 && unbound ? "-" : label);
                    int colours = 0;
                    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent)), ++colours;
                    else if (duplicate) ImGui::PushStyleColor(ImGuiCol_Text, v4(t->warn)), ++colours;
                    else if (slot == 1 && unbound) ImGui::PushStyleColor(ImGuiCol_Text, v4(t->text_muted)), ++colours;
                    if (duplicate) vui_probe(VUI_PROBE_TEXT, text, t->warn, true);
                    bool clicked = vui_draw_id_button(text, "key", ImVec2(112, 0));
                    ImGui::PopStyleColor(colours);
                    if (clicked) {
                        c.map_all = 0;
                        vui_begin_key_capture_slot(m, row, slot);
                    } else if (!c.active && !unbound && ImGui::IsItemHovered() &&
                               ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                        vui_bindings_set_key_slot(m, p + 1, row, slot, 0);
                    }
                    if (!capturing && ImGui::IsItemHovered()) {
                        char others[160] = {0};
                        if (duplicate) other_rows_bound_to(m, p, row, slot, label, others, sizeof others);
                        const char* which = slot == 0 ? "Primary" : "Alternate";
                        char tip[400];
                        if (others[0])
                            std::snprintf(tip, sizeof tip,
                                          "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), "
                                          "right-click to clear",
                                          which, label, others);
                        else
                            std::snprintf(tip, sizeof tip,
                                          "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                                          which, label);
                        ImGui::SetTooltip("%s", vui_ui_text(tip));
                    }
                    ImGui::PopID();
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (vui_draw_button("Map All Bindings", ImVec2(0, 0))) vui_begin_map_all_bindings(m);
    ImGui::SameLine();
    if (vui_draw_button("Reset to Defaults", ImVec2(0, 0))) vui_bindings_reset_player(m, p + 1);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 120));
    if (vui_draw_button("Save Profile", ImVec2(120, 0))) {
        vui_psx_save_key_profile(m, p + 1);
        g_key_saved_until = ImGui::GetTime() + 2.5;
    }
    if (c.active && !c.pad_column && !c.shortcut_target) {
        char status[256];
        std::snprintf(status, sizeof status, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                      c.slot == 1 ? "an alternate key / mouse button" : "a key", c.row > 23 ? "?" : row_name(m, c.row),
                      c.map_all ? " \xE2\x80\x94 Map All" : "");
        vui_draw_text(t->warn, status);
    }
    saved_notice(t, g_key_saved_until);
}

bool has_grid(const LauncherModel* m, int n) {
    const ConsoleProfile* pr = m->profile;
    return pr && pr->grid_order && pr->grid_columns > 0 && pr->grid_rows > 0 && pr->grid_columns * pr->grid_rows == n;
}

void stop_auto_map() {
    vui_auto_map_step = -1;
    vui_auto_map_player = -1;
}

void generic_table(LauncherModel* m, const LauncherTheme* t, int p) {
    BindingCapture& c = m->capture;
    LauncherSettings& s = m->settings;
    bool in_settings = m->bindings_in_settings != 0;
    int slots = in_settings ? 1 : std::max(m->profile ? m->profile->key_slots : 1, 1);
    vui_bindings_refresh_all_labels(m);
    bool input_heading = in_settings || (m->profile && m->profile->grid_flag);
    bool pad_column = input_heading && s.input_source[p] == 2;
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s BINDINGS - PLAYER %d", input_heading ? "INPUT" : "KEYBOARD", p + 1);
    vui_draw_text(t->heading, heading);
    ImGui::Spacing();

    int n = vui_player_binding_count(m, p);
    float L = 0;
    for (int r = 0; r < n; ++r) L = std::max(L, text_width(row_name(m, r)));
    L = std::max(L + 20.0f, 70.0f);
    float B = slots >= 2 ? 118.0f : 160.0f;
    float C = slots >= 2 ? L + 118 + 6 + 118 + 16 : L + 160 + 16;
    bool grid = has_grid(m, n);
    int columns = grid ? fit_columns(C, m->profile->grid_columns)
                       : vui_clamp_int(int(ImGui::GetContentRegionAvail().x / C), 1, 4);
    int total = grid ? (n + columns - 1) / columns * columns : n;
    if (n > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int col = 0; col < columns; ++col) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, C);
        for (int k = 0; k < total; ++k) {
            ImGui::TableNextColumn();
            int row = vui_binding_cell_row_in(m, k, n, columns);
            if (row < 0) continue;
            ImGui::PushID(row);
            cell_name(m, t, row, L);
            if (slots >= 2) {
                for (int slot = 0; slot < 2; ++slot) {
                    if (slot == 1) ImGui::SameLine(0, 6);
                    ImGui::PushID(slot);
                    bool capturing = c.active && !c.shortcut_target && c.row == row && c.slot == slot;
                    const char* label = slot == 0 ? m->key_labels[p][row] : m->key_alt_labels[p][row];
                    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
                    bool clicked = vui_draw_id_button(capturing ? "[ press a key... ]" : label, "key", ImVec2(B, 0));
                    if (capturing) ImGui::PopStyleColor();
                    if (clicked) vui_begin_key_capture_slot(m, row, slot);
                    ImGui::PopID();
                }
            } else if (pad_column) {
                ImGui::PushID("pad");
                char label[48];
                if (in_settings) vui_pad_binding_label(s.player_pads[p][row], label, sizeof label);
                else vui_copy_text(label, sizeof label, or_unbound(m->pad_labels[p][row]));
                bool capturing = capture_for_row(c, row, 1);
                if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
                bool clicked = vui_draw_id_button(capturing ? "[ press a button... ]" : label, "b", ImVec2(B, 0));
                if (capturing) ImGui::PopStyleColor();
                if (clicked) vui_begin_pad_capture(m, row);
                ImGui::PopID();
            } else {
                const char* label = m->key_labels[p][row];
                if (in_settings) {
                    int code = s.player_keys[p][row];
                    const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
                    label = (name && *name) ? name : kUnbound;
                }
                bool capturing = capture_for_row(c, row, 0);
                if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
                bool clicked = vui_draw_id_button(capturing ? "[ press a key... ]" : label, "key", ImVec2(B, 0));
                if (capturing) ImGui::PopStyleColor();
                if (clicked) vui_begin_key_capture(m, row);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();

    // Auto Map: arms the rows one after another while the page shows the
    // player it was started for. The capture takes Escape while a row is
    // armed (that skips the row); Escape between rows ends the sequence.
    bool running = vui_auto_map_step >= 0 && vui_auto_map_player == p;
    int pad = m->pad_instance[p];
    bool held = pad_column && pad >= 0 && !vui_pad_is_released(pad);
    if (running) {
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
            stop_auto_map();
        } else if (!c.active && !held) {
            if (vui_auto_map_step < total) {
                int row = vui_auto_map_row(m, vui_auto_map_step, total);
                ++vui_auto_map_step;
                if (pad_column) vui_begin_pad_capture(m, row);
                else vui_begin_key_capture(m, row);
            } else {
                stop_auto_map();
            }
        }
    }
    if (vui_auto_map_step >= 0 && vui_auto_map_player == p) {
        if (vui_draw_button("Cancel Auto Map", ImVec2(0, 0))) stop_auto_map();
    } else if (vui_draw_button("Auto Map All", ImVec2(0, 0))) {
        vui_auto_map_step = 0;
        vui_auto_map_player = p;
    }
    ImGui::SameLine();
    if (vui_draw_button("Reset to Defaults", ImVec2(0, 0))) {
        if (in_settings) vui_restore_player_binding_rows(m, p);
        else vui_bindings_reset_player(m, p + 1);
    }

    running = vui_auto_map_step >= 0 && vui_auto_map_player == p;
    if (running) {
        if (pad_column && pad >= 0 && !c.active && held) {
            vui_draw_text(t->warn, "Auto Map - release the controller to continue");
        } else {
            int shown = vui_auto_map_step - 1;
            int row = (shown >= 0 && shown < total) ? vui_auto_map_row(m, shown, total) : 0;
            char status[160];
            std::snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", vui_auto_map_step, total,
                          row_name(m, row), pad_column ? " on the controller" : "");
            vui_draw_text(t->accent, status);
        }
    } else if (c.active) {
        vui_draw_text(t->warn, kListening);
    }
}

}  // namespace

int vui_column_major_cell(int k, int columns, int count) {
    if (k < 0 || columns < 1 || count < 1) return -1;
    int rows = (count + columns - 1) / columns;
    int cell = k / columns + (k % columns) * rows;
    return k < rows * columns && cell < count ? cell : -1;
}

int vui_binding_cell_row(const LauncherModel* m, int k, int n) {
    if (!m || !has_grid(m, n)) return k;
    return vui_binding_cell_row_in(m, k, n, m->profile->grid_columns);
}

int vui_binding_cell_row_in(const LauncherModel* m, int k, int n, int columns) {
    if (!m || !has_grid(m, n)) return k >= 0 && k < n ? k : -1;
    int cell = vui_column_major_cell(k, columns, n);
    return cell < 0 ? -1 : m->profile->grid_order[cell];
}

int vui_auto_map_row(const LauncherModel* m, int step, int n) {
    if (!m || !has_grid(m, n)) return step;
    return m->profile->grid_order[step];
}

void vui_draw_binding_tables(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    int p = vui_clamp_int(m->config_player, 0, 7);
    if (is_profile(m, "psx")) {
        bool pad = m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0] != 0;
        if (pad) psx_pad_table(m, t, p);
        else psx_key_table(m, t, p);
        return;
    }
    generic_table(m, t, p);
}
