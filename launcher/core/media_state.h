// Records of the launcher's media handling: what the game expects of its
// content, the selected content and its verdict, the BIOS slot, the disc set
// and the remembered-path settings. The launcher model embeds one
// `MediaModel`; every media function takes it first and does nothing (or
// returns a neutral value) when it is null.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;

// Verdict of the selected content (`verdict`).
enum ContentVerdict : int32_t {
  VUI_VERDICT_NONE = 0,            // nothing selected, or a disc profile (not hashed)
  VUI_VERDICT_VERIFIED = 1,        // every expected digest matched, or a supported known dump
  VUI_VERDICT_NOT_VERIFIED = 2,    // nothing to check against
  VUI_VERDICT_WRONG = 3,           // a known dump this build does not support
  VUI_VERDICT_NOT_RECOGNIZED = 4,  // digests expected, the file matches none
  VUI_VERDICT_ARCHIVE = 5,         // ZIP, 7-Zip, RAR or gzip instead of the image
  VUI_VERDICT_UNREADABLE = 6,      // missing, unreadable, empty or too large
  VUI_VERDICT_UNPLAYABLE = 7,      // the game's loader refuses it (the reason is the notice)
};

// One row of the descriptor's known-dump table. Null or empty digests are
// "not given".
struct KnownDump {
  const char* name;
  const char* sha256_hex;
  const char* sha1_hex;
  const char* crc32_hex;
  int32_t supported;
  const char* note;
};

// Zeroed by the launcher and filled by the game's BIOS check.
struct BiosCheckResult {
  int32_t usable;
  int32_t needs_rebuild;
  char message[160];
  int32_t needs_prepare;
  int32_t not_needed;
};

struct DiscSetEntry {
  int32_t number;            // 0 or negative: slot index + 1
  const char* label;         // null or empty: "Disc %d"
  const char* default_path;  // may be null
};

// What the game reports about a disc image.
struct DiscIdentity {
  char serial[16];
  char region[8];
  int32_t region_ok;
  int32_t status;  // 0 not recognized, 1 verified, 2 with warnings, 3 failed
  int32_t track_count;
  int32_t tracks_ok;
  char title[65];
  char message[160];
  int32_t sbi_state;  // 2 present, 1 missing, 0 not applicable
};

// Game callbacks. All return nonzero on success; the launcher reads the
// result records only after success.
typedef int (*VuiBiosCheckFn)(void* user, const char* bios_path, const char* content_path, BiosCheckResult* out);
typedef int (*VuiBiosCheckSimpleFn)(const char* bios_path, BiosCheckResult* out);
typedef int (*VuiIdentifyUnknownFn)(void* user, const uint8_t* data, size_t size, char* text, size_t text_size);
typedef int (*VuiSbiImportFn)(const char* disc_path, const char* sbi_path, char* out_path, size_t out_size, char* msg,
                              size_t msg_size);
typedef int (*VuiDiscIdentityFn)(const char* content_path, DiscIdentity* out);
// The game loader's judgement of a content file: nonzero when it can be
// played, else 0 with the loader's one-line reason written into `reason`.
typedef int (*VuiContentCheckFn)(void* user, const char* content_path, char* reason, size_t reason_size);
typedef void (*VuiPersistMediaFn)(void* user, const char* content_path, const char* bios_path, int disc_count);
typedef void (*VuiPersistMediaMultiFn)(void* user, const char* const* disc_paths, int count, const char* bios_path);

// The descriptor fields the media code reads (names as in the console
// descriptor; the model construction copies them from there).
struct MediaDescriptor {
  const char* title;         // null or empty: "This game" in notices
  const char* media_noun;    // null or empty: "ROM"
  const char* region_text;   // default disc identity region; null: "NTSC-U"
  const char* content_notice;

  bool has_expected_crc32;
  uint32_t expected_crc32;
  const uint8_t (*expected_sha256)[32];
  int64_t expected_sha256_count;
  const char* const* expected_sha1;
  int64_t expected_sha1_count;
  const KnownDump* known_dumps;
  int32_t known_dump_count;
  VuiIdentifyUnknownFn identify_unknown;
  void* identify_unknown_user;
  VuiContentCheckFn content_check;
  void* content_check_user;

  bool bios_used;
  const char* bios_name;
  VuiBiosCheckFn bios_check;
  void* bios_check_user;
  VuiBiosCheckSimpleFn bios_check_simple;
  const char* const* bios_patterns;
  int32_t bios_pattern_count;
  const char* bios_filter_name;

  const char* const* media_patterns;
  int32_t media_pattern_count;
  const char* media_filter_name;

  VuiSbiImportFn sbi_import;
  const DiscSetEntry* disc_set;
  int32_t disc_set_count;
  VuiDiscIdentityFn disc_identity;

  const char* rom_cfg_path;  // null or empty: "rom.cfg"
  bool host_persists_media_paths;
  VuiPersistMediaFn persist_media_paths;
  VuiPersistMediaMultiFn persist_media_paths_multi;
  void* persist_media_paths_user;
  bool setup_jobs;
  bool build_required;

  bool msu1_offered;
  const char* msu1_patch_path;
  bool rom_patch_option;
  const char* battery_save_path;
};

// Field sizes; texts are cut to size − 1 and NUL-terminated.
enum { VUI_PATH_FIELD = 512, VUI_MAX_DISCS = 8 };

// Content files above this size are refused without being read on
// cartridge profiles: no cartridge image comes near it, and reading a
// multi-gigabyte file by mistake would stall the launcher.
constexpr uint64_t VUI_CONTENT_SIZE_CAP = 64ull * 1024 * 1024;

struct MediaModel {
  const MediaDescriptor* desc;  // may be null: nothing expected, no BIOS, no discs

  // Console profile values the media code reads.
  uint8_t disc_profile;  // the profile's disc_media: verified by disc identity, not hashed
  const char* const* profile_file_patterns;
  int32_t profile_file_pattern_count;
  const char* profile_file_description;

  // Content block.
  uint8_t content_selected;
  char content_path[VUI_PATH_FIELD];
  char content_name[128];
  char content_size_text[48];
  char content_sha1_hex[41];
  char content_sha256_hex[65];
  char content_crc32_hex[9];
  uint8_t crc32_matched, sha256_matched, sha1_matched;
  int32_t verdict;  // ContentVerdict
  char identified_as[128];
  char verdict_notice[1024];
  uint8_t msu1_offer_pending;
  uint8_t msu1_offer_declined;
  char status_text[256];
  char error_text[256];

  // ROM patch values read here (the patcher owns their meaning).
  int32_t rom_patch_enabled;              // settings copy
  char rom_patch_path[VUI_PATH_FIELD];    // settings copy
  char patched_rom_path[VUI_PATH_FIELD];  // cleared on every selection
  char patched_rom_sha1[41];

  // BIOS slot.
  char bios_path[VUI_PATH_FIELD];  // settings copy; full path, empty = built-in
  uint8_t bios_usable;
  uint8_t bios_needs_rebuild;
  uint8_t bios_needs_prepare;
  char bios_message[256];
  uint8_t bios_not_needed;
  uint8_t bios_rejected;
  uint8_t bios_switch_pending;
  char bios_pending_path[VUI_PATH_FIELD];
  uint8_t bios_switch_marked;
  char bios_previous_path[VUI_PATH_FIELD];

  // Flow state kept by the wizard, the job runner and netplay.
  uint8_t setup_open;   // first-run setup wizard shown
  uint8_t job_running;  // a background job runs
  uint8_t build_done;   // a setup job succeeded since the launcher opened
  uint8_t netplay_on;

  // Disc set.
  char disc_paths[VUI_MAX_DISCS][VUI_PATH_FIELD];
  char disc_labels[VUI_MAX_DISCS][32];
  int32_t disc_index;   // active slot, -1 without a set
  int32_t active_disc;  // settings copy: number of the active disc
  DiscIdentity disc_info;
  // The console profile's own identity, asked when the game gives none.
  LauncherModel* identity_owner;
  bool (*identity_fallback)(LauncherModel* model, DiscIdentity* info);

  char build_output_dir[VUI_PATH_FIELD];
};

// Zeroes the record, points it at the descriptor and sets the neutral
// values (no disc slot).
void vui_media_init(MediaModel* m, const MediaDescriptor* desc);
