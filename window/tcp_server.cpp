// The automation server's sockets, framing, command table and replies. Every
// call happens on the window's main thread between two frames.
#include "window/tcp_server.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exec/plugin_host.h"
#include "platform/beneath.h"
#include "platform/platform.h"
#include "window/window.h"

TcpHolds tcp_holds;
void (*tcp_reply_sink)(const char* data, size_t length) = nullptr;

namespace {

struct TcpServer {
  int listener = PLAT_NO_SOCKET;
  int client = PLAT_NO_SOCKET;
  int port = 0;
  // The folder client-named files live in, held from the start: every such
  // file is reached from it when it is opened, whatever is renamed or
  // swapped for a link meanwhile.
  int folder = -1;
  bool library_started = false;
  TcpLineBuffer line{};
  TcpCommand commands[TCP_MAX_COMMANDS]{};
  int count = 0;
  long idle_timeout_ms = long(TCP_IDLE_TIMEOUT_DEFAULT_S) * 1000;
  // When the client's last whole request line came (or it connected).
  std::chrono::steady_clock::time_point last_line{};
};
TcpServer server;
// Reused for every reply, so answering does not allocate once it has grown.
std::string reply_buffer;

void close_client() {
  plat_socket_close(server.client);
  server.client = PLAT_NO_SOCKET;
  server.line.length = 0;
  tcp_forget_pending_screenshot();
}

// Pushes out a whole reply. A client that stops reading is given a short
// grace and then dropped: the game loop never waits longer than that.
void send_all(const char* data, size_t length) {
  if (tcp_reply_sink) {
    tcp_reply_sink(data, length);
    return;
  }
  if (server.client == PLAT_NO_SOCKET) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TCP_SEND_TIMEOUT_MS);
  size_t sent = 0;
  while (sent < length) {
    long n = plat_socket_send(server.client, data + sent, length - sent);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n == PLAT_IO_WOULD_BLOCK) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() > 0 && plat_socket_wait_writable(server.client, int(left.count()))) continue;
    }
    close_client();
    return;
  }
}

// A connection that cannot be served is told why in one error line (the
// format of every reply) and closed. What it already sent is read first, so
// that the close does not reset the connection before the line arrives.
void refuse_with(int fd, const char* text) {
  char escaped[512], line[640];
  tcp_json_escape(text, escaped, sizeof escaped);
  int n = snprintf(line, sizeof line, "{\"id\":0,\"ok\":false,\"err\":%s}\n", escaped);
  if (n > 0 && size_t(n) < sizeof line) plat_socket_send(fd, line, size_t(n));
  char sink[2048];
  for (int i = 0; i < 8 && plat_socket_recv(fd, sink, sizeof sink) > 0; i++) {
  }
  plat_socket_close(fd);
}

std::string busy_text() {
  char text[200];
  if (server.idle_timeout_ms > 0)
    snprintf(text, sizeof text,
             "another client is connected; the server takes one client at a time (one idle for %ld s is dropped)",
             (server.idle_timeout_ms + 999) / 1000);
  else
    snprintf(text, sizeof text, "another client is connected; the server takes one client at a time");
  return text;
}

void send_line(std::string& text) {
  text += '\n';
  send_all(text.data(), text.size());
}

void cmd_help(int32_t id, const char*) {
  std::string fields = "\"commands\":[";
  char name[2 * TCP_NAME_MAX + 8], summary[1024];
  for (int i = 0; i < server.count; i++) {
    tcp_json_escape(server.commands[i].name, name, sizeof name);
    tcp_json_escape(server.commands[i].summary, summary, sizeof summary);
    fields += i ? "," : "";
    fields += "{\"name\":";
    fields += name;
    fields += ",\"summary\":";
    fields += summary;
    fields += "}";
  }
  fields += "]";
  tcp_reply_ok(id, fields.c_str());
}

bool dispatch_from_client(void*, char* line, size_t length) {
  if (tcp_line_looks_like_http(line)) {
    // A web page's request: nothing on this connection is run, and no
    // reply tells the page anything.
    fprintf(stderr, "[dud tcp] closed a connection that speaks HTTP\n");
    close_client();
    return false;
  }
  server.last_line = std::chrono::steady_clock::now();
  tcp_dispatch_received(line, length);
  return server.client != PLAT_NO_SOCKET;
}

// Only the user who runs the game may drive it: another local user's
// connection is closed before a byte of it is read.
bool client_is_ours(int client) {
  unsigned uid = 0;
  if (!plat_socket_peer_uid(client, &uid)) {
    fprintf(stderr, "[dud tcp] refused a connection whose owner cannot be found\n");
    return false;
  }
  if (uid != plat_user_id()) {
    fprintf(stderr, "[dud tcp] refused a connection of another user (uid %u)\n", uid);
    return false;
  }
  return true;
}

}  // namespace

int tcp_choose_port(int option_port, const char* env_value, bool debug_ini_present) {
  if (option_port != 0) return option_port;
  if (env_value && env_value[0]) {
    long v = strtol(env_value, nullptr, 10);
    if (v != 0) return v > INT32_MAX ? INT32_MAX : v < 0 ? -1 : int(v);
  }
  return debug_ini_present ? TCP_DEFAULT_DEBUG_PORT : 0;
}

void tcp_register_command(const char* name, const char* summary, TcpHandler handler) {
  if (server.count >= TCP_MAX_COMMANDS || !name || !handler) return;
  server.commands[server.count++] = TcpCommand{name, summary ? summary : "", handler};
}

void tcp_clear_commands() { server.count = 0; }
int tcp_command_count() { return server.count; }
const TcpCommand* tcp_command_at(int index) {
  return index >= 0 && index < server.count ? &server.commands[index] : nullptr;
}

bool tcp_listen(int port, char* reason, size_t reason_size) {
  if (reason && reason_size) snprintf(reason, reason_size, "%s", strerror(EINVAL));
  if (server.listener != PLAT_NO_SOCKET) tcp_close();
  if (port <= 0 || port > 65535) return false;
  if (!plat_sockets_start()) return false;
  server.library_started = true;
  char msg[256];
  int fd = plat_tcp_listen_loopback(port, 1, msg, sizeof msg);
  if (fd == PLAT_NO_SOCKET) {
    // The system's reason alone ("Address already in use"), not the step.
    if (reason && reason_size) snprintf(reason, reason_size, "%s", strerror(errno));
    plat_sockets_stop();
    server.library_started = false;
    return false;
  }
  server.listener = fd;
  server.port = port;
  if (server.folder < 0) server.folder = plat_folder_hold(".");
  server.line.length = 0;
  bool has_help = false;
  for (int i = 0; i < server.count; i++) has_help |= !strcmp(server.commands[i].name, "help");
  if (!has_help) tcp_register_command("help", "list the commands", cmd_help);
  return true;
}

int tcp_port() { return server.port; }
int tcp_folder() { return server.folder; }
bool tcp_has_client() { return server.client != PLAT_NO_SOCKET; }
void tcp_set_idle_timeout_ms(long ms) { server.idle_timeout_ms = ms < 0 ? 0 : ms; }
long tcp_idle_timeout_ms() { return server.idle_timeout_ms; }

long tcp_idle_timeout_from_env(const char* env_value) {
  if (!env_value || !*env_value) return long(TCP_IDLE_TIMEOUT_DEFAULT_S) * 1000;
  char* end = nullptr;
  errno = 0;
  long seconds = strtol(env_value, &end, 10);
  if (errno || end == env_value || *end || seconds < 0 || seconds > 24L * 3600 * 365) return -1;
  return seconds * 1000;
}

bool tcp_open(int option_port) {
  std::string debug_ini = config_default_path();
  size_t slash = debug_ini.rfind('/');
  debug_ini = (slash == std::string::npos ? std::string(".") : debug_ini.substr(0, slash)) + "/debug.ini";
  // Looked at without waiting: a FIFO of that name must not hold the start.
  const bool debug_ini_present = plat_check_read(debug_ini.c_str(), UINT64_MAX, nullptr, 0) == PLAT_READ_OK;
  const char* env_port = getenv("KESTRUNE_DUD_TCP");
  if (option_port == 0 && env_port && env_port[0]) {
    // A value with no port in it would otherwise leave the window without a
    // server and without a word.
    char* end = nullptr;
    const long v = strtol(env_port, &end, 10);
    if (end == env_port || v < 0)
      fprintf(stderr, "[dud tcp] KESTRUNE_DUD_TCP=%s is not a port number (1..65535)\n", env_port);
  }
  int port = tcp_choose_port(option_port, env_port, debug_ini_present);
  if (port <= 0) return true;
  const char* idle = getenv("KESTRUNE_DUD_TCP_IDLE");
  long idle_ms = tcp_idle_timeout_from_env(idle);
  if (idle_ms < 0) {
    idle_ms = tcp_idle_timeout_from_env(nullptr);
    fprintf(stderr, "[dud tcp] KESTRUNE_DUD_TCP_IDLE=%s is not a number of seconds; the default of %d s holds\n",
            idle, TCP_IDLE_TIMEOUT_DEFAULT_S);
  }
  tcp_set_idle_timeout_ms(idle_ms);
  tcp_clear_commands();
  tcp_register_builtin_commands();
  const GameExtensionHook* ext = hook_game_extension();
  if (ext && ext->tcp_commands) ext->tcp_commands(ext->user);
  char reason[256];
  if (tcp_listen(port, reason, sizeof reason)) return true;
  fprintf(stderr, "[dud tcp] cannot listen on port %d: %s\n", port, reason);
  // A server asked for (--tcp, KESTRUNE_DUD_TCP) that cannot be had ends
  // the run: a script waiting for it would otherwise wait on a window that
  // runs without it. The debug port of a debug.ini is only offered.
  return tcp_choose_port(option_port, env_port, false) <= 0;
}

void tcp_start(int option_port) {
  if (server.listener == PLAT_NO_SOCKET && !tcp_open(option_port)) return;
  if (server.listener == PLAT_NO_SOCKET) return;
  printf("[dud tcp] listening on 127.0.0.1:%d\n", server.port);
  fflush(stdout);
}

void tcp_poll() {
  if (server.listener == PLAT_NO_SOCKET) return;
  const auto now = std::chrono::steady_clock::now();
  if (server.client == PLAT_NO_SOCKET) {
    int client = plat_tcp_accept(server.listener);
    if (client == PLAT_NO_SOCKET) return;
    if (!client_is_ours(client)) {
      plat_socket_close(client);
      return;
    }
    server.client = client;
    server.line.length = 0;
    server.last_line = now;
  }
  char chunk[TCP_RECV_CHUNK];
  size_t total = 0;
  while (total < TCP_POLL_BYTE_LIMIT) {
    long n = plat_socket_recv(server.client, chunk, sizeof chunk);
    if (n == PLAT_IO_WOULD_BLOCK) break;
    if (n <= 0) {
      close_client();
      return;
    }
    total += size_t(n);
    if (!tcp_line_feed(&server.line, chunk, size_t(n), dispatch_from_client, nullptr)) return;
  }
  if (server.client == PLAT_NO_SOCKET) return;
  if (server.idle_timeout_ms > 0 && now - server.last_line >= std::chrono::milliseconds(server.idle_timeout_ms)) {
    // Dropped before newcomers are looked at: one that waits now is served
    // at the next poll. A line begun and never ended counts as nothing.
    const long seconds = (server.idle_timeout_ms + 999) / 1000;
    const bool partial = server.line.length > 0;
    fprintf(stderr, "[dud tcp] dropped a client that sent %s for %ld s\n",
            partial ? "no complete line" : "nothing", seconds);
    char text[160];
    snprintf(text, sizeof text, "%s for %ld s; the connection is closed to free the server's one slot",
             partial ? "no complete request line" : "nothing received", seconds);
    const int fd = server.client;
    server.client = PLAT_NO_SOCKET;
    server.line.length = 0;
    tcp_forget_pending_screenshot();
    refuse_with(fd, text);
    return;
  }
  // The slot is still taken (a client that has just left was seen above, so
  // the next one is not turned away): a newcomer learns why it is not served
  // instead of waiting unheard. Another user's connection is closed unheard.
  for (int i = 0; i < TCP_REFUSALS_PER_POLL; i++) {
    int other = plat_tcp_accept(server.listener);
    if (other == PLAT_NO_SOCKET) break;
    if (client_is_ours(other)) refuse_with(other, busy_text().c_str());
    else plat_socket_close(other);
  }
}

void tcp_close() {
  close_client();
  plat_socket_close(server.listener);
  server.listener = PLAT_NO_SOCKET;
  server.port = 0;
  plat_folder_release(server.folder);
  server.folder = -1;
  if (server.library_started) plat_sockets_stop();
  server.library_started = false;
}

void tcp_install_hooks() {
  win_part_hooks.tcp_open = tcp_open;
  win_part_hooks.tcp_start = tcp_start;
  win_part_hooks.tcp_poll = tcp_poll;
  win_part_hooks.tcp_hold_tick = tcp_hold_tick;
  win_part_hooks.tcp_close = tcp_close;
  win_part_hooks.tcp_answer_quit = tcp_answer_quit;
}

void tcp_dispatch_line(char* line) {
  if (!tcp_trim_line(line)) return;
  char name[TCP_NAME_MAX + 1];
  tcp_command_name(line, name, sizeof name);
  int32_t id = tcp_request_id(line);
  for (int i = 0; i < server.count; i++) {
    if (!strcmp(server.commands[i].name, name)) {
      server.commands[i].handler(id, line);
      return;
    }
  }
  tcp_reply_error(id, "unknown command (try help)");
}

void tcp_dispatch_received(char* line, size_t length) {
  if (!memchr(line, 0, length)) return tcp_dispatch_line(line);
  // Nothing of it runs; its id is read with the NUL bytes taken as blanks.
  for (size_t i = 0; i < length; i++)
    if (!line[i]) line[i] = ' ';
  tcp_reply_error(tcp_request_id(line), TCP_LINE_HAS_NUL);
}

void tcp_reply_ok(int32_t id, const char* fields) {
  if (!fields) fields = "";
  size_t size = strlen(fields) + 64;
  reply_buffer.resize(size);
  int n = snprintf(&reply_buffer[0], size, "{\"id\":%d,\"ok\":true%s%s}", int(id), fields[0] ? "," : "", fields);
  reply_buffer.resize(n > 0 && size_t(n) < size ? size_t(n) : size - 1);
  send_line(reply_buffer);
}

void tcp_reply_error(int32_t id, const char* text) {
  char escaped[512];
  tcp_json_escape(text, escaped, sizeof escaped);
  char line[640];
  int n = snprintf(line, sizeof line, "{\"id\":%d,\"ok\":false,\"err\":%s}", int(id), escaped);
  reply_buffer.assign(line, n > 0 && size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
  send_line(reply_buffer);
}

int32_t tcp_arg_frames(const char* line) {
  int32_t frames = 3;
  tcp_arg_int(line, "frames", &frames);
  if (frames < 1) frames = 1;
  if (frames > 36000) frames = 36000;
  return frames;
}

void tcp_hold_tick() {
  for (int k = 0; k < INPUT_KEY_COUNT; k++) {
    if (input_held_keys[k] <= 0) continue;
    if (--input_held_keys[k] == 0) win_push_key_event(k, false);
  }
  for (int b = 0; b < INPUT_BUTTON_COUNT; b++) {
    if (tcp_holds.buttons[b] <= 0) continue;
    if (--tcp_holds.buttons[b] == 0) win_virtual_pad_button(b, false);
  }
  for (int a = 0; a < TCP_ACTION_COUNT; a++)
    if (tcp_holds.actions[a] > 0) tcp_holds.actions[a]--;
}

void tcp_reset_holds() {
  memset(input_held_keys, 0, sizeof input_held_keys);
  tcp_holds = TcpHolds{};
}

void tcp_apply_action_holds(MappedInput* mapped) {
  for (int i = 0; i < 16; i++)
    if (tcp_holds.actions[i] > 0) mapped->pads[i / 8] |= uint8_t(0x80 >> (i % 8));
  for (int s = 0; s < SHORTCUT_COUNT; s++)
    if (tcp_holds.actions[16 + s] > 0) mapped->shortcuts[s] = 1;
}
