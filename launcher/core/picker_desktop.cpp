// Desktop dialogs through a helper program. The helper is run with an
// argument vector, never through a shell, so titles and patterns reach it
// exactly as written.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "platform/platform.h"

static int g_helper_kind = VUI_PICKER_HELPER_NONE;
static char g_helper_path[PATH_MAX];
static char g_last_message[256];

void vui_picker_init(const char* search_path, bool display_present) {
  g_helper_kind = VUI_PICKER_HELPER_NONE;
  g_helper_path[0] = 0;
  if (!display_present || !search_path) return;
  if (plat_find_executable("zenity", search_path, g_helper_path, sizeof g_helper_path))
    g_helper_kind = VUI_PICKER_HELPER_ZENITY;
  else if (plat_find_executable("kdialog", search_path, g_helper_path, sizeof g_helper_path))
    g_helper_kind = VUI_PICKER_HELPER_KDIALOG;
}

void vui_picker_init_from_environment() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  vui_picker_init(getenv("PATH"), (x && *x) || (w && *w));
}

int vui_picker_helper_kind() { return g_helper_kind; }
bool vui_picker_native_available() { return g_helper_kind != VUI_PICKER_HELPER_NONE; }
const char* vui_picker_last_message() { return g_last_message; }

static std::string join_patterns(const char* const* patterns, int count) {
  std::string s;
  for (int i = 0; patterns && i < count; i++)
    if (patterns[i] && *patterns[i]) s += std::string(s.empty() ? "" : " ") + patterns[i];
  return s;
}

// kind: 0 open, 1 save, 2 folder.
static std::vector<std::string> helper_args(int kind, const char* title, const char* const* patterns, int count,
                                            const char* description, const char* start) {
  // A folder is named with a trailing '/', or zenity would take it for a
  // file name to put in its name field.
  std::string at = start && *start ? start : "";
  if (!at.empty() && at.back() != '/' && plat_is_directory(at.c_str())) at += '/';
  std::vector<std::string> a;
  std::string pats = join_patterns(patterns, count);
  std::string desc = description && *description ? description : "";
  if (g_helper_kind == VUI_PICKER_HELPER_ZENITY) {
    a.push_back("--file-selection");
    if (kind == 1) a.push_back("--save"), a.push_back("--confirm-overwrite");
    if (kind == 2) a.push_back("--directory");
    a.push_back(std::string("--title=") + title);
    if (!at.empty()) a.push_back("--filename=" + at);
    if (kind != 2 && !pats.empty()) a.push_back("--file-filter=" + (desc.empty() ? pats : desc + " | " + pats));
  } else {
    a.push_back("--title");
    a.push_back(title);
    a.push_back(kind == 0 ? "--getopenfilename" : kind == 1 ? "--getsavefilename" : "--getexistingdirectory");
    a.push_back(at.empty() ? "." : at);
    if (kind != 2 && !pats.empty()) a.push_back(desc.empty() ? pats : pats + "|" + desc);
  }
  return a;
}

static int run_dialog(int kind, const char* title, const char* const* patterns, int count, const char* description,
                      char* out, size_t out_size, const char* start = nullptr) {
  if (!out || out_size == 0) return VUI_PICK_NO_BUFFER;
  out[0] = 0;
  g_last_message[0] = 0;
  if (!vui_picker_native_available()) return VUI_PICK_UNAVAILABLE;
  std::string text;
  int rc = plat_run_capture(g_helper_path, helper_args(kind, title, patterns, count, description, start), &text, 2 * PATH_MAX);
  // Both helpers exit with 1 when the user closes the dialog without a
  // choice; anything else means the dialog could not be shown.
  if (rc == 1) return VUI_PICK_CANCELLED;
  if (rc != 0) return VUI_PICK_UNAVAILABLE;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return VUI_PICK_CANCELLED;
  if (text.size() >= out_size) {
    snprintf(g_last_message, sizeof g_last_message, "The chosen path is too long (%zu characters; at most %zu).",
             text.size(), out_size - 1);
    vui_picker_message_box(title, g_last_message);
    return VUI_PICK_TOO_LONG;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return VUI_PICK_CHOSEN;
}

int vui_picker_open_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                         size_t out_size, const char* start) {
  const char* t = title && *title ? title : "Select file";
  int r = run_dialog(0, t, patterns, count, description, out, out_size, start);
  if (r == VUI_PICK_CHOSEN && vui_picker_filter_check(t, patterns, count, out)) return VUI_PICK_CANCELLED;
  return r;
}

int vui_picker_save_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                         size_t out_size) {
  return run_dialog(1, title && *title ? title : "Save file", patterns, count, description, out, out_size);
}

int vui_picker_select_folder(const char* title, char* out, size_t out_size) {
  return run_dialog(2, title && *title ? title : "Select folder", nullptr, 0, nullptr, out, out_size);
}

bool vui_picker_desktop_pattern_accepts(const char* pattern, const char* path) {
  if (!pattern || !*pattern) return false;
  if (!strcmp(pattern, "*") || !strcmp(pattern, "*.*")) return true;
  if (pattern[0] != '*' || pattern[1] != '.' || !pattern[2]) return false;
  const char* ext = strrchr(vui_path_file_name(path), '.');
  return ext && strcasecmp(ext, pattern + 1) == 0;
}

int vui_picker_filter_check(const char* title, const char* const* patterns, int count, char* path) {
  if (!patterns || count <= 0 || !path) return 0;
  for (int i = 0; i < count; i++)
    if (vui_picker_desktop_pattern_accepts(patterns[i], path)) return 0;
  vui_copy_text(g_last_message, sizeof g_last_message, "That file type is not allowed for this picker.");
  vui_picker_message_box(title && *title ? title : "Select file",
                         "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for "
                         "PlayStation discs, select the .cue sheet).");
  path[0] = 0;
  return 1;
}

void vui_picker_message_box(const char* title, const char* text) {
  if (!vui_picker_native_available()) {
    fprintf(stderr, "[vui] %s: %s\n", title ? title : "", text ? text : "");
    return;
  }
  std::vector<std::string> a;
  if (g_helper_kind == VUI_PICKER_HELPER_ZENITY)
    a = {"--warning", "--no-markup", std::string("--title=") + (title ? title : ""), std::string("--text=") + text};
  else
    a = {"--title", title ? title : "", "--sorry", text ? text : ""};
  std::string ignored;
  plat_run_capture(g_helper_path, a, &ignored, 0);
}

bool vui_picker_selftest() {
  const char* v = getenv("VORLAN_UI_PICKER_SELFTEST");
  if (!v || !*v || !strcmp(v, "0") || !strcmp(v, "false")) return false;
  bool native = vui_picker_native_available();
  printf("[picker-selftest] native_available=%d\n", native ? 1 : 0);
  char path[PATH_MAX];
  int r = vui_picker_open_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
  bool chosen = r == VUI_PICK_CHOSEN && path[0];
  char shown[4096];
  vui_copy_text(shown, sizeof shown, chosen ? path : "");
  printf("[picker-selftest] result=%d path=[%s]\n", chosen ? 1 : 0, shown);
  printf("[picker-selftest] builtin_fallback=%s\n", native && r != VUI_PICK_UNAVAILABLE ? "no" : "yes");
  fflush(stdout);
  return true;
}
