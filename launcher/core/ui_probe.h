// Small drawing helpers of the setup, disc and patch pages. Each one also
// reports what it drew to an optional observer, so that tests can read a
// frame's texts, colours and enabled buttons without a screen.
#pragma once
#include <imgui.h>

enum VuiProbeKind { VUI_PROBE_TEXT = 0, VUI_PROBE_BUTTON = 1, VUI_PROBE_POPUP = 2 };
typedef void (*VuiUiProbeFn)(int kind, const char* text, const float* colour, bool enabled);
// Null in the program; a test sets it for the frames it inspects.
extern VuiUiProbeFn vui_ui_probe;

void vui_probe(int kind, const char* text, const float* colour, bool enabled);
// Told where each button drawn through vui_draw_button landed (screen
// units), so a scripted run can find a button before it clicks it.
typedef void (*VuiUiRectFn)(const char* label, float x0, float y0, float x1, float y1, bool enabled);
extern VuiUiRectFn vui_ui_rect_probe;
// Text in a theme colour (null = the current text colour). wrap: 0 none,
// below 0 at the window edge, above 0 that many pixels right of the cursor.
void vui_draw_text(const float* colour, const char* text, float wrap = 0.0f);
// A button inside a disabled block when not enabled; true only when clicked
// while enabled.
bool vui_draw_button(const char* label, ImVec2 size, bool enabled = true);
ImVec4 vui_colour(const float* c);
