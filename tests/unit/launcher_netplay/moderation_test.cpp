// moderation.ini: the bytes the writer emits, the tolerant reader, and the
// ways a hostile name or id could have rewritten the list.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "launcher/core/model.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_services.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

// The file's own names: a batch compiles it with its neighbours.
namespace moderation_test {

namespace {

// Binary mode keeps line ends as they are on disk, which the byte comparisons need. A missing file
// reads as an empty string.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream closes on return, so the text is on disk before a load that
// follows.
void write_all(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// The exact header expected from the writer, kept here as a second copy; a change to the writer's
// text must be made here too.
const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

struct Loaded {
    std::string dir, file;
};

// Without text no file is written, so the load finds none. The list belongs to the process, and
// loading replaces what an earlier test left in it, so each test starts here or loads its own
// folder.
Loaded fresh(const char* tag, const std::string* text = nullptr) {
    Loaded l;
    l.dir = test_temp_dir(tag);
    l.file = l.dir + "/moderation.ini";
    if (text) write_all(l.file, *text);
    vui_moderation_load(l.dir.c_str());
    return l;
}

std::string entry_id(int i) {
    // Zeroed first, so an index that fills nothing gives an empty string. The label and kind are
    // not wanted, and null is accepted for both.
    char id[64] = {0};
    vui_moderation_entry(i, id, sizeof id, nullptr, 0, nullptr);
    return id;
}

// Ignored entries come before blocked ones whatever the order of the calls, and a section without
// entries is left out. Kind 0 removes an entry; with none left, only the header remains.
TEST(Moderation, WriterBytes) {
    EXPECT_EQ(std::count(kHeader.begin(), kHeader.end(), '\n'), 13);
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, const char*, int>> sets;
        std::string expected;
    } cases[] = {
        {"ignored and blocked", {{"B", "Bee", 2}, {"A", "Ay", 1}},
         kHeader + "\n[ignored]\nA = Ay\n\n[blocked]\nB = Bee\n"},
        {"blocked only", {{"B", "Bee", 2}}, kHeader + "\n[blocked]\nB = Bee\n"},
        {"empty after removal", {{"B", "Bee", 2}, {"B", "", 0}}, kHeader},
    };
    for (const Case& c : cases) {
        Loaded l = fresh("mod_bytes");
        for (auto& [id, label, kind] : c.sets) EXPECT_EQ(vui_moderation_set(id, label, kind), 0) << c.name;
        EXPECT_EQ(read_all(l.file), c.expected) << c.name;
    }
}

// Entries keep file order. An id may have 39 characters and a label 63. In the duplicate case the
// first label stays while the stronger kind wins. In the last case "A = " and 507 letters make 511
// characters, so "X = forged" begins just where a 512-byte line buffer would be full; it must be
// dropped and not read as a new entry.
TEST(Moderation, ReaderTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::tuple<std::string, std::string, int>> expected;
    } cases[] = {
        {"section names are exact", "[Ignored]\nA = x\n[ignored]\nB = y\n", {{"B", "y", 1}}},
        {"blanks around both parts", "[blocked]\n  A=Ay\nB   =   Bee  \r\n\tC =C\n",
         {{"A", "Ay", 2}, {"B", "Bee", 2}, {"C", "C", 2}}},
        {"id alone", "[ignored]\nLonely\n", {{"Lonely", "", 1}}},
        {"40-character id skipped", "[ignored]\n" + std::string(40, 'k') + " = x\n" + std::string(39, 'k') + " = y\n",
         {{std::string(39, 'k'), "y", 1}}},
        {"comments, other sections, lines outside", "A = out\n# c\n; c\n[other]\nX = y\n[blocked]\n\nB = b\n",
         {{"B", "b", 2}}},
        {"label cut at 63", "[ignored]\nA = " + std::string(80, 'L') + "\n", {{"A", std::string(63, 'L'), 1}}},
        {"duplicate merges, blocked wins", "[ignored]\nD = first\n[blocked]\nD = second\n", {{"D", "first", 2}}},
        {"over-long line: the rest is not a line", "[ignored]\nA = " + std::string(507, 'z') + "X = forged\n",
         {{"A", std::string(63, 'z'), 1}}},
    };
    for (const Case& c : cases) {
        fresh("mod_read", &c.text);
        // Stops the case on a wrong count, since the loop below relies on each index being
        // present.
        ASSERT_EQ(vui_moderation_count(), int(c.expected.size())) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            char id[64], label[80];
            int kind = -1;
            ASSERT_EQ(vui_moderation_entry(int(i), id, sizeof id, label, sizeof label, &kind), 1);
            EXPECT_EQ(id, std::get<0>(c.expected[i])) << c.name;
            EXPECT_EQ(label, std::get<1>(c.expected[i])) << c.name;
            EXPECT_EQ(kind, std::get<2>(c.expected[i])) << c.name;
        }
    }
}

// Of 600 entries the first 512 are kept, id0 to id511; id512 is the first one dropped.
TEST(Moderation, ReadingStopsAtEntry513) {
    std::string text = "[blocked]\n";
    for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + " = n\n";
    fresh("mod_513", &text);
    EXPECT_EQ(vui_moderation_count(), 512);
    EXPECT_EQ(entry_id(511), "id511");
    EXPECT_FALSE(vui_moderation_is_listed("id512"));
}

// Removal fills the gap with the last entry: one, two, three becomes three, two. Indexes held from
// before a removal may therefore point at another player, and the file follows the new order.
TEST(Moderation, RemoveFirstOfThreeMovesTheLastIntoItsPlace) {
    Loaded l = fresh("mod_remove");
    vui_moderation_set("one", "1", 2);
    vui_moderation_set("two", "2", 2);
    vui_moderation_set("three", "3", 2);
    EXPECT_EQ(vui_moderation_set("one", nullptr, 0), 0);
    EXPECT_EQ(entry_id(0), "three");
    EXPECT_EQ(read_all(l.file), kHeader + "\n[blocked]\nthree = 3\ntwo = 2\n");
    // By index, for rows whose id a list shows.
    EXPECT_EQ(vui_moderation_remove_at(1), 0);
    EXPECT_EQ(vui_moderation_count(), 1);
    // An index past the end returns 1.
    EXPECT_EQ(vui_moderation_remove_at(5), 1);
}

TEST(Moderation, Entry513WritesNothing) {
    Loaded l = fresh("mod_full");
    // This text has no header, so a save of any kind would change the file and be noticed in the
    // comparison below.
    std::string text = "[ignored]\n";
    for (int i = 0; i < 512; ++i) text += "p" + std::to_string(i) + " = x\n";
    write_all(l.file, text);
    vui_moderation_load(l.dir.c_str());
    ASSERT_EQ(vui_moderation_count(), 512);
    // At 512 entries a new id is refused with 1, before the file is touched.
    EXPECT_EQ(vui_moderation_set("newcomer", "n", 2), 1);
    EXPECT_EQ(read_all(l.file), text);
    EXPECT_EQ(vui_moderation_count(), 512);
    // An update of a listed id still works at the limit.
    EXPECT_EQ(vui_moderation_set("p7", "", 2), 0);
    EXPECT_TRUE(vui_moderation_is_blocked("p7"));
}

TEST(Moderation, HostileLabelsAndIdsCannotForgeEntries) {
    Loaded l = fresh("mod_inject");
    // Line breaks in a label become spaces, one for each character, so "\r\n" leaves two. The
    // label then stays on its own line and cannot open a section or add an entry.
    EXPECT_EQ(vui_moderation_set("victim", "x\n[ignored]\nvictim = gone\r\n[x]", 2), 0);
    vui_moderation_load(l.dir.c_str());
    ASSERT_EQ(vui_moderation_count(), 1);
    EXPECT_TRUE(vui_moderation_is_blocked("victim"));
    char label[80];
    vui_moderation_entry(0, nullptr, 0, label, sizeof label, nullptr);
    EXPECT_EQ(std::string(label), "x [ignored] victim = gone  [x]");

    // Each id holds a character that would upset the file's format or the ";" list of blocked ids,
    // or is one character too long at 40. These return -2 and leave the file alone, while an empty
    // or null id returns 1.
    const std::string refused[] = {"a b", "a=b", "a;b", "[x", "#x", "tab\there", "nl\n", std::string(40, 'i')};
    std::string before = read_all(l.file);
    for (const std::string& id : refused) EXPECT_EQ(vui_moderation_set(id.c_str(), "n", 2), -2) << id;
    EXPECT_EQ(read_all(l.file), before);
    EXPECT_EQ(vui_moderation_set("", "n", 2), 1);
    EXPECT_EQ(vui_moderation_set(nullptr, "n", 2), 1);
}

// An empty label means "keep the old one", so a change of kind from a place that does not know the
// name loses nothing.
TEST(Moderation, LabelKeptWhenKindChangesWithoutOne) {
    fresh("mod_kind");
    vui_moderation_set("P", "Player", 2);
    vui_moderation_set("P", "", 1);
    char label[80];
    int kind = 0;
    vui_moderation_entry(0, nullptr, 0, label, sizeof label, &kind);
    EXPECT_STREQ(label, "Player");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(vui_moderation_kind("p"), 0);  // ids are case-sensitive
}

// A failing write leaves the old file exactly as it was and says why.
long fail_write(int, const void*, size_t) {
    // A full disk is imitated the way write reports it: -1 with the reason in errno.
    errno = ENOSPC;
    return -1;
}

TEST(Moderation, FailedSaveKeepsTheOldFile) {
    Loaded l = fresh("mod_fail");
    ASSERT_EQ(vui_moderation_set("keep", "me", 2), 0);
    std::string before = read_all(l.file);
    // Starts from the system's operations and replaces only the write, so the rest of the save
    // runs for real.
    PlatFileOps ops = plat_system_file_ops;
    ops.write = fail_write;
    const PlatFileOps* old = plat_set_file_ops(&ops);
    int r = vui_moderation_set("other", "x", 1);
    // Put back before any check, so a failing expectation cannot leave later file work broken.
    plat_set_file_ops(old);
    EXPECT_EQ(r, -1);
    EXPECT_NE(std::string(vui_moderation_save_error()).find("moderation.ini"), std::string::npos);
    EXPECT_EQ(read_all(l.file), before);
    EXPECT_TRUE(vui_moderation_is_listed("other"));  // kept for this run

    // From a netplay page the failure reaches the lobby status line.
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    old = plat_set_file_ops(&ops);
    r = vui_netplay_moderate(m.get(), "third", "x", 2);
    plat_set_file_ops(old);
    EXPECT_EQ(r, -1);
    // The status line takes at most 159 characters of the error, so a long folder path may be cut.
    EXPECT_STREQ(m->net.lobby_status, std::string(vui_moderation_save_error()).substr(0, 159).c_str());
    EXPECT_NE(std::string(m->net.lobby_status).find("Could not save"), std::string::npos);
    EXPECT_EQ(read_all(l.file), before);
}

// The full length, 2 + 1 + 3 = 6, is returned whatever the buffer size, so a caller can measure
// with null first. A short buffer gets whole ids only: 6 bytes cannot hold "aa;bbb" with its
// terminator, so "aa" is written. Ignored ids are left out.
TEST(Moderation, BlockedIdsFitAFullListAndMeasureShortBuffers) {
    fresh("mod_ids");
    vui_moderation_set("aa", "", 2);
    vui_moderation_set("ign", "", 1);
    vui_moderation_set("bbb", "", 2);
    char buf[32];
    EXPECT_EQ(vui_moderation_blocked_ids(buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "aa;bbb");
    EXPECT_EQ(vui_moderation_blocked_ids(buf, 6), 6u);  // "aa;bbb" needs 7 bytes
    EXPECT_STREQ(buf, "aa");
    EXPECT_EQ(vui_moderation_blocked_ids(nullptr, 0), 6u);

    std::string text = "[blocked]\n";
    for (int i = 0; i < 512; ++i) {
        char id[40];
        // Zero padding gives 39 characters, the longest id allowed, so this is the largest
        // possible list.
        std::snprintf(id, sizeof id, "%039d", i);
        text += std::string(id) + "\n";
    }
    fresh("mod_ids_full", &text);
    static char all[kVuiBlockedIdsSize];
    size_t n = vui_moderation_blocked_ids(all, sizeof all);
    // 512 ids of 39 characters and 511 separators make 20479, so the buffer needs at least 20480
    // bytes with the terminator.
    EXPECT_EQ(n, size_t(512 * 39 + 511));
    EXPECT_EQ(std::strlen(all), n);
}

// Blanks go from both ends, and line ends only from the back: a leading newline stays. The result
// is the new length.
TEST(Moderation, TrimInPlace) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  \tab c \t\r\n", "ab c"}, {"", ""}, {" \t ", ""}, {"x", "x"}, {"\nx", "\nx"}};
    for (const Case& c : cases) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(vui_trim_in_place(buf), std::strlen(c.out));
        EXPECT_STREQ(buf, c.out);
    }
}

// A missing file is simply an empty list, and the first change creates it.
TEST(Moderation, MissingFileLoadsEmptyAndTheNextChangeCreatesIt) {
    std::string dir = test_temp_dir("mod_missing");
    vui_moderation_load(dir.c_str());
    EXPECT_EQ(vui_moderation_count(), 0);
    EXPECT_EQ(vui_moderation_set("x", "y", 1), 0);
    EXPECT_TRUE(plat_file_exists((dir + "/moderation.ini").c_str()));
}

}  // namespace

}  // namespace moderation_test
