// Selecting the content file and telling the player whether it is the file
// this build was made from.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "launcher/core/digest_hash.h"
#include "launcher/core/discs_set.h"
#include "launcher/core/media_ops.h"
#include "launcher/core/paths_files.h"
#include "platform/platform.h"

void vui_copy_text(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return;
  if (!src) src = "";
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

const char* vui_path_file_name(const char* path) {
  if (!path) return "";
  const char* a = strrchr(path, '/');
  const char* b = strrchr(path, '\\');
  const char* sep = a > b ? a : b;
  return sep ? sep + 1 : path;
}

void vui_appendf(char* buf, size_t size, const char* fmt, ...) {
  if (!buf || size == 0) return;
  size_t len = strnlen(buf, size);
  if (len + 1 >= size) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf + len, size - len, fmt, ap);
  va_end(ap);
}

void vui_media_init(MediaModel* m, const MediaDescriptor* desc) {
  if (!m) return;
  memset(m, 0, sizeof *m);
  m->desc = desc;
  m->disc_index = -1;
  vui_copy_text(m->content_name, sizeof m->content_name, "(none)");
  vui_copy_text(m->content_size_text, sizeof m->content_size_text, "--");
}

static const char* media_noun(const MediaModel* m) {
  return m && m->desc && m->desc->media_noun && *m->desc->media_noun ? m->desc->media_noun : "ROM";
}

static bool digests_expected(const MediaDescriptor* d) {
  return d && (d->has_expected_crc32 || d->expected_sha256_count > 0 || d->expected_sha1_count > 0);
}

bool vui_has_supported_known_dump(const MediaModel* m) {
  if (!m || !m->desc || !m->desc->known_dumps) return false;
  for (int32_t i = 0; i < m->desc->known_dump_count; i++)
    if (m->desc->known_dumps[i].supported) return true;
  return false;
}

bool vui_content_expected(const MediaModel* m) {
  return m && (digests_expected(m->desc) || vui_has_supported_known_dump(m));
}

static bool given(const char* s) { return s && *s; }

bool vui_match_known_dump(const KnownDump* row, const char* sha256_hex, const char* sha1_hex, const char* crc32_hex) {
  if (!row) return false;
  const char* want[3] = {row->sha256_hex, row->sha1_hex, row->crc32_hex};
  const char* have[3] = {sha256_hex, sha1_hex, crc32_hex};
  bool any = false;
  for (int k = 0; k < 3; k++) {
    if (!given(want[k])) continue;
    any = true;
    if (!given(have[k]) || strcasecmp(want[k], have[k]) != 0) return false;
  }
  return any;
}

void vui_required_media_text(const MediaModel* m, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (!m || !m->desc) return;
  const MediaDescriptor* d = m->desc;
  if (vui_has_supported_known_dump(m)) {
    bool first = true;
    for (int32_t i = 0; i < d->known_dump_count; i++) {
      const KnownDump& r = d->known_dumps[i];
      if (!r.supported) continue;
      vui_appendf(buf, size, "%s%s", first ? "" : " or ", given(r.name) ? r.name : "the supported ROM");
      first = false;
      if (given(r.sha256_hex)) vui_appendf(buf, size, " (SHA-256 %s)", r.sha256_hex);
      else if (given(r.sha1_hex)) vui_appendf(buf, size, " (SHA-1 %s)", r.sha1_hex);
      else if (given(r.crc32_hex)) vui_appendf(buf, size, " (CRC32 %s)", r.crc32_hex);
    }
  } else if (d->expected_sha256_count > 0 && d->expected_sha256) {
    vui_appendf(buf, size, "the ROM it was built from (SHA-256 ");
    for (int i = 0; i < 32; i++) vui_appendf(buf, size, "%02x", d->expected_sha256[0][i]);
    vui_appendf(buf, size, ")");
  } else if (d->expected_sha1_count > 0 && d->expected_sha1 && d->expected_sha1[0]) {
    vui_appendf(buf, size, "the ROM it was built from (SHA-1 %s)", d->expected_sha1[0]);
  } else if (d->has_expected_crc32) {
    vui_appendf(buf, size, "the ROM it was built from (CRC32 %08X)", d->expected_crc32);
  }
}

// The archive kind from the file's own first bytes, or null.
static const char* archive_kind(const uint8_t* p, size_t n) {
  if (n >= 4 && p[0] == 'P' && p[1] == 'K' &&
      ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6) || (p[2] == 7 && p[3] == 8)))
    return "ZIP";
  static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  static const uint8_t kRar[6] = {'R', 'a', 'r', '!', 0x1A, 0x07};
  if (n >= 6 && memcmp(p, k7z, 6) == 0) return "7-Zip";
  if (n >= 6 && memcmp(p, kRar, 6) == 0) return "RAR";
  if (n >= 2 && p[0] == 0x1F && p[1] == 0x8B) return "gzip";
  return nullptr;
}

void vui_identify_content(MediaModel* m, const uint8_t* data, size_t size) {
  if (!m) return;
  if (!data) size = 0;
  const MediaDescriptor* d = m->desc;
  // Copier dumps carry a 512-byte header; iNES images a 16-byte one. The
  // digests describe the image behind it.
  size_t skip = size % 1024 == 512 ? 512 : 0;
  if (size > 16 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 0x1A) skip = 16;
  const uint8_t* body = data ? data + skip : data;
  size_t body_size = size - skip;

  uint32_t crc = vui_crc32(body, body_size);
  uint8_t sha256[32], sha1[20];
  vui_sha256(body, body_size, sha256);
  vui_sha1(body, body_size, sha1);
  for (int i = 0; i < 32; i++) snprintf(m->content_sha256_hex + 2 * i, 3, "%02x", sha256[i]);
  snprintf(m->content_crc32_hex, sizeof m->content_crc32_hex, "%08X", crc);
  vui_sha1_hex(sha1, m->content_sha1_hex);

  m->crc32_matched = d && d->has_expected_crc32 && crc == d->expected_crc32;
  m->sha256_matched = 0;
  if (d && d->expected_sha256)
    for (int64_t i = 0; i < d->expected_sha256_count; i++)
      if (memcmp(d->expected_sha256[i], sha256, 32) == 0) m->sha256_matched = 1;
  m->sha1_matched = 0;
  if (d && d->expected_sha1)
    for (int64_t i = 0; i < d->expected_sha1_count; i++)
      if (given(d->expected_sha1[i]) && strcasecmp(d->expected_sha1[i], m->content_sha1_hex) == 0) m->sha1_matched = 1;

  const KnownDump* best = nullptr;
  if (d && d->known_dumps)
    for (int32_t i = 0; i < d->known_dump_count; i++) {
      const KnownDump* r = &d->known_dumps[i];
      if (!vui_match_known_dump(r, m->content_sha256_hex, m->content_sha1_hex, m->content_crc32_hex)) continue;
      if (!best || (r->supported && !best->supported)) best = r;
    }
  if (best && given(best->name)) vui_copy_text(m->identified_as, sizeof m->identified_as, best->name);

  bool expected = digests_expected(d);
  if (expected && (!d->has_expected_crc32 || m->crc32_matched) && (d->expected_sha256_count <= 0 || m->sha256_matched) &&
      (d->expected_sha1_count <= 0 || m->sha1_matched)) {
    m->verdict = VUI_VERDICT_VERIFIED;
    return;
  }
  if (best && best->supported) {
    m->verdict = VUI_VERDICT_VERIFIED;
    return;
  }
  const char* noun = media_noun(m);
  if (!best) {
    if (const char* kind = archive_kind(data, size)) {
      m->verdict = VUI_VERDICT_ARCHIVE;
      snprintf(m->verdict_notice, sizeof m->verdict_notice,
               "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", kind, noun,
               noun);
      return;
    }
  }
  if (!expected && !vui_has_supported_known_dump(m)) {
    m->verdict = VUI_VERDICT_NOT_VERIFIED;
    return;
  }
  char required[640];
  vui_required_media_text(m, required, sizeof required);
  const char* game = d && given(d->title) ? d->title : "This game";
  if (best) {
    m->verdict = VUI_VERDICT_WRONG;
    snprintf(m->verdict_notice, sizeof m->verdict_notice, "This is %s. %s needs %s.",
             given(best->name) ? best->name : "a different ROM", game, required);
    if (given(best->note)) vui_appendf(m->verdict_notice, sizeof m->verdict_notice, " %s", best->note);
  } else {
    m->verdict = VUI_VERDICT_NOT_RECOGNIZED;
    char text[256] = {};
    bool named = d->identify_unknown && d->identify_unknown(d->identify_unknown_user, body, body_size, text, sizeof text);
    text[sizeof text - 1] = 0;  // the game's text is not trusted to be terminated
    if (named && text[0])
      snprintf(m->verdict_notice, sizeof m->verdict_notice, "This file matches no known dump. %s %s needs %s.", text,
               game, required);
    else
      snprintf(m->verdict_notice, sizeof m->verdict_notice,
               "This file matches no known dump: it may be another revision or region, a hack, a translation or a bad "
               "dump. %s needs %s.",
               game, required);
  }
  if (given(d->content_notice)) vui_appendf(m->verdict_notice, sizeof m->verdict_notice, " %s", d->content_notice);
}

// The game's own loader has the last word on a file the digests let
// through: a header it cannot read or a board it does not have would only
// be found after PLAY, with the launcher gone.
static void ask_the_loader(MediaModel* m, const char* path) {
  const MediaDescriptor* d = m->desc;
  if (!d || !d->content_check || m->disc_profile) return;
  // A file already refused keeps the launcher's own, more useful sentence.
  if (m->verdict == VUI_VERDICT_UNREADABLE || m->verdict == VUI_VERDICT_ARCHIVE) return;
  char reason[512] = {};
  if (d->content_check(d->content_check_user, path, reason, sizeof reason)) return;
  reason[sizeof reason - 1] = 0;  // the game's text is not trusted to be terminated
  m->verdict = VUI_VERDICT_UNPLAYABLE;
  vui_copy_text(m->verdict_notice, sizeof m->verdict_notice,
                reason[0] ? reason : "The game cannot load this file.");
}

void vui_select_content_file(MediaModel* m, const char* path) {
  if (!m) return;
  const MediaDescriptor* d = m->desc;
  m->error_text[0] = 0;
  if (vui_is_sbi_path(path)) {
    if (m->content_selected && d && d->sbi_import) {
      char out[VUI_PATH_FIELD] = {};
      if (d->sbi_import(m->content_path, path, out, sizeof out, m->error_text, sizeof m->error_text)) {
        out[sizeof out - 1] = 0;
        // No new file named: the disc stays selected and is identified again.
        if (!out[0]) vui_copy_text(out, sizeof out, m->content_path);
        vui_select_content_file(m, out);
      }
      m->error_text[sizeof m->error_text - 1] = 0;
    } else {
      vui_copy_text(m->error_text, sizeof m->error_text,
                    "Select a supported disc first, then select its matching SBI file.");
    }
    return;
  }
  // A path the field cannot hold is refused rather than cut: a cut path
  // would name some other file.
  if (path && strlen(path) >= sizeof m->content_path) {
    snprintf(m->error_text, sizeof m->error_text, "That path is too long (%zu characters; at most %zu).", strlen(path),
             sizeof m->content_path - 1);
    return;
  }
  m->content_selected = path && *path;
  vui_copy_text(m->content_path, sizeof m->content_path, path);
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
  m->content_sha1_hex[0] = 0;
  vui_copy_text(m->content_name, sizeof m->content_name, m->content_selected ? vui_path_file_name(path) : "(none)");
  m->content_size_text[0] = 0;
  m->crc32_matched = m->sha256_matched = m->sha1_matched = 0;
  m->verdict = VUI_VERDICT_NONE;
  m->content_sha256_hex[0] = 0;
  m->content_crc32_hex[0] = 0;
  m->identified_as[0] = 0;
  m->verdict_notice[0] = 0;

  if (m->content_selected) {
    uint64_t size = 0;
    bool opened = plat_file_size(path, &size);
    if (opened) {
      opened = plat_check_read(path, UINT64_MAX, nullptr, 0) == PLAT_READ_OK;
    }
    if (opened && size > 0) {
      bool too_large = !m->disc_profile && size > VUI_CONTENT_SIZE_CAP;
      if (!too_large)
        snprintf(m->content_size_text, sizeof m->content_size_text, "%.2f MB (%" PRIu64 " Mbit)",
                 static_cast<double>(size) / 1048576.0, size / 131072);
      if (too_large) {
        m->verdict = VUI_VERDICT_UNREADABLE;
        snprintf(m->verdict_notice, sizeof m->verdict_notice,
                 "This file is too large to be a %s (%.2f MB; at most %" PRIu64 " MB).", media_noun(m),
                 static_cast<double>(size) / 1048576.0, VUI_CONTENT_SIZE_CAP / 1048576);
      } else if (!m->disc_profile) {
        uint8_t* data = nullptr;
        size_t got = 0;
        if (vui_read_whole_file(path, &data, &got) && got == size) {
          vui_identify_content(m, data, got);
        } else {
          m->verdict = VUI_VERDICT_UNREADABLE;
          vui_copy_text(m->verdict_notice, sizeof m->verdict_notice, "This file could not be read.");
        }
        delete[] data;
      }
    }
    if (!m->disc_profile && m->verdict == VUI_VERDICT_NONE) {
      m->verdict = VUI_VERDICT_UNREADABLE;
      vui_copy_text(m->verdict_notice, sizeof m->verdict_notice,
                    opened ? "This file is empty." : "This file could not be opened. It may have been moved or deleted.");
    }
    ask_the_loader(m, path);
  }
  if (!m->content_size_text[0]) vui_copy_text(m->content_size_text, sizeof m->content_size_text, "--");
  vui_sync_active_disc(m);
  vui_identify_disc(m);
  m->msu1_offer_pending = d && d->msu1_offered && given(d->msu1_patch_path) && m->content_selected &&
                          m->crc32_matched && !m->msu1_offer_declined;
  if (d && d->bios_used && d->bios_check) vui_verify_bios(m);
}

void vui_verdict_text(const MediaModel* m, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (!m) return;
  const char* noun = media_noun(m);
  switch (m->verdict) {
    case VUI_VERDICT_VERIFIED: snprintf(buf, size, "%s verified", noun); break;
    case VUI_VERDICT_NOT_VERIFIED: snprintf(buf, size, "%s not verified", noun); break;
    case VUI_VERDICT_WRONG: snprintf(buf, size, "Wrong %s", noun); break;
    case VUI_VERDICT_ARCHIVE: snprintf(buf, size, "Archive, not a %s", noun); break;
    case VUI_VERDICT_UNREADABLE: snprintf(buf, size, "%s unreadable", noun); break;
    case VUI_VERDICT_UNPLAYABLE: snprintf(buf, size, "%s cannot be played", noun); break;
    case VUI_VERDICT_NONE:
      if (!m->content_selected) {
        snprintf(buf, size, "No %s loaded", noun);
        break;
      }
      [[fallthrough]];
    default: snprintf(buf, size, "%s not recognized", noun); break;
  }
}

size_t vui_format_copy_details(const MediaModel* m, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = 0;
  if (!m) return 0;
  char verdict[64];
  vui_verdict_text(m, verdict, sizeof verdict);
  vui_appendf(buf, size, "%s: %s\n", m->desc && m->desc->title ? m->desc->title : "", verdict);
  vui_appendf(buf, size, "File: %s\n", m->content_selected ? m->content_path : "(none)");
  if (m->content_sha256_hex[0]) {
    vui_appendf(buf, size, "SHA-256: %s\n", m->content_sha256_hex);
    vui_appendf(buf, size, "SHA-1: %s\n", m->content_sha1_hex);
    vui_appendf(buf, size, "CRC32: %s\n", m->content_crc32_hex);
  }
  if (m->identified_as[0]) vui_appendf(buf, size, "Identified as: %s\n", m->identified_as);
  char required[640];
  vui_required_media_text(m, required, sizeof required);
  if (required[0]) vui_appendf(buf, size, "Required: %s\n", required);
  if (m->verdict_notice[0]) vui_appendf(buf, size, "%s\n", m->verdict_notice);
  return strlen(buf);
}

void vui_ask_for_content(MediaModel* m) {
  if (!m || m->content_selected || m->verdict_notice[0] || !vui_content_expected(m)) return;
  const char* game = m->desc && given(m->desc->title) ? m->desc->title : "this game";
  const char* noun = media_noun(m);
  snprintf(m->verdict_notice, sizeof m->verdict_notice, "Choose your copy of %s: \"Browse For %s\" below.", game, noun);
}

const char* vui_content_path(const MediaModel* m) { return m ? m->content_path : ""; }

bool vui_is_content_verified(const MediaModel* m) {
  return m && m->content_selected && m->verdict == VUI_VERDICT_VERIFIED;
}

const char* vui_effective_content_path(const MediaModel* m) {
  if (!m) return "";
  return m->patched_rom_path[0] ? m->patched_rom_path : m->content_path;
}

bool vui_content_refused(const MediaModel* m) {
  return m && (m->verdict == VUI_VERDICT_ARCHIVE || m->verdict == VUI_VERDICT_UNREADABLE ||
               m->verdict == VUI_VERDICT_UNPLAYABLE);
}

bool vui_can_play(const MediaModel* m) {
  if (!m || !m->content_selected || strcmp(m->content_size_text, "--") == 0) return false;
  // Even a build that checks no digest cannot play what it cannot load.
  if (vui_content_refused(m)) return false;
  const MediaDescriptor* d = m->desc;
  if (d && d->rom_patch_option && m->rom_patch_enabled && !m->rom_patch_path[0]) return false;
  if (m->disc_profile) {
    if (m->disc_info.status == 0 || m->disc_info.status == 3) return false;
  } else if (vui_content_expected(m) && m->verdict != VUI_VERDICT_VERIFIED) {
    return false;
  }
  if (d && d->bios_used && !m->bios_usable) return false;
  return !m->job_running;
}

bool vui_setup_can_confirm(const MediaModel* m) {
  if (!m || m->job_running || !m->content_selected || !m->content_path[0]) return false;
  const MediaDescriptor* d = m->desc;
  if (d && d->bios_used && !m->bios_usable) return false;
  int discs = vui_disc_count(m);
  if (discs >= 2 && vui_located_disc_count(m) < discs) return false;
  if (d && d->build_required && !m->build_done) return false;
  if (m->disc_profile) {
    if (m->disc_info.status == 0 || m->disc_info.status == 3) return false;
    if (m->netplay_on && !m->disc_info.tracks_ok) return false;
  }
  return true;
}

void vui_setup_confirm(MediaModel* m) {
  if (!vui_setup_can_confirm(m)) return;
  vui_persist_media_choice(m);
  m->setup_open = 0;
  m->status_text[0] = 0;
  m->error_text[0] = 0;
}
