// The BIOS slot: which BIOS file the game will run with, and whether the
// game's own check accepts it.
#include <climits>
#include <cstdio>
#include <cstring>

#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "platform/platform.h"

bool vui_bios_needed(const MediaModel* m) {
  return m && m->desc && m->desc->bios_used && !m->bios_not_needed;
}

enum BiosCall { BIOS_NO_CALLBACK, BIOS_CALL_FAILED, BIOS_CALL_OK };

static BiosCall run_bios_check(const MediaModel* m, const char* bios_path, BiosCheckResult* r) {
  memset(r, 0, sizeof *r);
  const MediaDescriptor* d = m->desc;
  int ok;
  if (d->bios_check)
    ok = d->bios_check(d->bios_check_user, bios_path, m->content_selected ? m->content_path : "", r);
  else if (d->bios_check_simple)
    ok = d->bios_check_simple(bios_path, r);
  else
    return BIOS_NO_CALLBACK;
  r->message[sizeof r->message - 1] = 0;
  return ok ? BIOS_CALL_OK : BIOS_CALL_FAILED;
}

void vui_verify_bios(MediaModel* m) {
  if (!m) return;
  m->bios_usable = m->bios_needs_rebuild = m->bios_needs_prepare = 0;
  m->bios_not_needed = m->bios_rejected = 0;
  m->bios_message[0] = 0;
  const MediaDescriptor* d = m->desc;
  if (!d || !d->bios_used) {
    m->bios_usable = 1;
    return;
  }
  BiosCheckResult r;
  BiosCall call = run_bios_check(m, m->bios_path, &r);
  if (call == BIOS_CALL_FAILED) {
    vui_copy_text(m->bios_message, sizeof m->bios_message, "BIOS verification failed.");
    return;
  }
  if (m->bios_path[0]) {
    if (call == BIOS_NO_CALLBACK) {
      if (plat_check_read(m->bios_path, UINT64_MAX, nullptr, 0) == PLAT_READ_OK) m->bios_usable = 1;
      else vui_copy_text(m->bios_message, sizeof m->bios_message, "BIOS file not found.");
      return;
    }
    m->bios_not_needed = r.not_needed != 0;
    m->bios_usable = r.not_needed || r.usable;
    m->bios_needs_rebuild = r.needs_rebuild != 0;
    m->bios_needs_prepare = r.needs_prepare != 0;
    vui_copy_text(m->bios_message, sizeof m->bios_message, r.message);
    return;
  }
  if (call == BIOS_NO_CALLBACK) {
    m->bios_usable = 1;
    vui_copy_text(m->bios_message, sizeof m->bios_message, "Using OpenBIOS.");
    return;
  }
  m->bios_not_needed = r.not_needed != 0;
  m->bios_usable = r.not_needed || r.usable;
  m->bios_needs_rebuild = r.needs_rebuild != 0;
  if (r.message[0]) vui_copy_text(m->bios_message, sizeof m->bios_message, r.message);
  else if (m->bios_usable && !d->bios_name) vui_copy_text(m->bios_message, sizeof m->bios_message, "Using OpenBIOS.");
}

// Full path of a chosen file into out (PATH_MAX). False with a message in
// bios_message when the path cannot be held by the BIOS field.
static bool full_bios_path(MediaModel* m, const char* path, char* out, size_t out_size) {
  out[0] = 0;
  if (!path || !*path) return true;
  if (!plat_full_path(path, out, out_size)) vui_copy_text(out, out_size, path);
  if (strlen(out) >= VUI_PATH_FIELD) {
    snprintf(m->bios_message, sizeof m->bios_message, "That path is too long (%zu characters; at most %d).", strlen(out),
             VUI_PATH_FIELD - 1);
    m->bios_rejected = 1;
    return false;
  }
  return true;
}

void vui_set_bios_path(MediaModel* m, const char* path) {
  if (!m) return;
  char full[PATH_MAX];
  if (!full_bios_path(m, path, full, sizeof full)) return;
  vui_copy_text(m->bios_path, sizeof m->bios_path, full);
  m->bios_switch_marked = 0;
  m->bios_previous_path[0] = 0;
  m->bios_pending_path[0] = 0;
  vui_verify_bios(m);
  vui_persist_media_choice(m);
}

void vui_choose_bios_file(MediaModel* m, const char* path) {
  if (!m) return;
  char chosen[PATH_MAX];
  if (!full_bios_path(m, path, chosen, sizeof chosen)) return;
  // Linux file names are case-sensitive: two canonical paths that differ
  // only in letter case are two different files.
  if (!chosen[0] && !m->bios_path[0]) return;
  if (chosen[0] && m->bios_path[0] && strcmp(chosen, m->bios_path) == 0) return;
  if (!chosen[0]) {
    vui_set_bios_path(m, "");
    return;
  }
  const MediaDescriptor* d = m->desc;
  if (!d || (!d->bios_check && !d->bios_check_simple)) {
    vui_set_bios_path(m, chosen);
    return;
  }
  BiosCheckResult r;
  if (run_bios_check(m, chosen, &r) != BIOS_CALL_OK) {
    memset(&r, 0, sizeof r);
    r.needs_prepare = 1;
    vui_copy_text(r.message, sizeof r.message, "BIOS verification failed.");
  }
  if (r.usable && !r.needs_prepare) {
    vui_set_bios_path(m, chosen);
    return;
  }
  if (!r.needs_prepare) {
    vui_copy_text(m->bios_message, sizeof m->bios_message, r.message[0] ? r.message : "That file is not a usable BIOS.");
    m->bios_rejected = 1;
    return;
  }
  vui_copy_text(m->bios_pending_path, sizeof m->bios_pending_path, chosen);
  char kept[256];
  vui_copy_text(kept, sizeof kept,
                r.message[0] ? r.message
                             : "This retail BIOS is not compiled into the current build. Generate & rebuild to add it "
                               "(or Use OpenBIOS).");
  vui_copy_text(m->bios_message, sizeof m->bios_message, kept);
  if (m->setup_open) {
    if (!m->bios_switch_marked) vui_copy_text(m->bios_previous_path, sizeof m->bios_previous_path, m->bios_path);
    vui_copy_text(m->bios_path, sizeof m->bios_path, chosen);
    m->bios_switch_marked = 1;
    vui_verify_bios(m);
    if (!m->bios_message[0]) vui_copy_text(m->bios_message, sizeof m->bios_message, kept);
  } else {
    m->bios_switch_pending = 1;
  }
}
