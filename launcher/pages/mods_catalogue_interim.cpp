// Catalogue operations the mods page needs, until the catalogue of the
// preparation job lands beside it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "mods_catalogue_use.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool haystack_has(const std::string& hay, const char* search) {
    if (!search || !*search) return true;
    return lower(hay).find(lower(search)) != std::string::npos;
}

const char* hook_error(const ModsHook* h) {
    const char* e = (h && h->last_error) ? h->last_error(h->user) : nullptr;
    return (e && *e) ? e : "The mod operation failed.";
}

}  // namespace

bool vui_mod_matches_search(const char* search, const ModFeatureEntry* f) {
    if (!f) return false;
    std::string hay = std::string(f->name) + " " + f->id + " " + f->group + " " + f->author + " " + f->description +
                      " " + f->package_name + " " + f->package_id + " " + f->notice;
    if (f->maturity == 1) hay += " EXPERIMENTAL";
    if (f->maturity == 2) hay += " DEVELOPER";
    return haystack_has(hay, search);
}

bool vui_mod_package_matches_search(const char* search, const ModPackageEntry* p) {
    if (!p) return false;
    return haystack_has(std::string(p->name) + " " + p->id + " " + p->author + " " + p->description, search);
}

bool vui_mod_feature_order(const ModFeatureEntry& a, const ModFeatureEntry& b) {
    int c = std::strcmp(a.group, b.group);
    if (c == 0) c = std::strcmp(a.name, b.name);
    if (c == 0) c = std::strcmp(a.package_id, b.package_id);
    if (c == 0) c = std::strcmp(a.id, b.id);
    return c < 0;
}

bool vui_mod_file_is_folder(const ModFileEntry* f) {
    return f && (std::strcmp(f->kind, "directory") == 0 || std::strcmp(f->kind, "folder") == 0);
}

void vui_show_mod_error(LauncherModel* m) {
    if (!m) return;
    vui_copy_text(m->status_line, sizeof m->status_line, hook_error(m->mods));
}

void vui_mod_pick_resource(LauncherModel* m, const char* package_id, const char* feature_id, const ModFileEntry* file,
                           std::function<void(const char*, bool)> continuation) {
    if (!m || !m->mods || !m->mods->set_file || !file) return;
    std::vector<std::string> patterns;
    std::string all = file->patterns, piece;
    for (char c : all + ",") {
        if (c == ',') {
            if (!piece.empty()) patterns.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    std::string pkg = package_id ? package_id : "", feat = feature_id ? feature_id : "", id = file->id,
                label = file->label;
    auto done = [m, pkg, feat, id, label, continuation](const char* path) {
        if (!path) {
            if (continuation) continuation(nullptr, false);
            return;
        }
        const ModsHook* h = m->mods;
        bool ok = h && h->set_file && h->set_file(h->user, pkg.c_str(), feat.c_str(), id.c_str(), path);
        if (ok) std::snprintf(m->status_line, sizeof m->status_line, "%s verified. Changes apply on PLAY.", label.c_str());
        else vui_show_mod_error(m);
        if (continuation) continuation(path, ok);
    };
    if (vui_mod_file_is_folder(file)) vui_request_folder(&m->media, file->label, done);
    else vui_request_open_file(&m->media, file->label, patterns, file->pattern_name, done);
}

void vui_mod_prompt_required_files(LauncherModel* m, const char* package_id, const char* feature_id, int start) {
    if (!m || !m->mods) return;
    const ModsHook* h = m->mods;
    if (!h->file_count || !h->file_entry || !h->set_file) return;
    int n = h->file_count(h->user, package_id, feature_id);
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        ModFileEntry f{};
        if (!h->file_entry(h->user, package_id, feature_id, i, &f)) continue;
        f.path[sizeof f.path - 1] = 0;
        f.label[sizeof f.label - 1] = 0;
        if (!f.required || f.path[0]) continue;
        std::string pkg = package_id, feat = feature_id, label = f.label;
        vui_mod_pick_resource(m, package_id, feature_id, &f, [m, pkg, feat, i, label](const char* path, bool ok) {
            if (ok) vui_mod_prompt_required_files(m, pkg.c_str(), feat.c_str(), i + 1);
            else if (!path)
                std::snprintf(m->status_line, sizeof m->status_line,
                              "%s not selected. Select it under Files before PLAY.", label.c_str());
        });
        return;
    }
}
