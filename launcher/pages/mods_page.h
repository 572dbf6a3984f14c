// Page 4: the mods manager drawn from the game side's ModsHook, and the
// option editors of its detail panes. Every action calls the hook at once
// and reports in the model's status line.
#pragma once
#include <cstddef>

#include "exec/mods_hook.h"
#include "model.h"
#include "window.h"

void vui_draw_mods_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_mod_features_view(LauncherModel* m, const LauncherTheme* t);
void vui_draw_mod_packages_view(LauncherModel* m, const LauncherTheme* t);
void vui_draw_mod_author_line(const char* author, const ModAuthorLink* links, int link_count,
                              const LauncherTheme* t);
void vui_draw_mod_validation_text(LauncherModel* m, const LauncherTheme* t, const ModFeatureEntry* feature);
// Switches every listed feature off; on a failure switches the ones already
// switched off back on, in reverse order. False on any failure.
bool vui_disable_all_mod_features(LauncherModel* m);
bool vui_mod_feature_hidden(const ModsHook* hook, const ModFeatureEntry* feature);
bool vui_mod_feature_visible(const ModsHook* hook, const ModFeatureEntry* feature);
bool vui_mod_package_visible(const ModsHook* hook, const ModPackageEntry* package);
// True when the hook carries every slot the features view needs.
bool vui_mod_feature_mode(const ModsHook* hook);

// A link to a web page: drawn as a link that opens `url` only when it is an
// absolute http or https address; anything else is plain text. The target
// is the tooltip either way.
void vui_draw_mod_link(const char* label, const char* url, const LauncherTheme* t);
// Hands a URL to the desktop opener; false with its reason in `error`.
bool vui_open_url(const char* url, char* error, size_t error_size);

// Option editors. The feature option editor applies a change through the
// hook itself; the integer and text editors write a finished value as text.
void vui_draw_mod_choice_option(LauncherModel* m, const ModFeatureEntry* feature, const ModOptionEntry* option);
bool vui_draw_mod_integer_option(const ModOptionEntry* option, char* out, size_t out_size);
bool vui_draw_mod_text_option(const ModOptionEntry* option, char* out, size_t out_size);
// The package's options, filtered by the search text and grouped.
void vui_draw_mod_package_options(LauncherModel* m, const LauncherTheme* t, const ModPackageEntry* package);
// Forgets the integer entries and the text field being edited (tests start
// each case from a clean slate; the program never calls it).
void vui_mod_options_reset();
