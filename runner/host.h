// The program's entry: start-up checks, power-on and the headless loop.
#pragma once
#include <cstdint>
#include <cstdio>

// The interactive road. The runner knows the game window only through this
// table, which the program's entry fills; a table left empty has no window
// road, and an interactive run is then refused.
struct HostWindowRoad {
  void (*parse_option)(const char* word, const char* value);
  int (*prepare)(const char** rom_path, const char* fds_bios, uint16_t* fds_features, const char** bios_path);
  bool (*error_box)(const char* title, const char* text);
  int (*run)(const char* title, long scale);
  void (*set_periodic_screenshot)(const char* pattern, long interval);
  void (*set_rom_path)(const char* path);
  // True when no window could be seen (said on standard error); null: never.
  bool (*display_missing)();
  // After a PLAY whose image did not start: the launcher again with the
  // reason, outputs as prepare's (0 play, 1 quit, 2 failure); -1 when no
  // launcher opened in this start-up. Null: never.
  int (*relaunch)(const char* reason, const char** rom_path, uint16_t* fds_features, const char** bios_path);
};
extern HostWindowRoad host_window_road;

int host_main(int argc, char** argv);
void host_write_wav_header(FILE* f, int rate, uint32_t samples);
void host_write_frame_record(FILE* f, uint32_t frame);
double host_seconds_now();
// A start-up error box on the window road; false when none was shown.
bool host_error_box(const char* title, const char* text);
// One presentation capture: the extension's composed picture when it gives a
// usable one, else the picture at the presented width. Numbered: the frame
// goes into the name. False when nothing was written (said on stderr).
bool host_write_presentation_capture(const char* path, long frame, uint64_t now_ms, bool numbered);
// "%.*s_%05ld%s": the path without its extension, the frame, the extension
// (".png" when there is none).
void host_numbered_name(const char* path, long frame, char* out, size_t size);
