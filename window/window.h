// The game window: start-up, the loop, presentation and the small input
// sources around it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/input.h"
#include "window/settings.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

// ---- options and start-up ----
struct WinOptions {
  const char* virtual_pad;  // script path or null
  long exit_after;          // -1: no limit
  char config_path[1024];   // --config, "" when not given
  int tcp_port;
  bool hidden, uncapped, pause_unfocused;
  bool force_launcher;  // --launcher: open the launcher whatever the skip settings say
  bool no_save;         // --no-save: the settings file is read but never written
};
extern WinOptions win_options;
extern GameSettings win_settings;
extern char win_settings_path[1024];

void win_reset_options();
// Writes the settings to the settings path unless --no-save was given or no
// path is set; a failed write prints "cannot write the settings file PATH:
// REASON".
// True when the file was written.
bool win_write_settings(const ConfigFileHooks* hooks);
void win_parse_option(const char* word, const char* value);
// 0 start the game, 1 the player quit in the launcher, 2 failure.
int win_prepare(const char** rom_path, const char* fds_bios, uint16_t* fds_features, const char** bios_path);
bool win_error_box(const char* title, const char* text);
// After a PLAY that did not start the game: the launcher opens again with
// the reason on its game card, and its choice is handed back as win_prepare
// hands it (0 play, 1 quit, 2 failure). -1 when no launcher opened during
// this start-up (skipped or unavailable): the caller tells the reason some
// other way.
int win_relaunch(const char* reason, const char** rom_path, uint16_t* fds_features, const char** bios_path);
// True, after saying so on standard error in one line, when a window could
// not be seen: neither DISPLAY's X server nor WAYLAND_DISPLAY's compositor
// answers (or the X server refuses this user), and no video driver was asked
// for by name; false for a hidden window. Asked before anything is written
// for the run.
bool win_display_missing();
// The launcher gate's decision on its own (environment value may be null).
bool win_launcher_skipped(const char* env_value, int skip_setting);

// ---- the loop ----
int win_run(const char* title, long scale_override);
// A window side: the picture's side times the scale, computed wide and
// capped, so that any saved scale gives a window the system can make.
constexpr int WIN_SIDE_MAX = 16384;
int win_window_side(int picture, int32_t scale);
void win_set_rom_path(const char* path);
const char* win_rom_path();
// The player an SDL event belongs to: for a controller axis event the player
// (0 or 1) whose assigned controller sent it, else -1.
int win_event_player(const union SDL_Event* event);
// Whether the game extension hears a window event: a lost controller always,
// anything else only while the menu is closed and the window not paused.
bool win_event_reaches_game(uint32_t event_type, bool menu_open, bool paused);
void win_set_periodic_screenshot(const char* pattern, long interval);
long win_frame_counter();
uint64_t win_ticks_ms();
// The player's quit: the saves are written before the window closes, and
// while they cannot be it stays open, says why and offers to go without them.
void win_request_quit();
// Whether a quit is held for want of the saves; going without them then.
bool win_quit_held();
void win_quit_without_saving();
void win_save_settings();
bool win_save_state_hotkey();
bool win_load_state_hotkey();
void win_state_path(char* buf, size_t size);
// The next free "dud_shot_%04d.png" in `folder`: one past the highest number
// present, so earlier screenshots are never replaced. -1 when none is left.
int win_next_screenshot_number(const char* folder);
// Window title from the runner's text: file name without folder and extension.
void win_title_from(const char* text, char* out, size_t size);

// Hooks of the window's separable parts, the automation server and the
// in-game menu: win_run fills them in (tcp_install_hooks,
// menu_install_window_hooks) before it opens the window. Null means absent,
// as before win_run or where a test calls the loop's pieces alone, and the
// code goes on without them.
struct WinPartHooks {
  // Listens (false, said, when the port cannot be had); then, once the
  // window exists, tcp_start says that it does.
  bool (*tcp_open)(int port);
  void (*tcp_start)(int port);
  void (*tcp_poll)();
  void (*tcp_hold_tick)();
  void (*tcp_close)();
  // After a quit's saves were tried: saved, whether the window stays, why not.
  void (*tcp_answer_quit)(bool saved, bool stays, const char* why);
  bool (*menu_create)(SDL_Window* window, SDL_Renderer* renderer);
  bool (*menu_is_open)();
  void (*menu_handle_event)(const SDL_Event* event);
  void (*menu_toggle)();
  void (*menu_navigate)(int code, int repeat);
  void (*menu_set_status)(const char* title, const char* body);
  // A quit is held for want of the saves: the menu opens on the choice to
  // go without them.
  void (*menu_hold_quit)();
  void (*menu_render)();
  void (*menu_shutdown)();
};
extern WinPartHooks win_part_hooks;

// ---- presentation ----
extern SDL_Window* win_window;
extern SDL_Renderer* win_renderer;
bool win_ensure_texture(int width, int height);
void win_apply_video();
void win_update_integer_scale();
void win_present();
void win_destroy_texture();
// The picture shown: the widened frame of the presented width.
const uint32_t* win_picture(int* width, int* height);
bool win_menu_open();

// ---- virtual controller, synthetic keys, Zapper ----
struct VirtualPadStep {
  int32_t frame;
  uint32_t buttons;
  int16_t axes[6];
};
bool win_load_virtual_pad_script(const char* path);
bool win_attach_virtual_pad();
void win_detach_virtual_pad();
int win_virtual_pad_step_count();
const VirtualPadStep* win_virtual_pad_steps();
// Applies the steps due at `frame`; prints the progress line when any were.
void win_virtual_pad_play(long frame);
void win_push_key_event(int scancode, bool down);
void win_zapper_from_mouse();
// Window point to picture: presented x/y (-1 outside the picture) and machine
// x/y (-1 outside 0..255 x 0..239). The presented outputs may be null.
void win_window_to_picture(int wx, int wy, int* px, int* py, int* presented_x, int* presented_y);
// The same conversion for a logical position in a picture of the given width.
void win_logical_to_picture(float lx, float ly, int pic_w, int pic_h, int* px, int* py, int* presented_x,
                            int* presented_y);
extern int win_crosshair_x, win_crosshair_y;
extern bool win_zapper_automation;
extern bool win_zapper_latch;

// ---- automation server access ----
// Whether the virtual controller is attached; presses or releases one of its
// buttons (nothing when it is not attached).
bool win_virtual_pad_attached();
void win_virtual_pad_button(int button, bool down);
// The status box as the window shows it this pass (title and body stay valid
// until the next pass).
void win_status(bool* visible, const char** title, const char** body);
// After a state load from outside the loop: the window counts from the
// machine's restored frame.
void win_set_frame_counter(long frame);
