// Whether the game window presents in a pass where the game does not run
// (menu open, or paused while unfocused). Emulation then stands still, and
// redrawing an unchanged picture sixty times a second only burns a core: the
// window presents when something may have changed, and otherwise on a slow
// heartbeat.
#pragma once
#include <cstdint>

// A safety net only: every known change (events, menu, status box) presents
// at once, so the heartbeat can be slow.
constexpr uint64_t WIN_STILL_HEARTBEAT_MS = 2000;

struct WinStillPass {
  bool game_ran;        // a frame was emulated in this pass
  bool unpaced;         // fast-forward or --uncapped
  bool had_event;       // SDL delivered an event in this pass
  bool menu_changed;    // the menu opened or closed
  bool driven;          // an automation client or a virtual pad may act at any pass
  uint64_t now_ms;
  uint64_t last_present_ms;
  bool status_changed = false;  // the status box appeared or timed out
};

bool win_still_present_due(const WinStillPass& p);
