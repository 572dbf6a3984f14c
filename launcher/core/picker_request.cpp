// The one dispatcher every chooser request goes through, and the builders
// of the launcher's own requests.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "launcher/core/picker_core.h"
#include "platform/platform.h"

// Turns a request for a file or folder into one call of the desktop helper, or hands it to the
// built-in browser when the helper is absent or does not give a usable answer. The builders below
// fill a FilePickRequest and pass it to vui_open_file_picker, and the outcome comes back through
// the request's on_done, with a null path when nothing was chosen. The flag here records that a
// request had to fall back although a helper was available; nothing in the dispatcher clears it or
// reads it, so later requests still try the helper first.
static bool g_native_picker_failed = false;

bool vui_native_picker_failed() { return g_native_picker_failed; }

void vui_open_file_picker(MediaModel* m, FilePickRequest request) {
  if (!vui_picker_native_available()) {
    // No desktop helper on this system: every request uses the built-in
    // browser from the start, which is not a failure.
    vui_begin_builtin_picker(m, std::move(request));
    return;
  }
  // Kinds are 0 open, 1 save and 2 folder. Without this check a kind of 3 would reach the final
  // else below and open a folder chooser.
  if (request.kind < 0 || request.kind > 2) {
    g_native_picker_failed = true;
    vui_begin_builtin_picker(m, std::move(request));
    return;
  }
  // These pointers borrow from request.patterns, so the request may be moved only after the helper
  // has returned.
  std::vector<const char*> pats;
  for (const std::string& p : request.patterns) pats.push_back(p.c_str());
  const char* const* list = pats.empty() ? nullptr : pats.data();
  const char* desc = request.description.empty() ? nullptr : request.description.c_str();
  const char* title = request.title.empty() ? nullptr : request.title.c_str();
  char path[PATH_MAX];
  int r;
  // Only the open chooser is given start_path; for a save or a folder it has no effect on the
  // native path.
  if (request.kind == 0)
    r = vui_picker_open_file(title, list, static_cast<int>(pats.size()), desc, path, sizeof path,
                             request.start_path.c_str());
  else if (request.kind == 1) r = vui_picker_save_file(title, list, static_cast<int>(pats.size()), desc, path, sizeof path);
  else r = vui_picker_select_folder(title, path, sizeof path);
  // These three answers end the request. A cancel must not fall through, or the player who
  // dismissed the desktop dialog would at once face the built-in browser.
  if (r == VUI_PICK_CHOSEN || r == VUI_PICK_CANCELLED || r == VUI_PICK_TOO_LONG) {
    if (r == VUI_PICK_TOO_LONG && m) vui_copy_text(m->error_text, sizeof m->error_text, vui_picker_last_message());
    // A path that was too long reaches the callback as null, just like a cancel; only error_text
    // tells them apart. The path lives in this function's stack buffer, so a callback must copy
    // what it keeps.
    if (request.on_done) request.on_done(r == VUI_PICK_CHOSEN ? path : nullptr);
    return;
  }
  g_native_picker_failed = true;
  vui_begin_builtin_picker(m, std::move(request));
}

static void request(MediaModel* m, int kind, const char* title, std::vector<std::string> patterns,
                    const char* description, std::function<void(const char*)> on_done) {
  FilePickRequest r;
  r.kind = kind;
  // A std::string must not be built from a null pointer, hence the empty string, which the
  // dispatcher turns back into null for the helper.
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.description = description ? description : "";
  r.on_done = std::move(on_done);
  vui_open_file_picker(m, std::move(r));
}

void vui_request_open_file(MediaModel* m, const char* title, std::vector<std::string> patterns, const char* description,
                           std::function<void(const char*)> on_done) {
  request(m, 0, title, std::move(patterns), description, std::move(on_done));
}

void vui_request_save_file(MediaModel* m, const char* title, std::vector<std::string> patterns, const char* description,
                           std::function<void(const char*)> on_done) {
  request(m, 1, title, std::move(patterns), description, std::move(on_done));
}

void vui_request_folder(MediaModel* m, const char* title, std::function<void(const char*)> on_done) {
  request(m, 2, title, {}, nullptr, std::move(on_done));
}

// Only builds the request: on_done stays unset, so the caller attaches its own before opening it.
FilePickRequest vui_make_content_pick_request(MediaModel* m, const char* title, const char* const* patterns, int count,
                                              const char* description, bool inline_browser) {
  FilePickRequest r;
  r.kind = 0;
  r.title = title && *title ? title : "Select game file";
  // Null entries are skipped: {"*.bin", nullptr, "*.rom"} with a count of 3 gives two patterns. A
  // null array gives none, whatever the count.
  for (int i = 0; patterns && i < count; i++)
    if (patterns[i]) r.patterns.push_back(patterns[i]);
  r.description = description ? description : "";
  r.inline_browser = inline_browser;
  const char* hint = getenv("VORLAN_DISC_HINT");
  char program[PATH_MAX];
  const char* home = getenv("HOME");
  // The first match wins, and each candidate is tested on disk, so a remembered file that has
  // since been moved falls through to the next one. If none matches, start_path is left as it was.
  if (m && plat_is_regular_file(m->content_path)) r.start_path = m->content_path;
  else if (plat_is_regular_file(hint)) r.start_path = hint;
  // A player with no file yet (a game shipped without its cartridge) most
  // likely put it beside the program, else somewhere in their home.
  else if (vui_program_folder(program, sizeof program) && plat_is_directory(program)) r.start_path = program;
  else if (home && plat_is_directory(home)) r.start_path = home;
  return r;
}

void vui_pick_content_file(MediaModel* m, const char* title, const char* const* patterns, int count,
                           const char* description, bool inline_browser) {
  FilePickRequest r = vui_make_content_pick_request(m, title, patterns, count, description, inline_browser);
  // The lambda holds the bare model pointer, so the model must outlive the request. A null path
  // leaves the current selection alone.
  r.on_done = [m](const char* path) {
    if (path) vui_select_content_file(m, path);
  };
  vui_open_file_picker(m, std::move(r));
}

void vui_pick_media_file(MediaModel* m) {
  const MediaDescriptor* d = m ? m->desc : nullptr;
  char title[160];
  snprintf(title, sizeof title, "Select %s", d && d->media_noun && *d->media_noun ? d->media_noun : "ROM");
  // The descriptor's patterns come before the profile's, and with neither the chooser opens
  // unfiltered. The title's noun comes from the descriptor in all three cases.
  if (d && d->media_patterns && d->media_pattern_count > 0)
    vui_pick_content_file(m, title, d->media_patterns, d->media_pattern_count, d->media_filter_name, false);
  else if (m && m->profile_file_patterns && m->profile_file_pattern_count > 0)
    vui_pick_content_file(m, title, m->profile_file_patterns, m->profile_file_pattern_count,
                          m->profile_file_description, false);
  else
    vui_pick_content_file(m, title, nullptr, 0, nullptr, false);
}

void vui_pick_bios_file(MediaModel* m, const char* title, bool inline_browser) {
  FilePickRequest r;
  r.kind = 0;
  r.title = title && *title ? title : "Select BIOS file";
  const MediaDescriptor* d = m ? m->desc : nullptr;
  if (d && d->bios_patterns && d->bios_pattern_count > 0) {
    for (int i = 0; i < d->bios_pattern_count; i++)
      if (d->bios_patterns[i]) r.patterns.push_back(d->bios_patterns[i]);
    r.description = d->bios_filter_name && *d->bios_filter_name ? d->bios_filter_name : "BIOS image";
  } else {
    // Used only when the descriptor lists no patterns; a list holding nothing but null entries
    // still takes the branch above and ends up with no filter.
    r.patterns = {"*.bin", "*.rom"};
    r.description = "BIOS image (.bin .rom)";
  }
  // Unlike the content request, the remembered path is passed on without a check that it exists,
  // and no other folder is tried.
  if (m && m->bios_path[0]) r.start_path = m->bios_path;
  r.inline_browser = inline_browser;
  r.on_done = [m](const char* path) {
    if (path) vui_choose_bios_file(m, path);
  };
  vui_open_file_picker(m, std::move(r));
}
