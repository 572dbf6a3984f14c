#include "frame_pacing.h"

int vui_pacing_wait_ms(const VuiPacing* p, uint64_t now_ms, bool scripted, bool animating) {
    if (p->frame_owed) return 0;
    if (scripted || animating || now_ms < p->lively_until_ms) return VUI_FRAME_MS;
    return VUI_IDLE_HEARTBEAT_MS;
}

void vui_pacing_note_input(VuiPacing* p, uint64_t now_ms, bool had_input) {
    p->frame_owed = false;
    if (had_input) p->lively_until_ms = now_ms + VUI_LIVELY_AFTER_INPUT_MS;
}

void vui_pacing_owe_frame(VuiPacing* p) { p->frame_owed = true; }
