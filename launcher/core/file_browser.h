// Drawing of the launcher's own file browser, used when no desktop chooser
// can run. Its state and actions live with the chooser code.
#pragma once

struct LauncherModel;
struct LauncherTheme;

bool vui_builtin_picker_is_open();
bool vui_builtin_picker_is_inline();
void vui_begin_builtin_content_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                                      const char* description);
void vui_draw_builtin_picker(LauncherModel* m, const LauncherTheme* t);
// The desktop chooser could not run, or there is none; the game card offers the browser then.
bool vui_desktop_picker_unavailable();
bool vui_desktop_picker_failed();
