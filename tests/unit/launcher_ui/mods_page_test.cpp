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

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/kes_mods_XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::function<void()> page_body(LauncherModel* m) {
    return [m] { vui_draw_mods_page(m, &ui_theme_of()); };
}

TEST(ModsPage, DisableAllSwitchesBackInReverseOrderWhenOneFails) {
    struct Case {
        int fail_call;  // 0: none fails
        const char* error;
        std::vector<std::string> log;
        const char* status;
        bool ok;
    } cases[] = {
        {3, "third refused", {"off f1", "off f2", "off f3", "on f2", "on f1"}, "third refused", false},
        {3, "", {"off f1", "off f2", "off f3", "on f2", "on f1"}, "The mod operation failed.", false},
        {1, "first refused", {"off f1"}, "first refused", false},
        {0, "", {"off f1", "off f2", "off f3", "off f5"}, "All mod features disabled. Changes apply on PLAY.", true},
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
        mods.hook.hide_developer_features = 1;
        mods.fail_enable_call = c.fail_call;
        mods.error = c.error;
        LauncherModel* m = mods_model(&mods.hook);
        EXPECT_EQ(vui_disable_all_mod_features(m), c.ok);
        EXPECT_EQ(mods.log, c.log);
        EXPECT_STREQ(m->status_line, c.status);
    }
}

TEST(ModsPage, DisableAllButtonAndUnreadableFeature) {
    ScriptedMods mods;
    mods.add_feature("f1", "One", "", 1);
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    ui.click("Disable all");
    EXPECT_EQ(mods.log, std::vector<std::string>{"off f1"});
    EXPECT_STREQ(m->status_line, "All mod features disabled. Changes apply on PLAY.");

    // A feature that cannot be read changes nothing.
    mods.log.clear();
    mods.features[0].enabled = 1;
    mods.hook.feature_entry = [](void*, int, ModFeatureEntry*) { return 0; };
    EXPECT_FALSE(vui_disable_all_mod_features(m));
    EXPECT_TRUE(mods.log.empty());
    EXPECT_STREQ(m->status_line, "hook says no");
}

TEST(ModsPage, HostWithoutFeaturesGetsThePackagesViewAndSwitchTexts) {
    ScriptedMods mods;
    mods.add_package("a", "Alpha", 1);
    mods.add_package("b", "Beta", 0);
    mods.add_feature("f1", "One");
    {
        LauncherModel* m = mods_model(&mods.hook);
        m->mod_view = 1;
        UiDriver ui(page_body(m));
        EXPECT_TRUE(ui.ui.has("Features", VUI_PROBE_BUTTON));
        EXPECT_TRUE(ui.ui.has("Alpha\n1.0"));
        EXPECT_FALSE(ui.ui.any_contains("[enabled]"));
        ui.click("Features");
        EXPECT_EQ(m->mod_view, 0);
    }
    mods.packages_only();
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_EQ(m->mod_view, 1);
    EXPECT_FALSE(ui.ui.has("Features", VUI_PROBE_BUTTON));
    EXPECT_FALSE(ui.ui.has("Installed packages", VUI_PROBE_BUTTON));
    EXPECT_TRUE(ui.ui.has("Alpha\n1.0  [enabled]"));
    EXPECT_TRUE(ui.ui.has("Beta\n1.0  [disabled]"));
    ui.click("Enabled");
    EXPECT_EQ(mods.log, std::vector<std::string>{"enable_package a 0"});
}

TEST(ModsPage, LoadFailureHeaderCountsPackages) {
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
            mods.failures.push_back(msg);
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
    mods.add_feature("secret", "Secret", "Tools", 0).developer_only = 1;
    mods.add_feature("shown", "Shown", "Tools", 1).developer_only = 1;
    mods.add_feature("angle", "Angle", "Camera");
    LauncherModel* m = mods_model(&mods.hook);
    m->mod_feature_index = 3;  // the hidden developer feature
    UiDriver ui(page_body(m));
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
    EXPECT_TRUE(ui.ui.has("DEV"));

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
    EXPECT_EQ(rows(), (std::vector<std::string>{"angle", "hud", "probe", "zoom"}));

    ui.click("enabled pack/zoom");
    EXPECT_EQ(mods.log, std::vector<std::string>{"on zoom"});
    mods.fail_enable_call = 2;
    ui.click("enabled pack/zoom");
    EXPECT_EQ(mods.log, (std::vector<std::string>{"on zoom", "off zoom"}));
    EXPECT_STREQ(m->status_line, "hook says no");
}

TEST(ModsPage, RemoveAsksFirstAndVersionsRollBack) {
    ScriptedMods mods;
    mods.packages_only();
    mods.add_package("a", "Alpha");
    mods.add_package("b", "Beta").removable = 1;
    mods.versions = {ModVersionEntry{"1.0", 1}, ModVersionEntry{"0.9", 0}};
    LauncherModel* m = mods_model(&mods.hook);
    m->mod_package_index = 1;
    UiDriver ui(page_body(m));
    ui.click("##mod_version");
    ui.click("version 0.9");
    EXPECT_EQ(mods.log, std::vector<std::string>{"select_version b 0.9"});
    mods.log.clear();
    ui.click("Remove");
    EXPECT_TRUE(ui.ui.has("Remove mod package?", VUI_PROBE_POPUP));
    EXPECT_TRUE(ui.ui.has("Remove Beta 1.0 from this installation?"));
    EXPECT_TRUE(mods.log.empty());
    ui.click("Remove");
    EXPECT_EQ(mods.log, std::vector<std::string>{"remove b 1.0"});
    EXPECT_EQ(m->mod_package_index, 0);
}

TEST(ModsPage, FolderUrlsAndTheirChecks) {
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
        std::string url = "stale", error = "stale";
        EXPECT_EQ(vui_validate_folder_choice(c.path.c_str(), &url, &error), c.ok) << c.path;
        EXPECT_EQ(c.ok ? url : error, c.text) << c.path;
        EXPECT_EQ(c.ok ? error : url, "") << c.path;
    }
    EXPECT_NE(vui_folder_to_file_url(folder.c_str()).find("/My%20Mods"), std::string::npos);
}

TEST(ModsPage, AuthorLineSplitsAtTheEarliestLinkName) {
    ModAuthorLink links[3] = {{"Ann", "https://a"}, {"Ann Lee", "https://b"}, {"Bo", ""}};
    struct Case {
        const char* author;
        int count;
        std::vector<std::string> pieces;  // "=text" plain, "#n text" link n
    } cases[] = {
        {"by Ann Lee and Bo", 3, {"=by ", "#0 Ann", "= Lee and Bo"}},  // equal positions: the earlier link
        {"Ann, Ann", 1, {"#0 Ann", "=, ", "#0 Ann"}},
        {"Bo only", 3, {"=Bo only"}},                                   // a link without url is text
        {"Ann", 99, {"#0 Ann"}},                                          // the count is held to 20
        {"Ann", -4, {"=Ann"}},
    };
    ModAuthorLink many[20] = {};
    many[0] = links[0];
    for (const Case& c : cases) {
        const ModAuthorLink* table = c.count > 3 ? many : links;
        std::vector<std::string> got;
        for (const ModAuthorSegment& s : vui_mod_author_segments(c.author, table, c.count)) {
            std::string text(c.author + s.begin, s.length);
            got.push_back(s.link < 0 ? "=" + text : "#" + std::to_string(s.link) + " " + text);
        }
        EXPECT_EQ(got, c.pieces) << c.author;
    }
}

// A recording xdg-open early on PATH: the desktop opener SDL starts writes
// its argument to a log. SDL does not wait for it, so a reader waits until
// the log holds as many lines as it expects.
struct RecordingOpener {
    TempDir dir;
    std::string log, old_path;
    RecordingOpener() {
        log = dir.path + "/opened.log";
        std::string script = dir.path + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
        chmod(script.c_str(), 0755);
        const char* p = std::getenv("PATH");
        old_path = p ? p : "/usr/bin:/bin";
        setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", old_path.c_str(), 1); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The opened targets in sorted order once `n` have arrived (the bound
    // only keeps a broken opener from hanging the test).
    std::vector<std::string> opened(size_t n) const {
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
    wrong = good;
    std::snprintf(wrong.id, sizeof wrong.id, "%s", "other");
    std::snprintf(wrong.label, sizeof wrong.label, "%s", "Other folder");
    std::snprintf(wrong.path, sizeof wrong.path, "%s", file.c_str());
    mods.files["f"] = {good};
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_TRUE(ui.has_rect("text Js") && ui.has_rect("text Fl") && ui.has_rect("text Rel"));
    EXPECT_FALSE(ui.has_rect("link Js"));
    for (const char* plain : {"text Js", "text Fl", "text Rel"}) ui.click(plain);
    ui.click("link Web");
    ui.click("link Project page");
    ui.click("Open folder");
    std::vector<std::string> want = {"https://example.com/web", "https://example.com/source",
                                     vui_folder_to_file_url(folder.c_str())};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(opener.opened(3), want);
    EXPECT_STREQ(m->status_line, "Data folder opened.");

    mods.files["f"] = {wrong};
    ui.frames(2);
    ui.click("Open folder");
    EXPECT_STREQ(m->status_line, "The selected folder does not exist.");
    EXPECT_EQ(opener.opened(3).size(), 3u);
}

// Every text field filled to its last byte with no terminator, every count
// far out of range: each view still draws within the records.
TEST(ModsPage, RecordsWithoutTerminatorsDrawEveryView) {
    ScriptedMods mods;
    auto fill = [](auto& record) { std::memset(&record, 'A', sizeof record); };
    ModFeatureEntry f;
    fill(f);
    f.enabled = 1, f.developer_only = 0, f.maturity = 2, f.camera_controls = 1, f.notice_is_warning = 1;
    mods.features = {f, f};
    ModPackageEntry p;
    fill(p);
    p.has_problem = 1, p.removable = 1;
    mods.packages = {p};
    ModOptionEntry o[4];
    for (int k = 0; k < 4; ++k) {
        fill(o[k]);
        o[k].kind = k == 3 ? 7 : k;
        o[k].disabled = 0;
    }
    // the page hands the cut ids back; the fake files everything under them
    std::string cut_f(f.id, sizeof f.id - 1), cut_p(p.id, sizeof p.id - 1);
    mods.options[cut_p] = {o[0], o[1], o[2], o[3]};
    mods.options[std::string(f.package_id, sizeof f.package_id - 1) + "/" + cut_f] = {o[0], o[1], o[2], o[3]};
    ModOptionChoice c;
    fill(c);
    mods.choices[std::string(o[1].id, sizeof o[1].id - 1)] = {c, c};
    ModFileEntry file;
    fill(file);
    file.required = 1;
    mods.files[cut_f] = {file};
    ModMessage msg;
    fill(msg);
    msg.severity = 2;
    mods.messages[cut_f] = {msg};
    mods.failures = {msg};
    ModVersionEntry v;
    fill(v);
    mods.versions = {v, v};
    LauncherModel* m = mods_model(&mods.hook);
    UiDriver ui(page_body(m));
    EXPECT_TRUE(ui.ui.has("1 mod package could not be loaded"));
    EXPECT_TRUE(ui.ui.any_contains(std::string(f.name, 20)));
    m->mod_view = 1;
    ui.frames(2);
    ui.click("##mod_version");
    mods.packages_only();
    ui.frames(2);
    ui.click(std::string("choice ") + std::string(o[1].id, sizeof o[1].id - 1));
    EXPECT_TRUE(ui.ui.any_contains(std::string(p.name, 20)));
}

}  // namespace
