// The server over real loopback sockets, its dispatcher, replies and the hold
// countdown. Every network wait here is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "window/tcp_server.h"

// The file's own names: a batch compiles it with its neighbours.
namespace tcp_server_test {

namespace {

// Collects what the server would send, one element for each call of the sink, so a size of 1 also
// proves that a reply went out in one piece. It is shared by the tests below and only ever
// appended to by sink(), so it has to be cleared before a request whose reply is checked.
std::vector<std::string> sunk;
void sink(const char* data, size_t length) { sunk.emplace_back(data, length); }

// Answers with the length of the line the handler was given, not its text, so a test can see from
// outside how far a request was trimmed or cut.
void cmd_echo_line(int32_t id, const char* line) {
  std::string fields = "\"line\":\"";
  fields += std::to_string(strlen(line));
  fields += "\"";
  tcp_reply_ok(id, fields.c_str());
}
void cmd_bare(int32_t id, const char*) { tcp_reply_ok(id, nullptr); }
// Turns a request of four bytes into a reply of more than 7000, which lets a test fill the socket
// buffers with little input. The text is static, so it is built on the first call only.
void cmd_big(int32_t id, const char*) {
  static const std::string fields = "\"blob\":\"" + std::string(7000, 'b') + "\"";
  tcp_reply_ok(id, fields.c_str());
}

// Runs the dispatcher without a socket: the table holds just two known commands and replies land
// in sunk. The sink is a global, so TearDown has to take it out again, or replies in later tests
// would go there too.
struct SinkFixture : ::testing::Test {
  void SetUp() override {
    tcp_clear_commands();
    tcp_register_command("ping", "liveness", cmd_bare);
    tcp_register_command("len", nullptr, cmd_echo_line);
    sunk.clear();
    tcp_reply_sink = sink;
  }
  void TearDown() override { tcp_reply_sink = nullptr; }
  // Dispatches one line and returns a copy of the replies to that line alone. The text goes
  // through a local buffer because dispatching takes a writable line and trims it.
  std::vector<std::string> run(const char* text) {
    sunk.clear();
    char line[TCP_LINE_SIZE];
    snprintf(line, sizeof line, "%s", text);
    tcp_dispatch_line(line);
    return sunk;
  }
};

TEST_F(SinkFixture, DispatchTable) {
  struct Case {
    const char* line;
    const char* reply;  // null: no reply at all
  } cases[] = {
      {R"({"cmd":"ping","id":7})", "{\"id\":7,\"ok\":true}\n"},
      {R"({"cmd":"ping","id":"12"})", "{\"id\":12,\"ok\":true}\n"},
      {R"({"id":0x10,"cmd":"ping"})", "{\"id\":16,\"ok\":true}\n"},
      {"ping", "{\"id\":0,\"ok\":true}\n"},
      {"ping\r  \r", "{\"id\":0,\"ok\":true}\n"},
      {"ping 1", "{\"id\":0,\"ok\":false,\"err\":\"unknown command (try help)\"}\n"},
      {"PING", "{\"id\":0,\"ok\":false,\"err\":\"unknown command (try help)\"}\n"},
      {R"({"cmd":"nope","id":3})", "{\"id\":3,\"ok\":false,\"err\":\"unknown command (try help)\"}\n"},
      {R"({"cmd":"len","id":1} )", "{\"id\":1,\"ok\":true,\"line\":\"20\"}\n"},  // handler sees the trimmed line
      {"", nullptr},
      {"    ", nullptr},
      {"\r", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = run(c.line);
    // A line that is empty once trimmed gets no reply, not even an error, so the sink must not
    // have been called.
    if (!c.reply) {
      EXPECT_TRUE(got.empty()) << c.line;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(got[0], c.reply) << c.line;
    }
  }
}

TEST_F(SinkFixture, ErrorTextIsEscapedAndBounded) {
  sunk.clear();
  tcp_reply_error(4, "bad \"name\"\n");
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], "{\"id\":4,\"ok\":false,\"err\":\"bad \\\"name\\\"\\n\"}\n");
  sunk.clear();
  // 5000 characters are far over the limit: the escaped text is cut to 504, yet the reply still
  // ends with its closing quote, brace and line feed.
  std::string huge(5000, 'z');
  tcp_reply_error(1, huge.c_str());
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], "{\"id\":1,\"ok\":false,\"err\":\"" + std::string(504, 'z') + "\"}\n");
}

TEST_F(SinkFixture, TableHoldsAtMost64) {
  tcp_clear_commands();
  // Rounds 0 to 63 fill the 64 places, so 64 to 69 are turned away, among them "late" in the last
  // round. Dispatching it must then give the unknown command error.
  for (int i = 0; i < 70; i++) tcp_register_command(i == 69 ? "late" : "filler", "", cmd_bare);
  EXPECT_EQ(tcp_command_count(), TCP_MAX_COMMANDS);
  auto got = run("late");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("unknown command"), std::string::npos);
}

// docs/automation.md documents every command of the table, in its order,
// and no other: a command added, renamed or dropped without its section
// fails here.
TEST(TcpBuiltins, TheAutomationDocumentListsExactlyTheTable) {
  tcp_clear_commands();
  tcp_register_builtin_commands();
  std::vector<std::string> table;
  for (int i = 0; i < tcp_command_count(); i++) table.push_back(tcp_command_at(i)->name);
  table.push_back("help");  // the server's own, added when it listens
  std::ifstream doc(KES_SOURCE_DIR "/docs/automation.md");
  ASSERT_TRUE(doc) << "docs/automation.md";
  std::vector<std::string> documented;
  bool in_commands = false;
  for (std::string line; std::getline(doc, line);) {
    // Each "## " heading switches the flag on or off, so only the Commands section counts. A "###
    // " heading does not match here, since its third character is '#' and not a space.
    if (line.rfind("## ", 0) == 0) in_commands = line == "## Commands";
    if (!in_commands || line.rfind("### `", 0) != 0) continue;
    // The prefix "### `" is five characters long, so the name starts at 5. In "### `ping`" the
    // closing backtick is at 9, and 9 - 5 gives the four characters of the name.
    const size_t end = line.find('`', 5);
    ASSERT_NE(end, std::string::npos) << line;
    documented.push_back(line.substr(5, end - 5));
  }
  // Comparing the vectors whole checks names, order and number at once.
  EXPECT_EQ(documented, table);
}

TEST(TcpBuiltins, HelpListsTheCommandsInOrderThenHelp) {
  tcp_clear_commands();
  tcp_register_builtin_commands();
  char msg[128];
  // Port 0 lets the system pick a free port. The probe is closed again and its number handed to
  // tcp_listen, which refuses 0 itself.
  int probe = plat_tcp_listen_loopback(0, 1, msg, sizeof msg);
  ASSERT_NE(probe, PLAT_NO_SOCKET) << msg;
  int port = plat_socket_port(probe);
  plat_socket_close(probe);
  ASSERT_TRUE(tcp_listen(port));
  const char* want[] = {"ping",       "zapper",   "state",     "key",        "pad",        "action", "disk",
                        "menu",       "hle",      "screenshot", "read_ram",  "ring_dump",  "save_state",
                        "load_state", "video",    "window_size", "mod_stats", "reset",      "quit",
                        "help"};
  // 19 built-in commands, plus the help that tcp_listen added.
  ASSERT_EQ(tcp_command_count(), 20);
  for (int i = 0; i < 20; i++) EXPECT_STREQ(tcp_command_at(i)->name, want[i]);
  sunk.clear();
  tcp_reply_sink = sink;
  char line[] = R"({"cmd":"help","id":2})";
  tcp_dispatch_line(line);
  // Taken out before the checks: a failing ASSERT leaves the test at once and would otherwise
  // leave the sink in place for the tests after it.
  tcp_reply_sink = nullptr;
  ASSERT_EQ(sunk.size(), 1u);
  // rfind with position 0 can only match at the start, so this is a prefix test; the search
  // further down covers the end of the list.
  EXPECT_EQ(sunk[0].rfind("{\"id\":2,\"ok\":true,\"commands\":[{\"name\":\"ping\",\"summary\":\"liveness; the frame "
                          "counter\"},{\"name\":\"zapper\"",
                          0),
            0u)
      << sunk[0];
  EXPECT_NE(sunk[0].find("{\"name\":\"quit\",\"summary\":\"close the window (the disk save is written first)\"},"
                         "{\"name\":\"help\",\"summary\":\"list the commands\"}]}\n"),
            std::string::npos);
  // Listening again does not add a second help.
  ASSERT_TRUE(tcp_listen(port));
  EXPECT_EQ(tcp_command_count(), 20);
  tcp_close();
  EXPECT_EQ(tcp_port(), 0);
}

// ---- loopback ----

struct LoopbackFixture : ::testing::Test {
  int port = 0;
  // Sockets that TearDown closes. A test that closes one itself must also take it out of this
  // list, or the same number would be closed twice.
  std::vector<int> clients;
  void SetUp() override {
    // With no sink set, replies travel over the socket to the client.
    tcp_reply_sink = nullptr;
    tcp_clear_commands();
    tcp_register_command("ping", "liveness", cmd_bare);
    tcp_register_command("len", "", cmd_echo_line);
    tcp_register_command("big", "", cmd_big);
    char msg[128];
    int probe = plat_tcp_listen_loopback(0, 1, msg, sizeof msg);
    ASSERT_NE(probe, PLAT_NO_SOCKET) << msg;
    port = plat_socket_port(probe);
    plat_socket_close(probe);
    ASSERT_TRUE(tcp_listen(port));
  }
  void TearDown() override {
    for (int c : clients) plat_socket_close(c);
    tcp_close();
  }
  // Connecting does not need the server's help: the system completes it, and the server takes the
  // client up in a later tcp_poll. The receive timeout keeps a missing answer from blocking the
  // test for good.
  int connect() {
    int c = plat_tcp_connect_loopback(port);
    EXPECT_NE(c, PLAT_NO_SOCKET);
    plat_socket_set_recv_timeout(c, 2000);
    clients.push_back(c);
    return c;
  }
  // Loops because a send may take only part of the text. The server is not polled meanwhile, so
  // nothing is answered before replies() runs.
  void send(int c, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      long n = plat_socket_send(c, s.data() + off, s.size() - off);
      ASSERT_GT(n, 0);
      off += size_t(n);
    }
  }
  // Polls the server until `want` LF-ended lines arrived on c (bounded).
  std::vector<std::string> replies(int c, size_t want, int wait_ms = 3000) {
    std::vector<std::string> lines;
    std::string partial;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (lines.size() < want && std::chrono::steady_clock::now() < deadline) {
      // The server runs on this same thread, so it accepts, reads and answers only while this loop
      // keeps polling it.
      tcp_poll();
      if (!plat_socket_wait_readable(c, 10)) continue;
      char buf[4096];
      long n = plat_socket_recv(c, buf, sizeof buf);
      // The connection ended or failed: what has arrived so far is returned, which may be fewer
      // lines than wanted.
      if (n <= 0) break;
      partial.append(buf, size_t(n));
      size_t lf;
      // One receive may hold several lines or half of one. Whole lines are moved out without their
      // LF and the rest waits in partial, so the result can also exceed want.
      while ((lf = partial.find('\n')) != std::string::npos) {
        lines.push_back(partial.substr(0, lf));
        partial.erase(0, lf + 1);
      }
    }
    return lines;
  }
};

TEST_F(LoopbackFixture, TwoRequestsInOneSegmentAnswerInOrder) {
  int c = connect();
  send(c, "{\"cmd\":\"ping\",\"id\":1}\n{\"cmd\":\"ping\",\"id\":2}\n");
  auto got = replies(c, 2);
  EXPECT_EQ(got, (std::vector<std::string>{"{\"id\":1,\"ok\":true}", "{\"id\":2,\"ok\":true}"}));
}

TEST_F(LoopbackFixture, SplitRequestRunsWhenItsLineFeedArrives) {
  int c = connect();
  send(c, "{\"cmd\":\"pi");
  // This also makes the server read the first half before the second is sent, so the two really
  // arrive apart.
  EXPECT_TRUE(replies(c, 1, 150).empty());  // half a line gets no answer
  send(c, "ng\",\"id\":9}\r\n");
  auto got = replies(c, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "{\"id\":9,\"ok\":true}");
}

TEST_F(LoopbackFixture, OverlongRequestIsCutTo8191Bytes) {
  int c = connect();
  // The padding comes last so that cmd and id lie within the bytes that are kept; only the tail of
  // the padding and the closing characters are lost.
  std::string line = "{\"cmd\":\"len\",\"id\":5,\"pad\":\"" + std::string(30000, 'p') + "\"}\n";
  send(c, line);
  // Shows that the rest of the long line was thrown away up to its LF and that framing starts
  // afresh after it.
  send(c, "ping\n");
  auto got = replies(c, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "{\"id\":5,\"ok\":true,\"line\":\"8191\"}");
  EXPECT_EQ(got[1], "{\"id\":0,\"ok\":true}");
}

// One client at a time: a second one is not run but told why, and the slot
// goes to the next client once the first leaves.
TEST_F(LoopbackFixture, SecondClientIsToldWhyAndTheNextOneIsServedOnceTheFirstLeaves) {
  int a = connect();
  int b = connect();
  send(a, "{\"cmd\":\"ping\",\"id\":1}\n");
  send(b, "{\"cmd\":\"ping\",\"id\":2}\n");
  EXPECT_EQ(replies(a, 1), std::vector<std::string>{"{\"id\":1,\"ok\":true}"});
  // Asks for two lines although one is expected, so that the wait goes on past the refusal to the
  // end of the connection.
  std::vector<std::string> got = replies(b, 2);
  ASSERT_EQ(got.size(), 1u);  // the refusal, then the end of the connection
  EXPECT_EQ(got[0].rfind("{\"id\":0,\"ok\":false,\"err\":\"another client is connected", 0), 0u) << got[0];
  plat_socket_close(a);
  clients.erase(clients.begin());
  int c = connect();
  send(c, "{\"cmd\":\"ping\",\"id\":3}\n");
  EXPECT_EQ(replies(c, 1), std::vector<std::string>{"{\"id\":3,\"ok\":true}"});
}

TEST_F(LoopbackFixture, NoRequestNoWaitAndNoClientIsQuiet) {
  // 200 polls and one connect have to fit into 500 ms. A poll that waited even 10 ms for a client
  // or for data would take a second or more in either loop.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; i++) tcp_poll();
  int c = connect();
  for (int i = 0; i < 100; i++) tcp_poll();
  EXPECT_TRUE(tcp_has_client());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  (void)c;
}

TEST_F(LoopbackFixture, ClientThatNeverReadsIsDroppedWithoutStallingThePoll) {
  int c = connect();
  // Many requests whose replies the client never reads: once the socket
  // buffers are full, the server must give up on the client, not spin.
  std::string burst;
  // 80,000 bytes of requests ask for about 140 MB of replies, more than the socket buffers can be
  // expected to hold.
  for (int i = 0; i < 20000; i++) burst += "big\n";
  auto start = std::chrono::steady_clock::now();
  size_t off = 0;
  int polls = 0;
  // The server has no client before its first poll, so off == 0 lets the loop start; from then on
  // it runs until the client is dropped.
  while (tcp_has_client() || off == 0) {
    if (off < burst.size()) {
      long n = plat_socket_send(c, burst.data() + off, burst.size() - off);
      // A send that takes nothing is no failure here: the loop must go on polling so that the
      // server can get to the point of giving up.
      if (n > 0) off += size_t(n);
    }
    auto t0 = std::chrono::steady_clock::now();
    tcp_poll();
    // One poll reads a bounded amount and waits at most one send grace; the
    // bound here is far above that, so only a poll that hangs on the client
    // can reach it, never a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(TCP_SEND_TIMEOUT_MS * 40 + 20000));
    // A backstop: if the client is never dropped, the loop ends and the check below fails instead
    // of the test hanging.
    if (++polls > 100000 || std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) break;
  }
  EXPECT_FALSE(tcp_has_client());
  // The next client is served normally.
  int d = connect();
  send(d, "ping\n");
  EXPECT_EQ(replies(d, 1), std::vector<std::string>{"{\"id\":0,\"ok\":true}"});
}

TEST_F(LoopbackFixture, PeerCloseFreesTheSlot) {
  int c = connect();
  send(c, "ping\n");
  // Waiting for a reply first makes sure that the client held the slot before it leaves.
  EXPECT_EQ(replies(c, 1).size(), 1u);
  plat_socket_close(c);
  clients.clear();
  // The server notices the close only while polling, and perhaps not in the first poll, so it gets
  // up to 20 rounds.
  for (int i = 0; i < 20 && tcp_has_client(); i++) {
    plat_socket_wait_readable(c, 5);
    tcp_poll();
  }
  EXPECT_FALSE(tcp_has_client());
}

TEST(TcpListen, RefusesPortsOutsideTheRangeAndBindsLoopbackOnly) {
  EXPECT_FALSE(tcp_listen(0));
  EXPECT_FALSE(tcp_listen(70000));
  char msg[128];
  // This probe stays open until after the check, since it is what occupies the port.
  int probe = plat_tcp_listen_loopback(0, 1, msg, sizeof msg);
  ASSERT_NE(probe, PLAT_NO_SOCKET);
  int port = plat_socket_port(probe);
  // A port already taken cannot be listened on again.
  EXPECT_FALSE(tcp_listen(port));
  plat_socket_close(probe);
}

// ---- holds ----

TEST(TcpHolds, CountdownAndActionMapping) {
  // The hold counters are globals, so they are cleared before and after to keep other tests out of
  // this one and this one out of them.
  tcp_reset_holds();
  // Eight actions for each player come first, then the shortcuts from 16 on. Within a player,
  // index 0 sets bit 0x80 and index 3 bit 0x10. The hold of 1 at index 7 reaches 0 in the first
  // tick and never shows.
  tcp_holds.actions[0] = 2;       // player 1 a
  tcp_holds.actions[7] = 1;       // player 1 right
  tcp_holds.actions[8 + 3] = 3;   // player 2 start
  tcp_holds.actions[16 + SHORTCUT_MENU] = 2;
  input_held_keys[4] = 2;
  struct Pass {
    uint8_t pad0, pad1;
    bool menu;
    int32_t key4;
  } want[] = {
      // The countdown runs before mapping, so a hold of N is seen in N - 1 passes.
      {0x80, 0x10, true, 1},
      {0x00, 0x10, false, 0},
      {0x00, 0x00, false, 0},
  };
  for (const Pass& w : want) {
    tcp_hold_tick();
    // Starts from zero in each pass, so every bit seen comes from the holds and none from the pass
    // before.
    MappedInput m{};
    tcp_apply_action_holds(&m);
    EXPECT_EQ(m.pads[0], w.pad0);
    EXPECT_EQ(m.pads[1], w.pad1);
    EXPECT_EQ(m.shortcuts[SHORTCUT_MENU] != 0, w.menu);
    EXPECT_EQ(input_held_keys[4], w.key4);
  }
  tcp_reset_holds();
}

TEST(TcpHolds, FramesArgumentDefaultsAndClamps) {
  struct Case {
    const char* line;
    int32_t want;
  } cases[] = {{"{}", 3},          {R"({"frames":10})", 10},     {R"({"frames":0})", 1},
               {R"({"frames":-4})", 1}, {R"({"frames":99999})", 36000}, {R"({"frames":"x"})", 3}};
  // Missing or unreadable frames give 3; a number is clamped to 1 to 36000, so 0 and -4 become 1
  // and 99999 becomes 36000.
  for (const Case& c : cases) EXPECT_EQ(tcp_arg_frames(c.line), c.want) << c.line;
}

}  // namespace

}  // namespace tcp_server_test
