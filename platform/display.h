// Whether a window could be seen at all. SDL falls back on its own to video
// drivers that draw into memory ("offscreen", "dummy") when no display
// server answers; a window opened there is never shown, so a program that
// waits for clicks in it would wait forever.
#pragma once
#include <string>

// True when SDL settled on a driver that shows nothing although nobody asked
// for one: `current_driver` is SDL_GetCurrentVideoDriver(), `requested` the
// SDL_VIDEODRIVER environment value (null or empty when unset).
bool plat_display_missing(const char* current_driver, const char* requested);

// The one line a program prints before it gives up for want of a display.
extern const char* const plat_no_display_message;

// Asked before anything is written for a windowed run: true when the X
// server that `x11` (DISPLAY) names answers and lets this user in, or the
// compositor that `wayland` (WAYLAND_DISPLAY, under `runtime_dir` when it is
// not a path) takes a connection. Nothing the X library says while it is
// asked reaches standard error. An X server that takes the connection but
// does not answer is given `wait_ms`. False with the reason, one clause per
// display named (e.g. "DISPLAY=:97: no X server answers"), in *why. Where
// the X library cannot be loaded the X display counts as answering: the
// window's own start judges it then.
bool plat_display_reachable(const char* x11, const char* wayland, const char* runtime_dir, int wait_ms,
                            std::string* why);

// plat_no_display_message with `why` in place of its general reason.
std::string plat_no_display_line(const std::string& why);
