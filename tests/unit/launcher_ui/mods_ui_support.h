// Driving the mods page without a window: the shared fake provider, and
// simulated mouse and keyboard input over frames of the headless UI, with
// the rectangles the page reports for its controls.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exec/mods_hook.h"
#include "tests/support/fake_mods_hook.h"
#include "mods_page.h"
#include "ui_frame.h"
#include "ui_probe.h"

// The shared fake provider with the page's conveniences: every feature
// belongs to package "pack" (name "Pack", version 1.0), and `log()` keeps
// only the calls that change something, in the fake's own log format.
struct ScriptedMods {
    FakeModsHook fake;
    ModsHook& hook = fake.hook;

    std::vector<std::string> log() {
        static const std::set<std::string> actions = {"enable_feature", "set_feature_option", "set_package_option",
                                                      "enable_package", "select_version", "remove_package",
                                                      "set_file", "install_package"};
        std::vector<std::string> out;
        for (const std::string& line : fake.calls())
            if (actions.count(line.substr(0, line.find(' ')))) out.push_back(line);
        return out;
    }
    void clear_log() { fake.clear_calls(); }

    // Leaves only the package slots, as a host without features hands them.
    void packages_only() {
        for (const char* slot : {"feature_count", "feature_entry", "feature_option_entry", "feature_option_choice",
                                 "enable_feature", "set_feature_option"})
            fake.null_slot(slot);
    }
    ModFeatureEntry& add_feature(const char* id, const char* name, const char* group = "", int enabled = 0) {
        ModFeatureEntry f = FakeModsHook::feature("pack", id, name, group, enabled);
        std::snprintf(f.package_name, sizeof f.package_name, "%s", "Pack");
        std::snprintf(f.version, sizeof f.version, "%s", "1.0");
        fake.features.push_back(f);
        return fake.features.back();
    }
    ModPackageEntry& add_package(const char* id, const char* name, int enabled = 0) {
        ModPackageEntry p = FakeModsHook::package(id, name, enabled);
        std::snprintf(p.version, sizeof p.version, "%s", "1.0");
        fake.packages.push_back(p);
        return fake.packages.back();
    }
    static ModOptionEntry option(const char* id, const char* label, int kind, const char* value) {
        ModOptionEntry o = FakeModsHook::option(id, kind, value);
        std::snprintf(o.label, sizeof o.label, "%s", label);
        return o;
    }
};

inline std::map<std::string, ImRect>& probed_rects() {
    static std::map<std::string, ImRect> rects;
    return rects;
}

inline const LauncherTheme*& driver_theme() {
    static const LauncherTheme* theme = nullptr;
    return theme;
}
inline const LauncherTheme& ui_theme_of() { return *driver_theme(); }

// One UI context with input: frames draw `body`; clicks and typing go
// through the UI library's own input queue, one event per frame.
struct UiDriver {
    UiFrame ui;
    std::function<void()> body;
    explicit UiDriver(std::function<void()> b) : body(std::move(b)) {
        probed_rects().clear();
        vui_ui_rect_probe = [](const char* label, float x0, float y0, float x1, float y1, bool) {
            probed_rects()[label] = ImRect(x0, y0, x1, y1);
        };
        vui_mod_options_reset();
        driver_theme() = &ui.theme;
        ui.draw(body, 2);
    }
    ~UiDriver() { vui_ui_rect_probe = nullptr; }
    void frames(int n = 1) { ui.draw(body, n); }
    bool has_rect(const std::string& label) const { return probed_rects().count(label) != 0; }
    ImVec2 centre(const std::string& label) {
        auto it = probed_rects().find(label);
        EXPECT_NE(it, probed_rects().end()) << "no control " << label;
        return it == probed_rects().end() ? ImVec2(-100, -100) : it->second.GetCenter();
    }
    void click_at(ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(p.x, p.y);
        frames();
        io.AddMouseButtonEvent(0, true);
        frames();
        io.AddMouseButtonEvent(0, false);
        frames(2);
    }
    void click(const std::string& label) { click_at(centre(label)); }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frames(2);
    }
    void key(ImGuiKey k) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(k, true);
        frames();
        io.AddKeyEvent(k, false);
        frames();
    }
};

#include "descriptor.h"

// A launcher model of the generic NES profile with `hook` as its mods table.
inline LauncherModel* mods_model(const ModsHook* hook) {
    static ConsoleDescriptor d;
    static LauncherSettings s;
    static LauncherModel m;
    d = ConsoleDescriptor{};
    vui_fill_console_descriptor("nes", &d);
    s = LauncherSettings{};
    vui_model_init(&m, &s, &d, nullptr);
    m.mods = hook;
    m.page = VUI_PAGE_MODS;
    return &m;
}
