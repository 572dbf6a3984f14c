// The automation server against clients it must not obey: a web page's HTTP
// request, paths that leave the working folder, and another local user.
// Everything goes over a real loopback connection.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/cpu.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/unit/tcp/soft_renderer.h"
#include "window/tcp_server.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string& path) {
  std::vector<uint8_t> b;
  char msg[256];
  return plat_read_file(path.c_str(), &b, msg, sizeof msg) ? std::string(b.begin(), b.end()) : "<missing>";
}

void write_text(const std::string& path, const std::string& text) {
  char msg[256];
  ASSERT_TRUE(plat_write_file_atomic(path.c_str(), text.data(), text.size(), msg, sizeof msg)) << msg;
}

void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    plat_list_dir(path.c_str(), &names);
    for (const std::string& n : names) remove_tree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A working folder "work" for the game and a folder "outside" beside it.
struct Guard : ::testing::Test {
  std::string root, work, outside;
  char old_cwd[4096] = "";
  int port = 0;
  std::vector<int> clients;

  void SetUp() override {
    char tmpl[] = "/tmp/kes_guard_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    work = root + "/work";
    outside = root + "/outside";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work + "/sub").c_str(), 0755), 0);
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);

    tcp_reply_sink = nullptr;
    tcp_clear_commands();
    tcp_register_builtin_commands();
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
    if (old_cwd[0]) {
      EXPECT_EQ(chdir(old_cwd), 0);
    }
    remove_tree(root);
  }
  int connect() {
    int c = plat_tcp_connect_loopback(port);
    EXPECT_NE(c, PLAT_NO_SOCKET);
    clients.push_back(c);
    return c;
  }
  void send(int c, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      long n = plat_socket_send(c, s.data() + off, s.size() - off);
      ASSERT_GT(n, 0);
      off += size_t(n);
    }
  }
  // Polls the server until `want` lines came back on c or the server closed
  // it (*closed). The deadline is far beyond what any loaded machine needs;
  // it only keeps a broken server from hanging the test.
  std::vector<std::string> exchange(int c, size_t want, bool* closed) {
    std::vector<std::string> lines;
    std::string partial;
    *closed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines.size() < want && std::chrono::steady_clock::now() < deadline) {
      tcp_poll();
      if (!plat_socket_wait_readable(c, 10)) continue;
      char buf[4096];
      long n = plat_socket_recv(c, buf, sizeof buf);
      if (n == PLAT_IO_WOULD_BLOCK) continue;
      if (n <= 0) {
        *closed = true;
        break;
      }
      partial.append(buf, size_t(n));
      size_t lf;
      while ((lf = partial.find('\n')) != std::string::npos) {
        lines.push_back(partial.substr(0, lf));
        partial.erase(0, lf + 1);
      }
    }
    return lines;
  }
};

// The body of a POST from any web page would be a valid request line; none
// of it may run, whatever the first line looks like.
TEST_F(Guard, HttpRequestsRunNothingAndAreClosed) {
  const std::string body = "{\"cmd\":\"ring_dump\",\"path\":\"pwned.txt\"}\n";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"POST", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n" + body},
      {"GET", "GET /?" + body},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\n" + body},
      {"other method", "PROPFIND / HTTP/1.1\r\n" + body},
      {"header first", "Host: 127.0.0.1\r\n" + body},
      {"header without a blank", "Content-Length:40\r\n" + body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect();
    send(fd, c.bytes);
    bool closed = false;
    ::testing::internal::CaptureStderr();
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(lines.empty()) << lines[0];
    EXPECT_FALSE(exists(work + "/pwned.txt"));
    EXPECT_EQ(err, "[dud tcp] closed a connection that speaks HTTP\n");
    // Let go of it either way, so a server that kept it serves the next.
    plat_socket_close(fd);
    clients.pop_back();
  }
  // An automation client after them is served as always.
  int fd = connect();
  send(fd, body);
  bool closed = false;
  std::vector<std::string> lines = exchange(fd, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "{\"id\":0,\"ok\":true}");
  EXPECT_TRUE(exists(work + "/pwned.txt"));
}

TEST_F(Guard, ClientNamedPathsStayInsideTheWorkingFolder) {
  write_text(outside + "/keep.txt", "outside");
  ASSERT_EQ(symlink(outside.c_str(), (work + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (work + "/keep-link.txt").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/new.txt").c_str(), (work + "/dangling.txt").c_str()), 0);
  // A folder beside work whose name begins with work's: inside by the
  // letters, outside by the path.
  const std::string sibling = work + "2";
  ASSERT_EQ(mkdir(sibling.c_str(), 0755), 0);
  write_text(sibling + "/keep.txt", "sibling");
  ASSERT_EQ(symlink(sibling.c_str(), (work + "/twin").c_str()), 0);
  ASSERT_EQ(symlink((sibling + "/keep.txt").c_str(), (work + "/twin-keep.txt").c_str()), 0);
  // Each path with the refusal every file command gives it: a path is
  // resolved one name at a time beneath the working folder and no link on
  // the way is followed, wherever it points.
  const std::string outside_text = "path must stay inside the working folder";
  const std::string link_text = "path must not pass through a link";
  const std::string folder_text = "path must name a regular file";
  ASSERT_EQ(symlink((work + "/sub").c_str(), (work + "/sub-link").c_str()), 0);
  const char* commands[] = {"ring_dump", "screenshot", "save_state", "load_state"};
  const struct Row {
    std::string path;
    std::string reply;
  } rows[] = {
      {"../outside/new.txt", outside_text},         // climbs out
      {"sub/../../outside/new.txt", outside_text},  // climbs out through a folder of its own
      {"sub/../x.txt", outside_text},               // climbs, even when it comes back
      {"..", outside_text},                         // a trailing "..": the folder above
      {"sub/..", outside_text},                     // ends by climbing back to the folder itself
      {"sub/x/..", outside_text},
      {outside + "/new.txt", outside_text},  // absolute
      {work + "/x.txt", outside_text},       // absolute, even inside
      {"/", outside_text},
      {"out/new.txt", link_text},       // through a link to a folder outside
      {"keep-link.txt", link_text},     // a link to a file outside
      {"twin/new.txt", link_text},      // through a link to the sibling folder
      {"twin-keep.txt", link_text},     // a link to a file in the sibling folder
      {"sub-link/x.txt", link_text},    // a link that stays inside is not followed either
      {".", folder_text},               // the working folder itself
      {"./", folder_text},
      {"sub/", folder_text},             // a folder, named as one
      {"sub/.", folder_text},
      {"x.txt/", folder_text},           // a free name with a trailing '/': no file called x.txt
      {"missing/", folder_text},
  };
  int fd = connect();
  int id = 1;
  for (const char* cmd : commands) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(cmd) + " " + row.path);
      send(fd, "{\"cmd\":\"" + std::string(cmd) + "\",\"id\":" + std::to_string(id) + ",\"path\":\"" + row.path +
                   "\"}\n");
      bool closed = false;
      std::vector<std::string> lines = exchange(fd, 1, &closed);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"" + row.reply + "\"}");
      id++;
    }
    // An empty path is the command's own argument error.
    send(fd, "{\"cmd\":\"" + std::string(cmd) + "\",\"path\":\"\"}\n");
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"id\":0,\"ok\":false,\"err\":\"" + std::string(cmd) + ": path", 0), 0u) << lines[0];
  }
  EXPECT_FALSE(exists(work + "/x.txt"));
  EXPECT_FALSE(exists(work + "/missing"));
  EXPECT_FALSE(exists(work + "/sub/x.txt"));
  EXPECT_EQ(read_text(outside + "/keep.txt"), "outside");
  EXPECT_FALSE(exists(outside + "/new.txt"));
  EXPECT_FALSE(exists(work + "/x.txt"));
  EXPECT_EQ(read_text(sibling + "/keep.txt"), "sibling");
  EXPECT_FALSE(exists(sibling + "/new.txt"));

  // Relative paths inside work, into a sub-folder too; an existing file is
  // replaced by the complete dump.
  write_text(work + "/ring.txt", "old");
  const std::string inside[] = {"ring.txt", "sub/ring.txt", "./sub/shot.png"};
  for (const std::string& path : inside) {
    SCOPED_TRACE(path);
    const std::string cmd = path.find(".png") != std::string::npos ? "screenshot" : "ring_dump";
    send(fd, "{\"cmd\":\"" + cmd + "\",\"path\":\"" + path + "\"}\n");
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"id\":0,\"ok\":true", 0), 0u) << lines[0];
    EXPECT_TRUE(exists(work + "/" + path));
  }
  EXPECT_NE(read_text(work + "/ring.txt"), "old");
  // A dangling link inside is refused too, never followed out.
  send(fd, "{\"cmd\":\"ring_dump\",\"path\":\"dangling.txt\"}\n");
  bool closed = false;
  std::vector<std::string> lines = exchange(fd, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "{\"id\":0,\"ok\":false,\"err\":\"" + link_text + "\"}");
  EXPECT_FALSE(exists(outside + "/new.txt"));
}

// A FIFO (or a folder) named in a file command must not be opened: opening
// a FIFO waits for its other end, and the window's loop with it. Each command
// is sent together with a ping; both answers must come. Should a command
// block all the same, a rescuer opens the FIFOs' other ends after a long
// bound so that the test fails instead of hanging.
TEST_F(Guard, FifoOrFolderInAFileCommandIsRefusedWhilePingsAreAnswered) {
  ASSERT_EQ(mkfifo((work + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((work + "/pipe").c_str(), (work + "/pipe-link").c_str()), 0);
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescuer([&] {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done) return;
    rescued = true;
    int fd = open((work + "/pipe").c_str(), O_RDWR | O_NONBLOCK);
    char sink[4096];
    while (!done) {
      if (fd >= 0) while (read(fd, sink, sizeof sink) > 0) {
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd >= 0) close(fd);
  });
  const char* commands[] = {"save_state", "load_state", "screenshot", "ring_dump"};
  // A link is refused before anything is opened, whatever it leads to.
  const struct {
    const char* path;
    const char* reply;
  } paths[] = {{"pipe", "path must name a regular file"},
               {"pipe-link", "path must not pass through a link"},
               {"sub", "path must name a regular file"}};
  int fd = connect();
  int id = 100;
  for (const char* cmd : commands) {
    for (const auto& p : paths) {
      SCOPED_TRACE(std::string(cmd) + " " + p.path);
      send(fd, "{\"cmd\":\"" + std::string(cmd) + "\",\"id\":" + std::to_string(id) + ",\"path\":\"" + p.path +
                   "\"}\n{\"cmd\":\"ping\",\"id\":" + std::to_string(id + 1) + "}\n");
      bool closed = false;
      std::vector<std::string> lines = exchange(fd, 2, &closed);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"" + p.reply + "\"}");
      EXPECT_EQ(lines[1].rfind("{\"id\":" + std::to_string(id + 1) + ",\"ok\":true", 0), 0u) << lines[1];
      EXPECT_FALSE(rescued) << "the command waited on the FIFO";
      id += 2;
    }
  }
  done = true;
  rescuer.join();
  struct stat st;
  ASSERT_EQ(stat((work + "/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The one client slot: a second client is told why it is not served, and a
// client that stays silent past the idle limit is dropped (and told why), so
// the next one is served.
// What the swap hook put in place: FIFOs with a reader that holds them open
// and never reads, which a write into them would wait on for good.
std::vector<int> swapped_readers;
void swap_in_a_fifo(const char* resolved) {
  unlink(resolved);
  if (mkfifo(resolved, 0600) != 0) return;
  const int reader = open(resolved, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader >= 0) swapped_readers.push_back(reader);
}

// A regular file swapped for such a FIFO between a file command's early look
// at its path and its use of it (the hook runs there): the command must not
// write into it, and a ping sent with it must be answered. Should a command
// write all the same, a rescuer drains the FIFOs after a long bound so that
// the test fails instead of hanging.
TEST_F(Guard, FifoSwappedInAfterTheLookIsNeverWrittenInto) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  cpu_power_on_machine(0);
  swapped_readers.clear();
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescuer([&] {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done) return;
    rescued = true;
    char sink[65536];
    while (!done) {
      for (size_t i = 0; i < swapped_readers.size(); i++)
        while (read(swapped_readers[i], sink, sizeof sink) > 0) {
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  tcp_before_file_use = swap_in_a_fifo;
  struct Case {
    const char* request;  // the path is "target"
    const char* reply;    // after "{"id":N,"ok":false,"err":"
  } cases[] = {
      {R"("cmd":"screenshot","path":"target")", "path must name a regular file\"}"},
      {R"("cmd":"ring_dump","path":"target")", "path must name a regular file\"}"},
      {R"("cmd":"save_state","path":"target")", "path must name a regular file\"}"},
      // Reading opens the file its path led to when resolved, never what
      // was swapped in: here a text file, which is no save state.
      {R"("cmd":"load_state","path":"target")", "not a save state\"}"},
  };
  int fd = connect();
  int id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    unlink((work + "/target").c_str());
    write_text(work + "/target", "a regular file when looked at");
    send(fd, "{\"id\":" + std::to_string(id) + "," + c.request + "}\n{\"cmd\":\"ping\",\"id\":" +
                 std::to_string(id + 1) + "}\n");
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 2, &closed);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"" + c.reply);
    EXPECT_EQ(lines[1].rfind("{\"id\":" + std::to_string(id + 1) + ",\"ok\":true", 0), 0u) << lines[1];
    EXPECT_FALSE(rescued) << "the command wrote into the FIFO";
    struct stat st;
    ASSERT_EQ(lstat((work + "/target").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "what stood there was replaced";
    id += 2;
  }
  tcp_before_file_use = nullptr;
  done = true;
  rescuer.join();
  for (int r : swapped_readers) close(r);
  swapped_readers.clear();
  unlink((work + "/target").c_str());
}

// The folder a client-named file goes into, swapped for a link to the
// folder outside once the request has been read and the path resolved:
// "d/..." becomes a link, the folder itself moves to "d-moved".
std::string swap_root;
void swap_folder_for_link(const char* path) {
  const std::string first = std::string(path).substr(0, std::string(path).find('/'));
  rename(first.c_str(), (first + "-moved").c_str());
  symlink((swap_root + "/outside").c_str(), first.c_str());
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  plat_list_dir(folder.c_str(), &names);
  return names;
}

// The race of a check before a later open: a folder on the path becomes a
// link to elsewhere between the request and the write. A direct command
// writes into the folder it resolved (which has moved); a "ui" screenshot,
// written at the next present, resolves its path only then and meets the
// link. Nothing is ever written outside.
TEST_F(Guard, AFolderSwappedForALinkBeforeTheWriteLeadsNowhereOutside) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  cpu_power_on_machine(0);
  swap_root = root;
  int fd = connect();
  const char* direct[] = {R"("cmd":"screenshot","path":"d/x")", R"("cmd":"ring_dump","path":"d/x")",
                          R"("cmd":"save_state","path":"d/x")"};
  int id = 300;
  tcp_before_file_use = swap_folder_for_link;
  for (const char* request : direct) {
    SCOPED_TRACE(request);
    ASSERT_EQ(mkdir((work + "/d").c_str(), 0755), 0);
    send(fd, "{\"id\":" + std::to_string(id) + "," + request + "}\n");
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"id\":" + std::to_string(id) + ",\"ok\":true", 0), 0u) << lines[0];
    EXPECT_TRUE(exists(work + "/d-moved/x")) << "written where the path led when it was resolved";
    EXPECT_EQ(names_in(outside), std::vector<std::string>{}) << "written through the link";
    unlink((work + "/d").c_str());
    remove_tree(work + "/d-moved");
    id++;
  }
  tcp_before_file_use = nullptr;

  // Deferred: the request is read (and gets no reply yet); the folder does
  // not exist, or is a real one, and is a link by the next present. The
  // folder outside has the same sub-folder, so that a link followed on the
  // way would find somewhere to write.
  ASSERT_EQ(mkdir((outside + "/e").c_str(), 0755), 0);
  SoftRenderer soft(64, 60);
  ASSERT_NE(soft.renderer, nullptr) << SDL_GetError();
  for (bool folder_at_request : {false, true}) {
    SCOPED_TRACE(folder_at_request ? "a folder at the request" : "nothing at the request");
    if (folder_at_request) {
      ASSERT_EQ(mkdir((work + "/d").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((work + "/d/e").c_str(), 0755), 0);
    }
    send(fd, "{\"id\":" + std::to_string(id) + R"(,"cmd":"screenshot","layer":"ui","path":"d/e/ui.png"})" + "\n");
    // Answered only after the present; the ping behind it shows the
    // request has been read.
    send(fd, "{\"cmd\":\"ping\",\"id\":1}\n");
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("{\"id\":1,\"ok\":true", 0), 0u) << lines[0];
    if (folder_at_request) ASSERT_EQ(rename((work + "/d").c_str(), (work + "/d-moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (work + "/d").c_str()), 0);
    tcp_after_present();
    lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"path must not pass through a link\"}");
    EXPECT_EQ(names_in(outside + "/e"), std::vector<std::string>{}) << "written through the link";
    unlink((work + "/d").c_str());
    remove_tree(work + "/d-moved");
    id++;
  }
}

// Every file command aimed at an input of the run (here the ROM image and
// the settings file, by any spelling or a hard link) is refused with the
// one line naming both, and the input keeps every byte.
TEST_F(Guard, FileCommandsAimedAtTheRunsInputsAreRefused) {
  const std::vector<uint8_t> rom = cart_build_rom({});
  ASSERT_TRUE(cart_load_rom(rom.data(), rom.size()));
  cpu_power_on_machine(0);
  write_text(work + "/game.nes", "the cartridge");
  write_text(work + "/config.ini", "[Video]\n");
  ASSERT_EQ(link((work + "/game.nes").c_str(), (work + "/sub/hard.nes").c_str()), 0);
  plat_run_inputs.files.clear();
  plat_run_input_add("the ROM image", (work + "/game.nes").c_str());
  plat_run_input_add("the settings file", (work + "/config.ini").c_str());
  SoftRenderer soft(64, 60);
  ASSERT_NE(soft.renderer, nullptr) << SDL_GetError();
  const struct {
    const char* path;
    const char* input;
    const char* file;
  } targets[] = {{"game.nes", "the ROM image", "/game.nes"},
                 {"./config.ini", "the settings file", "/config.ini"},
                 {"sub/hard.nes", "the ROM image", "/game.nes"}};
  const struct {
    const char* request;
    const char* word;
    bool deferred;
  } commands[] = {{R"("cmd":"screenshot")", "screenshot", false},
                  {R"("cmd":"screenshot","layer":"ui")", "screenshot", true},
                  {R"("cmd":"ring_dump")", "ring_dump", false},
                  {R"("cmd":"save_state")", "save_state", false}};
  int fd = connect();
  for (const auto& c : commands) {
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(c.request) + " " + t.path);
      // The ping's reply shows the request has been read; a "ui" one is
      // answered at the present after it.
      send(fd, std::string("{\"id\":7,") + c.request + ",\"path\":\"" + t.path + "\"}\n{\"cmd\":\"ping\",\"id\":1}\n");
      bool closed = false;
      std::vector<std::string> lines = exchange(fd, c.deferred ? 1 : 2, &closed);
      if (c.deferred) {
        tcp_after_present();
        for (const std::string& l : exchange(fd, 1, &closed)) lines.push_back(l);
        std::swap(lines[0], lines[1]);
      }
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "{\"id\":7,\"ok\":false,\"err\":\"" + std::string(c.word) + " " + t.path + " is " + t.input +
                              " " + work + t.file + "; an output never replaces what the run reads\"}");
      EXPECT_EQ(lines[1].rfind("{\"id\":1,\"ok\":true", 0), 0u) << lines[1];
    }
  }
  plat_run_inputs.files.clear();
  EXPECT_EQ(read_text(work + "/game.nes"), "the cartridge");
  EXPECT_EQ(read_text(work + "/config.ini"), "[Video]\n");
}

// A line holding a NUL byte is refused whole: text functions would stop at
// the NUL and run what came before it as the request.
TEST_F(Guard, ALineHoldingANulIsRefusedAndNothingOfItRuns) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    int id;  // read with the NUL bytes as blanks
  } cases[] = {
      {"{\"cmd\":\"ping\",\0\"id\":16}\n"s, 16},
      {"\0{\"cmd\":\"ping\",\"id\":3}\n"s, 3},
      {"{\"cmd\":\"ring_dump\",\"path\":\"cut.txt\"}\0\"id\":4\n"s, 4},
      {"\0\r\n"s, 0},
  };
  int fd = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    send(fd, c.bytes);
    bool closed = false;
    std::vector<std::string> lines = exchange(fd, 1, &closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "{\"id\":" + std::to_string(c.id) + ",\"ok\":false,\"err\":\"request line holds a NUL byte\"}");
  }
  EXPECT_FALSE(exists(work + "/cut.txt"));
  send(fd, "{\"cmd\":\"ping\",\"id\":5}\n");
  bool closed = false;
  std::vector<std::string> lines = exchange(fd, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{\"id\":5,\"ok\":true", 0), 0u) << lines[0];
}

// A client that trickles one byte at a time and never ends its line holds
// the one slot as surely as a silent one: idleness counts from the last
// whole line, so it is dropped (and told why) and the next client served.
TEST_F(Guard, AClientThatNeverEndsItsLineGivesUpTheSlot) {
  tcp_set_idle_timeout_ms(1000);
  int first = connect();
  send(first, "{\"cmd\":\"ping\",\"id\":1}\n");
  bool closed = false;
  ASSERT_EQ(exchange(first, 1, &closed).size(), 1u);
  // One byte for every few polls, far more often than the limit, until the
  // server answers or closes; the bound only keeps a broken server from
  // hanging the test.
  std::string got;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!closed && got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < bound) {
    plat_socket_send(first, "x", 1);
    for (int i = 0; i < 5; i++) {
      tcp_poll();
      if (!plat_socket_wait_readable(first, 10)) continue;
      char buf[512];
      const long n = plat_socket_recv(first, buf, sizeof buf);
      if (n == 0 || n == PLAT_IO_ERROR) closed = true;
      if (n > 0) got.append(buf, size_t(n));
    }
  }
  EXPECT_EQ(got.rfind("{\"id\":0,\"ok\":false,\"err\":\"no complete request line for 1 s", 0), 0u) << got;
  EXPECT_FALSE(tcp_has_client());
  int next = connect();
  send(next, "{\"cmd\":\"ping\",\"id\":2}\n");
  std::vector<std::string> lines = exchange(next, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{\"id\":2,\"ok\":true", 0), 0u) << lines[0];
  tcp_set_idle_timeout_ms(long(TCP_IDLE_TIMEOUT_DEFAULT_S) * 1000);
}

TEST_F(Guard, SecondClientIsToldWhyAndAnIdleOneGivesUpTheSlot) {
  tcp_set_idle_timeout_ms(0);
  int first = connect();
  send(first, "{\"cmd\":\"ping\",\"id\":1}\n");
  bool closed = false;
  ASSERT_EQ(exchange(first, 1, &closed).size(), 1u);
  int second = connect();
  std::vector<std::string> lines = exchange(second, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"id\":0,\"ok\":false,\"err\":\"another client is connected; the server takes one client at a time\"}");
  lines = exchange(second, 1, &closed);
  EXPECT_TRUE(closed) << "the refused connection stays open";
  EXPECT_TRUE(tcp_has_client());

  // With a limit, the message names it; a client that keeps talking keeps
  // its slot past the limit, a silent one loses it.
  // The limit is far above any stall between two steps of this test.
  tcp_set_idle_timeout_ms(3000);
  send(first, "{\"cmd\":\"ping\",\"id\":3}\n");
  ASSERT_EQ(exchange(first, 1, &closed).size(), 1u);
  int third = connect();
  lines = exchange(third, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(one idle for 3 s is dropped)"), std::string::npos) << lines[0];
  const auto talk_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
  int id = 10;
  while (std::chrono::steady_clock::now() < talk_until) {
    send(first, "{\"cmd\":\"ping\",\"id\":" + std::to_string(id) + "}\n");
    lines = exchange(first, 1, &closed);
    ASSERT_EQ(lines.size(), 1u) << "a talking client was dropped";
    EXPECT_EQ(lines[0].rfind("{\"id\":" + std::to_string(id++) + ",\"ok\":true", 0), 0u) << lines[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Silent from now on: the server drops it with a last line (waited for,
  // not timed).
  lines = exchange(first, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{\"id\":0,\"ok\":false,\"err\":\"nothing received for 3 s", 0), 0u) << lines[0];
  exchange(first, 1, &closed);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(tcp_has_client());
  int next = connect();
  send(next, "{\"cmd\":\"ping\",\"id\":2}\n");
  lines = exchange(next, 1, &closed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{\"id\":2,\"ok\":true", 0), 0u) << lines[0];
  tcp_set_idle_timeout_ms(long(TCP_IDLE_TIMEOUT_DEFAULT_S) * 1000);
}

TEST(TcpIdleLimit, TakenFromTheEnvironmentInWholeSeconds) {
  struct Case {
    const char* env;
    long ms;
  } cases[] = {{nullptr, TCP_IDLE_TIMEOUT_DEFAULT_S * 1000L}, {"", TCP_IDLE_TIMEOUT_DEFAULT_S * 1000L},
               {"30", 30000}, {"0", 0}, {"-5", -1}, {"10s", -1}, {"x", -1}, {"99999999999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(tcp_idle_timeout_from_env(c.env), c.ms) << (c.env ? c.env : "(unset)");
}

// A connection of another local user is closed before anything of it runs.
// Needs a client running as another user: the test forks one and drops to
// the unprivileged "nobody" ids, which only root may do.
TEST_F(Guard, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a client as another user here";
  const uid_t nobody = 65534;
  // The refused client must not even write into a folder it could reach.
  ASSERT_EQ(chmod(work.c_str(), 0777), 0);
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  const std::string line = "{\"cmd\":\"ring_dump\",\"path\":\"theirs.txt\"}\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    int c = plat_tcp_connect_loopback(port);
    if (c == PLAT_NO_SOCKET) _exit(4);
    plat_socket_send(c, line.data(), line.size());
    // Closed without a reply: exit 0. Any reply: exit 1.
    for (;;) {
      if (!plat_socket_wait_readable(c, 60000)) _exit(5);
      char b[256];
      long n = plat_socket_recv(c, b, sizeof b);
      if (n == PLAT_IO_WOULD_BLOCK) continue;
      _exit(n > 0 ? 1 : 0);
    }
  }
  ::testing::internal::CaptureStderr();
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    tcp_poll();
    usleep(1000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become nobody, 4: no connection, 1: served, 5: left open";
  EXPECT_EQ(err, "[dud tcp] refused a connection of another user (uid 65534)\n");
  EXPECT_FALSE(exists(work + "/theirs.txt"));
  EXPECT_FALSE(tcp_has_client());

  // The game's own user is still served.
  int fd = connect();
  send(fd, line);
  bool closed = false;
  ASSERT_EQ(exchange(fd, 1, &closed).size(), 1u);
  EXPECT_TRUE(exists(work + "/theirs.txt"));
}

}  // namespace
