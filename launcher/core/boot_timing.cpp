#include "boot_timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
bool enabled() {
    static int on = -1;
    if (on < 0) {
        const char* a = std::getenv("QEL_BOOT_TIMING");
        const char* b = std::getenv("DANNOCH_LAUNCHER_BOOT_TIMING");
        on = ((a && *a && *a != '0') || (b && *b && *b != '0')) ? 1 : 0;
    }
    return on == 1;
}
}  // namespace

void vui_boot_mark(const char* label) {
    if (!enabled() || !label) return;
    using clock = std::chrono::steady_clock;
    static const clock::time_point start = clock::now();
    static clock::time_point last = start;
    clock::time_point now = clock::now();
    double step = std::chrono::duration<double, std::milli>(now - last).count();
    double total = std::chrono::duration<double, std::milli>(now - start).count();
    last = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", step, total, label);
}
