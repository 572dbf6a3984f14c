// UDP bind probes and the once-only environment values (platform/udp_probe.cpp,
// platform/env_take.cpp).
#pragma once
#include <string>

// Whether a UDP port can be bound right now: an IPv4 datagram socket is bound
// to the probe address at the port and closed at once; nothing is sent or
// received. Every socket error counts as "not bindable". Ports outside
// 1..65535 are never bindable.
bool plat_udp_port_bindable(int port);
// The address probes bind to: all interfaces (the default) or, when
// loopback_only is set, 127.0.0.1 (tests never touch other interfaces).
void plat_udp_probe_loopback_only(bool loopback_only);
// Binds a UDP socket to 127.0.0.1:port (0: a port the system picks) and
// keeps it open (tests hold ports busy with it); -1 when the bind fails. Close it with
// plat_socket_close.
int plat_udp_hold_loopback(int port);

// Takes an environment variable once: its value is remembered and the
// variable is set to an empty text for the rest of the process, so nothing
// started later (threads, a second launcher run, child processes) sees it.
// Call it from the program's entry before any thread starts; later calls
// for the same name change nothing.
void plat_env_take_early(const char* name);
// The value of a name, handed out once: the first call answers what
// plat_env_take_early kept; otherwise the variable is read and emptied now,
// so a second call answers an empty text unless someone set it again.
std::string plat_env_take(const char* name);
