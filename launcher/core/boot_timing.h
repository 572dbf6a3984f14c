// Start-up milestones of the launcher, printed only when boot timing is on.
#pragma once
void vui_boot_mark(const char* label);
