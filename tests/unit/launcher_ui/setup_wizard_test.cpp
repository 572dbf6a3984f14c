// The first-run setup wizard, its progress modal, the BIOS dialogs, the disc
// panel and the disc-set rules behind them, drawn one frame at a time
// without a window and read back through the drawing helpers' observer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "disc_panel.h"
#include "jobs.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "model.h"
#include "ui_frame.h"
#include "wizard.h"

// The file's own names: a batch compiles it with its neighbours.
namespace setup_wizard_test {

namespace {

// Every test in this namespace works on this one model, and open_model initialises it again before
// each use. Fields a test sets by hand, such as job_running or action, must therefore be set after
// open_model, and nothing should count on what an earlier test left here.
LauncherModel g_model;

// Owns a fresh folder under /tmp for one test and removes it with everything in it when the test
// ends. Paths from file() and their c_str() pointers may be stored in disc rows, so the strings
// must outlive the descriptor that uses them.
struct TmpDir {
    std::string path;
    TmpDir() {
        char t[] = "/tmp/kes_wizard_XXXXXX";
        // mkdtemp overwrites the XXXXXX in t with the name it made up, so t holds the real path on
        // success. On failure it returns null and path stays empty.
        path = mkdtemp(t) ? t : "";
    }
    ~TmpDir() {
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // would end the program if it happened in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Creates a one-byte file and returns its full path. The name may hold folders:
    // "Disc1/game.cue" makes Disc1 first, because fopen would not create it. The content means
    // nothing, as the callbacks in these tests judge a file by its path alone.
    std::string file(const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path());
        std::string p = path + "/" + name;
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fputs("x", f);
            std::fclose(f);
        }
        return p;
    }
};

// Returns 1 at once and leaves its buffers alone. The BIOS dialog test needs it to be present in
// the descriptor, so that generating from a disc is on offer, not for any work it does.
int prepare_ok(const char*, char*, int, char*, int) { return 1; }

// Gives the descriptor most tests start from. The console's own values are filled in first and
// then overridden, so the assignments must stay below the fill call. Tests change single fields of
// the returned copy before they open the model.
ConsoleDescriptor setup_desc(const char* console = "nes") {
    ConsoleDescriptor d{};
    vui_fill_console_descriptor(console, &d);
    d.setup_jobs = 1;
    d.rom_cfg_path = nullptr;
    // Remembered paths are shared by every test process through the
    // program's folder: these tests write none.
    d.host_persists_media_paths = 1;
    return d;
}

// Builds the model; an empty content path means no content at all, never
// a file another test process remembered.
void open_model(const LauncherSettings* s, const ConsoleDescriptor* d, const std::string& content) {
    vui_model_init(&g_model, s, d, content.c_str());
    if (content.empty()) vui_select_content_file(&g_model.media, "");
}

}  // namespace

// The first half asks for the wizard in two ways, setup_always and an explicit open, and still
// expects no drawn item, because setup_jobs is 0. The second half changes only setup_jobs, which
// shows that this field is what held the wizard back.
TEST(SetupWizard, NothingWithoutSetupJobs) {
    UiFrame ui;
    ConsoleDescriptor d = setup_desc();
    d.setup_jobs = 0;
    d.setup_always = 1;
    open_model(nullptr, &d, "");
    vui_set_setup_open(&g_model, true, 1);
    ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); });
    EXPECT_TRUE(probe_items().empty());
    d.setup_jobs = 1;
    open_model(nullptr, &d, "");
    EXPECT_TRUE(g_model.media.setup_open) << "setup_always opens it at construction";
    ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); });
    EXPECT_TRUE(ui.has("First-run setup", VUI_PROBE_POPUP));
    EXPECT_TRUE(ui.has("Setup required"));
    const ProbeItem* cont = ui.find("Continue to launcher", VUI_PROBE_BUTTON);
    // The fatal ASSERT leaves the test here if the button was not drawn, since the next check
    // dereferences the pointer.
    ASSERT_NE(cont, nullptr);
    EXPECT_FALSE(cont->enabled) << "no content selected";
    char hint[160];
    EXPECT_STREQ(vui_setup_confirm_hint(&g_model, hint, sizeof hint), "Select a ROM first");
    // Both fields are written directly, so neither a ROM file nor a worker is needed. Content has
    // to be set as well as the job flag: the hint about the missing ROM was shown a moment ago,
    // and the job hint is expected once that reason is gone.
    g_model.media.content_selected = 1;
    g_model.media.job_running = 1;
    EXPECT_STREQ(vui_setup_confirm_hint(&g_model, hint, sizeof hint), "Wait for the current job to finish");
}

// The pairs are picked to overlap. "Game Boy" is family 0 but "Game Boy Advance" is 2, and "NES"
// is 0 although "snes", which contains it, is 3. A looser substring match would break one of them.
// Empty and null names must give 0.
TEST(SetupWizard, PlatformFamilies) {
    struct Case {
        const char* name;
        int family;
    } cases[] = {
        {"Sony PlayStation", 1}, {"psx", 1},          {"PS1 build", 1}, {"Game Boy Advance", 2}, {"gba", 2},
        {"SUPER NINTENDO", 3},   {"snes", 3},         {"NES", 0},       {"Game Boy", 0},         {"", 0},
        {nullptr, 0},
    };
    // The message swaps a null name for the word "null", because a null char pointer must not be
    // streamed.
    for (const Case& c : cases) EXPECT_EQ(vui_platform_family_of_name(c.name), c.family) << (c.name ? c.name : "null");
}

namespace {

// A fake font: every byte of a character's encoding is 10 wide (so a cut
// inside a character would "fit" one step further), lines wrap at `width`
// and are 10 high.
float fake_height(const char* text, void* ctx) {
    int width = *static_cast<int*>(ctx);
    int bytes = int(std::strlen(text));
    int per_line = width / 10;
    int lines = bytes == 0 ? 1 : (bytes + per_line - 1) / per_line;
    return float(lines * 10);
}

// Walks the string one character at a time and fails on a stray continuation byte, a character cut
// off by the end, or a lead byte without its continuation bytes. It checks structure only:
// overlong forms and surrogates would pass.
bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means 2 bytes, 1110 means 3, 11110 means 4. For
        // "é" the first byte is 0xC3, and 0xC3 >> 5 is 6, so n is 2. A continuation byte matches
        // none of these and gives 0.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n);
    }
    return true;
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

// The limit of 21 lies between two fake lines (20) and three (30). At width 100 two lines hold 20
// bytes and the ellipsis takes 3, leaving 17: the ASCII case can keep all 17, but the "é" case
// only 16, since byte 17 is half a character. The last case has an odd offset at 259 bytes, which
// also falls inside an "é".
TEST(SetupWizard, StatusLineCutToTwoLines) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        bool cut;
    } cases[] = {
        {"fits", "short text", 200, false},
        {"ASCII cut", repeat("abcd ", 20), 100, true},
        {"two-byte characters", repeat("é", 60), 100, true},
        {"three-byte characters", repeat("…", 60), 110, true},
        {"fits whole though long", "a" + repeat("é", 120), 2000, false},
        {"first cut lands inside a character", "ab" + repeat("é", 200), 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = c.width;
        // Roomy enough for the longest result checked below: 259 bytes of text, 3 for the ellipsis
        // and the terminating zero make 263.
        char out[300];
        vui_cut_to_two_lines(c.text.c_str(), 21.0f, fake_height, &width, out, sizeof out);
        std::string shown = out;
        EXPECT_TRUE(valid_utf8(shown)) << "never cut inside a character";
        EXPECT_LE(fake_height(out, &width), 21.0f);
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "…");
        std::string prefix = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(c.text.compare(0, prefix.size(), prefix), 0) << "a prefix of the text";
        EXPECT_LE(prefix.size(), 259u);
        // One more character would not fit (unless the 259-byte cut ended it).
        size_t next = prefix.size() + 1;
        while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
        if (next <= 259) {
            EXPECT_GT(fake_height((c.text.substr(0, next) + "…").c_str(), &width), 21.0f);
        }
    }
}

// The status text alone decides the colour: a line starting with WARNING or telling the player not
// to close the window gets the warning colour, ordinary progress the accent colour. The closing
// note depends on close_after_job, so its absence is checked before the flag is set.
TEST(SetupWizard, ProgressModalWarningsAndCloseNote) {
    UiFrame ui;
    ConsoleDescriptor d = setup_desc();
    open_model(nullptr, &d, "");
    g_model.media.job_running = 1;  // drawn as while a job runs; no worker belongs to this model
    struct Case {
        const char* status;
        bool warn;
    } cases[] = {{"WARNING: slow disk", true}, {"Do not close the window", true}, {"Building game…", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        vui_copy_text(g_model.media.status_text, 256, c.status);
        ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); });
        EXPECT_TRUE(ui.has("Setup progress", VUI_PROBE_POPUP));
        const ProbeItem* line = ui.find(c.status);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->colour, c.warn ? ui.theme.warn : ui.theme.accent);
    }
    EXPECT_FALSE(ui.has("Closing when this job finishes."));
    g_model.close_after_job = 1;
    ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); });
    EXPECT_TRUE(ui.has("Closing when this job finishes."));
    // Cleared by hand because g_model outlives the test and no worker exists that would ever reset
    // the flag.
    g_model.media.job_running = 0;
}

// With build_required the wizard has no confirm button, so drawing it after build_done is set must
// close it. The same steps run with a restart pending, where the wizard has to stay open.
TEST(SetupWizard, BuildRequiredConfirmsByItselfExceptAtRestart) {
    TmpDir dir;
    std::string rom = dir.file("game.nes");
    for (int action : {VUI_ACTION_NONE, VUI_ACTION_RESTART}) {
        SCOPED_TRACE(action);
        UiFrame ui;
        ConsoleDescriptor d = setup_desc();
        d.build_required = 1;
        open_model(nullptr, &d, rom);
        vui_set_setup_open(&g_model, true, 1);
        g_model.action = action;
        ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); }, 1);
        EXPECT_TRUE(g_model.media.setup_open) << "not confirmable before a build";
        EXPECT_FALSE(ui.has("Continue to launcher", VUI_PROBE_BUTTON)) << "no confirm button with build_required";
        g_model.media.build_done = 1;
        ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); }, 1);
        // Reads as: still open exactly when the action is a restart. For VUI_ACTION_NONE both
        // sides are false, for VUI_ACTION_RESTART both are true.
        EXPECT_EQ(g_model.media.setup_open != 0, action == VUI_ACTION_RESTART);
    }
}

// Disc rows may name files that do not exist, and the wizard counts only those found. The search
// for siblings needs at least one located disc to start from, hence the disabled button in the
// case with none.
TEST(SetupWizard, DiscSetLocator) {
    TmpDir dir;
    std::string d1 = dir.file("Game (Disc 1).cue");
    std::string d2 = dir.file("Game (Disc 2).cue");
    std::string d3 = dir.file("Game (Disc 3).cue");
    // The folder "elsewhere" is never created, so these paths keep the right file name but point
    // nowhere.
    std::string missing2 = dir.path + "/elsewhere/Game (Disc 2).cue";
    std::string missing3 = dir.path + "/elsewhere/Game (Disc 3).cue";
    struct Case {
        const char* name;
        const char* p1;
        const char* p2;
        const char* count;
        bool all;
        bool find_enabled;
    } cases[] = {
        {"two of three", d1.c_str(), d2.c_str(), "2 of 3 located", false, true},
        {"none", missing2.c_str(), missing2.c_str(), "0 of 3 located", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFrame ui;
        DiscSetEntry rows[3] = {{1, nullptr, c.p1}, {2, nullptr, c.p2}, {3, nullptr, missing3.c_str()}};
        ConsoleDescriptor d = setup_desc("psx");
        d.disc_set = rows;
        d.disc_set_count = 3;
        open_model(nullptr, &d, "");
        vui_set_setup_open(&g_model, true, 1);
        ui.draw([&] { vui_draw_setup_wizard(&g_model, &ui.theme); });
        const ProbeItem* count = ui.find(c.count);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->colour, ui.theme.warn);
        // Any of three step numbers is accepted, since the test is about the disc section and not
        // about how many sections come before it.
        EXPECT_TRUE(ui.has("3. Disc images (3)") || ui.has("1. Disc images (3)") || ui.has("2. Disc images (3)"));
        const ProbeItem* find = ui.find("Find other discs", VUI_PROBE_BUTTON);
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->enabled, c.find_enabled);
    }
    // "Game (Disc 1).cue" finds its siblings in the same folder.
    DiscSetEntry rows[3] = {{1, nullptr, d1.c_str()}, {2, nullptr, missing2.c_str()}, {3, nullptr, missing3.c_str()}};
    ConsoleDescriptor d = setup_desc("psx");
    d.disc_set = rows;
    d.disc_set_count = 3;
    open_model(nullptr, &d, "");
    // Only disc 1 exists where its row says. The two others are found next to it, so the result is
    // 2, and slots 1 and 2, counted from zero, now hold the real paths instead of the missing
    // ones.
    EXPECT_EQ(vui_find_other_discs(&g_model.media), 2);
    EXPECT_STREQ(vui_disc_path(&g_model.media, 1), d2.c_str());
    EXPECT_STREQ(vui_disc_path(&g_model.media, 2), d3.c_str());
}

namespace {

// Decides by path: anything containing "retail" is unusable until prepared, and everything else,
// null included, is usable with an empty message. The search covers the whole path, so a test
// folder must not contain that word either.
int check_by_name(const char* bios, BiosCheckResult* out) {
    bool retail = bios && std::strstr(bios, "retail");
    out->usable = !retail;
    out->needs_prepare = retail;
    std::snprintf(out->message, sizeof out->message, "%s", retail ? "Not compiled in." : "");
    return 1;
}
int bios_prepare_ok(const char*, char*, int, VuiJobProgressFn, LauncherJob*) { return 1; }

}  // namespace

// Each row fixes which button the dialog offers and whether it can be pressed. Generating needs
// selected content, so the first row has it disabled and the second enabled. With a bios_prepare
// callback the button becomes "Prepare BIOS" and works without content. "Use OpenBIOS" is expected
// in all rows.
TEST(BiosDialogs, SwitchAndNotReady) {
    TmpDir dir;
    std::string rom = dir.file("game.bin"), retail = dir.file("retail.bin");
    struct Case {
        const char* name;
        bool switch_dialog;
        bool can_prepare;
        bool content;
        const char* popup;
        const char* selection;
        const char* button;
        bool enabled;
    } cases[] = {
        {"switch, no generate", true, false, false, "Switch BIOS?", "Selected:", "Generate & rebuild…", false},
        {"switch, disc to generate from", true, false, true, "Switch BIOS?", "Selected:", "Generate & rebuild…", true},
        {"switch, BIOS preparation", true, true, false, "Switch BIOS?", "Selected:", "Prepare BIOS", true},
        {"not ready, built-in", false, false, true, "BIOS not ready to Play", "Current selection: OpenBIOS",
         "Generate & rebuild…", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFrame ui;
        ConsoleDescriptor d = setup_desc("psx");
        d.bios_used = 1;
        d.bios_check_simple = check_by_name;
        d.prepare_disc = prepare_ok;
        if (c.can_prepare) d.bios_prepare = bios_prepare_ok;
        open_model(nullptr, &d, c.content ? rom : "");
        vui_set_setup_open(&g_model, false, -1);  // with the wizard open a pick switches at once
        if (c.switch_dialog) {
            vui_choose_bios_file(&g_model.media, retail.c_str());
            // Fatal on purpose: unless the pick is held as pending, the switch dialog has no
            // question to show and the later checks would say nothing useful.
            ASSERT_TRUE(g_model.media.bios_switch_pending);
        } else {
            vui_open_bios_not_ready_dialog(&g_model);
        }
        ui.draw([&] {
            vui_draw_switch_bios_dialog(&g_model, &ui.theme);
            vui_draw_bios_not_ready_dialog(&g_model, &ui.theme);
        });
        EXPECT_TRUE(ui.has(c.popup, VUI_PROBE_POPUP));
        EXPECT_TRUE(ui.has(c.selection));
        if (c.switch_dialog) {
            EXPECT_TRUE(ui.has(retail));
        }
        if (c.can_prepare) {
            EXPECT_TRUE(ui.has(vui_prepare_bios_note(&g_model)));
        }
        const ProbeItem* b = ui.find(c.button, VUI_PROBE_BUTTON);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->enabled, c.enabled);
        EXPECT_TRUE(ui.has("Use OpenBIOS", VUI_PROBE_BUTTON));
        // Cancel closes it.
        if (c.switch_dialog) vui_cancel_bios_switch(&g_model);
        else vui_close_bios_not_ready_dialog(&g_model);
        ui.draw([&] {
            vui_draw_switch_bios_dialog(&g_model, &ui.theme);
            vui_draw_bios_not_ready_dialog(&g_model, &ui.theme);
        });
        EXPECT_FALSE(ui.has(c.popup, VUI_PROBE_POPUP));
        // Lets a job the model may have started finish before d goes out of scope at the end of
        // this round.
        vui_job_wait(&g_model);
    }
}

// Missing is expected where a BIOS is used and it is neither usable nor marked as not needed. The
// prompt asks for more: a BIOS path, selected content, no running job and, for a disc profile, a
// recognised disc. A console with a named BIOS prompts only if the file needs preparing.
TEST(LauncherBiosPredicates, Table) {
    TmpDir dir;
    std::string rom = dir.file("game.nes");
    struct Case {
        const char* name;
        bool bios_used, not_needed, usable, needs_prepare, job, content, bios_path, named, disc, status0;
        bool missing, prompt;
    } cases[] = {
        // name                        used nn  use prep job cont path named disc st0  missing prompt
        {"no BIOS console",            0,   0,  0,  0,   0,  1,   1,   0,    0,   0,   false, false},
        {"usable",                     1,   0,  1,  0,   0,  1,   1,   0,    0,   0,   false, false},
        {"not needed for this content", 1,  1,  1,  0,   0,  1,   1,   0,    0,   0,   false, false},
        {"missing, unnamed",           1,   0,  0,  0,   0,  1,   1,   0,    0,   0,   true,  true},
        {"missing while preparing",    1,   0,  0,  1,   0,  1,   1,   0,    0,   0,   true,  true},
        {"named: only a preparation prompts", 1, 0, 0, 0, 0, 1,  1,   1,    0,   0,   true,  false},
        {"named, needs preparing",     1,   0,  0,  1,   0,  1,   1,   1,    0,   0,   true,  true},
        {"no BIOS path",               1,   0,  0,  1,   0,  1,   0,   0,    0,   0,   true,  false},
        {"job running",                1,   0,  0,  1,   1,  1,   1,   0,    0,   0,   true,  false},
        {"no content",                 1,   0,  0,  1,   0,  0,   1,   0,    0,   0,   true,  false},
        {"disc not recognized",        1,   0,  0,  1,   0,  1,   1,   0,    1,   1,   true,  false},
        {"disc recognized",            1,   0,  0,  1,   0,  1,   1,   0,    1,   0,   true,  true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleDescriptor d = setup_desc();
        open_model(nullptr, &d, rom);
        MediaModel& md = g_model.media;
        // These fields are overwritten after open_model so that each row sets the whole state the
        // predicates see, whatever the model worked out from the ROM.
        g_model.bios_used = c.bios_used;
        g_model.bios_name = c.named ? "FDS BIOS" : nullptr;
        md.bios_not_needed = c.not_needed;
        md.bios_usable = c.usable;
        md.bios_needs_prepare = c.needs_prepare;
        md.job_running = c.job;
        md.content_selected = c.content;
        vui_copy_text(md.bios_path, sizeof md.bios_path, c.bios_path ? "/b/bios.bin" : "");
        md.disc_profile = c.disc;
        // The st0 column is inverted: 1 in the table means status 0, a disc that was not
        // recognised. It matters only in rows where disc_profile is set.
        md.disc_info.status = c.status0 ? 0 : 1;
        EXPECT_EQ(vui_bios_missing(&g_model), c.missing);
        EXPECT_EQ(vui_play_needs_bios_prompt(&g_model), c.prompt);
    }
    EXPECT_FALSE(vui_bios_missing(nullptr));
    EXPECT_FALSE(vui_play_needs_bios_prompt(nullptr));
}

namespace {

// Returns 0 and leaves out untouched for a path containing "unknown". Any other disc gets fixed
// data with a good region, an SBI state the panel shows as "Missing", and a failed track check
// with its message, so one answer feeds several rows of the panel.
int identity_named(const char* content, DiscIdentity* out) {
    if (std::strstr(content, "unknown")) return 0;
    std::snprintf(out->serial, sizeof out->serial, "SLUS-00001");
    std::snprintf(out->region, sizeof out->region, "NTSC-U");
    out->region_ok = 1;
    out->status = 1;
    out->sbi_state = 1;
    out->track_count = 2;
    out->tracks_ok = 0;
    std::snprintf(out->message, sizeof out->message, "Track 2 is missing.");
    return 1;
}

int sbi_beside(const char*, const char*, char* out, size_t, char*, size_t) {
    out[0] = 0;  // the data went beside the disc: no new file
    return 1;
}

// The serial and status 2 differ from what identity_named gives, so a test can tell which source
// answered.
bool fallback_says_verified(LauncherModel*, DiscIdentity* info) {
    info->status = 2;
    std::snprintf(info->serial, sizeof info->serial, "FALLBACK");
    return true;
}

}  // namespace

// The second and third rows use the same disc and the same identity, with its failed track check.
// Only netplay differs, which shows that the "Tracks" row and its notice appear for netplay alone.
TEST(DiscPanel, RowsAndStatus) {
    TmpDir dir;
    std::string disc = dir.file("Game.cue"), unknown = dir.file("unknown.cue");
    struct Case {
        const char* name;
        std::string content;
        bool netplay;
        const char* status;
        const char* serial;
        const char* sbi;
        bool tracks_row;
    } cases[] = {
        {"nothing selected", "", false, "No disc selected", "—", "—", false},
        {"identified", disc, false, "Disc verified", "SLUS-00001", "Missing", false},
        {"identified, netplay shows tracks", disc, true, "Disc verified", "SLUS-00001", "Missing", true},
        {"the game does not know it", unknown, false, "Disc not recognized", "—", "N/A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFrame ui;
        ConsoleDescriptor d = setup_desc("psx");
        d.disc_identity = identity_named;
        open_model(nullptr, &d, c.content);
        g_model.netplay_on = c.netplay;
        ui.draw([&] { vui_draw_disc_panel(&g_model, &ui.theme, 400); });
        EXPECT_TRUE(ui.has(c.status));
        EXPECT_TRUE(ui.has(c.serial));
        EXPECT_TRUE(ui.has(c.sbi));
        EXPECT_EQ(ui.has("Tracks"), c.tracks_row);
        EXPECT_EQ(ui.has("Track 2 is missing."), c.tracks_row) << "the notice follows the failed track check";
    }
}

// The sections share one descriptor and change it step by step, so their order matters: sbi_import
// is set for one section and cleared for the next. Each opens the model again after changing the
// descriptor. disc_identity is never set here.
TEST(DiscPanel, DiscSetFaults) {
    TmpDir dir;
    std::string a = dir.file("Disc1/game.cue"), b = dir.file("Disc2/game.cue"), sbi = dir.file("Disc2/game.sbi");
    std::string plain = dir.file("other.bin");

    // Two discs with one file name in two folders: the exact path decides.
    DiscSetEntry same_name[2] = {{1, nullptr, a.c_str()}, {2, nullptr, b.c_str()}};
    ConsoleDescriptor d = setup_desc("psx");
    d.disc_set = same_name;
    d.disc_set_count = 2;
    open_model(nullptr, &d, a);
    // The argument is a slot counted from zero, whereas active_disc holds the number from the row.
    // Slot 1 is the row numbered 2, so the two checks below expect 1 and 2.
    vui_select_disc(&g_model.media, 1);
    EXPECT_EQ(g_model.media.disc_index, 1) << "picking disc 2 activates slot 1";
    EXPECT_EQ(g_model.media.active_disc, 2);
    open_model(nullptr, &d, a);
    vui_select_content_file(&g_model.media, b.c_str());
    EXPECT_EQ(g_model.media.disc_index, 1) << "browsing to disc 2's file while disc 1 is active";
    // Spelled this way, the path equals neither stored string, though it leads to disc 1's file.
    // Both rows share the stem "game", so the slot made active by the previous selection, 1, is
    // kept.
    vui_select_content_file(&g_model.media, (dir.path + "/Disc2/../Disc1/game.cue").c_str());
    EXPECT_EQ(g_model.media.disc_index, 1) << "no exact match: the active slot's stem wins";

    // An SBI import that names no new file keeps the slot's disc.
    d.sbi_import = sbi_beside;
    open_model(nullptr, &d, b);
    // The callback reports success with an empty output path. The slot must then keep the disc it
    // had, and neither the .sbi path nor the empty string may replace it.
    vui_set_disc_path(&g_model.media, 1, sbi.c_str());
    EXPECT_STREQ(vui_disc_path(&g_model.media, 1), b.c_str());
    EXPECT_STREQ(g_model.media.content_path, b.c_str());
    vui_select_content_file(&g_model.media, sbi.c_str());
    EXPECT_STREQ(g_model.media.content_path, b.c_str()) << "the same through the content chooser";

    // Without an identity callback a file is not called verified.
    d.sbi_import = nullptr;
    open_model(nullptr, &d, plain);
    EXPECT_EQ(g_model.media.disc_info.status, 0);
    EXPECT_STREQ(g_model.media.disc_info.serial, "");
    EXPECT_STREQ(vui_disc_status_text(&g_model), "Disc not recognized");

    // A console profile's own identity is asked when the game gives none.
    ConsoleProfile profile = *vui_console_profile_by_key("psx");
    profile.identity_fallback = fallback_says_verified;
    // The fallback and its owner go straight into the opened model, before the next selection,
    // because selecting a file is what asks for the identity.
    g_model.media.identity_fallback = profile.identity_fallback;
    g_model.media.identity_owner = &g_model;
    vui_select_content_file(&g_model.media, a.c_str());
    EXPECT_EQ(g_model.media.disc_info.status, 2);
    EXPECT_STREQ(g_model.media.disc_info.serial, "FALLBACK");

    // A disc with no proposed file is still a disc of the set.
    DiscSetEntry gap_rows[3] = {{1, nullptr, a.c_str()}, {2, "Second", nullptr}, {3, nullptr, b.c_str()}};
    d.disc_set = gap_rows;
    d.disc_set_count = 3;
    open_model(nullptr, &d, "");
    EXPECT_EQ(vui_disc_count(&g_model.media), 3);
    // Index 1 is the row without a path. It keeps its place and its own label, so the discs after
    // it do not move up.
    EXPECT_STREQ(vui_disc_label(&g_model.media, 1), "Second");

    // The settings hold the disc's number; slots are found by it.
    DiscSetEntry numbered[2] = {{5, nullptr, a.c_str()}, {6, nullptr, b.c_str()}};
    d.disc_set = numbered;
    d.disc_set_count = 2;
    LauncherSettings s{};
    s.active_disc = 6;
    open_model(&s, &d, "");
    EXPECT_EQ(g_model.media.disc_index, 1);
    s.active_disc = 2;  // slot 1's index + 1, but no disc has that number
    open_model(&s, &d, "");
    // An unknown number falls back to the first slot. Treating 2 as a position would have given
    // slot 1.
    EXPECT_EQ(g_model.media.disc_index, 0);
}

}  // namespace setup_wizard_test
