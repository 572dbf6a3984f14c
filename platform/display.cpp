#include "platform/display.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

#define GENERAL_REASON "DISPLAY and WAYLAND_DISPLAY give no usable display"
#define HEADLESS_HINT "to run without a window, add --headless (e.g. --headless --frames 600 --screenshot shot.png)"

namespace {

bool named(const char* s) { return s && s[0]; }

// What the worker that asks the X server leaves for the waiting side. Shared,
// so that a worker still waiting on a silent server after the answer was
// given up finds its record alive.
struct XAsk {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool opened = false;
};

using XOpenDisplayFn = void* (*)(const char*);
using XCloseDisplayFn = int (*)(void*);

// The X library is loaded for this question only, as SDL loads it: the
// programs do not link it.
bool load_xlib(XOpenDisplayFn* open, XCloseDisplayFn* close) {
  static void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  *open = reinterpret_cast<XOpenDisplayFn>(dlsym(lib, "XOpenDisplay"));
  *close = reinterpret_cast<XCloseDisplayFn>(dlsym(lib, "XCloseDisplay"));
  return *open && *close;
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Connects as a client would, with the user's authorisation, so that a
// server that refuses this user is found here and not by the window.
bool x_answers(const char* name, int wait_ms, std::string* why) {
  XOpenDisplayFn open_display;
  XCloseDisplayFn close_display;
  if (!load_xlib(&open_display, &close_display)) return true;
  auto ask = std::make_shared<XAsk>();
  const std::string display = name;
  // The X library prints the server's refusal itself ("Invalid
  // MIT-MAGIC-COOKIE-1 key"); it becomes part of our one line instead.
  const bool held = plat_stderr_hold_begin();
  std::thread([ask, display, open_display, close_display] {
    void* d = open_display(display.c_str());
    if (d) close_display(d);
    std::lock_guard<std::mutex> lock(ask->mu);
    ask->opened = d != nullptr;
    ask->done = true;
    ask->cv.notify_all();
  }).detach();
  bool done, opened;
  {
    std::unique_lock<std::mutex> lock(ask->mu);
    ask->cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return ask->done; });
    done = ask->done;
    opened = ask->opened;
  }
  std::string said;
  if (held) plat_stderr_hold_end(&said);
  if (opened) return true;
  *why = "DISPLAY=" + display;
  if (!done)
    *why += ": the X server took the connection but did not answer within " +
            (wait_ms % 1000 ? std::to_string(wait_ms) + " ms" : std::to_string(wait_ms / 1000) + " s");
  else if (!first_line(said).empty())
    *why += ": the X server refused the connection: " + first_line(said);
  else
    *why += ": no X server answers";
  return false;
}

// Wayland has no handshake to speak of: a compositor that takes the
// connection is there.
bool wayland_answers(const char* name, const char* runtime_dir, std::string* why) {
  std::string path = name;
  if (name[0] != '/') {
    if (!named(runtime_dir)) {
      *why = std::string("WAYLAND_DISPLAY=") + name + ": XDG_RUNTIME_DIR is not set";
      return false;
    }
    path = std::string(runtime_dir) + "/" + name;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  bool reached = false;
  if (path.size() < sizeof addr.sun_path) {
    memcpy(addr.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
      // A full queue still means a compositor listens there.
      reached = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN ||
                errno == EINPROGRESS;
      close(fd);
    }
  }
  if (!reached) *why = std::string("WAYLAND_DISPLAY=") + name + ": no compositor answers at " + path;
  return reached;
}

}  // namespace

const char* const plat_no_display_message = "no display found (" GENERAL_REASON "); " HEADLESS_HINT;

bool plat_display_missing(const char* current_driver, const char* requested) {
  // A driver chosen through SDL_VIDEODRIVER is what the user wants, shown or not.
  if (requested && requested[0]) return false;
  if (!current_driver) return true;
  return !strcmp(current_driver, "offscreen") || !strcmp(current_driver, "dummy");
}

bool plat_display_reachable(const char* x11, const char* wayland, const char* runtime_dir, int wait_ms,
                            std::string* why) {
  why->clear();
  if (!named(x11) && !named(wayland)) {
    *why = GENERAL_REASON;
    return false;
  }
  std::string x_why, wayland_why;
  if (named(wayland) && wayland_answers(wayland, runtime_dir, &wayland_why)) return true;
  if (named(x11) && x_answers(x11, wait_ms, &x_why)) return true;
  *why = x_why.empty() ? wayland_why : wayland_why.empty() ? x_why : x_why + "; " + wayland_why;
  return false;
}

std::string plat_no_display_line(const std::string& why) {
  return "no display found (" + (why.empty() ? std::string(GENERAL_REASON) : why) + "); " + HEADLESS_HINT;
}
