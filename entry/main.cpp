// The program's entry: the one place that knows both roads. The runner takes
// the command line and runs headless on its own; the game window's functions
// are handed to it here, so the runner never depends on the window.
#include "runner/diag.h"
#include "runner/host.h"
#include "platform/udp_probe.h"
#include "window/window.h"

int main(int argc, char** argv) {
  // A netplay launch record named by the program that started this one is
  // taken and hidden before anything else can read the environment.
  plat_env_take_early("VORLAN_NETPLAY_LAUNCH");
  host_window_road = HostWindowRoad{win_parse_option, win_prepare,      win_error_box,      win_run,
                                    win_set_periodic_screenshot, win_set_rom_path, win_display_missing, win_relaunch};
  int code = host_main(argc, argv);
  diag_record_exit(code);
  return code;
}
