// A match negotiated outside this process: another program writes a launch
// record, names it in VORLAN_NETPLAY_LAUNCH and starts the game. Before any
// launcher window exists the record goes to the game's netplay provider;
// the other program gets its answer in "<record>.status" beside the record.
#pragma once
#include <cstddef>
#include <string>

struct LauncherSettings;
struct ConsoleDescriptor;

constexpr const char* kVuiNetplayLaunchVariable = "VORLAN_NETPLAY_LAUNCH";
constexpr size_t kVuiLaunchRecordMax = 4194304;
// What this build answers: it has no provider to hand the record to.
extern const char* const kVuiHandoffNoProvider;

// 0: no hand-off was asked for (the launcher opens; *out_action untouched).
// 1: handled; *out_action is 0 (play: the settled match is in the settings'
// netplay_match and out_path holds the content path) or 1 (refused: the
// reason went to standard error and to the status file).
int vui_netplay_launch_handoff(LauncherSettings* settings, const ConsoleDescriptor* d, const char* content_path,
                               char* out_path, size_t out_path_size, int* out_action);
// The same for a record path the caller already took from the environment.
int vui_netplay_launch_handoff_path(const std::string& record_path, LauncherSettings* settings,
                                    const ConsoleDescriptor* d, const char* content_path, char* out_path,
                                    size_t out_path_size, int* out_action);
// Writes "<record>.status": a new file made exclusively in the record's
// folder and renamed over the name, so whatever already sits at the name
// (a planted link included) is replaced, never written through. Nothing
// happens for a null or empty path or when the file cannot be made.
void vui_launch_status_write(const char* record_path, int ok, const char* reason);
// The status line: {"ok":true} or {"ok":false,"why":"<reason>"} and a line
// feed. The reason is escaped for JSON: '"' and '\' get a backslash, bytes
// 1..31 become blanks, and bytes that are not valid UTF-8 become U+FFFD.
std::string vui_launch_status_text(int ok, const char* reason);
// A text for standard error: control bytes become blanks.
std::string vui_blank_controls(const char* text);
