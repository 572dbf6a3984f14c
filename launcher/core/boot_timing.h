// Start-up milestones of the launcher, printed only when boot timing is on.
#pragma once
void vui_boot_timing_mark(const char* label);
// The short name the launcher's own files use.
inline void vui_boot_mark(const char* label) { vui_boot_timing_mark(label); }
