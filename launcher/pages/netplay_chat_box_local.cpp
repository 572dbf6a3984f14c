// Local stand-in for the chat widget until the lobby room's branch brings it.
#include "netplay_draw.h"
#include "netplay_pages.h"

void vui_draw_chat_box(LauncherModel* m, const LauncherTheme* t, const NetplayChatChannel* channel, const char* id,
                       const char* heading, const char* empty_text, const char* hint, const char* failure_text,
                       char* edit, size_t edit_size, int32_t* seen, uint8_t* refocus) {
    (void)m, (void)channel, (void)id, (void)hint, (void)failure_text, (void)edit, (void)edit_size, (void)seen,
        (void)refocus;
    if (!t) return;
    vui_np::text(t->heading, heading);
    vui_np::text(t->text_muted, empty_text);
}
