#include "file_browser.h"

#include <imgui.h>

#include <string>
#include <vector>

#include "launcher/core/picker_core.h"
#include "model.h"
#include "window.h"

bool vui_builtin_picker_is_open() {
    BuiltinPickerState* s = vui_builtin_picker_state();
    return s && s->open;
}
bool vui_builtin_picker_is_inline() {
    BuiltinPickerState* s = vui_builtin_picker_state();
    return s && s->inline_browser;
}
bool vui_desktop_picker_unavailable() { return vui_native_picker_failed() || !vui_picker_native_available(); }
bool vui_desktop_picker_failed() { return vui_native_picker_failed(); }

void vui_begin_builtin_content_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                                      const char* description) {
    if (!m) return;
    vui_begin_builtin_picker(&m->media,
                             vui_make_content_pick_request(&m->media, title, patterns, count, description, false));
}

void vui_draw_builtin_picker(LauncherModel* m, const LauncherTheme* t) {
    (void)m;
    BuiltinPickerState* s = vui_builtin_picker_state();
    if (!s || !s->open) return;
    ImGui::TextUnformatted(s->title);
    ImGui::SetNextItemWidth(-200);
    if (ImGui::InputText("##picker_folder", s->folder, sizeof s->folder, ImGuiInputTextFlags_EnterReturnsTrue))
        vui_builtin_picker_folder_entered();
    ImGui::SameLine();
    if (ImGui::Button("Up", ImVec2(80, 0))) vui_builtin_picker_up();
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(90, 0))) vui_builtin_picker_home();
    std::vector<PickerEntry> entries;
    vui_builtin_picker_list(&entries);
    ImGui::BeginChild("##picker_list", ImVec2(0, 320), ImGuiChildFlags_Border);
    const PickerEntry* clicked = nullptr;
    for (const PickerEntry& e : entries) {
        std::string label = e.is_dir ? e.name + "/" : e.name;
        bool sel = !e.is_dir && e.name == s->name;
        if (ImGui::Selectable(label.c_str(), sel)) clicked = &e;
    }
    ImGui::EndChild();
    if (clicked) vui_builtin_picker_click(*clicked);
    if (!s->description.empty()) ImGui::TextDisabled("%s", s->description.c_str());
    if (s->focus_name) {
        ImGui::SetKeyboardFocusHere();
        s->focus_name = 0;
    }
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##picker_name", s->name, sizeof s->name)) vui_builtin_picker_name_edited();
    if (s->status[0]) {
        ImVec4 warn = t ? ImVec4(t->warn[0], t->warn[1], t->warn[2], 1) : ImVec4(1, 0.7f, 0.2f, 1);
        ImGui::TextColored(warn, "%s", s->status);
    }
    if (ImGui::Button(vui_builtin_picker_main_label(), ImVec2(140, 0))) vui_builtin_picker_press_main();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) vui_builtin_picker_cancel();
}
