// Fuzz target for the automation server's request lines: arbitrary bytes are
// framed into lines, dispatched and answered (NUL bytes and \u escapes of
// every shape among them: the seeds hold both). Every reply must be exactly one
// LF-terminated line of bounded size, and the argument readers must stay in
// their buffers (the sanitizer build checks the latter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/beneath.h"
#include "window/tcp_server.h"

namespace {

size_t replies = 0;

void check_reply(const char* data, size_t length) {
  if (!length || data[length - 1] != '\n' || memchr(data, '\n', length) != data + length - 1) abort();
  if (length > 64 + 4 * TCP_LINE_SIZE) abort();
  if (data[0] != '{' || data[length - 2] != '}') abort();
  replies++;
}

// Reads every kind of argument the real commands read and echoes them back.
void cmd_echo(int32_t id, const char* line) {
  int32_t n = 0;
  bool b = false;
  char small[4], text[1024], escaped[2100], fields[2300];
  memset(small, 'x', sizeof small);
  tcp_arg_int(line, "n", &n);
  tcp_arg_bool(line, "b", &b);
  if (tcp_arg_string(line, "s", small, sizeof small) && strlen(small) >= sizeof small) abort();
  text[0] = 0;
  // A value whose escapes cannot be undone leaves the buffer as it was.
  memcpy(text, "keep", 5);
  if (!tcp_arg_string(line, "path", text, sizeof text) && strcmp(text, "keep") != 0) abort();
  tcp_json_escape(text, escaped, sizeof escaped);
  size_t e = strlen(escaped);
  if (e < 2 || escaped[0] != '"' || escaped[e - 1] != '"') abort();
  snprintf(fields, sizeof fields, "\"n\":%d,\"b\":%s,\"path\":%s", int(n), b ? "true" : "false", escaped);
  tcp_reply_ok(id, fields);
}

void cmd_fail(int32_t id, const char* line) { tcp_reply_error(id, line); }

bool dispatch(void*, char* line, size_t length) {
  if (strlen(line) > length) abort();
  (void)tcp_line_looks_like_http(line);
  // A client-named path: an absolute one, or one that climbs, is never taken.
  const bool climbs = line[0] == '/' || strncmp(line, "../", 3) == 0 || strcmp(line, "..") == 0;
  if (climbs && plat_beneath_check_text(line) == PLAT_BENEATH_OK) abort();
  // A line holding a NUL is answered with the refusal and nothing else.
  const bool nul = memchr(line, 0, length) != nullptr;
  const size_t before = replies;
  tcp_dispatch_received(line, length);
  if (nul && replies != before + 1) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    tcp_clear_commands();
    tcp_register_command("echo", "reads every argument kind", cmd_echo);
    tcp_register_command("fail", "answers with the line as its error", cmd_fail);
    tcp_reply_sink = check_reply;
    ready = true;
  }
  static TcpLineBuffer buffer;
  buffer.length = 0;
  // Split the input at a point taken from its first byte so that framing
  // across receives is exercised as well.
  size_t cut = size ? size_t(data[0]) % (size + 1) : 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  tcp_line_feed(&buffer, bytes, cut, dispatch, nullptr);
  tcp_line_feed(&buffer, bytes + cut, size - cut, dispatch, nullptr);
  if (buffer.length >= TCP_LINE_SIZE) abort();
  // The same bytes inside a well-formed request, so that the argument
  // readers see values, quotes and escapes of every shape, not only noise.
  static std::string line;
  size_t half = size / 2;
  line.assign("{\"cmd\":\"echo\",\"id\":");
  line.append(bytes, half);
  line.append(",\"n\":");
  line.append(bytes, half);
  line.append(",\"b\":");
  line.append(bytes + half, size - half);
  line.append(",\"s\":\"");
  line.append(bytes + half, size - half);
  line.append(",\"path\":\"");
  line.append(bytes, size);
  line.append("\"}\n");
  buffer.length = 0;
  tcp_line_feed(&buffer, line.data(), line.size(), dispatch, nullptr);
  return 0;
}
