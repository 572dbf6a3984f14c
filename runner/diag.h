// Crash diagnostics: a session log, a heartbeat, an exit record and a crash
// report. Behind a build switch that is off by default; diag_log and
// diag_eprintf work whatever the switch says.
#pragma once
#include <cstdint>

extern uint8_t diag_enabled;

void diag_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void diag_eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// --verbose: the lines that tell how the program runs rather than what the
// run did (the picture unit built in, each controller found, each menu
// toggle) go to standard output; without it only to the log.
extern bool diag_verbose;
void diag_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool diag_log_is_open();
void diag_heartbeat(uint64_t frame, uint64_t cycles, uint16_t pc);
void diag_record_exit(int code);
void diag_open_if_enabled();
bool diag_open_session_log();
// The exit handler; also safe to call directly (tests).
void diag_stop();
// Gives the plugin host the frame heartbeat, the opener and the line writer.
void diag_install_plugin_hooks();

struct ModsHook;
// A copy of the mods provider's table whose commit and feature-toggle slots
// leave lines in the log; null for null. The copy lives until the next call.
const ModsHook* diag_wrap_mods_hook(const ModsHook* table);
// One "enabled mod package" line per enabled package of the wrapped table.
void diag_log_enabled_mod_packages();
