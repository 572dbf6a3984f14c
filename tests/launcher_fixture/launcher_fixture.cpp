// launcher_fixture: runs the launcher window with the descriptor of a named
// scenario of a sibling console, whose game callbacks are fakes that log
// their calls, and prints the result, the settings handed back and the log.
// Usage: launcher_fixture SCENARIO WORK_FOLDER
// Scenarios: snes-saves, psx-memcards, n64-paks, nds-identity, mods, and the
// netplay ones of netplay_scenarios.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exec/mods_hook.h"
#include "launcher/core/save_media_types.h"
#include "run.h"

namespace {

std::vector<std::string> g_log;
std::string g_work;

const char* base_name(const char* path) {
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

// A card named one.mcd holds saves in blocks 1, 3 and 6, two.mcd in block
// 2; a card that begins like a blank one holds nothing; other files are
// not cards.
int fake_memory_card_blocks(const char* path, MemoryCardInfo* out) {
    g_log.push_back(std::string("memory_card_blocks ") + base_name(path));
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    char head[2] = {0, 0};
    size_t got = std::fread(head, 1, 2, f);
    std::fclose(f);
    std::string name = base_name(path);
    if (name == "one.mcd") {
        out->block_used[0] = out->block_used[2] = out->block_used[5] = 1;
    } else if (name == "two.mcd") {
        out->block_used[1] = 1;
    } else if (!(got == 2 && head[0] == 'M' && head[1] == 'C')) {
        return 0;
    }
    out->formatted = 1;
    return 1;
}

int fake_tpak_inspect(const char* cart, const char* save, TransferPakInfo* out) {
    g_log.push_back(std::string("tpak_inspect ") + base_name(cart) + " " + (save ? base_name(save) : "(default)"));
    if (std::strcmp(base_name(cart), "red.gb") != 0) return 0;
    std::snprintf(out->title, sizeof out->title, "%s", "POCKET MONSTERS RED");
    std::snprintf(out->save_text, sizeof out->save_text, "%s", "1 save");
    std::snprintf(out->save_id, sizeof out->save_id, "%s", "AB12");
    out->colour = 1;
    return 1;
}

std::string path_in_work(const char* name) { return g_work + "/" + name; }

// The mods scenario's table: one package with two features of the group
// Display, whose switches are logged, and a commit that runs on the
// launcher's mod worker and finishes only once the waiting window has been
// photographed (the screenshot file is the signal), so the picture cannot
// miss it.
struct FixtureFeature {
    const char* id;
    const char* name;
    int enabled;
};
FixtureFeature g_features[] = {{"widescreen", "Widescreen", 0}, {"hud", "Clean HUD", 1}};

int mods_feature_count(void*) { return 2; }
int mods_feature_entry(void*, int i, ModFeatureEntry* out) {
    if (i < 0 || i > 1) return 0;
    std::snprintf(out->id, sizeof out->id, "%s", g_features[i].id);
    std::snprintf(out->package_id, sizeof out->package_id, "%s", "fixture-pack");
    std::snprintf(out->package_name, sizeof out->package_name, "%s", "Fixture Pack");
    std::snprintf(out->version, sizeof out->version, "%s", "1.2");
    std::snprintf(out->name, sizeof out->name, "%s", g_features[i].name);
    std::snprintf(out->group, sizeof out->group, "%s", "Display");
    std::snprintf(out->description, sizeof out->description, "%s", "A feature of the fixture pack.");
    out->enabled = g_features[i].enabled;
    return 1;
}
int mods_option_entry(void*, const char*, const char*, int, ModOptionEntry*) { return 0; }
int mods_enable_feature(void*, const char* pkg, const char* id, int on) {
    g_log.push_back(std::string("enable_feature ") + pkg + " " + id + " " + std::to_string(on));
    for (FixtureFeature& f : g_features)
        if (std::strcmp(f.id, id) == 0) f.enabled = on;
    return 1;
}
int mods_set_option(void*, const char*, const char*, ModOptionEntry*, const char*) { return 1; }
int mods_package_count(void*) { return 1; }
int mods_package_entry(void*, int i, ModPackageEntry* out) {
    if (i != 0) return 0;
    std::snprintf(out->id, sizeof out->id, "%s", "fixture-pack");
    std::snprintf(out->name, sizeof out->name, "%s", "Fixture Pack");
    std::snprintf(out->version, sizeof out->version, "%s", "1.2");
    out->enabled = 1;
    return 1;
}
int mods_commit(void*, const char* content) {
    g_log.push_back(std::string("commit ") + base_name(content ? content : ""));
    std::string signal = g_work + "/waiting2.png";  // the last shot of the waiting window
    struct stat st;
    // Bounded so that a launcher that never photographs still ends.
    for (int i = 0; i < 6000 && stat(signal.c_str(), &st) != 0; ++i) usleep(10000);
    return 1;
}
const char* mods_last_error(void*) { return ""; }

ModsHook fixture_mods_hook() {
    ModsHook h{};
    h.feature_count = mods_feature_count;
    h.feature_entry = mods_feature_entry;
    h.feature_option_entry = mods_option_entry;
    h.enable_feature = mods_enable_feature;
    h.set_feature_option = mods_set_option;
    h.package_count = mods_package_count;
    h.package_entry = mods_package_entry;
    h.commit = mods_commit;
    h.last_error = mods_last_error;
    h.background_prepare = 1;  // without prepare and a token: PLAY commits on the worker
    return h;
}

}  // namespace

bool fixture_netplay_scenario(const std::string& scenario, ConsoleDescriptor* d, LauncherSettings* s,
                              std::vector<std::string>* log);

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: launcher_fixture SCENARIO WORK_FOLDER\n");
        return 2;
    }
    std::string scenario = argv[1];
    g_work = argv[2];
    static std::string config = path_in_work("config.ini"), battery = path_in_work("game.srm"),
                       password = path_in_work("game.sav"), card0 = path_in_work("one.mcd"),
                       card1 = path_in_work("two.mcd"), cart = path_in_work("red.gb");
    ConsoleDescriptor d{};
    LauncherSettings s{};
    s.window_scale = 3;
    s.volume = 100;
    const char* title = "Fixture";
    static ModsHook mods = fixture_mods_hook();
    static std::string game = path_in_work("game.nes");
    const char* content = "";
    if (scenario == "snes-saves") {
        vui_fill_console_descriptor("snes", &d);
        d.battery_save_path = battery.c_str();
        d.password_save_path = password.c_str();
        d.password_label = "Game password";
        d.password_offset = 0;
    } else if (scenario == "psx-memcards") {
        vui_fill_console_descriptor("psx", &d);
        d.player_count = 3;
        d.memory_card_blocks = fake_memory_card_blocks;
        s.multitap = 1;
        std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", card0.c_str());
        std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", card1.c_str());
    } else if (scenario == "n64-paks") {
        vui_fill_console_descriptor("n64", &d);
        d.player_count = 2;
        d.accessory_paks = 1;
        d.pak_slot_count = 2;
        d.tpak_inspect = fake_tpak_inspect;
        std::snprintf(s.pak_rom_path[0], sizeof s.pak_rom_path[0], "%s", cart.c_str());
    } else if (scenario == "nds-identity") {
        vui_fill_console_descriptor("nds", &d);
        d.identity_row = 1;
        d.identity_note = "Shown to other players in online rooms \xF0\x9F\x98\x80 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    } else if (scenario == "mods") {
        vui_fill_console_descriptor("nes", &d);
        d.mods = &mods;
        content = game.c_str();
    } else if (fixture_netplay_scenario(scenario, &d, &s, &g_log)) {
        // the netplay scenarios (netplay_scenarios.cpp); the rooms with the
        // game's ROM when the work folder holds one
        if (scenario.rfind("netplay-room", 0) == 0) content = game.c_str();
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    d.title = title;
    d.config_path = config.c_str();
    char result[1024] = {0};
    int rc = run_window(title, &s, &d, content, result, sizeof result);
    std::printf("result=%d\n", rc);
    std::printf("content=%s\n", base_name(result));
    std::printf("memcard0=%s\nmemcard1=%s\n", base_name(s.memcard_path[0]), base_name(s.memcard_path[1]));
    std::printf("pak0=%s kind0=%d\n", base_name(s.pak_rom_path[0]), s.pak_kind[0]);
    std::printf("identity=%s\n", s.identity_name);
    for (const std::string& line : g_log) std::printf("call %s\n", line.c_str());
    return rc == 2 ? 2 : 0;
}
