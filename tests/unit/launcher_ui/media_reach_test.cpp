// Library features this game's descriptor leaves off, reached the way a
// sibling game would reach them: through a descriptor and the launcher model
// built from it. Each case switches one feature on with a small descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_entry.h"
#include "launcher/core/digest_hash.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_bios.h"
#include "launcher/core/media_ops.h"
#include "logic_calls.h"
#include "model.h"
#include "pages.h"

namespace {

// A scratch folder that lives as long as the object. Files written through it disappear when the
// test scope ends, also when an ASSERT returns early.
struct Dir {
    std::string path;
    Dir() {
        char t[] = "/tmp/kes_lreach_XXXXXX";
        // mkdtemp replaces the X characters in t itself, so t holds the real folder name once the
        // call succeeds; on failure path is left empty.
        path = mkdtemp(t) ? t : "";
    }
    ~Dir() {
        // With an error_code, remove_all reports a failed removal through ec instead of throwing,
        // which would end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string p = path + "/" + name;
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            // data() of an empty vector may be null, so fwrite is skipped; the file is still
            // created, with no content.
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    bool exists(const std::string& name) const { return access((path + "/" + name).c_str(), F_OK) == 0; }
};

LauncherModel g_model;  // large; one per test at a time

// The game's disc identity: the file name decides the answer.
// Only the name counts: the random temporary folder may hold a '2' too.
int identify_by_name(const char* content, DiscIdentity* out) {
    const char* slash = std::strrchr(content, '/');
    // A path without a slash is taken as a bare file name.
    const char* name = slash ? slash + 1 : content;
    std::snprintf(out->serial, sizeof out->serial, "TEST-%s", std::strstr(name, "2") ? "0002" : "0001");
    // "Quest (Disc 1).cue" gives 1, "Quest (Disc 2).cue" gives 2 and "Quest bad.cue" gives 3. The
    // test expects PLAY to be allowed for the first two and blocked for 3.
    out->status = std::strstr(name, "bad") ? 3 : (std::strstr(name, "2") ? 2 : 1);
    return 1;
}

}  // namespace

TEST(LauncherReach, DiscSetAndIdentityFromDescriptor) {
    Dir dir;
    std::string d1 = dir.write("Quest (Disc 1).cue", {1});
    std::string d2 = dir.write("Quest (Disc 2).cue", {2});
    std::string bad = dir.write("Quest bad.cue", {3});
    // The rows hold raw pointers into d1 and d2, so both strings have to outlive them and stay
    // unchanged through the loop.
    DiscSetEntry rows[2] = {{1, nullptr, d1.c_str()}, {2, "Second disc", d2.c_str()}};
    std::string cfg = dir.path + "/rom.cfg";
    struct Case {
        const char* name;
        std::string content;
        // Counted from zero, while active_disc uses the disc number from the row: slot 1 is disc
        // 2.
        int index;         // active slot
        int active_disc;   // handed back in the settings
        const char* serial;
        bool playable;
    } cases[] = {
        {"second disc selected", d2, 1, 2, "TEST-0002", true},   // status 2: playable with warnings
        {"first disc selected", d1, 0, 1, "TEST-0001", true},
        {"failed identity blocks PLAY", bad, 0, 1, "TEST-0001", false},  // a file of no slot goes to the active one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleDescriptor d{};
        ASSERT_TRUE(vui_fill_console_descriptor("psx", &d));
        d.disc_set = rows;
        d.disc_set_count = 2;
        d.disc_identity = identify_by_name;
        d.rom_cfg_path = cfg.c_str();
        // The settings start zeroed in every case, so only the content path can make one case
        // select another slot than the next.
        LauncherSettings s{};
        vui_model_init(&g_model, &s, &d, c.content.c_str());
        EXPECT_EQ(vui_disc_count(&g_model.media), 2);
        EXPECT_STREQ(vui_disc_label(&g_model.media, 1), "Second disc");
        EXPECT_EQ(g_model.media.disc_index, c.index);
        // The bad file has no '2' in its name, so it still gets serial TEST-0001; the status alone
        // blocks PLAY.
        EXPECT_STREQ(g_model.media.disc_info.serial, c.serial);
        EXPECT_EQ(vui_logic_can_play(&g_model), c.playable);
        LauncherSettings out{};
        vui_model_finish(&g_model, &out);
        EXPECT_EQ(out.active_disc, c.active_disc);
        // A rom.cfg path was supplied in the descriptor, so the file's absence after finish shows
        // the disc set suppressed the write, not that there was nowhere to write.
        EXPECT_FALSE(dir.exists("rom.cfg")) << "disc sets are remembered by the game, not in rom.cfg";
    }
}

TEST(LauncherReach, BatterySaveFromDescriptor) {
    Dir dir;
    std::string save = dir.write("game.sav", {0xAA, 0xBB});
    std::string other = dir.write("other.sav", {0x11});
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("nes", &d);
    d.battery_save_path = save.c_str();
    LauncherSettings s{};
    vui_model_init(&g_model, &s, &d, "");
    ASSERT_STREQ(g_model.battery_save_path, save.c_str());
    // The import puts the bytes of other.sav under the name game.sav and moves the earlier content
    // to game.sav.bak; the two reads below check both halves.
    vui_import_battery_save(&g_model.media, other.c_str());
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(vui_read_whole_file(save.c_str(), &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>({0x11}));
    // The reader hands back an array the caller owns. It has to be freed here because the next
    // read stores a new pointer in the same variable.
    delete[] data;
    ASSERT_TRUE(vui_read_whole_file((save + ".bak").c_str(), &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>({0xAA, 0xBB})) << "old save kept";
    delete[] data;
    vui_delete_battery_save(&g_model.media);
    EXPECT_FALSE(dir.exists("game.sav"));
    vui_model_finish(&g_model, nullptr);
}

// The disk-system BIOS slot of this game's own descriptor: a disk program
// (the build expects a BIOS CRC) needs it before PLAY; a cartridge does not.
TEST(LauncherReach, DiskProgramBiosSlot) {
    Dir dir;
    std::vector<uint8_t> bios_bytes(8192);
    // A repeating byte pattern stands in for BIOS content. The cast wraps at 256: index 36 gives
    // 255 and index 37 gives 262, stored as 6.
    for (size_t i = 0; i < bios_bytes.size(); ++i) bios_bytes[i] = uint8_t(i * 7 + 3);
    std::string bios = dir.write("disksys.rom", bios_bytes);
    std::string wrong = dir.write("short.rom", std::vector<uint8_t>(100, 1));
    std::string disk = dir.write("game.fds", {'F', 'D', 'S', 0x1A, 1});
    // A 16-byte iNES header followed by a single byte of data.
    std::string cart = dir.write("game.nes", {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    std::string config = dir.path + "/config.ini";
    // The expected CRC is computed from the generated bytes, so the test accepts its own file and
    // needs no real BIOS image.
    FdsBiosSources disk_build{nullptr, nullptr, nullptr, vui_crc32(bios_bytes.data(), bios_bytes.size())};
    FdsBiosSources cart_build{nullptr, nullptr, nullptr, 0};
    // The builder receives the address of this object; static storage keeps that address valid
    // after the test returns.
    static LauncherSettings defaults{};

    ConsoleDescriptor* d = vui_build_game_descriptor(config.c_str(), disk.c_str(), 1, &disk_build, &defaults, nullptr,
                                                     nullptr, nullptr, 0);
    LauncherSettings s{};
    vui_model_init(&g_model, &s, d, disk.c_str());
    EXPECT_STREQ(g_model.media_noun, "Disk");
    EXPECT_TRUE(vui_logic_bios_missing(&g_model));
    EXPECT_STREQ(g_model.media.bios_message, "No FDS BIOS selected");
    char reason[256];
    // A non-null result means PLAY is disabled, and reason is compared only after that has been
    // established.
    ASSERT_NE(vui_play_disabled_reason(&g_model, reason, sizeof reason), nullptr);
    EXPECT_STREQ(reason, "Select the FDS BIOS first");

    // A refused file sets bios_rejected and leaves the slot missing, yet a later valid choice must
    // still be accepted, which the next call checks.
    vui_choose_bios_file(&g_model.media, wrong.c_str());
    EXPECT_TRUE(vui_logic_bios_missing(&g_model));
    EXPECT_TRUE(g_model.media.bios_rejected);

    vui_choose_bios_file(&g_model.media, bios.c_str());
    EXPECT_FALSE(vui_logic_bios_missing(&g_model));
    char expect[64];
    std::snprintf(expect, sizeof expect, "FDS BIOS OK (CRC %08X)", disk_build.expected_crc);
    // rfind with position 0 can match only at the start, so this is a prefix test: further text
    // may follow the CRC in the message.
    EXPECT_EQ(std::string(g_model.media.bios_message).rfind(expect, 0), 0u) << g_model.media.bios_message;
    LauncherSettings out{};
    vui_model_finish(&g_model, &out);
    char real[4096];
    // The settings carry the resolved path. Comparing with the plain string would fail wherever
    // the temporary folder is reached through a symbolic link.
    ASSERT_TRUE(realpath(bios.c_str(), real));
    EXPECT_STREQ(out.bios_path, real) << "the chosen BIOS goes back to the game";

    d = vui_build_game_descriptor(config.c_str(), cart.c_str(), 0, &cart_build, &defaults, nullptr, nullptr, nullptr,
                                  0);
    // Fresh settings keep the BIOS path chosen for the disk program out of the cartridge half,
    // although g_model itself is reused.
    LauncherSettings s2{};
    vui_model_init(&g_model, &s2, d, cart.c_str());
    EXPECT_TRUE(g_model.media.bios_not_needed);
    EXPECT_FALSE(vui_logic_bios_missing(&g_model));
    vui_model_finish(&g_model, nullptr);
}
