// Content verdicts: one small fixture per row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/media_ops.h"
#include "tests/unit/launcher_logic/launcher_test_util.h"

namespace {

std::vector<uint8_t> ines_image(uint8_t fill) {
  std::vector<uint8_t> v = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 40; i++) v.push_back(uint8_t(fill + i));
  return v;
}

struct Fixture {
  uint8_t sha[1][32];
  MediaDescriptor desc{};
  MediaModel m{};
  explicit Fixture(bool expect) {
    std::vector<uint8_t> good = ines_image(0x10);
    vui_sha256(good.data() + 16, good.size() - 16, sha[0]);
    desc.title = "Kestrune";
    if (expect) desc.expected_sha256 = sha, desc.expected_sha256_count = 1;
    vui_media_init(&m, &desc);
  }
};

std::string verdict_text(const MediaModel& m) {
  char b[64];
  vui_verdict_text(&m, b, sizeof b);
  return b;
}

}  // namespace

TEST(MediaVerdict, TableOfFixtures) {
  TempDir dir;
  std::vector<uint8_t> good = ines_image(0x10);
  std::vector<uint8_t> changed = good;
  changed[30] ^= 1;
  std::vector<uint8_t> other_header = good;
  other_header[6] = 0x10;  // header differs, image bytes identical
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool create;
    bool expect;
    int verdict;
    const char* text;
    const char* notice_start;
  } cases[] = {
      {"match", good, true, true, 1, "ROM verified", ""},
      {"header_only_differs", other_header, true, true, 1, "ROM verified", ""},
      {"one_byte_changed", changed, true, true, 4, "ROM not recognized", "This file matches no known dump: it may be"},
      {"zip", {'P', 'K', 3, 4, 20, 0, 0, 0}, true, true, 5, "Archive, not a ROM",
       "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside."},
      {"7z", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0, 4}, true, true, 5, "Archive, not a ROM", "This is a 7-Zip archive"},
      {"rar", {'R', 'a', 'r', '!', 0x1A, 0x07, 0, 0}, true, true, 5, "Archive, not a ROM", "This is a RAR archive"},
      {"gzip", {0x1F, 0x8B, 8, 0, 0, 0}, true, true, 5, "Archive, not a ROM", "This is a gzip archive"},
      {"zip_nothing_expected", {'P', 'K', 5, 6, 0, 0}, true, false, 5, "Archive, not a ROM", "This is a ZIP archive"},
      {"empty", {}, true, true, 6, "ROM unreadable", "This file is empty."},
      {"missing", {}, false, true, 6, "ROM unreadable",
       "This file could not be opened. It may have been moved or deleted."},
      {"nothing_expected", changed, true, false, 2, "ROM not verified", ""},
  };
  for (const Case& c : cases) {
    Fixture f(c.expect);
    std::string path = c.create ? dir.write(std::string(c.name) + ".nes", c.bytes) : dir.file("gone.nes");
    vui_select_content_file(&f.m, path.c_str());
    EXPECT_EQ(f.m.verdict, c.verdict) << c.name;
    EXPECT_EQ(verdict_text(f.m), c.text) << c.name;
    EXPECT_EQ(std::string(f.m.verdict_notice).substr(0, strlen(c.notice_start)), c.notice_start) << c.name;
    if (!*c.notice_start) {
      EXPECT_STREQ(f.m.verdict_notice, "") << c.name;
    }
    EXPECT_EQ(vui_is_content_verified(&f.m), c.verdict == 1) << c.name;
    // With nothing to check against, only a file that is at least a
    // readable image may play: never an archive.
    EXPECT_EQ(vui_can_play(&f.m), c.verdict == 1 || (!c.expect && c.verdict == 2)) << c.name;
    EXPECT_STREQ(f.m.content_name, (std::string(c.create ? c.name : "gone") + ".nes").c_str());
  }
}

// The game's loader has the last word on a file the digests let through, and
// its reason is the notice; a file the launcher already refused keeps the
// launcher's own sentence.
TEST(MediaVerdict, LoaderCheck) {
  TempDir dir;
  struct Loader {
    int answer;
    const char* reason;
    int calls;
  };
  auto check = [](void* user, const char*, char* reason, size_t size) {
    Loader* l = static_cast<Loader*>(user);
    ++l->calls;
    snprintf(reason, size, "%s", l->reason);
    return l->answer;
  };
  std::vector<uint8_t> good = ines_image(0x10);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool expect;
    Loader loader;
    int verdict;
    const char* text;
    const char* notice;
    bool asked;
  } cases[] = {
      {"verified, loader takes it", good, true, {1, "", 0}, 1, "ROM verified", "", true},
      {"nothing expected, loader takes it", good, false, {1, "", 0}, 2, "ROM not verified", "", true},
      {"verified, loader refuses", good, true, {0, "unsupported board (mapper 28)", 0}, 7, "ROM cannot be played",
       "unsupported board (mapper 28)", true},
      {"nothing expected, loader refuses", good, false, {0, "x.nes is not a ROM image", 0}, 7,
       "ROM cannot be played", "x.nes is not a ROM image", true},
      {"loader refuses without a reason", good, false, {0, "", 0}, 7, "ROM cannot be played",
       "The game cannot load this file.", true},
      {"archive keeps its own notice", {'P', 'K', 3, 4, 0, 0}, false, {0, "not a ROM image", 0}, 5,
       "Archive, not a ROM", "This is a ZIP archive", false},
      {"empty file keeps its own notice", {}, false, {0, "is empty", 0}, 6, "ROM unreadable", "This file is empty.",
       false},
  };
  for (Case& c : cases) {
    Fixture f(c.expect);
    f.desc.content_check = check;
    f.desc.content_check_user = &c.loader;
    vui_select_content_file(&f.m, dir.write("game.nes", c.bytes).c_str());
    EXPECT_EQ(f.m.verdict, c.verdict) << c.name;
    EXPECT_EQ(verdict_text(f.m), c.text) << c.name;
    EXPECT_EQ(std::string(f.m.verdict_notice).substr(0, strlen(c.notice)), c.notice) << c.name;
    EXPECT_EQ(c.loader.calls, c.asked ? 1 : 0) << c.name;
    EXPECT_EQ(vui_can_play(&f.m), c.verdict == 1 || c.verdict == 2) << c.name;
  }
  // A disc profile's content is the game's to judge by its disc identity.
  Loader refuses{0, "no", 0};
  Fixture disc(false);
  disc.desc.content_check = check;
  disc.desc.content_check_user = &refuses;
  disc.m.disc_profile = 1;
  vui_select_content_file(&disc.m, dir.write("disc.cue", good).c_str());
  EXPECT_EQ(refuses.calls, 0);
}

// A game build with nothing selected asks for the player's copy of its
// cartridge; an unverifiable build, or a notice already there, is left alone.
TEST(MediaVerdict, AskForContent) {
  struct Case {
    const char* name;
    bool expect;
    const char* title;
    const char* earlier;
    const char* want;
  } cases[] = {
      {"game build", true, "Kestrune", "", "Choose your copy of Kestrune: \"Browse For ROM\" below."},
      {"game build without a title", true, nullptr, "", "Choose your copy of this game: \"Browse For ROM\" below."},
      {"nothing expected", false, "Kestrune", "", ""},
      {"earlier notice kept", true, "Kestrune", "The last ROM played is gone.", "The last ROM played is gone."},
  };
  for (const Case& c : cases) {
    Fixture f(c.expect);
    f.desc.title = c.title;
    snprintf(f.m.verdict_notice, sizeof f.m.verdict_notice, "%s", c.earlier);
    vui_ask_for_content(&f.m);
    EXPECT_STREQ(f.m.verdict_notice, c.want) << c.name;
    EXPECT_EQ(verdict_text(f.m), "No ROM loaded") << c.name;
  }
  // Once a file is selected there is nothing to ask for.
  TempDir dir;
  Fixture f(true);
  vui_select_content_file(&f.m, dir.write("g.nes", ines_image(0x10)).c_str());
  vui_ask_for_content(&f.m);
  EXPECT_STREQ(f.m.verdict_notice, "");
}

TEST(MediaVerdict, NoticeNamesRequiredDigestAndSizeText) {
  TempDir dir;
  Fixture f(true);
  std::vector<uint8_t> bad = ines_image(0x55);
  vui_select_content_file(&f.m, dir.write("bad.nes", bad).c_str());
  std::string hex;
  char b[3];
  for (int i = 0; i < 32; i++) snprintf(b, 3, "%02x", f.sha[0][i]), hex += b;
  EXPECT_NE(std::string(f.m.verdict_notice).find("Kestrune needs the ROM it was built from (SHA-256 " + hex + ")."),
            std::string::npos)
      << f.m.verdict_notice;
  EXPECT_STREQ(f.m.content_size_text, "0.00 MB (0 Mbit)");
  char details[2048];
  size_t n = vui_format_copy_details(&f.m, details, sizeof details);
  EXPECT_EQ(n, strlen(details));
  EXPECT_EQ(std::string(details).rfind("Kestrune: ROM not recognized\nFile: ", 0), 0u);
}

TEST(MediaVerdict, HeaderSkipRules) {
  // The digest must describe the bytes after a 16-byte iNES header, after a
  // 512-byte copier header, and the whole file otherwise.
  std::vector<uint8_t> ines16(16, 0);
  memcpy(ines16.data(), "NES\x1A", 4);
  std::vector<uint8_t> copier(1536, 0x42);
  std::vector<uint8_t> ines_copier(1536, 0x42);
  memcpy(ines_copier.data(), "NES\x1A", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    size_t skip;
  } cases[] = {{"exactly_16_ines", ines16, 0}, {"copier_512", copier, 512}, {"ines_wins_over_copier", ines_copier, 16}};
  for (const Case& c : cases) {
    MediaModel m;
    vui_media_init(&m, nullptr);
    vui_identify_content(&m, c.data.data(), c.data.size());
    char want[9];
    snprintf(want, sizeof want, "%08X", vui_crc32(c.data.data() + c.skip, c.data.size() - c.skip));
    EXPECT_STREQ(m.content_crc32_hex, want) << c.name;
  }
}

TEST(MediaVerdict, KnownDumps) {
  std::vector<uint8_t> data(64, 7);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", vui_crc32(data.data(), data.size()));  // lowercase: compared ignoring case
  const uint8_t zero_sha[1][32] = {};
  KnownDump both[] = {{"Rev 0", nullptr, nullptr, crc, 0, "Rev 0 crashes."}, {"Rev 1", nullptr, nullptr, crc, 1, nullptr}};
  KnownDump unsupported[] = {{"Rev 0", nullptr, nullptr, crc, 0, "Rev 0 crashes."},
                             {"Rev 1", nullptr, nullptr, "00000000", 1, nullptr}};
  KnownDump none_given[] = {{"Blank", nullptr, "", nullptr, 1, nullptr}};
  struct Case {
    const char* name;
    const KnownDump* rows;
    int count;
    bool expect_sha;
    int verdict;
    const char* identified;
    const char* notice;
  } cases[] = {
      {"later_supported_wins", both, 2, true, 1, "Rev 1", ""},
      {"unsupported_match", unsupported, 2, false, 3, "Rev 0",
       "This is Rev 0. This game needs Rev 1 (CRC32 00000000). Rev 0 crashes."},
      {"row_without_digests_never_matches", none_given, 1, false, 4, "", "This file matches no known dump:"},
  };
  for (const Case& c : cases) {
    MediaDescriptor d{};
    d.known_dumps = c.rows;
    d.known_dump_count = c.count;
    if (c.expect_sha) d.expected_sha256 = zero_sha, d.expected_sha256_count = 1;
    MediaModel m;
    vui_media_init(&m, &d);
    vui_identify_content(&m, data.data(), data.size());
    EXPECT_EQ(m.verdict, c.verdict) << c.name;
    EXPECT_STREQ(m.identified_as, c.identified) << c.name;
    EXPECT_EQ(std::string(m.verdict_notice).substr(0, strlen(c.notice)), c.notice) << c.name;
  }
}

TEST(MediaVerdict, LargeFilesAreNotReadNorCalledEmpty) {
  TempDir dir;
  struct Case {
    const char* name;
    uint64_t size;
  } cases[] = {{"just_over_cap", VUI_CONTENT_SIZE_CAP + 1}, {"over_2_gib", (3ull << 30)}};
  for (const Case& c : cases) {
    std::string path = dir.write(std::string(c.name) + ".nes", {});
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);  // sparse: nothing is stored
    Fixture f(true);
    vui_select_content_file(&f.m, path.c_str());
    EXPECT_EQ(f.m.verdict, 6) << c.name;
    EXPECT_EQ(std::string(f.m.verdict_notice).rfind("This file is too large to be a ROM (", 0), 0u) << f.m.verdict_notice;
    EXPECT_STREQ(f.m.content_size_text, "--");
    EXPECT_STREQ(f.m.content_sha256_hex, "") << "must not be read";
    EXPECT_FALSE(vui_can_play(&f.m));
  }
}

TEST(MediaVerdict, NullModelAndOverlongPath) {
  vui_select_content_file(nullptr, "x");
  EXPECT_FALSE(vui_can_play(nullptr));
  EXPECT_STREQ(vui_effective_content_path(nullptr), "");
  Fixture f(true);
  std::string longp(600, 'a');
  vui_select_content_file(&f.m, longp.c_str());
  EXPECT_FALSE(f.m.content_selected);
  EXPECT_EQ(std::string(f.m.error_text).rfind("That path is too long (600 characters", 0), 0u);
}

// The clipboard text of the game card's "Copy details" button, line for line.
// The file holds "abc" (no header), whose three digests are the standards'
// published examples.
TEST(MediaVerdict, CopyDetailsExactText) {
  TempDir dir;
  std::string abc = dir.write("abc.nes", {'a', 'b', 'c'});
  const char* sums =
      "SHA-256: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
      "SHA-1: a9993e364706816aba3e25717850c26c9cd0d89d\n"
      "CRC32: 352441C2\n";
  KnownDump rev0[] = {{"Rev 0", nullptr, nullptr, "352441c2", 0, "Rev 0 crashes."},
                      {"Rev 1", nullptr, "00", nullptr, 1, nullptr}};
  const char* const sha1_rows[] = {"0123"};
  struct Case {
    const char* name;
    const char* title;
    const KnownDump* dumps;
    int dump_count;
    bool expect_sha1;
    bool select;
    std::string want;
  } cases[] = {
      {"nothing selected, no title", nullptr, nullptr, 0, false, false, ": No ROM loaded\nFile: (none)\n"},
      {"unverifiable build", "Kestrune", nullptr, 0, false, true,
       "Kestrune: ROM not verified\nFile: " + abc + "\n" + sums},
      {"not recognized names what is required", "Kestrune", nullptr, 0, true, true,
       "Kestrune: ROM not recognized\nFile: " + abc + "\n" + sums +
           "Required: the ROM it was built from (SHA-1 0123)\n"
           "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
           "dump. Kestrune needs the ROM it was built from (SHA-1 0123).\n"},
      {"known but unsupported dump", "Kestrune", rev0, 2, false, true,
       "Kestrune: Wrong ROM\nFile: " + abc + "\n" + sums +
           "Identified as: Rev 0\nRequired: Rev 1 (SHA-1 00)\n"
           "This is Rev 0. Kestrune needs Rev 1 (SHA-1 00). Rev 0 crashes.\n"},
  };
  for (const Case& c : cases) {
    MediaDescriptor d{};
    d.title = c.title;
    d.known_dumps = c.dumps;
    d.known_dump_count = c.dump_count;
    if (c.expect_sha1) d.expected_sha1 = sha1_rows, d.expected_sha1_count = 1;
    MediaModel m;
    vui_media_init(&m, &d);
    if (c.select) vui_select_content_file(&m, abc.c_str());
    char out[2048];
    EXPECT_EQ(vui_format_copy_details(&m, out, sizeof out), c.want.size()) << c.name;
    EXPECT_EQ(std::string(out), c.want) << c.name;
  }
  // A short buffer is cut, never overrun.
  char tiny[8];
  MediaModel m;
  vui_media_init(&m, nullptr);
  EXPECT_EQ(vui_format_copy_details(&m, tiny, sizeof tiny), 7u);
  EXPECT_EQ(vui_format_copy_details(&m, nullptr, 10), 0u);
}
