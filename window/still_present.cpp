#include "window/still_present.h"

bool win_still_present_due(const WinStillPass& p) {
  if (p.game_ran || p.unpaced || p.had_event || p.menu_changed || p.driven || p.status_changed) return true;
  return p.now_ms - p.last_present_ms >= WIN_STILL_HEARTBEAT_MS;
}
