#include "ui_probe.h"

#include "run.h"

VuiUiProbeFn vui_ui_probe = nullptr;
VuiUiRectFn vui_ui_rect_probe = nullptr;

void vui_probe(int kind, const char* text, const float* colour, bool enabled) {
    if (vui_ui_probe) vui_ui_probe(kind, text ? text : "", colour, enabled);
}

ImVec4 vui_colour(const float* c) { return c ? ImVec4(c[0], c[1], c[2], c[3]) : ImGui::GetStyleColorVec4(ImGuiCol_Text); }

void vui_draw_text(const float* colour, const char* text, float wrap) {
    const char* s = vui_ui_text(text);
    vui_probe(VUI_PROBE_TEXT, s, colour, true);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, vui_colour(colour));
    if (wrap != 0.0f) ImGui::PushTextWrapPos(wrap < 0.0f ? 0.0f : ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(s);
    if (wrap != 0.0f) ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
}

bool vui_draw_button(const char* label, ImVec2 size, bool enabled) {
    const char* s = vui_ui_text(label);
    vui_probe(VUI_PROBE_BUTTON, s, nullptr, enabled);
    if (!enabled) ImGui::BeginDisabled();
    bool clicked = ImGui::Button(s, size);
    if (!enabled) ImGui::EndDisabled();
    if (vui_ui_rect_probe) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        vui_ui_rect_probe(s, a.x, a.y, b.x, b.y, enabled);
    }
    return clicked && enabled;
}
