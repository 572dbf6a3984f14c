// A headless UI that reads a page's labels through the text hook, knows
// where its buttons, items and probed controls landed, and clicks, types
// and presses keys the way a player would: pointer moved, button pressed
// and released over later frames.
#pragma once
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "run.h"
#include "ui_probe.h"
#include "window.h"

struct UiRect {
    std::string label;
    float x0, y0, x1, y1;
    bool enabled;
};

struct UiSeen {
    std::string text;
    const float* colour;
};

inline std::vector<std::string>& ui_texts() {
    static std::vector<std::string> v;
    return v;
}
inline std::vector<UiRect>& ui_rects() {
    static std::vector<UiRect> v;
    return v;
}
inline std::vector<UiSeen>& ui_probed() {
    static std::vector<UiSeen> v;
    return v;
}

class ClickUi {
 public:
    LauncherTheme theme;
    std::function<void()> body;

    explicit ClickUi(float width = 1200, float height = 1400) : width_(width), height_(height) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        io.DisplaySize = ImVec2(4000, 3000);
        io.DeltaTime = 1.0f / 60.0f;
        vui_launcher_theme_default(&theme);
        vui_set_current_theme(&theme);
        vui_set_ui_text_observer([](const char* s) { ui_texts().push_back(s); });
        vui_ui_rect_probe = [](const char* s, float x0, float y0, float x1, float y1, bool en) {
            ui_rects().push_back({s, x0, y0, x1, y1, en});
        };
        vui_ui_probe = [](int, const char* s, const float* c, bool) { ui_probed().push_back({s, c}); };
        // The window's content starts one padding in; find out by how much.
        frame();
        pad_ = width_ - avail_;
    }
    ~ClickUi() {
        vui_ui_probe = nullptr;
        vui_ui_rect_probe = nullptr;
        vui_set_ui_text_observer(nullptr);
        vui_set_current_theme(nullptr);
        ImGui::DestroyContext();
    }
    // Makes the window's content region exactly `w` wide from the next frame.
    void content_width(float w) { width_ = w + pad_; }

    void frame() {
        ui_texts().clear();
        ui_rects().clear();
        ui_probed().clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width_, height_));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        avail_ = ImGui::GetContentRegionAvail().x;
        if (body) body();
        ImGui::End();
        ImGui::Render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    const UiRect* rect(const std::string& label, int nth = 0) const {
        for (const UiRect& r : ui_rects())
            if (r.label == label && nth-- == 0) return &r;
        return nullptr;
    }
    bool seen(const std::string& text) const {
        return std::find(ui_texts().begin(), ui_texts().end(), text) != ui_texts().end();
    }
    int count(const std::string& text) const {
        return int(std::count(ui_texts().begin(), ui_texts().end(), text));
    }
    bool seen_containing(const std::string& part) const {
        for (const std::string& s : ui_texts())
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    // The theme colour a probed text or button was drawn with (null: none).
    const float* colour_of(const std::string& text) const {
        for (const UiSeen& s : ui_probed())
            if (s.text == text && s.colour) return s.colour;
        return nullptr;
    }
    // Distinct left edges of the probed items with this label.
    int columns_of(const std::string& label) const {
        std::set<int> xs;
        for (const UiRect& r : ui_rects())
            if (r.label == label) xs.insert(int(r.x0));
        return int(xs.size());
    }
    // Distinct left edges of all probed items but the named ones.
    int columns_except(const std::set<std::string>& skip) const {
        std::set<int> xs;
        for (const UiRect& r : ui_rects())
            if (!skip.count(r.label)) xs.insert(int(r.x0));
        return int(xs.size());
    }

    void hover(const std::string& label, int nth = 0) {
        const UiRect* r = rect(label, nth);
        if (!r) return;
        ImGui::GetIO().AddMousePosEvent((r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2);
        frame();
    }
    // Clicks the centre of the item `label` draws; false when it draws none.
    bool click(const std::string& label, int nth = 0, int button = 0, bool ctrl = false) {
        frame();  // cards that size themselves settle in the frame after they first appear
        const UiRect* r = rect(label, nth);
        if (!r) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent((r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2);
        frame();
        if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddMouseButtonEvent(button, true);
        frame();
        io.AddMouseButtonEvent(button, false);
        if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
        frame();
        frame();  // what the click changed, as the next frame shows it
        return true;
    }
    void key(ImGuiKey k) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(k, true);
        frame();
        io.AddKeyEvent(k, false);
        frame();
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }

 private:
    float width_, height_;
    float pad_ = 0, avail_ = 0;
};
