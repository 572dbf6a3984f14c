// Helpers shared by the mods page and its option editors.
#pragma once
#include "exec/mods_hook.h"
#include "model.h"

// Status line = the hook's last error, else the generic failure text.
void mods_report_error(LauncherModel* m);
// The BIOS is verified again after a mod change when the console has one.
void mods_bios_recheck(LauncherModel* m);
// Reports the last item's rectangle to the test observer under `label`.
void mods_probe_rect(const char* label);
