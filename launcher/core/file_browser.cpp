#include "file_browser.h"

#include <imgui.h>

#include <string>
#include <vector>

#include "launcher/core/media_ops.h"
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
    FilePickRequest r = vui_make_content_pick_request(&m->media, title, patterns, count, description, false);
    MediaModel* media = &m->media;
    r.on_done = [media](const char* path) {
        if (path) vui_select_content_file(media, path);
    };
    vui_begin_builtin_picker(media, std::move(r));
}

void vui_draw_builtin_picker(LauncherModel* m, const LauncherTheme* t) {
    (void)m;
    BuiltinPickerState* s = vui_builtin_picker_state();
    if (!s || !s->open) return;
    ImVec4 accent = t ? ImVec4(t->accent[0], t->accent[1], t->accent[2], t->accent[3]) : ImVec4(0.9f, 0.2f, 0.2f, 1);
    ImVec4 muted = t ? ImVec4(t->text_muted[0], t->text_muted[1], t->text_muted[2], t->text_muted[3])
                     : ImVec4(0.6f, 0.6f, 0.6f, 1);
    ImVec4 warn = t ? ImVec4(t->warn[0], t->warn[1], t->warn[2], t->warn[3]) : ImVec4(1, 0.7f, 0.2f, 1);
    ImGui::TextColored(accent, "%s", s->title);
    ImGui::TextColored(muted, "%s", "Built-in browser (no desktop file-picker service required)");
    if (!s->description.empty()) ImGui::TextColored(muted, "Showing: %s", s->description.c_str());
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Folder");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    if (ImGui::InputText("##builtin_picker_directory", s->folder, sizeof s->folder,
                         ImGuiInputTextFlags_EnterReturnsTrue))
        vui_builtin_picker_folder_entered();
    if (ImGui::Button("Up", ImVec2(82, 30))) vui_builtin_picker_up();
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82, 30))) vui_builtin_picker_home();

    // Read again every frame: the folder may change under the browser, and
    // a listing is cheap next to a frame.
    std::vector<PickerEntry> entries;
    vui_builtin_picker_list(&entries);
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), ImGuiChildFlags_Border);
    const PickerEntry* clicked = nullptr;
    for (const PickerEntry& e : entries) {
        std::string label = (e.is_dir ? "[Folder] " + e.name : e.name) + "##" + e.path;
        bool sel = !e.is_dir && e.path == s->name;
        if (ImGui::Selectable(label.c_str(), sel, ImGuiSelectableFlags_AllowDoubleClick)) clicked = &e;
    }
    ImGui::EndChild();
    // Acted on after the loop: a folder click replaces the listing being drawn.
    if (clicked) vui_builtin_picker_click(*clicked);

    if (s->kind != 2) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(s->kind == 1 ? "Save as" : "File");
        ImGui::SameLine();
        if (s->focus_name) {
            ImGui::SetKeyboardFocusHere();
            s->focus_name = 0;
        }
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputText("##builtin_picker_selected", s->name, sizeof s->name)) vui_builtin_picker_name_edited();
    }
    if (s->status[0]) ImGui::TextColored(warn, "%s", s->status);
    ImGui::Dummy(ImVec2(0, 6));
    // Pressing either button may finish the request; the frame closes the
    // modal once the browser reports it is no longer open.
    if (ImGui::Button(vui_builtin_picker_main_label(), ImVec2(180, 34))) vui_builtin_picker_press_main();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(110, 34))) vui_builtin_picker_cancel();
}
