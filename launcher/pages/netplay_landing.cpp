// The netplay landing page (LAN / Direct IP or online) and the sign-in page.
// Their waits are timed in UI time, so a test steps them frame by frame.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "launcher/core/netplay_services.h"
#include "netplay_draw.h"
#include "netplay_pages.h"

using namespace vui_np;

namespace {

// The landing page's saved-sign-in check and the sign-in page's wait: when
// each began, in seconds of UI time, while it runs.
bool g_check_running = false;
// Holds a value only while g_check_running is set; the first frame that sees the check running
// writes both together.
double g_check_start = 0;
bool g_wait_running = false;
double g_wait_start = 0;

// The lobby list recognises this status by its first word, "Connecting", and then clears it or
// swaps it for the failure text. A new wording must keep that prefix or the message would stay on
// screen.
const char* const kConnecting = "Connecting to lobby server\xE2\x80\xA6";
const char* const kChecking = "Checking your saved sign-in\xE2\x80\xA6";

ImU32 col(const float* c) { return ImGui::GetColorU32(vui_colour(c)); }

// One invisible button covers the whole card and takes the input, and the box, title and body are
// then painted over the same rectangle through the draw list. The cursor is left below the card,
// so the caller has to place the next one.
bool draw_card(const LauncherTheme* t, const char* id, const char* title, const char* body, float width, int style,
               bool enabled) {
    ImGui::PushID(id);
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The disabled state wraps only the button, which draws nothing itself, so it blocks the click
    // without dimming the card.
    if (!enabled) ImGui::BeginDisabled();
    bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
    if (!enabled) ImGui::EndDisabled();
    const char* shown_title = vui_ui_text(title);
    probe_item(shown_title, enabled);
    bool hot = enabled && (ImGui::IsItemHovered() || ImGui::IsItemActive());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + width, p.y + 150);
    dl->AddRectFilled(p, q, col(hot ? t->panel_raised : t->panel), 10.0f);
    if (hot) dl->AddRect(p, q, col(style == 0 ? t->focus : t->accent), 10.0f, 0, 2.0f);
    else dl->AddRect(p, q, col(t->border), 10.0f, 0, 1.0f);
    const float* title_colour = style == 0 ? t->text : t->heading;
    vui_probe(VUI_PROBE_TEXT, shown_title, title_colour, enabled);
    dl->AddText(ImVec2(p.x + 20, p.y + 18), col(title_colour), shown_title);
    const char* shown_body = vui_ui_text(body);
    vui_probe(VUI_PROBE_TEXT, shown_body, t->text_muted, enabled);
    // The wrap width leaves 20 on the left and 48 on the right, so a 420 wide card wraps at 352.
    // It stays at 1 or more because ImGui takes a width of 0 as no wrapping.
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), col(t->text_muted), shown_body,
                nullptr, std::max(1.0f, width - 20 - 48));
    // The next item starts 14 below the card: 150 of height plus the gap makes 164.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 164));
    ImGui::PopID();
    return clicked && enabled;
}

// Mode 2 is online browsing, mode 1 is LAN. Zeroing lobby_connect_started makes the lobby list
// call vui_refresh_lobbies on its next frame, which is how the switch of mode takes effect.
void go_online(LauncherModel* m) {
    m->net.lobby_mode = 2;
    m->lobby_connect_started = 0;
    vui_copy_text(m->net.lobby_status, sizeof m->net.lobby_status, kConnecting);
    vui_set_page(m, VUI_PAGE_LOBBY_LIST);
}

}  // namespace

bool vui_draw_mode_card(const LauncherTheme* t, const char* id, const char* title, const char* text, float width,
                        int style) {
    if (!t || !id || !title || !text) return false;
    return draw_card(t, id, title, text, width, style, true);
}

void vui_draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    vui_draw_view_size_combo(m);
    // The poll comes before the sign-in slots are read, so both cards and the line below them use
    // the state it leaves behind.
    if (p->poll) p->poll(p->user);
    float avail = ImGui::GetContentRegionAvail().x;
    // Two cards and the 24 between them must fit: at 800 wide each card is 385, which takes 794 in
    // all. Above 900 they stop growing at 420.
    float card_w = avail > 900 ? 420.0f : std::max(1.0f, (avail - 30) / 2);
    text(t->heading, "NETPLAY");
    ImGui::Spacing();
    text(t->text_muted, "How do you want to play? You can change this any time by coming back here.",
         std::max(1.0f, std::min(760.0f, avail)));
    ImGui::Dummy(ImVec2(0, 18));
    ImVec2 top = ImGui::GetCursorScreenPos();
    if (draw_card(t, "lan", "LAN / Direct IP",
                  "Play with someone on your network, or connect straight to an address they give you. No account, "
                  "no lobby server.",
                  card_w, 0, true)) {
        m->net.lobby_mode = 1;
        m->lobby_connect_started = 0;
        m->net.lobby_status[0] = 0;
        vui_set_page(m, VUI_PAGE_LOBBY_LIST);
        // The page has already changed, so the rest of the landing page is not drawn this frame.
        return;
    }

    // Sign-in counts as offered only when the provider also has the slots to start it and to
    // report its state; with one of them missing, the player goes online as a guest.
    bool offered = p->sign_in_offered && p->start_sign_in && p->sign_in_state && ask(p, p->sign_in_offered);
    // As used on both pages, 1 is a sign-in still running, 2 is signed in and 3 is failed with a
    // reason to show.
    int state = number(p, p->sign_in_state);
    double now = ImGui::GetTime();
    bool checking = offered && state == 1;
    if (checking) {
        if (!g_check_running) {
            g_check_running = true;
            g_check_start = now;
        }
    } else {
        // Once the state leaves 1 the timer is dropped, so a later check gets its own full five
        // seconds.
        g_check_running = false;
    }
    // The online card is locked for the first five seconds of a check. One that began at 12.0
    // keeps it disabled at 16.9 and frees it at 17.0, even if no answer has come.
    bool early = checking && now - g_check_start < 5.0;
    const char* normal = offered ? "Find players on the lobby server. Sign in with Discord so your name is yours "
                                   "across sessions."
                                 : "Find players on the lobby server. This server does not offer sign-in, so you will "
                                   "play as a guest.";
    // draw_card left the cursor under the first card, so the second is placed from the saved top
    // corner.
    ImGui::SetCursorScreenPos(ImVec2(top.x + card_w + 24, top.y));
    if (draw_card(t, "online", "Online Netplay", early ? kChecking : normal, card_w, 1, !early)) {
        // Someone already signed in, or on a server without sign-in, goes straight to the lobby
        // list.
        if (offered && state != 2) vui_set_page(m, VUI_PAGE_SIGN_IN);
        else go_online(m);
        return;
    }

    // Measured from the top of the cards: 150 of card and 40 of space.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 190));
    if (offered && state == 2) {
        char name[128];
        copy_answer(p, p->account_name, name, sizeof name);
        text(t->text_muted, "Signed in as");
        ImGui::SameLine(0, 6);
        display_text(t->ok, name, 128);
    } else if (checking) {
        text(t->text_muted, early ? kChecking
                                  : "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.");
    } else if (offered && state == 3) {
        char why[256];
        copy_answer(p, p->sign_in_error, why, sizeof why);
        // The dash is added only when there is a reason to follow it, so an empty answer leaves
        // just "Not signed in".
        std::string line = std::string("Not signed in") + (why[0] ? " \xE2\x80\x94 " : "") + why;
        text(t->warn, line.c_str(), 760);
    }
}

void vui_draw_sign_in_page(LauncherModel* m, const LauncherTheme* t) {
    const NetplayProvider* p = provider(m);
    if (!p || !t) return;
    if (p->poll) p->poll(p->user);
    int state = number(p, p->sign_in_state);
    // This is how the page moves on by itself: each frame polls and reads the state, and the first
    // to see 2 leaves for the lobby list. The wait is cleared first so that a later visit starts a
    // new one.
    if (state == 2) {
        g_wait_running = false;
        go_online(m);
        return;
    }
    text(t->heading, "SIGN IN");
    ImGui::Spacing();
    text(t->text,
         "Signing in with Discord gives you a name that is yours across sessions and devices, on this server and any "
         "other that uses it.",
         640);
    ImGui::Spacing();
    text(t->text_muted,
         "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and pick those "
         "to play without signing in.",
         640);
    ImGui::Dummy(ImVec2(0, 16));
    double now = ImGui::GetTime();
    if (state == 1) {
        if (!g_wait_running) {
            g_wait_running = true;
            g_wait_start = now;
        }
        text(t->heading, "Waiting for Discord\xE2\x80\xA6");
        text(t->text_muted,
             "Finish signing in on the page that opened in your browser. This screen will move on by itself.", 640);
        // The retry hint appears after ten seconds of waiting. Pressing the button restarts the
        // clock, which hides the hint for another ten.
        if (now - g_wait_start > 10.0) {
            ImGui::Spacing();
            text(t->text_muted, "Still waiting. If the browser never opened, or you closed the page, start again:");
            ImGui::Spacing();
            if (button("Retry Discord Sign In", ImVec2(240, 36))) {
                g_wait_start = now;
                if (p->start_sign_in) p->start_sign_in(p->user);
            }
        }
    } else {
        g_wait_running = false;
        // The button must stay on the left of the test: it is drawn by being called, so with the
        // slot checked first a provider without it would show no button.
        if (button("Sign in with Discord", ImVec2(240, 40)) && p->start_sign_in) p->start_sign_in(p->user);
        if (state == 3) {
            char why[256];
            copy_answer(p, p->sign_in_error, why, sizeof why);
            if (why[0]) {
                ImGui::Spacing();
                text(t->warn, why, 640);
            }
        }
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (button("Back", ImVec2(120, 34))) vui_set_page(m, VUI_PAGE_NETPLAY_LANDING);
}

// Called from vui_netplay_pages_reset, so that no wait begun earlier counts towards the limits of
// the next one.
void vui_netplay_landing_reset() {
    g_check_running = false;
    g_check_start = 0;
    g_wait_running = false;
    g_wait_start = 0;
}
