// Linked only into builds without the launcher library: the start-up reports
// that the launcher cannot open and the run ends with a failure.
#include <cstdio>

#include "window/launcher_gate.h"

int vui_enter_launcher_from_game(GameSettings*, const char*, const GameExtensionHook*, const char**, int,
                                 const FdsBiosSources*, const ModsHook*) {
  fprintf(stderr,
          "the launcher is not part of this build; set KESTRUNE_NO_LAUNCHER=1 or SkipLauncher = 1 in config.ini\n");
  return 2;
}
