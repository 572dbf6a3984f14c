// Page 4 over a scripted hook: "Disable all" and its rollback, the view
// switch of hosts with and without features, the load-failure header, the
// feature list (search, groups, developer features, checkbox), package
// removal and version rollback, folder URLs, which links reach the desktop
// opener (a recording xdg-open on PATH), and records without terminators.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mod_values.h"
#include "mods_ui_support.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with its contents at the end. Each instance owns its
// directory, so copying one would have it removed while the other still uses it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char t[] = "/tmp/kes_mods_XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal through ec instead of throwing,
        // which a destructor must not do.
        fs::remove_all(path, ec);
    }
};

// The closure keeps only the pointer, so the model has to outlive the driver that draws it. The
// theme is looked up at each draw.
std::function<void()> page_body(LauncherModel* m) {
    return [m] { vui_draw_mods_page(m, &ui_theme_of()); };
}

TEST(ModsPage, DisableAllSwitchesBackInReverseOrderWhenOneFails) {
    // Each log lists the calls in order. When f3 refuses, f1 and f2 are already off, so they come
    // back on as f2, then f1; f3 itself is not touched again and f5 is never reached. When f1
    // refuses there is nothing to undo. The feature that was already off is skipped in every case.
    struct Case {
        int fail_call;  // the feature number whose switch-off fails; 0: none
        const char* error;
        std::vector<std::string> log;
        const char* status;
        bool ok;
    } cases[] = {
        {3, "third refused", {"f1 0", "f2 0", "f3 0", "f2 1", "f1 1"}, "third refused", false},
        {3, "", {"f1 0", "f2 0", "f3 0", "f2 1", "f1 1"}, "The mod operation failed.", false},
        {1, "first refused", {"f1 0"}, "first refused", false},
        {0, "", {"f1 0", "f2 0", "f3 0", "f5 0"}, "All mod features disabled. Changes apply on PLAY.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedMods mods;
        mods.add_feature("f1", "One", "", 1);
        mods.add_feature("f2", "Two", "", 1);
        mods.add_feature("off", "Off", "", 0);
        mods.add_feature("f3", "Three", "", 1);
        mods.add_feature("dev", "Hidden instrument", "", 1).developer_only = 1;
        mods.add_feature("f5", "Five", "", 1);
        // The instrument is enabled yet hidden, so it must not be switched off: no log mentions
        // "dev".
        mods.hook.hide_developer_features = 1;
        // Scripts the answer to one exact call. For fail_call 3 that is "enable_feature pack f3
        // 0", so switching f1 and f2 back on still succeeds.
        if (c.fail_call) mods.fake.answer("enable_feature pack f" + std::to_string(c.fail_call) + " 0", 0);
        mods.fake.set_last_error(c.error);
        LauncherModel* m = mods_model(&mods.hook);
        EXPECT_EQ(vui_disable_all_mod_features(m), c.ok);
        std::vector<std::string> want;
        for (const std::string& call : c.log) want.push_back("enable_feature pack " + call);
        EXPECT_EQ(mods.log(), want);
        EXPECT_STREQ(m->status_line, c.status);
    }
}

TEST(ModsPage, DisableAllButtonAndUnreadableFeature) {
    ScriptedMods mods;
    mods.add_feature("f1", "One", "", 1);
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    ui.click("Disable all");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"enable_feature pack f1 0"});
    EXPECT_STREQ(m->status_line, "All mod features disabled. Changes apply on PLAY.");

    // A feature that cannot be read changes nothing.
    mods.clear_log();
    // Switched on again so that there is something to disable; with the feature off, an empty log
    // would prove nothing.
    mods.fake.features[0].enabled = 1;
    mods.fake.set_result("feature_entry", 0);
    mods.fake.set_last_error("hook says no");
    EXPECT_FALSE(vui_disable_all_mod_features(m));
    EXPECT_TRUE(mods.log().empty());
    EXPECT_STREQ(m->status_line, "hook says no");
}

TEST(ModsPage, HostWithoutFeaturesGetsThePackagesViewAndSwitchTexts) {
    ScriptedMods mods;
    mods.add_package("a", "Alpha", 1);
    mods.add_package("b", "Beta", 0);
    mods.add_feature("f1", "One");
    {
        LauncherModel* m = mods_model(&mods.hook);
        // Puts a host that has features into the packages view. The rows there carry no enabled
        // state, and the button leads back to view 0.
        m->mod_view = 1;
        UiDriver ui(page_body(m));
        EXPECT_TRUE(ui.ui.has("Features", VUI_PROBE_BUTTON));
        EXPECT_TRUE(ui.ui.has("Alpha\n1.0"));
        EXPECT_FALSE(ui.ui.any_contains("[enabled]"));
        ui.click("Features");
        EXPECT_EQ(m->mod_view, 0);
    }
    // Without features there is no second view to switch to. Drawing the page has to move the
    // model to the packages view by itself, and the rows then show whether each package is
    // enabled.
    mods.packages_only();
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_EQ(m->mod_view, 1);
    EXPECT_FALSE(ui.ui.has("Features", VUI_PROBE_BUTTON));
    EXPECT_FALSE(ui.ui.has("Installed packages", VUI_PROBE_BUTTON));
    EXPECT_TRUE(ui.ui.has("Alpha\n1.0  [enabled]"));
    EXPECT_TRUE(ui.ui.has("Beta\n1.0  [disabled]"));
    // Acts on the selected package, which is Alpha. It is enabled, so the click asks for 0.
    ui.click("Enabled");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"enable_package a 0"});
}

TEST(ModsPage, LoadFailureHeaderCountsPackages) {
    // One failure needs the singular, two the plural, and none must leave the header out
    // completely.
    struct Case {
        int failures;
        const char* header;
    } cases[] = {{1, "1 mod package could not be loaded"}, {2, "2 mod packages could not be loaded"}, {0, nullptr}};
    for (const Case& c : cases) {
        ScriptedMods mods;
        for (int i = 0; i < c.failures; ++i) {
            ModMessage msg{};
            std::snprintf(msg.text, sizeof msg.text, "broken manifest %d", i);
            std::snprintf(msg.resource, sizeof msg.resource, "pack%d/mod.toml", i);
            mods.fake.failures.push_back(msg);
        }
        LauncherModel* m = mods_model(&mods.hook);
        UiDriver ui(page_body(m));
        if (c.header) {
            EXPECT_TRUE(ui.ui.has(c.header));
            EXPECT_TRUE(ui.ui.has("broken manifest 0"));
            EXPECT_TRUE(ui.ui.has("pack0/mod.toml"));
        } else {
            EXPECT_FALSE(ui.ui.any_contains("could not be loaded"));
        }
    }
}

TEST(ModsPage, FeatureListFiltersGroupsAndSwitchesFeatures) {
    ScriptedMods mods;
    mods.add_feature("zoom", "Zoom", "Camera");
    mods.add_feature("hud", "Hud", "");
    mods.add_feature("probe", "Probe", "Tools", 1).maturity = 2;
    // Developer-only and switched off, so it is left out of the list even while the host does not
    // ask for hiding. The next feature differs in being enabled and is listed until the host does.
    mods.add_feature("secret", "Secret", "Tools", 0).developer_only = 1;
    mods.add_feature("shown", "Shown", "Tools", 1).developer_only = 1;
    mods.add_feature("angle", "Angle", "Camera");
    LauncherModel* m = mods_model(&mods.hook);
    m->mod_feature_index = 3;  // the hidden developer feature
    UiDriver ui(page_body(m));
    // Reads the ids back from the row labels: "row pack/" is 9 characters long, so substr(9) turns
    // "row pack/zoom" into "zoom". Sorting makes the comparison independent of drawing order.
    auto rows = [&] {
        std::vector<std::string> out;
        for (auto& [label, rect] : probed_rects())
            if (label.rfind("row pack/", 0) == 0) out.push_back(label.substr(9));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"angle", "hud", "probe", "shown", "zoom"}));
    EXPECT_TRUE(ui.ui.has("General") && ui.ui.has("Camera") && ui.ui.has("Tools"));
    // The hidden selection moved to the first row in group order: "" < "Camera".
    EXPECT_EQ(m->mod_feature_index, 1);
    // Probe's maturity of 2 earns it the badge, and the search for "dev" below finds it, and no
    // other row, for the same reason.
    EXPECT_TRUE(ui.ui.has("DEV"));

    // A collapsed group opens again while a search runs.
    ui.click("group Camera");
    // The recorded rectangles pile up across frames, so without clearing them the rows of the
    // collapsed group would still be counted from earlier draws.
    probed_rects().clear();
    ui.frames(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"hud", "probe", "shown"}));

    // "CAM" matches the group name without regard to case and brings both Camera rows back
    // although the group was collapsed. "pack" finds all five, since they belong to that package.
    struct Case {
        const char* search;
        std::vector<std::string> rows;
    } cases[] = {{"dev", {"probe"}}, {"CAM", {"angle", "zoom"}}, {"pack", {"angle", "hud", "probe", "shown", "zoom"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        std::snprintf(m->mod_search, sizeof m->mod_search, "%s", c.search);
        probed_rects().clear();
        ui.frames(2);
        EXPECT_EQ(rows(), c.rows);
    }
    std::snprintf(m->mod_search, sizeof m->mod_search, "%s", "nothing at all");
    ui.frames(2);
    EXPECT_TRUE(ui.ui.has("No matching features."));
    m->mod_search[0] = 0;

    // Hidden developer features drop out of the list altogether.
    mods.hook.hide_developer_features = 1;
    probed_rects().clear();
    ui.frames(2);
    // The enabled developer feature is gone now too. The search is empty again, yet angle and zoom
    // are expected, so the Camera group stays open after a search has opened it.
    EXPECT_EQ(rows(), (std::vector<std::string>{"angle", "hud", "probe", "zoom"}));

    ui.click("enabled pack/zoom");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"enable_feature pack zoom 1"});
    mods.fake.answer("enable_feature pack zoom 0", 0);
    mods.fake.set_last_error("hook says no");
    // The first click switched the feature on, so this one asks for 0, the call scripted to fail;
    // the hook's text must reach the status line.
    ui.click("enabled pack/zoom");
    EXPECT_EQ(mods.log(), (std::vector<std::string>{"enable_feature pack zoom 1", "enable_feature pack zoom 0"}));
    EXPECT_STREQ(m->status_line, "hook says no");
}

TEST(ModsPage, RemoveAsksFirstAndVersionsRollBack) {
    ScriptedMods mods;
    mods.packages_only();
    mods.add_package("a", "Alpha");
    mods.add_package("b", "Beta").removable = 1;
    // The second value marks the version in use, here 1.0, which leaves 0.9 as the one to go back
    // to.
    mods.fake.versions["b"] = {ModVersionEntry{"1.0", 1}, ModVersionEntry{"0.9", 0}};
    LauncherModel* m = mods_model(&mods.hook);
    m->mod_package_index = 1;
    UiDriver ui(page_body(m));
    // The version entries are drawn only while the list is open, so it has to be opened before one
    // can be clicked.
    ui.click("##mod_version");
    ui.click("version 0.9");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"select_version b 0.9"});
    mods.clear_log();
    // The first click may only open the question, so the log has to stay empty. The second click
    // on the same label reaches the button in the popup and removes the package.
    ui.click("Remove");
    EXPECT_TRUE(ui.ui.has("Remove mod package?", VUI_PROBE_POPUP));
    EXPECT_TRUE(ui.ui.has("Remove Beta 1.0 from this installation?"));
    EXPECT_TRUE(mods.log().empty());
    ui.click("Remove");
    EXPECT_EQ(mods.log(), std::vector<std::string>{"remove_package b 1.0"});
    // Only one package is left, so the old index 1 would point past the end of the list.
    EXPECT_EQ(m->mod_package_index, 0);
}

TEST(ModsPage, FolderUrlsAndTheirChecks) {
    // Repeated slashes, "." and ".." are resolved and a trailing slash is dropped, so
    // "/a/./b/../c/" gives "/a/c". A backslash is an ordinary character in these paths and is
    // encoded, not treated as a separator. Text beyond ASCII is encoded byte by byte: C3 BC
    // becomes %C3%BC.
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/home/u/My Mods", "file:///home/u/My%20Mods"},
        {"//srv/x", "file:///srv/x"},
        {"/a\\b", "file:///a%5Cb"},
        {"/a/./b/../c/", "file:///a/c"},
        {"/x:y?#%", "file:///x%3Ay%3F%23%25"},
        {"/\xC3\xBC", "file:///%C3%BC"},
        {"/", "file:///"},
    };
    for (const Case& c : cases) EXPECT_EQ(vui_folder_to_file_url(c.path), c.url) << c.path;

    TempDir dir;
    std::string folder = dir.path + "/My Mods", file = dir.path + "/file.txt";
    fs::create_directory(folder);
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before it is checked.
    std::ofstream(file) << "x";
    struct Check {
        std::string path;
        bool ok;
        std::string text;  // url or error
    } checks[] = {
        {folder, true, vui_folder_to_file_url(folder.c_str())},
        {file, false, "The selected folder does not exist."},
        {dir.path + "/missing", false, "No such file or directory"},
        {"", false, "No folder selected."},
    };
    for (const Check& c : checks) {
        // Both outputs start with old text. The one that does not apply has to come back empty, so
        // a caller cannot pick up a URL left from an earlier choice.
        std::string url = "stale", error = "stale";
        EXPECT_EQ(vui_validate_folder_choice(c.path.c_str(), &url, &error), c.ok) << c.path;
        EXPECT_EQ(c.ok ? url : error, c.text) << c.path;
        EXPECT_EQ(c.ok ? error : url, "") << c.path;
    }
    EXPECT_NE(vui_folder_to_file_url(folder.c_str()).find("/My%20Mods"), std::string::npos);
}

// A recording xdg-open early on PATH: the desktop opener SDL starts writes
// its argument to a log. SDL does not wait for it, so a reader waits until
// the log holds as many lines as it expects.
struct RecordingOpener {
    // Members are destroyed after the destructor body has run, so PATH is restored before the
    // directory it names is removed.
    TempDir dir;
    std::string log, old_path;
    RecordingOpener() {
        log = dir.path + "/opened.log";
        std::string script = dir.path + "/xdg-open";
        // Appends its first argument as one line. The stream is closed at the end of the
        // statement, as the script must not be open for writing when it is executed.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
        chmod(script.c_str(), 0755);
        const char* p = std::getenv("PATH");
        old_path = p ? p : "/usr/bin:/bin";
        // Placed in front of the old value so that this xdg-open is found before an installed one,
        // while the script's own shell and tools stay reachable.
        setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", old_path.c_str(), 1); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // Until the first target arrives there is no log file; the stream then fails to open and
        // the list is simply empty.
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The opened targets in sorted order once `n` have arrived (the bound
    // only keeps a broken opener from hanging the test).
    std::vector<std::string> opened(size_t n) const {
        // At most 6000 waits of 10 ms, about a minute. The result is sorted because the openers
        // run as separate processes and may write in another order than they were started.
        for (int i = 0; i < 6000 && lines().size() < n; ++i) usleep(10000);
        std::vector<std::string> out = lines();
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ModsPage, OnlyWebAddressesAndCheckedFoldersReachTheOpener) {
    EXPECT_TRUE(vui_mod_link_openable("https://example.com/a"));
    EXPECT_TRUE(vui_mod_link_openable("HTTP://example.com"));
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "page.html", "//example.com", "https://",
                            "https:///x", "http://exa mple.com", "ftp://example.com", "http://a\nb", ""})
        EXPECT_FALSE(vui_mod_link_openable(bad)) << bad;

    RecordingOpener opener;
    TempDir dir;
    std::string folder = dir.path + "/Mod Data", file = dir.path + "/data.bin";
    fs::create_directory(folder);
    std::ofstream(file) << "x";
    ScriptedMods mods;
    ModFeatureEntry& f = mods.add_feature("f", "Feature", "", 1);
    // The author line contains each link's name. A name whose target may be opened is drawn as a
    // link, the others as plain text, which is what the rectangles are checked for below.
    std::snprintf(f.author, sizeof f.author, "%s", "Js, Fl, Rel and Web");
    const char* targets[][2] = {{"Js", "javascript:alert(1)"}, {"Fl", "file:///etc/passwd"}, {"Rel", "page.html"},
                                {"Web", "https://example.com/web"}};
    for (int i = 0; i < 4; ++i) {
        std::snprintf(f.links[i].name, sizeof f.links[i].name, "%s", targets[i][0]);
        std::snprintf(f.links[i].url, sizeof f.links[i].url, "%s", targets[i][1]);
    }
    f.link_count = 4;
    std::snprintf(f.source_url, sizeof f.source_url, "%s", "https://example.com/source");
    ModFileEntry good{}, wrong{};
    std::snprintf(good.id, sizeof good.id, "%s", "data");
    std::snprintf(good.label, sizeof good.label, "%s", "Data folder");
    std::snprintf(good.path, sizeof good.path, "%s", folder.c_str());
    std::snprintf(good.kind, sizeof good.kind, "%s", "folder");
    // Copies the kind as well, so this entry claims to be a folder while its path leads to a
    // regular file.
    wrong = good;
    std::snprintf(wrong.id, sizeof wrong.id, "%s", "other");
    std::snprintf(wrong.label, sizeof wrong.label, "%s", "Other folder");
    std::snprintf(wrong.path, sizeof wrong.path, "%s", file.c_str());
    mods.fake.files["pack/f"] = {good};
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_TRUE(ui.has_rect("text Js") && ui.has_rect("text Fl") && ui.has_rect("text Rel"));
    EXPECT_FALSE(ui.has_rect("link Js"));
    // Clicking the plain names must start nothing. A target opened from here would be an extra
    // line in the log and upset the comparison below.
    for (const char* plain : {"text Js", "text Fl", "text Rel"}) ui.click(plain);
    ui.click("link Web");
    ui.click("link Project page");
    ui.click("Open folder");
    std::vector<std::string> want = {"https://example.com/web", "https://example.com/source",
                                     vui_folder_to_file_url(folder.c_str())};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(opener.opened(3), want);
    EXPECT_STREQ(m->status_line, "Data folder opened.");

    mods.fake.files["pack/f"] = {wrong};
    ui.frames(2);
    ui.click("Open folder");
    EXPECT_STREQ(m->status_line, "The selected folder does not exist.");
    // Three lines are already there, so this returns without waiting; a fourth would mean that the
    // refused folder had been opened.
    EXPECT_EQ(opener.opened(3).size(), 3u);
}

// Every text field filled to its last byte with no terminator, every count
// far out of range: each view still draws within the records.
TEST(ModsPage, RecordsWithoutTerminatorsDrawEveryView) {
    ScriptedMods mods;
    mods.fake.unterminated = true;
    ModFeatureEntry& f = mods.add_feature("feat", "Feature", "Group", 1);
    // The counts are far larger than the arrays in the record, so the page has to limit them
    // itself before it walks the links and options.
    f.maturity = 2, f.camera_controls = 1, f.notice_is_warning = 1, f.option_count = 1 << 30, f.link_count = 1 << 30;
    // f is not used after this, because adding to the list may move the records and leave the
    // reference dangling.
    mods.fake.features.push_back(mods.fake.features[0]);
    ModPackageEntry& p = mods.add_package("pk", "Package", 1);
    // Negative counts have to be treated as empty, the opposite end from the huge counts above.
    p.has_problem = 1, p.removable = 1, p.option_count = -5, p.link_count = -1;
    std::vector<ModOptionEntry> options;
    for (int kind : {0, 1, 3, 7}) {
        ModOptionEntry o = ScriptedMods::option(("o" + std::to_string(kind)).c_str(), "Option", kind, "v");
        o.choice_count = 1 << 30;
        // The distance from min to max does not fit in a signed 64-bit integer, and the step is
        // negative, so slider or stepping arithmetic has to cope with both.
        o.min = INT64_MIN, o.max = INT64_MAX, o.step = INT64_MIN;
        options.push_back(o);
    }
    // The fake pads every id it hands out to the end of its field, so the
    // page asks for the padded ids; the lists are filed under them.
    auto padded = [](const char* id) { return std::string(id) + std::string(95 - std::strlen(id), 'x'); };
    std::string pack = padded("pack"), feat = padded("feat"), pk = padded("pk"), o1 = padded("o1");
    mods.fake.feature_options[pack + "/" + feat] = options;
    mods.fake.package_options[pk] = options;
    mods.fake.choices[pack + "/" + feat + "/" + o1] = {ModOptionChoice{"a", "Alpha"}, ModOptionChoice{"b", ""}};
    // A package's own options have no feature, so the middle part of the key is empty and two
    // slashes meet.
    mods.fake.choices[pk + "//" + o1] = mods.fake.choices[pack + "/" + feat + "/" + o1];
    mods.fake.files[pack + "/" + feat] = {FakeModsHook::file("rom", "ROM", 1, "/some/where", "folder")};
    ModMessage msg{};
    msg.severity = 2;
    mods.fake.messages[pack + "/" + feat] = {msg};
    mods.fake.failures = {msg, msg};
    mods.fake.versions[pk] = {ModVersionEntry{"1", 1}, ModVersionEntry{"2", 0}};
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_TRUE(ui.ui.has("2 mod packages could not be loaded"));
    EXPECT_TRUE(ui.ui.any_contains("Featurexxx"));
    // Only the option of kind 1 has choices filed for it, so its control is the one clicked, here
    // and again in the packages view.
    ui.click("choice " + o1);
    m->mod_view = 1;
    ui.frames(2);
    ui.click("##mod_version");
    // Takes the features away while the page is in use, so the packages are drawn once more in the
    // layout for hosts without features.
    mods.packages_only();
    ui.frames(2);
    EXPECT_TRUE(ui.ui.any_contains("Packagexxx"));
    ui.click("choice " + o1);
    ui.click("Remove");
}

}  // namespace
