#include <gtest/gtest.h>

#include "launcher/core/frame_pacing.h"

namespace {

// Input at t=1000 ms, then the waits at later moments.
struct PacingCase {
    const char* what;
    uint64_t now;
    bool scripted;
    bool animating;
    int wait;
};

TEST(LauncherPacing, DrawsAtTheFrameRateOnlyWhileSomethingHappens) {
    const PacingCase cases[] = {
        {"right after input", 1000, false, false, VUI_FRAME_MS},
        {"inside the lively span", 1000 + VUI_LIVELY_AFTER_INPUT_MS - 1, false, false, VUI_FRAME_MS},
        {"span over: heartbeat", 1000 + VUI_LIVELY_AFTER_INPUT_MS, false, false, VUI_IDLE_HEARTBEAT_MS},
        {"long idle: heartbeat", 60000, false, false, VUI_IDLE_HEARTBEAT_MS},
        {"script counts frames", 60000, true, false, VUI_FRAME_MS},
        {"something moves", 60000, false, true, VUI_FRAME_MS},
    };
    for (const PacingCase& c : cases) {
        VuiPacing p{};
        vui_pacing_note_input(&p, 1000, true);
        EXPECT_EQ(vui_pacing_wait_ms(&p, c.now, c.scripted, c.animating), c.wait) << c.what;
    }
    EXPECT_GT(VUI_IDLE_HEARTBEAT_MS, 20 * VUI_FRAME_MS) << "an idle launcher must sleep far longer than a frame";
}

TEST(LauncherPacing, AFrameWithoutInputKeepsTheSpanOfTheLastInput) {
    VuiPacing p{};
    vui_pacing_note_input(&p, 1000, true);
    vui_pacing_note_input(&p, 1300, false);
    EXPECT_EQ(vui_pacing_wait_ms(&p, 1000 + VUI_LIVELY_AFTER_INPUT_MS, false, false), VUI_IDLE_HEARTBEAT_MS);
    vui_pacing_note_input(&p, 1500, true);
    EXPECT_EQ(vui_pacing_wait_ms(&p, 1500 + VUI_LIVELY_AFTER_INPUT_MS - 1, false, false), VUI_FRAME_MS);
}

// The first picture, owed right after the unseen layout pass, waits for
// nothing however long the start-up before it took; the pass that draws it
// pays the debt, and the launcher sleeps again after it.
TEST(LauncherPacing, AnOwedFrameIsDrawnAtOnceAndOnlyOnce) {
    const PacingCase cases[] = {
        {"start-up longer than the lively span", 60000, false, false, 0},
        {"inside the lively span", 1000, false, false, 0},
        {"script counts frames", 60000, true, false, 0},
        {"something moves", 60000, false, true, 0},
    };
    for (const PacingCase& c : cases) {
        VuiPacing p{};
        vui_pacing_note_input(&p, 1000, true);
        vui_pacing_owe_frame(&p);
        EXPECT_EQ(vui_pacing_wait_ms(&p, c.now, c.scripted, c.animating), c.wait) << c.what;
        vui_pacing_note_input(&p, c.now, false);
        EXPECT_NE(vui_pacing_wait_ms(&p, c.now, c.scripted, c.animating), 0) << c.what << ": paid once";
    }
    VuiPacing idle{};
    vui_pacing_owe_frame(&idle);
    vui_pacing_note_input(&idle, 60000, false);
    EXPECT_EQ(vui_pacing_wait_ms(&idle, 60000, false, false), VUI_IDLE_HEARTBEAT_MS);
}

}  // namespace
