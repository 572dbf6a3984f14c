// The automation commands: each reads its arguments from the request line,
// acts on the window or the machine between two frames, and answers once.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/ring.h"
#include "exec/native.h"
#include "exec/hook_sites.h"
#include "exec/plugin_host.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "fds/fds_hle.h"
#include "fds/fds_saves.h"
#include "platform/beneath.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "runner/png.h"
#include "runner/state.h"
#include "window/present.h"
#include "window/tcp_server.h"
#include "window/window.h"

namespace {

const char* yes(bool v) { return v ? "true" : "false"; }

// The picture the player sees: the extension's own frame when it offers a
// sane one, else the presented-width frame.
const uint32_t* presented_picture(int* w, int* h, bool* from_extension) {
  const GameExtensionHook* ext = hook_game_extension();
  if (ext && ext->frame) {
    int ew = 0, eh = 0;
    const uint32_t* pixels = ext->frame(ext->user, &ew, &eh);
    if (pixels && ew >= 1 && ew <= 8192 && eh >= 1 && eh <= 8192) {
      *w = ew;
      *h = eh;
      *from_extension = true;
      return pixels;
    }
  }
  *from_extension = false;
  return present_get_frame(w, h);
}

bool menu_exists() {
  return win_part_hooks.menu_is_open && win_part_hooks.menu_toggle && win_part_hooks.menu_navigate;
}

// ---- "ui" screenshots wait for the next present ----
struct PendingUiShot {
  int32_t id;
  std::string path;  // as the client wrote it: resolved when the file is written
};
std::deque<PendingUiShot> ui_shots;
std::vector<uint32_t> ui_pixels;

// The reply to a file the server could not write: the command's text and
// the writer's reason after it.
void reply_write_failed(int32_t id, const char* text, const char* reason) {
  char line[512];
  if (reason && reason[0]) snprintf(line, sizeof line, "%s: %s", text, reason);
  else snprintf(line, sizeof line, "%s", text);
  tcp_reply_error(id, line);
}

// Client-named files are written only over a regular file or a free name
// (PLAT_WRITE_REGULAR_ONLY), the writer judging what stands there through
// the one descriptor it looks with. True when the file was written;
// otherwise the error reply has been sent.
bool written_or_told(int32_t id, PlatWriteResult result, const char* failed, const char* reason) {
  if (result == PLAT_WRITE_OK) return true;
  if (result == PLAT_WRITE_NOT_REGULAR) tcp_reply_error(id, TCP_PATH_NOT_FILE);
  else reply_write_failed(id, failed, reason);
  return false;
}

// The reply to a path refused by its text or by what stands on its way.
void reply_refused_path(int32_t id, PlatBeneathResult r, int err, bool reading) {
  if (r == PLAT_BENEATH_OUTSIDE) return tcp_reply_error(id, TCP_PATH_OUTSIDE);
  if (r == PLAT_BENEATH_LINK) return tcp_reply_error(id, TCP_PATH_LINK);
  if (r == PLAT_BENEATH_NOT_FILE) return tcp_reply_error(id, TCP_PATH_NOT_FILE);
  reply_write_failed(id, reading ? "cannot read the file" : "cannot write the file", strerror(err));
}

// A client-named file, resolved now beneath the server's folder: the folder
// that will hold it (writing) or the file itself (reading), opened one name
// at a time with no link followed, and a path that reaches it through that
// descriptor. A file to write must not be one of the run's inputs. False
// when the error reply has been sent.
bool open_client_file(int32_t id, const char* command, const char* path, bool reading, PlatBeneath* target) {
  int err = 0;
  const PlatBeneathResult r = reading ? plat_beneath_for_read(tcp_folder(), path, target, &err)
                                      : plat_beneath_for_write(tcp_folder(), path, target, &err);
  if (r != PLAT_BENEATH_OK) {
    reply_refused_path(id, r, err, reading);
    return false;
  }
  char msg[1024];
  if (!reading && !plat_output_allowed(command, target->path.c_str(), path, -1, msg, sizeof msg)) {
    plat_beneath_close(target);
    tcp_reply_error(id, msg);
    return false;
  }
  // An early answer, before a picture or a state is made: the writer and
  // the reader judge again what they find when they use it.
  const bool plain = !plat_path_exists(target->path.c_str()) || plat_is_regular_file(target->path.c_str());
  if (!plain) {
    plat_beneath_close(target);
    tcp_reply_error(id, TCP_PATH_NOT_FILE);
    return false;
  }
  if (tcp_before_file_use) tcp_before_file_use(path);
  return true;
}

void reply_picture(int32_t id, const char* path, int w, int h) {
  char escaped[2100], fields[2200];
  tcp_json_escape(path, escaped, sizeof escaped);
  snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", escaped, w, h);
  tcp_reply_ok(id, fields);
}

void cmd_ping(int32_t id, const char*) {
  char fields[64];
  snprintf(fields, sizeof fields, "\"frame\":%ld", win_frame_counter());
  tcp_reply_ok(id, fields);
}

void cmd_zapper(int32_t id, const char* line) {
  ZapperState z;
  cpu_get_zapper_state(&z);
  if (z.port == 0) return tcp_reply_error(id, "no Zapper attached");
  int32_t x = z.x, y = z.y;
  bool trigger = z.trigger != 0;
  bool given = tcp_arg_int(line, "x", &x);
  given |= tcp_arg_int(line, "y", &y);
  given |= tcp_arg_bool(line, "trigger", &trigger);
  int32_t wx = 0, wy = 0;
  if (tcp_arg_int(line, "window_x", &wx) && tcp_arg_int(line, "window_y", &wy)) {
    int px = -1, py = -1;
    win_window_to_picture(wx, wy, &px, &py, nullptr, nullptr);
    x = px;
    y = py;
    given = true;
  }
  if (given) {
    win_zapper_automation = true;
    bool on_screen = x >= 0 && x <= 255 && y >= 0 && y <= 239;
    cpu_set_zapper_aim(on_screen ? x : -1, on_screen ? y : -1, trigger ? 1 : 0);
  }
  bool mouse;
  if (tcp_arg_bool(line, "mouse", &mouse)) win_zapper_automation = !mouse;
  cpu_get_zapper_state(&z);
  int w, h;
  bool ext;
  presented_picture(&w, &h, &ext);
  int origin = w <= 256 ? 0 : ext ? (w - 256) / 2 : present_picture_offset(w);
  char fields[512];
  snprintf(fields, sizeof fields,
           "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
           "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
           unsigned(z.port), int(z.x), int(z.y), yes(z.trigger), yes(z.light), yes(!win_zapper_automation),
           yes(win_settings.ZapperMouse != 0), yes(win_settings.ZapperCrosshair != 0), w, origin);
  tcp_reply_ok(id, fields);
}

void cmd_state(int32_t id, const char*) {
  bool visible;
  const char *title, *body;
  win_status(&visible, &title, &body);
  char e_title[160], e_body[560], e_binding[160];
  tcp_json_escape(visible ? title : "", e_title, sizeof e_title);
  tcp_json_escape(visible ? body : "", e_body, sizeof e_body);
  char label[96];
  input_binding_label(&win_settings.Bindings.Shortcuts[SHORTCUT_DISK], label, sizeof label);
  tcp_json_escape(label, e_binding, sizeof e_binding);
  int w, h;
  bool ext;
  presented_picture(&w, &h, &ext);
  bool vsync_active = false;
  SDL_RendererInfo info;
  if (win_renderer && SDL_GetRendererInfo(win_renderer, &info) == 0)
    vsync_active = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  const bool disk = fds_active();
  char e_hle[128], e_save[320];
  tcp_json_escape(disk ? fds_hle_status_text() : "", e_hle, sizeof e_hle);
  const char* save_text = disk ? fds_save_status_text() : "";
  tcp_json_escape(save_text ? save_text : "", e_save, sizeof e_save);
  char fields[2048];
  int n = snprintf(fields, sizeof fields,
                   "\"frame\":%ld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":%s,\"writing\":%s,"
                   "\"toast\":{\"visible\":%s,\"title\":%s,\"body\":%s},\"hle\":%s,\"disk_save\":%s,"
                   "\"disk_binding\":%s,\"picture\":[%d,%d],\"dev_ui\":%s,\"vorlan_ui\":%s,\"native\":%s,"
                   "\"vsync_requested\":%s,\"vsync_active\":%s,\"pads\":[",
                   win_frame_counter(), yes(menu_exists() && win_menu_open()), yes(disk),
                   disk ? int(fds_inserted_side()) : -1, disk ? fds_side_count() : 0u, yes(disk && fds_disk_spinning()),
                   yes(disk && fds_disk_writing()), yes(visible), e_title, e_body, e_hle, e_save, e_binding, w, h,
                   yes(false), yes(true),
                   yes(native_enabled != 0), yes(win_settings.VSync != 0), yes(vsync_active));
  size_t used = n > 0 && size_t(n) < sizeof fields ? size_t(n) : sizeof fields - 1;
  InputSnapshot snap{};
  input_snapshot(&snap);
  for (int c = 0; c < snap.controller_count && c < INPUT_MAX_CONTROLLERS && used < 1984; c++) {
    int m = snprintf(fields + used, sizeof fields - used, "%s{\"guid\":\"%.39s\",\"buttons\":%u}", c ? "," : "",
                     snap.guid[c] ? snap.guid[c] : "", unsigned(snap.buttons[c]));
    if (m > 0) used = used + size_t(m) < sizeof fields ? used + size_t(m) : sizeof fields - 1;
  }
  if (used + 2 <= sizeof fields) {
    fields[used++] = ']';
    fields[used] = 0;
  }
  tcp_reply_ok(id, fields);
}

void cmd_key(int32_t id, const char* line) {
  char name[TCP_NAME_MAX + 1];
  int32_t scancode = 0;
  if (!tcp_arg_string(line, "name", name, sizeof name) || !input_parse_key(name, &scancode) || scancode <= 0 ||
      scancode >= INPUT_KEY_COUNT)
    return tcp_reply_error(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
  if (input_held_keys[scancode] == 0) win_push_key_event(scancode, true);
  input_held_keys[scancode] = tcp_arg_frames(line);
  tcp_reply_ok(id, nullptr);
}

void cmd_pad(int32_t id, const char* line) {
  char names[128];
  if (!tcp_arg_string(line, "buttons", names, sizeof names))
    return tcp_reply_error(id, "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")");
  int32_t code = 0;
  if (!input_parse_pad(names, &code) || !((code >= 1 && code <= 99) || code >= 1000))
    return tcp_reply_error(id, "pad: unknown button names");
  if (!win_virtual_pad_attached()) {
    if (!win_attach_virtual_pad()) return tcp_reply_error(id, "pad: no virtual controller");
    SDL_PumpEvents();
    win_open_controllers();
  }
  uint32_t mask = code < 100 ? 1u << (code - 1) : uint32_t(code - 1000);
  int32_t frames = tcp_arg_frames(line);
  for (int b = 0; b < INPUT_BUTTON_COUNT; b++) {
    if (!((mask >> b) & 1)) continue;
    tcp_holds.buttons[b] = frames;
    win_virtual_pad_button(b, true);
  }
  tcp_reply_ok(id, nullptr);
}

void cmd_action(int32_t id, const char* line) {
  char name[32];
  if (!tcp_arg_string(line, "name", name, sizeof name)) return tcp_reply_error(id, "action: name");
  int32_t frames = tcp_arg_frames(line);
  for (int s = 0; s < SHORTCUT_COUNT; s++) {
    if (!strcmp(name, input_shortcut_name(s))) {
      tcp_holds.actions[16 + s] = frames;
      return tcp_reply_ok(id, nullptr);
    }
  }
  int32_t player = 1;
  tcp_arg_int(line, "player", &player);
  for (int b = 0; b < 8; b++) {
    if (strcmp(name, input_button_name(b)) != 0 || (player != 1 && player != 2)) continue;
    tcp_holds.actions[(player - 1) * 8 + b] = frames;
    return tcp_reply_ok(id, nullptr);
  }
  tcp_reply_error(id, "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button (a ... right)");
}

void cmd_disk(int32_t id, const char* line) {
  if (!fds_active()) return tcp_reply_error(id, "disk: not a disk program");
  char what[16] = "press";
  tcp_arg_string(line, "do", what, sizeof what);
  int32_t side = -1;
  tcp_arg_int(line, "side", &side);
  const long frame = win_frame_counter();
  const uint64_t now = SDL_GetTicks64();
  bool done;
  if (!strcmp(what, "press"))
    done = fds_disk_press(now, frame) != FDS_ACTION_NONE;
  else if (!strcmp(what, "choose"))
    done = side >= 0 && fds_disk_choose(now, frame, side) != FDS_ACTION_NONE;
  else if (!strcmp(what, "eject"))
    done = fds_disk_eject(frame);
  else if (!strcmp(what, "insert"))
    done = side >= 0 && fds_disk_insert(frame, side);
  else
    return tcp_reply_error(id, "disk: do is press, choose, eject or insert");
  if (!done) return tcp_reply_error(id, "disk: refused (see the drive state)");
  tcp_reply_ok(id, nullptr);
}

void cmd_menu(int32_t id, const char* line) {
  if (!menu_exists()) return tcp_reply_error(id, "menu: this window has no runtime menu");
  bool open;
  if (tcp_arg_bool(line, "open", &open) && open != win_menu_open()) win_part_hooks.menu_toggle();
  char nav[16];
  if (tcp_arg_string(line, "nav", nav, sizeof nav)) {
    static const char* const words[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
    int code = -1;
    for (int i = 0; i < 7; i++)
      if (!strcmp(nav, words[i])) code = i;
    if (code < 0) return tcp_reply_error(id, "menu: nav is toggle, back, up, down, left, right or accept");
    win_part_hooks.menu_navigate(code, 0);
  }
  tcp_reply_ok(id, win_menu_open() ? "\"open\":true" : "\"open\":false");
}

void cmd_hle(int32_t id, const char* line) {
  char axis[32], value[16];
  if (!tcp_arg_string(line, "axis", axis, sizeof axis) || !tcp_arg_string(line, "value", value, sizeof value))
    return tcp_reply_error(id, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
  int index = -1;
  for (const FdsHleAxis& a : fds_hle_axes)
    if (!strcmp(axis, a.key)) index = a.axis;
  if (index < 0) return tcp_reply_error(id, "hle: unknown axis");
  const int8_t v = !strcmp(value, "on") ? 1 : !strcmp(value, "off") ? 0 : -1;
  (index == 0 ? win_settings.FdsAutoSwap : win_settings.FdsFastLoad) = v;
  fds_hle_set_setting(index, uint8_t(v));
  // Not kept when no settings file is written (--no-save) or the write failed.
  const bool saved = (!win_settings_path[0] && !win_options.no_save) || win_write_settings(nullptr);
  char e_hle[128], fields[192];
  tcp_json_escape(fds_hle_status_text(), e_hle, sizeof e_hle);
  // The axis changed either way; a client learns that it was not kept.
  snprintf(fields, sizeof fields, "\"hle\":%s%s", e_hle, saved ? "" : ",\"saved\":false");
  tcp_reply_ok(id, fields);
}

void cmd_screenshot(int32_t id, const char* line) {
  char layer[16] = "picture", path[1024];
  tcp_arg_string(line, "layer", layer, sizeof layer);
  if (!tcp_arg_string(line, "path", path, sizeof path) || !path[0]) return tcp_reply_error(id, "screenshot: path");
  if (!strcmp(layer, "picture")) {
    int w, h;
    bool ext;
    const uint32_t* pixels = presented_picture(&w, &h, &ext);
    PlatBeneath target;
    if (!open_client_file(id, "screenshot", path, false, &target)) return;
    char reason[256];
    const PlatWriteResult r =
        png_write_to(target.path.c_str(), pixels, w, h, PLAT_WRITE_REGULAR_ONLY, reason, sizeof reason);
    plat_beneath_close(&target);
    if (!written_or_told(id, r, "cannot write the file", reason)) return;
    return reply_picture(id, path, w, h);
  }
  if (!strcmp(layer, "ui")) {
    // What the text alone refuses is told now; the path is resolved when
    // the file is written, at the next present.
    const PlatBeneathResult r = plat_beneath_check_text(path);
    if (r != PLAT_BENEATH_OK) return reply_refused_path(id, r, 0, false);
    if (ui_shots.size() >= size_t(TCP_UI_SHOTS_MAX)) {
      char text[128];
      snprintf(text, sizeof text, "screenshot: %d ui screenshots already wait for the next frame", TCP_UI_SHOTS_MAX);
      return tcp_reply_error(id, text);
    }
    ui_shots.push_back(PendingUiShot{id, path});
    return;
  }
  tcp_reply_error(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
}

void cmd_read_ram(int32_t id, const char* line) {
  int32_t addr = 0, len = 1;
  tcp_arg_int(line, "addr", &addr);
  tcp_arg_int(line, "len", &len);
  if (len < 1 || len > 4096 || addr < 0 || int64_t(addr) + len > 0x10000)
    return tcp_reply_error(id, "read_ram: addr, len (<= 4096)");
  static char fields[16 + 2 * 4096];
  static const char digits[] = "0123456789ABCDEF";
  size_t n = size_t(snprintf(fields, sizeof fields, "\"hex\":\""));
  for (int32_t i = 0; i < len; i++) {
    uint8_t v = 0;
    if (!cpu_peek(uint16_t(addr + i), &v)) v = 0;
    fields[n++] = digits[v >> 4];
    fields[n++] = digits[v & 15];
  }
  fields[n++] = '"';
  fields[n] = 0;
  tcp_reply_ok(id, fields);
}

void cmd_ring_dump(int32_t id, const char* line) {
  char path[1024];
  if (!tcp_arg_string(line, "path", path, sizeof path) || !path[0])
    return tcp_reply_error(id, "ring_dump: path [first, last]");
  int32_t first = 0, last = -1;
  tcp_arg_int(line, "first", &first);
  tcp_arg_int(line, "last", &last);
  if (last < 0) last = -1;
  // Made whole in memory first: an existing file is replaced only by the
  // complete dump, never truncated beforehand.
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  if (!f) return reply_write_failed(id, "cannot write the file", strerror(errno));
  ring_dump(f, uint32_t(first < 0 ? 0 : first), uint32_t(last));
  if (fclose(f) != 0) {
    free(text);
    return reply_write_failed(id, "cannot write the file", strerror(ENOMEM));
  }
  PlatBeneath target;
  if (!open_client_file(id, "ring_dump", path, false, &target)) return free(text);
  char reason[256];
  const PlatWriteResult r =
      plat_write_file_to(target.path.c_str(), text, length, PLAT_WRITE_REGULAR_ONLY, reason, sizeof reason);
  plat_beneath_close(&target);
  free(text);
  if (!written_or_told(id, r, "cannot write the file", reason)) return;
  tcp_reply_ok(id, nullptr);
}

void state_file(int32_t id, const char* line, bool save) {
  char path[1024];
  if (!tcp_arg_string(line, "path", path, sizeof path) || !path[0])
    return tcp_reply_error(id, save ? "save_state: path" : "load_state: path");
  PlatBeneath target;
  if (!open_client_file(id, "save_state", path, !save, &target)) return;
  char err[256] = "";
  bool done;
  if (save) {
    const PlatWriteResult r = state_save_file_to(target.path.c_str(), PLAT_WRITE_REGULAR_ONLY, err, sizeof err);
    plat_beneath_close(&target);
    if (r == PLAT_WRITE_NOT_REGULAR) return tcp_reply_error(id, TCP_PATH_NOT_FILE);
    done = r == PLAT_WRITE_OK;
  } else {
    done = state_load_file(target.path.c_str(), err, sizeof err);
    plat_beneath_close(&target);
  }
  const char* failed = save ? "cannot write the save state file" : "cannot read the save state file";
  if (!done) return tcp_reply_error(id, err[0] ? err : failed);
  if (!save) {
    win_set_frame_counter(long(frame_counter));
    present_invalidate();
    hook_after_state_load();
  }
  char fields[64];
  snprintf(fields, sizeof fields, "\"frame\":%ld", win_frame_counter());
  tcp_reply_ok(id, fields);
}

void cmd_save_state(int32_t id, const char* line) { state_file(id, line, true); }
void cmd_load_state(int32_t id, const char* line) { state_file(id, line, false); }

void cmd_video(int32_t id, const char* line) {
  char text[16];
  if (tcp_arg_string(line, "mode", text, sizeof text)) {
    int mode = 0;
    if (!present_parse_mode_name(text, &mode)) return tcp_reply_error(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
    present_set_mode(mode);
  }
  static const char* const names[] = {"stock", "16:9", "21:9", "32:9", "fit"};
  int mode = present_get_mode();
  int dw = 0, dh = 0;
  if (win_renderer) SDL_GetRendererOutputSize(win_renderer, &dw, &dh);
  char fields[256];
  snprintf(fields, sizeof fields,
           "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
           mode >= 0 && mode <= 4 ? names[mode] : "?", present_get_width(), present_centre_offset(), dw, dh,
           yes(present_has_compositor()));
  tcp_reply_ok(id, fields);
}

void cmd_window_size(int32_t id, const char* line) {
  int32_t w = 0, h = 0;
  if (!tcp_arg_int(line, "w", &w) || !tcp_arg_int(line, "h", &h) || w < 64 || w > 8192 || h < 60 || h > 8192)
    return tcp_reply_error(id, "window_size: w, h");
  if (win_window) SDL_SetWindowSize(win_window, w, h);
  tcp_reply_ok(id, nullptr);
}

// Hook sites and isolated calls are switched off in this build, so their
// books are empty; the site count still comes from the generated tables.
void cmd_mod_stats(int32_t id, const char*) {
  uint64_t present_stats[3];
  present_get_stats(present_stats);
  HookStats hooks;
  hook_site_stats(-1, &hooks);
  IsolatedCallStats calls;
  hook_isolated_call_stats(&calls);
  char fields[512];
  snprintf(fields, sizeof fields,
           "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,\"scopes\":%llu,"
           "\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,\"pillarboxed\":%llu,"
           "\"native\":%llu",
           unsigned(hook_site_count), yes(hook_armed != 0), (unsigned long long)hooks.fired,
           (unsigned long long)hooks.handled, (unsigned long long)hooks.mismatched, (unsigned long long)calls.scopes,
           (unsigned long long)calls.calls, (unsigned long long)calls.call_cycles, (unsigned long long)calls.call_failures,
           (unsigned long long)present_stats[0], (unsigned long long)present_stats[1],
           (unsigned long long)present_stats[2]);
  tcp_reply_ok(id, fields);
}

// Requests are served between frames: the next frame starts with the reset.
void cmd_reset(int32_t id, const char*) {
  cpu_press_reset();
  char fields[64];
  snprintf(fields, sizeof fields, "\"frame\":%ld,\"ppu\":%s", win_frame_counter(), yes(cpu_reset_reaches_ppu()));
  tcp_reply_ok(id, fields);
}

// A quit is answered once the window knows whether it leaves: its saves are
// written first, and while they fail it stays open.
struct PendingQuit {
  bool pending;
  int32_t id;
};
PendingQuit quit_reply{};

void cmd_quit(int32_t id, const char*) {
  quit_reply = PendingQuit{true, id};
  win_request_quit();
}

}  // namespace

void tcp_register_builtin_commands() {
  tcp_register_command("ping", "liveness; the frame counter", cmd_ping);
  tcp_register_command("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", cmd_zapper);
  tcp_register_command("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cmd_state);
  tcp_register_command("key", "hold an SDL key through the bindings: name, frames", cmd_key);
  tcp_register_command("pad", "hold virtual game controller buttons: buttons (a+start), frames", cmd_pad);
  tcp_register_command("action", "hold an action: name (a..right, disk, menu, ...), player, frames", cmd_action);
  tcp_register_command("disk", "the drive: do press|choose|eject|insert, side", cmd_disk);
  tcp_register_command("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cmd_menu);
  tcp_register_command("hle", "an HLE axis as the menu sets it: axis, value on|off|default", cmd_hle);
  tcp_register_command("screenshot", "layer picture (the game) | ui (what the window presents), path", cmd_screenshot);
  tcp_register_command("read_ram", "CPU address space bytes: addr, len", cmd_read_ram);
  tcp_register_command("ring_dump", "the always-on event ring to a file: path, first, last", cmd_ring_dump);
  tcp_register_command("save_state", "write a save state (dud_state): path", cmd_save_state);
  tcp_register_command("load_state", "load a save state: path", cmd_load_state);
  tcp_register_command("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cmd_video);
  tcp_register_command("window_size", "resize the window (Fit follows its drawable): w, h", cmd_window_size);
  tcp_register_command("mod_stats", "hook sites, isolated calls, compositor counts", cmd_mod_stats);
  tcp_register_command("reset", "press the console's reset button before the next frame; ppu: whether it reaches the PPU",
                       cmd_reset);
  tcp_register_command("quit", "close the window (the disk save is written first)", cmd_quit);
}

void (*tcp_before_file_use)(const char* path) = nullptr;

void tcp_forget_pending_screenshot() { ui_shots.clear(); }

void tcp_answer_quit(bool saved, bool stays, const char* why) {
  if (!quit_reply.pending) return;
  quit_reply.pending = false;
  if (saved) return tcp_reply_ok(quit_reply.id, nullptr);
  char text[1600];
  snprintf(text, sizeof text, "%s%s", why && *why ? why : "the saves were not written",
           stays ? "; the window stays open" : "");
  tcp_reply_error(quit_reply.id, text);
}

namespace {

// The whole output of the renderer, bars included, whatever the logical
// size says; false with SDL's error.
bool read_presented(int* ow, int* oh) {
  if (!win_renderer || SDL_GetRendererOutputSize(win_renderer, ow, oh) != 0 || *ow <= 0 || *oh <= 0) return false;
  ui_pixels.resize(size_t(*ow) * size_t(*oh));
  SDL_Rect viewport;
  SDL_RenderGetViewport(win_renderer, &viewport);
  SDL_Rect all{0, 0, *ow, *oh};
  SDL_RenderSetViewport(win_renderer, nullptr);
  const int read = SDL_RenderReadPixels(win_renderer, &all, SDL_PIXELFORMAT_ARGB8888, ui_pixels.data(), *ow * 4);
  SDL_RenderSetViewport(win_renderer, &viewport);
  return read == 0;
}

}  // namespace

void tcp_after_present() {
  if (ui_shots.empty()) return;
  // Every waiting request is answered from this one present, in order.
  std::deque<PendingUiShot> shots;
  shots.swap(ui_shots);
  int ow = 0, oh = 0;
  if (!read_presented(&ow, &oh)) {
    const std::string error = SDL_GetError();
    for (const PendingUiShot& shot : shots) tcp_reply_error(shot.id, error.c_str());
    return;
  }
  for (const PendingUiShot& shot : shots) {
    // Resolved only now: whatever became of the path since the request is
    // what the resolution finds.
    PlatBeneath target;
    if (!open_client_file(shot.id, "screenshot", shot.path.c_str(), false, &target)) continue;
    char reason[256];
    const PlatWriteResult r =
        png_write_to(target.path.c_str(), ui_pixels.data(), ow, oh, PLAT_WRITE_REGULAR_ONLY, reason, sizeof reason);
    plat_beneath_close(&target);
    if (written_or_told(shot.id, r, "cannot write the file", reason)) reply_picture(shot.id, shot.path.c_str(), ow, oh);
  }
}
