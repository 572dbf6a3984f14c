#include <gtest/gtest.h>

#include "launcher/core/frame_input.h"

namespace {

TEST(LauncherFrameInput, GamepadNavigationOnlyWhenNothingElseOwnsThePad) {
    struct Case {
        const char* what;
        VuiNavGate gate;
        bool on;
    } cases[] = {
        {"pad pressed, nothing running", {true, false, false, false, -1}, true},
        {"no pad press yet", {false, false, false, false, -1}, false},
        {"launch commit preparing", {true, true, false, false, -1}, false},
        {"background job running", {true, false, true, false, -1}, false},
        {"binding capture armed", {true, false, false, true, -1}, false},
        {"Auto Map at its first row", {true, false, false, false, 0}, false},
        {"Auto Map further on", {true, false, false, false, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(vui_gamepad_nav_enabled(c.gate), c.on) << c.what;
}

// The window sits at (100, 50) on the desktop; the pointer is 400 x 300
// window pixels into it. At scale 2 the UI must see the same logical point
// the scaled mouse events give (400 / 2, 300 / 2), not the raw pixels the
// platform back end's focus fallback reports.
TEST(LauncherFrameInput, FocusedPointerIsTakenInLogicalUnits) {
    const int wx = 100, wy = 50, px = 400, py = 300;
    struct Case {
        const char* what;
        const char* driver;
        bool focused;
        float scale;
        bool applies;
        float x, y;
    } cases[] = {
        {"x11 at scale 2", "x11", true, 2.0f, true, 200.0f, 150.0f},
        {"windows at scale 1.5", "windows", true, 1.5f, true, 400.0f / 1.5f, 200.0f},
        {"cocoa at scale 2", "cocoa", true, 2.0f, true, 200.0f, 150.0f},
        {"x11 without focus: events stand", "x11", false, 2.0f, false, 0, 0},
        {"x11 at scale 1: nothing to convert", "x11", true, 1.0f, false, 0, 0},
        {"wayland has no global pointer", "wayland", true, 2.0f, false, 0, 0},
        {"offscreen", "offscreen", true, 2.0f, false, 0, 0},
        {"no driver", nullptr, true, 2.0f, false, 0, 0},
        {"no scale yet", "x11", true, 0.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        float x = -1, y = -1;
        bool applies = vui_focused_mouse_position(c.driver, c.focused, c.scale, wx + px, wy + py, wx, wy, &x, &y);
        EXPECT_EQ(applies, c.applies) << c.what;
        if (!c.applies) continue;
        EXPECT_FLOAT_EQ(x, c.x) << c.what;
        EXPECT_FLOAT_EQ(y, c.y) << c.what;
        // The same point as a mouse event's position divided by the scale.
        EXPECT_FLOAT_EQ(x, float(px) / c.scale) << c.what;
    }
}

}  // namespace
