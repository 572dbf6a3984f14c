// Stand-in for the player menu and the view-size combo until the lobby-list
// pages bring theirs: weak, so the real ones replace it when linked.
#include "launcher/pages/netplay_pages.h"

__attribute__((weak)) void vui_draw_player_menu(LauncherModel*, const LauncherTheme*, const char*, const char*,
                                                const char*) {}
__attribute__((weak)) void vui_draw_view_size_combo(LauncherModel*) {}
