// Drives the launcher from a short script in QEL_SCRIPT for automated runs:
// page switches, clicks, keys, text, waits, resizes, screenshots, the texts
// of a frame and quit. When the launcher opens again in the same process
// (after a game that did not start), QEL_SCRIPT_REOPENED drives it instead.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherWindow;
struct LauncherModel;

void vui_dbg_script_load();
// True while a test script still has commands to run or input to settle.
bool vui_dbg_script_active();
// Splits a script text into commands; returns how many were stored.
int vui_dbg_script_parse(const char* text);
bool vui_dbg_script_step(LauncherWindow* w, LauncherModel* m);
bool vui_dbg_screenshot(const char* path, int width, int height);
void vui_dbg_push_key(LauncherWindow* w, int32_t keycode);
// Copies at most out_size-1 bytes of text without splitting a UTF-8 sequence.
void vui_dbg_cut_utf8(const char* text, char* out, size_t out_size);
