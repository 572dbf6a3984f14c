// game.toml and miss logs.
//
// The game.toml subset: blank lines and "# comments"; "[table]" and
// "[[array_of_tables]]" headers; "key = value" where value is a "string"
// (escapes \" \\ \n \t), an integer (decimal or 0x hex), true/false, or an
// array of those that may span lines. Keys the tool reads:
//   [game]   name, window_title, default_rom, console ("nes" / "famicom"),
//            seeds (addresses, or "PAGE:ADDR" strings with a hex 4 KB page),
//            miss_logs (paths, relative to the game.toml folder),
//            cycle_capture_file (a capture log of RAM code, or an array of
//            them, relative the same way: the source of RAM views)
//   [fds]    bios, hle, bios_crc
//   [[mod_function_hook]]  name, address, length
// Other tables and keys are accepted and ignored, so the file can carry the
// settings of other tools.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/nativegen/nativegen.h"

namespace {

struct Value {
  enum Type { STR, INT, BOOL, ARR } type = STR;
  std::string s;
  int64_t i = 0;
  std::vector<Value> items;
};

struct Parser {
  const std::string& text;
  const std::string& path;
  size_t pos = 0;
  int line = 1;

  [[noreturn]] void fail(const std::string& why) {
    throw NativegenError(path + ":" + std::to_string(line) + ": " + why);
  }
  int peek() { return pos < text.size() ? (unsigned char)text[pos] : -1; }
  int get() {
    int c = peek();
    if (c >= 0) ++pos;
    if (c == '\n') ++line;
    return c;
  }
  void skip_blank(bool newlines) {
    for (;;) {
      int c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || (newlines && c == '\n')) get();
      else if (c == '#') { while (peek() >= 0 && peek() != '\n') get(); }
      else return;
    }
  }
  std::string key() {
    std::string k;
    while (peek() >= 0 && (std::isalnum(peek()) || peek() == '_' || peek() == '-' || peek() == '.')) k += char(get());
    if (k.empty()) fail("expected a key");
    return k;
  }
  Value value() {
    Value v;
    int c = peek();
    if (c == '"') {
      get();
      for (;;) {
        if (peek() < 0 || peek() == '\n') fail("unterminated string");
        c = get();
        if (c == '"') break;
        if (c == '\\') {
          c = get();
          if (c == 'n') c = '\n';
          else if (c == 't') c = '\t';
          else if (c != '"' && c != '\\') fail("unknown escape in string");
        }
        v.s += char(c);
      }
      v.type = Value::STR;
    } else if (c == '[') {
      get();
      v.type = Value::ARR;
      for (;;) {
        skip_blank(true);
        if (peek() < 0) fail("unterminated array");
        if (peek() == ']') { get(); break; }
        v.items.push_back(value());
        skip_blank(true);
        if (peek() == ',') get();
        else if (peek() != ']') fail("expected ',' or ']' in array");
      }
    } else {
      std::string w;
      while (peek() >= 0 && (std::isalnum(peek()) || peek() == '_' || peek() == '-' || peek() == '+')) w += char(get());
      if (w == "true" || w == "false") {
        v.type = Value::BOOL;
        v.i = w == "true";
      } else {
        std::string digits;
        for (char ch : w)
          if (ch != '_') digits += ch;
        char* end = nullptr;
        const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        v.i = std::strtoll(hex ? digits.c_str() + 2 : digits.c_str(), &end, hex ? 16 : 10);
        if (digits.empty() || *end) fail("expected a string, integer, boolean or array");
        v.type = Value::INT;
      }
    }
    return v;
  }
};

uint16_t address_of(Parser& p, const Value& v, const char* what) {
  if (v.type != Value::INT || v.i < 0 || v.i > 0xFFFF) p.fail(std::string(what) + " must be an address 0..0xFFFF");
  return uint16_t(v.i);
}

}  // namespace

NativegenToml nativegen_parse_toml(const std::string& text, const std::string& path) {
  NativegenToml out;
  Parser p{text, path};
  std::string table;
  std::string folder;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) folder = path.substr(0, slash + 1);
  for (;;) {
    p.skip_blank(true);
    if (p.peek() < 0) break;
    if (p.peek() == '[') {
      p.get();
      const bool array = p.peek() == '[';
      if (array) p.get();
      p.skip_blank(false);
      table = p.key();
      p.skip_blank(false);
      if (p.get() != ']' || (array && p.get() != ']')) p.fail("bad table header");
      if (array && table == "mod_function_hook") out.hooks.push_back({"", 0, 0});
      if (array) table = "[]" + table;
      continue;
    }
    const int key_line = p.line;
    const std::string k = p.key();
    p.skip_blank(false);
    if (p.get() != '=') p.fail("expected '=' after " + k);
    p.skip_blank(false);
    const Value v = p.value();
    p.skip_blank(false);
    if (p.peek() >= 0 && p.peek() != '\n') p.fail("unexpected text after the value of " + k);
    const int saved = p.line;
    p.line = key_line;
    auto str = [&]() -> std::string {
      if (v.type != Value::STR) p.fail(k + " must be a string");
      return v.s;
    };
    if (table == "game") {
      if (k == "name") out.game_name = str();
      else if (k == "window_title") out.window_title = str();
      else if (k == "default_rom") out.default_rom = str();
      else if (k == "console") {
        const std::string c = str();
        if (c == "nes") out.console = 1;
        else if (c == "famicom") out.console = 2;
        else if (c.empty() || c == "default") out.console = 0;
        else p.fail("console must be \"nes\" or \"famicom\"");
      } else if (k == "seeds") {
        if (v.type != Value::ARR) p.fail("seeds must be an array");
        for (const Value& s : v.items) {
          if (s.type == Value::INT) {
            out.seeds.push_back({-1, address_of(p, s, "a seed")});
          } else if (s.type == Value::STR) {
            unsigned page = 0, addr = 0;
            char tail = 0;
            if (std::sscanf(s.s.c_str(), "%x:%x%c", &page, &addr, &tail) != 2 || addr > 0xFFFF)
              p.fail("a seed string must be \"PAGE:ADDR\" in hex");
            out.seeds.push_back({int32_t(page), uint16_t(addr)});
          } else {
            p.fail("a seed must be an address or a \"PAGE:ADDR\" string");
          }
        }
      } else if (k == "cycle_capture_file") {
        // One capture log, or an array of them; paths as for miss_logs.
        std::vector<Value> files = v.type == Value::ARR ? v.items : std::vector<Value>{v};
        for (const Value& s : files) {
          if (s.type != Value::STR) p.fail("cycle_capture_file must be a path or an array of paths");
          out.capture_logs.push_back(!s.s.empty() && s.s[0] == '/' ? s.s : folder + s.s);
        }
      } else if (k == "miss_logs") {
        if (v.type != Value::ARR) p.fail("miss_logs must be an array of paths");
        for (const Value& s : v.items) {
          if (s.type != Value::STR) p.fail("miss_logs must be an array of paths");
          out.miss_logs.push_back(!s.s.empty() && s.s[0] == '/' ? s.s : folder + s.s);
        }
      }
    } else if (table == "fds") {
      if (k == "bios") out.bios_path = str();
      else if (k == "hle") out.hle_words = str();
      else if (k == "bios_crc") {
        if (v.type != Value::INT || v.i < 0 || v.i > 0xFFFFFFFFll) p.fail("bios_crc must be a 32-bit number");
        out.bios_crc = uint32_t(v.i);
      }
    } else if (table == "[]mod_function_hook") {
      NativegenHook& h = out.hooks.back();
      if (k == "name") h.name = str();
      else if (k == "address") h.address = address_of(p, v, "address");
      else if (k == "length") {
        if (v.type != Value::INT || v.i < 1 || v.i > 16) p.fail("length must be 1..16");
        h.length = uint8_t(v.i);
      }
    }
    p.line = saved;
  }
  for (const NativegenHook& h : out.hooks)
    if (h.address < 0x8000 || h.length == 0)
      throw NativegenError(path + ": every [[mod_function_hook]] needs an address in $8000-$FFFF and a length 1..16");
  return out;
}

void nativegen_read_miss_log(const std::string& text, uint32_t page_count, std::vector<NativegenSeed>* out,
                             NativegenLogSkips* skips) {
  NativegenLogSkips local;
  NativegenLogSkips& n = skips ? *skips : local;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    unsigned a = 0, b = 0, count = 0;
    int32_t page = -1;
    uint32_t addr = 0;
    if (std::sscanf(line.c_str(), "4k:%x:%x %u", &a, &b, &count) >= 2) {
      // A page number past the ROM would wrap to a negative page when cast.
      if (a >= page_count) { n.past_rom += 1; continue; }
      page = int32_t(a);
      addr = b;
    } else if (std::sscanf(line.c_str(), "%x:%x %u", &a, &b, &count) >= 2) {
      if (a >= (page_count + 1) / 2) { n.past_rom += 1; continue; }
      page = int32_t((a * 2 + ((b >> 12) & 1)) & (page_count - 1));
      addr = b;
    } else if (std::sscanf(line.c_str(), "%x %u", &a, &count) >= 1) {
      addr = a;  // the board's fixed page decides, if it has one
    } else {
      n.unreadable += 1;
      continue;
    }
    if (addr < 0x8000 || addr > 0xFFFF) { n.not_rom += 1; continue; }
    if (page >= 0 && uint32_t(page) >= page_count) { n.past_rom += 1; continue; }
    out->push_back({page, uint16_t(addr)});
  }
}
