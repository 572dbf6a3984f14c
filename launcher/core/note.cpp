#include "note.h"

#include <cstdarg>
#include <cstdio>

namespace {
void (*g_sink)(const char* line) = nullptr;
}  // namespace

void vui_set_note_sink(void (*sink)(const char* line)) { g_sink = sink; }

void vui_note(const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (g_sink) g_sink(line);
    else std::fprintf(stderr, "%s\n", line);
}
