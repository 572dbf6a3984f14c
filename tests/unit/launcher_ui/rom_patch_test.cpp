// ROM patching: the IPS, IPS32 and BPS appliers over fixtures written by
// tests/fixtures/patches/make_patches.py, then the preparation at PLAY into
// the patched-ROM cache and the MSU-1 copy, on a launcher model.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/patch_apply.h"
#include "launcher/core/patch_rom.h"
#include "model.h"
#include "platform/platform.h"

namespace {

std::vector<uint8_t> fixture(const std::string& name) {
    std::vector<uint8_t> v;
    char msg[128];
    EXPECT_TRUE(plat_read_file((std::string(KES_PATCH_FIXTURES) + "/" + name).c_str(), &v, msg, sizeof msg)) << name;
    return v;
}

struct Applied {
    bool ok;
    std::vector<uint8_t> bytes;
};

Applied apply_patch(const std::vector<uint8_t>& source, const std::vector<uint8_t>& patch) {
    uint8_t* out = nullptr;
    size_t size = 0;
    bool ok = vui_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &out, &size);
    Applied a{ok, {}};
    if (ok) a.bytes.assign(out, out + size);
    else EXPECT_EQ(out, nullptr);
    std::free(out);
    return a;
}

struct Dir {
    std::string path;
    Dir() {
        char t[] = "/tmp/kes_patch_XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    std::vector<std::string> names(const std::string& sub = "") const {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::directory_iterator(path + sub)) v.push_back(e.path().filename().string());
        return v;
    }
};

std::string sha1_hex(const std::vector<uint8_t>& b) {
    uint8_t d[20];
    char hex[41];
    vui_sha1(b.data(), b.size(), d);
    vui_sha1_hex(d, hex);
    return hex;
}

LauncherModel g_model;

}  // namespace

TEST(RomPatch, AppliersOverFixtures) {
    const std::vector<uint8_t> source = fixture("source.bin");
    struct Case {
        const char* patch;
        bool ok;  // applied; the bytes must then equal NAME.expected
    } cases[] = {
        {"identity.ips", true},            // "PATCH" + "EOF": the ROM unchanged
        {"grow.ips", true},                // past the end: zero-filled gap
        {"run0_past_end.ips", true},       // a run of 0 bytes past the end only extends
        {"run.ips", true},
        {"no_marker.ips", true},           // records end cleanly without "EOF"
        {"cut.ips", false},                // last record cut short
        {"ips32.ips", true},               // 4-byte offsets, "EEOF"
        {"ips32_far.ips", false},          // 4 GiB of output: over the cap, never allocated
        {"roundtrip.bps", true},           // every action kind, metadata skipped
        {"overlap.bps", true},             // target copy repeats bytes it just wrote
        {"bad_footer.bps", false},
        {"bad_target_crc.bps", false},
        {"wrong_source_size.bps", false},
        {"huge_target.bps", false},        // 2^40 bytes announced: refused before allocating
        {"over_cap_run.ips", false},       // valid, but one byte over the 64 MiB cap
        {"over_cap.bps", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        Applied a = apply_patch(source, fixture(c.patch));
        ASSERT_EQ(a.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(a.bytes, fixture(std::string(c.patch) + ".expected"));
        }
    }
}

TEST(RomPatch, AppliersRefuseMalformedInput) {
    const std::vector<uint8_t> source = fixture("source.bin");
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
    } cases[] = {
        {"four bytes", {'P', 'A', 'T', 'C'}},
        {"unknown header", {'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}},
        {"IPS32 shorter than a record", {'I', 'P', 'S', '3', '2', 'E', 'O', 'F'}},
        {"IPS32 run cut", {'I', 'P', 'S', '3', '2', 0, 0, 0, 4, 0, 0, 0, 9}},
        {"record offset cut", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0}},
        {"BPS too short", {'B', 'P', 'S', '1', 0x80, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(apply_patch(source, c.patch).ok);
    }
    uint8_t* out = nullptr;
    size_t size = 0;
    std::vector<uint8_t> p = fixture("identity.ips");
    EXPECT_FALSE(vui_patch_apply(nullptr, 4, p.data(), p.size(), &out, &size)) << "missing source with a size";
    EXPECT_TRUE(vui_patch_apply(nullptr, 0, p.data(), p.size(), &out, &size)) << "an empty source is a source";
    std::free(out);
}

TEST(RomPatch, CacheAndMsu1Names) {
    char out[512];
    struct Case {
        const char* dir;
        const char* content;
        const char* want;
    } cases[] = {
        {"/c", "/roms/Game.nes", "/c/R-P.nes"},
        {"/c/", "/roms/Game.nes", "/c/R-P.nes"},
        {"/c", "/roms/noext", "/c/R-P.rom"},
        {"/c", "/roms/a.twelvechars", "/c/R-P.twelvechars"},      // 12 with the dot
        {"/c", "/roms/a.thirteenchar", "/c/R-P.rom"},             // 13: too long
        {"/c", "/ro.ms/game", "/c/R-P.rom"},                       // a dot in the folder only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(vui_rom_patch_cache_path(c.dir, "R", "P", c.content, out, sizeof out));
        EXPECT_STREQ(out, c.want);
    }
    EXPECT_FALSE(vui_rom_patch_cache_path(std::string(504, 'd').c_str(), "R", "P", "x.nes", out, sizeof out));
    ASSERT_TRUE(vui_msu1_copy_path("/roms/Game.sfc", out, sizeof out));
    EXPECT_STREQ(out, "/roms/Game.msu1.sfc");
    ASSERT_TRUE(vui_msu1_copy_path("plain", out, sizeof out));
    EXPECT_STREQ(out, "plain.msu1");
}

namespace {

struct PatchSetup {
    Dir dir;
    std::string rom, cache, rom_cfg;
    std::vector<uint8_t> source;
    ConsoleDescriptor d{};
    std::string expected_sha1;

    PatchSetup() {
        source = fixture("source.bin");
        rom = dir.write("Game.nes", source);
        cache = dir.path + "/cache";
        mkdir(cache.c_str(), 0700);
        vui_fill_console_descriptor("nes", &d);
        d.has_expected_crc32 = 1;
        d.expected_crc32 = vui_crc32(source.data(), source.size());
        d.rom_patch_option = 1;
        d.rom_patch_cache_dir = cache.c_str();
        // Remembered paths stay in this test's folder, never the program's.
        rom_cfg = dir.path + "/rom.cfg";
        d.rom_cfg_path = rom_cfg.c_str();
        d.host_persists_media_paths = 1;
    }
    void open(const std::string& patch_name) {
        LauncherSettings s{};
        s.rom_patch_enabled = 1;
        std::string patch = dir.write(patch_name, fixture(patch_name));
        std::snprintf(s.rom_patch_path, sizeof s.rom_patch_path, "%s", patch.c_str());
        d.rom_patch_expected_sha1 = expected_sha1.c_str();
        vui_model_init(&g_model, &s, &d, rom.c_str());
    }
};

}  // namespace

TEST(RomPatch, PrepareAtPlay) {
    const std::vector<uint8_t> grown = fixture("grow.ips.expected");
    std::string lower = sha1_hex(grown), upper = lower;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* name;
        const char* patch;
        std::string expected_sha1;
        bool ok;
        const char* status;
    } cases[] = {
        {"any result accepted", "grow.ips", "", true, "Patch prepared and checksum-verified."},
        {"lower-case expectation", "grow.ips", lower, true, "Patch prepared and checksum-verified."},
        {"upper-case expectation names the same file", "grow.ips", upper, true, "Patch prepared and checksum-verified."},
        {"another release", "identity.ips", lower, false, "This executable was built for a different patch release."},
        {"refused patch", "bad_footer.bps", "", false, "Patch rejected: wrong source, invalid data, or checksum failure."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchSetup p;
        p.expected_sha1 = c.expected_sha1;
        p.open(c.patch);
        ASSERT_EQ(g_model.media.verdict, VUI_VERDICT_VERIFIED);
        EXPECT_EQ(vui_prepare_rom_patch(&g_model), c.ok);
        EXPECT_STREQ(g_model.rom_patch_status, c.status);
        if (c.ok) {
            std::string patch_sha1 = sha1_hex(fixture(c.patch));
            std::string want = p.cache + "/" + sha1_hex(p.source) + "-" + patch_sha1 + ".nes";
            EXPECT_STREQ(g_model.media.patched_rom_path, want.c_str());
            EXPECT_STREQ(vui_effective_content_path(&g_model.media), want.c_str());
            std::vector<uint8_t> written;
            char msg[64];
            ASSERT_TRUE(plat_read_file(want.c_str(), &written, msg, sizeof msg));
            EXPECT_EQ(written, grown);
            EXPECT_EQ(g_model.settings.rom_patch_sha1, lower);
            EXPECT_STREQ(g_model.settings.rom_patch_output, p.rom.c_str());
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", vui_crc32(grown.data(), grown.size()));
            EXPECT_STREQ(g_model.settings.rom_patch_crc32, crc);
            EXPECT_EQ(p.dir.names("/cache").size(), 1u) << "no .tmp left behind";
        } else {
            EXPECT_STREQ(g_model.media.patched_rom_path, "");
            EXPECT_TRUE(p.dir.names("/cache").empty()) << "a refused patch writes nothing";
        }
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(RomPatch, PrepareRefusalsAndCacheWriteFailure) {
    PatchSetup p;
    p.open("grow.ips");
    // A folder at the temporary name: nothing is written and it stays.
    std::string patch_sha1 = sha1_hex(fixture("grow.ips"));
    std::string cache = p.cache + "/" + sha1_hex(p.source) + "-" + patch_sha1 + ".nes";
    ASSERT_EQ(mkdir((cache + ".tmp").c_str(), 0700), 0);
    EXPECT_FALSE(vui_prepare_rom_patch(&g_model));
    EXPECT_STREQ(g_model.rom_patch_status, "Could not write the patched-ROM cache.");
    EXPECT_EQ(p.dir.names("/cache"), std::vector<std::string>{vui_path_file_name((cache + ".tmp").c_str())});
    rmdir((cache + ".tmp").c_str());

    // Without a cache folder, and with an unverified source.
    p.d.rom_patch_cache_dir = "";
    EXPECT_FALSE(vui_prepare_rom_patch(&g_model));
    EXPECT_STREQ(g_model.rom_patch_status, "Patch file or cache directory is unavailable.");
    p.d.rom_patch_cache_dir = p.cache.c_str();
    g_model.media.verdict = VUI_VERDICT_NOT_RECOGNIZED;
    EXPECT_FALSE(vui_prepare_rom_patch(&g_model));
    EXPECT_STREQ(g_model.rom_patch_status, "The source ROM must verify before applying a patch.");

    // Patching switched off: the content path goes on, nothing is written.
    vui_toggle_rom_patch(&g_model);
    EXPECT_EQ(g_model.settings.rom_patch_enabled, 0);
    EXPECT_TRUE(vui_prepare_rom_patch(&g_model));
    EXPECT_STREQ(g_model.settings.rom_patch_output, p.rom.c_str());
    EXPECT_STREQ(g_model.settings.rom_patch_sha1, "");
    EXPECT_TRUE(p.dir.names("/cache").empty());

    vui_clear_rom_patch(&g_model);
    EXPECT_STREQ(g_model.settings.rom_patch_path, "");
    vui_toggle_rom_patch(&g_model);
    EXPECT_EQ(g_model.settings.rom_patch_enabled, 0);
    EXPECT_STREQ(g_model.rom_patch_status, "Select a patch file first.");
    vui_select_rom_patch(&g_model, p.rom.c_str());
    EXPECT_EQ(g_model.settings.rom_patch_enabled, 1);
    EXPECT_EQ(g_model.media.rom_patch_enabled, 1) << "the ready-to-play rule sees the same choice";
    vui_model_finish(&g_model, nullptr);
}

namespace {

// A writer that stops halfway, as a full disk would.
long half_write(int fd, const void* data, size_t size) {
    long done = plat_system_file_ops.write(fd, data, size / 2);
    errno = ENOSPC;
    return done < 0 ? done : -1;
}

}  // namespace

TEST(RomPatch, Msu1Copy) {
    for (bool fail_write : {false, true}) {
        SCOPED_TRACE(fail_write ? "short write" : "written");
        PatchSetup p;
        std::string msu = p.dir.write("msu1.ips", fixture("grow.ips"));
        p.d.rom_patch_option = 0;
        p.d.msu1_offered = 1;
        p.d.msu1_patch_path = msu.c_str();
        p.open("identity.ips");
        ASSERT_TRUE(g_model.media.msu1_offer_pending);
        PlatFileOps ops = plat_system_file_ops;
        ops.write = half_write;
        if (fail_write) plat_set_file_ops(&ops);
        vui_apply_msu1_patch(&g_model);
        plat_set_file_ops(nullptr);
        std::string copy = p.dir.path + "/Game.msu1.nes";
        std::vector<uint8_t> bytes;
        char msg[64];
        if (fail_write) {
            EXPECT_FALSE(plat_read_file(copy.c_str(), &bytes, msg, sizeof msg)) << "no partial copy";
            EXPECT_NE(g_model.media.error_text[0], 0);
            EXPECT_TRUE(g_model.media.msu1_offer_pending) << "the offer stays";
            EXPECT_STREQ(g_model.media.content_path, p.rom.c_str());
            EXPECT_EQ(p.dir.names().size(), 4u) << "only the ROM, the two patches and the cache folder";
        } else {
            ASSERT_TRUE(plat_read_file(copy.c_str(), &bytes, msg, sizeof msg));
            EXPECT_EQ(bytes, fixture("grow.ips.expected"));
            EXPECT_STREQ(g_model.media.content_path, copy.c_str()) << "the copy is selected";
            EXPECT_FALSE(g_model.media.msu1_offer_pending) << "the offer is gone";
        }
        vui_model_finish(&g_model, nullptr);
    }
}
