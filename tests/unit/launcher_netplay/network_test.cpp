// Address texts, the network settings file and UDP bind probes (127.0.0.1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/core/model.h"
#include "launcher/core/netplay_network.h"
#include "platform/platform.h"
#include "platform/udp_probe.h"

namespace {

// Checks how port suffixes are parsed and rewritten, how network settings are saved and loaded,
// and how a free UDP port is searched for. The settings tests zero a model, pass it through
// vui_model_init, fill a few fields, then compare the file's text or a second model that loaded
// it. The port tests share a fixture that limits probes to loopback, keeps sockets open for the
// length of a test and closes them afterwards.
std::unique_ptr<LauncherModel> blank_model() {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    vui_model_init(m.get(), nullptr, nullptr, "");
    return m;
}

// A missing, empty or out-of-range port (outside 1 to 65535) gives the default 7777. Blanks, a
// plus sign and trailing letters around the digits are tolerated, and the last colon decides, so
// "a:1:2" gives 2.
TEST(NetSettings, AddressPortTable) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {
        {nullptr, 7777},         {"", 7777},           {"host", 7777},          {"host:", 7777},
        {"host:70000", 7777},    {"host:0", 7777},     {"host:-5", 7777},       {"[::1]:8000", 8000},
        {"1.2.3.4:65535", 65535}, {"h: 42x", 42},      {"h:+9", 9},             {"h:99999999999999999999", 7777},
        {"a:1:2", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(vui_address_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(NetSettings, AddressSetPortTable) {
    struct Case {
        const char* in;
        size_t size;
        int port;
        int result;
        const char* out;
    } cases[] = {
        {":7777", 64, 9000, 0, "0.0.0.0:9000"},
        {"myhost", 64, 1234, 0, "myhost:1234"},
        {"10.0.0.2:7777", 64, 7778, 0, "10.0.0.2:7778"},
        {"[::1]:1", 64, 2, 0, "[::1]:2"},
        {"host:1", 64, 0, -1, "host:1"},
        {"host:1", 64, 65536, -1, "host:1"},
        {"abc", 3, 5, -1, "abc"},
        {"longhost:1", 8, 22, -1, "longhos"},
    };
    for (const Case& c : cases) {
        // The buffer is larger than each c.size, so "abc" keeps its terminator at index 3 although
        // the call is told of only 3 bytes, and the string compare stays in bounds.
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(vui_address_set_port(buf, c.size, c.port), c.result) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    EXPECT_EQ(vui_address_set_port(nullptr, 64, 5), -1);
    // The host part is at most 63 characters.
    char big[200];
    std::snprintf(big, sizeof big, "%s:1", std::string(100, 'h').c_str());
    EXPECT_EQ(vui_address_set_port(big, sizeof big, 5), 0);
    EXPECT_EQ(std::string(big), std::string(63, 'h') + ":5");
}

TEST(NetSettings, RoundTripAndTolerantReader) {
    auto m = blank_model();
    vui_copy_text(m->lobby_server_url, sizeof m->lobby_server_url, "wss://example.test/lobby");
    vui_copy_text(m->net.preferred_ip, sizeof m->net.preferred_ip, "192.168.1.20");
    vui_copy_text(m->host_port_text, sizeof m->host_port_text, "7790");
    ASSERT_TRUE(vui_save_network_settings(m.get()));
    std::ifstream f(kVuiNetworkSettingsPath, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // The whole text is compared, which fixes the key order and the bare line feeds; the binary
    // read keeps line ends from being converted.
    EXPECT_EQ(s.str(), "lobby_url=wss://example.test/lobby\npreferred_ip=192.168.1.20\npreferred_port=7790\n");

    auto back = blank_model();
    vui_load_network_settings(back.get());
    EXPECT_STREQ(back->lobby_server_url, "wss://example.test/lobby");
    EXPECT_STREQ(back->net.preferred_ip, "192.168.1.20");
    // Loading also fills detected_address from preferred_ip, since the file has no key of its own
    // for it.
    EXPECT_STREQ(back->detected_address, "192.168.1.20");
    EXPECT_STREQ(back->host_port_text, "7790");

    // Unknown keys, empty values, CR and an over-long line change nothing else.
    std::string text = "junk\nlobby_url=\npreferred_port=8000\r\nother=1\n" + std::string("preferred_ip=") +
                       std::string(400, '1') + "\n";
    auto t = blank_model();
    vui_copy_text(t->lobby_server_url, sizeof t->lobby_server_url, "keep");
    vui_parse_network_settings(t.get(), text.data(), text.size());
    EXPECT_STREQ(t->lobby_server_url, "keep");
    EXPECT_STREQ(t->host_port_text, "8000");
    // The over-long value is cut, not dropped: of the 400 digits the first 63 are kept.
    EXPECT_EQ(std::string(t->net.preferred_ip), std::string(63, '1'));

    // With no preferred IP the advertised one is written.
    auto a = blank_model();
    vui_copy_text(a->detected_address, sizeof a->detected_address, "10.1.1.1");
    char out[512];
    vui_format_network_settings(a.get(), out, sizeof out);
    EXPECT_NE(std::string(out).find("preferred_ip=10.1.1.1\n"), std::string::npos);
}

TEST(NetSettings, FailedSaveIsReported) {
    auto m = blank_model();
    // A file where the folder must go.
    std::filesystem::remove_all("saves");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // save tries to use that name as a folder.
    std::ofstream("saves") << "x";
    EXPECT_FALSE(vui_save_network_settings(m.get()));
    EXPECT_NE(std::string(m->net.lobby_status).find("Could not save network settings"), std::string::npos);
    std::remove("saves");
}

class UdpProbe : public ::testing::Test {
  protected:
    void SetUp() override { plat_udp_probe_loopback_only(true); }
    void TearDown() override {
        for (int fd : held_) plat_socket_close(fd);
        plat_udp_probe_loopback_only(false);
    }
    // Holds a port busy; a port another process already holds is busy too.
    void hold(int port) {
        int fd = plat_udp_hold_loopback(port);
        if (fd >= 0) held_.push_back(fd);
    }
    std::vector<int> held_;
};

TEST_F(UdpProbe, HeldPortIsBusy) {
    // Port 0 lets the system choose a port, which plat_socket_port then reads back from the
    // socket.
    int fd = plat_udp_hold_loopback(0);
    ASSERT_GE(fd, 0);
    held_.push_back(fd);
    int port = plat_socket_port(fd);
    ASSERT_GT(port, 0);
    EXPECT_EQ(vui_udp_port_is_free(port), 0);
    for (int bad : {0, -1, 65536}) EXPECT_EQ(vui_udp_port_is_free(bad), 0);
}

TEST_F(UdpProbe, SearchNeverPassesTheLastPort) {
    // Only six ports remain from 65530 up, so 32 tries would run past 65535. Other programs may
    // hold some of them, hence either answer is accepted here.
    int found = vui_udp_find_free_port(65530, 32);
    EXPECT_TRUE(found == -1 || (found >= 65530 && found <= 65535)) << found;
    for (int p = 65530; p <= 65535; ++p) hold(p);
    EXPECT_EQ(vui_udp_find_free_port(65530, 32), -1);
    EXPECT_EQ(vui_udp_find_free_port(65535, 0), -1);
}

TEST_F(UdpProbe, SearchSkipsBusyPorts) {
    int fd = plat_udp_hold_loopback(0);
    ASSERT_GE(fd, 0);
    held_.push_back(fd);
    int port = plat_socket_port(fd);
    if (port >= 65535) GTEST_SKIP() << "the system handed out the last port";
    int found = vui_udp_find_free_port(port, 1);
    EXPECT_EQ(found, -1);
    found = vui_udp_find_free_port(port, 40);
    EXPECT_GT(found, port);
    // 40 tries starting at the held port reach port + 39 at most.
    EXPECT_LE(found, port + 39);
}

TEST_F(UdpProbe, BindAddressNeedsSixteenBytes) {
    char buf[16];
    std::memset(buf, 'q', sizeof buf);
    if (vui_lobby_bind_address(buf, 16) != 0) GTEST_SKIP() << "ports 7778..7809 are all taken on this machine";
    EXPECT_EQ(std::strlen(buf), 12u);
    EXPECT_EQ(std::string(buf, 8), "0.0.0.0:");
    EXPECT_GE(vui_address_port(buf), 7778);
    EXPECT_LE(vui_address_port(buf), 7809);
    char small[15];
    // The filler shows that a refused call writes nothing. Thirteen bytes would hold the text, yet
    // 15 are refused: the limit is a fixed 16.
    std::memset(small, 'q', sizeof small);
    EXPECT_EQ(vui_lobby_bind_address(small, sizeof small), -1);
    EXPECT_EQ(small[0], 'q');
    EXPECT_EQ(vui_lobby_bind_address(nullptr, 64), -1);
}

}  // namespace
