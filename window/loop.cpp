#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/apu.h"
#include "console/machine.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "exec/plugin_host.h"
#include "exec/run.h"
#include "platform/display.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "runner/disk_road.h"
#include "runner/png.h"
#include "runner/saves.h"
#include "runner/state.h"
#include "window/diag.h"
#include "window/menu_client.h"
#include "window/pacing.h"
#include "window/present.h"
#include "window/renderer_pick.h"
#include "window/still_present.h"
#include "window/tcp_server.h"
#include "window/window.h"

WinPartHooks win_part_hooks;

namespace {

struct WindowToast {
  char title[64];
  char body[128];
  uint64_t deadline;
};

struct WinState {
  bool running = false;
  bool vsync_toggleable = false, vsync_active = false;
  long frame = 0;
  WindowToast toast{};
  bool status_visible = false;
  char status_title[64] = "", status_body[256] = "";
  char capture_pattern[1024] = "";
  long capture_interval = 0;
  char rom_path[1024] = "";
  int screenshot_next = -1;  // -1: not looked up yet
  // A quit the player asked for (window close, the menu, the automation
  // server), as opposed to the --exit-after limit: its saves are written
  // before the window goes, and while they fail it holds.
  bool quit_asked = false;
  bool quit_held = false;
  bool leave_unsaved = false;  // the player chose to go without the saves
  char hold_body[256] = "";
};
WinState ws;

SDL_AudioDeviceID audio_device = 0;
int audio_rate = 0;
int16_t audio_chunk[4096];
std::vector<uint32_t> capture_pixels;

// How long an X server that took the connection may take to answer it: a
// live one answers in milliseconds even on a loaded machine.
constexpr int kDisplayAnswerMs = 15000;
constexpr int kMenuBack = 1, kMenuUp = 2, kMenuDown = 3, kMenuLeft = 4, kMenuRight = 5, kMenuAccept = 6;

bool video_driver_is_silent() {
  const char* d = getenv("SDL_VIDEODRIVER");
  return d && (!strcmp(d, "dummy") || !strcmp(d, "offscreen"));
}

void start_failure(const char* text) {
  diag_eprintf("%s\n", text);
  diag_log("error title=%s text=%s", "Cannot start game", text);
  if (!win_options.hidden && !video_driver_is_silent())
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Cannot start game", text, nullptr);
}

int fail_window() {
  char text[800];
  snprintf(text, sizeof text, "Could not create the game window or renderer: %s", SDL_GetError());
  start_failure(text);
  win_destroy_texture();
  if (win_renderer) SDL_DestroyRenderer(win_renderer);
  if (win_window) SDL_DestroyWindow(win_window);
  win_renderer = nullptr;
  win_window = nullptr;
  SDL_Quit();
  return 1;
}

// The OpenGL renderer string of the current context, or null when the
// renderer is not an OpenGL one.
const char* current_gl_renderer(const char* backend) {
  if (!backend || strncmp(backend, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return nullptr;
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  return get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
}

SDL_Renderer* make_renderer() {
  const char* override_text = getenv("KESTRUNE_RENDERER");
  SDL_Renderer* r = nullptr;
  SDL_RendererInfo info{};
  // Only a forced software choice skips trying the accelerated renderer.
  if (win_renderer_pick(override_text, "", nullptr) == WIN_RENDERER_ACCELERATED)
    r = SDL_CreateRenderer(win_window, -1, SDL_RENDERER_ACCELERATED);
  const char* backend = r && SDL_GetRendererInfo(r, &info) == 0 ? info.name : nullptr;
  const char* gl = current_gl_renderer(backend);
  const WinRendererKind kind = win_renderer_pick(override_text, backend, gl);
  diag_note("[dud video] renderer %s (accelerated: %s, OpenGL: %s)\n",
            kind == WIN_RENDERER_SOFTWARE ? "software" : "accelerated", backend ? backend : "none", gl ? gl : "none");
  if (kind == WIN_RENDERER_ACCELERATED) return r;
  if (r) SDL_DestroyRenderer(r);
  // The software renderer draws into the window's surface; without this SDL
  // would hand that surface to a GL texture again, the very cost avoided.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  r = SDL_CreateRenderer(win_window, -1, SDL_RENDERER_SOFTWARE);
  // A window that cannot have the software renderer keeps the accelerated one.
  if (!r && backend) r = SDL_CreateRenderer(win_window, -1, SDL_RENDERER_ACCELERATED);
  return r;
}

void set_toast(const char* title, const char* body) {
  snprintf(ws.toast.title, sizeof ws.toast.title, "%s", title);
  snprintf(ws.toast.body, sizeof ws.toast.body, "%s", body);
  ws.toast.deadline = SDL_GetTicks64() + 2500;
}

void print_state_line(const char* title, const char* err) {
  diag_note("[dud state] f=%ld %s%s%s\n", ws.frame, title, err[0] ? ": " : "", err);
}

void take_screenshot() {
  if (ws.screenshot_next < 0) ws.screenshot_next = win_next_screenshot_number(".");
  if (ws.screenshot_next < 0) return;
  char name[64];
  // Never replace a file: skip numbers taken since the folder was looked at.
  do {
    snprintf(name, sizeof name, "dud_shot_%04d.png", ws.screenshot_next++);
  } while (plat_file_exists(name) && ws.screenshot_next < 1000000);
  int w, h;
  const uint32_t* pixels = win_picture(&w, &h);
  char reason[2048];
  if (!plat_output_allowed("the screenshot", name, nullptr, -1, reason, sizeof reason)) {
    fprintf(stderr, "%s\n", reason);
    return;
  }
  if (png_write_to(name, pixels, w, h, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) == PLAT_WRITE_OK)
    printf("saved %s\n", name);
  else
    fprintf(stderr, "cannot write %s: %s\n", name, reason);
}

void periodic_capture(long passes) {
  if (!ws.capture_pattern[0] || ws.capture_interval <= 0 || passes % ws.capture_interval != 0) return;
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(win_renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
  size_t need = size_t(ow) * size_t(oh);
  if (capture_pixels.size() < need) capture_pixels.resize(need);
  SDL_Rect viewport;
  SDL_RenderGetViewport(win_renderer, &viewport);
  SDL_Rect all{0, 0, ow, oh};
  // The read covers the whole output, bars included, whatever the logical size.
  SDL_RenderSetViewport(win_renderer, nullptr);
  int ok = SDL_RenderReadPixels(win_renderer, &all, SDL_PIXELFORMAT_ARGB8888, capture_pixels.data(), ow * 4);
  SDL_RenderSetViewport(win_renderer, &viewport);
  if (ok != 0) return;
  const char* pat = ws.capture_pattern;
  const char* slash = strrchr(pat, '/');
  const char* dot = strrchr(pat, '.');
  if (dot && slash && dot < slash) dot = nullptr;
  int stem = dot ? int(dot - pat) : int(strlen(pat));
  char name[1024];
  snprintf(name, sizeof name, "%.*s_%05ld%s", stem, pat, ws.frame, dot ? dot : ".png");
  char reason[2048];
  if (!plat_output_allowed("--present-out", name, nullptr, -1, reason, sizeof reason)) {
    fprintf(stderr, "%s\n", reason);
    return;
  }
  if (png_write_to(name, capture_pixels.data(), ow, oh, PLAT_WRITE_ANY_TARGET, reason, sizeof reason) != PLAT_WRITE_OK)
    fprintf(stderr, "cannot write %s: %s\n", name, reason);
}

// Library chatter held back while SDL probes its devices goes to the log,
// line by line; with --verbose it is never held and shows as it comes.
bool hold_library_chatter() { return !diag_verbose && plat_stderr_hold_begin(); }

void release_library_chatter(bool held) {
  if (!held) return;
  std::string text;
  plat_stderr_hold_end(&text);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) diag_log("library: %.*s", int(end - at), text.data() + at);
    at = end + 1;
  }
}

// The way out of a quit the player asked for: the saves are written first.
// While they cannot be (a full disk, a saves folder gone), the window stays
// and says why in the menu; the next quit tries again, and the menu offers
// to go without them. True when the window may close.
bool leave_after_quit(bool menu_exists) {
  if (!ws.quit_asked) return true;  // the frame limit: the runner writes the saves and tells a failure
  ws.quit_asked = false;
  auto answer = [](bool saved, bool stays, const char* why) {
    if (win_part_hooks.tcp_answer_quit) win_part_hooks.tcp_answer_quit(saved, stays, why);
  };
  if (ws.leave_unsaved) {
    answer(false, false, "left without the saves");
    return true;
  }
  char why[1400];
  if (save_store_exit(why, sizeof why)) {
    answer(true, false, nullptr);
    return true;
  }
  // Without a menu there is no choice to offer: the runner's exit code
  // tells the failure.
  const bool stays = menu_exists && win_part_hooks.menu_hold_quit;
  answer(false, stays, why);
  if (!stays) return true;
  ws.quit_held = true;
  snprintf(ws.hold_body, sizeof ws.hold_body, "%.150s. Free space and quit again, or choose Quit without saving.",
           why);
  win_part_hooks.menu_hold_quit();
  diag_eprintf("the window stays open: the saves were not written; free space and quit again, or choose Quit "
               "without saving in the menu\n");
  ws.running = true;
  return false;
}

int menu_code_for_key(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER: return kMenuAccept;
    case SDL_SCANCODE_ESCAPE: return win_settings.Bindings.Shortcuts[SHORTCUT_MENU].Key == SDL_SCANCODE_ESCAPE ? 0 : kMenuBack;
    case SDL_SCANCODE_BACKSPACE: return kMenuBack;
    case SDL_SCANCODE_UP: return kMenuUp;
    case SDL_SCANCODE_DOWN: return kMenuDown;
    case SDL_SCANCODE_LEFT: return kMenuLeft;
    case SDL_SCANCODE_RIGHT: return kMenuRight;
    default: return 0;
  }
}

int menu_code_for_button(int button) {
  if (button + 1 == win_settings.Bindings.Shortcuts[SHORTCUT_MENU].Pad) return 0;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return kMenuAccept;
    case SDL_CONTROLLER_BUTTON_B: return kMenuBack;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kMenuUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kMenuDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kMenuLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kMenuRight;
    default: return 0;
  }
}

}  // namespace

bool win_display_missing() {
  // A hidden window, or a driver asked for by name, is what the user wants.
  const char* requested = getenv("SDL_VIDEODRIVER");
  if (win_options.hidden || (requested && requested[0])) return false;
  // The display itself is asked, not SDL: starting the video system here
  // only to close it again before the launcher opens it cost a second start
  // at every run, and under load it could miss a display that was there.
  std::string why;
  if (plat_display_reachable(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"), getenv("XDG_RUNTIME_DIR"),
                             kDisplayAnswerMs, &why))
    return false;
  diag_eprintf("%s\n", plat_no_display_line(why).c_str());
  return true;
}

void win_title_from(const char* text, char* out, size_t size) {
  if (!size) return;
  if (!text) text = "";
  const char* base = text;
  for (const char* p = text; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  snprintf(out, size < 256 ? size : 256, "%s", base);
  char* dot = strrchr(out, '.');
  if (base != text && dot && dot != out) *dot = 0;
}

void win_set_rom_path(const char* path) { snprintf(ws.rom_path, sizeof ws.rom_path, "%s", path ? path : ""); }

const char* win_rom_path() { return ws.rom_path; }

bool win_event_reaches_game(uint32_t type, bool menu_open, bool paused) {
  return type == SDL_CONTROLLERDEVICEREMOVED || (!menu_open && !paused);
}

int win_event_player(const SDL_Event* e) {
  if (!e || e->type != SDL_CONTROLLERAXISMOTION) return -1;
  InputSnapshot snap{};
  int32_t assigned[2] = {-1, -1};
  input_snapshot(&snap);
  input_assign_controllers(&win_settings.Bindings, &snap, assigned);
  int player = -1;
  for (int p = 0; p < 2; p++)  // player 2 is asked last and wins a shared controller
    if (assigned[p] >= 0 && win_controller_instance(assigned[p]) == e->caxis.which) player = p;
  return player;
}

void win_set_periodic_screenshot(const char* pattern, long interval) {
  snprintf(ws.capture_pattern, sizeof ws.capture_pattern, "%s", pattern ? pattern : "");
  ws.capture_interval = interval;
}

long win_frame_counter() { return ws.frame; }
void win_set_frame_counter(long frame) { ws.frame = frame; }
void win_status(bool* visible, const char** title, const char** body) {
  *visible = ws.status_visible;
  *title = ws.status_title;
  *body = ws.status_body;
}
uint64_t win_ticks_ms() { return SDL_GetTicks64(); }
void win_request_quit() {
  ws.running = false;
  ws.quit_asked = true;
}

bool win_quit_held() { return ws.quit_held; }

void win_quit_without_saving() {
  if (!ws.quit_held) return;
  ws.leave_unsaved = true;
  win_request_quit();
}

void win_save_settings() { win_write_settings(&config_hooks); }

int win_next_screenshot_number(const char* folder) {
  std::vector<std::string> names;
  int next = 0;
  if (plat_list_dir(folder, &names)) {
    for (const std::string& n : names) {
      int v = -1, len = 0;
      if (sscanf(n.c_str(), "dud_shot_%d.png%n", &v, &len) == 1 && len == int(n.size()) && v >= next) next = v + 1;
    }
  }
  return next;
}

void win_state_path(char* buf, size_t size) {
  const char* base = ws.rom_path;
  for (const char* p = ws.rom_path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  char stem[512];
  snprintf(stem, sizeof stem, "%.511s", *base ? base : "game");
  char* dot = strrchr(stem, '.');
  if (dot && dot != stem) *dot = 0;
  std::string folder = config_default_path();
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos || slash == 0 ? std::string(".") : folder.substr(0, slash);
  folder += "/saves";
  plat_make_dir(folder.c_str());
  snprintf(buf, size, "%s/%s.%s", folder.c_str(), stem, fds_active() ? "state" : "cycstate");
}

bool win_save_state_hotkey() {
  char path[1024], err[1024] = "";
  win_state_path(path, sizeof path);
  // The automation server's writer: a FIFO or device put at the slot's path
  // is refused at once rather than waited on, and nothing but a regular
  // file is ever replaced; nor is any other input of the run.
  bool ok = plat_output_allowed("the state slot", path, nullptr, -1, err, sizeof err) &&
            state_save_file_to(path, PLAT_WRITE_REGULAR_ONLY, err, sizeof err) == PLAT_WRITE_OK;
  if (ok) err[0] = 0;
  const char* title = ok ? "STATE SAVED" : "STATE NOT SAVED";
  set_toast(title, err);
  print_state_line(title, err);
  return ok;
}

bool win_load_state_hotkey() {
  char path[1024], err[256] = "";
  win_state_path(path, sizeof path);
  bool ok = state_load_file(path, err, sizeof err);
  if (ok) {
    err[0] = 0;
    ws.frame = long(frame_counter);
    hook_after_state_load();
  }
  const char* title = ok ? "STATE LOADED" : "STATE NOT LOADED";
  set_toast(title, err);
  print_state_line(title, err);
  return ok;
}

int win_run(const char* title_text, long scale_override) {
  menu_install_window_hooks();
  hook_present_invalidate = present_invalidate;
  // 1-2
  if (win_options.uncapped && win_options.exit_after < 1) {
    fprintf(stderr, "--uncapped requires a positive --exit-after frame limit\n");
    return 2;
  }
  ws.running = true;
  ws.frame = long(frame_counter);
  tcp_install_hooks();
  // What the run was asked for that cannot be had refuses it before a
  // window opens, as a bad --window-input does: a script that cannot be
  // read, a server that cannot listen.
  if (win_options.virtual_pad && !win_load_virtual_pad_script(win_options.virtual_pad)) return 2;
  if (win_part_hooks.tcp_open && !win_part_hooks.tcp_open(win_options.tcp_port)) return 2;
  char title[256];
  win_title_from(title_text, title, sizeof title);

  // 4-5
  SDL_SetMainReady();
  if (win_options.hidden) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  diag_log("initializing SDL video/controllers/audio");
  bool held = hold_library_chatter();
  const int sdl_init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  release_library_chatter(held);
  if (sdl_init != 0) {
    char text[800];
    snprintf(text, sizeof text, "SDL initialization failed: %.699s", SDL_GetError());
    start_failure(text);
    return 1;
  }
  // A window nobody can see would wait for input forever; a hidden one is
  // what was asked for.
  if (!win_options.hidden && plat_display_missing(SDL_GetCurrentVideoDriver(), getenv("SDL_VIDEODRIVER"))) {
    diag_eprintf("%s\n", plat_no_display_message);
    SDL_Quit();
    return 2;
  }
  // 6
  if (!win_settings_path[0]) config_set_defaults(&win_settings);
  // Any positive scale is kept (and saved); the window's size is capped, not the scale.
  if (scale_override > 0) win_settings.WindowScale = int32_t(scale_override > INT32_MAX ? INT32_MAX : scale_override);

  // 7-8
  int pic_w, pic_h;
  win_picture(&pic_w, &pic_h);
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (win_options.hidden ? SDL_WINDOW_HIDDEN : 0);
  win_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win_window_side(pic_w, win_settings.WindowScale),
                                win_window_side(pic_h, win_settings.WindowScale), flags);
  if (!win_window) return fail_window();
  win_renderer = make_renderer();
  if (!win_renderer) return fail_window();
  ws.vsync_active = ws.vsync_toggleable = false;
  // 9-10
  if (win_settings.VSync) {
    if (SDL_RenderSetVSync(win_renderer, 1) == 0) {
      if (SDL_RenderSetVSync(win_renderer, 0) == 0) {
        ws.vsync_toggleable = true;
      } else {
        SDL_DestroyRenderer(win_renderer);
        win_renderer = make_renderer();
        if (!win_renderer) return fail_window();
      }
    }
  }
  bool wanted = win_settings.VSync && !win_options.uncapped;
  if (wanted != ws.vsync_active && ws.vsync_toggleable && SDL_RenderSetVSync(win_renderer, wanted ? 1 : 0) == 0)
    ws.vsync_active = wanted;
  // 11-13
  if (!win_ensure_texture(pic_w, pic_h)) return fail_window();
  if (win_settings.VSync)
    fprintf(stderr, "vsync %s\n",
            ws.vsync_toggleable ? "available: disabled while fast-forwarding or uncapped"
                                : "unavailable: presenting without synchronization");
  win_apply_video();
  SDL_RendererInfo info{};
  bool have_info = SDL_GetRendererInfo(win_renderer, &info) == 0;
  diag_log("game window ready driver=%s renderer=%s flags=%u texture=%dx%d displays=%d", SDL_GetCurrentVideoDriver(),
           have_info && info.name ? info.name : "unknown", have_info ? info.flags : 0u, pic_w, pic_h,
           SDL_GetNumVideoDisplays());
  // 14
  present_defer_width_changes();
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(win_renderer, &ow, &oh);
  present_set_drawable_size(ow, oh);
  // 15
  bool menu_exists = win_part_hooks.menu_create && win_part_hooks.menu_create(win_window, win_renderer);
  // 16-17
  SDL_AudioSpec want, have;
  SDL_zero(want);
  SDL_zero(have);
  want.freq = hook_audio_rate(48000);
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 1024;
  want.callback = nullptr;
  held = hold_library_chatter();
  audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  release_library_chatter(held);
  audio_rate = 0;
  bool audio_started = false, audio_playing = false;
  if (!audio_device) {
    diag_eprintf("SDL audio: %s (continuing without sound)\n", SDL_GetError());
  } else {
    audio_rate = have.freq;
    audio_started = apu_set_output_rate(have.freq);
    if (audio_started) SDL_PauseAudioDevice(audio_device, 0);
  }
  const char* adrv = SDL_GetCurrentAudioDriver();
  diag_log("audio device=%u driver=%s rate=%d game_controllers=%d", unsigned(audio_device), adrv ? adrv : "none",
           audio_rate, SDL_NumJoysticks());
  // 18
  plat_run_input_add("the virtual pad script", win_options.virtual_pad);
  if (win_options.virtual_pad) win_attach_virtual_pad();
  if (win_part_hooks.tcp_start) win_part_hooks.tcp_start(win_options.tcp_port);
  win_open_controllers();
  // 19
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t period = uint64_t(cpu_frame_seconds() * double(freq));
  const uint64_t catch_up = 6 * period;
  const uint64_t resync = freq / 4;
  uint64_t deadline = SDL_GetPerformanceCounter();
  uint64_t last_present = 0;
  uint64_t last_present_ms = 0;
  long passes = 0;
  bool prev_shortcut[SHORTCUT_COUNT] = {};
  bool menu_was_open = false;
  bool pad_latch = false;
  const long start_frame = ws.frame;
  uint64_t produced = 0, queued = 0;
  const uint64_t start_ticks = SDL_GetPerformanceCounter();
  SDL_SetWindowTitle(win_window, title);

  InputSnapshot snap{};
  MappedInput mapped{};
  while (ws.running || !leave_after_quit(menu_exists)) {
    // 1-3
    win_virtual_pad_play(ws.frame);
    if (win_part_hooks.tcp_poll) win_part_hooks.tcp_poll();
    if (win_part_hooks.tcp_hold_tick) win_part_hooks.tcp_hold_tick();
    const bool menu_open_at_events = menu_exists && win_menu_open();
    // 4
    SDL_Event e;
    bool had_event = false;
    const bool paused_at_events = win_options.pause_unfocused && !win_options.hidden &&
                                  !(SDL_GetWindowFlags(win_window) & SDL_WINDOW_INPUT_FOCUS);
    while (SDL_PollEvent(&e)) {
      had_event = true;
      input_note_event(&e);
      if (win_part_hooks.menu_handle_event) win_part_hooks.menu_handle_event(&e);
      // The game sees what the menu does not hold; a lost controller always.
      if (win_event_reaches_game(e.type, menu_open_at_events, paused_at_events))
        hook_sdl_event(&e, win_event_player(&e));
      switch (e.type) {
        case SDL_QUIT: win_request_quit(); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SDL_GetRendererOutputSize(win_renderer, &ow, &oh);
            win_update_integer_scale();
            present_set_drawable_size(ow, oh);
          }
          break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: win_open_controllers(); break;
        case SDL_KEYDOWN:
          if (menu_open_at_events && win_part_hooks.menu_navigate) {
            int code = menu_code_for_key(e.key.keysym.scancode);
            if (code) win_part_hooks.menu_navigate(code, e.key.repeat);
          }
          break;
        case SDL_CONTROLLERBUTTONDOWN:
          if (menu_open_at_events && win_part_hooks.menu_navigate) {
            int code = menu_code_for_button(e.cbutton.button);
            if (code) win_part_hooks.menu_navigate(code, 0);
          }
          break;
        default: break;
      }
    }
    // 5
    input_snapshot(&snap);
    input_map(&win_settings.Bindings, &snap, &mapped);
    input_presses_taken();
    tcp_apply_action_holds(&mapped);
    // 6-7
    bool fire[SHORTCUT_COUNT];
    for (int s = 0; s < SHORTCUT_COUNT; s++) {
      bool level = mapped.shortcuts[s] != 0;
      fire[s] = (level && !prev_shortcut[s]) || mapped.shortcut_presses[s] != 0;
      prev_shortcut[s] = level;
    }
    bool menu_open = menu_exists && win_menu_open();
    if (fire[SHORTCUT_MENU] && menu_exists && win_part_hooks.menu_toggle) {
      win_part_hooks.menu_toggle();
      diag_note("[dud ui] f=%ld menu %s\n", ws.frame, win_menu_open() ? "open" : "closed");
      menu_open = win_menu_open();
    }
    // The disk key acts even with the menu open.
    if (fire[SHORTCUT_DISK] && fds_active()) fds_disk_press(SDL_GetTicks64(), ws.frame);
    if (fire[SHORTCUT_FULLSCREEN]) {
      win_settings.Fullscreen = win_settings.Fullscreen == 0 ? 1 : 0;
      win_apply_video();
      win_save_settings();
    }
    if (fire[SHORTCUT_SAVE_STATE] && !menu_open) win_save_state_hotkey();
    if (fire[SHORTCUT_LOAD_STATE] && !menu_open) win_load_state_hotkey();
    if (fire[SHORTCUT_SCREENSHOT]) take_screenshot();
    // 8
    menu_open = menu_exists && win_menu_open();
    if (menu_was_open && !menu_open) win_zapper_latch = pad_latch = true;
    // Closing the menu is going back to the game: the held quit is over,
    // and the next quit tries the saves again.
    if (menu_was_open && !menu_open) ws.quit_held = false;
    const bool menu_changed = menu_was_open != menu_open;
    menu_was_open = menu_open;
    // 9
    const bool status_was_visible = ws.status_visible;
    uint64_t now_ms = SDL_GetTicks64();
    FdsSwapStatus disk_status{};
    if (ws.quit_held) {
      ws.status_visible = true;
      snprintf(ws.status_title, sizeof ws.status_title, "SAVE NOT WRITTEN");
      snprintf(ws.status_body, sizeof ws.status_body, "%s", ws.hold_body);
    } else if (fds_active() && fds_swap_status(fds_swap_controller(), now_ms, &disk_status)) {
      char key[64];
      input_binding_label(&win_settings.Bindings.Shortcuts[SHORTCUT_DISK], key, sizeof key);
      ws.status_visible = true;
      fds_swap_status_text(&disk_status, key, ws.status_title, sizeof ws.status_title, ws.status_body,
                           sizeof ws.status_body);
    } else if (now_ms < ws.toast.deadline) {
      ws.status_visible = true;
      snprintf(ws.status_title, sizeof ws.status_title, "%s", ws.toast.title);
      snprintf(ws.status_body, sizeof ws.status_body, "%s", ws.toast.body);
    } else {
      ws.status_visible = false;
    }
    if (win_part_hooks.menu_set_status)
      win_part_hooks.menu_set_status(ws.status_visible ? ws.status_title : nullptr,
                                      ws.status_visible ? ws.status_body : nullptr);
    // 10-11
    bool paused = win_options.pause_unfocused && !win_options.hidden &&
                  !(SDL_GetWindowFlags(win_window) & SDL_WINDOW_INPUT_FOCUS);
    bool fast = false;
    bool fast_load = false;
    const bool game_runs = !menu_open && !paused;
    // A device that is fed nothing still plays silence on its own thread:
    // while the game stands still (menu, unfocused pause) it is stopped.
    if (audio_started && game_runs != audio_playing) {
      SDL_PauseAudioDevice(audio_device, game_runs ? 0 : 1);
      audio_playing = game_runs;
    }
    if (game_runs) {
      uint8_t pads[2] = {mapped.pads[0], mapped.pads[1]};
      uint8_t replay[4];
      bool replay_reset = false;
      if (fds_window_input_frame(ws.frame, replay, sizeof replay, &replay_reset)) {
        pads[0] = replay[0];
        pads[1] = replay[1];
      }
      if (replay_reset) cpu_press_reset();
      if (pad_latch) {
        if (pads[0] || pads[1]) pads[0] = pads[1] = 0;
        else pad_latch = false;
      }
      fds_disk_tick(now_ms, ws.frame);
      hook_note_pad_bytes(mapped.pads, 2);
      hook_filter_pads(pads);
      apu_set_controller(0, pads[0]);
      apu_set_controller(1, pads[1]);
      win_zapper_from_mouse();
      hook_frame_begin();
      run_frame();
      hook_frame_end();
      ws.frame++;
      if (fds_active()) host_disk_frame_end(ws.frame);
      fast_load = fds_active() && fds_fast_load_active();
      fast = mapped.shortcuts[SHORTCUT_FAST_FORWARD] != 0 || fast_load;
    }
    // 12
    int n;
    while ((n = apu_read_samples(audio_chunk, 4096)) > 0) {
      hook_audio_samples(audio_chunk, n);
      produced += uint64_t(n);
      if (audio_device && !menu_open && !paused && !fast && win_settings.AudioEnabled &&
          SDL_GetQueuedAudioSize(audio_device) < uint32_t(2 * (audio_rate / 10))) {
        if (win_settings.Volume < 100)
          for (int i = 0; i < n; i++) audio_chunk[i] = int16_t(int(audio_chunk[i]) * win_settings.Volume / 100);
        if (SDL_QueueAudio(audio_device, audio_chunk, uint32_t(n) * 2) == 0) queued += uint64_t(n);
      }
    }
    // 13
    bool unpaced = fast || win_options.uncapped;
    bool want_vsync = win_settings.VSync && !unpaced;
    if (want_vsync != ws.vsync_active && ws.vsync_toggleable &&
        SDL_RenderSetVSync(win_renderer, want_vsync ? 1 : 0) == 0)
      ws.vsync_active = want_vsync;
    // 14-15
    uint64_t now = SDL_GetPerformanceCounter();
    bool skip = false;
    if (!unpaced && !menu_open && !paused && ws.vsync_active && now >= deadline + period &&
        now - last_present < catch_up)
      skip = true;
    if (unpaced && ws.vsync_active) skip = true;
    // A fast disk load shows at most one picture per frame period.
    if (fast_load && last_present && now - last_present < period) skip = true;
    WinStillPass still{game_runs, unpaced, had_event, menu_changed,
                       tcp_has_client() || win_options.virtual_pad != nullptr, SDL_GetTicks64(), last_present_ms,
                       status_was_visible != ws.status_visible};
    if (!win_still_present_due(still)) skip = true;
    if (!skip) {
      win_present();
      periodic_capture(passes);
      SDL_RenderPresent(win_renderer);
      last_present = SDL_GetPerformanceCounter();
      last_present_ms = SDL_GetTicks64();
      present_apply_pending_width();
    }
    // 16
    passes++;
    if (win_options.exit_after >= 0 && ws.frame >= win_options.exit_after) ws.running = false;
    // 17
    now = SDL_GetPerformanceCounter();
    if (unpaced) {
      deadline = now;
    } else {
      deadline += period;
      if (deadline > now) {
        // A running game sleeps to just short of its deadline and meets it
        // exactly on the counter; a still one (menu, pause) has no frame
        // edge to meet and sleeps past it.
        if (!game_runs) {
          SDL_Delay(uint32_t((deadline - now) * 1000 / freq + 1));
        } else {
          const uint64_t sleep_ns = win_pacing_sleep_ns(now, deadline, freq);
          if (sleep_ns) plat_sleep_ns(sleep_ns);
          while (SDL_GetPerformanceCounter() < deadline) {
          }
        }
      } else if (now - deadline > resync) {
        deadline = now;
      }
    }
  }

  if (win_options.uncapped) {
    double seconds = double(SDL_GetPerformanceCounter() - start_ticks) / double(freq);
    long frames = ws.frame - start_frame;
    printf("window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu "
           "audio_device=%u audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
           ppu_implementation_name(), frames, seconds, seconds > 0 ? double(frames) / seconds : 0.0,
           (unsigned long long)cpu_cycles(), (unsigned long long)exec_stats.native_cycles, audio_device ? 1u : 0u,
           win_settings.AudioEnabled ? 1u : 0u, (unsigned long long)produced, (unsigned long long)queued);
    fflush(stdout);
  }
  diag_log("game loop ended; releasing SDL resources");
  win_save_settings();
  if (win_part_hooks.tcp_close) win_part_hooks.tcp_close();
  if (menu_exists && win_part_hooks.menu_shutdown) win_part_hooks.menu_shutdown();
  if (audio_device) SDL_CloseAudioDevice(audio_device);
  audio_device = 0;
  win_close_controllers();
  win_detach_virtual_pad();
  win_destroy_texture();
  SDL_DestroyRenderer(win_renderer);
  SDL_DestroyWindow(win_window);
  win_renderer = nullptr;
  win_window = nullptr;
  SDL_Quit();
  return 0;
}
