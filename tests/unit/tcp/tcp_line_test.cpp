// Request-line reading: keys, the three argument readers, the command word,
// the id, JSON escaping and the framing of received bytes into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/tcp_server.h"

namespace {

TEST(TcpFindKey, FirstKeyFollowedByColonWins) {
  struct Case {
    const char* line;
    const char* key;
    const char* want;  // rest of the line at the value, or null
  } cases[] = {
      {R"({"cmd":"ping"})", "cmd", R"("ping"})"},
      {R"({"cmd" :	 "ping"})", "cmd", R"("ping"})"},
      {R"({"cmd":"id","id":3})", "id", "3}"},      // the value "id" has no colon after it
      {R"({"cmdx":1,"cmd":2})", "cmd", "2}"},      // a longer key is not the key
      {R"({"xcmd":1})", "cmd", nullptr},
      {R"({"cmd"})", "cmd", nullptr},
      {R"(cmd:ping)", "cmd", nullptr},             // unquoted keys are not keys
      {R"({"a":1,"a":2})", "a", "1,\"a\":2}"},
      {"", "cmd", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = tcp_find_key(c.line, c.key);
    if (!c.want) {
      EXPECT_EQ(got, nullptr) << c.line;
    } else {
      ASSERT_NE(got, nullptr) << c.line;
      EXPECT_STREQ(got, c.want) << c.line;
    }
  }
}

TEST(TcpArgInt, DecimalHexOctalQuotedAndSaturated) {
  struct Case {
    const char* line;
    bool found;
    int32_t want;
  } cases[] = {
      {R"({"n":12})", true, 12},
      {R"({"n":"12"})", true, 12},
      {R"({"n":0x10})", true, 16},
      {R"({"n":"0x8000"})", true, 0x8000},
      {R"({"n":010})", true, 8},
      {R"({"n":-5})", true, -5},
      {R"({"n":+7})", true, 7},
      {R"({"n":99999999999})", true, INT32_MAX},
      {R"({"n":-99999999999})", true, INT32_MIN},
      {R"({"n":0x100000000})", true, INT32_MAX},  // never wraps to a small value
      {R"({"n":"abc"})", false, -1},
      {R"({"n":true})", false, -1},
      {R"({"n":})", false, -1},
      {R"({"m":1})", false, -1},
  };
  for (const Case& c : cases) {
    int32_t v = -1;
    EXPECT_EQ(tcp_arg_int(c.line, "n", &v), c.found) << c.line;
    EXPECT_EQ(v, c.want) << c.line;  // untouched (-1) when absent
  }
}

TEST(TcpArgString, EscapesAndBufferBound) {
  struct Case {
    const char* line;
    size_t size;
    bool found;
    const char* want;
  } cases[] = {
      {R"({"s":"abc"})", 64, true, "abc"},
      {R"({"s":""})", 64, true, ""},
      {R"({"s":"a\"b"})", 64, true, "a\"b"},
      {R"({"s":"a\\b"})", 64, true, "a\\b"},
      {R"({"s":"a\nb"})", 64, true, "a\nb"},
      // JSON's escapes as a standard encoder writes them.
      {R"({"s":"a\tb\rc\bd\fe\/f"})", 64, true, "a\tb\rc\bd\fe/f"},
      {R"({"s":"caf\u00e9.state"})", 64, true, "caf\xc3\xa9.state"},
      {R"({"s":"\u00E9\u0041\u20ac"})", 64, true, "\xc3\xa9" "A\xe2\x82\xac"},
      {R"({"s":"\ud83d\ude00.png"})", 64, true, "\xf0\x9f\x98\x80.png"},  // a surrogate pair
      {R"({"s":"\u0022q\u005c"})", 64, true, "\"q\\"},
      {R"({"s":"a\qb"})", 64, true, "aqb"},  // any other escaped character stands for itself
      {R"({"s":"abcdef"})", 4, true, "abc"},  // cut silently to size - 1
      {R"({"s":"ab\u00e9"})", 4, true, "ab"},  // a character is never cut in half
      // Escapes that cannot be undone refuse the value: never a name with
      // its backslash dropped.
      {R"({"s":"caf\u00g9"})", 64, false, "keep"},
      {R"({"s":"caf\u00e"})", 64, false, "keep"},
      {R"({"s":"\ud83d.png"})", 64, false, "keep"},         // a high surrogate alone
      {R"({"s":"\ud83d\u0041"})", 64, false, "keep"},      // followed by no low one
      {R"({"s":"\ude00"})", 64, false, "keep"},             // a low surrogate alone
      {R"({"s":"a\u0000b"})", 64, false, "keep"},           // a NUL would cut the name
      {R"({"s":abc})", 64, false, "keep"},
      {R"({"s":12})", 64, false, "keep"},
      {R"({"s":"unterminated)", 64, false, "keep"},
      {R"({"s":"ends in backslash\)", 64, false, "keep"},
      {R"({"t":"x"})", 64, false, "keep"},
  };
  for (const Case& c : cases) {
    char out[64] = "keep";
    EXPECT_EQ(tcp_arg_string(c.line, "s", out, c.size), c.found) << c.line;
    EXPECT_STREQ(out, c.want) << c.line;
  }
}

TEST(TcpArgBool, TrueFalseOneZero) {
  struct Case {
    const char* line;
    bool found, want;
  } cases[] = {
      {R"({"b":true})", true, true},   {R"({"b":1})", true, true},    {R"({"b":false})", true, false},
      {R"({"b":0})", true, false},     {R"({"b":"true"})", false, false}, {R"({"b":yes})", false, false},
      {R"({"b":null})", false, false}, {R"({"c":true})", false, false},
  };
  for (const Case& c : cases) {
    bool v = false;
    EXPECT_EQ(tcp_arg_bool(c.line, "b", &v), c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(v, c.want) << c.line;
    }
  }
}

TEST(TcpJsonEscape, QuotesBackslashesControlsAndCut) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"line\nnext", "\"line\\nnext\""},
      {std::string("tab\there\x01", 9), "\"tab\\u0009here\\u0001\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // bytes above 0x7F pass through
  };
  for (const Case& c : cases) {
    char out[64];
    tcp_json_escape(c.text.c_str(), out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.text;
  }
  // A 512-byte buffer keeps 504 characters of a long text (the error limit).
  std::string longtext(2000, 'e');
  char out[512];
  tcp_json_escape(longtext.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), "\"" + std::string(504, 'e') + "\"");
  // Escapes near the end never overrun the buffer.
  std::string controls(600, '\x02');
  tcp_json_escape(controls.c_str(), out, sizeof out);
  size_t n = strlen(out);
  EXPECT_LT(n, sizeof out);
  EXPECT_EQ(out[n - 1], '"');
}

TEST(TcpRequestLine, CommandWordAndId) {
  struct Case {
    const char* line;
    const char* name;
    int32_t id;
  } cases[] = {
      {R"({"cmd":"ping","id":7})", "ping", 7},
      {R"({"cmd":"ping","id":"12"})", "ping", 12},
      {R"({"id":0x10,"cmd":"ping"})", "ping", 16},
      {R"({"id" : 5 , "cmd" : "state"})", "state", 5},
      {R"({"cmd":"ping","id":"x"})", "ping", 0},
      {R"({"cmd":"pi\ng"})", "pi\ng", 0},
      {R"({"cmd":"\u0070ing","id":2})", "ping", 2},
      {R"({"cmd":"p\u00"})", "", 0},  // an escape that cannot be undone names no command
      {R"({"cmd":42})", R"({"cmd":42})", 0},  // not a string: the whole line
      {"ping", "ping", 0},
      {"ping 1", "ping 1", 0},
  };
  for (const Case& c : cases) {
    char name[64];
    tcp_command_name(c.line, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.line;
    EXPECT_EQ(tcp_request_id(c.line), c.id) << c.line;
  }
  std::string long_word(100, 'w');
  char name[64];
  tcp_command_name(long_word.c_str(), name, sizeof name);
  EXPECT_EQ(std::string(name), std::string(63, 'w'));
  std::string long_cmd = "{\"cmd\":\"" + long_word + "\"}";
  tcp_command_name(long_cmd.c_str(), name, sizeof name);
  EXPECT_EQ(std::string(name), std::string(63, 'w'));
}

TEST(TcpRequestLine, TrimCutsCarriageReturnsAndSpacesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ping\r", "ping"}, {"ping \r \r", "ping"}, {"ping\t", "ping\t"}, {"   ", ""}, {"", ""}};
  for (const Case& c : cases) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(tcp_trim_line(buf), strlen(c.out));
    EXPECT_STREQ(buf, c.out);
  }
}

struct Lines {
  std::vector<std::string> got;
  size_t stop_after = SIZE_MAX;
};

bool collect(void* user, char* line, size_t length) {
  Lines* l = static_cast<Lines*>(user);
  l->got.emplace_back(line, length);
  return l->got.size() < l->stop_after;
}

TEST(TcpLineFeed, FramingAcrossChunks) {
  static TcpLineBuffer buffer;
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    size_t left;  // bytes waiting for their LF
  } cases[] = {
      {{"a\nb\n"}, {"a", "b"}, 0},
      {{"pi", "ng\n"}, {"ping"}, 0},
      {{"ping"}, {}, 4},
      {{"\n\n"}, {"", ""}, 0},
      {{"x\r\n"}, {"x\r"}, 0},  // the CR is the dispatcher's to cut
      // A NUL byte is kept with its line and counted in its length.
      {{std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}, 0},
      {{std::string("\0", 1), "ping\n"}, {std::string("\0ping", 5)}, 0},
  };
  for (const Case& c : cases) {
    buffer.length = 0;
    Lines l;
    for (const std::string& chunk : c.chunks) tcp_line_feed(&buffer, chunk.data(), chunk.size(), collect, &l);
    EXPECT_EQ(l.got, c.lines);
    EXPECT_EQ(buffer.length, c.left);
  }
}

TEST(TcpLineFeed, OverlongLineKeepsItsFirst8191Bytes) {
  static TcpLineBuffer buffer;
  buffer.length = 0;
  std::string big(20000, 'q');
  big += "\nnext\n";
  Lines l;
  EXPECT_TRUE(tcp_line_feed(&buffer, big.data(), big.size(), collect, &l));
  ASSERT_EQ(l.got.size(), 2u);
  EXPECT_EQ(l.got[0], std::string(8191, 'q'));
  EXPECT_EQ(l.got[1], "next");
}

TEST(TcpLineFeed, StopsWhenAskedAndLeavesTheRest) {
  static TcpLineBuffer buffer;
  buffer.length = 0;
  Lines l;
  l.stop_after = 1;
  std::string two = "a\nb\n";
  EXPECT_FALSE(tcp_line_feed(&buffer, two.data(), two.size(), collect, &l));
  EXPECT_EQ(l.got, std::vector<std::string>{"a"});
}

TEST(TcpPortChoice, OptionThenEnvironmentThenDebugFile) {
  struct Case {
    int option;
    const char* env;
    bool debug_ini;
    int want;
  } cases[] = {
      {5000, "6000", true, 5000}, {0, "6000", true, 6000}, {0, "0", true, 4370},   {0, "", true, 4370},
      {0, "abc", false, 0},       {0, nullptr, false, 0},  {0, "-3", true, -1},    {0, "6000x", false, 6000},
      {0, nullptr, true, 4370},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tcp_choose_port(c.option, c.env, c.debug_ini), c.want) << c.option << " " << (c.env ? c.env : "null");
}

}  // namespace
