// The controller configuration page: one player's input source and device
// profile, accessory, mouse, motion, 3D camera, bindings, Zapper and
// shortcut cards. The page keeps no binding itself; it arms captures, calls
// the model's setters and the per-console stores, and shows their labels.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cards.h"
#include "controller_pages.h"
#include "exec/mods_hook.h"
#include "launcher/core/save_media.h"
#include "launcher/input/binding_capture.h"
#include "launcher/input/binding_dispatch.h"
#include "launcher/input/device_profiles.h"
#include "launcher/input/pad_registry.h"
#include "launcher/input/sibling_stores.h"
#include "page_helpers.h"
#include "pages.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {

using vui_pages::desc_of;
using vui_pages::is_profile;
using vui_pages::v4;

// Page state: three rename dialogs and the 64-bit console's notice.
struct RenameDialog {
    bool open;
    char name[64];
};
RenameDialog g_rename_snes, g_rename_n64, g_rename_psx;
double g_n64_saved_until = 0.0;

const char* const kStoreTooltip =
    "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

bool uses_gamepad(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0] != 0;
}

void begin_card(const char* id) {
    ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
}

void end_card(const LauncherTheme* t) {
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, t->space_s));
}

void card_title(const char* text) { vui_draw_spaced_heading(vui_ui_text(text)); }

void enabled_tip(const char* text, bool enabled) {
    if (enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", vui_ui_text(text));
}

// The x of a button of width w at the content region's right edge.
float right_edge_x(float w) { return ImGui::GetWindowContentRegionMax().x - w; }

// Width of a right-hand button: its set width, or wider when its label
// and the frame padding need more, so that the label never touches its
// edges.
float fitted_width(const char* label, float w) {
    return std::max(w, ImGui::CalcTextSize(vui_ui_text(label)).x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// A button at the right edge of the row, or directly after the one before
// it when the row has no room left.
bool right_button(const char* label, float w, bool enabled) {
    w = fitted_width(label, w);
    float x = right_edge_x(w);
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
    return vui_draw_button(label, ImVec2(w, 0), enabled);
}

void open_rename(RenameDialog& d, const LauncherModel* m, int p) {
    vui_copy_text(d.name, sizeof d.name, m->pad_name[p]);
    d.open = true;
}

void rename_dialog(RenameDialog& d, const char* title, const char* text, const char* input_id, LauncherModel* m,
                   int p, void (*rename)(LauncherModel*, int, const char*)) {
    if (!d.open) return;
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool keep = true;
    if (ImGui::BeginPopupModal(title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) {
        vui_draw_text(nullptr, text);
        ImGui::SetNextItemWidth(320);
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        bool enter = ImGui::InputText(input_id, d.name, sizeof d.name, ImGuiInputTextFlags_EnterReturnsTrue);
        // Enter with no name renames nothing; the field keeps the keyboard.
        if (enter && !d.name[0]) ImGui::SetKeyboardFocusHere(-1);
        ImGui::Spacing();
        if (vui_draw_button("Cancel", ImVec2(120, 0))) {
            d.open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        bool ok = vui_draw_button("OK", ImVec2(120, 0), d.name[0] != 0);
        if ((ok || enter) && d.name[0] && d.open) {
            rename(m, p + 1, d.name);
            d.open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    if (!keep) d.open = false;
}

void profile_buttons(LauncherModel* m, const LauncherTheme* t, int p) {
    bool pad = uses_gamepad(m, p);
    int player = p + 1;
    if (is_profile(m, "snes")) {
        ImGui::SameLine();
        if (vui_draw_button("Save Profile", ImVec2(0, 0), pad)) vui_snes_save_pad_profile(m, player);
        enabled_tip(kStoreTooltip, pad);
        ImGui::SameLine();
        if (vui_draw_button("Rename", ImVec2(0, 0), pad)) open_rename(g_rename_snes, m, p);
        ImGui::SameLine();
        if (right_button("Delete Profile", 130, pad)) vui_snes_reset_pad_profile(m, player);
        enabled_tip("Forget this controller's saved profile. The mapping in use is not changed.", pad);
        rename_dialog(g_rename_snes, "Rename Controller", "Display name for this controller:", "##snes_rename_pad", m, p,
                      vui_snes_rename_pad);
    } else if (is_profile(m, "n64")) {
        ImGui::SameLine();
        if (vui_draw_button("Save Profile", ImVec2(0, 0), pad)) {
            vui_n64_save_pad_profile(m, player);
            g_n64_saved_until = ImGui::GetTime() + 2.5;
        }
        enabled_tip(kStoreTooltip, pad);
        ImGui::SameLine();
        if (vui_draw_button("Rename Gamepad", ImVec2(0, 0), pad)) open_rename(g_rename_n64, m, p);
        ImGui::SameLine();
        if (right_button("Delete Gamepad", 130, pad)) vui_n64_forget_pad(m, player);
        enabled_tip("Forget this controller's saved mapping, name and deadzone.", pad);
        if (ImGui::GetTime() < g_n64_saved_until) vui_draw_text(t->heading, "Input Profile Saved!");
        rename_dialog(g_rename_n64, "Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", m, p,
                      vui_n64_rename_pad);
    } else if (is_profile(m, "psx")) {
        ImGui::SameLine();
        if (vui_draw_button("Rename Gamepad", ImVec2(0, 0), pad)) open_rename(g_rename_psx, m, p);
        ImGui::SameLine();
        if (right_button("Delete Gamepad", 130, pad)) vui_psx_forget_pad(m, player);
        rename_dialog(g_rename_psx, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad", m, p,
                      vui_psx_rename_pad);
    }
}

void source_card(LauncherModel* m, const LauncherTheme* t, int p) {
    begin_card("cfg_src");
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s %d", "CONTROLLER - PLAYER", p + 1);
    vui_draw_text(t->heading, heading);
    ImGui::Spacing();
    vui_draw_row_label("Input source", t, 0);
    ImGui::SetNextItemWidth(200);
    bool open = vui_begin_combo("##csrc", vui_ui_text(vui_input_source_name(m, p)));
    vui_probe_last_item("##csrc");
    if (open) {
        vui_draw_input_source_list(m, p);
        ImGui::EndCombo();
    }
    profile_buttons(m, t, p);
    vui_draw_row_label("Deadzone", t, 0);
    int dz = m->settings.deadzone[p];
    ImGui::SetNextItemWidth(240);
    bool changed =
        ImGui::SliderInt("##dz", &dz, 0, vui_deadzone_slider_max(dz), "%d%%", ImGuiSliderFlags_AlwaysClamp);
    vui_probe_last_item("##dz");
    if (changed) vui_set_deadzone(m, p, dz);
    end_card(t);
}

void pak_card(LauncherModel* m, const LauncherTheme* t, int p) {
    begin_card("cfg_pak");
    card_title("CONTROLLER PAK");
    ImGui::PushID(p);
    vui_draw_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
    const AccessoryKind* row = vui_accessory_row(vui_port_pak_kind(m, p));
    if (row->draw) {
        ImGui::Dummy(ImVec2(0, 8));
        row->draw(m, t, p);
    }
    ImGui::PopID();
    end_card(t);
}

void mouse_card(LauncherModel* m, const LauncherTheme* t) {
    LauncherSettings& s = m->settings;
    begin_card("cfg_mouse");
    card_title("MOUSE");
    vui_draw_row_label("Sensitivity", t, 0);
    float sens = s.mouse_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) vui_set_mouse_sensitivity(m, sens);
    bool ix = s.mouse_invert_x != 0, iy = s.mouse_invert_y != 0;
    if (ImGui::Checkbox(vui_ui_text("Invert X"), &ix)) vui_toggle_mouse_invert_x(m);
    if (ImGui::Checkbox(vui_ui_text("Invert Y"), &iy)) vui_toggle_mouse_invert_y(m);
    static const char* const kButtons[3] = {"Left click", "Right click", "Middle click"};
    int count = m->profile ? m->profile->binding_count : 0;
    for (int i = 0; i < 3; ++i) {
        ImGui::PushID(i);
        vui_draw_row_label(kButtons[i], t, 0);
        int action = s.mouse_button_action[i];
        const char* preview =
            (action >= 0 && action < count) ? m->profile->binding_rows[action].name : "None";
        ImGui::SetNextItemWidth(200);
        if (vui_begin_combo("##mbtn", vui_ui_text(preview))) {
            if (vui_draw_selectable("None", action < 0)) vui_set_mouse_button_action(m, i, -1);
            for (int j = 0; j < count; ++j) {
                ImGui::PushID(j);
                if (vui_draw_selectable(m->profile->binding_rows[j].name, j == action))
                    vui_set_mouse_button_action(m, i, j);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    end_card(t);
}

void motion_card(LauncherModel* m, const LauncherTheme* t, int p) {
    begin_card("cfg_motion");
    card_title("MOTION");
    vui_draw_row_label("Gyro sensitivity", t, 0);
    float g = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##gyrosens", &g, 0.25f, 4.0f, "%.2fx")) vui_set_gyro_sensitivity(m, g);

    const LauncherPadInfo* pad = nullptr;
    if (m->settings.input_source[p] == 2) {
        int i = vui_player_listed_pad(m, p);
        if (i >= 0) pad = &vui_launcher_pads[i];
    }
    bool has_sample = pad && pad->gyro_valid;
    float sample = has_sample ? pad->gyro_sample : 0.0f;
    float output = std::clamp(-sample * 128.0f * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
    if (output == 0.0f) output = 0.0f;  // no "-0" in the readout
    ImGui::Spacing();
    vui_draw_text(nullptr, !pad ? "No gyro controller detected"
                                : (has_sample ? pad->name : "Selected controller has no gyro sensor"));

    float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), 26));
    ImVec2 b(a.x + w, a.y + 26);
    float cx = (a.x + b.x) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, ImGui::GetColorU32(v4(t->control)), t->rounding_control);
    dl->AddRect(a, b, ImGui::GetColorU32(v4(t->border)), t->rounding_control, 0, 1.0f);
    for (int i = -2; i <= 2; ++i) {
        float x = cx + float(i) * w * 0.2f;
        dl->AddLine(ImVec2(x, a.y + 7), ImVec2(x, b.y - 7), ImGui::GetColorU32(v4(i == 0 ? t->text_muted : t->border)),
                    i == 0 ? 2.0f : 1.0f);
    }
    float nx = cx + w * (output / 1536.0f) * 0.5f;
    if (output != 0.0f) {
        ImVec2 r0(std::min(cx, nx), a.y + 9), r1(std::max(cx, nx), b.y - 9);
        dl->AddRectFilled(r0, r1, ImGui::GetColorU32(v4(t->accent)), 3.0f);
    }
    dl->AddLine(ImVec2(nx, a.y + 3), ImVec2(nx, b.y - 3), ImGui::GetColorU32(v4(has_sample ? t->ok : t->warn)), 3.0f);

    char line[96];
    std::snprintf(line, sizeof line, "Output %+.0f / 1536   Sensor %+.2f rad/s", double(output), double(sample));
    vui_draw_text(nullptr, line);
    vui_draw_text(t->text_muted,
                  "A compatible controller motion sensor is used automatically. Mouse drag remains available as a "
                  "fallback.",
                  -1.0f);
    end_card(t);
}

// The first enabled mod feature with 3D camera controls, if any.
bool camera_feature_on(const LauncherModel* m) {
    const ModsHook* h = m->mods;
    if (!h || !h->feature_count || !h->feature_entry) return false;
    int n = h->feature_count(h->user);
    for (int i = 0; i < n; ++i) {
        ModFeatureEntry e;
        std::memset(&e, 0, sizeof e);
        if (h->feature_entry(h->user, i, &e) && e.enabled && e.camera_controls) return true;
    }
    return false;
}

void camera_card(LauncherModel* m, const LauncherTheme* t) {
    vui_bindings_refresh_camera_labels(m);
    begin_card("cfg_camera");
    card_title("3D CAMERA");
    vui_draw_text(t->text_muted,
                  "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard "
                  "actions use the numpad.");
    ImGui::Spacing();
    static const char* const kActions[12] = {"Look up",  "Look down",      "Look left",      "Look right",
                                              "Roll left", "Roll right",    "Zoom in",        "Zoom out",
                                              "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
    static const char* const kPad[4] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right"};
    const BindingCapture& c = m->capture;
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(vui_ui_text("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn(vui_ui_text("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(vui_ui_text("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int j = 0; j < 12; ++j) {
            ImGui::PushID(j);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            vui_draw_text(nullptr, kActions[j]);
            ImGui::TableSetColumnIndex(1);
            bool capturing = c.camera_active && c.camera_action == j;
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
            const char* label = capturing ? "[ press a key... ]" : (m->camera_labels[j][0] ? m->camera_labels[j] : "(unbound)");
            if (vui_draw_id_button(label, "key", ImVec2(-FLT_MIN, 0))) vui_begin_camera_capture(m, j);
            if (capturing) ImGui::PopStyleColor();
            ImGui::TableSetColumnIndex(2);
            vui_draw_text(t->text_muted, j < 4 ? kPad[j] : "-");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (vui_draw_button("Reset Camera Bindings", ImVec2(0, 0))) vui_bindings_reset_camera(m);
    if (c.camera_active) vui_draw_text(t->warn, "Listening... (Esc cancels, Backspace unbinds)");
    end_card(t);
}

void zapper_card(LauncherModel* m, const LauncherTheme* t) {
    begin_card("cfg_zapper");
    vui_draw_text(t->accent, "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    vui_draw_text(t->text_muted, "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0, 4));
    bool mouse = m->zapper_mouse != 0, cross = m->zapper_crosshair != 0;
    if (ImGui::Checkbox(vui_ui_text("Mouse acts as the Zapper"), &mouse)) vui_toggle_zapper_mouse(m);
    if (ImGui::Checkbox(vui_ui_text("Show crosshair (hides the OS cursor)"), &cross)) vui_toggle_zapper_crosshair(m);
    end_card(t);
}

// One device of the input-source list of the consoles that remember devices.
struct SourceDevice {
    char guid[40];
    char name[64];
    int instance;
    bool connected;
};

int find_device(const SourceDevice* list, int n, const char* guid) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(list[i].guid, guid) == 0) return i;
    return -1;
}

int listed_pad_with_guid(const char* guid) {
    if (!guid || !*guid) return -1;
    for (int i = 0; i < vui_launcher_pad_count && i < 8; ++i)
        if (std::strcmp(vui_launcher_pads[i].guid, guid) == 0) return i;
    return -1;
}

int build_device_list(const LauncherModel* m, int p, SourceDevice* out, int capacity) {
    int n = 0;
    auto add = [&](const char* guid, const char* name, int instance, bool connected) {
        if (n >= capacity || !guid || !*guid || find_device(out, n, guid) >= 0) return;
        SourceDevice& d = out[n++];
        vui_copy_text(d.guid, sizeof d.guid, guid);
        vui_copy_text(d.name, sizeof d.name, name);
        d.instance = instance;
        d.connected = connected;
    };
    bool psx = is_profile(m, "psx");
    if (psx) {
        int known = vui_psx_known_pad_count();
        for (int i = 0; i < known; ++i) {
            char guid[40] = {0}, name[64] = {0};
            vui_psx_known_pad(i, guid, sizeof guid, name, sizeof name);
            if (!guid[0]) continue;
            int pad = listed_pad_with_guid(guid);
            if (pad >= 0) {
                const char* listed = vui_launcher_pads[pad].name;
                if (!vui_psx_pad_name_is_custom(guid) && listed[0] && std::strcmp(listed, "Gamepad") != 0)
                    vui_copy_text(name, sizeof name, listed);
                add(guid, name, vui_launcher_pads[pad].instance_id, true);
            } else {
                // No pad holds the id: the -1 convention keeps id 0 for a real pad.
                add(guid, name, -1, false);
            }
        }
        if (m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0]) {
            int pad = listed_pad_with_guid(m->settings.pad_guid[p]);
            if (pad >= 0) add(m->settings.pad_guid[p], m->pad_name[p], vui_launcher_pads[pad].instance_id, true);
            else add(m->settings.pad_guid[p], m->pad_name[p], m->pad_instance[p], false);
        }
    }
    for (int i = 0; i < vui_launcher_pad_count && i < 8; ++i)
        add(vui_launcher_pads[i].guid, vui_launcher_pads[i].name, vui_launcher_pads[i].instance_id, true);
    for (int i = 0; i < n; ++i)
        if (!out[i].name[0] || std::strcmp(out[i].name, "Gamepad") == 0) vui_copy_text(out[i].name, 64, "Controller");
    return n;
}

void set_source_then_refresh(LauncherModel* m, int p, int source) {
    vui_set_player_input_source(m, p, source, 0, nullptr, nullptr);
    if (is_profile(m, "psx")) vui_bindings_refresh_all_labels(m);
}

}  // namespace

bool vui_draw_id_button(const char* text, const char* id, ImVec2 size, bool enabled) {
    const char* s = vui_ui_text(text);
    vui_probe(VUI_PROBE_BUTTON, s, nullptr, enabled);
    char label[160];
    std::snprintf(label, sizeof label, "%s###%s", s, id ? id : "b");
    if (!enabled) ImGui::BeginDisabled();
    bool clicked = ImGui::Button(label, size);
    if (!enabled) ImGui::EndDisabled();
    if (vui_ui_rect_probe) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        vui_ui_rect_probe(s, a.x, a.y, b.x, b.y, enabled);
    }
    return clicked && enabled;
}

void vui_probe_last_item(const char* label) {
    if (!vui_ui_rect_probe) return;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    vui_ui_rect_probe(label ? label : "", a.x, a.y, b.x, b.y, true);
}

bool vui_draw_selectable(const char* text, bool selected, bool enabled) {
    const char* s = vui_ui_text(text);
    vui_probe(VUI_PROBE_BUTTON, s, nullptr, enabled);
    bool clicked = ImGui::Selectable(s, selected, enabled ? 0 : ImGuiSelectableFlags_Disabled);
    if (vui_ui_rect_probe) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        vui_ui_rect_probe(s, a.x, a.y, b.x, b.y, enabled);
    }
    return clicked && enabled;
}

namespace {

// Whether another gamepad player holds the pad with this instance id.
bool pad_held_by_other(const LauncherModel* m, int p, int instance) {
    for (int q = 0; q < 8; ++q)
        if (q != p && m->settings.input_source[q] == 2 && m->pad_instance[q] == instance) return true;
    return false;
}

}  // namespace

int vui_player_listed_pad(const LauncherModel* m, int p) {
    if (!m || p < 0 || p > 7 || m->settings.input_source[p] != 2) return -1;
    int instance = m->pad_instance[p];
    int count = std::min(vui_launcher_pad_count, 8);
    if (instance >= 0)
        for (int i = 0; i < count; ++i)
            if (vui_launcher_pads[i].instance_id == instance) return i;
    // Two pads of one model share a GUID: one another player holds by id
    // is not this player's.
    const char* guid = m->settings.pad_guid[p];
    if (!guid[0]) return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(vui_launcher_pads[i].guid, guid) == 0 &&
            !pad_held_by_other(m, p, vui_launcher_pads[i].instance_id))
            return i;
    return -1;
}

bool vui_player_is_connected(const LauncherModel* m, int p) {
    if (!m || p < 0 || p > 7) return false;
    int source = m->settings.input_source[p];
    return source == 1 || (source == 2 && vui_player_listed_pad(m, p) >= 0);
}

void vui_refresh_player_pad(LauncherModel* m, int p) {
    int i = vui_player_listed_pad(m, p);
    if (i < 0 || !m->settings.pad_guid[p][0]) return;
    // SDL gives a replugged pad a new id, and a launcher run starts with
    // none recorded: take the id the pad with the player's GUID has now.
    int instance = vui_launcher_pads[i].instance_id;
    m->pad_instance[p] = instance;
    m->settings.pad_instance_plus1[p] = instance + 1;
}

int vui_deadzone_slider_max(int value) { return value > 50 ? 100 : 50; }

void vui_draw_input_source_list(LauncherModel* m, int p) {
    if (!m) return;
    p = vui_clamp_int(p, 0, 7);
    const LauncherSettings& s = m->settings;
    bool psx = is_profile(m, "psx");
    if (vui_draw_selectable("None", s.input_source[p] == 0)) set_source_then_refresh(m, p, 0);
    if (p == 0 && m->mouse_supported) {
        if (vui_draw_selectable("Keyboard + Mouse", s.input_source[0] == 1 && s.mouse_player))
            vui_set_keyboard_input_source(m, true);
        if (vui_draw_selectable("Keyboard", s.input_source[0] == 1 && !s.mouse_player))
            vui_set_keyboard_input_source(m, false);
    } else if (vui_draw_selectable("Keyboard", s.input_source[p] == 1)) {
        set_source_then_refresh(m, p, 1);
    }

    if (is_profile(m, "nes")) {
        int count = std::min(vui_launcher_pad_count, 8);
        for (int i = 0; i < count; ++i) {
            const LauncherPadInfo& pad = vui_launcher_pads[i];
            bool selected = false;
            if (s.input_source[p] == 2) {
                if (s.pad_instance_plus1[p] != 0) selected = s.pad_instance_plus1[p] == pad.instance_id + 1;
                else selected = s.pad_guid[p][0] && pad.guid[0] && std::strcmp(s.pad_guid[p], pad.guid) == 0;
            }
            ImGui::PushID(i);
            if (vui_draw_selectable(pad.name, selected))
                vui_set_player_input_source(m, p, 2, pad.instance_id, pad.name, pad.guid);
            ImGui::PopID();
        }
        if (count == 0) vui_draw_selectable("(no gamepad connected)", false, false);
        return;
    }

    SourceDevice list[32];
    int n = build_device_list(m, p, list, 32);
    for (int i = 0; i < n; ++i) {
        const SourceDevice& d = list[i];
        char text[96];
        if (d.connected) vui_copy_text(text, sizeof text, d.name);
        else std::snprintf(text, sizeof text, "%s %s", d.name, "(disconnected)");
        bool selected = s.input_source[p] == 2 && std::strcmp(s.pad_guid[p], d.guid) == 0;
        bool enabled = !vui_pad_used_by_other_player(m, p, d.guid);
        ImGui::PushID(i);
        bool clicked = vui_draw_selectable(text, selected, enabled);
        ImGui::PopID();
        if (!clicked) continue;
        vui_set_player_input_source(m, p, 2, d.instance, d.name, d.guid);
        if (psx) {
            vui_psx_load_pad_profile(m, p);
            vui_bindings_refresh_all_labels(m);
        } else if (is_profile(m, "n64")) {
            vui_bindings_refresh_all_labels(m);
        } else if (is_profile(m, "snes")) {
            vui_snes_load_pad_profile(m, p + 1);
            vui_bindings_refresh_all_labels(m);
        }
    }
    if (n == 0) vui_draw_selectable("(no gamepad connected)", false, false);
}

void vui_draw_pak_kind_combo(LauncherModel* m, int p, float width) {
    if (!m) return;
    ImGui::PushID("pak");
    int kind = vui_port_pak_kind(m, p);
    const AccessoryKind* row = vui_accessory_row(kind);
    ImGui::SetNextItemWidth(width);
    if (vui_begin_combo("##pakkind", vui_ui_text(row->name))) {
        if (vui_draw_selectable("None", kind == 0) && kind != 0) vui_toggle_port_pak(m, p);
        if (vui_draw_selectable("Transfer Pak", kind == 1) && kind != 1) vui_toggle_port_pak(m, p);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void vui_draw_controller_config_page(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    int p = vui_clamp_int(m->config_player, 0, 7);
    vui_refresh_player_pad(m, p);
    if (is_profile(m, "psx") && uses_gamepad(m, p) && !m->pad_name[p][0]) vui_psx_fill_pad_names(m);

    source_card(m, t, p);
    if (p < vui_pak_slot_count(m)) pak_card(m, t, p);
    if (m->mouse_supported && m->settings.input_source[p] == 1) mouse_card(m, t);
    if (p == 0 && m->motion_supported) motion_card(m, t, p);
    if (camera_feature_on(m)) camera_card(m, t);
    if (desc_of(m).binding_layout_flag) return;

    begin_card("cfg_binds");
    vui_draw_binding_tables(m, t);
    end_card(t);
    if (m->zapper_options) zapper_card(m, t);
    if (m->shortcut_count > 0 && m->shortcut_names) {
        begin_card("cfg_assist_binds");
        vui_draw_shortcut_binds_table(m, t);
        end_card(t);
    }
}

void vui_page_controller_config_draw(LauncherModel* m, const LauncherTheme* t) { vui_draw_controller_config_page(m, t); }
