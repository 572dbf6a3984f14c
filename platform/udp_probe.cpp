// UDP bind probes over BSD sockets.
#include "platform/udp_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
bool g_loopback_only = false;

int bind_udp(int port, bool loopback, bool any_port = false) {
  if ((port < 1 && !(any_port && port == 0)) || port > 65535) return -1;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

void plat_udp_probe_loopback_only(bool loopback_only) { g_loopback_only = loopback_only; }

bool plat_udp_port_bindable(int port) {
  int fd = bind_udp(port, g_loopback_only);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int plat_udp_hold_loopback(int port) { return bind_udp(port, true, true); }
