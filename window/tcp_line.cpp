// Reading request lines. A request line comes from outside the program: it is
// only ever scanned for a few quoted keys, every copy is bounded by its
// buffer, and nothing in it is executed or used as a format.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/tcp_server.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Length of a quoted string starting at v (v[0] is the opening quote) up to
// and including its closing quote; 0 when the line ends first.
size_t quoted_span(const char* v) {
  size_t i = 1;
  for (;;) {
    char c = v[i];
    if (!c) return 0;
    if (c == '\\') {
      if (!v[i + 1]) return 0;
      i += 2;
      continue;
    }
    if (c == '"') return i + 1;
    i++;
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the four hexadecimal digits at p, or -1.
long hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; i++) {
    const int d = hex_digit(p[i]);  // a NUL ends the text and is no digit
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The code point of the \u escape at p (p[0] is the backslash) and the bytes
// it takes; -1 when it is none a text can hold: fewer than four digits, a
// surrogate without its pair, or U+0000 (a NUL would cut the text short).
long unicode_escape(const char* p, size_t* used) {
  const long hi = hex4(p + 2);
  *used = 6;
  if (hi <= 0 || (hi >= 0xDC00 && hi <= 0xDFFF)) return -1;
  if (hi < 0xD800 || hi > 0xDBFF) return hi;
  if (p[6] != '\\' || p[7] != 'u') return -1;
  const long lo = hex4(p + 8);
  if (lo < 0xDC00 || lo > 0xDFFF) return -1;
  *used = 12;
  return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
}

// The UTF-8 form of a code point; its length.
size_t utf8(long cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Copies the body of a quoted string into out (at most size - 1 bytes kept;
// a character whose UTF-8 form does not fit whole is not begun), undoing
// JSON's escapes as a standard encoder writes them: \n \t \r \b \f, \uXXXX
// (surrogate pairs too) in UTF-8; any other escaped character stands for
// itself. False, with nothing copied, when an escape cannot be undone: a
// client's file name must never lose its backslash and become another name.
bool copy_quoted(const char* v, char* out, size_t size) {
  for (int pass = 0; pass < 2; pass++) {
    const bool copying = pass == 1;
    size_t n = 0;
    bool full = false;
    for (size_t i = 1; v[i] && v[i] != '"';) {
      char bytes[4];
      size_t count = 1;
      bytes[0] = v[i];
      size_t used = 1;
      if (v[i] == '\\' && v[i + 1]) {
        used = 2;
        switch (v[i + 1]) {
          case 'n': bytes[0] = '\n'; break;
          case 't': bytes[0] = '\t'; break;
          case 'r': bytes[0] = '\r'; break;
          case 'b': bytes[0] = '\b'; break;
          case 'f': bytes[0] = '\f'; break;
          case 'u': {
            const long cp = unicode_escape(v + i, &used);
            if (cp < 0) return false;
            count = utf8(cp, bytes);
            break;
          }
          default: bytes[0] = v[i + 1]; break;
        }
      }
      i += used;
      if (!copying || full) continue;
      if (n + count + 1 > size) {
        full = true;
        continue;
      }
      memcpy(out + n, bytes, count);
      n += count;
    }
    if (copying) out[n] = 0;
  }
  return true;
}

}  // namespace

const char* tcp_find_key(const char* line, const char* key) {
  if (!line || !key) return nullptr;
  size_t klen = strlen(key);
  for (const char* p = strchr(line, '"'); p; p = strchr(p + 1, '"')) {
    if (strncmp(p + 1, key, klen) != 0 || p[1 + klen] != '"') continue;
    const char* q = p + klen + 2;
    while (is_blank(*q)) q++;
    if (*q != ':') continue;
    q++;
    while (is_blank(*q)) q++;
    return q;
  }
  return nullptr;
}

bool tcp_arg_int(const char* line, const char* key, int32_t* out) {
  const char* v = tcp_find_key(line, key);
  if (!v) return false;
  if (*v == '"') v++;
  char* end = nullptr;
  errno = 0;
  long long value = strtoll(v, &end, 0);
  if (end == v) return false;
  // Out-of-range numbers saturate rather than wrap, so a huge address never
  // turns into a small valid one.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  *out = int32_t(value);
  return true;
}

bool tcp_arg_string(const char* line, const char* key, char* out, size_t size) {
  const char* v = tcp_find_key(line, key);
  if (!v || *v != '"' || !size || !quoted_span(v)) return false;
  return copy_quoted(v, out, size);
}

bool tcp_arg_bool(const char* line, const char* key, bool* out) {
  const char* v = tcp_find_key(line, key);
  if (!v) return false;
  if (!strncmp(v, "true", 4) || *v == '1') {
    *out = true;
    return true;
  }
  if (!strncmp(v, "false", 5) || *v == '0') {
    *out = false;
    return true;
  }
  return false;
}

void tcp_json_escape(const char* text, char* out, size_t size) {
  if (!size) return;
  if (size < 3) {
    out[0] = 0;
    return;
  }
  if (!text) text = "";
  size_t n = 0;
  out[n++] = '"';
  // Room is checked before each character: an escape takes at most six
  // bytes, and the closing quote and terminator always still fit.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && size - n >= 8; p++) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out[n++] = '\\';
      out[n++] = char(c);
    } else if (c == '\n') {
      out[n++] = '\\';
      out[n++] = 'n';
    } else if (c < 0x20) {
      n += size_t(snprintf(out + n, size - n, "\\u%04x", c));
    } else {
      out[n++] = char(c);
    }
  }
  out[n++] = '"';
  out[n] = 0;
}

size_t tcp_trim_line(char* line) {
  size_t n = strlen(line);
  while (n && (line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = 0;
  return n;
}

void tcp_command_name(const char* line, char* out, size_t size) {
  if (!size) return;
  size_t cap = size - 1 < size_t(TCP_NAME_MAX) ? size - 1 : size_t(TCP_NAME_MAX);
  const char* v = tcp_find_key(line, "cmd");
  if (v && *v == '"') {
    // An escape that cannot be undone names no command.
    if (!copy_quoted(v, out, cap + 1)) out[0] = 0;
    return;
  }
  snprintf(out, cap + 1, "%s", line);
}

int32_t tcp_request_id(const char* line) {
  int32_t id = 0;
  tcp_arg_int(line, "id", &id);
  return id;
}

bool tcp_line_feed(TcpLineBuffer* buffer, const char* bytes, size_t count,
                   bool (*on_line)(void* user, char* line, size_t length), void* user) {
  for (size_t i = 0; i < count; i++) {
    char c = bytes[i];
    if (c == '\n') {
      const size_t length = buffer->length;
      buffer->data[length] = 0;
      buffer->length = 0;
      if (!on_line(user, buffer->data, length)) return false;
      continue;
    }
    if (buffer->length < TCP_LINE_SIZE - 1) buffer->data[buffer->length++] = c;
  }
  return true;
}

bool tcp_line_looks_like_http(const char* line) {
  if (!line) return false;
  // A request line: a method word in capitals, a space, a target and a
  // version ("GET / HTTP/1.1"), or one of the methods alone before a space.
  static const char* const kMethods[] = {"GET", "POST", "PUT", "HEAD", "OPTIONS", "DELETE", "PATCH", "CONNECT", "TRACE"};
  for (const char* m : kMethods) {
    size_t n = strlen(m);
    if (!strncmp(line, m, n) && line[n] == ' ') return true;
  }
  size_t caps = 0;
  while (line[caps] >= 'A' && line[caps] <= 'Z') caps++;
  if (caps && line[caps] == ' ' && strstr(line, " HTTP/")) return true;
  // A header line: a field name (letters, digits and the token marks of the
  // protocol) directly followed by a colon.
  size_t name = 0;
  while (line[name] && (isalnum(static_cast<unsigned char>(line[name])) || strchr("!#$%&'*+-.^_`|~", line[name])))
    name++;
  return name > 0 && line[name] == ':';
}
