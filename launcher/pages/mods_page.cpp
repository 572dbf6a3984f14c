// Page 4: load failures, the features view (grouped, searchable, with a
// detail pane of files, validation messages and options) and the installed
// packages view (install, enable, version rollback, removal, options), drawn
// each frame from the hook's current answers. Only the selection, the search
// text and the view choice persist across frames.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "mod_values.h"
#include "launcher/core/mods_catalogue.h"
#include "launcher/core/mods_job.h"
#include "mods_internal.h"
#include "mods_page.h"
#include "pages.h"
#include "run.h"
#include "ui_probe.h"
#include "widgets.h"

namespace {

const char* const kGenericFailure = "The mod operation failed.";
const char* const kExperimentalNote =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
const char* const kDeveloperNote =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are seeing "
    "it because this is a local build.";

// Action slots of the game side: a slot that throws counts as a failure.
template <class F>
bool slot_ok(F&& call) {
    try {
        return call() != 0;
    } catch (...) {
        return false;
    }
}

bool read_feature(const ModsHook* h, int index, ModFeatureEntry* f) { return vui_mod_read_feature(h, index, f); }
bool read_package(const ModsHook* h, int index, ModPackageEntry* p) { return vui_mod_read_package(h, index, p); }
int feature_count(const ModsHook* h) { return vui_mod_read_feature_count(h); }
int package_count(const ModsHook* h) { return vui_mod_read_package_count(h); }

void set_status(LauncherModel* m, const char* text) { vui_copy_text(m->status_line, sizeof m->status_line, text); }

void tooltip(const char* text) {
    if (text && *text && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", vui_ui_text(text));
}

void probe_label(int kind, const char* text) { vui_probe(kind, text, nullptr, true); }

std::string extension_of(const ModsHook* h) {
    return (h->package_extension && *h->package_extension) ? h->package_extension : ".danmod";
}

void install_button(LauncherModel* m) {
    const ModsHook* h = m->mods;
    std::string ext = extension_of(h);
    std::string label = "Install " + ext;
    if (!vui_draw_button(label.c_str(), ImVec2(0, 0))) return;
    const char* type = (h->package_type_name && *h->package_type_name) ? h->package_type_name
                                                                          : "Dannoch mod package (.danmod)";
    vui_request_open_file(&m->media, "Install Mod Package", {"*" + ext}, type, [m](const char* path) {
        if (!path) return;
        const ModsHook* hook = m->mods;
        if (hook && hook->install_package && slot_ok([&] { return hook->install_package(hook->user, path); }))
            set_status(m, "Package installed. Changes apply when you press PLAY.");
        else
            vui_show_mod_error(m);
    });
}

void search_field(LauncherModel* m, const char* hint) {
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", vui_ui_text(hint), m->mod_search, sizeof m->mod_search);
    mods_probe_rect("##mod_search");
}

void status_line(LauncherModel* m, const LauncherTheme* t) {
    if (m->status_line[0]) vui_draw_text(t->warn, m->status_line, -1);
}

void maturity_badge(const ModFeatureEntry& f, const LauncherTheme* t) {
    if (f.maturity != 1 && f.maturity != 2) return;
    ImGui::SameLine();
    bool exp = f.maturity == 1;
    vui_draw_text(exp ? t->warn : t->heading, exp ? "EXP" : "DEV");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\n%s", exp ? "EXPERIMENTAL" : "DEVELOPER", exp ? kExperimentalNote : kDeveloperNote);
}

void source_line(const char* label, const char* url, const LauncherTheme* t) {
    if (!url[0]) return;
    vui_draw_text(t->text_muted, "Source: ");
    ImGui::SameLine(0, 0);
    vui_draw_mod_link(label[0] ? label : "Project page", url, t);
}

void toggle_feature(LauncherModel* m, const ModFeatureEntry& f, bool on) {
    const ModsHook* h = m->mods;
    if (!slot_ok([&] { return h->enable_feature(h->user, f.package_id, f.id, on ? 1 : 0); })) {
        vui_show_mod_error(m);
    } else if (on) {
        vui_mod_prompt_required_files(m, f.package_id, f.id, 0);
    }
    mods_bios_recheck(m);
}

void open_folder(LauncherModel* m, const ModFileEntry& file) {
    std::string url, error;
    if (!vui_validate_folder_choice(file.path, &url, &error)) {
        set_status(m, error.c_str());
        return;
    }
    char why[256];
    if (vui_open_url(url.c_str(), why, sizeof why))
        std::snprintf(m->status_line, sizeof m->status_line, "%s opened.", file.label);
    else
        set_status(m, why[0] ? why : "The system folder opener failed.");
}

void draw_files(LauncherModel* m, const LauncherTheme* t, const ModFeatureEntry& f) {
    const ModsHook* h = m->mods;
    if (!h->file_count || !h->file_entry || !h->set_file) return;
    int n = vui_mod_read_file_count(h, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    vui_draw_text(t->accent, "Files");
    for (int i = 0; i < n; ++i) {
        ModFileEntry file;
        if (!vui_mod_read_file(h, f.package_id, f.id, i, &file)) continue;
        ImGui::PushID(file.id);
        std::string head = file.required ? std::string(file.label) : std::string(file.label) + " (optional)";
        vui_draw_text(nullptr, head.c_str());
        if (file.help[0]) vui_draw_text(t->text_muted, file.help, -1);
        const char* status = file.status[0] ? file.status : "Not selected";
        const float* colour = file.satisfied ? t->heading : ((file.required || file.path[0]) ? t->warn : t->text_muted);
        vui_draw_text(colour, status);
        bool has_path = file.path[0] != 0;
        if (has_path) {
            vui_draw_text(t->text_muted, vui_path_file_name(file.path));
            tooltip(file.path);
        }
        bool folder = vui_mod_file_is_folder(file);
        const char* pick = folder ? (has_path ? "Change folder" : "Select folder") : (has_path ? "Change file" : "Select file");
        if (vui_draw_button(pick, ImVec2(0, 0))) vui_mod_pick_resource(m, f.package_id, f.id, file, nullptr);
        if (!file.required && has_path) {
            ImGui::SameLine();
            if (vui_draw_button("Clear selection", ImVec2(0, 0))) {
                if (slot_ok([&] { return h->set_file(h->user, f.package_id, f.id, file.id, ""); }))
                    std::snprintf(m->status_line, sizeof m->status_line, "%s selection cleared. Changes apply on PLAY.",
                                  file.label);
                else
                    vui_show_mod_error(m);
            }
        }
        if (folder && has_path) {
            ImGui::SameLine();
            if (vui_draw_button("Open folder", ImVec2(0, 0))) open_folder(m, file);
        }
        ImGui::Spacing();
        ImGui::PopID();
    }
}

void draw_feature_detail(LauncherModel* m, const LauncherTheme* t, const ModFeatureEntry& f) {
    const ModsHook* h = m->mods;
    vui_draw_text(t->heading, f.name);
    if (f.maturity == 1 || f.maturity == 2) {
        ImGui::SameLine();
        vui_draw_text(f.maturity == 1 ? t->warn : t->heading, f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER");
    }
    if (f.group[0]) {
        ImGui::SameLine();
        vui_draw_text(t->text_muted, f.group);
    }
    char from[400];
    std::snprintf(from, sizeof from, "%s %s%s%s", "From", f.package_name[0] ? f.package_name : f.package_id,
                  f.version[0] ? " " : "", f.version);
    vui_draw_text(t->text_muted, from);
    if (f.author[0]) vui_draw_mod_author_line(f.author, f.links, f.link_count, t);
    source_line(f.source_label, f.source_url, t);
    if (f.maturity == 1 || f.maturity == 2) {
        vui_draw_text(f.maturity == 1 ? t->warn : t->heading, f.maturity == 1 ? kExperimentalNote : kDeveloperNote, -1);
        ImGui::Spacing();
    }
    if (f.description[0]) vui_draw_text(nullptr, f.description, -1);
    ImGui::Spacing();
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        vui_draw_text(t->accent, "3D camera controls");
        vui_draw_text(nullptr,
                      f.enabled ? "This mod adds live camera input. Review the current right-stick and keyboard "
                                  "bindings before playing."
                                : "Enable this feature to expose its camera bindings on the Controller page.",
                      -1);
        if (f.enabled && vui_draw_button("Review Camera Bindings", ImVec2(0, 0))) vui_open_controller_config(m, 0);
        ImGui::Spacing();
    }
    draw_files(m, t, f);
    vui_draw_mod_validation_text(m, t, &f);
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        std::string previous_group;
        for (int i = 0; i < f.option_count; ++i) {
            ModOptionEntry o;
            if (!vui_mod_read_feature_option(h, f.package_id, f.id, i, &o)) continue;
            if (previous_group != o.group) {
                ImGui::Spacing();
                vui_draw_text(t->accent, o.group[0] ? o.group : "Configuration");
                ImGui::Separator();
            }
            previous_group = o.group;
            vui_draw_mod_choice_option(m, &f, &o);
        }
    }
}

struct Listed {
    int index;
    ModFeatureEntry entry;
};

}  // namespace

void mods_report_error(LauncherModel* m) { vui_show_mod_error(m); }

void mods_bios_recheck(LauncherModel* m) {
    if (m && m->bios_used && (m->bios_check || m->bios_check_simple)) vui_verify_bios(&m->media);
}

void mods_probe_rect(const char* label) {
    if (!vui_ui_rect_probe) return;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    vui_ui_rect_probe(label, a.x, a.y, b.x, b.y, !(GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled));
}

bool vui_mod_feature_mode(const ModsHook* h) {
    return h && h->feature_count && h->feature_entry && h->feature_option_entry && h->enable_feature &&
           h->set_feature_option;
}

bool vui_mod_feature_hidden(const ModsHook* h, const ModFeatureEntry* f) {
    return h && f && f->developer_only && h->hide_developer_features;
}

bool vui_mod_feature_visible(const ModsHook* h, const ModFeatureEntry* f) {
    if (!f) return false;
    if (!f->developer_only) return true;
    if (h && h->hide_developer_features) return false;
    return f->enabled != 0;
}

bool vui_mod_package_visible(const ModsHook* h, const ModPackageEntry* p) {
    if (!h || !h->feature_count || !h->feature_entry || !h->hide_developer_features || !p) return true;
    int n = feature_count(h);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        ModFeatureEntry f;
        if (!read_feature(h, i, &f) || std::strcmp(f.package_id, p->id) != 0) continue;
        if (!f.developer_only) return true;
        any = true;
    }
    return !any;
}

bool vui_open_url(const char* url, char* error, size_t error_size) {
    if (error && error_size) error[0] = 0;
    if (!url || !*url) return false;
    if (SDL_OpenURL(url) == 0) return true;
    if (error && error_size) vui_copy_text(error, error_size, SDL_GetError());
    return false;
}

void vui_draw_mod_link(const char* label, const char* url, const LauncherTheme* t) {
    const char* shown = vui_ui_text(label);
    bool openable = vui_mod_link_openable(url);
    if (!openable) {
        // A target of any other kind is never handed to the desktop opener.
        vui_draw_text(t ? t->text_muted : nullptr, shown);
        mods_probe_rect((std::string("text ") + label).c_str());
        tooltip(url);
        return;
    }
    probe_label(VUI_PROBE_BUTTON, shown);
    ImGui::PushStyleColor(ImGuiCol_Text, vui_colour(t ? t->accent : nullptr));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    mods_probe_rect((std::string("link ") + label).c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(ImGuiCol_Text));
        ImGui::SetTooltip("%s", url);
    }
    if (ImGui::IsItemClicked()) {
        char why[256];
        vui_open_url(url, why, sizeof why);  // a desktop without an opener shows nothing
    }
}

void vui_draw_mod_author_line(const char* author, const ModAuthorLink* links, int link_count, const LauncherTheme* t) {
    if (!author || !*author) return;
    vui_draw_text(t->text_muted, "by: ");
    std::vector<ModAuthorSegment> parts;
    vui_mod_author_segments(author, links, link_count, &parts);
    for (const ModAuthorSegment& s : parts) {
        ImGui::SameLine(0, 0);
        std::string piece(author + s.start, size_t(s.length));
        if (s.link < 0) {
            vui_draw_text(t->text_muted, piece.c_str());
        } else {
            ImGui::PushID(s.start);
            vui_draw_mod_link(piece.c_str(), links[s.link].url, t);
            ImGui::PopID();
        }
    }
}

void vui_draw_mod_validation_text(LauncherModel* m, const LauncherTheme* t, const ModFeatureEntry* f) {
    if (!m || !m->mods || !t || !f) return;
    const ModsHook* h = m->mods;
    if (f->notice[0]) {
        ImGui::Spacing();
        vui_draw_text(f->notice_is_warning ? t->warn : t->text_muted, f->notice, -1);
    }
    int n = vui_mod_read_message_count(h, f->package_id, f->id);
    if (n <= 0) return;
    ImGui::Spacing();
    vui_draw_text(t->accent, "Validation");
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        ModMessage msg;
        if (!vui_mod_read_message(h, f->package_id, f->id, i, &msg)) continue;
        ImGui::PushID(i);
        vui_draw_text(msg.severity == 2 ? t->warn : t->text_muted, msg.text, -1);
        if (msg.resource[0]) {
            std::string line = std::string("Resource: ") + msg.resource;
            vui_draw_text(t->text_muted, line.c_str(), -1);
        }
        if (msg.other_feature[0]) {
            std::string line = std::string("Also involved: ") + msg.other_package +
                               (msg.other_package[0] ? " / " : "") + msg.other_feature;
            vui_draw_text(t->text_muted, line.c_str(), -1);
        }
        ImGui::PopID();
    }
}

bool vui_disable_all_mod_features(LauncherModel* m) {
    if (!m || !m->mods) return false;
    const ModsHook* h = m->mods;
    if (!h->feature_count || !h->feature_entry || !h->enable_feature) return false;
    int n = feature_count(h);
    std::vector<ModFeatureEntry> snapshot(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        if (!read_feature(h, i, &snapshot[size_t(i)])) {
            vui_show_mod_error(m);
            return false;
        }
    }
    std::vector<int> switched;
    for (int i = 0; i < n; ++i) {
        const ModFeatureEntry& f = snapshot[size_t(i)];
        if (vui_mod_feature_hidden(h, &f) || !f.enabled) continue;
        if (!slot_ok([&] { return h->enable_feature(h->user, f.package_id, f.id, 0); })) {
            std::string kept = vui_mod_last_error(h);
            for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
                const ModFeatureEntry& back = snapshot[size_t(*it)];
                slot_ok([&] { return h->enable_feature(h->user, back.package_id, back.id, back.enabled ? 1 : 0); });
            }
            if (kept.empty()) kept = vui_mod_last_error(h);
            set_status(m, kept.empty() ? kGenericFailure : kept.c_str());
            return false;
        }
        switched.push_back(i);
    }
    mods_bios_recheck(m);
    set_status(m, "All mod features disabled. Changes apply on PLAY.");
    return true;
}

void vui_draw_mod_features_view(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !vui_mod_feature_mode(m->mods)) return;
    const ModsHook* h = m->mods;
    install_button(m);
    ImGui::SameLine();
    if (vui_draw_button("Disable all", ImVec2(0, 0))) vui_disable_all_mod_features(m);
    tooltip("Disable every installed mod feature");
    ImGui::SameLine();
    search_field(m, "Search features, groups, packages...");
    status_line(m, t);
    ImGui::Spacing();

    int count = feature_count(h);
    if (count == 0) m->mod_feature_index = 0;
    else if (m->mod_feature_index >= count) m->mod_feature_index = count - 1;
    if (m->mod_feature_index < 0) m->mod_feature_index = 0;

    std::vector<Listed> listed;
    int first_visible = -1, visible = 0;
    bool selected_visible = false;
    for (int i = 0; i < count; ++i) {
        Listed row{i, {}};
        if (!read_feature(h, i, &row.entry) || !vui_mod_feature_visible(h, &row.entry)) continue;
        if (first_visible < 0) first_visible = i;
        ++visible;
        if (i == m->mod_feature_index) selected_visible = true;
        if (vui_mod_matches_search(m->mod_search, row.entry)) listed.push_back(std::move(row));
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return vui_mod_feature_order(a.entry, b.entry); });
    if (!selected_visible && visible > 0) m->mod_feature_index = listed.empty() ? first_visible : listed[0].index;

    ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), ImGuiChildFlags_Border);
    bool section_open = true;
    for (size_t k = 0; k < listed.size(); ++k) {
        const ModFeatureEntry& f = listed[k].entry;
        if (k == 0 || std::strcmp(listed[k - 1].entry.group, f.group) != 0) {
            if (k > 0) ImGui::PopID();
            ImGui::PushID(f.group[0] ? f.group : "##general");
            if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
            const char* heading = f.group[0] ? f.group : "General";
            probe_label(VUI_PROBE_TEXT, heading);
            section_open = ImGui::CollapsingHeader(vui_ui_text(heading), ImGuiTreeNodeFlags_DefaultOpen);
            mods_probe_rect((std::string("group ") + heading).c_str());
        }
        if (!section_open) continue;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##enabled", &on)) toggle_feature(m, f, on);
        mods_probe_rect((std::string("enabled ") + f.package_id + "/" + f.id).c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", f.enabled ? "Disable" : "Enable", f.name);
        if (f.notice_is_warning) {
            ImGui::SameLine();
            vui_draw_text(t->warn, "!");
            tooltip(f.notice);
        }
        maturity_badge(f, t);
        ImGui::SameLine();
        char row[400];
        std::snprintf(row, sizeof row, "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
                      f.version[0] ? "  " : "", f.version);
        probe_label(VUI_PROBE_TEXT, row);
        if (ImGui::Selectable(vui_ui_text(row), listed[k].index == m->mod_feature_index, 0, ImVec2(0, 44)))
            m->mod_feature_index = listed[k].index;
        mods_probe_rect((std::string("row ") + f.package_id + "/" + f.id).c_str());
        ImGui::PopID();
        ImGui::PopID();
    }
    if (!listed.empty()) ImGui::PopID();
    if (listed.empty()) vui_draw_text(t->text_muted, visible > 0 ? "No matching features." : "No mod features installed.");
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), ImGuiChildFlags_Border);
    ModFeatureEntry sel;
    if (visible == 0 || !read_feature(h, m->mod_feature_index, &sel) || !vui_mod_feature_visible(h, &sel))
        vui_draw_text(t->text_muted, "Install or select a feature to configure it.");
    else
        draw_feature_detail(m, t, sel);
    ImGui::EndChild();
}

void vui_draw_mod_packages_view(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || !m->mods) return;
    const ModsHook* h = m->mods;
    if (!h->package_count || !h->package_entry) return;
    bool feature_mode = vui_mod_feature_mode(h);
    install_button(m);
    ImGui::SameLine();
    search_field(m, "Search mods and options...");
    if (m->status_line[0]) {
        ImGui::SameLine();
        vui_draw_text(t->warn, m->status_line);
    }
    ImGui::Spacing();

    int count = package_count(h);
    ImGui::BeginChild("##mod_list", ImVec2(300, 0), ImGuiChildFlags_Border);
    int first_visible = -1, drawn = 0;
    bool selected_visible = false;
    for (int j = 0; j < count; ++j) {
        ModPackageEntry p;
        if (!read_package(h, j, &p) || !vui_mod_package_visible(h, &p)) continue;
        if (first_visible < 0) first_visible = j;
        if (j == m->mod_package_index) selected_visible = true;
        if (!vui_mod_package_matches_search(m->mod_search, p)) continue;
        ImGui::PushID(j);
        char row[400];
        if (feature_mode) std::snprintf(row, sizeof row, "%s\n%s", p.name, p.version);
        else std::snprintf(row, sizeof row, "%s\n%s  %s", p.name, p.version, p.enabled ? "[enabled]" : "[disabled]");
        probe_label(VUI_PROBE_TEXT, row);
        if (ImGui::Selectable(vui_ui_text(row), j == m->mod_package_index, 0, ImVec2(0, 52))) m->mod_package_index = j;
        mods_probe_rect((std::string("package ") + p.id).c_str());
        if (p.has_problem) vui_draw_text(t->warn, p.problem, -1);
        ++drawn;
        ImGui::PopID();
    }
    if (drawn == 0 || count < 1) vui_draw_text(t->text_muted, "No matching packages.");
    if (!selected_visible && first_visible >= 0) m->mod_package_index = first_visible;
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), ImGuiChildFlags_Border);
    ModPackageEntry p;
    if (!read_package(h, m->mod_package_index, &p) || !vui_mod_package_visible(h, &p)) {
        vui_draw_text(t->text_muted, "Install or select a package to configure it.");
        ImGui::EndChild();
        return;
    }
    vui_draw_text(t->heading, p.name);
    ImGui::SameLine();
    vui_draw_text(t->text_muted, p.version);
    if (p.author[0]) vui_draw_mod_author_line(p.author, p.links, p.link_count, t);
    if (p.description[0]) vui_draw_text(nullptr, p.description, -1);
    source_line(p.source_label, p.source_url, t);
    if (p.license[0]) {
        std::string line = std::string("License: ") + p.license;
        vui_draw_text(t->text_muted, line.c_str());
    }
    ImGui::Spacing();
    bool first_control = true;
    if (!feature_mode) {
        bool on = p.enabled != 0;
        if (ImGui::Checkbox(vui_ui_text("Enabled"), &on)) {
            if (!h->enable_package || !slot_ok([&] { return h->enable_package(h->user, p.id, on ? 1 : 0); }))
                vui_show_mod_error(m);
            mods_bios_recheck(m);
        }
        mods_probe_rect("Enabled");
        first_control = false;
    }
    if (h->version_count && h->version_entry && h->select_version) {
        int versions = vui_mod_read_version_count(h, p.id);
        if (versions > 1) {
            if (!first_control) ImGui::SameLine();
            first_control = false;
            ImGui::SetNextItemWidth(170);
            bool open = vui_begin_combo("##mod_version", vui_ui_text(p.version));
            mods_probe_rect("##mod_version");
            tooltip("Select an installed version (rollback)");
            if (open) {
                for (int i = 0; i < versions; ++i) {
                    ModVersionEntry v;
                    if (!vui_mod_read_version(h, p.id, i, &v)) continue;
                    ImGui::PushID(i);
                    if (ImGui::Selectable(vui_ui_text(v.text), v.current != 0)) {
                        if (!slot_ok([&] { return h->select_version(h->user, p.id, &v); })) vui_show_mod_error(m);
                    }
                    mods_probe_rect((std::string("version ") + v.text).c_str());
                    if (v.current) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        }
    }
    if (p.removable) {
        if (!first_control) ImGui::SameLine();
        if (vui_draw_button("Remove", ImVec2(0, 0))) ImGui::OpenPopup("Remove mod package?");
    }
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        probe_label(VUI_PROBE_POPUP, "Remove mod package?");
        char question[300];
        std::snprintf(question, sizeof question, "Remove %s %s from this installation?", p.name, p.version);
        ImGui::PushTextWrapPos(420);
        vui_draw_text(nullptr, question);
        ImGui::PopTextWrapPos();
        if (vui_draw_button("Cancel", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        if (vui_draw_button("Remove", ImVec2(110, 0))) {
            if (h->remove_package && slot_ok([&] { return h->remove_package(h->user, p.id, p.version); })) {
                if (m->mod_package_index > 0) --m->mod_package_index;
            } else {
                vui_show_mod_error(m);
            }
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::Separator();
    if (!feature_mode) vui_draw_mod_package_options(m, t, &p);
    ImGui::EndChild();
}

void vui_draw_mods_page(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t) return;
    const ModsHook* h = m->mods;
    if (!h) {
        vui_draw_rom_patch_section(m, t);
        return;
    }
    if (m->rom_patch_option) {
        vui_draw_rom_patch_section(m, t);
        ImGui::Dummy(ImVec2(0, 8));
    }
    int failures = h->failure_entry ? vui_mod_read_failure_count(h) : 0;
    if (failures > 0) {
        char label[96];
        std::snprintf(label, sizeof label,
                      failures == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded",
                      failures);
        probe_label(VUI_PROBE_TEXT, label);
        std::string id = std::string(vui_ui_text(label)) + "###mod_failures";
        if (ImGui::CollapsingHeader(id.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            vui_draw_text(t->text_muted,
                          "These are not installed. Fix the manifest and restart, or run: danmod validate <path>");
            for (int i = 0; i < failures; ++i) {
                ModMessage msg;
                if (!vui_mod_read_failure(h, i, &msg)) continue;
                ImGui::PushID(i);
                vui_draw_text(t->warn, msg.text);
                if (msg.resource[0]) vui_draw_text(nullptr, msg.resource, -1);
                ImGui::PopID();
            }
            ImGui::Spacing();
        }
        ImGui::Separator();
        ImGui::Spacing();
    }
    if (vui_mod_feature_mode(h)) {
        if (ImGui::RadioButton(vui_ui_text("Features"), m->mod_view == 0)) m->mod_view = 0;
        mods_probe_rect("Features");
        ImGui::SameLine();
        if (ImGui::RadioButton(vui_ui_text("Installed packages"), m->mod_view == 1)) m->mod_view = 1;
        mods_probe_rect("Installed packages");
        probe_label(VUI_PROBE_BUTTON, "Features");
        probe_label(VUI_PROBE_BUTTON, "Installed packages");
        ImGui::Spacing();
    } else {
        m->mod_view = 1;
    }
    if (m->mod_view == 1) vui_draw_mod_packages_view(m, t);
    else vui_draw_mod_features_view(m, t);
}
