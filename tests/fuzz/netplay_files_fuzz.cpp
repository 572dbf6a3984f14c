// Fuzz target for the netplay files and texts: moderation.ini, the network
// settings file, address texts and the launch status escaper. Any bytes
// leave every field terminated inside its array, every kept id valid and
// unique, and a status line that is strict JSON in valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/core/model.h"
#include "launcher/core/netplay_handoff.h"
#include "launcher/core/netplay_moderation.h"
#include "launcher/core/netplay_network.h"

namespace {

void require(bool ok) {
    if (!ok) abort();
}

template <size_t N>
void terminated(const char (&a)[N]) {
    require(std::memchr(a, 0, N) != nullptr);
}

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : (c & (0x7F >> n));
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

void check_status(const std::string& reason) {
    std::string line = vui_launch_status_text(0, reason.c_str());
    const std::string head = "{\"ok\":false,\"why\":\"";
    require(line.compare(0, head.size(), head) == 0);
    require(line.size() >= head.size() + 3 && line.compare(line.size() - 3, 3, "\"}\n") == 0);
    require(valid_utf8(line));
    // The string body: escapes only for '"' and '\', no control bytes, no
    // bare quote before the end.
    for (size_t i = head.size(); i < line.size() - 3; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        require(c >= 0x20);
        if (c == '\\') {
            ++i;
            require(i < line.size() - 3 && (line[i] == '"' || line[i] == '\\'));
        } else {
            require(c != '"');
        }
    }
    std::string err = vui_blank_controls(reason.c_str());
    for (char c : err) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);

    vui_moderation_parse(text, size);
    int n = vui_moderation_count();
    require(n >= 0 && n <= kVuiModerationMax);
    size_t blocked_need = 0;
    for (int i = 0; i < n; ++i) {
        char id[64], label[80];
        int kind = 0;
        require(vui_moderation_entry(i, id, sizeof id, label, sizeof label, &kind) == 1);
        require(vui_moderation_id_ok(id));
        require(std::strlen(label) <= 63);
        for (const char* p = label; *p; ++p) require(static_cast<unsigned char>(*p) >= 0x20);
        require(kind == 1 || kind == 2);
        require(vui_moderation_kind(id) == kind);  // one row per id
        if (kind == 2) blocked_need += (blocked_need ? 1 : 0) + std::strlen(id);
    }
    static char ids[kVuiBlockedIdsSize];
    require(vui_moderation_blocked_ids(ids, sizeof ids) == blocked_need);
    require(std::strlen(ids) == blocked_need);

    static LauncherModel m;
    std::memset(&m, 0, sizeof m);
    vui_parse_network_settings(&m, text, size);
    terminated(m.lobby_server_url);
    terminated(m.detected_address);
    terminated(m.net.preferred_ip);
    terminated(m.host_port_text);
    char written[512];
    vui_format_network_settings(&m, written, sizeof written);
    terminated(written);

    std::string line(text, size);
    line = line.substr(0, line.find('\0'));
    int port = vui_address_port(line.c_str());
    require(port >= 1 && port <= 65535);
    for (size_t cap : {size_t(4), size_t(16), size_t(96)}) {
        char buf[96];
        std::memset(buf, 0, sizeof buf);
        std::memcpy(buf, line.data(), line.size() < cap - 1 ? line.size() : cap - 1);
        int r = vui_address_set_port(buf, cap, 1 + int(size % 65535));
        require(std::memchr(buf, 0, cap) != nullptr);
        if (r == 0) require(vui_address_port(buf) == 1 + int(size % 65535));
    }

    check_status(line.substr(0, 600));
    return 0;
}
