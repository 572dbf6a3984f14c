// The netplay pages: the landing page, sign-in, the lobby list with its
// dialogs, and the lobby room. What one side of them calls on the other is
// declared here; everything else stays in its own file. In a build without
// netplay none of these pages is reached, and every drawer returns at once
// when the model's netplay is off or no provider is set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/core/netplay_provider.h"
#include "launcher/core/netplay_services.h"

struct LauncherModel;
struct LauncherTheme;

// One chat as the chat box sees it: the provider's user data and the three
// slots of that chat (lobby chat or server chat).
struct NetplayChatChannel {
    void* user;
    int32_t (*send)(void* user, const char* text);
    int32_t (*count)(void* user);
    int32_t (*at)(void* user, int32_t index, NetplayChatLine* out);
};

// Lobby list, landing and dialogs.
void vui_draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_sign_in_page(LauncherModel* m, const LauncherTheme* t);
void vui_draw_lobby_browser(LauncherModel* m, const LauncherTheme* t);
void vui_draw_netplay_dialogs(LauncherModel* m, const LauncherTheme* t);
// The right-click menu of the item just drawn (message id may be null).
void vui_draw_player_menu(LauncherModel* m, const LauncherTheme* t, const char* account_id, const char* name,
                          const char* message_id);
// The "Your display" view-size combo.
void vui_draw_view_size_combo(LauncherModel* m);

// Lobby room.
void vui_draw_lobby_room(LauncherModel* m, const LauncherTheme* t);
void vui_draw_lobby_room_footer(LauncherModel* m, const LauncherTheme* t, float left, float top, float height,
                                float width);
// The chat widget of both chats.
void vui_draw_chat_box(LauncherModel* m, const LauncherTheme* t, const NetplayChatChannel* channel, const char* id,
                       const char* heading, const char* empty_text, const char* hint, const char* failure_text,
                       char* edit, size_t edit_size, int32_t* seen, uint8_t* refocus);
