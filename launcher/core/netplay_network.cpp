// Network settings file, address texts and UDP port probes.
#include "launcher/core/netplay_network.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/model.h"
#include "launcher/core/netplay_moderation.h"
#include "platform/platform.h"
#include "platform/udp_probe.h"

// Loads and saves the few netplay settings kept between runs, edits address texts and looks for
// free UDP ports. The settings travel as key=value lines between a file under the working folder
// and the model's fields, with one function to parse them, one to format them, and a loader and a
// saver around those. The port search probes one candidate after another, and the lobby's bind
// address is built from the port it finds.
const char* const kVuiNetworkSettingsPath = "saves/netplay/network settings";

void vui_parse_network_settings(LauncherModel* m, const char* text, size_t size) {
    if (!m || !text) return;
    size_t pos = 0;
    char line[320];
    // At most 319 bytes of a line count.
    while (vui_take_line(text, size, &pos, line, sizeof line)) {
        // Lines ending in CR LF give the same value as lines ending in LF alone.
        if (char* cr = std::strchr(line, '\r')) *cr = 0;
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = 0;
        const char* value = eq + 1;
        // An empty value leaves the field as it was, so a setting saved blank does not wipe what
        // the model already holds.
        if (!*value) continue;
        if (std::strcmp(line, "lobby_url") == 0) {
            vui_copy_text(m->lobby_server_url, sizeof m->lobby_server_url, value);
        } else if (std::strcmp(line, "preferred_ip") == 0) {
            // One stored address fills both fields, the counterpart of the fallback in
            // vui_format_network_settings.
            vui_copy_text(m->detected_address, sizeof m->detected_address, value);
            vui_copy_text(m->net.preferred_ip, sizeof m->net.preferred_ip, value);
        } else if (std::strcmp(line, "preferred_port") == 0) {
            vui_copy_text(m->host_port_text, sizeof m->host_port_text, value);
        }
    }
}

void vui_load_network_settings(LauncherModel* m) {
    if (!m) return;
    std::vector<uint8_t> data;
    if (!plat_read_file(kVuiNetworkSettingsPath, &data, nullptr, 0)) return;
    vui_parse_network_settings(m, reinterpret_cast<const char*>(data.data()), data.size());
    // The test is on the model, so a URL it already held is passed on even when the file names
    // none.
    if (m->netplay_on && m->netplay && m->netplay->set_lobby_url && m->lobby_server_url[0])
        m->netplay->set_lobby_url(m->netplay->user, m->lobby_server_url);
}

size_t vui_format_network_settings(const LauncherModel* m, char* out, size_t size) {
    if (!m || !out || !size) return 0;
    // Fields are bounded by their arrays; line breaks in them would add keys,
    // so each value ends at its first CR or LF.
    auto line_of = [](const char* s, size_t cap) {
        // strnlen stops at the array's end, so a field without a NUL is not read past its bounds.
        std::string v(s, strnlen(s, cap));
        size_t cut = v.find_first_of("\r\n");
        if (cut != std::string::npos) v.resize(cut);
        return v;
    };
    const char* ip = m->net.preferred_ip[0] ? m->net.preferred_ip : m->detected_address;
    std::string text = "lobby_url=" + line_of(m->lobby_server_url, sizeof m->lobby_server_url) + "\n" +
                       "preferred_ip=" + line_of(ip, 64) + "\n" + "preferred_port=" +
                       line_of(m->host_port_text, sizeof m->host_port_text) + "\n";
    vui_copy_text(out, size, text.c_str());
    return text.size();
}

bool vui_save_network_settings(LauncherModel* m) {
    if (!m) return false;
    char text[512];
    size_t n = vui_format_network_settings(m, text, sizeof text);
    char msg[200] = {0};
    // The parent folder has to come first. If either folder fails, the write is skipped and msg
    // stays empty, which selects the folder message below.
    bool ok = plat_make_dir("saves") && plat_make_dir("saves/netplay") &&
              plat_write_file_atomic(kVuiNetworkSettingsPath, text, n, msg, sizeof msg);
    if (!ok)
        std::snprintf(m->net.lobby_status, sizeof m->net.lobby_status, "Could not save network settings: %s",
                      msg[0] ? msg : "cannot create saves/netplay");
    return ok;
}

int vui_address_port(const char* text) {
    if (!text || !*text) return 7777;
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1]) return 7777;
    // A decimal prefix with optional blanks and sign; anything after the
    // digits is ignored. Read by hand so a long digit run cannot overflow.
    const char* p = colon + 1;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    // The pointer moves past either sign, and only '-' sets the flag.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long v = 0;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        digits = true;
        // Once v passes 65535 further digits are consumed but not added: "host:99999999999" stops
        // at 99999 and falls back to 7777, while "host: +8080x" gives 8080.
        if (v <= 65535) v = v * 10 + (*p - '0');
        ++p;
    }
    if (!digits || negative || v < 1 || v > 65535) return 7777;
    return int(v);
}

// -1 without writing for a null buffer, a size below 4 or a port outside
// 1..65535; -1 after writing when the result did not fit (the buffer then
// holds the cut text).
int vui_address_set_port(char* text, size_t size, int port) {
    if (!text || size < 4 || port < 1 || port > 65535) return -1;
    size_t len = strnlen(text, size);
    std::string whole(text, len);
    size_t colon = whole.rfind(':');
    std::string host = colon == std::string::npos ? whole : whole.substr(0, colon);
    // At most 63 host bytes, a colon, five digits and the NUL make 70, which fits out.
    if (host.size() > 63) host.resize(63);
    if (host.empty()) host = "0.0.0.0";
    char out[96];
    int n = std::snprintf(out, sizeof out, "%s:%d", host.c_str(), port);
    vui_copy_text(text, size, out);
    return (n > 0 && size_t(n) < size) ? 0 : -1;
}

// The answer holds for the moment of the probe; another program can take the port before it is
// bound for use.
int vui_udp_port_is_free(int port) {
    if (port < 1 || port > 65535) return 0;
    return plat_udp_port_bindable(port) ? 1 : 0;
}

int vui_udp_find_free_port(int base_port, int tries) {
    if (base_port < 1 || base_port > 65535) base_port = 7777;
    if (tries <= 0) tries = 32;
    for (int i = 0; i < tries; ++i) {
        int port = base_port + i;
        // Near the top the search ends early: from 65530 it tries six ports, however many were
        // asked for.
        if (port > 65535) break;
        if (vui_udp_port_is_free(port)) return port;
    }
    return -1;
}

int vui_lobby_bind_address(char* buffer, size_t size) {
    // The search starts one above 7777, the port the address helpers fall back to.
    int port = vui_udp_find_free_port(7778, 32);
    if (port < 0 || !buffer || size <= 15) return -1;
    int n = std::snprintf(buffer, size, "0.0.0.0:%d", port);
    return (n > 0 && size_t(n) < size) ? 0 : -1;
}
