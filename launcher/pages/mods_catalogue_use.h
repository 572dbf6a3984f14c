// The catalogue operations the mods page calls: search, order, folder kind,
// the walk over a feature's needed files, and the error report.
#pragma once
#include <functional>

#include "exec/mods_hook.h"
#include "model.h"

bool vui_mod_matches_search(const char* search, const ModFeatureEntry* feature);
bool vui_mod_package_matches_search(const char* search, const ModPackageEntry* package);
bool vui_mod_feature_order(const ModFeatureEntry& a, const ModFeatureEntry& b);
bool vui_mod_file_is_folder(const ModFileEntry* file);
void vui_mod_prompt_required_files(LauncherModel* m, const char* package_id, const char* feature_id, int start);
void vui_mod_pick_resource(LauncherModel* m, const char* package_id, const char* feature_id, const ModFileEntry* file,
                           std::function<void(const char* path, bool ok)> continuation);
void vui_show_mod_error(LauncherModel* m);
