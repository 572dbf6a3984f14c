// Save media: memory cards, Transfer Paks, the game password record and the
// battery save's import and clear, reached through a model built from a
// sibling console's descriptor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/save_media.h"
#include "model.h"

// The file's own names: a batch compiles it with its neighbours.
namespace save_media_test {

namespace {

// Each test builds real files in a temporary folder, runs one launcher operation on them and
// compares the resulting bytes, the model's fields or both. The console tests fill a descriptor,
// set its paths, counts or callbacks, and only then call vui_model_init, because that call already
// reads cards, paks and passwords; vui_model_finish closes each round. The battery save tests need
// only a MediaModel set up from a MediaDescriptor. The callbacks are plain functions that cannot
// capture, so they log to and take answers from globals, and a test that counts calls has to clear
// the log first.
struct Dir {
    std::string path;
    // mkdtemp replaces the six X characters in place, so the template must be a writable local
    // array and not a string literal. The path is copied out before the array goes away.
    Dir() {
        char t[] = "/tmp/kes_savemedia_XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    // Runs at the end of the scope, also when an ASSERT leaves the test early. The error_code form
    // keeps remove_all from reporting a failure by exception, which would end the whole test
    // program if it escaped a destructor.
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Opening with "wb" creates or truncates the file, so an empty vector still leaves a file of
    // zero bytes, which is not the same case as a missing one. The path comes back even if the
    // file could not be opened.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string p = file(name);
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
};

// A file that cannot be opened gives the marker bytes DE AD, while an empty file gives an empty
// vector. Tables can therefore expect a missing file with the same comparison they use for
// contents.
std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {0xDE, 0xAD};  // distinguishable from any real content below
    uint8_t b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.insert(out.end(), b, b + n);
    std::fclose(f);
    return out;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Shared by the tests that need a whole launcher model. Each of them calls vui_model_init before
// use, and a test that goes round several times finishes the model before it is initialised again.
LauncherModel g_model;

std::vector<std::string> g_calls;
int g_card_answer = 1;
// Memory card inspector for the descriptor. It logs the path before it decides the answer, so
// failed inspections count as calls too. On success blocks 0, 2 and 5 are used, which the launcher
// should turn into the mask 1 + 4 + 32 = 0x25.
int card_blocks(const char* path, MemoryCardInfo* out) {
    g_calls.push_back(path);
    if (!g_card_answer) return 0;
    out->formatted = 1;
    out->block_used[0] = out->block_used[2] = out->block_used[5] = 1;
    return 1;
}

bool g_preview_answer = true;
// Writes its mask straight into the model instead of filling an info record. 0x0006 marks blocks 1
// and 2 and differs from the inspector's 0x25, so a result shows which of the two sources supplied
// it.
bool preview(LauncherModel* m, int port) {
    m->memcard_used_blocks[port] = 0x0006;
    return g_preview_answer;
}

std::string sha256_hex(const uint8_t* data, size_t n) {
    uint8_t d[32];
    vui_sha256(data, n, d);
    char hex[65];
    // Each call writes two digits and a NUL that the next call overwrites. The last one starts at
    // 62 and puts its NUL at index 64, hence the 65 bytes.
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

}  // namespace

TEST(LauncherSaveMedia, BlankCardIsTheKnownImage) {
    // The buffer starts out as 0x55 throughout, so a byte the formatter forgot to set would show
    // up in the digest instead of passing as a zero.
    std::vector<uint8_t> card(VUI_MEMCARD_SIZE, 0x55);
    vui_memcard_format_blank(card.data());
    // The digest covers all VUI_MEMCARD_SIZE bytes. The next test expects the same value from a
    // card file on disk, so a deliberate change to the blank image has to update both.
    EXPECT_EQ(sha256_hex(card.data(), card.size()),
              "7706c7d43edaf8cb7618e574f03457105153e3bdc196db803a600ad96a8f58e8");
}

TEST(LauncherSaveMedia, CreatingACardKeepsThePortUntilTheImageIsWritten) {
    Dir dir;
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("psx", &d);
    LauncherSettings s{};
    // old.mcd is only a name in the settings; no such file is written. The port just needs a path
    // whose survival can be checked.
    std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", dir.file("old.mcd").c_str());
    vui_model_init(&g_model, &s, &d, "");

    // The parent folders do not exist, so the image cannot be written. Both the old path and the
    // created flag must stay as they were, or the port would point at a card that is not there.
    EXPECT_FALSE(vui_memcard_create(&g_model, 0, dir.file("missing/folder/new.mcd").c_str()));
    EXPECT_STREQ(g_model.settings.memcard_path[0], dir.file("old.mcd").c_str());
    EXPECT_EQ(g_model.memcard_created[0], 0);

    std::string made = dir.file("new.mcd");
    EXPECT_TRUE(vui_memcard_create(&g_model, 0, made.c_str()));
    EXPECT_STREQ(g_model.settings.memcard_path[0], made.c_str());
    EXPECT_EQ(g_model.memcard_created[0], 1);
    // Reading the file back checks its length as well as its contents, since a truncated image
    // would hash differently.
    std::vector<uint8_t> bytes = read_all(made);
    EXPECT_EQ(sha256_hex(bytes.data(), bytes.size()),
              "7706c7d43edaf8cb7618e574f03457105153e3bdc196db803a600ad96a8f58e8");
    EXPECT_FALSE(vui_memcard_create(&g_model, 2, made.c_str())) << "only ports 0 and 1 hold cards";
    vui_model_finish(&g_model, nullptr);
}

TEST(LauncherSaveMedia, UsedBlocksComeOnlyFromWhatCanKnowThem) {
    // Each row enables at most one source of block information. The mask and the known flag are
    // separate because a mask of 0 can mean a card with nothing on it or a card nobody could read:
    // "inspector failed" expects 0 and known, "none" expects 0 and unknown.
    struct Case {
        const char* name;
        bool inspector;
        int inspector_answer;
        bool preview;
        bool create;
        uint16_t mask;
        bool known;
    } cases[] = {
        {"inspected", true, 1, false, false, 0x25, true},
        {"created here", false, 0, false, true, 0, true},
        {"inspector failed", true, 0, false, false, 0, true},
        {"preview callback", false, 0, true, false, 0x0006, true},
        // Nothing can read the card: an empty strip, not made-up saves.
        {"none", false, 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        std::string card = dir.write("card.mcd", {'M', 'C'});
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("psx", &d);
        if (c.inspector) d.memory_card_blocks = card_blocks;
        // Must be set before vui_model_init, which already calls the inspector for ports that have
        // a path.
        g_card_answer = c.inspector_answer;
        LauncherSettings s{};
        std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", card.c_str());
        std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", card.c_str());
        vui_model_init(&g_model, &s, &d, "");
        // The profile is copied, changed and put back by pointer, so the callback does not leak
        // into the console's own profile. The copy has to live until vui_model_finish, since the
        // model points at it from here on.
        ConsoleProfile profile = *g_model.profile;
        if (c.preview) profile.memory_card_preview = preview;
        g_model.profile = &profile;
        if (c.create) { ASSERT_TRUE(vui_memcard_create(&g_model, 0, dir.file("blank.mcd").c_str())); }
        for (int port = 0; port < 2; ++port) {
            // Only port 0 gets the new card. In the "created here" row port 0 expects mask 0 and
            // known, while port 1 still holds card.mcd with no source to read it and expects 0 and
            // unknown. In the other rows both ports expect the same.
            bool created_port = c.create && port == 0;
            uint16_t want = (c.create && !created_port) ? 0 : c.mask;
            bool want_known = (c.create && !created_port) ? false : c.known;
            EXPECT_EQ(vui_memory_card_used_blocks(&g_model, port), want) << "port " << port;
            EXPECT_EQ(vui_memory_card_blocks_known(&g_model, port), want_known) << "port " << port;
        }
        // A port past the last one has to answer 0 and not read beyond the two entries.
        EXPECT_EQ(vui_memory_card_used_blocks(&g_model, 2), 0);
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(LauncherSaveMedia, CardsAreInspectedWhenTheLauncherOpensAndOnEveryChange) {
    Dir dir;
    std::string a = dir.write("a.mcd", {'M', 'C'});
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("psx", &d);
    d.memory_card_blocks = card_blocks;
    g_card_answer = 1;
    LauncherSettings s{};
    // Only port 1 has a card, so the single logged call also shows that the empty port 0 was
    // skipped.
    std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", a.c_str());
    // Earlier tests in the same run may have left calls in the log, and the exact comparison below
    // would then fail.
    g_calls.clear();
    vui_model_init(&g_model, &s, &d, "");
    EXPECT_EQ(g_calls, std::vector<std::string>({a})) << "an empty port is not inspected";
    EXPECT_EQ(g_model.memcard_inspected[1], 1);
    EXPECT_EQ(g_model.memcard_formatted[1], 1);
    // Setting a path inspects that port at once: one call from init plus this one makes two, and
    // the mask is there without a new init.
    vui_memcard_set_path(&g_model, 0, a.c_str());
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(vui_memory_card_used_blocks(&g_model, 0), 0x25);
    vui_model_finish(&g_model, nullptr);
}

TEST(LauncherSaveMedia, PasswordRecordWrittenAndReadBack) {
    Dir dir;
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("snes", &d);
    std::string save = dir.file("game.sav");
    d.password_save_path = save.c_str();
    // The save file does not exist yet and no settings are passed; both must simply give an empty
    // password.
    vui_model_init(&g_model, nullptr, &d, "");
    EXPECT_STREQ(g_model.password_text, "");

    // Blanks around the text and dashes between the groups are dropped before the twelve digits
    // are stored, and the model then shows the tidy form.
    ASSERT_TRUE(vui_write_password(&g_model, "  1234-5678-1234 "));
    std::vector<uint8_t> bytes = read_all(save);
    ASSERT_EQ(bytes.size(), 2048u) << "a new file gets the default size";
    // The record is 22 bytes: seven tag letters and a NUL at 0 to 7, the version at 8, twelve
    // digits as plain values at 9 to 20, and the check byte at 21.
    std::vector<uint8_t> want = {'K', 'E', 'S', 'P', 'W', 'R', 'D', 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0x56};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 22), want);
    EXPECT_EQ(std::count(bytes.begin() + 22, bytes.end(), 0), 2048 - 22);
    EXPECT_STREQ(g_model.password_text, "1234-5678-1234");

    // Refused texts leave the file byte for byte and the password as it was.
    for (const char* bad : {"1234-5678-1239", "1234-5678-1230", "1234-5678-12341", "12345678123", "", "1234 abcd"}) {
        SCOPED_TRACE(bad);
        // The first two texts contain 9 and 0, which are outside the allowed digits 1 to 8. The
        // next two have thirteen and eleven digits instead of twelve, then come an empty text and
        // one with letters.
        EXPECT_FALSE(vui_write_password(&g_model, bad));
        EXPECT_STRNE(g_model.password_error, "");
        EXPECT_EQ(read_all(save), bytes);
        EXPECT_STREQ(g_model.password_text, "1234-5678-1234");
    }
    // The model is closed and built again over the same file, so the password seen next can only
    // have come from disk.
    vui_model_finish(&g_model, nullptr);

    // A new launcher reads it at construction.
    vui_model_init(&g_model, nullptr, &d, "");
    EXPECT_STREQ(g_model.password_text, "1234-5678-1234");
    vui_model_finish(&g_model, nullptr);
}

TEST(LauncherSaveMedia, PasswordFileGrowsOnlyAsFarAsNeeded) {
    // In these rows the expected length is the largest of three numbers: the old length, the
    // configured size (2048 when it is 0) and the offset plus the 22 byte record. For offset 4000
    // that is max(10, 2048, 4022) = 4022.
    struct Case {
        int32_t size, offset;
        size_t before, after;
    } cases[] = {
        {0, 0, 10, 2048},       // default size
        {0, 4000, 10, 4022},    // the record reaches past the default size
        {512, 100, 10, 512},    // the configured size
        {0, 16, 3000, 3000},    // a longer file keeps its length
        {0, -5, 0, 2048},       // a negative offset counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset << " before " << c.before);
        Dir dir;
        std::vector<uint8_t> old(c.before);
        // The old bytes run from 0xA0 to 0xA6 and are never 0, so kept contents cannot be mistaken
        // for the zeros used to fill the file up.
        for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(0xA0 + i % 7);
        std::string save = dir.write("game.sav", old);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("snes", &d);
        d.password_save_path = save.c_str();
        d.password_file_size = c.size;
        d.password_offset = c.offset;
        vui_model_init(&g_model, nullptr, &d, "");
        ASSERT_TRUE(vui_write_password(&g_model, "888877776666"));
        std::vector<uint8_t> now = read_all(save);
        ASSERT_EQ(now.size(), c.after);
        // Follows the rule that a negative offset counts as 0, to know where the record should
        // lie.
        size_t at = c.offset < 0 ? 0 : size_t(c.offset);
        for (size_t i = 0; i < now.size(); ++i) {
            // The record's own 22 bytes are skipped; every other byte must be the old one or, past
            // the old end, zero. With offset 4000 and 10 old bytes, 0 to 9 keep their pattern, 10
            // to 3999 are zero and 4000 to 4021 hold the record.
            if (i >= at && i < at + 22) continue;
            uint8_t want = i < old.size() ? old[i] : 0;
            ASSERT_EQ(now[i], want) << "byte " << i << " outside the record changed";
        }
        EXPECT_STREQ(g_model.password_text, "8888-7777-6666");
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(LauncherSaveMedia, DamagedRecordsReadAsNoPassword) {
    uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    uint8_t good[22];
    // Starting from a valid record means that each row below breaks exactly one thing, so a
    // refusal can be put down to that one change.
    vui_password_record_make(digits, good);
    // Byte `at` is overwritten with `value`, and only `size` bytes are offered. The short file row
    // writes the K that is already there, so the missing last byte is its only damage.
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        size_t size;
    } cases[] = {
        {"wrong tag", 2, 'X', 22}, {"tag without its NUL", 7, 'A', 22}, {"version 2", 8, 2, 22},
        {"digit 9", 12, 9, 22},    {"digit 0", 9, 0, 22},               {"check byte", 21, 0x57, 22},
        {"short file", 0, 'K', 21},
    };
    char text[32];
    // The undamaged record has to be accepted first, otherwise the refusals below would prove
    // nothing.
    ASSERT_TRUE(vui_password_record_read(good, 22, text, sizeof text));
    EXPECT_STREQ(text, "1234-5678-1234");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t rec[22];
        std::memcpy(rec, good, 22);
        rec[c.at] = c.value;
        EXPECT_FALSE(vui_password_record_read(rec, c.size, text, sizeof text));
        Dir dir;
        // The same damaged bytes now go through a file and vui_model_init, which must end with an
        // empty password instead of a partly read one.
        std::string save = dir.write("game.sav", std::vector<uint8_t>(rec, rec + c.size));
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("snes", &d);
        d.password_save_path = save.c_str();
        vui_model_init(&g_model, nullptr, &d, "");
        EXPECT_STREQ(g_model.password_text, "");
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(LauncherSaveMedia, PasswordTextFileKeepsTheTypedLine) {
    Dir dir;
    std::string path = dir.file("password.txt");
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("snes", &d);
    // With a text path in place of a save path, the password is free text: letters are accepted
    // here that the record format refuses.
    d.password_text_path = path.c_str();
    vui_model_init(&g_model, nullptr, &d, "");
    ASSERT_TRUE(vui_write_password(&g_model, "ABCD efgh"));
    std::vector<uint8_t> bytes = read_all(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ABCD efgh\n");
    EXPECT_STREQ(g_model.password_text, "ABCD efgh");
    // The file is changed behind the model's back and then read again. Only the first line counts,
    // and the carriage return before its newline must go too, so "xy\r\nz" gives "xy".
    dir.write("password.txt", {'x', 'y', '\r', '\n', 'z'});
    vui_read_password(&g_model);
    EXPECT_STREQ(g_model.password_text, "xy");
    vui_model_finish(&g_model, nullptr);
}

TEST(LauncherSaveMedia, BatterySaveIsNeverLostToAFailedCopy) {
    // The expected contents use read_all's DE AD marker for a file that must not exist. A
    // successful import leaves the new bytes in the save and the old {1, 2} in ".bak"; a failed
    // one leaves the save alone and sets a message.
    struct Case {
        const char* name;
        bool bak_blocked;   // ".bak" is a folder: no backup can be written
        bool source_ok;     // the chosen file can be read
        bool clear;         // Clear instead of Import
        std::vector<uint8_t> save_after, bak_after;
        bool message;
    } cases[] = {
        {"import", false, true, false, {9, 9, 9}, {1, 2}, false},
        {"import without a readable source", false, false, false, {1, 2}, {0xDE, 0xAD}, true},
        {"import with no room for the backup", true, true, false, {1, 2}, {0xDE, 0xAD}, true},
        {"clear", false, true, true, {0xDE, 0xAD}, {1, 2}, false},
        {"clear with no room for the backup", true, true, true, {1, 2}, {0xDE, 0xAD}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        std::string save = dir.write("game.srm", {1, 2});
        // gone.srm is named but never written, so the import has a valid path with nothing behind
        // it.
        std::string source = c.source_ok ? dir.write("in.srm", {9, 9, 9}) : dir.file("gone.srm");
        // A folder cannot be opened for writing as a file, which makes the backup step fail
        // whatever user runs the test.
        if (c.bak_blocked) { ASSERT_EQ(mkdir((save + ".bak").c_str(), 0755), 0); }
        MediaDescriptor md{};
        md.battery_save_path = save.c_str();
        MediaModel m;
        vui_media_init(&m, &md);
        if (c.clear) vui_delete_battery_save(&m);
        else vui_import_battery_save(&m, source.c_str());
        EXPECT_EQ(read_all(save), c.save_after);
        // When the backup name is a folder there are no file contents to compare, so the check is
        // left out for those rows.
        if (!c.bak_blocked) { EXPECT_EQ(read_all(save + ".bak"), c.bak_after); }
        EXPECT_EQ(m.status_text[0] != 0, c.message) << m.status_text;
    }
}

TEST(LauncherSaveMedia, ImportWithoutAnOldSaveMakesNoBackup) {
    Dir dir;
    // The save is only named here, so there is nothing to back up. The import must still go
    // through and must not leave an empty ".bak" behind.
    std::string save = dir.file("game.srm");
    std::string source = dir.write("in.srm", {7});
    MediaDescriptor md{};
    md.battery_save_path = save.c_str();
    MediaModel m;
    vui_media_init(&m, &md);
    vui_import_battery_save(&m, source.c_str());
    EXPECT_EQ(read_all(save), std::vector<uint8_t>({7}));
    EXPECT_FALSE(exists(save + ".bak"));
}

namespace {

std::vector<std::string> g_pak_calls;
// Transfer Pak inspector that logs "cart|save", spelling out a null save because a std::string
// cannot be built from a null pointer. A cartridge path containing "bad" fails before anything is
// written to the result.
int pak_inspect(const char* cart, const char* save, TransferPakInfo* out) {
    g_pak_calls.push_back(std::string(cart) + "|" + (save ? save : "(null)"));
    if (std::strstr(cart, "bad")) return 0;
    std::memset(out->title, 'T', sizeof out->title);  // unterminated on purpose
    std::snprintf(out->save_text, sizeof out->save_text, "1 save");
    std::snprintf(out->save_id, sizeof out->save_id, "AB12");
    out->colour = 3;
    return 1;
}

}  // namespace

TEST(LauncherSaveMedia, PakSlotCount) {
    // The expected count is the number of players, cut down by whichever limit applies. On psx
    // three players give 2 without a multitap and 3 with one, while four players with a descriptor
    // count of 1 give 1.
    struct Case {
        const char* console;
        int players, paks, multitap, want;
    } cases[] = {
        {"n64", 4, 0, 0, 4},  // the 64-bit profile has pak ports: no descriptor limit
        {"n64", 8, 0, 0, 4},  // clamped to four paks
        {"n64", 1, 0, 0, 1},
        {"psx", 3, 4, 0, 2},  // no multitap: two ports
        {"psx", 3, 4, 1, 3},
        {"psx", 4, 1, 1, 1},  // the descriptor's count limits a profile without pak ports
        {"nes", 2, 0, 0, 0},  // this game: no accessory port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.console << " players " << c.players);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor(c.console, &d);
        d.player_count = c.players;
        d.pak_slot_count = c.paks;
        LauncherSettings s{};
        s.multitap = c.multitap;
        vui_model_init(&g_model, &s, &d, "");
        EXPECT_EQ(vui_pak_slot_count(&g_model), c.want);
        vui_model_finish(&g_model, nullptr);
    }
    EXPECT_EQ(vui_pak_slot_count(nullptr), 0);
}

TEST(LauncherSaveMedia, PakKindAndToggle) {
    // inserted_kind is what the launcher reports, after_toggle is what it stores. A stored 0 means
    // no choice yet and is resolved by whether a cartridge is set; toggling replaces it with an
    // explicit 1 or -1.
    struct Case {
        int kind;
        bool cart;
        int inserted_kind, after_toggle;
    } cases[] = {
        {0, true, 1, -1},   // default with a cartridge counts as inserted: switched off
        {0, false, 0, 1},   // default without one: switched on
        {1, false, 1, -1},
        {-1, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " cart " << c.cart);
        ConsoleDescriptor d{};
        vui_fill_console_descriptor("n64", &d);
        d.player_count = 2;
        LauncherSettings s{};
        s.pak_kind[1] = c.kind;
        // Only the path in the settings matters here; nothing in the test creates the file.
        if (c.cart) std::snprintf(s.pak_rom_path[1], sizeof s.pak_rom_path[1], "game.gb");
        vui_model_init(&g_model, &s, &d, "");
        EXPECT_EQ(vui_port_pak_kind(&g_model, 1), c.inserted_kind);
        vui_toggle_port_pak(&g_model, 1);
        EXPECT_EQ(g_model.settings.pak_kind[1], c.after_toggle);
        vui_model_finish(&g_model, nullptr);
    }
}

TEST(LauncherSaveMedia, PakPathsAreInspectedOnEveryChange) {
    ConsoleDescriptor d{};
    vui_fill_console_descriptor("n64", &d);
    d.player_count = 2;
    d.tpak_inspect = pak_inspect;
    LauncherSettings s{};
    std::snprintf(s.pak_rom_path[0], sizeof s.pak_rom_path[0], "red.gb");
    g_pak_calls.clear();
    vui_model_init(&g_model, &s, &d, "");
    // Port 1 has no cartridge and so adds no call. Port 0's empty save path reaches the inspector
    // as a null pointer, not as an empty string.
    EXPECT_EQ(g_pak_calls, std::vector<std::string>({"red.gb|(null)"})) << "construction inspects each port";
    EXPECT_EQ(g_model.tpak_inspected[0], 1);
    // The inspector filled the title to its last byte, so a length of one less than the array
    // shows that the launcher put the NUL in itself.
    EXPECT_EQ(std::strlen(g_model.tpak_info[0].title), sizeof g_model.tpak_info[0].title - 1);
    EXPECT_EQ(g_model.tpak_info[0].colour, 3);

    // Changing the save alone also triggers an inspection, and the call carries the cartridge path
    // set earlier.
    vui_tpak_set_save_path(&g_model, 0, "red.srm");
    EXPECT_EQ(g_pak_calls.back(), "red.gb|red.srm");
    vui_tpak_set_cart_path(&g_model, 1, "bad.gb");
    EXPECT_EQ(g_model.settings.pak_kind[1], 1) << "a cartridge switches the pak on";
    EXPECT_EQ(g_model.tpak_inspected[1], 0) << "a failed inspection leaves nothing";
    // Clearing goes back to the undecided kind 0, not to -1, and wipes the inspected details along
    // with both paths.
    vui_clear_transfer_pak(&g_model, 0);
    EXPECT_STREQ(g_model.settings.pak_rom_path[0], "");
    EXPECT_STREQ(g_model.settings.pak_save_path[0], "");
    EXPECT_EQ(g_model.settings.pak_kind[0], 0);
    EXPECT_EQ(g_model.tpak_inspected[0], 0);
    EXPECT_EQ(g_model.tpak_info[0].colour, 0);
    // Taken after the clear, so the count stays equal only if the port beyond the last one is
    // ignored without an inspection.
    size_t calls = g_pak_calls.size();
    vui_tpak_set_cart_path(&g_model, 2, "x.gb");  // beyond the two ports
    EXPECT_STREQ(g_model.settings.pak_rom_path[2], "");
    EXPECT_EQ(g_pak_calls.size(), calls);
    vui_model_finish(&g_model, nullptr);
}

}  // namespace save_media_test
