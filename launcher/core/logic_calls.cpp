// The UI's calls into the media, path and chooser code, on the model's media record.
#include "logic_calls.h"

#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "launcher/core/picker_core.h"
#include "jobs.h"
#include "model.h"

void vui_logic_select_content_file(LauncherModel* m, const char* path) {
    if (m) vui_select_content_file(&m->media, path);
}
void vui_logic_verify_bios(LauncherModel* m) {
    if (m) vui_verify_bios(&m->media);
}
void vui_logic_save_rom_cfg(LauncherModel* m) {
    if (m) vui_save_rom_cfg(&m->media);
}
bool vui_logic_can_play(LauncherModel* m) { return m && vui_can_play(&m->media); }
bool vui_logic_is_content_verified(LauncherModel* m) { return m && vui_is_content_verified(&m->media); }
bool vui_logic_bios_missing(LauncherModel* m) { return vui_bios_missing(m); }
void vui_logic_verdict_text(LauncherModel* m, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (m) vui_verdict_text(&m->media, out, size_t(size));
}
void vui_logic_copy_details(LauncherModel* m, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (m) vui_format_copy_details(&m->media, out, size_t(size));
}
const char* vui_logic_effective_content_path(LauncherModel* m) {
    return m ? vui_effective_content_path(&m->media) : "";
}
bool vui_logic_pick_content_file(LauncherModel* m, const char* title, const char* const* patterns, int count,
                                 const char* description) {
    if (!m) return false;
    vui_pick_content_file(&m->media, title, patterns, count, description, false);
    return true;
}
