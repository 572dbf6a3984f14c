// The moderation list and moderation.ini.
#include "launcher/core/netplay_moderation.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// Keeps the ignored and blocked players in a fixed array and mirrors it to an ini file. Loading
// sets the path and parses the text line by line into the array. The functions that change an
// entry edit the array first and then rewrite the whole file from it, so a load has to come before
// the first save. Lookups scan the array for an exact id, and the blocked ids can be joined into
// one text. Ids are checked and labels blanked on the way in, which lets the writer put them out
// without escaping.
const char* const kVuiModerationHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

namespace {
// Rows 0 to g_count - 1 are in use. Rows behind them can hold old data, so a new row is zeroed
// before it is filled.
ModerationEntry g_entries[kVuiModerationMax];
int g_count = 0;
// Set by vui_moderation_load even when no file could be read. While it is false
// vui_moderation_save refuses, because g_path is not yet set.
bool g_loaded = false;
std::string g_path;
char g_save_error[256];

// Labels come from other players' chosen names: a line break or a control
// byte in one would split the line it is written on and forge entries or
// sections, so every control byte becomes a blank.
void copy_label(char* dst, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && i < size_t(kVuiModerationLabelMax) && src[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        dst[i] = (c < 0x20 || c == 0x7F) ? ' ' : char(c);
    }
    dst[i] = 0;
    // A label cut inside a UTF-8 sequence would leave half a character.
    while (i > 0 && (static_cast<unsigned char>(dst[i - 1]) & 0xC0) == 0x80) --i;
    // After the step back over continuation bytes, dst[i - 1] is the lead byte of the last
    // character. With 62 ASCII bytes and then E2 82 AC, the limit of 63 leaves E2 alone: it needs
    // 3 bytes and has 1, so the label ends at 62.
    if (i > 0 && (static_cast<unsigned char>(dst[i - 1]) & 0xC0) == 0xC0) {
        size_t lead = i - 1;
        unsigned char c = static_cast<unsigned char>(dst[lead]);
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        size_t have = std::strlen(dst) - lead;
        if (have < need) dst[lead] = 0;
    }
}

int find(const char* id) {
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_entries[i].id, id) == 0) return i;
    return -1;
}

bool id_ok(const char* id, size_t n) {
    if (n < 1 || n > size_t(kVuiModerationIdMax) || id[0] == '#') return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        // These bytes have a meaning elsewhere: '=' ends the key, '[' opens a section, ';' starts
        // a comment and separates the joined blocked ids, and blanks at the ends would be trimmed.
        // Bytes from 80 hex up are accepted.
        if (c <= 0x20 || c == 0x7F || c == '=' || c == '[' || c == ';') return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The index must name a row in use. Order is not kept, so an index held from before may name
// another entry: removing row 0 of A, B, C leaves C, B.
void remove_index(int i) {
    g_entries[i] = g_entries[g_count - 1];
    --g_count;
}
}  // namespace

size_t vui_trim_in_place(char* text) {
    if (!text) return 0;
    size_t start = 0;
    while (is_blank(text[start])) ++start;
    size_t n = std::strlen(text + start);
    // The ranges overlap, hence memmove; the extra byte carries the NUL along.
    if (start) std::memmove(text, text + start, n + 1);
    while (n > 0 && (is_blank(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
    return n;
}

bool vui_moderation_id_ok(const char* account_id) {
    return account_id && id_ok(account_id, std::strlen(account_id));
}

bool vui_take_line(const char* text, size_t size, size_t* pos, char* line, size_t cap) {
    if (!text || !pos || !line || cap == 0 || *pos >= size) return false;
    size_t end = *pos;
    while (end < size && text[end] != '\n') ++end;
    // The rest of a longer line is skipped, never read as a line of its own.
    size_t n = end - *pos;
    // One byte is kept for the NUL. With a cap of 8, "abcdefghij" and its LF yield "abcdefg", and
    // *pos still moves on by 11.
    if (n > cap - 1) n = cap - 1;
    std::memcpy(line, text + *pos, n);
    line[n] = 0;
    *pos = end < size ? end + 1 : end;
    return true;
}

void vui_moderation_parse(const char* text, size_t size) {
    g_count = 0;
    int section = 0;  // 0 none or unknown, 1 ignored, 2 blocked
    size_t pos = 0;
    char line[512];
    while (vui_take_line(text, size, &pos, line, sizeof line)) {
        // A NUL inside the line ends it.
        vui_trim_in_place(line);
        if (!line[0] || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // An unknown heading sets 0, so the lines under it are skipped instead of joining the
            // section before it.
            section = std::strcmp(line, "[ignored]") == 0 ? 1 : std::strcmp(line, "[blocked]") == 0 ? 2 : 0;
            continue;
        }
        if (section == 0) continue;
        // The first '=' splits the line, so a label may contain more of them. A line without one
        // is an id with an empty label.
        char* eq = std::strchr(line, '=');
        const char* value = "";
        if (eq) {
            *eq = 0;
            value = eq + 1;
        }
        char key[512];
        char label[512];
        std::snprintf(key, sizeof key, "%s", line);
        std::snprintf(label, sizeof label, "%s", value);
        size_t kn = vui_trim_in_place(key);
        vui_trim_in_place(label);
        if (!id_ok(key, kn)) continue;
        int at = find(key);
        if (at >= 0) {
            // One row per id: a repeated id merges into the first, and
            // blocked wins over ignored.
            if (section == 2) g_entries[at].kind = 2;
            // The first label that is not empty stays; a later row just fills a gap.
            if (!g_entries[at].label[0]) copy_label(g_entries[at].label, label, std::strlen(label));
            continue;
        }
        if (g_count >= kVuiModerationMax) break;
        ModerationEntry& e = g_entries[g_count++];
        std::memset(&e, 0, sizeof e);
        // id_ok has limited kn to 39, so the id and its NUL fit the 40 bytes.
        std::memcpy(e.id, key, kn + 1);
        copy_label(e.label, label, std::strlen(label));
        e.kind = section;
    }
}

void vui_moderation_load(const char* base_folder) {
    g_count = 0;
    g_loaded = true;
    g_path = std::string((base_folder && *base_folder) ? base_folder : ".") + "/moderation.ini";
    std::vector<uint8_t> data;
    // With no readable file the list stays empty but counts as loaded, so the next change can
    // create the file.
    if (!plat_read_file(g_path.c_str(), &data, nullptr, 0)) return;
    vui_moderation_parse(reinterpret_cast<const char*>(data.data()), data.size());
}

int vui_moderation_save() {
    if (!g_loaded) {
        std::snprintf(g_save_error, sizeof g_save_error, "the moderation list was never loaded");
        return -1;
    }
    // The text is built from the header and the array alone, so comments or unknown sections added
    // by hand do not outlast a save.
    std::string out = kVuiModerationHeader;
    static const char* const names[2] = {"ignored", "blocked"};
    // One pass per kind groups the rows under their heading, and a kind without entries gets no
    // heading.
    for (int kind = 1; kind <= 2; ++kind) {
        bool any = false;
        for (int i = 0; i < g_count; ++i) {
            if (g_entries[i].kind != kind) continue;
            if (!any) out += std::string("\n[") + names[kind - 1] + "]\n";
            any = true;
            out += g_entries[i].id;
            out += " = ";
            out += g_entries[i].label;
            out += "\n";
        }
    }
    char msg[200] = {0};
    if (!plat_write_file_atomic(g_path.c_str(), out.data(), out.size(), msg, sizeof msg)) {
        std::snprintf(g_save_error, sizeof g_save_error, "Could not save %s: %s", g_path.c_str(), msg);
        return -1;
    }
    g_save_error[0] = 0;
    return 0;
}

const char* vui_moderation_save_error() { return g_save_error; }

int vui_moderation_set(const char* account_id, const char* label, int kind) {
    // A missing id counts as nothing to do and answers 1, while a malformed one is refused with
    // -2.
    if (!account_id || !*account_id) return 1;
    if (kind < 0 || kind > 2 || !vui_moderation_id_ok(account_id)) return -2;
    int at = find(account_id);
    if (kind == 0) {
        if (at < 0) return 1;
        remove_index(at);
    } else {
        if (at < 0) {
            if (g_count >= kVuiModerationMax) return 1;
            at = g_count++;
            std::memset(&g_entries[at], 0, sizeof g_entries[at]);
            std::snprintf(g_entries[at].id, sizeof g_entries[at].id, "%s", account_id);
        }
        // A null or empty label keeps the one already stored, so a caller can change the kind by
        // id alone.
        if (label && *label) copy_label(g_entries[at].label, label, std::strlen(label));
        g_entries[at].kind = kind;
    }
    return vui_moderation_save() == 0 ? 0 : -1;
}

int vui_moderation_remove_at(int index) {
    if (index < 0 || index >= g_count) return 1;
    remove_index(index);
    return vui_moderation_save() == 0 ? 0 : -1;
}

int vui_moderation_count() { return g_count; }

int vui_moderation_entry(int index, char* id, size_t id_size, char* label, size_t label_size, int* kind) {
    if (index < 0 || index >= g_count) return 0;
    const ModerationEntry& e = g_entries[index];
    if (id && id_size) std::snprintf(id, id_size, "%s", e.id);
    if (label && label_size) std::snprintf(label, label_size, "%s", e.label);
    if (kind) *kind = e.kind;
    return 1;
}

int vui_moderation_kind(const char* account_id) {
    if (!account_id || !*account_id) return 0;
    int at = find(account_id);
    return at < 0 ? 0 : g_entries[at].kind;
}

bool vui_moderation_is_listed(const char* account_id) { return vui_moderation_kind(account_id) != 0; }
bool vui_moderation_is_blocked(const char* account_id) { return vui_moderation_kind(account_id) == 2; }

size_t vui_moderation_blocked_ids(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = 0;
    size_t need = 0;
    size_t written = 0;
    bool stopped = false;
    for (int i = 0; i < g_count; ++i) {
        if (g_entries[i].kind != 2) continue;
        // need counts every blocked id, written or not, so it tells whether this id is the first.
        size_t sep = need ? 1 : 0;
        size_t n = std::strlen(g_entries[i].id);
        // The last 1 is room for the NUL. For "abc" and "de" with a size of 6, "abc" needs 4 and
        // is written; ";de" would need 7, so writing stops there.
        if (buffer && !stopped && written + sep + n + 1 <= size) {
            if (sep) buffer[written++] = ';';
            std::memcpy(buffer + written, g_entries[i].id, n + 1);
            written += n;
        } else {
            stopped = true;
        }
        need += sep + n;
    }
    // The NUL is not counted: the example above answers 6 and needs a buffer of 7.
    return need;
}
