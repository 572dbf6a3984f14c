// When the launcher draws. A frame costs as much as a game frame in a
// software GL driver, so a launcher that only waits for a click sleeps in its
// event wait: it draws at the frame rate while input arrives, shortly after
// it (so hover delays and settling layouts show), while something moves or a
// script counts frames, and otherwise once a heartbeat. A frame that is owed
// (the first picture, right after the pass that laid the pages out unseen)
// is drawn without waiting at all.
#pragma once
#include <cstdint>

constexpr int VUI_FRAME_MS = 16;         // frame-rate cap while lively
constexpr int VUI_IDLE_HEARTBEAT_MS = 2000;
constexpr int VUI_LIVELY_AFTER_INPUT_MS = 600;

struct VuiPacing {
    uint64_t lively_until_ms;  // draw at the frame rate until this time
    bool frame_owed;           // the next pass draws at once
};

// Milliseconds the next event wait may last. `scripted`: a test script or a
// frame limit counts frames; `animating`: something on screen moves (a job's
// progress, a text cursor, a held control).
int vui_pacing_wait_ms(const VuiPacing* p, uint64_t now_ms, bool scripted, bool animating);

// Called after the events of a frame were handled; the frame being drawn
// pays an owed one.
void vui_pacing_note_input(VuiPacing* p, uint64_t now_ms, bool had_input);

// The next pass draws without waiting for an event.
void vui_pacing_owe_frame(VuiPacing* p);
