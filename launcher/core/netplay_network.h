// The network settings file, address texts and UDP port probes of the
// netplay pages. The probes only bind and close; nothing is sent.
#pragma once
#include <cstddef>

struct LauncherModel;

// "saves/netplay/network settings" under the working folder.
extern const char* const kVuiNetworkSettingsPath;
// Reads the file into the model's netplay fields; hands a non-empty URL to
// the provider. A missing file changes nothing.
void vui_load_network_settings(LauncherModel* m);
// Parses network settings text into the model (the loader and the fuzz target).
void vui_parse_network_settings(LauncherModel* m, const char* text, size_t size);
// Writes the file through a temporary name; a failure is put into the
// model's lobby status line. Answers whether it was written.
bool vui_save_network_settings(LauncherModel* m);
// The file's text for the model's fields.
size_t vui_format_network_settings(const LauncherModel* m, char* out, size_t size);

// The port after the last ':' when it is 1..65535, else 7777.
int vui_address_port(const char* text);
// Rewrites "host:port" with a new port; 0, or -1 (see the .cpp for when).
int vui_address_set_port(char* text, size_t size, int port);
int vui_udp_port_is_free(int port);
// The first bindable port of base, base+1, ... (tries of them, never past
// 65535), or -1.
int vui_udp_find_free_port(int base_port, int tries);
// "0.0.0.0:<port>" with the first bindable port of 7778..7809; 0 or -1.
int vui_lobby_bind_address(char* buffer, size_t size);
