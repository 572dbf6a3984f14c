#include "boot_timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
// The launcher's own variable, when set and non-empty, overrides the shared
// one: a 0 there switches timing off even while the shared one asks for it.
bool enabled() {
    static int on = -1;
    if (on < 0) {
        const char* v = std::getenv("DANNOCH_LAUNCHER_BOOT_TIMING");
        if (!v || !*v) v = std::getenv("QEL_BOOT_TIMING");
        on = (v && *v && *v != '0') ? 1 : 0;
    }
    return on == 1;
}
}  // namespace

void vui_boot_timing_mark(const char* label) {
    if (!enabled()) return;
    using clock = std::chrono::steady_clock;
    static bool first = true;
    static clock::time_point start, last;
    clock::time_point now = clock::now();
    // The first mark is the origin: it reads +0.0 and a total of 0.0.
    if (first) {
        first = false;
        start = last = now;
    }
    double step = std::chrono::duration<double, std::milli>(now - last).count();
    double total = std::chrono::duration<double, std::milli>(now - start).count();
    last = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", step, total,
                 (label && *label) ? label : "?");
    std::fflush(stderr);
}
