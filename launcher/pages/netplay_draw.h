// Drawing helpers the netplay pages and dialogs share. Every text that came
// from another player (names, lobby names, chat, server texts) goes through
// these as data: TextUnformatted, never a format string. Each helper also
// reports what it drew to the launcher's probes, so a test can read a frame.
#pragma once
#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "launcher/core/netplay_services.h"
#include "model.h"
#include "run.h"
#include "ui_probe.h"
#include "window.h"

namespace vui_np {

// The provider, or null when netplay is off or none is set: then every
// netplay drawer returns at once.
inline const NetplayProvider* provider(const LauncherModel* m) { return vui_netplay_provider(m); }

inline bool ask(const NetplayProvider* p, int32_t (*slot)(void*)) { return p && slot && slot(p->user) != 0; }
inline int32_t number(const NetplayProvider* p, int32_t (*slot)(void*)) { return (p && slot) ? slot(p->user) : 0; }
// A text slot's answer copied into a buffer of ours (the slot's text lives
// only until the next call), cut at the buffer's end; empty without it.
void copy_answer(const NetplayProvider* p, const char* (*slot)(void*), char* out, size_t size);

// Text in a theme colour (null: the current one); wrap as vui_draw_text.
inline void text(const float* colour, const char* s, float wrap = 0.0f) { vui_draw_text(colour, s, wrap); }
// Text turned into display text first (emoji clusters become their glyphs),
// cut to `size` bytes as the field it is shown in.
void display_text(const float* colour, const char* s, size_t size, float wrap = 0.0f);
// Reports the last item under a label to the rectangle probe.
void probe_item(const char* label, bool enabled = true);
// A button of the given size, disabled when not enabled; reports itself.
inline bool button(const char* label, ImVec2 size, bool enabled = true) { return vui_draw_button(label, size, enabled); }
// A tooltip of fixed text while the last item is hovered.
void tooltip(const char* s, bool when_disabled = false);
// Centres the cursor in a row: moves it down by half the difference.
void center_cursor_vertically(float row_height, float item_height);

// Opens the modal `title` while its request is set; centred each time it
// appears; initial width when width > 0.
bool begin_dialog(const char* title, uint8_t requested, float width = 0.0f);

}  // namespace vui_np

// The dialogs, drawn in this order by vui_draw_netplay_dialogs.
void vui_draw_player_name_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_network_settings_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_host_lobby_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_join_lobby_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_join_direct_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_automatch_dialogs(LauncherModel* m, const LauncherTheme* t);
void vui_draw_ignored_blocked_dialog(LauncherModel* m, const LauncherTheme* t);
void vui_draw_report_message_dialog(LauncherModel* m, const LauncherTheme* t);
bool vui_draw_account_panel(LauncherModel* m, const LauncherTheme* t);
void vui_draw_players_online(LauncherModel* m, const LauncherTheme* t, const NetplayProvider* p);
bool vui_draw_mode_card(const LauncherTheme* t, const char* id, const char* title, const char* text, float width,
                        int style);
void vui_center_cursor_vertically(float row_height, float item_height);
// "Join Direct"'s port rule: decimal digits only, value 1..65535.
bool vui_port_text_ok(const char* text);
// Forgets the pages' process-wide state: sign-in timers, the host dialog's
// error line, the lobby list's first frame (tests; a new process starts so).
void vui_netplay_pages_reset();
void vui_netplay_landing_reset();
void vui_netplay_dialogs_reset();
