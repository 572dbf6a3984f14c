// File and folder choosers: one request record, one dispatcher, the
// desktop's own dialogs through a helper program (zenity or kdialog), and
// the logic of the built-in browser that the UI draws when no desktop dialog
// can be shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/core/media_state.h"

struct FilePickRequest {
  int32_t kind = 0;  // 0 open an existing file, 1 save to a file, 2 choose a folder
  std::string title;
  std::vector<std::string> patterns;  // "*.bin" ...; empty = no filter
  std::string description;
  std::string start_path;  // file or folder the chooser opens at (empty: its own choice)
  bool inline_browser = false;  // drawn by the asking page (setup wizard), not as a modal
  // Called exactly once per request with the chosen path, or null when
  // cancelled, refused or replaced by a newer request.
  std::function<void(const char*)> on_done;
};

// ---------------------------------------------------------------------------
// Desktop dialogs.

enum PickerHelperKind { VUI_PICKER_HELPER_NONE = 0, VUI_PICKER_HELPER_ZENITY = 1, VUI_PICKER_HELPER_KDIALOG = 2 };

// Results of the desktop dialog functions.
enum {
  VUI_PICK_CHOSEN = 1,
  VUI_PICK_CANCELLED = 0,  // cancelled by the user, or refused by the filter check
  VUI_PICK_NO_BUFFER = -1,
  VUI_PICK_UNAVAILABLE = -2,  // no helper, or it could not show a dialog
  VUI_PICK_TOO_LONG = -3,     // the chosen path does not fit the buffer; refused with a message
};

// Looks for zenity, then kdialog, in the given PATH-style folder list. A
// desktop dialog needs a display, so without one no helper is used.
// Called once at start-up; calling it again replaces the earlier answer.
void vui_picker_init(const char* search_path, bool display_present);
// The same from PATH, DISPLAY and WAYLAND_DISPLAY.
void vui_picker_init_from_environment();
int vui_picker_helper_kind();
bool vui_picker_native_available();
// Set when a request had to fall back to the built-in browser after the
// desktop dialog failed.
bool vui_native_picker_failed();
// Message of the last refused desktop result (too long path, wrong type).
const char* vui_picker_last_message();

// start: a file or folder the dialog opens at; null or empty: the helper's own choice.
int vui_picker_open_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                         size_t out_size, const char* start = nullptr);
int vui_picker_save_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                         size_t out_size);
int vui_picker_select_folder(const char* title, char* out, size_t out_size);
// 1 when the path was rejected (and emptied, after a warning box), 0 when accepted.
int vui_picker_filter_check(const char* title, const char* const* patterns, int count, char* path);
// Extension rule of the desktop open dialog's filter check.
bool vui_picker_desktop_pattern_accepts(const char* pattern, const char* path);
void vui_picker_message_box(const char* title, const char* text);
bool vui_picker_selftest();

// ---------------------------------------------------------------------------
// Dispatcher and request builders.

void vui_open_file_picker(MediaModel* m, FilePickRequest request);
void vui_request_open_file(MediaModel* m, const char* title, std::vector<std::string> patterns, const char* description,
                           std::function<void(const char*)> on_done);
void vui_request_save_file(MediaModel* m, const char* title, std::vector<std::string> patterns, const char* description,
                           std::function<void(const char*)> on_done);
void vui_request_folder(MediaModel* m, const char* title, std::function<void(const char*)> on_done);
FilePickRequest vui_make_content_pick_request(MediaModel* m, const char* title, const char* const* patterns, int count,
                                              const char* description, bool inline_browser);
void vui_pick_content_file(MediaModel* m, const char* title, const char* const* patterns, int count,
                           const char* description, bool inline_browser);
void vui_pick_media_file(MediaModel* m);
void vui_pick_bios_file(MediaModel* m, const char* title, bool inline_browser);

// ---------------------------------------------------------------------------
// Built-in browser (one at a time, process-wide). The UI draws it from this
// state and calls the action functions below; they set `status` with the
// texts to show.

struct BuiltinPickerState {
  uint8_t open;
  uint8_t inline_browser;
  uint8_t focus_name;  // give the name field keyboard focus at the next draw
  int32_t kind;
  char title[96];
  char folder[1024];
  char name[1024];
  char status[256];
  uint8_t confirm_overwrite;
  std::vector<std::string> patterns;
  std::string description;
  std::function<void(const char*)> on_done;
};

struct PickerEntry {
  std::string name;  // shown
  std::string path;  // full path
  bool is_dir;
};

BuiltinPickerState* vui_builtin_picker_state();
// Takes over the request. A request still pending in the browser is first
// completed with no path, so every request's on_done runs exactly once.
void vui_begin_builtin_picker(MediaModel* m, FilePickRequest request);
void vui_builtin_picker_finish(const char* path);
std::string vui_builtin_picker_start_path(const MediaModel* m, const char* requested);
bool vui_builtin_picker_filter_match(const char* path);
bool vui_picker_pattern_match(const std::vector<std::string>& patterns, const char* path);
// Folders before files; within each, hidden entries (a leading '.') after
// the others, then by lower-cased name.
bool vui_picker_entry_less(const PickerEntry& a, const PickerEntry& b);
// Lists a folder for the browser: folders first, files filtered by the
// patterns (none in folder mode), hidden entries included but last. False when the
// folder cannot be opened.
bool vui_picker_list_folder(const char* folder, int32_t kind, const std::vector<std::string>& patterns,
                            std::vector<PickerEntry>* out);
// The current state's listing; sets "Unable to open this folder." when needed.
void vui_builtin_picker_list(std::vector<PickerEntry>* out);

void vui_builtin_picker_folder_entered();  // Enter in the folder field
void vui_builtin_picker_up();
void vui_builtin_picker_home();
void vui_builtin_picker_click(const PickerEntry& entry);
void vui_builtin_picker_name_edited();
const char* vui_builtin_picker_main_label();
// The main button. True when the request finished (close the modal).
bool vui_builtin_picker_press_main();
void vui_builtin_picker_cancel();
