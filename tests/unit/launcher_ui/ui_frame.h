// One UI frame without a window: a Dear ImGui context with a built font
// atlas and no renderer, and the drawing helpers' observer recording what a
// drawer put on screen (texts with their colours, buttons with their state,
// popups that opened).
#pragma once
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "ui_probe.h"
#include "window.h"

struct ProbeItem {
    int kind;
    std::string text;
    const float* colour;
    bool enabled;
};

inline std::vector<ProbeItem>& probe_items() {
    static std::vector<ProbeItem> items;
    return items;
}

struct UiFrame {
    LauncherTheme theme{};
    UiFrame() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 768);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* px;
        int w, h;
        io.Fonts->AddFontDefault();
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        float colours[][4] = {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}, {0.5f, 0, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            theme.text[i] = colours[0][i];
            theme.text_muted[i] = colours[1][i];
            theme.ok[i] = colours[2][i];
            theme.warn[i] = colours[3][i];
            theme.accent[i] = colours[4][i];
        }
        theme.space_xs = 4;
        theme.space_m = 16;
        vui_ui_probe = [](int kind, const char* text, const float* colour, bool enabled) {
            probe_items().push_back({kind, text, colour, enabled});
        };
    }
    ~UiFrame() {
        vui_ui_probe = nullptr;
        ImGui::DestroyContext();
    }
    // Draws `frames` frames (popups settle on the second) and keeps the
    // record of the last one.
    void draw(const std::function<void()>& body, int frames = 2) {
        for (int i = 0; i < frames; ++i) {
            probe_items().clear();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
            ImGui::Render();
        }
    }
    const ProbeItem* find(const std::string& text, int kind = -1) const {
        for (const ProbeItem& p : probe_items())
            if (p.text == text && (kind < 0 || p.kind == kind)) return &p;
        return nullptr;
    }
    bool has(const std::string& text, int kind = -1) const { return find(text, kind) != nullptr; }
    bool any_contains(const std::string& part) const {
        for (const ProbeItem& p : probe_items())
            if (p.text.find(part) != std::string::npos) return true;
        return false;
    }
};
