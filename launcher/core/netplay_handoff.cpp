// The netplay launch hand-off and its status file.
#include "launcher/core/netplay_handoff.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exec/mods_hook.h"
#include "launcher/core/descriptor.h"
#include "launcher/core/netplay_provider.h"
#include "launcher/core/settings.h"
#include "platform/platform.h"
#include "platform/udp_probe.h"

// Carries a match that another program negotiated into the game and reports how that went. The
// record path runs through a chain of checks: the provider's slots, the file's size and bytes, the
// provider's parser, the settled match and the mods. One reason string collects the first refusal,
// and the later steps skip themselves once it is filled. While it stays empty to the end, the
// match is taken and copied into the settings. Both outcomes end in a line on standard error and a
// status text written for the other program.
const char* const kVuiHandoffNoProvider =
    "this build of the game cannot start a match it did not negotiate itself; update the game";

// The hand-off copies the record with one memcpy of the record's size, so a mismatch would overrun
// the settings' array or leave part of it stale.
static_assert(sizeof(NetplayMatchRecord) == sizeof(LauncherSettings{}.netplay_match),
              "the settled match fills netplay_match exactly");

namespace {
// Length of the valid UTF-8 sequence at p (1..4), or 0 when it is not one.
size_t utf8_sequence(const unsigned char* p, size_t left) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // C0 and C1 are left out because they could only spell values below 80 hex, which one byte
    // already covers. Leads from F5 up would pass 10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is invalid, and this test keeps the loop from
    // reading beyond it.
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 82, then 20AC hex.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong spellings are refused: E0 80 AF would decode to 2F, below the 800 hex where three
    // bytes begin. F4 90 80 80 would give 110000, past the last code point.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogate halves are not characters in UTF-8; ED A0 80 would decode to D800.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The reason is at most 511 bytes; a provider's text is cut there.
std::string cut_reason(const char* text) {
    std::string r(text ? text : "");
    // The cut counts bytes and can split a character; vui_launch_status_text then turns each
    // leftover byte into U+FFFD.
    if (r.size() > 511) r.resize(511);
    return r;
}
}  // namespace

std::string vui_blank_controls(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test below 20 hex
        // without this cast.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

std::string vui_launch_status_text(int ok, const char* reason) {
    if (ok) return "{\"ok\":true}\n";
    std::string out = "{\"ok\":false,\"why\":\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(reason ? reason : "");
    size_t left = std::strlen(reinterpret_cast<const char*>(p));
    while (left > 0) {
        unsigned char c = *p;
        if (c < 0x20) {
            out += ' ';
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x80) {
            out += char(c);
        } else {
            size_t n = utf8_sequence(p, left);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                // Only the bad byte is stepped over, so a valid character right behind it is still
                // kept.
                n = 1;
            } else {
                out.append(reinterpret_cast<const char*>(p), n);
            }
            p += n;
            left -= n;
            continue;
        }
        ++p;
        --left;
    }
    out += "\"}\n";
    return out;
}

void vui_launch_status_write(const char* record_path, int ok, const char* reason) {
    if (!record_path || !*record_path) return;
    std::string status = std::string(record_path) + ".status";
    std::string text = vui_launch_status_text(ok, reason);
    // The path comes from the environment: the name is replaced by a file of
    // our own, never opened and truncated where it stands, so a link planted
    // at the name cannot send the write elsewhere.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[64];
        // The process id and attempt number keep temporary names apart. A taken name moves on to
        // the next attempt, while other failures give up at once.
        std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%d", plat_process_id(), attempt);
        std::string tmp = status + suffix;
        int fd = -1;
        PlatCreateResult r = plat_create_exclusive(tmp.c_str(), &fd);
        if (r == PLAT_EXISTS) continue;
        if (r != PLAT_CREATED) return;
        const PlatFileOps& ops = plat_system_file_ops;
        size_t done = 0;
        bool good = true;
        while (done < text.size()) {
            // A write may take fewer bytes than asked, so the loop resumes after those taken. Zero
            // counts as failure, or the loop could spin forever.
            long w = ops.write(fd, text.data() + done, text.size() - done);
            if (w <= 0) {
                good = false;
                break;
            }
            done += size_t(w);
        }
        // Closing comes before the rename and its failure counts too, so an incomplete text is not
        // moved to the status name.
        if (ops.close(fd) != 0) good = false;
        if (!good || ops.rename(tmp.c_str(), status.c_str()) != 0) ops.remove(tmp.c_str());
        return;
    }
}

int vui_netplay_launch_handoff_path(const std::string& record_path, LauncherSettings* settings,
                                    const ConsoleDescriptor* d, const char* content_path, char* out_path,
                                    size_t out_path_size, int* out_action) {
    if (record_path.empty()) return 0;
    // Refusal is the answer from here on; just the success branch at the end changes it to 0.
    if (out_action) *out_action = 1;
    const char* path = record_path.c_str();
    std::string reason;
    const NetplayProvider* np = d ? d->netplay : nullptr;
    if (!np || !np->parse_launch_record || !np->settled_match) {
        reason = kVuiHandoffNoProvider;
    } else {
        uint64_t size = 0;
        std::vector<uint8_t> data;
        char buf[1200];
        if (!plat_file_size(path, &size)) {
            reason = std::string("cannot read the launch record ") + path;
        } else if (size < 1 || size > kVuiLaunchRecordMax) {
            reason = std::string("the launch record ") + path + " is empty or too large";
        } else if (!plat_read_file(path, &data, buf, sizeof buf) || data.size() != size) {
            // A file that changed size under us is refused like a short read.
            reason = std::string("cannot read the launch record ") + path;
        }
        if (reason.empty()) {
            // The parser gets a pointer without a length, so the text needs its NUL. It is added
            // after the size comparison, which it would otherwise upset.
            data.push_back(0);
            char why[512];
            std::memset(why, 0, sizeof why);
            int refused = np->parse_launch_record(np->user, reinterpret_cast<const char*>(data.data()), why,
                                                  int32_t(sizeof why));
            // Zeroed before the call and closed after it, why reads as a text whether the provider
            // wrote nothing or filled all 512 bytes.
            why[sizeof why - 1] = 0;
            if (refused != 0) reason = why[0] ? std::string(why) : std::string("the game refused the launch record");
        }
        NetplayMatchRecord rec;
        std::memset(&rec, 0, sizeof rec);
        // A provider that answers yes but leaves the zeroed record alone is still refused, because
        // settled is then 0.
        if (reason.empty() && (!np->settled_match(np->user, &rec) || rec.settled == 0)) {
            const char* err = np->last_error ? np->last_error(np->user) : nullptr;
            reason = "the game could not settle the match";
            if (err && *err) reason += std::string(": ") + err;
        }
        // d cannot be null here: a null d leaves np null and takes the first branch.
        const ModsHook* mods = d->mods;
        // Zero means failure, and a missing hook is passed over. This runs before match_taken, so
        // a refusal leaves the match untaken and the settings untouched.
        if (reason.empty() && mods && mods->match_session_mods &&
            mods->match_session_mods(mods->user, content_path ? content_path : "") == 0)
            reason = "the game's mods could not be cleared for the match";
        if (reason.empty()) {
            if (np->match_taken) np->match_taken(np->user);
            if (settings) std::memcpy(settings->netplay_match, &rec, sizeof rec);
            if (out_path && out_path_size) vui_copy_text(out_path, out_path_size, content_path ? content_path : "");
            char tail[96];
            std::snprintf(tail, sizeof tail, " -> session %u, slot %d\n", rec.session, rec.seat);
            say("netplay handoff: " + vui_blank_controls(path) + tail);
            vui_launch_status_write(path, 1, nullptr);
            if (out_action) *out_action = 0;
            return 1;
        }
    }
    reason = cut_reason(reason.c_str());
    say("netplay handoff: " + vui_blank_controls(reason.c_str()) + "\n");
    vui_launch_status_write(path, 0, reason.c_str());
    return 1;
}

int vui_netplay_launch_handoff(LauncherSettings* settings, const ConsoleDescriptor* d, const char* content_path,
                               char* out_path, size_t out_path_size, int* out_action) {
    std::string path = plat_env_take(kVuiNetplayLaunchVariable);
    return vui_netplay_launch_handoff_path(path, settings, d, content_path, out_path, out_path_size, out_action);
}
