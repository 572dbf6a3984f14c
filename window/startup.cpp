#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/cart.h"
#include "exec/native.h"
#include "exec/plugin_host.h"
#include "platform/platform.h"
#include "platform/run_inputs.h"
#include "window/diag.h"
#include "window/launcher_gate.h"
#include "window/window.h"

WinOptions win_options;
GameSettings win_settings;
char win_settings_path[1024];
WinLauncherEntry win_launcher_entry = vui_enter_launcher_from_game;

namespace {

FdsBiosSources bios_sources;
// The launcher opened during this run's start-up, so it may open again to
// say why the game did not start.
bool launcher_shown = false;
char launcher_notice[600];
int settings_input = -1;  // the settings file among the run's inputs

bool disk_program(const char* rom_path) {
  return native_bios_crc != 0 || (rom_path && cart_is_disk_image_file(rom_path));
}

void save_or_report() { win_write_settings(&config_hooks); }

// A failed mod load or plugin start: the text, the diagnostics line and
// the "Mods" box.
void report_mods_failure(const char* error) {
  diag_eprintf("%s\n", error);
  win_error_box("Mods", error);
}

// The launcher's outcome: the settings it changed are written, and a result
// the start-up cannot use is a failure.
int run_launcher(const char** rom_path, bool disk) {
  int r = win_launcher_entry(&win_settings, win_settings_path, hook_game_extension(), rom_path, disk ? 1 : 0,
                             &bios_sources, nullptr);
  launcher_shown = true;
  diag_log("launcher handoff result=%d", r);
  config_refuse_line_breaks(&win_settings, stderr);
  save_or_report();
  return r == 0 || r == 1 ? r : 2;
}

// What the disk system takes from the settings the launcher may have changed.
void settings_for_disk(uint16_t* fds_features, const char** bios_path) {
  if (fds_features)
    *fds_features = uint16_t(uint8_t(win_settings.FdsAutoSwap) | uint16_t(uint8_t(win_settings.FdsFastLoad)) << 8);
  if (bios_path) *bios_path = win_settings.FdsBios[0] ? win_settings.FdsBios : nullptr;
}

}  // namespace

bool win_write_settings(const ConfigFileHooks* hooks) {
  if (!win_settings_path[0] || win_options.no_save) return false;
  // The settings file may rewrite itself, never another input of the run.
  char refusal[2048];
  if (!plat_output_allowed("the settings file", win_settings_path, nullptr, settings_input, refusal, sizeof refusal)) {
    fprintf(stderr, "%s\n", refusal);
    return false;
  }
  char reason[640];
  if (config_write(&win_settings, win_settings_path, hooks, stderr, reason, sizeof reason)) return true;
  fprintf(stderr, "cannot write the settings file %s: %s\n", win_settings_path, reason);
  return false;
}

void win_reset_options() {
  memset(&win_options, 0, sizeof win_options);
  win_options.exit_after = -1;
  win_settings_path[0] = 0;
}

namespace {
struct OptionsInit {
  OptionsInit() { win_reset_options(); }
} options_init;
}  // namespace

void win_parse_option(const char* word, const char* value) {
  if (!word) return;
  if (!value) value = "";
  if (!strcmp(word, "--virtual-pad")) win_options.virtual_pad = value;
  else if (!strcmp(word, "--exit-after")) win_options.exit_after = atol(value);
  else if (!strcmp(word, "--config")) snprintf(win_options.config_path, sizeof win_options.config_path, "%s", value);
  else if (!strcmp(word, "--tcp")) win_options.tcp_port = atoi(value) > 0 ? atoi(value) : 0;
  else if (!strcmp(word, "--hidden")) win_options.hidden = true;
  else if (!strcmp(word, "--uncapped")) win_options.uncapped = true;
  else if (!strcmp(word, "--pause-unfocused")) win_options.pause_unfocused = true;
  else if (!strcmp(word, "--launcher")) win_options.force_launcher = true;
  else if (!strcmp(word, "--no-save")) win_options.no_save = true;
}

bool win_launcher_skipped(const char* env_value, int skip_setting) {
  return (env_value && env_value[0] && env_value[0] != '0') || skip_setting != 0;
}

bool win_error_box(const char* title, const char* text) {
  diag_log("error title=%s text=%s", title, text);
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (win_options.hidden || (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen")))) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

int win_prepare(const char** rom_path, const char* fds_bios, uint16_t* fds_features, const char** bios_path) {
  const GameExtensionHook* extension = hook_game_extension();
  if (win_options.config_path[0])
    snprintf(win_settings_path, sizeof win_settings_path, "%s", win_options.config_path);
  else
    snprintf(win_settings_path, sizeof win_settings_path, "%s", config_default_path());
  settings_input = plat_run_input_add("the settings file", win_settings_path);

  config_set_defaults(&win_settings);
  bool config_opened = config_read(&win_settings, win_settings_path, stderr, &config_hooks);

  // The two Zapper keys may still live in the launcher's keybinds.ini.
  std::string keybinds = config_default_path();
  keybinds.replace(keybinds.size() - strlen("config.ini"), std::string::npos, "keybinds.ini");
  static GameSettings other;
  config_set_defaults(&other);
  if (config_read(&other, keybinds.c_str(), nullptr, nullptr)) {
    if (!(win_settings.ZapperKeysSeen & 1) && (other.ZapperKeysSeen & 1)) win_settings.ZapperMouse = other.ZapperMouse;
    if (!(win_settings.ZapperKeysSeen & 2) && (other.ZapperKeysSeen & 2))
      win_settings.ZapperCrosshair = other.ZapperCrosshair;
  }

  // Only a file that does not exist is created: one that exists but cannot
  // be opened keeps whatever the player has in it.
  if (!config_opened && win_settings_path[0]) {
    // Asked without opening the file: a FIFO there must not hold the start.
    bool exists = plat_check_read(win_settings_path, CONFIG_FILE_SIZE_MAX, nullptr, 0) != PLAT_READ_MISSING;
    if (exists)
      fprintf(stderr, "cannot read the settings file %s; using the defaults and leaving the file as it is\n",
              win_settings_path);
    else
      save_or_report();
  }

  bool disk = disk_program(*rom_path);
  // The mods folder lies beside the program, whatever --config names.
  const std::string mods_folder = plat_executable_dir() + "/mods";
  char mods_error[600];
  // No folder there: nothing to load, and nothing to say about it unless
  // the player asked to hear everything.
  const char* mods = diag_verbose || plat_is_directory(mods_folder.c_str()) ? mods_folder.c_str() : nullptr;
  if (!hook_load_mods(mods, mods_error, sizeof mods_error)) {
    report_mods_failure(mods_error);
    return 2;
  }
  bool skipped = win_launcher_skipped(getenv("KESTRUNE_NO_LAUNCHER"), win_settings.SkipLauncher);
  if (win_options.force_launcher) {
    skipped = false;
    win_options.force_launcher = false;
  }
  launcher_shown = false;
  launcher_notice[0] = 0;
  if (!skipped) {
    bios_sources = FdsBiosSources{fds_bios, nullptr, nullptr, native_bios_crc};
    int r = run_launcher(rom_path, disk);
    if (r != 0) return r;
  }
  if (!hook_start_plugins(*rom_path, mods_error, sizeof mods_error)) {
    report_mods_failure(mods_error);
    return 2;
  }

  SDL_version v;
  SDL_GetVersion(&v);
  diag_log("settings scale=%d fullscreen=%d integer=%d linear=%d audio=%d volume=%d skip_launcher=%d view=%d "
           "SDL=%u.%u.%u platform=%s",
           win_settings.WindowScale, win_settings.Fullscreen, win_settings.IntegerScale, win_settings.LinearFilter,
           win_settings.AudioEnabled, win_settings.Volume, win_settings.SkipLauncher, win_settings.ViewMode, v.major,
           v.minor, v.patch, SDL_GetPlatform());

  if (extension && extension->set_view_mode && win_settings.ViewMode != 0)
    extension->set_view_mode(extension->user, win_settings.ViewMode);
  settings_for_disk(fds_features, bios_path);
  return 0;
}

int win_relaunch(const char* reason, const char** rom_path, uint16_t* fds_features, const char** bios_path) {
  if (!launcher_shown) return -1;
  snprintf(launcher_notice, sizeof launcher_notice, "%s", reason ? reason : "");
  int r = run_launcher(rom_path, disk_program(*rom_path));
  launcher_notice[0] = 0;
  if (r != 0) return r;
  settings_for_disk(fds_features, bios_path);
  return 0;
}

const char* win_launcher_notice() { return launcher_notice; }
