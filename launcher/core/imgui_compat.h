// What the launcher takes from a newer Dear ImGui than the 1.90.1 it builds
// against: the navigation-cursor colour name, a link colour with a text-link
// widget, an indeterminate progress bar and an always-visible nav cursor.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#ifndef IMGUI_HAS_NAV_CURSOR_COLOR
// Newer releases renamed the highlight of the keyboard/gamepad cursor.
constexpr ImGuiCol ImGuiCol_NavCursor = ImGuiCol_NavHighlight;
#endif

inline ImVec4& vui_compat_text_link_color_ref() {
    static ImVec4 c(0.604f, 0.361f, 1.0f, 1.0f);
    return c;
}
inline void vui_compat_set_text_link_color(const ImVec4& c) { vui_compat_text_link_color_ref() = c; }

// Text drawn in the link colour, underlined while hovered; true when clicked.
inline bool vui_compat_text_link(const char* label) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const char* end = ImGui::FindRenderedTextEnd(label);
    ImVec2 pos = w->DC.CursorPos;
    ImVec2 size = ImGui::CalcTextSize(label, end, false);
    ImGuiID id = w->GetID(label);
    ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id);
    ImU32 col = ImGui::GetColorU32(vui_compat_text_link_color_ref());
    if (hovered) w->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y), bb.Max, col);
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::RenderText(bb.Min, label, end);
    ImGui::PopStyleColor();
    return pressed;
}

// A bar with a moving segment, for work whose length is unknown.
inline void vui_compat_progress_bar_indeterminate(const ImVec2& size_arg) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    const ImGuiStyle& st = ImGui::GetStyle();
    ImVec2 pos = w->DC.CursorPos;
    ImVec2 size = ImGui::CalcItemSize(size_arg, ImGui::CalcItemWidth(), ImGui::GetFontSize() + st.FramePadding.y * 2);
    ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, st.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, st.FrameRounding);
    float t = float(ImGui::GetTime());
    float phase = t * 0.8f - float(int(t * 0.8f));
    float seg = 0.3f;
    float a = ImMax(0.0f, phase * (1.0f + seg) - seg), b = ImMin(1.0f, phase * (1.0f + seg));
    ImGui::RenderRectFilledRangeH(w->DrawList, bb, ImGui::GetColorU32(ImGuiCol_PlotHistogram), a, b,
                                  st.FrameRounding);
}

// Keeps the keyboard/gamepad cursor drawn even after mouse use; call once a frame.
inline void vui_compat_keep_nav_cursor_visible() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g) g->NavDisableHighlight = false;
}
