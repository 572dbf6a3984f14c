// The mod catalogue as the launcher sees it through a ModsHook: records read
// from the game side and made safe, the list order and search, the files a
// feature needs and the netplay lobby's questions about them.
//
// Hook records are third-party data. Everything the launcher reads from a
// hook goes through the vui_mod_read_* functions, which zero the record, call
// the slot (a throwing slot counts as a failure), and sanitise what came
// back: every text field ends at its last byte at the latest, counts are
// clamped to 0..VUI_MOD_MAX_COUNT and link_count to 0..20.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "exec/mods_hook.h"

struct LauncherModel;

enum { VUI_MOD_MAX_COUNT = 4096, VUI_MOD_MAX_LINKS = 20 };

// Negative counts become 0, counts above VUI_MOD_MAX_COUNT become it.
int vui_mod_clamp_count(long long n);

void vui_mod_sanitize(ModFeatureEntry* r);
void vui_mod_sanitize(ModPackageEntry* r);
void vui_mod_sanitize(ModOptionEntry* r);
void vui_mod_sanitize(ModOptionChoice* r);
void vui_mod_sanitize(ModVersionEntry* r);
void vui_mod_sanitize(ModFileEntry* r);
void vui_mod_sanitize(ModMessage* r);

// Counts: 0 without the slot, when it throws, or for a null hook; clamped.
int vui_mod_read_feature_count(const ModsHook* h);
int vui_mod_read_package_count(const ModsHook* h);
int vui_mod_read_failure_count(const ModsHook* h);
int vui_mod_read_version_count(const ModsHook* h, const char* package_id);
int vui_mod_read_file_count(const ModsHook* h, const char* package_id, const char* feature_id);
int vui_mod_read_message_count(const ModsHook* h, const char* package_id, const char* feature_id);
// Entries: false without the slot, when the slot fails or throws. The record
// is zeroed before the call and sanitised after it.
bool vui_mod_read_feature(const ModsHook* h, int index, ModFeatureEntry* out);
bool vui_mod_read_package(const ModsHook* h, int index, ModPackageEntry* out);
bool vui_mod_read_failure(const ModsHook* h, int index, ModMessage* out);
bool vui_mod_read_version(const ModsHook* h, const char* package_id, int index, ModVersionEntry* out);
bool vui_mod_read_file(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                       ModFileEntry* out);
bool vui_mod_read_message(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                          ModMessage* out);
bool vui_mod_read_package_option(const ModsHook* h, const char* package_id, int index, ModOptionEntry* out);
bool vui_mod_read_package_choice(const ModsHook* h, const char* package_id, ModOptionEntry* option, int index,
                                 ModOptionChoice* out);
bool vui_mod_read_feature_option(const ModsHook* h, const char* package_id, const char* feature_id, int index,
                                 ModOptionEntry* out);
bool vui_mod_read_feature_choice(const ModsHook* h, const char* package_id, const char* feature_id,
                                 ModOptionEntry* option, int index, ModOptionChoice* out);

// a before b: byte-wise by group, name, package id, id. Use with a stable
// sort so that equal keys keep their hook order.
bool vui_mod_feature_order(const ModFeatureEntry& a, const ModFeatureEntry& b);
// Case-insensitive (ASCII) substring search over the record's texts; an
// empty or null search matches everything. A feature's maturity adds its
// badge word ("EXPERIMENTAL", "DEVELOPER") to what is searched.
bool vui_mod_matches_search(const char* search, const ModFeatureEntry& f);
bool vui_mod_package_matches_search(const char* search, const ModPackageEntry& p);
// The file asks for a folder: kind is exactly "directory" or "folder".
bool vui_mod_file_is_folder(const ModFileEntry& f);

// The "by: " line cut into pieces: plain text (link -1) and link names
// (link = index into links). From each position the link name that occurs
// first wins; on equal positions the earlier link. Links with an empty name
// or url are ignored; link_count is clamped to 0..20.
struct ModAuthorSegment {
  int start;
  int length;
  int link;
};
void vui_mod_author_segments(const char* author, const ModAuthorLink* links, int link_count,
                             std::vector<ModAuthorSegment>* out);

// Asks, one chooser after the other, for the required files of a feature
// that have no path yet, from index `start` on. Needs the hook's file_count,
// file_entry and set_file.
void vui_mod_prompt_required_files(LauncherModel* m, const char* package_id, const char* feature_id, int start);
// One chooser for one needed file; a chosen path goes to set_file. The
// continuation gets (path, accepted), or (null, false) when cancelled; it is
// dropped uncalled without a set_file slot.
using ModPickContinuation = std::function<void(const char* path, bool accepted)>;
void vui_mod_pick_resource(LauncherModel* m, const char* package_id, const char* feature_id, const ModFileEntry& file,
                           ModPickContinuation continuation);

// The labels of the required files of "package/feature" (split at the first
// '/'), or the feature id when it has none; appended unless already listed.
void vui_mod_required_file_labels(LauncherModel* m, const char* id, std::vector<std::string>* out);

struct ModMissingFile {
  std::string package_id;
  std::string feature_id;
  std::string package_name;
  ModFileEntry file;
};
// The required, not yet satisfied files of one feature of a lobby's mod
// entry, one per file label (labels already in the list are skipped).
void vui_lobby_missing_mod_files(LauncherModel* m, const char* package_id, const char* package_name,
                                 const char* feature_id, std::vector<ModMissingFile>* out);

// The hook's last_error text (cut to 1023 bytes), or "" when there is none,
// the slot is missing or it throws.
std::string vui_mod_last_error(const ModsHook* h);
// The same with "The mod operation failed." in place of an empty text.
std::string vui_mod_error_or_default(const ModsHook* h);
