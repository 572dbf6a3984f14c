// Multi-disc sets: slots, the active disc, finding sibling discs by their
// numbered names, and the identity the game reports for a disc image.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "launcher/core/discs_set.h"
#include "platform/platform.h"
#include "launcher/core/media_ops.h"

// Rows at the end of the set that propose no file are the unused rest of a
// host's fixed-size table, not discs. A row without a file between rows
// with one is a disc the host could not name a file for: it stays, so that
// the player can still point it at its image (or "Find other discs" can)
// and the discs after it remain reachable.
int vui_disc_count(const MediaModel* m) {
  if (!m || !m->desc || !m->desc->disc_set || m->desc->disc_set_count <= 0) return 0;
  int n = m->desc->disc_set_count < VUI_MAX_DISCS ? m->desc->disc_set_count : VUI_MAX_DISCS;
  while (n > 0) {
    const char* def = m->desc->disc_set[n - 1].default_path;
    if (def && *def) break;
    --n;
  }
  return n;
}

static bool in_range(const MediaModel* m, int i) { return i >= 0 && i < vui_disc_count(m); }

int vui_disc_number(const MediaModel* m, int i) {
  if (!in_range(m, i)) return 0;
  int n = m->desc->disc_set[i].number;
  return n > 0 ? n : i + 1;
}

const char* vui_disc_label(MediaModel* m, int i) {
  if (!in_range(m, i)) return "";
  const char* label = m->desc->disc_set[i].label;
  if (label && *label) return label;
  snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", vui_disc_number(m, i));
  return m->disc_labels[i];
}

const char* vui_disc_path(const MediaModel* m, int i) {
  if (!in_range(m, i)) return "";
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  const char* def = m->desc->disc_set[i].default_path;
  return def ? def : "";
}

const char* vui_disc_default_file_name(const MediaModel* m, int i) {
  if (!in_range(m, i)) return "";
  const char* def = m->desc->disc_set[i].default_path;
  return def && *def ? vui_path_file_name(def) : "";
}

bool vui_disc_is_located(const MediaModel* m, int i) {
  const char* p = vui_disc_path(m, i);
  if (!*p) return false;
  // Asked without waiting: a FIFO must not hold the launcher.
  return plat_check_read(p, UINT64_MAX, nullptr, 0) == PLAT_READ_OK;
}

int vui_located_disc_count(const MediaModel* m) {
  int n = 0;
  for (int i = 0; i < vui_disc_count(m); i++) n += vui_disc_is_located(m, i);
  return n;
}

int vui_active_disc_index(const MediaModel* m) {
  int count = vui_disc_count(m);
  if (count <= 0) return -1;
  return m->disc_index < 0 ? 0 : (m->disc_index >= count ? count - 1 : m->disc_index);
}

void vui_select_disc(MediaModel* m, int i) {
  if (!in_range(m, i) || i == m->disc_index) return;
  m->disc_index = i;
  char path[VUI_PATH_FIELD];
  vui_copy_text(path, sizeof path, vui_disc_path(m, i));
  vui_select_content_file(m, path);
}

void vui_set_disc_path(MediaModel* m, int i, const char* path) {
  if (!in_range(m, i)) return;
  char imported[VUI_PATH_FIELD] = {};
  char disc[VUI_PATH_FIELD];  // outlives the block: it may become the slot's path
  if (vui_is_sbi_path(path)) {
    vui_copy_text(disc, sizeof disc, vui_disc_path(m, i));
    m->error_text[0] = 0;
    if (!disc[0] || !m->desc->sbi_import) {
      vui_copy_text(m->error_text, sizeof m->error_text,
                    "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    int ok = m->desc->sbi_import(disc, path, imported, sizeof imported, m->error_text, sizeof m->error_text);
    m->error_text[sizeof m->error_text - 1] = 0;
    if (!ok) return;
    imported[sizeof imported - 1] = 0;
    // An import that wrote its data beside the disc names no new file: the
    // slot keeps its disc.
    path = imported[0] ? imported : disc;
  }
  vui_copy_text(m->disc_paths[i], sizeof m->disc_paths[i], path);
  if (i == m->disc_index) {
    char sel[VUI_PATH_FIELD];
    vui_copy_text(sel, sizeof sel, vui_disc_path(m, i));
    vui_select_content_file(m, sel);
  }
}

void vui_sync_active_disc(MediaModel* m) {
  if (!m) return;
  int count = vui_disc_count(m);
  if (count <= 0) {
    m->disc_index = -1;
    return;
  }
  if (m->disc_index < 0 || m->disc_index >= count) m->disc_index = 0;
  if (m->content_path[0]) {
    // The exact path first: discs of one set often share a file name in
    // folders of their own (Disc1/game.cue, Disc2/game.cue). The active slot
    // is asked first in both passes.
    int match = -1;
    for (int pass = 0; pass < 2 && match < 0; pass++)
      for (int k = 0; k < count && match < 0; k++) {
        int i = (m->disc_index + k) % count;
        const char* p = vui_disc_path(m, i);
        if (pass == 0 ? (*p && strcmp(p, m->content_path) == 0) : vui_same_disc_file(p, m->content_path)) match = i;
      }
    if (match >= 0) m->disc_index = match;
    else if (m->content_selected)
      vui_copy_text(m->disc_paths[m->disc_index], sizeof m->disc_paths[0], m->content_path);
  }
  m->active_disc = vui_disc_number(m, m->disc_index);
}

int vui_renumber_disc_path(const char* source, const char* word, int with_blank, int from_number, int to_number,
                           char* buf, size_t size) {
  if (!source || !buf || size == 0 || !word) return 0;
  char token[24];
  snprintf(token, sizeof token, "%s%s%d", word, with_blank ? " " : "", from_number);
  size_t word_len = strnlen(word, sizeof token - 1);
  size_t token_len = strlen(token);
  char number[16];
  snprintf(number, sizeof number, "%d", to_number);
  size_t out = 0, matches = 0;
  auto put = [&](const char* s, size_t n) {
    if (out + n + 1 > size) return false;
    memcpy(buf + out, s, n);
    out += n;
    return true;
  };
  for (size_t i = 0; source[i];) {
    bool hit = strncasecmp(source + i, token, word_len) == 0 &&
               strncmp(source + i + word_len, token + word_len, token_len - word_len) == 0 &&
               !isdigit(static_cast<unsigned char>(source[i + token_len]));
    if (hit) {
      // Keep the file's own spelling of the word and blank.
      size_t keep = word_len + (with_blank ? 1 : 0);
      if (!put(source + i, keep) || !put(number, strlen(number))) return 0;
      i += token_len;
      matches++;
    } else {
      if (!put(source + i, 1)) return 0;
      i++;
    }
  }
  buf[out] = 0;
  return static_cast<int>(matches);
}

int vui_find_other_discs(MediaModel* m) {
  int count = vui_disc_count(m);
  if (count < 2) return 0;
  int ref = -1;
  for (int i = 0; i < count && ref < 0; i++)
    if (vui_disc_is_located(m, i)) ref = i;
  if (ref < 0) return 0;
  int n = vui_disc_number(m, ref);
  char ref_path[VUI_PATH_FIELD];
  vui_copy_text(ref_path, sizeof ref_path, vui_disc_path(m, ref));
  int filled = 0;
  static const char* const kWords[2] = {"disc", "cd"};
  for (int i = 0; i < count; i++) {
    int target = vui_disc_number(m, i);
    if (i == ref || vui_disc_is_located(m, i) || target == n) continue;
    for (const char* word : kWords) {
      if (vui_disc_is_located(m, i)) break;
      for (int blank = 1; blank >= 0; blank--) {
        char cand[VUI_PATH_FIELD];
        if (vui_renumber_disc_path(ref_path, word, blank, n, target, cand, sizeof cand) <= 0 || !cand[0]) continue;
        if (plat_check_read(cand, UINT64_MAX, nullptr, 0) != PLAT_READ_OK) continue;
        vui_set_disc_path(m, i, cand);
        filled++;
        break;
      }
    }
  }
  return filled;
}

bool vui_is_sbi_path(const char* path) {
  if (!path) return false;
  size_t n = strlen(path);
  return n >= 4 && path[n - 4] == '.' && strcasecmp(path + n - 3, "sbi") == 0;
}

static void disc_stem(const char* path, char* out, size_t size) {
  vui_copy_text(out, size, vui_path_file_name(path));
  char* dot = strrchr(out, '.');
  if (dot && dot != out) *dot = 0;
  for (char* p = out; *p; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

bool vui_same_disc_file(const char* a, const char* b) {
  if (!a || !*a || !b || !*b) return false;
  if (strcmp(a, b) == 0) return true;
  char sa[128], sb[128];
  disc_stem(a, sa, sizeof sa);
  disc_stem(b, sb, sizeof sb);
  return sa[0] && sb[0] && strcmp(sa, sb) == 0;
}

void vui_identify_disc(MediaModel* m) {
  if (!m || !m->disc_profile) return;
  memset(&m->disc_info, 0, sizeof m->disc_info);
  const MediaDescriptor* d = m->desc;
  if (d && d->disc_identity && m->content_selected) {
    DiscIdentity r;
    memset(&r, 0, sizeof r);
    // A game that cannot identify the file leaves it "not recognized".
    if (!d->disc_identity(m->content_path, &r)) return;
    DiscIdentity& o = m->disc_info;
    memcpy(o.serial, r.serial, sizeof o.serial - 1);
    memcpy(o.region, r.region, sizeof o.region - 1);
    o.region_ok = r.region_ok ? 1 : 0;
    o.status = r.status;
    o.track_count = r.track_count;
    o.tracks_ok = r.tracks_ok;
    memcpy(o.title, r.title, sizeof o.title - 1);
    memcpy(o.message, r.message, sizeof o.message - 1);
    o.sbi_state = r.sbi_state;
    return;
  }
  if (m->identity_fallback && m->identity_fallback(m->identity_owner, &m->disc_info)) return;
  // Nobody looked at the file: it stays unrecognized rather than being
  // called verified under a made-up serial.
  memset(&m->disc_info, 0, sizeof m->disc_info);
}

void vui_restore_active_disc(MediaModel* m) {
  if (!m) return;
  int count = vui_disc_count(m);
  if (count <= 0) {
    m->disc_index = -1;
    return;
  }
  // The settings carry the disc's number, which need not be its slot + 1.
  m->disc_index = 0;
  for (int i = 0; i < count; i++)
    if (m->active_disc > 0 && vui_disc_number(m, i) == m->active_disc) {
      m->disc_index = i;
      break;
    }
}
