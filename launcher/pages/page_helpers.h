// Helpers every settings and controller page shares: a theme colour as a UI
// colour, the descriptor behind a model, the console profile test and the
// hover tooltip with the normal delay.
#pragma once
#include <imgui.h>

#include <cstring>

#include "model.h"
#include "run.h"

namespace vui_pages {

inline ImVec4 v4(const float* c, float a = 1.0f) { return ImVec4(c[0], c[1], c[2], c[3] * a); }

// A model without a descriptor reads as one with every switch off.
inline const ConsoleDescriptor& desc_of(const LauncherModel* m) {
    static const ConsoleDescriptor none{};
    return (m && m->desc) ? *m->desc : none;
}

inline bool is_profile(const LauncherModel* m, const char* key) {
    return m && m->profile && m->profile->key && std::strcmp(m->profile->key, key) == 0;
}

// Tooltips use the normal hover delay; those of disabled controls count
// disabled items too.
inline void tip(const char* text, bool when_disabled = false) {
    ImGuiHoveredFlags f = ImGuiHoveredFlags_DelayNormal;
    if (when_disabled) f |= ImGuiHoveredFlags_AllowWhenDisabled;
    if (ImGui::IsItemHovered(f)) ImGui::SetTooltip("%s", vui_ui_text(text));
}

}  // namespace vui_pages
