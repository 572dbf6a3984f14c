// The settings page drawn headless with Dear ImGui's default font: the column
// rule, the DISPLAY rows, the graphics preset row, the SOLAR card, the shader
// folder opener, and the shader scan over a fixture tree.
#include <gtest/gtest.h>
#include <imgui.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "pages.h"
#include "run.h"
#include "shader_scan.h"

// The file's own names: a batch compiles it with its neighbours.
namespace settings_page_test {

namespace fs = std::filesystem;

namespace {

// The page code runs in real ImGui frames without a window or renderer, and a text observer copies
// each string it reports into g_seen, where tests look for rows, their order or their absence. A
// drawing test first makes a Headless, which installs the theme and observer and empties the log,
// then gets a model from build and passes a draw call to frame. The log grows from frame to frame
// until it is cleared. The last tests need no drawing: they start a small script as the desktop
// opener and scan a folder tree made for the purpose.
std::vector<std::string> g_seen;
void observe(const char* text) { g_seen.push_back(text); }

// One ImGui context with the built-in pixel font, whose glyphs are whole
// pixels wide, so that widths compare exactly.
class Headless {
 public:
    Headless() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without this ImGui would read and write imgui.ini in the working directory, and a window
        // state from an earlier run could change the layout.
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* px;
        int w, h;
        // The pixels are thrown away; the call is made because it builds the font atlas, which no
        // renderer backend does here and which text layout depends on.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        // Large enough to hold the 2800 high test window whole, so rows far down the page are not
        // lost at the edge of the display.
        io.DisplaySize = ImVec2(4000, 3000);
        io.DeltaTime = 1.0f / 60.0f;
        vui_launcher_theme_default(&theme);
        vui_set_current_theme(&theme);
        // The log is global, so each new Headless starts it empty. Text from an earlier test or
        // table row would otherwise count as drawn.
        g_seen.clear();
        vui_set_ui_text_observer(observe);
    }
    // The observer and the theme pointer are withdrawn first. The theme is a member of this
    // object, so a pointer left behind would outlive what it points to.
    ~Headless() {
        vui_set_ui_text_observer(nullptr);
        vui_set_current_theme(nullptr);
        ImGui::DestroyContext();
    }
    // Draws one frame in a window whose content region is `width` wide.
    template <class F>
    float frame(float width, F draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The window is made wider than asked by pad_, the part its borders and padding take from
        // the content.
        ImGui::SetNextWindowSize(ImVec2(width + pad_, 2800));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // Read before anything is drawn, while the cursor still stands at the start of the content
        // region.
        float avail = ImGui::GetContentRegionAvail().x;
        draw();
        ImGui::End();
        // EndFrame closes the frame without producing draw data; the tests need only the layout
        // and the reported text.
        ImGui::EndFrame();
        return avail;
    }
    // Finds the window width that gives a content width: measured once.
    void calibrate() {
        // pad_ must be 0 while measuring, or an earlier result would be counted in. If a window of
        // 1000 leaves 984 for content, pad_ becomes 16 and later frames come out at the width
        // asked for.
        pad_ = 0;
        float got = frame(1000, [] {});
        pad_ = 1000 - got;
    }
    LauncherTheme theme;

 private:
    // Stays 0 unless calibrate is called; the content is then somewhat narrower than asked, which
    // is fine for tests that look only at text.
    float pad_ = 0;
};

// The three objects are static because the returned pointer is used after the call. Every call
// overwrites them, so a test can work with only one model at a time. prep runs after the defaults
// and before vui_model_init, so it can override the player count and the init sees its changes;
// being a plain function pointer, it accepts only lambdas without captures.
LauncherModel* build(void (*prep)(ConsoleDescriptor*, LauncherSettings*), const char* console = "nes") {
    static ConsoleDescriptor d;
    static LauncherSettings s;
    static LauncherModel m;
    d = ConsoleDescriptor{};
    vui_fill_console_descriptor(console, &d);
    d.player_count = 2;
    s = LauncherSettings{};
    if (prep) prep(&d, &s);
    vui_model_init(&m, &s, &d, nullptr);
    return &m;
}

// Keeps the order and the repeats of `seen` and drops the strings not asked for. Comparing the
// result with the wanted list therefore catches a missing row, a swapped one and one drawn twice.
std::vector<std::string> only(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
    std::set<std::string> set(wanted.begin(), wanted.end());
    std::vector<std::string> out;
    for (const std::string& s : seen)
        if (set.count(s)) out.push_back(s);
    return out;
}

// Matches whole strings only, so looking for "BIOS" is not satisfied by "OpenBIOS". It covers
// everything logged since the last clear.
bool seen(const char* text) {
    for (const std::string& s : g_seen)
        if (s == text) return true;
    return false;
}

TEST(SettingsPage, TwoColumnsFromTheExactThresholdWidth) {
    Headless h;
    h.calibrate();
    LauncherModel* m = build(nullptr);
    float gap = h.theme.space_m;
    float need = 0;
    // Text can be measured only while a frame is open, since the current font is set there. One
    // column needs its longest label, 150 for the control and three gaps.
    h.frame(1000, [&] { need = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * gap; });
    // Two columns and the gap between them. If need were 375 and the gap 12, the threshold would
    // be 762: two columns at 762 and one at 761.
    float threshold = 2 * need + gap;
    struct { float width; bool two; } cases[] = {{threshold, true}, {threshold - 1, false}, {threshold + 40, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The flag is global, so it is first set to the wrong answer. The check passes only if
        // drawing the page really decides it anew.
        vui_settings_two_columns = !c.two;
        float avail = h.frame(c.width, [&] { vui_draw_settings_page(m, &h.theme); });
        // The cases differ by a single pixel, so the content width must match exactly or the
        // result would say nothing about the threshold.
        ASSERT_EQ(avail, c.width);
        EXPECT_EQ(vui_settings_two_columns, c.two);
    }
}

void everything(ConsoleDescriptor* d, LauncherSettings* s) {
    // Static because the descriptor keeps a pointer to this array, and it is read after the
    // function has returned.
    static const char* const layouts[] = {"Single", "Stacked"};
    d->window_size_option = d->integer_scale_option = d->renderer_option = 1;
    d->internal_resolution_option = d->dynamic_resolution_option = 1;
    d->aspect_mask = 6;
    d->screen_layout_names = layouts;
    d->screen_layout_count = 2;
    d->scaling_filter_option = d->frame_blend_option = d->antialiasing_option = d->fmv_filter_option = 1;
    d->affine_smoothing_option = d->shader_presets = d->perspective_textures_option = 1;
    d->screen_model_option = d->scanlines_option = d->frame_interpolation_option = d->vsync_option = 1;
    d->skip_fmv_option = d->rewind_option = d->run_ahead_option = d->hd_texture_option = 1;
    // These switch on the features themselves, not just their rows. The expected list below
    // includes follow-up rows such as "Lowest resolution", "Scanline strength" and "Rewind
    // buffer".
    s->renderer_index = 1;
    s->dynamic_resolution = 1;
    s->scanlines = 1;
    s->frame_interpolation = 1;
    s->rewind_enabled = 1;
}

TEST(SettingsPage, AdvancedDisplayRowsInOrder) {
    Headless h;
    LauncherModel* m = build(everything, "psx");
    ASSERT_TRUE(vui_display_has_advanced_options(m));
    h.frame(600, [&] { vui_draw_display_section(m, &h.theme); });
    // This is the drawing order from top to bottom. A new row in the section goes unnoticed until
    // its label is added here, because only() ignores strings it was not given.
    const std::vector<std::string> expected = {
        "DISPLAY", "Window size", "Integer scaling", "Renderer", "Supersampling", "Dynamic resolution",
        "Lowest resolution", "Fullscreen", "Screen layout", "Aspect ratio", "Scaling filter", "Frame blending",
        "Antialiasing", "FMV filtering", "Affine background smoothing", "Shader", "Perspective textures",
        "Screen model", "Scanlines", "Scanline strength", "Frame interpolation", "Presentation target", "VSync",
        "Skip FMVs", "Rewind", "Rewind buffer", "Rewind interval", "Run-ahead", "HD textures"};
    EXPECT_EQ(only(g_seen, expected), expected);
}

TEST(SettingsPage, SimpleDisplayOfThisGame) {
    Headless h;
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings* s) {
        // The game's own descriptor: integer scaling and VSync, no renderer choice.
        d->renderer_option = 0;
        d->hd_texture_option = 0;
        d->vsync_option = 1;
        s->window_scale = 8;
    });
    ASSERT_FALSE(vui_display_has_advanced_options(m));
    h.frame(600, [&] { vui_draw_display_section(m, &h.theme); });
    // The last four names must not be drawn. They are listed so that only() lets them through if
    // they appear, which would break the comparison with the five expected rows.
    const std::vector<std::string> rows = {"Window scale", "Fullscreen", "Integer scaling", "Linear filtering", "VSync",
                                           "Aspect ratio", "Shader", "Window size", "Renderer"};
    EXPECT_EQ(only(g_seen, rows),
              (std::vector<std::string>{"Window scale", "Fullscreen", "Integer scaling", "Linear filtering", "VSync"}));
    EXPECT_EQ(m->settings.window_scale, 8) << "a saved scale the list does not offer stays";
}

void presets(ConsoleDescriptor* d, LauncherSettings*) {
    // Bits 0 and 2 are set, and bit n offers preset n + 1, so the list holds presets 1 and 3.
    d->quality_preset_mask = 0b0101;
    // Gives each preset its own antialiasing value, preset 3 for example 6, so that a later change
    // by hand can be told from the preset.
    d->quality_preset_apply = [](int preset, LauncherSettings* out) { out->antialiasing = preset * 2; };
}

TEST(SettingsPage, GraphicsPresetListAndCustom) {
    Headless h;
    LauncherModel* m = build(presets);
    int entries[4];
    ASSERT_EQ(vui_graphics_preset_entries(m, entries), 2);
    EXPECT_EQ(entries[0], 1);
    EXPECT_EQ(entries[1], 3);
    h.frame(600, [&] { vui_draw_graphics_preset(m, &h.theme); });
    EXPECT_TRUE(seen("Detected")) << "preset 0 previews as detected";
    vui_apply_quality_preset(m, 3);
    // Preset 3 set this to 6, so 0 no longer matches what the preset would give.
    m->settings.antialiasing = 0;  // a watched setting changed by the player
    // Empties the log so that "Custom" must come from the second frame.
    g_seen.clear();
    h.frame(600, [&] { vui_draw_graphics_preset(m, &h.theme); });
    EXPECT_TRUE(seen("Custom"));
    // With the change noticed, the stored preset is 5, the custom entry, while the base still
    // remembers that the player started from 3.
    EXPECT_EQ(m->settings.quality_preset, 5);
    EXPECT_EQ(m->settings.quality_preset_base, 3);
}

TEST(SettingsPage, SolarFullSunZeroShows900) {
    Headless h;
    LauncherModel* m = build([](ConsoleDescriptor* d, LauncherSettings*) { d->solar_sensor = 1; });
    h.frame(600, [&] { vui_draw_solar_section(m, &h.theme); });
    // The two escaped bytes are the UTF-8 form of the superscript two; the three in the next check
    // are a long dash. The strings must match the page's text byte for byte.
    EXPECT_TRUE(seen("900 W/m\xC2\xB2"));
    EXPECT_TRUE(seen("(not set \xE2\x80\x94 sensor stays dark)"));
    EXPECT_EQ(m->settings.solar_full_sun, 0) << "showing the default stores nothing";
}

TEST(SettingsPage, FolderButtonHandsAFileUrlToTheDesktopOpener) {
    char tmpl[] = "/tmp/kes_shader_open_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    fs::create_directories(dir / "bin");
    fs::path out = dir / "url.txt";
    {
        // Takes the place of the desktop's opener and writes its first argument to a file. It
        // writes under a temporary name and then renames, so the waiting loop cannot find a
        // half-written file. mv needs its full path because PATH will hold nothing but this
        // folder.
        std::ofstream f(dir / "bin" / "xdg-open");
        f << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << out.string() << ".tmp' && /bin/mv '" << out.string() << ".tmp' '"
          << out.string() << "'\n";
    }
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    // Copied into a string at once, as the pointer from getenv may no longer be valid after
    // setenv.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is replaced, not extended, so a real xdg-open on the machine cannot be started by the
    // test.
    setenv("PATH", (dir / "bin").c_str(), 1);
    // The blank in the name is there for the URL check: it has to arrive as %20.
    fs::path folder = dir / "my shaders";
    bool ok = vui_open_folder_in_shell(folder.c_str());
    // Restored before the first ASSERT, which would otherwise leave the test with the short PATH
    // still in force for those that follow.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(fs::is_directory(folder)) << "a missing folder is created first";
    // The opener runs detached; its output file appears when it has run.
    for (int i = 0; i < 60000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The wait ends after 60000 pauses of 2 ms, at least two minutes. If the script never ran, url
    // stays empty and the comparison fails.
    std::ifstream f(out);
    std::string url;
    std::getline(f, url);
    EXPECT_EQ(url, "file://" + dir.string() + "/my%20shaders");
    fs::remove_all(dir);
}

// One row of the card table: a console, an optional change to its descriptor and settings, the
// section or page to draw, and the texts that must and must not appear. A null prep tests the
// console's own defaults.
struct CardCase {
    const char* name;
    const char* console;
    void (*prep)(ConsoleDescriptor*, LauncherSettings*);
    void (*draw)(LauncherModel*, const LauncherTheme*);
    std::vector<std::string> shown, hidden;
};

// These live outside the lambdas because the descriptor stores only the pointer and the page reads
// the names later. The counts set beside them must match the number of entries.
const char* const kDevices[] = {"Speakers", "Headset"};
const char* const kLanguages[] = {"English", "Japanese"};

TEST(SettingsPage, CardsShowTheRowsTheirOptionsAsk) {
    const CardCase cases[] = {
        {"NES audio: volume only", "nes", nullptr, vui_draw_audio_section, {"AUDIO", "Volume", "100%"},
         {"Sample rate", "Output device", "High-quality SPU", "Language"}},
        {"sibling audio with every option", "psx",
         [](ConsoleDescriptor* d, LauncherSettings* s) {
             d->audio_device_names = kDevices;
             d->audio_device_count = 2;
             d->language_names = kLanguages;
             d->language_count = 2;
             d->msu1_offered = 1;
             s->sample_rate = 44100;
         },
         vui_draw_audio_section,
         {"Sample rate", "Volume", "Output device", "(system default)", "High-quality SPU", "Enable MSU-1 music",
          "(not set)", "LOCALIZATION", "Language", "English"},
         {}},
        {"disc console SYSTEM: built-in BIOS", "psx", nullptr, vui_draw_system_section,
         {"SYSTEM", "BIOS", "OpenBIOS", "Browse", "Use OpenBIOS"}, {"Clear", "Select BIOS..."}},
        {"disc console SYSTEM with the FMV training job", "psx",
         [](ConsoleDescriptor* d, LauncherSettings*) {
             d->setup_jobs = 1;
             // The callback only has to be there: no input is fed to the frame, so its button is
             // never pressed. The row after this one sets it to null and expects the button to be
             // gone.
             d->fmv_optimize = [](const char*, char*, int, char*, int, VuiJobProgressFn, LauncherJob*) { return 1; };
         },
         vui_draw_system_section, {"Use OpenBIOS", "Optimize FMV Playback"}, {}},
        {"disc console SYSTEM without that job", "psx",
         [](ConsoleDescriptor* d, LauncherSettings*) { d->fmv_optimize = nullptr; }, vui_draw_system_section,
         {"Use OpenBIOS"}, {"Optimize FMV Playback"}},
        {"handheld SYSTEM: retail BIOS required", "gba", nullptr, vui_draw_system_section,
         {"Retail GBA BIOS required", "Browse"}, {"Use OpenBIOS", "Clear"}},
        {"named BIOS row", "nes",
         [](ConsoleDescriptor* d, LauncherSettings*) {
             d->bios_name = "FDS BIOS";
             d->bios_used = 1;
             // Reports every file as not usable, so the row must show that a BIOS is still
             // required, using the name given above.
             d->bios_check_simple = [](const char*, BiosCheckResult* r) {
                 r->usable = 0;
                 return 1;
             };
         },
         vui_draw_system_section, {"SYSTEM", "Not selected", "Select BIOS...", "FDS BIOS required"}, {"Clear"}},
        {"disc console INPUT with four players", "psx",
         [](ConsoleDescriptor* d, LauncherSettings*) { d->player_count = 4; }, vui_draw_input_section,
         {"INPUT", "Multitap", "Multitap analog (hack)"}, {"Virtual Stylus"}},
        {"stylus INPUT", "nds", nullptr, vui_draw_input_section, {"Virtual Stylus"}, {"Multitap"}},
        {"page of a cartridge game: no SYSTEM", "nes", nullptr, vui_draw_settings_page, {"DISPLAY", "AUDIO"},
         {"SYSTEM", "SOLAR SENSOR", "INPUT"}},
        {"page of a handheld with the sensor: extra cards under AUDIO", "gba",
         [](ConsoleDescriptor* d, LauncherSettings*) { d->solar_sensor = 1; }, vui_draw_settings_page,
         {"DISPLAY", "AUDIO", "SYSTEM", "SOLAR SENSOR"}, {"INPUT"}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each row also empties the text log; otherwise a text shown by one row
        // would trip the hidden list of the next.
        Headless h;
        LauncherModel* m = build(c.prep, c.console);
        // Fixes the volume for the row that expects "100%", so that it does not depend on the
        // default setting.
        if (std::strcmp(c.console, "nes") == 0) m->settings.volume = 100;
        h.frame(600, [&] { c.draw(m, &h.theme); });
        for (const std::string& t : c.shown) EXPECT_TRUE(seen(t.c_str())) << t;
        for (const std::string& t : c.hidden) EXPECT_FALSE(seen(t.c_str())) << t;
    }
}

// Gives each test its own shader tree, with nested, hidden, linked and unrelated files, and
// removes it afterwards.
class ShaderScan : public ::testing::Test {
 protected:
    // The tree is made here and not in a constructor because ASSERT macros return from the
    // function, which a constructor does not allow.
    void SetUp() override {
        char tmpl[] = "/tmp/kes_shader_scan_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "shaders" / "crt");
        fs::create_directories(root / "shaders" / "_x");
        fs::create_directories(root / "shaders" / ".x");
        fs::create_directories(root / "outside");
        // The names vary in what the scan must handle: an extension in capitals, both kinds of
        // separator, folders starting with an underscore or a dot, and files that are no shaders
        // at all.
        const char* files[] = {"crt/royale_fast.glslp", "CRT-Lottes_v2.glsl", "crt.GLSL", "aB.glsl", "aa.glslp",
                               "_x/hidden.glsl", ".x/hidden.glslp", "notes.txt", "crt/readme.md"};
        for (const char* f : files) std::ofstream(root / "shaders" / f) << "//\n";
        std::ofstream(root / "outside" / "linked.glsl") << "//\n";
        // linked.glsl can be reached only through this link. It is missing from the expected
        // names, so the scan must not follow links to folders.
        fs::create_directory_symlink(root / "outside", root / "shaders" / "link");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ShaderScan, NamesHiddenFoldersLinksAndOrder) {
    vui_scan_shader_presets_in((root / "shaders").c_str());
    std::vector<std::string> names;
    // The extension goes, slashes, dashes and underscores become blanks, and each word gets a
    // capital while its other letters stay: "CRT-Lottes_v2.glsl" becomes "CRT Lottes V2". "AB"
    // sorts before "Aa" because B has a lower byte value than a.
    for (const ShaderPresetEntry& e : vui_shader_presets) names.push_back(e.name);
    // Byte-wise: capitals before small letters, a prefix before longer names.
    EXPECT_EQ(names, (std::vector<std::string>{"AB", "Aa", "CRT Lottes V2", "Crt", "Crt Royale Fast"}));
    // The tidied name is for display only; the entry's path must still be the real file on disk.
    for (const ShaderPresetEntry& e : vui_shader_presets)
        if (e.name == "Crt Royale Fast") {
            EXPECT_EQ(e.path, (root / "shaders" / "crt" / "royale_fast.glslp").string());
        }
    // A folder that does not exist must also empty the list, or the presets of the previous scan
    // would stay on offer.
    vui_scan_shader_presets_in((root / "missing").c_str());
    EXPECT_TRUE(vui_shader_presets.empty());
}

TEST_F(ShaderScan, PathRules) {
    // One part of the path starting with an underscore or a dot is enough to hide it, the file
    // name included. The same characters inside a part, as in "b_c.glsl" or "a.b", do not.
    struct { const char* rel; bool hidden; } hidden[] = {
        {"_x/a.glsl", true}, {"a/.b/c.glsl", true}, {"_a.glsl", true}, {"a/b_c.glsl", false}, {"a.b/c.glsl", false}};
    for (auto& c : hidden) EXPECT_EQ(vui_shader_path_is_hidden(c.rel), c.hidden) << c.rel;
    // Only the end of the name decides, in either letter case, so "x.glsl.bak" is no shader. The
    // files named here do not exist.
    EXPECT_TRUE(vui_is_shader_file("x/Y.GLSLP"));
    EXPECT_FALSE(vui_is_shader_file("x.glsl.bak"));
    EXPECT_EQ(vui_shader_display_name("crt/royale_fast.glslp"), "Crt Royale Fast");
    std::string entry = (root / "shaders" / "crt.GLSL").string();
    // The same file by a detour through the crt folder: the strings differ, yet the paths must
    // count as equal.
    std::string same = (root / "shaders" / "crt" / ".." / "crt.GLSL").string();
    EXPECT_TRUE(vui_shader_path_matches(entry.c_str(), same.c_str()));
    // An empty path, as when no shader is chosen, must not match an entry.
    EXPECT_FALSE(vui_shader_path_matches(entry.c_str(), ""));
    EXPECT_FALSE(vui_shader_path_matches(entry.c_str(), (root / "shaders" / "aB.glsl").c_str()));
    // Slashes stay, while the blank, the hash sign and each byte of the accented letter are
    // escaped. A bare hash would end the path and start a fragment in a URL.
    EXPECT_EQ(vui_file_url("/a b/c#d\xC3\xA9"), "file:///a%20b/c%23d%C3%A9");
}

}  // namespace

}  // namespace settings_page_test
