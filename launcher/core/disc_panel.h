// The disc selection and verification panel of disc consoles' game card and
// setup wizard, and its checklist rows.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void vui_draw_checklist_row(const char* label, const char* value, const LauncherTheme* t, bool show_mark, bool ok);
void vui_draw_disc_panel(LauncherModel* m, const LauncherTheme* t, float width);
// The panel's status line for the model's content and disc identity.
const char* vui_disc_status_text(const LauncherModel* m);
