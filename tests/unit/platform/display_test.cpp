#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/display.h"
#include "tests/support/temp_folder.h"

namespace {

struct DisplayCase {
  const char* current;
  const char* requested;
  bool missing;
};

TEST(PlatDisplay, FallbackDriversRefusedOnlyWhenNobodyAskedForThem) {
  const DisplayCase cases[] = {
      {"x11", nullptr, false},       {"wayland", nullptr, false},   {"KMSDRM", nullptr, false},
      {"offscreen", nullptr, true},  {"dummy", nullptr, true},      {"offscreen", "", true},
      {"dummy", "", true},           {nullptr, nullptr, true},      {"offscreen", "offscreen", false},
      {"dummy", "dummy", false},     {"offscreen", "x11", false},   {"x11", "x11", false},
  };
  for (const DisplayCase& c : cases)
    EXPECT_EQ(plat_display_missing(c.current, c.requested), c.missing)
        << "driver " << (c.current ? c.current : "(none)") << " requested "
        << (c.requested ? c.requested : "(unset)");
}


// A listening socket that never speaks: a compositor for the Wayland rows,
// an X server that took the connection and hangs for the X row.
struct Listener {
  int fd = -1;
  ~Listener() {
    if (fd >= 0) close(fd);
  }
};

bool listen_unix(Listener* l, const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  l->fd = socket(AF_UNIX, SOCK_STREAM, 0);
  return l->fd >= 0 && bind(l->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(l->fd, 4) == 0;
}

// The X display number whose TCP port (6000 + number) this test could take.
int listen_x_tcp(Listener* l) {
  for (int n = 40; n < 100; n++) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(6000 + n));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0) {
      l->fd = fd;
      return n;
    }
    if (fd >= 0) close(fd);
  }
  return -1;
}

TEST(PlatDisplay, NamedDisplaysAreAskedThemselves) {
  const std::string dir = test_temp_dir("display");
  Listener compositor;
  ASSERT_TRUE(listen_unix(&compositor, dir + "/wayland-7"));
  // A display number no X server holds: no socket, no lock file.
  int dead = 1797;
  while (access(("/tmp/.X11-unix/X" + std::to_string(dead)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(dead) + "-lock").c_str(), F_OK) == 0)
    dead++;
  const std::string dead_x = ":" + std::to_string(dead);
  const std::string by_path = dir + "/wayland-7";
  struct Case {
    const char* name;
    const char* x11;
    const char* wayland;
    const char* runtime_dir;
    bool reachable;
    std::string why;
  } cases[] = {
      {"nothing named", nullptr, "", nullptr, false, "DISPLAY and WAYLAND_DISPLAY give no usable display"},
      {"a compositor under the runtime folder", nullptr, "wayland-7", dir.c_str(), true, ""},
      {"a compositor by its path", "", by_path.c_str(), nullptr, true, ""},
      {"a compositor that is not there", nullptr, "wayland-9", dir.c_str(), false,
       "WAYLAND_DISPLAY=wayland-9: no compositor answers at " + dir + "/wayland-9"},
      {"a compositor name without a runtime folder", nullptr, "wayland-7", nullptr, false,
       "WAYLAND_DISPLAY=wayland-7: XDG_RUNTIME_DIR is not set"},
      {"an X display where no server answers", dead_x.c_str(), nullptr, nullptr, false,
       "DISPLAY=" + dead_x + ": no X server answers"},
      {"either one answering is enough", dead_x.c_str(), "wayland-7", dir.c_str(), true, ""},
      {"both missing, both said", dead_x.c_str(), "wayland-9", dir.c_str(), false,
       "DISPLAY=" + dead_x + ": no X server answers; WAYLAND_DISPLAY=wayland-9: no compositor answers at " + dir +
           "/wayland-9"},
  };
  for (const Case& c : cases) {
    std::string why = "stale";
    EXPECT_EQ(plat_display_reachable(c.x11, c.wayland, c.runtime_dir, 5000, &why), c.reachable) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  EXPECT_EQ(plat_no_display_line("DISPLAY=:5: no X server answers"),
            "no display found (DISPLAY=:5: no X server answers); to run without a window, add --headless (e.g. "
            "--headless --frames 600 --screenshot shot.png)");
}

// A server that takes the connection and never answers is waited for only
// so long.
TEST(PlatDisplay, SilentXServerIsGivenUpAfterTheWait) {
  Listener silent;
  const int n = listen_x_tcp(&silent);
  if (n < 0) GTEST_SKIP() << "no free X port (6040..6099) on the loopback";
  const std::string x11 = "127.0.0.1:" + std::to_string(n);
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat_display_reachable(x11.c_str(), nullptr, nullptr, 300, &why));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(why, "DISPLAY=" + x11 + ": the X server took the connection but did not answer within 300 ms");
}

}  // namespace
