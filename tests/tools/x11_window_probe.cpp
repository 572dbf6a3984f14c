// x11_window_probe: what the X server shows of a program's window, and real
// pointer input into it. A capture the program takes of itself shows what it
// drew, not what reached the screen; this one reads the screen back from the
// server, and its clicks go through the server as a user's do.
//
// x11_window_probe shot OUT.png TITLE MAP_SECONDS SHOW_SECONDS
//   Waits up to MAP_SECONDS for a mapped top-level window whose name contains
//   TITLE, then reads the screen under it until less than half of it is pure
//   black, for at most SHOW_SECONDS counted from the moment the window was
//   first seen mapped. The last picture read is written to OUT.png either
//   way. Prints "mapped WxH+X+Y", then "shown after N ms" or "still black
//   after N ms". Exit code: 0 shown, 1 still black, 2 no window or an error.
// x11_window_probe click TITLE X Y
//   Moves the pointer to (X, Y) inside the mapped window named TITLE and
//   clicks the left button there. Exit code 0, or 2 without such a window.
//
// The screen must be 24-bit RGB, and should start black (Xvfb -br): a window
// that has drawn nothing shows what is under it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runner/png.h"

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go while the program starts (its graphics library makes
// and destroys a probe window): a request about one that has just gone
// fails, and the search goes on.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

int ms_since(Clock::time_point t) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool name_has(Display* dpy, Window w, const char* want) {
    char* name = nullptr;
    bool hit = false;
    if (XFetchName(dpy, w, &name) && name) {
        hit = std::strstr(name, want) != nullptr;
        XFree(name);
    }
    return hit;
}

// A viewable child of the root (no window manager: the program's own window)
// or a viewable grandchild (under a window manager's frame) named TITLE.
Window find_window(Display* dpy, Window parent, const char* title, int depth) {
    Window r = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, parent, &r, &up, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = n; i-- > 0 && !found;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
        if (name_has(dpy, kids[i], title)) found = kids[i];
        else if (depth > 0) found = find_window(dpy, kids[i], title, depth - 1);
    }
    if (kids) XFree(kids);
    return found;
}

Window wait_for_window(Display* dpy, Window root, const char* title, int deadline_ms) {
    Clock::time_point start = Clock::now();
    Window w = 0;
    while (!(w = find_window(dpy, root, title, 1))) {
        if (ms_since(start) > deadline_ms) {
            std::fprintf(stderr, "x11_window_probe: no mapped window named \"%s\" after %d s\n", title,
                         deadline_ms / 1000);
            return 0;
        }
        pause_ms(20);
    }
    return w;
}

// Reads the screen under a rectangle into 0x00RRGGBB pixels; returns how
// many are pure black, or -1 when the read failed.
long read_screen(Display* dpy, Window root, int x, int y, int w, int h, std::vector<uint32_t>* px) {
    XImage* img = XGetImage(dpy, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return -1;
    long black = 0;
    px->resize(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint32_t rgb = uint32_t(XGetPixel(img, i, j) & 0xFFFFFF);
            (*px)[size_t(j) * size_t(w) + size_t(i)] = rgb;
            black += rgb == 0;
        }
    XDestroyImage(img);
    return black;
}

int shot(Display* dpy, Window root, const XWindowAttributes& ra, const char* out, const char* title, int map_ms,
         int show_ms) {
    Window w = wait_for_window(dpy, root, title, map_ms);
    if (!w) return 2;
    Clock::time_point mapped = Clock::now();
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    bool shown = false;
    for (;;) {
        // The window may still be moving or taking its size: its rectangle
        // is asked for before every read, and clipped to the screen.
        XWindowAttributes a;
        Window child = 0;
        int x = 0, y = 0;
        if (XGetWindowAttributes(dpy, w, &a) && XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child)) {
            if (width == 0) std::printf("mapped %dx%d+%d+%d\n", a.width, a.height, x, y);
            int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
            int x1 = x + a.width > ra.width ? ra.width : x + a.width;
            int y1 = y + a.height > ra.height ? ra.height : y + a.height;
            width = x1 - x0;
            height = y1 - y0;
            long black = width > 0 && height > 0 ? read_screen(dpy, root, x0, y0, width, height, &px) : -1;
            shown = black >= 0 && black * 2 < long(width) * long(height);
        }
        int ms = ms_since(mapped);
        if (shown) {
            std::printf("shown after %d ms\n", ms);
            break;
        }
        if (ms > show_ms) {
            std::printf("still black after %d ms\n", ms);
            break;
        }
        pause_ms(20);
    }
    std::fflush(stdout);
    if (px.empty() || !png_write_file(out, px.data(), width, height)) {
        std::fprintf(stderr, "x11_window_probe: no picture written to %s\n", out);
        return 2;
    }
    return shown ? 0 : 1;
}

int click(Display* dpy, Window root, const char* title, int x, int y) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "x11_window_probe: the X server has no XTEST extension\n");
        return 2;
    }
    Window w = wait_for_window(dpy, root, title, 10000);
    if (!w) return 2;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, root, x, y, &rx, &ry, &child);
    // Each step reaches the server before the next, as a hand's would.
    XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    std::printf("clicked %d,%d\n", x, y);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: x11_window_probe shot OUT.png TITLE MAP_SECONDS SHOW_SECONDS\n"
                 "       x11_window_probe click TITLE X Y\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool is_shot = argc == 6 && std::strcmp(argv[1], "shot") == 0;
    bool is_click = argc == 5 && std::strcmp(argv[1], "click") == 0;
    if (!is_shot && !is_click) return usage();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11_window_probe: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes ra;
    XGetWindowAttributes(dpy, root, &ra);
    int rc = 2;
    if (ra.depth != 24 || ra.visual->red_mask != 0xFF0000 || ra.visual->green_mask != 0xFF00 ||
        ra.visual->blue_mask != 0xFF)
        std::fprintf(stderr, "x11_window_probe: the screen must be 24-bit RGB\n");
    else if (is_shot)
        rc = shot(dpy, root, ra, argv[2], argv[3], std::atoi(argv[4]) * 1000, std::atoi(argv[5]) * 1000);
    else
        rc = click(dpy, root, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    XCloseDisplay(dpy);
    return rc;
}
