// The moderation list: players the user chose to ignore (chat hidden) or to
// block (hidden everywhere, and handed to the netplay provider so the
// matchmaker does not pair them), kept by lobby-server account id in
// moderation.ini in the program folder. UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kVuiModerationMax = 512;
constexpr int kVuiModerationIdMax = 39;
constexpr int kVuiModerationLabelMax = 63;
// Room for every blocked id of a full list, joined by ";", and its NUL.
constexpr size_t kVuiBlockedIdsSize = size_t(kVuiModerationMax) * (kVuiModerationIdMax + 1);

struct ModerationEntry {
    char id[40];
    char label[64];
    int32_t kind;  // 1 ignored, 2 blocked
};

// The header the writer always emits (13 lines).
extern const char* const kVuiModerationHeader;

// Empties the list, marks it loaded, remembers "<folder>/moderation.ini"
// ("." for a null or empty folder) and reads it when it exists.
void vui_moderation_load(const char* base_folder);
// Rewrites the remembered file through a temporary name; 0, or -1 when the
// list was never loaded or the file could not be written (the old file then
// stays as it was and vui_moderation_save_error says why).
int vui_moderation_save();
const char* vui_moderation_save_error();
// Kind 1 or 2 adds or updates, 0 removes; then saves. Answers 0 when the
// list changed and was saved, 1 when nothing changed, -1 when the save
// failed (the change stays in memory), -2 when the id or kind is refused.
int vui_moderation_set(const char* account_id, const char* label, int kind);
// Removes the entry at an index (the last entry takes its place); then saves.
int vui_moderation_remove_at(int index);
int vui_moderation_count();
int vui_moderation_entry(int index, char* id, size_t id_size, char* label, size_t label_size, int* kind);
int vui_moderation_kind(const char* account_id);
bool vui_moderation_is_listed(const char* account_id);
bool vui_moderation_is_blocked(const char* account_id);
// Ids of the blocked entries in list order joined by ";". Answers the
// length the whole text needs; a null buffer only measures; once an id does
// not fit no later id is written.
size_t vui_moderation_blocked_ids(char* buffer, size_t size);
// Whether a lobby-server account id can be kept: 1..39 bytes, none of them
// a blank, a control byte, '=', '[', ';' or a leading '#'.
bool vui_moderation_id_ok(const char* account_id);
// Removes leading blanks and tabs and trailing blanks, tabs, CR and LF.
size_t vui_trim_in_place(char* text);

// The next LF-ended line of text from *pos into line (at most cap-1 bytes; the
// rest of a longer line is skipped); false once the text is used up.
bool vui_take_line(const char* text, size_t size, size_t* pos, char* line, size_t cap);
// Reads moderation.ini text into the list (used by the loader and the fuzz
// target); the list is emptied first.
void vui_moderation_parse(const char* text, size_t size);
