// kestrune-launcher-test DESCRIPTOR CONTENT CONFIG: runs the launcher with a
// descriptor read from "key = value" lines and the settings the game reads
// from CONFIG, so that tests reach the library
// features this game's own descriptor leaves off (ROM patches, setup jobs,
// disc sets). Prints "result=N path=P" like kestrune-launcher. Game
// callbacks are fakes that never touch the network. Popups that open and
// where buttons land are reported on standard error as "[probe]" lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <chrono>
#include <vector>
#include <unistd.h>

#include "game_entry.h"
#include "run.h"
#include "ui_probe.h"

namespace {

std::string g_fake_job;  // ok, fail, empty, sleep:MS or wait:PATH (until PATH exists)
std::vector<std::string> g_texts;  // owns every text the descriptor points at
std::vector<DiscSetEntry> g_discs;
uint8_t g_sha256[1][32];

const char* keep(const std::string& s) {
    g_texts.push_back(s);
    return g_texts.back().c_str();
}

// The fake job of every kind: its "work" is waiting, when asked to.
int fake_outcome(const char* input, char* out, int out_size, char* err, int err_size) {
    if (g_fake_job.rfind("sleep:", 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(g_fake_job.c_str() + 6)));
    if (g_fake_job.rfind("wait:", 0) == 0)
        while (access(g_fake_job.c_str() + 5, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::fprintf(stderr, "[fake] job done\n");
    if (g_fake_job == "fail") {
        std::snprintf(err, size_t(err_size), "The fake job failed.");
        return 0;
    }
    if (out) std::snprintf(out, size_t(out_size), "%s", g_fake_job == "empty" ? "" : input);
    return 1;
}
int fake_file_job(const char* input, char* out, int out_size, char* err, int err_size, VuiJobProgressFn progress,
                  LauncherJob* job) {
    progress(job, 0.25f, "Fake job working…");
    return fake_outcome(input, out, out_size, err, err_size);
}
int fake_bios_job(const char* bios, char* err, int err_size, VuiJobProgressFn progress, LauncherJob* job) {
    progress(job, -1.0f, "Fake BIOS job working…");
    return fake_outcome(bios, nullptr, 0, err, err_size);
}

bool truthy(const std::string& v) { return v == "1" || v == "true" || v == "yes"; }

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool set_setting(LauncherSettings* s, const std::string& field, const std::string& v) {
    struct Text { const char* name; char* dst; size_t size; } texts[] = {
        {"rom_patch_path", s->rom_patch_path, sizeof s->rom_patch_path},
        {"bios_path", s->bios_path, sizeof s->bios_path},
        {"player_name", s->player_name, sizeof s->player_name},
    };
    struct Int { const char* name; int32_t* dst; } ints[] = {
        {"rom_patch_enabled", &s->rom_patch_enabled}, {"active_disc", &s->active_disc},
        {"window_scale", &s->window_scale},           {"skip_launcher", &s->skip_launcher},
    };
    for (const Text& t : texts)
        if (field == t.name) return std::snprintf(t.dst, t.size, "%s", v.c_str()) >= 0;
    for (const Int& i : ints)
        if (field == i.name) return (*i.dst = std::atoi(v.c_str())), true;
    return false;
}

bool read_descriptor(const char* path, ConsoleDescriptor* d, LauncherSettings* s) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::map<std::string, std::string> kv;
    std::vector<std::string> discs;
    char line[2048];
    bool ok = true;
    while (std::fgets(line, sizeof line, f)) {
        std::string l = trim(line);
        if (l.empty() || l[0] == '#') continue;
        size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        std::string k = trim(l.substr(0, eq)), v = trim(l.substr(eq + 1));
        if (k == "disc") discs.push_back(v);
        else if (k.rfind("settings.", 0) == 0) ok &= set_setting(s, k.substr(9), v);
        else kv[k] = v;
    }
    std::fclose(f);
    vui_fill_console_descriptor(kv.count("console_id") ? kv["console_id"].c_str() : "nes", d);
    auto text = [&](const char* k) { return kv.count(k) ? keep(kv[k]) : nullptr; };
    auto flag = [&](const char* k) { return kv.count(k) && truthy(kv[k]) ? 1 : 0; };
    if (kv.count("system_name")) d->system_name = text("system_name");
    d->title = "Launcher Test";
    if (kv.count("expected_sha256") && vui_decode_sha256_hex(kv["expected_sha256"].c_str(), g_sha256[0])) {
        d->expected_sha256 = g_sha256;
        d->expected_sha256_count = 1;
    }
    if (kv.count("expected_crc32")) {
        d->expected_crc32 = uint32_t(std::strtoul(kv["expected_crc32"].c_str(), nullptr, 16));
        d->has_expected_crc32 = 1;
    }
    d->rom_patch_option = flag("rom_patch_option");
    d->rom_patch_cache_dir = text("rom_patch_cache_dir");
    d->rom_patch_expected_sha1 = text("rom_patch_expected_sha1");
    d->msu1_offered = flag("msu1_offered");
    d->msu1_patch_path = text("msu1_patch_path");
    d->setup_jobs = flag("setup_jobs");
    d->setup_always = flag("setup_always");
    d->build_required = flag("build_required");
    d->restart_after_job = flag("restart_after_job");
    d->build_after_sources = flag("build_after_sources");
    if (kv.count("fake_job")) {
        g_fake_job = kv["fake_job"];
        d->prepare_disc_progress = fake_file_job;
        d->rebuild = fake_file_job;
        d->setup_flag_a = 1;  // the generate step works on the selected content
    }
    if (flag("bios_prepare")) d->bios_prepare = fake_bios_job;
    for (const std::string& row : discs) {
        size_t a = row.find('|'), b = row.find('|', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            std::fprintf(stderr, "disc rows are number|label|path: %s\n", row.c_str());
            return false;
        }
        std::string label = row.substr(a + 1, b - a - 1), file = row.substr(b + 1);
        g_discs.push_back({std::atoi(row.substr(0, a).c_str()), label.empty() ? nullptr : keep(label),
                           file.empty() ? nullptr : keep(file)});
    }
    if (!g_discs.empty()) {
        d->disc_set = g_discs.data();
        d->disc_set_count = int32_t(g_discs.size());
    }
    if (!ok) std::fprintf(stderr, "unknown settings field in %s\n", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrune-launcher-test DESCRIPTOR CONTENT CONFIG\n");
        return 2;
    }
    g_texts.reserve(256);
    static ConsoleDescriptor d;
    static LauncherSettings settings, defaults;
    std::memset(&d, 0, sizeof d);
    // The settings the game would hand in: its defaults, then CONFIG; the
    // descriptor's settings.* lines go over them.
    if (!vui_game_launcher_settings(argv[3], &settings, &defaults)) {
        std::memset(&settings, 0, sizeof settings);
        settings.window_scale = 3;
        defaults = settings;
    }
    if (!read_descriptor(argv[1], &d, &settings)) return 2;
    d.config_path = argv[3];
    d.default_settings = &defaults;
    // Remembered paths would otherwise also go beside the executable, which
    // other tests share.
    d.host_persists_media_paths = 1;
    char rom_cfg[1100];
    vui_rom_cfg_path_for(argv[3], rom_cfg, sizeof rom_cfg);
    d.rom_cfg_path = rom_cfg;
    vui_ui_probe = [](int kind, const char* text, const float*, bool) {
        static std::map<std::string, int> seen;
        if (kind == VUI_PROBE_POPUP && !seen[text]++) std::fprintf(stderr, "[probe] popup %s\n", text);
        if (kind == VUI_PROBE_TEXT && !seen[std::string("t:") + text]++) std::fprintf(stderr, "[probe] text %s\n", text);
    };
    vui_ui_rect_probe = [](const char* label, float x0, float y0, float x1, float y1, bool enabled) {
        static std::map<std::string, std::string> last;
        char line[320];
        std::snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f %d", x0, y0, x1, y1, enabled ? 1 : 0);
        if (last[label] != line) {
            last[label] = line;
            std::fprintf(stderr, "[probe] button %s|%s\n", label, line);
        }
    };
    vui_set_embedded(false);
    char result[1024] = {0};
    int r = run_window("Launcher Test", &settings, &d, argv[2], result, sizeof result);
    std::printf("result=%d path=%s\n", r, result);
    return r == 2 ? 2 : 0;
}
