// The built-in browser's state and everything it does except drawing.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/core/media_ops.h"
#include "launcher/core/picker_core.h"
#include "platform/platform.h"

static BuiltinPickerState g_picker;

BuiltinPickerState* vui_builtin_picker_state() { return &g_picker; }

static void reset_state() {
  g_picker.open = g_picker.inline_browser = g_picker.focus_name = 0;
  g_picker.kind = 0;
  vui_copy_text(g_picker.title, sizeof g_picker.title, "Select file");
  g_picker.folder[0] = g_picker.name[0] = g_picker.status[0] = 0;
  g_picker.confirm_overwrite = 0;
  g_picker.patterns.clear();
  g_picker.description.clear();
  g_picker.on_done = nullptr;
}

void vui_builtin_picker_finish(const char* path) {
  std::function<void(const char*)> done = std::move(g_picker.on_done);
  reset_state();
  // The callback may start a new request; the state is already clean.
  if (done) done(path);
}

static std::string parent_of(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : s.substr(0, slash);
}

std::string vui_builtin_picker_start_path(const MediaModel* m, const char* requested) {
  if (plat_is_regular_file(requested) || plat_is_directory(requested)) return requested;
  if (m && plat_is_regular_file(m->content_path)) return m->content_path;
  const char* appimage = getenv("VORLAN_APPIMAGE_PATH");
  if (appimage && *appimage) {
    std::string parent = parent_of(appimage);
    if (plat_is_directory(parent.c_str())) return parent;
  }
  const char* home = getenv("HOME");
  if (home) return home;
  char cwd[PATH_MAX];
  return plat_current_dir(cwd, sizeof cwd) ? cwd : "";
}

void vui_begin_builtin_picker(MediaModel* m, FilePickRequest request) {
  // A request still waiting in the browser is answered "no path" before the
  // new one takes its place, so its page is not left waiting forever.
  if (g_picker.open || g_picker.on_done) vui_builtin_picker_finish(nullptr);
  if (g_picker.open || g_picker.on_done) vui_builtin_picker_finish(nullptr);  // its callback asked again
  reset_state();
  g_picker.open = 1;
  g_picker.kind = request.kind;
  g_picker.inline_browser = request.inline_browser;
  g_picker.patterns = std::move(request.patterns);
  g_picker.description = std::move(request.description);
  g_picker.on_done = std::move(request.on_done);
  vui_copy_text(g_picker.title, sizeof g_picker.title, request.title.c_str());
  std::string p = vui_builtin_picker_start_path(m, request.start_path.c_str());
  if (plat_is_regular_file(p.c_str())) {
    if (request.kind != 2) vui_copy_text(g_picker.name, sizeof g_picker.name, p.c_str());
    p = parent_of(p);
    if (p.empty()) {
      char cwd[PATH_MAX];
      if (plat_current_dir(cwd, sizeof cwd)) p = cwd;
    }
  }
  if (!p.empty() && plat_is_directory(p.c_str()) && p.size() < sizeof g_picker.folder)
    vui_copy_text(g_picker.folder, sizeof g_picker.folder, p.c_str());
  else if (!plat_current_dir(g_picker.folder, sizeof g_picker.folder))
    g_picker.folder[0] = 0;
  g_picker.focus_name = 1;
}

static std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return r;
}

bool vui_picker_pattern_match(const std::vector<std::string>& patterns, const char* path) {
  if (patterns.empty()) return true;
  std::string name = lower(vui_path_file_name(path));
  for (const std::string& raw : patterns) {
    std::string p = lower(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*' && p.size() >= 2) {
      std::string tail = p.substr(1);
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
    if (p == name) return true;
  }
  return false;
}

bool vui_builtin_picker_filter_match(const char* path) { return vui_picker_pattern_match(g_picker.patterns, path); }

bool vui_picker_entry_less(const PickerEntry& a, const PickerEntry& b) {
  if (a.is_dir != b.is_dir) return a.is_dir;
  // A home folder holds dozens of hidden folders; listed first they push
  // the player's own folders off the screen.
  const bool a_hidden = !a.name.empty() && a.name[0] == '.', b_hidden = !b.name.empty() && b.name[0] == '.';
  if (a_hidden != b_hidden) return b_hidden;
  return lower(a.name) < lower(b.name);
}

bool vui_picker_list_folder(const char* folder, int32_t kind, const std::vector<std::string>& patterns,
                            std::vector<PickerEntry>* out) {
  out->clear();
  std::vector<PlatDirEntry> raw;
  if (!plat_list_dir(folder, &raw, nullptr, 0)) return false;
  std::string base(folder);
  if (base.back() != '/') base += '/';
  for (const PlatDirEntry& e : raw) {
    if (kind == 2 && !e.is_dir) continue;
    if (!e.is_dir && !vui_picker_pattern_match(patterns, e.name.c_str())) continue;
    out->push_back({e.name, base + e.name, e.is_dir});
  }
  std::sort(out->begin(), out->end(), vui_picker_entry_less);
  return true;
}

void vui_builtin_picker_list(std::vector<PickerEntry>* out) {
  if (!vui_picker_list_folder(g_picker.folder, g_picker.kind, g_picker.patterns, out) && !g_picker.status[0])
    vui_copy_text(g_picker.status, sizeof g_picker.status, "Unable to open this folder.");
}

void vui_builtin_picker_folder_entered() {
  if (plat_is_directory(g_picker.folder)) g_picker.status[0] = 0;
  else vui_copy_text(g_picker.status, sizeof g_picker.status, "That folder does not exist or cannot be opened.");
}

void vui_builtin_picker_up() {
  std::string parent = parent_of(g_picker.folder);
  if (parent.empty()) return;
  vui_copy_text(g_picker.folder, sizeof g_picker.folder, parent.c_str());
  g_picker.name[0] = g_picker.status[0] = 0;
}

void vui_builtin_picker_home() {
  const char* home = getenv("HOME");
  if (!home) return;
  vui_copy_text(g_picker.folder, sizeof g_picker.folder, home);
  g_picker.name[0] = g_picker.status[0] = 0;
}

void vui_builtin_picker_click(const PickerEntry& entry) {
  if (entry.is_dir) {
    vui_copy_text(g_picker.folder, sizeof g_picker.folder, entry.path.c_str());
    g_picker.name[0] = 0;
  } else {
    vui_copy_text(g_picker.name, sizeof g_picker.name, entry.path.c_str());
  }
  g_picker.status[0] = 0;
}

void vui_builtin_picker_name_edited() { g_picker.confirm_overwrite = 0; }

const char* vui_builtin_picker_main_label() {
  if (g_picker.kind == 2) return "Use this folder";
  if (g_picker.kind == 1) return g_picker.confirm_overwrite ? "Overwrite" : "Save here";
  return "Use selected file";
}

bool vui_builtin_picker_press_main() {
  if (g_picker.kind == 2) {
    if (!plat_is_directory(g_picker.folder)) {
      vui_copy_text(g_picker.status, sizeof g_picker.status, "Open an existing folder first.");
      return false;
    }
    std::string f = g_picker.folder;
    vui_builtin_picker_finish(f.c_str());
    return true;
  }
  if (g_picker.kind == 1) {
    if (!*vui_path_file_name(g_picker.name)) {
      vui_copy_text(g_picker.status, sizeof g_picker.status, "Type a file name to save as.");
      return false;
    }
    std::string target = g_picker.name;
    if (target[0] != '/') {
      std::string folder = g_picker.folder;
      if (!folder.empty() && folder.back() != '/') folder += '/';
      target = folder + target;
    }
    std::string parent = parent_of(target);
    if (parent.empty()) parent = g_picker.folder;
    if (!plat_is_directory(parent.c_str())) {
      vui_copy_text(g_picker.status, sizeof g_picker.status, "That folder does not exist.");
      return false;
    }
    if (!plat_file_exists(target.c_str()) || g_picker.confirm_overwrite) {
      vui_builtin_picker_finish(target.c_str());
      return true;
    }
    g_picker.confirm_overwrite = 1;
    vui_copy_text(g_picker.status, sizeof g_picker.status, "That file already exists. Press Overwrite to replace it.");
    return false;
  }
  if (plat_is_regular_file(g_picker.name) && vui_builtin_picker_filter_match(g_picker.name)) {
    std::string n = g_picker.name;
    vui_builtin_picker_finish(n.c_str());
    return true;
  }
  if (!g_picker.description.empty())
    snprintf(g_picker.status, sizeof g_picker.status, "Select an existing file matching: %s",
             g_picker.description.c_str());
  else
    vui_copy_text(g_picker.status, sizeof g_picker.status, "Select an existing file of the right type.");
  return false;
}

void vui_builtin_picker_cancel() { vui_builtin_picker_finish(nullptr); }
