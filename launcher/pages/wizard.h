// The first-run setup wizard, its progress modal, the disc-set locator, the
// two BIOS dialogs and the FMV confirmations.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

void vui_draw_setup_wizard(LauncherModel* m, const LauncherTheme* t);
void vui_draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* t);
void vui_draw_disc_set_locator(LauncherModel* m, const LauncherTheme* t, const char* const* patterns, int count,
                               const char* description, const char* note);
void vui_draw_switch_bios_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_bios_not_ready_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_fmv_dialogs(LauncherModel* m, const LauncherTheme* t);
// 1 disc console, 2 Game Boy Advance, 3 Super Nintendo, else 0.
int vui_platform_family_of_name(const char* name);

// The progress modal's status line in at most two lines: the text when it
// fits, else the longest prefix that ends at a character boundary and still
// fits with "…" after it. height(text, ctx) measures the wrapped height.
void vui_cut_to_two_lines(const char* text, float max_height, float (*height)(const char* text, void* ctx), void* ctx,
                          char* out, size_t out_size);
// The hint of the disabled "Continue to launcher" button, or null.
const char* vui_setup_confirm_hint(const LauncherModel* m, char* buf, size_t size);
