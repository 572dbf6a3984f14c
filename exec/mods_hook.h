// The mods provider's table: a user pointer and 32 pointer-sized slots that a
// game side with mod support hands to the launcher, the in-game menu and the
// diagnostics log. Every callback takes the user pointer first; a null slot
// makes each caller skip what needs it. Texts are NUL-terminated; "ok"
// results are nonzero on success; out records are zero-filled by the caller
// before every call. This program hands no table anywhere.
//
// The layout is an interface between separately built parts, so every record
// is pinned below: a change of a width is a change of the interface.
#pragma once
#include <cstddef>
#include <cstdint>

struct ModAuthorLink {
  char name[64];
  char url[64];
};

struct ModFeatureEntry {
  char id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char name[128];
  char author[96];
  ModAuthorLink links[20];
  int32_t link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char notice[256];
  int32_t enabled;
  int32_t option_count;
  int32_t notice_is_warning;
  int32_t camera_controls;
  int32_t developer_only;
  int32_t maturity;  // 0 normal, 1 experimental, 2 developer
  int32_t hidden_when_off;  // nonzero: the options are not listed while the feature is off
};

struct ModPackageEntry {
  char id[96];
  char version[32];
  char name[128];
  char author[96];
  ModAuthorLink links[20];
  int32_t link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char problem[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t has_problem;
};

enum : int32_t { MOD_OPTION_SWITCH = 0, MOD_OPTION_CHOICE = 1, MOD_OPTION_TEXT = 3 };  // anything else: integer

struct ModOptionEntry {
  char id[96];
  char label[128];
  char help[512];
  char group[96];
  char value[256];
  int32_t kind;
  int64_t min;
  int64_t max;
  int64_t step;
  int32_t choice_count;
  int32_t disabled;
};

struct ModOptionChoice {
  char value[128];
  char label[128];
};

struct ModVersionEntry {
  char text[32];
  int32_t current;
};

struct ModFileEntry {
  char id[96];
  char label[128];
  char help[512];
  char path[1024];
  char status[256];
  char patterns[128];
  char pattern_name[128];
  int32_t required;
  int32_t satisfied;
  char kind[64];
};

struct ModMessage {
  int32_t severity;
  char resource[192];
  char text[512];
  char other_package[96];
  char other_feature[96];
};

struct ModsHook {
  void* user;
  int (*package_count)(void* user);
  int (*package_entry)(void* user, int index, ModPackageEntry* out);
  int (*package_option_entry)(void* user, const char* package_id, int index, ModOptionEntry* out);
  int (*package_option_choice)(void* user, const char* package_id, ModOptionEntry* option, int index,
                               ModOptionChoice* out);
  int (*version_count)(void* user, const char* package_id);
  int (*version_entry)(void* user, const char* package_id, int index, ModVersionEntry* out);
  int (*install_package)(void* user, const char* path);
  int (*remove_package)(void* user, const char* package_id, const char* version);
  int (*enable_package)(void* user, const char* package_id, int enabled);
  int (*select_version)(void* user, const char* package_id, ModVersionEntry* version);
  int (*set_package_option)(void* user, const char* package_id, ModOptionEntry* option, const char* value);
  int (*commit)(void* user, const char* content_path);
  const char* (*last_error)(void* user);
  int (*feature_count)(void* user);
  int (*feature_entry)(void* user, int index, ModFeatureEntry* out);
  int (*feature_option_entry)(void* user, const char* package_id, const char* feature_id, int index,
                              ModOptionEntry* out);
  int (*feature_option_choice)(void* user, const char* package_id, const char* feature_id, ModOptionEntry* option,
                               int index, ModOptionChoice* out);
  int (*enable_feature)(void* user, const char* package_id, const char* feature_id, int enabled);
  int (*set_feature_option)(void* user, const char* package_id, const char* feature_id, ModOptionEntry* option,
                            const char* value);
  int (*message_count)(void* user, const char* package_id, const char* feature_id);
  int (*message_entry)(void* user, const char* package_id, const char* feature_id, int index, ModMessage* out);
  const char* package_extension;  // with its dot; null or empty: ".danmod"
  const char* package_type_name;
  int (*match_session_mods)(void* user, const char* content_path);
  int (*file_count)(void* user, const char* package_id, const char* feature_id);
  int (*file_entry)(void* user, const char* package_id, const char* feature_id, int index, ModFileEntry* out);
  int (*set_file)(void* user, const char* package_id, const char* feature_id, const char* file_id, const char* path);
  int (*failure_count)(void* user);
  int (*failure_entry)(void* user, int index, ModMessage* out);
  uint32_t hide_developer_features;
  uint32_t background_prepare;
  int (*prepare)(void* user, const char* content_path);  // 1 ready, 0 commit first, else error
  void* (*selection_token)(void* user);
};

static_assert(sizeof(void*) == 8, "the table's slots are 8 bytes wide");
static_assert(sizeof(ModsHook) == 33 * 8, "a user pointer and 32 slots");
static_assert(offsetof(ModsHook, commit) == 12 * 8 && offsetof(ModsHook, feature_count) == 14 * 8 &&
                  offsetof(ModsHook, enable_feature) == 18 * 8 && offsetof(ModsHook, package_extension) == 22 * 8 &&
                  offsetof(ModsHook, hide_developer_features) == 30 * 8 && offsetof(ModsHook, selection_token) == 32 * 8,
              "slot order");
static_assert(sizeof(ModAuthorLink) == 128);
static_assert(offsetof(ModFeatureEntry, links) == 576 && offsetof(ModFeatureEntry, link_count) == 3136 &&
                  offsetof(ModFeatureEntry, enabled) == 4388 && offsetof(ModFeatureEntry, hidden_when_off) == 4412 &&
                  sizeof(ModFeatureEntry) == 4416,
              "feature record layout");
static_assert(offsetof(ModPackageEntry, enabled) == 4132 && sizeof(ModPackageEntry) == 4148, "package record layout");
static_assert(offsetof(ModOptionEntry, kind) == 1088 && offsetof(ModOptionEntry, min) == 1096 &&
                  offsetof(ModOptionEntry, step) == 1112 && offsetof(ModOptionEntry, disabled) == 1124 &&
                  sizeof(ModOptionEntry) == 1128,
              "option record layout");
static_assert(sizeof(ModOptionChoice) == 256 && sizeof(ModVersionEntry) == 36, "choice and version records");
static_assert(offsetof(ModFileEntry, required) == 2272 && sizeof(ModFileEntry) == 2344, "file record layout");
static_assert(offsetof(ModMessage, resource) == 4 && sizeof(ModMessage) == 900, "message record layout");
