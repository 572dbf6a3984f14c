// The netplay launch hand-off: the record named by the environment, the
// provider's answers, standard error and the status file beside the record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "exec/mods_hook.h"
#include "launcher/core/descriptor.h"
#include "launcher/core/netplay_handoff.h"
#include "launcher/core/settings.h"
#include "platform/platform.h"
#include "platform/udp_probe.h"
#include "tests/support/fake_netplay_provider.h"
#include "tests/support/temp_folder.h"

namespace {

// Drives the step that turns a launch record, named by an environment variable, into a match to
// play or a refusal. The fixture's run sets the variable, calls the hand-off and collects its
// return value, the action, standard error and the status file beside the record. A fake provider
// supplies the answers and logs the calls it gets. Action 0 means play and 1 a refusal, while a
// hand-off that finds no record returns 0 and leaves the action alone. The final tests cover the
// status text and the taking of the variable.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes in blocks of 64 KiB, so 4194305 bytes take 64 full blocks and one single byte. With n at
// 0 the loop is skipped and the file is left empty.
void write_bytes(const std::string& path, size_t n) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string block(65536, 'r');
    while (n > 0) {
        size_t k = n < block.size() ? n : block.size();
        f.write(block.data(), std::streamsize(k));
        n -= k;
    }
}

struct Outcome {
    // Starting values that no test expects, so a result that was never set shows up as a mismatch.
    int handled = -1;
    int action = -7;
    std::string err;
    std::string status;
    char out_path[64];
};

// The tests set the hook's answer and read what it saw through these globals; its first parameter
// goes unused.
int g_mods_answer = 1;
int g_mods_calls = 0;
std::string g_mods_content;
int match_session_mods(void*, const char* content) {
    ++g_mods_calls;
    g_mods_content = content ? content : "(null)";
    return g_mods_answer;
}

class NetplayHandoff : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_netplay_init(&fake_);
        std::memset(&desc_, 0, sizeof desc_);
        desc_.netplay_enabled = 1;
        // The descriptor points into the fixture's own fake, so a change to fake_ during a test is
        // seen by the next hand-off.
        desc_.netplay = &fake_.table;
        std::memset(&settings_, 0, sizeof settings_);
        dir_ = test_temp_dir("handoff");
        record_ = dir_ + "/rec";
        g_mods_answer = 1;
        g_mods_calls = 0;
    }
    Outcome run(const std::string& env) {
        ::setenv(kVuiNetplayLaunchVariable, env.c_str(), 1);
        Outcome r;
        // Filled without a terminating zero, so the path comparison can succeed only if the
        // hand-off writes both the text and its end.
        std::memset(r.out_path, 'p', sizeof r.out_path);
        testing::internal::CaptureStderr();
        r.handled = vui_netplay_launch_handoff(&settings_, &desc_, "/games/rom.nes", r.out_path, sizeof r.out_path,
                                               &r.action);
        r.err = testing::internal::GetCapturedStderr();
        // A status file that was never written reads as an empty string, which differs from an
        // accepted or a refused text.
        r.status = read_all(env + ".status");
        return r;
    }
    FakeNetplay fake_;
    ConsoleDescriptor desc_;
    LauncherSettings settings_;
    std::string dir_, record_;
};

// Inserts the reason as it stands, so it suits only reasons that need no escaping in JSON.
std::string refused(const std::string& why) { return "{\"ok\":false,\"why\":\"" + why + "\"}\n"; }

TEST_F(NetplayHandoff, NoVariableNoHandoff) {
    // An empty variable must count the same as an unset one, because a hand-off leaves it empty
    // when it is done.
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (value) ::setenv(kVuiNetplayLaunchVariable, value, 1);
        else ::unsetenv(kVuiNetplayLaunchVariable);
        int action = 42;
        EXPECT_EQ(vui_netplay_launch_handoff(&settings_, &desc_, "", nullptr, 0, &action), 0);
        EXPECT_EQ(action, 42);
    }
}

TEST_F(NetplayHandoff, WithoutAProviderItRefuses) {
    const std::string r = kVuiHandoffNoProvider;
    ConsoleDescriptor variants[3];
    std::memset(variants, 0, sizeof variants);
    variants[1].netplay = &fake_.table;  // a table without parse_launch_record
    fake_netplay_null_slot(&fake_, 100);
    // In turn: a descriptor without a table, one whose table lacks the function, and no descriptor
    // at all. All three must give the same answer.
    for (int i = 0; i < 3; ++i) {
        ::setenv(kVuiNetplayLaunchVariable, record_.c_str(), 1);
        int action = 0;
        testing::internal::CaptureStderr();
        int handled = vui_netplay_launch_handoff(&settings_, i == 2 ? nullptr : &variants[i], "", nullptr, 0, &action);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(action, 1);
        EXPECT_EQ(err, "netplay handoff: " + r + "\n");
        EXPECT_EQ(read_all(record_ + ".status"), refused(r));
        // The variable is emptied even when the hand-off fails.
        ASSERT_NE(std::getenv(kVuiNetplayLaunchVariable), nullptr);
        EXPECT_STREQ(std::getenv(kVuiNetplayLaunchVariable), "");
    }
}

TEST_F(NetplayHandoff, RecordSizes) {
    struct Case {
        // The limit is 4 MiB, inclusive: 4194304 bytes are read, one more is refused, and so is an
        // empty record.
        size_t size;
        bool read;
    } cases[] = {{0, false}, {4194305, false}, {4194304, true}, {1, true}};
    for (const Case& c : cases) {
        write_bytes(record_, c.size);
        // Cleared for each case, so that empty text afterwards proves the provider was not asked
        // to parse.
        fake_.last_parse_text.clear();
        fake_.parse_answer = 1;  // stop after the read
        Outcome r = run(record_);
        if (c.read) {
            EXPECT_EQ(fake_.last_parse_text.size(), c.size);
            EXPECT_EQ(r.status, refused("the game refused the launch record"));
        } else {
            EXPECT_EQ(r.status, refused("the launch record " + record_ + " is empty or too large")) << c.size;
            EXPECT_TRUE(fake_.last_parse_text.empty());
        }
    }
    Outcome missing = run(dir_ + "/absent");
    EXPECT_EQ(missing.status, refused("cannot read the launch record " + dir_ + "/absent"));
}

TEST_F(NetplayHandoff, ReasonIsEscapedForJson) {
    write_bytes(record_, 10);
    fake_.parse_answer = 3;
    // Holds a quote, a backslash, a tab and a newline, then damaged UTF-8: a lead byte without its
    // follower, a sequence cut short, an encoded surrogate and a code point above U+10FFFF. The
    // valid two-byte character in between must come through unchanged.
    fake_.parse_why = std::string("q\"b\\t\tn\nbad\xC3(\xE2\x82 ok \xC3\xA9 \xED\xA0\x80 \xF4\x90\x80\x80 \x7F");
    Outcome r = run(record_);
    // Quote and backslash are escaped, while tab and newline become spaces. Each byte of a broken
    // sequence turns into its own replacement character (EF BF BD): one for C3, two for E2 82,
    // three for the surrogate, four for F4 90 80 80. Byte 7F stays here, though standard error
    // blanks it.
    EXPECT_EQ(r.status, std::string("{\"ok\":false,\"why\":\"q\\\"b\\\\t n bad\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD ok "
                                    "\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                    "\xEF\xBF\xBD \x7F\"}\n"));
    // Standard error gets the reason with its control bytes blanked.
    EXPECT_EQ(r.err, "netplay handoff: q\"b\\t n bad\xC3(\xE2\x82 ok \xC3\xA9 \xED\xA0\x80 \xF4\x90\x80\x80  \n");
}

TEST_F(NetplayHandoff, RefusalsOfTheProvider) {
    write_bytes(record_, 10);
    struct Case {
        const char* name;
        int parse;
        // The provider's success and a nonzero first word are both required: the second case fails
        // on the former, the next two on the latter. Error text, if there is any, is added after a
        // colon.
        int settled_ok;
        uint32_t first;
        const char* err;
        int mods;
        std::string why;
    } cases[] = {
        {"refused without text", 1, 1, 1, "", 1, "the game refused the launch record"},
        {"not settled", 0, 0, 1, "", 1, "the game could not settle the match"},
        {"first word 0", 0, 1, 0, "", 1, "the game could not settle the match"},
        {"not settled with error", 0, 1, 0, "peer gone", 1, "the game could not settle the match: peer gone"},
        {"mods refuse", 0, 1, 1, "", 0, "the game's mods could not be cleared for the match"},
    };
    ModsHook mods;
    std::memset(&mods, 0, sizeof mods);
    mods.match_session_mods = match_session_mods;
    desc_.mods = &mods;
    for (const Case& c : cases) {
        fake_.calls.clear();
        fake_.parse_answer = c.parse;
        fake_.settled_ok = c.settled_ok;
        fake_.settled.settled = c.first;
        fake_.last_error = c.err;
        g_mods_answer = c.mods;
        Outcome r = run(record_);
        EXPECT_EQ(r.handled, 1) << c.name;
        EXPECT_EQ(r.action, 1) << c.name;
        EXPECT_EQ(r.status, refused(c.why)) << c.name;
        // The provider is told that a match was taken only once nothing can refuse it any more,
        // and the mods check is one of the things that still can.
        EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 0) << c.name;
    }
    // Left by the last case, the one that gets as far as the mods check: the hook receives the
    // content path given to the hand-off.
    EXPECT_EQ(g_mods_content, "/games/rom.nes");
}

TEST_F(NetplayHandoff, ProviderReasonIsCutAt511Bytes) {
    write_bytes(record_, 10);
    fake_.parse_answer = 1;
    fake_.full_width = true;  // the why buffer filled to its last byte, no terminator
    Outcome r = run(record_);
    // The text has no end of its own, so the reader must set one: 511 characters remain and one
    // byte goes to the terminating zero.
    EXPECT_EQ(r.status, refused(std::string(511, 'w')));
}

TEST_F(NetplayHandoff, AcceptedMatchGoesToPlay) {
    std::ofstream(record_) << "{\"match\":1}";
    fake_.settled.settled = 1;
    fake_.settled.seat = 3;
    // Above the largest signed 32-bit value, 2147483647; printed as a signed number it would come
    // out as -294967296.
    fake_.settled.session = 4000000000u;
    // Different neighbouring bytes make a shifted or shortened copy visible in the comparison
    // below.
    for (size_t i = 0; i < sizeof fake_.settled.game; ++i) fake_.settled.game[i] = uint8_t(i);
    Outcome r = run(record_);
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.status, "{\"ok\":true}\n");
    EXPECT_EQ(r.err, "netplay handoff: " + record_ + " -> session 4000000000, slot 3\n");
    EXPECT_EQ(std::memcmp(settings_.netplay_match, &fake_.settled, 248), 0);
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 1);
    EXPECT_STREQ(r.out_path, "/games/rom.nes");
    EXPECT_EQ(fake_.last_parse_text, "{\"match\":1}");
    EXPECT_TRUE(plat_file_exists(record_.c_str()));  // the record stays

    // A second launcher run in the same process finds the variable empty.
    int action = 9;
    // Returns 0 because the first run emptied the variable. The action keeps its 9 and match_taken
    // stays at one call, so the same match can't be started twice.
    EXPECT_EQ(vui_netplay_launch_handoff(&settings_, &desc_, "", nullptr, 0, &action), 0);
    EXPECT_EQ(action, 9);
    EXPECT_EQ(fake_netplay_calls(&fake_, "match_taken"), 1);
}

TEST_F(NetplayHandoff, PlantedLinkIsReplacedNotFollowed) {
    std::string target = dir_ + "/precious";
    std::ofstream(target) << "keep me";
    // The link stands where the status file belongs. No record is created, so the status written
    // is a refusal, and that path too must replace the link.
    ASSERT_EQ(::symlink(target.c_str(), (record_ + ".status").c_str()), 0);
    Outcome r = run(record_);
    EXPECT_EQ(read_all(target), "keep me");
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat((record_ + ".status").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(r.status, refused("cannot read the launch record " + record_));
}

TEST_F(NetplayHandoff, LongPathIsUsedWhole) {
    std::string path = dir_;
    // Each round adds 101 characters until at least 999 are reached, and the file name fills the
    // rest. From a 30-character folder, ten rounds give 1040, and a slash with 59 letters makes
    // 1100. Short components keep each name within the file system's limit for one name, so just
    // the total is long.
    while (path.size() < 1100 - 101) {
        path += "/" + std::string(100, 'd');
        ASSERT_TRUE(plat_make_dir(path.c_str()));
    }
    path += "/" + std::string(1100 - path.size() - 1, 'r');
    ASSERT_EQ(path.size(), 1100u);
    std::ofstream(path) << "x";
    fake_.settled.settled = 1;
    Outcome r = run(path);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.status, "{\"ok\":true}\n");
    EXPECT_EQ(r.err, "netplay handoff: " + path + " -> session 0, slot 0\n");
}

TEST(NetplayStatus, Texts) {
    EXPECT_EQ(vui_launch_status_text(1, "ignored"), "{\"ok\":true}\n");
    EXPECT_EQ(vui_launch_status_text(0, nullptr), "{\"ok\":false,\"why\":\"\"}\n");
    // Escape, carriage return and delete each become one space, so the length is kept and a
    // terminal no longer sees a control sequence.
    EXPECT_EQ(vui_blank_controls("a\x1b[2Jb\r\x7f"), "a [2Jb  ");
    // Nothing is written for an empty path.
    vui_launch_status_write("", 1, nullptr);
    vui_launch_status_write(nullptr, 1, nullptr);
}

}  // namespace

namespace {
// The entry takes the variable before anything else runs: afterwards the
// environment shows it empty and the hand-off still gets the value, once.
TEST(NetplayHandoffEnvironment, TakenEarlyAndHandedOutOnce) {
    ::setenv("KES_TEST_TAKE_ONCE", "/x/rec", 1);
    plat_env_take_early("KES_TEST_TAKE_ONCE");
    ASSERT_NE(std::getenv("KES_TEST_TAKE_ONCE"), nullptr);
    EXPECT_STREQ(std::getenv("KES_TEST_TAKE_ONCE"), "");
    // By now the environment shows an empty value; taking that over would lose the record's path
    // before the hand-off asks for it.
    plat_env_take_early("KES_TEST_TAKE_ONCE");  // a second early take keeps the first value
    EXPECT_EQ(plat_env_take("KES_TEST_TAKE_ONCE"), "/x/rec");
    // The kept value is handed out once; after that the environment's empty one is all that is
    // left.
    EXPECT_EQ(plat_env_take("KES_TEST_TAKE_ONCE"), "");
    ::setenv("KES_TEST_TAKE_ONCE", "/y/rec", 1);
    // With no kept value waiting, a variable set later is read from the environment and emptied in
    // the same way.
    EXPECT_EQ(plat_env_take("KES_TEST_TAKE_ONCE"), "/y/rec");
    EXPECT_STREQ(std::getenv("KES_TEST_TAKE_ONCE"), "");
}
}  // namespace
