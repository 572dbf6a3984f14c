// The automation server: one loopback client at a time sends request lines
// (normally small JSON objects) and gets one JSON reply line for each. It is
// polled once per window pass and never waits for input, so a slow, silent
// or hostile client cannot hold up the game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/input.h"

constexpr int TCP_MAX_COMMANDS = 64;
constexpr size_t TCP_LINE_SIZE = 8192;  // bytes kept of one request line, terminator included
constexpr size_t TCP_RECV_CHUNK = 2048;
// Bytes read in one poll at most: a client that sends faster than the game
// runs is served over several passes instead of keeping one pass busy.
constexpr size_t TCP_POLL_BYTE_LIMIT = 64 * 1024;
// How long one reply may wait for a client that does not read before that
// client is dropped.
constexpr int TCP_SEND_TIMEOUT_MS = 250;
constexpr int TCP_DEFAULT_DEBUG_PORT = 4370;
// The one client slot is given up by a client that sends no complete request
// line for this long (seconds), so a forgotten connection cannot keep every
// other client out. It counts from the last whole line (or the connection),
// not the last byte: a client that trickles a line byte by byte and never
// ends it is idle too, and this bounds how long one line may take to come.
// KESTRUNE_DUD_TCP_IDLE sets it at start; 0 keeps idle clients forever.
constexpr int TCP_IDLE_TIMEOUT_DEFAULT_S = 300;
// Connections refused in one poll at most while the slot is taken.
constexpr int TCP_REFUSALS_PER_POLL = 4;
constexpr int TCP_ACTION_COUNT = 23;  // 0..7 player 1, 8..15 player 2, 16..22 shortcuts
constexpr int TCP_NAME_MAX = 63;

using TcpHandler = void (*)(int32_t id, const char* line);

struct TcpCommand {
  const char* name;
  const char* summary;
  TcpHandler handler;
};

// Held input, counted down once per pass. Key holds are input_held_keys
// (window/input.h), which the keyboard snapshot reads directly.
struct TcpHolds {
  int32_t buttons[INPUT_BUTTON_COUNT];  // virtual game-controller buttons
  int32_t actions[TCP_ACTION_COUNT];
};
extern TcpHolds tcp_holds;

// ---- request-line parsing (no sockets, no SDL) ----
// The value after the first `"key"` that is followed by blanks and a colon,
// with blanks skipped; null when there is none.
const char* tcp_find_key(const char* line, const char* key);
bool tcp_arg_int(const char* line, const char* key, int32_t* out);
bool tcp_arg_string(const char* line, const char* key, char* out, size_t size);
bool tcp_arg_bool(const char* line, const char* key, bool* out);
void tcp_json_escape(const char* text, char* out, size_t size);
// Cuts trailing CR and space characters in place; returns the new length.
size_t tcp_trim_line(char* line);
// The command word of a trimmed line: the "cmd" string, else the whole line.
void tcp_command_name(const char* line, char* out, size_t size);
int32_t tcp_request_id(const char* line);

// Assembles request lines from received bytes: an LF ends a line, bytes past
// TCP_LINE_SIZE - 1 of one line are dropped. on_line gets the line (NUL
// terminated) and the number of bytes kept of it, which tells a NUL byte
// inside it; it returns false to stop.
struct TcpLineBuffer {
  char data[TCP_LINE_SIZE];
  size_t length;
};
// Returns false when on_line asked to stop (the rest of the bytes are left).
bool tcp_line_feed(TcpLineBuffer* buffer, const char* bytes, size_t count,
                   bool (*on_line)(void* user, char* line, size_t length), void* user);

// ---- the server ----
// Port order: the window option, then KESTRUNE_DUD_TCP, then the debug port
// when debug.ini sits beside the executable; 0 means no server.
int tcp_choose_port(int option_port, const char* env_value, bool debug_ini_present);
// Decides the port and listens on it before the window opens: true when
// listening or when no server was asked for; false after saying why
// ("[dud tcp] cannot listen on port N: REASON").
bool tcp_open(int option_port);
// Once the window exists: says the server listens (opening it first when
// tcp_open was not called).
void tcp_start(int option_port);
void tcp_poll();
void tcp_hold_tick();
void tcp_close();
// Installs the four server entry points into the window's hooks.
void tcp_install_hooks();
bool tcp_listen(int port, char* reason = nullptr, size_t reason_size = 0);
int tcp_port();
bool tcp_has_client();
// The idle limit in milliseconds (0: none); tcp_start sets it from
// KESTRUNE_DUD_TCP_IDLE (seconds) or the default.
void tcp_set_idle_timeout_ms(long ms);
long tcp_idle_timeout_ms();
// The idle limit in milliseconds from the environment's text: a whole
// decimal number of seconds (0 for none); the default when absent, -1 when
// unreadable.
long tcp_idle_timeout_from_env(const char* env_value);

// The reply to a client-named path that would leave the working folder.
constexpr const char* TCP_PATH_OUTSIDE = "path must stay inside the working folder";
// The reply to a client-named path that passes through a link (the last
// name included): a link is never followed, wherever it points now.
constexpr const char* TCP_PATH_LINK = "path must not pass through a link";
// The reply to a client-named path where something other than a regular
// file sits (a FIFO, a device, a folder), or that names a folder ("." or a
// trailing '/'): its open could hold the window.
constexpr const char* TCP_PATH_NOT_FILE = "path must name a regular file";
// The held folder client-named files are resolved in (the working folder
// when the server started); -1 before that, which means the working folder.
int tcp_folder();
// Tests set this to act between a file command's resolution of its path
// and its use of it (another file or a link swapped in meanwhile); it gets
// the path as the client named it. Null otherwise.
extern void (*tcp_before_file_use)(const char* path);
// "ui" screenshots waiting for the next present at most; one more is refused.
constexpr int TCP_UI_SHOTS_MAX = 8;
// Whether a request line is HTTP speaking (a request line such as
// "POST / HTTP/1.1", or a header line "Name: value"): such a connection comes
// from a web page, not an automation client, and is closed unheard.
bool tcp_line_looks_like_http(const char* line);

void tcp_register_command(const char* name, const char* summary, TcpHandler handler);
void tcp_clear_commands();
int tcp_command_count();
const TcpCommand* tcp_command_at(int index);
void tcp_register_builtin_commands();
// Runs one request line (trailing CR and spaces are cut in place).
void tcp_dispatch_line(char* line);
// The reply to a request line that holds a NUL byte: text functions would
// stop there and run what came before it as the whole request.
constexpr const char* TCP_LINE_HAS_NUL = "request line holds a NUL byte";
// Runs one received line of `length` bytes: one that holds a NUL byte is
// refused with TCP_LINE_HAS_NUL (with its id when one can be read), any
// other goes to tcp_dispatch_line.
void tcp_dispatch_received(char* line, size_t length);

void tcp_reply_ok(int32_t id, const char* fields);
void tcp_reply_error(int32_t id, const char* text);
// Tests and the fuzz target take the replies instead of a socket; null
// gives them back to the client.
extern void (*tcp_reply_sink)(const char* data, size_t length);

// The window ORs held actions into the mapped input after mapping it.
void tcp_apply_action_holds(MappedInput* mapped);
// Called by the window after a present has drawn everything, before it is
// shown: answers every waiting "ui" screenshot, in the order asked.
void tcp_after_present();
// Waiting "ui" screenshots belong to the client that asked; they are dropped
// with that client.
void tcp_forget_pending_screenshot();
// The answer to a quit asked over the connection, once the window has tried
// the saves: ok when they were written, else an error with the reason (and
// whether the window stays open).
void tcp_answer_quit(bool saved, bool stays, const char* why);
// Frames argument of the hold commands: default 3, clamped to 1..36000.
int32_t tcp_arg_frames(const char* line);
// Hold countdown without the SDL side effects, for tests: what tcp_hold_tick
// does to the counters.
void tcp_reset_holds();
