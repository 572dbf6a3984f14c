// Driving the mods page without a window: a scripted ModsHook whose answers
// are plain vectors and whose calls land in a log, and simulated mouse and
// keyboard input over frames of the headless UI, with the rectangles the
// page reports for its controls.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exec/mods_hook.h"
#include "mods_page.h"
#include "ui_frame.h"
#include "ui_probe.h"

struct ScriptedMods {
    std::vector<ModFeatureEntry> features;
    std::vector<ModPackageEntry> packages;
    // options by owner id (package id, or package id + "/" + feature id)
    std::map<std::string, std::vector<ModOptionEntry>> options;
    std::map<std::string, std::vector<ModOptionChoice>> choices;  // by option id
    std::map<std::string, std::vector<ModFileEntry>> files;       // by feature id
    std::map<std::string, std::vector<ModMessage>> messages;      // by feature id
    std::vector<ModVersionEntry> versions;
    std::vector<ModMessage> failures;
    std::vector<std::string> log;
    std::string error = "hook says no";
    int fail_enable_call = -1;  // 1-based number of the enable_feature call that fails
    int enable_calls = 0;
    bool setter_ok = true;
    ModsHook hook{};

    static ScriptedMods* of(void* u) { return static_cast<ScriptedMods*>(u); }

    ScriptedMods() {
        hook.user = this;
        hook.package_count = [](void* u) { return int(of(u)->packages.size()); };
        hook.package_entry = [](void* u, int i, ModPackageEntry* out) {
            if (i < 0 || i >= int(of(u)->packages.size())) return 0;
            *out = of(u)->packages[size_t(i)];
            return 1;
        };
        hook.package_option_entry = [](void* u, const char* pkg, int i, ModOptionEntry* out) {
            auto& v = of(u)->options[pkg];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.package_option_choice = [](void* u, const char*, ModOptionEntry* o, int i, ModOptionChoice* out) {
            auto& v = of(u)->choices[o->id];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.version_count = [](void* u, const char*) { return int(of(u)->versions.size()); };
        hook.version_entry = [](void* u, const char*, int i, ModVersionEntry* out) {
            if (i < 0 || i >= int(of(u)->versions.size())) return 0;
            *out = of(u)->versions[size_t(i)];
            return 1;
        };
        hook.remove_package = [](void* u, const char* pkg, const char* version) {
            of(u)->log.push_back(std::string("remove ") + pkg + " " + version);
            return 1;
        };
        hook.enable_package = [](void* u, const char* pkg, int on) {
            of(u)->log.push_back(std::string("enable_package ") + pkg + " " + std::to_string(on));
            return 1;
        };
        hook.select_version = [](void* u, const char* pkg, ModVersionEntry* v) {
            of(u)->log.push_back(std::string("select_version ") + pkg + " " + v->text);
            return 1;
        };
        hook.set_package_option = [](void* u, const char* pkg, ModOptionEntry* o, const char* value) {
            of(u)->log.push_back(std::string("set_package_option ") + pkg + " " + o->id + " " + value);
            return of(u)->setter_ok ? 1 : 0;
        };
        hook.last_error = [](void* u) { return of(u)->error.c_str(); };
        hook.feature_count = [](void* u) { return int(of(u)->features.size()); };
        hook.feature_entry = [](void* u, int i, ModFeatureEntry* out) {
            if (i < 0 || i >= int(of(u)->features.size())) return 0;
            *out = of(u)->features[size_t(i)];
            return 1;
        };
        hook.feature_option_entry = [](void* u, const char* pkg, const char* feat, int i, ModOptionEntry* out) {
            auto& v = of(u)->options[std::string(pkg) + "/" + feat];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.feature_option_choice = [](void* u, const char*, const char*, ModOptionEntry* o, int i,
                                        ModOptionChoice* out) {
            auto& v = of(u)->choices[o->id];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.enable_feature = [](void* u, const char*, const char* feat, int on) {
            ScriptedMods* s = of(u);
            ++s->enable_calls;
            s->log.push_back(std::string(on ? "on " : "off ") + feat);
            if (s->enable_calls == s->fail_enable_call) return 0;
            for (ModFeatureEntry& f : s->features)
                if (std::strcmp(f.id, feat) == 0) f.enabled = on;
            return 1;
        };
        hook.set_feature_option = [](void* u, const char*, const char* feat, ModOptionEntry* o, const char* value) {
            of(u)->log.push_back(std::string("set_feature_option ") + feat + " " + o->id + " " + value);
            return of(u)->setter_ok ? 1 : 0;
        };
        hook.message_count = [](void* u, const char*, const char* feat) { return int(of(u)->messages[feat].size()); };
        hook.message_entry = [](void* u, const char*, const char* feat, int i, ModMessage* out) {
            auto& v = of(u)->messages[feat];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.file_count = [](void* u, const char*, const char* feat) { return int(of(u)->files[feat].size()); };
        hook.file_entry = [](void* u, const char*, const char* feat, int i, ModFileEntry* out) {
            auto& v = of(u)->files[feat];
            if (i < 0 || i >= int(v.size())) return 0;
            *out = v[size_t(i)];
            return 1;
        };
        hook.set_file = [](void* u, const char*, const char* feat, const char* id, const char* path) {
            of(u)->log.push_back(std::string("set_file ") + feat + " " + id + " " + path);
            return 1;
        };
        hook.failure_count = [](void* u) { return int(of(u)->failures.size()); };
        hook.failure_entry = [](void* u, int i, ModMessage* out) {
            if (i < 0 || i >= int(of(u)->failures.size())) return 0;
            *out = of(u)->failures[size_t(i)];
            return 1;
        };
    }

    // Leaves only the package slots, as a host without features hands them.
    void packages_only() {
        hook.feature_count = nullptr;
        hook.feature_entry = nullptr;
        hook.feature_option_entry = nullptr;
        hook.feature_option_choice = nullptr;
        hook.enable_feature = nullptr;
        hook.set_feature_option = nullptr;
    }

    ModFeatureEntry& add_feature(const char* id, const char* name, const char* group = "", int enabled = 0) {
        ModFeatureEntry f{};
        std::snprintf(f.id, sizeof f.id, "%s", id);
        std::snprintf(f.package_id, sizeof f.package_id, "%s", "pack");
        std::snprintf(f.package_name, sizeof f.package_name, "%s", "Pack");
        std::snprintf(f.version, sizeof f.version, "%s", "1.0");
        std::snprintf(f.name, sizeof f.name, "%s", name);
        std::snprintf(f.group, sizeof f.group, "%s", group);
        f.enabled = enabled;
        features.push_back(f);
        return features.back();
    }
    ModPackageEntry& add_package(const char* id, const char* name, int enabled = 0) {
        ModPackageEntry p{};
        std::snprintf(p.id, sizeof p.id, "%s", id);
        std::snprintf(p.name, sizeof p.name, "%s", name);
        std::snprintf(p.version, sizeof p.version, "%s", "1.0");
        p.enabled = enabled;
        packages.push_back(p);
        return packages.back();
    }
    static ModOptionEntry option(const char* id, const char* label, int kind, const char* value) {
        ModOptionEntry o{};
        std::snprintf(o.id, sizeof o.id, "%s", id);
        std::snprintf(o.label, sizeof o.label, "%s", label);
        std::snprintf(o.value, sizeof o.value, "%s", value);
        o.kind = kind;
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
