// Model construction clamps, the settings copy-back and the debug script's
// text handling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dbg_script.h"
#include "game_entry.h"
#include "model.h"
#include "widgets.h"
#include "tests/support/temp_folder.h"
#include "window/settings.h"

namespace {

struct InitCase {
    const char* name;
    void (*prepare)(ConsoleDescriptor* d, LauncherSettings* s);
    void (*check)(const LauncherModel* m);
};

const InitCase kInitCases[] = {
    {"rewind interval 30 comes back as 15", [](ConsoleDescriptor*, LauncherSettings* s) { s->rewind_interval = 30; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.rewind_interval, 15); }},
    {"unknown rewind buffer becomes 50", [](ConsoleDescriptor*, LauncherSettings* s) { s->rewind_buffer = 70; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.rewind_buffer, 50); }},
    {"player count 0 gives 2", [](ConsoleDescriptor* d, LauncherSettings*) { d->player_count = 0; },
     [](const LauncherModel* m) { EXPECT_EQ(m->player_count, 2); }},
    {"NES profile limits 8 players to 4", [](ConsoleDescriptor* d, LauncherSettings*) { d->player_count = 8; },
     [](const LauncherModel* m) { EXPECT_EQ(m->player_count, 4); }},
    {"deadzone snap rounds player 1 down for both",
     [](ConsoleDescriptor* d, LauncherSettings* s) { d->deadzone_snap = 1; s->deadzone[0] = 47; s->deadzone[1] = 90; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.deadzone[0], 45); EXPECT_EQ(m->settings.deadzone[1], 45); }},
    {"mouse sensitivity 0 resets the mouse block",
     [](ConsoleDescriptor* d, LauncherSettings* s) { d->mouse_supported = 1; s->mouse_invert_y = 0; },
     [](const LauncherModel* m) {
         EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
         EXPECT_EQ(m->settings.mouse_invert_y, 1);
         EXPECT_EQ(m->settings.mouse_button_action[1], 2);
         EXPECT_EQ(m->settings.mouse_button_action[2], -1);
     }},
    {"fast-forward below 1 takes the minimum 2", [](ConsoleDescriptor*, LauncherSettings* s) { s->fast_forward_speed = 0; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.fast_forward_speed, 2); }},
    {"vsync mode outside 1..3 becomes On", [](ConsoleDescriptor* d, LauncherSettings* s) { d->vsync_option = 1; s->vsync_mode = 7; },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.vsync_mode, 1); }},
    {"default shortcut outside the rows is none", [](ConsoleDescriptor* d, LauncherSettings*) { d->default_shortcut = 9; },
     [](const LauncherModel* m) { EXPECT_EQ(m->default_shortcut, -1); }},
    {"patch flag without a patch option is cleared",
     [](ConsoleDescriptor*, LauncherSettings* s) { s->rom_patch_enabled = 1; std::strcpy(s->rom_patch_path, "x.ips"); },
     [](const LauncherModel* m) { EXPECT_EQ(m->settings.rom_patch_enabled, 0); EXPECT_STREQ(m->settings.rom_patch_path, ""); }},
};

TEST(LauncherModelInit, ClampsAndDefaults) {
    for (const InitCase& c : kInitCases) {
        SCOPED_TRACE(c.name);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("nes", &d);
        d.player_count = 2;
        LauncherSettings s{};
        c.prepare(&d, &s);
        static LauncherModel m;
        vui_model_init(&m, &s, &d, nullptr);
        c.check(&m);
    }
}

TEST(LauncherModelInit, UnboundShortcutGetsDefaultAndNoDescriptorFallsBack) {
    static const int32_t keys[] = {11, 12}, pads[] = {21, 22};
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("nes", &d);
    d.shortcut_count = 2;
    d.shortcut_default_keys = keys;
    d.shortcut_default_pads = pads;
    LauncherSettings s{};
    s.shortcut_keys[0] = 5;
    static LauncherModel m;
    vui_model_init(&m, &s, &d, nullptr);
    EXPECT_EQ(m.settings.shortcut_keys[0], 5);
    EXPECT_EQ(m.settings.shortcut_keys[1], 12);
    EXPECT_EQ(m.settings.shortcut_pads[0], 21);

    vui_model_init(&m, nullptr, nullptr, nullptr);
    EXPECT_STREQ(m.title, "Unknown Game");
    EXPECT_STREQ(m.media_noun, "ROM");
    EXPECT_EQ(m.action, VUI_ACTION_NONE);
    vui_set_page(&m, 12);
    EXPECT_EQ(m.page, 0);
    vui_set_page(nullptr, 1);  // tolerated
}

struct CopyBackCase {
    const char* name;
    void (*set)(LauncherSettings* s);
    void (*check)(const GameSettings* g);
};

const CopyBackCase kCopyBack[] = {
    {"window scale 9 comes back as 8", [](LauncherSettings* s) { s->window_scale = 9; },
     [](const GameSettings* g) { EXPECT_EQ(g->WindowScale, 8); }},
    {"window scale 0 comes back as 1", [](LauncherSettings* s) { s->window_scale = 0; },
     [](const GameSettings* g) { EXPECT_EQ(g->WindowScale, 1); }},
    {"fullscreen clamped to 2", [](LauncherSettings* s) { s->fullscreen_mode = 5; },
     [](const GameSettings* g) { EXPECT_EQ(g->Fullscreen, 2); }},
    {"volume clamped to 0..100", [](LauncherSettings* s) { s->volume = 140; },
     [](const GameSettings* g) { EXPECT_EQ(g->Volume, 100); }},
    {"adaptive vsync is on", [](LauncherSettings* s) { s->vsync_mode = 3; },
     [](const GameSettings* g) { EXPECT_EQ(g->VSync, 1); }},
    {"vsync off is off", [](LauncherSettings* s) { s->vsync_mode = 2; },
     [](const GameSettings* g) { EXPECT_EQ(g->VSync, 0); }},
    {"zapper 0 counts as on", [](LauncherSettings* s) { s->zapper_mouse = 0; s->zapper_crosshair = -1; },
     [](const GameSettings* g) { EXPECT_EQ(g->ZapperMouse, 1); EXPECT_EQ(g->ZapperCrosshair, 0); }},
    {"sources and deadzones clamped", [](LauncherSettings* s) { s->input_source[0] = 7; s->deadzone[1] = -4; },
     [](const GameSettings* g) { EXPECT_EQ(g->Bindings.Source[0], 2); EXPECT_EQ(g->Bindings.Deadzone[1], 0); }},
    {"switches stored as 0 or 1", [](LauncherSettings* s) { s->integer_scale = 5; s->skip_launcher = -3; },
     [](const GameSettings* g) { EXPECT_EQ(g->IntegerScale, 1); EXPECT_EQ(g->SkipLauncher, 1); }},
    {"player 3 bindings do not reach the game", [](LauncherSettings* s) { s->player_keys[2][0] = 99; },
     [](const GameSettings* g) {
         for (int p = 0; p < 2; ++p)
             for (int r = 0; r < 8; ++r) EXPECT_NE(g->Bindings.Buttons[p][r].Key, 99);
     }},
};

TEST(LauncherSettingsCopy, CopyBackClamps) {
    static const int ids[6] = {1, 2, 3, 4, 5, 6};
    for (const CopyBackCase& c : kCopyBack) {
        SCOPED_TRACE(c.name);
        GameSettings g{};
        LauncherSettings s{};
        vui_copy_settings_to_launcher_from(&g, &s, ids, 6);
        c.set(&s);
        vui_copy_settings_from_launcher_to(&s, &g, ids, 6);
        c.check(&g);
    }
}

TEST(LauncherSettingsCopy, RowOrderAndShortcutIds) {
    GameSettings g{};
    for (int r = 0; r < 8; ++r) g.Bindings.Buttons[0][r] = {100 + r, 200 + r};
    g.Bindings.Shortcuts[0] = {7, 8};  // disk
    g.Bindings.Shortcuts[1] = {9, 10};
    static const int cart[6] = {1, 2, 3, 4, 5, 6};
    LauncherSettings s{};
    vui_copy_settings_to_launcher_from(&g, &s, cart, 6);
    // Launcher rows up, down, left, right, a, b, start, select.
    const int want[8] = {104, 105, 106, 107, 100, 101, 103, 102};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(s.player_keys[0][r], want[r]) << r;
    EXPECT_EQ(s.shortcut_keys[0], 9);
    s.shortcut_keys[0] = 55;
    vui_copy_settings_from_launcher_to(&s, &g, cart, 6);
    EXPECT_EQ(g.Bindings.Shortcuts[1].Key, 55);
    EXPECT_EQ(g.Bindings.Shortcuts[0].Key, 7);  // the disk row stays untouched for a cartridge
}

TEST(LauncherGameEntry, PathsTitlesAndDigest) {
    char buf[1100];
    struct { const char* in; const char* out; } cfg[] = {
        {"C:\\games\\config.ini", "C:\\games\\rom.cfg"}, {"a\\b/config.ini", "a\\b/rom.cfg"},
        {"a/b\\config.ini", "a/b\\rom.cfg"}, {nullptr, "rom.cfg"}};
    for (auto& c : cfg) {
        vui_rom_cfg_path_for(c.in, buf, sizeof buf);
        EXPECT_STREQ(buf, c.out);
    }
    vui_game_title(nullptr, "/x/y/Some Game.v2.nes", buf, sizeof buf);
    EXPECT_STREQ(buf, "Some Game.v2");
    vui_game_title(nullptr, nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "NES");
    uint8_t d[32];
    std::string hex(64, 'a');
    EXPECT_TRUE(vui_decode_sha256_hex(hex.c_str(), d));
    hex[63] = 'g';
    EXPECT_FALSE(vui_decode_sha256_hex(hex.c_str(), d));
}

TEST(LauncherConsoles, MatchersAndProfiles) {
    EXPECT_TRUE(vui_is_console_nes("famicom"));
    EXPECT_TRUE(vui_is_console_nes("FAMICOM"));
    EXPECT_TRUE(vui_is_console_nes("NintendoEntertainmentSystem"));
    EXPECT_FALSE(vui_is_console_nes("nes "));
    EXPECT_FALSE(vui_is_console_nes(nullptr));
    ConsoleDescriptor d{};
    d.system_name = "Famicom";
    EXPECT_STREQ(vui_find_console_profile(&d)->key, "nes");
    ConsoleDescriptor e{};
    e.bios_used = 1;
    EXPECT_STREQ(vui_find_console_profile(&e)->key, "psx");
    EXPECT_STREQ(vui_find_console_profile(nullptr)->key, "snes");
}

// Each byte is one unit wide, so widths count bytes.
float byte_width(const char* s) { return float(std::strlen(s)); }

TEST(LauncherText, EllipsisAndScriptTextKeepCodePoints) {
    char out[64];
    // "…" is 3 bytes. At width 5 a byte-wise cut would keep half of é; the
    // code-point cut drops é whole.
    vui_fit_text_left_ellipsis("xxxx\xC3\xA9z", 5.0f, out, sizeof out, byte_width);
    EXPECT_STREQ(out, "\xE2\x80\xA6z");
    vui_fit_text_left_ellipsis("xxxx\xC3\xA9z", 6.0f, out, sizeof out, byte_width);
    EXPECT_STREQ(out, "\xE2\x80\xA6\xC3\xA9z");
    vui_fit_text_left_ellipsis("abcdef", 2.0f, out, sizeof out, byte_width);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    vui_fit_text_left_ellipsis("abc", 3.0f, out, sizeof out, byte_width);
    EXPECT_STREQ(out, "abc");

    char t[32];
    std::string s(30, 'a');
    s += "\xE2\x82\xAC";  // euro sign straddles the 31-byte limit
    vui_dbg_cut_utf8(s.c_str(), t, sizeof t);
    EXPECT_EQ(std::string(t), std::string(30, 'a'));

    EXPECT_EQ(vui_dbg_script_parse("view:settings;; wait:2; shot:a.png;quit"), 4);
}

}  // namespace

namespace {

// A rom.cfg that names a file removed since (a temporary copy played last
// time): the dashboard says which file is gone, not only that one cannot be
// opened.
TEST(LauncherModelInit, RememberedRomThatIsGoneIsNamed) {
    std::string dir = test_temp_dir("gone_rom");
    std::string cfg = dir + "/rom.cfg", gone = dir + "/played_once.nes";
    FILE* f = std::fopen(cfg.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", gone.c_str());
    std::fclose(f);
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("nes", &d);
    d.rom_cfg_path = cfg.c_str();
    LauncherSettings s{};
    static LauncherModel m;
    vui_model_init(&m, &s, &d, "");
    EXPECT_EQ(std::string(m.media.verdict_notice),
              "The last ROM played, " + gone +
                  ", is no longer there (moved or deleted). Select it again; the launcher remembers the new choice.");
}

}  // namespace
