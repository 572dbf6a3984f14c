#include "window/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "window/input.h"

// This build has no game extension: the file's [Game] extras and extra
// sections stay in the file, untouched, through every save.
void config_hook_unknown_key(void*, const char*, const char*) {}
void config_hook_write_sections(void*, FILE*) {}
ConfigFileHooks config_hooks = {nullptr, config_hook_unknown_key, config_hook_write_sections};

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void copy_text(char* dst, size_t size, const char* src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

bool read_number(const char* v, long long* out) {
  if (!*v) return false;
  errno = 0;
  char* end = nullptr;
  long long n = strtoll(v, &end, 10);
  if (errno == ERANGE || end == v || *end) return false;
  *out = n;
  return true;
}

int clamp(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

enum Section {
  SEC_NONE,
  SEC_UNKNOWN,
  SEC_DISPLAY,
  SEC_ZAPPER,
  SEC_AUDIO,
  SEC_INPUT,
  SEC_LAUNCHER,
  SEC_NETPLAY,
  SEC_FDS,
  SEC_GAME,
  SEC_KEYS,  // keyboard rows
  SEC_PADS,  // controller rows
};

// player: 0/1 for player rows, 2 for the shortcut rows.
Section section_of(const char* name, int* player) {
  static const struct {
    const char* name;
    Section s;
  } plain[] = {{"Display", SEC_DISPLAY}, {"Zapper", SEC_ZAPPER},     {"Audio", SEC_AUDIO},
               {"Input", SEC_INPUT},     {"Launcher", SEC_LAUNCHER}, {"Netplay", SEC_NETPLAY},
               {"FDS", SEC_FDS},         {"Game", SEC_GAME}};
  *player = -1;
  for (const auto& p : plain)
    if (strcasecmp(name, p.name) == 0) return p.s;
  const char* rest = nullptr;
  Section s = SEC_UNKNOWN;
  if (strncmp(name, "Keyboard.", 9) == 0) rest = name + 9, s = SEC_KEYS;
  else if (strncmp(name, "Gamepad.", 8) == 0) rest = name + 8, s = SEC_PADS;
  if (!rest) return SEC_UNKNOWN;
  if (strcasecmp(rest, "Shortcuts") == 0) {
    *player = 2;
    return s;
  }
  if (strcmp(rest, "Player1") == 0 || strcmp(rest, "Player2") == 0) {
    *player = rest[6] - '1';
    return s;
  }
  return SEC_UNKNOWN;
}

// Name of the section a trimmed header line opens (text after '[' up to ']').
std::string header_name(const char* line) {
  const char* close = strchr(line + 1, ']');
  return close ? std::string(line + 1, close) : std::string(line + 1);
}

// One line at a time; false at the end of the file. A line longer than the
// limit is consumed whole and reported through *too_long, never split; one
// holding a NUL byte is reported through *nul.
bool next_line(FILE* f, char* buf, size_t size, bool* too_long, bool* nul) {
  size_t n = 0;
  int c;
  *too_long = false;
  *nul = false;
  bool any = false;
  while ((c = fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == 0) *nul = true;
    if (n + 1 < size) buf[n++] = char(c);
    else *too_long = true;
  }
  buf[n] = 0;
  return any;
}

// Whether the reader skips a raw line (without its line feed; a CR before it
// counts as a character, as the reader sees it).
bool line_is_skipped(const std::string& raw) {
  return raw.size() > size_t(CONFIG_MAX_LINE) || raw.find('\0') != std::string::npos;
}

bool has_line_break(const char* s) { return strchr(s, '\n') || strchr(s, '\r'); }

// Editors that save UTF-8 often begin the file with a byte-order mark; it is
// not part of the first line's text.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Whether a key as written names the key `name` of section `sec`: without
// regard to case, except the [Input] keys' "Player" and digit.
bool key_names(Section sec, const char* key, const char* name) {
  if (sec == SEC_INPUT) return strncmp(key, name, 7) == 0 && strcasecmp(key + 7, name + 7) == 0;
  return strcasecmp(key, name) == 0;
}

}  // namespace

char* config_trim(char* text) {
  size_t n = strlen(text);
  while (n && is_space(text[n - 1])) text[--n] = 0;
  while (is_space(*text)) text++;
  return text;
}

void config_set_defaults(GameSettings* s) {
  memset(s, 0, sizeof *s);
  s->WindowScale = 3;
  s->IntegerScale = 1;
  s->AudioEnabled = 1;
  s->Volume = 100;
  s->ZapperMouse = 1;
  s->ZapperCrosshair = 1;
  s->HdPackEnabled = 1;
  s->FdsAutoSwap = -1;
  s->FdsFastLoad = -1;
  input_bindings_defaults(&s->Bindings);
}

const char* config_default_path() {
  static char path[1024];
  std::string dir = plat_executable_dir();
  if (dir.empty() || dir.size() >= 900) dir = ".";
  if (dir == "/") dir.clear();
  snprintf(path, sizeof path, "%s/config.ini", dir.c_str());
  return path;
}

namespace {

// One key and its value, as the reader takes them in section `sec`. False
// when the value cannot be read (the field keeps what it held).
bool apply_value(GameSettings* s, Section sec, int player, const char* key, const char* value,
                 const ConfigFileHooks* hooks) {
  long long n = 0;
  bool number = read_number(value, &n);
  bool bad = false;
  auto flag = [&](int32_t* field) {
    if (number) *field = n != 0;
    else bad = true;
  };
  auto ranged = [&](int32_t* field, int lo, int hi) {
    if (number) *field = clamp(n, lo, hi);
    else bad = true;
  };
  switch (sec) {
    case SEC_DISPLAY:
      if (!strcasecmp(key, "WindowScale")) ranged(&s->WindowScale, 1, 8);
      else if (!strcasecmp(key, "Fullscreen")) ranged(&s->Fullscreen, 0, 2);
      else if (!strcasecmp(key, "IntegerScale")) flag(&s->IntegerScale);
      else if (!strcasecmp(key, "LinearFilter")) flag(&s->LinearFilter);
      else if (!strcasecmp(key, "VSync")) flag(&s->VSync);
      else if (!strcasecmp(key, "HdPackEnabled")) flag(&s->HdPackEnabled);
      else if (!strcasecmp(key, "HdPackDir")) copy_text(s->HdPackDir, sizeof s->HdPackDir, value);
      break;
    case SEC_AUDIO:
      if (!strcasecmp(key, "Volume")) ranged(&s->Volume, 0, 100);
      else if (!strcasecmp(key, "Enabled")) flag(&s->AudioEnabled);
      break;
    case SEC_INPUT:
      for (int p = 0; p < 2; p++) {
        const std::string who = "Player" + std::to_string(p + 1);
        if (key_names(sec, key, (who + "Source").c_str())) ranged(&s->Bindings.Source[p], 0, 2);
        else if (key_names(sec, key, (who + "Deadzone").c_str())) ranged(&s->Bindings.Deadzone[p], 0, 100);
        else if (key_names(sec, key, (who + "Device").c_str()))
          copy_text(s->Bindings.Device[p], sizeof s->Bindings.Device[p], value);
      }
      break;
    case SEC_LAUNCHER:
      if (!strcasecmp(key, "SkipLauncher")) flag(&s->SkipLauncher);
      break;
    case SEC_NETPLAY:
      if (!strcasecmp(key, "PlayerName")) copy_text(s->PlayerName, sizeof s->PlayerName, value);
      break;
    case SEC_ZAPPER: {
      long long z = 0;
      if (!strcasecmp(value, "true") || !strcasecmp(value, "on")) z = 1;
      else if (!strcasecmp(value, "false") || !strcasecmp(value, "off")) z = 0;
      else if (number) z = n;
      else {
        bad = true;
        break;
      }
      if (!strcasecmp(key, "Mouse")) s->ZapperMouse = z != 0, s->ZapperKeysSeen |= 1;
      else if (!strcasecmp(key, "Crosshair")) s->ZapperCrosshair = z != 0, s->ZapperKeysSeen |= 2;
      break;
    }
    case SEC_FDS:
      if (!strcasecmp(key, "Bios")) {
        copy_text(s->FdsBios, sizeof s->FdsBios, value);
      } else if (!strcasecmp(key, "AutoSwap") || !strcasecmp(key, "FastLoad")) {
        int8_t* field = !strcasecmp(key, "AutoSwap") ? &s->FdsAutoSwap : &s->FdsFastLoad;
        if (!strcasecmp(value, "on") || !strcmp(value, "1")) *field = 1;
        else if (!strcasecmp(value, "off") || !strcmp(value, "0")) *field = 0;
        else if (!strcasecmp(value, "default") || !*value) *field = -1;
        else bad = true;
      }
      break;
    case SEC_GAME:
      if (!strcasecmp(key, "ViewMode")) ranged(&s->ViewMode, 0, 2);
      else if (hooks && hooks->on_unknown_key) hooks->on_unknown_key(hooks->user, key, value);
      break;
    case SEC_KEYS:
    case SEC_PADS: {
      int rows = player == 2 ? SHORTCUT_COUNT : 8;
      int row = -1;
      for (int i = 0; i < rows && row < 0; i++)
        if (!strcasecmp(key, player == 2 ? input_shortcut_name(i) : input_button_name(i))) row = i;
      if (row < 0) break;
      BindingPair* pair = player == 2 ? &s->Bindings.Shortcuts[row] : &s->Bindings.Buttons[player][row];
      int32_t code = 0;
      if (sec == SEC_KEYS ? !input_parse_key(value, &code) : !input_parse_pad(value, &code)) bad = true;
      else if (sec == SEC_KEYS) pair->Key = code;
      else pair->Pad = code;
      break;
    }
    default:
      break;
  }
  return !bad;
}

// Why a value the reader refused could not be read, when the reason is
// plain: a comment after the value, which the file's format does not allow
// (the value before it would have been read).
const char* refusal_reason(const GameSettings* s, Section sec, int player, const char* key, const char* value) {
  const char* mark = strpbrk(value, ";#");
  if (!mark || mark == value) return nullptr;
  std::string before(value, mark);
  const char* bare = config_trim(before.data());
  GameSettings probe = *s;
  if (!*bare || !apply_value(&probe, sec, player, key, bare, nullptr)) return nullptr;
  return "a comment needs a line of its own";
}

// The reader over an open file. Each line whose value it refuses is said to
// `warn` and its number (from 1) added to `refused`.
void read_lines(GameSettings* s, FILE* f, const char* path, FILE* warn, const ConfigFileHooks* hooks,
                std::vector<int>* refused) {
  char raw[CONFIG_MAX_LINE + 1];
  bool too_long = false, nul = false;
  Section sec = SEC_NONE;
  int player = -1;
  int line_no = 0;
  while (next_line(f, raw, sizeof raw, &too_long, &nul)) {
    line_no++;
    if (too_long) {
      if (warn) fprintf(warn, "%s:%d: line longer than %d characters ignored\n", path, line_no, CONFIG_MAX_LINE);
      continue;
    }
    if (nul) {
      if (warn) fprintf(warn, "%s:%d: line holding a NUL byte ignored\n", path, line_no);
      continue;
    }
    char* line = raw;
    if (line_no == 1 && strncmp(line, kUtf8Bom, 3) == 0) line += 3;
    line = config_trim(line);
    if (!*line || *line == '#' || *line == ';') continue;
    if (*line == '[') {
      sec = section_of(header_name(line).c_str(), &player);
      continue;
    }
    char* eq = strchr(line, '=');
    if (!eq || sec == SEC_NONE || sec == SEC_UNKNOWN) continue;
    *eq = 0;
    char* key = config_trim(line);
    char* value = config_trim(eq + 1);
    if (apply_value(s, sec, player, key, value, hooks)) continue;
    if (refused) refused->push_back(line_no);
    if (!warn) continue;
    if (const char* why = refusal_reason(s, sec, player, key, value))
      fprintf(warn, "%s:%d: %s = %s ignored: %s (the line stays as written)\n", path, line_no, key, value, why);
    else
      fprintf(warn, "%s:%d: cannot read %s = %s (kept the default)\n", path, line_no, key, value);
  }
}

}  // namespace

bool config_read(GameSettings* s, const char* path, FILE* warn, const ConfigFileHooks* hooks) {
  FILE* f = plat_open_read_capped(path, CONFIG_FILE_SIZE_MAX, nullptr, nullptr, 0);
  if (!f) return false;
  read_lines(s, f, path, warn, hooks, nullptr);
  // Opened but not readable (a folder, a failing disk): the same as not opened.
  bool read_ok = !ferror(f);
  fclose(f);
  return read_ok;
}

namespace {

struct TextField {
  const char* name;
  const char* text;
};
// The record's text fields with their key names: a line break in any of them
// would split config.ini into other keys.
std::array<TextField, 5> text_fields(const GameSettings* s) {
  return {{{"PlayerName", s->PlayerName},
           {"HdPackDir", s->HdPackDir},
           {"Bios", s->FdsBios},
           {"Player1Device", s->Bindings.Device[0]},
           {"Player2Device", s->Bindings.Device[1]}}};
}

}  // namespace

bool config_refuse_line_breaks(GameSettings* s, FILE* warn) {
  bool clean = true;
  for (const TextField& f : text_fields(s)) {
    if (!has_line_break(f.text)) continue;
    if (warn) fprintf(warn, "the setting %s holds a line break; the value was refused\n", f.name);
    const_cast<char*>(f.text)[0] = 0;  // a field of *s, which the caller lets us change
    clean = false;
  }
  return clean;
}

namespace {

// One line the writer owns: a key of a known section, or a comment that a
// freshly written section carries.
struct OwnedLine {
  std::string key;   // empty for a comment
  std::string text;  // the whole line, without its line break
};

struct OwnedSection {
  Section sec;
  int player;  // as section_of gives it
  std::string header;
  std::vector<OwnedLine> lines;
};

const char* fds_word(int8_t v) { return v > 0 ? "on" : v == 0 ? "off" : "default"; }

// Everything the writer owns, in the order of a fresh file.
std::vector<OwnedSection> owned_sections(const GameSettings* s) {
  std::vector<OwnedSection> out;
  auto section = [&](Section sec, int player, std::string header) {
    out.push_back({sec, player, std::move(header), {}});
  };
  auto key = [&](const std::string& k, const std::string& value) { out.back().lines.push_back({k, k + " = " + value}); };
  auto number = [&](const char* k, int v) { key(k, std::to_string(v)); };
  auto comment = [&](const char* text) { out.back().lines.push_back({"", text}); };
  section(SEC_DISPLAY, -1, "[Display]");
  number("WindowScale", s->WindowScale);
  number("Fullscreen", s->Fullscreen);
  number("IntegerScale", s->IntegerScale);
  number("LinearFilter", s->LinearFilter);
  number("VSync", s->VSync);
  number("HdPackEnabled", s->HdPackEnabled);
  key("HdPackDir", s->HdPackDir);
  section(SEC_AUDIO, -1, "[Audio]");
  number("Enabled", s->AudioEnabled);
  number("Volume", s->Volume);
  section(SEC_INPUT, -1, "[Input]");
  for (int p = 0; p < 2; p++) {
    const std::string player = "Player" + std::to_string(p + 1);
    number((player + "Source").c_str(), s->Bindings.Source[p]);
    key(player + "Device", s->Bindings.Device[p]);
    number((player + "Deadzone").c_str(), s->Bindings.Deadzone[p]);
  }
  section(SEC_LAUNCHER, -1, "[Launcher]");
  number("SkipLauncher", s->SkipLauncher);
  section(SEC_NETPLAY, -1, "[Netplay]");
  key("PlayerName", s->PlayerName);
  section(SEC_ZAPPER, -1, "[Zapper]");
  number("Mouse", s->ZapperMouse);
  number("Crosshair", s->ZapperCrosshair);
  section(SEC_FDS, -1, "[FDS]");
  comment("# on, off, or default (the game's own setting)");
  key("AutoSwap", fds_word(s->FdsAutoSwap));
  key("FastLoad", fds_word(s->FdsFastLoad));
  comment("# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it");
  key("Bios", s->FdsBios);
  char name[96];
  for (int p = 0; p < 2; p++) {
    section(SEC_KEYS, p, "[Keyboard.Player" + std::to_string(p + 1) + "]");
    for (int i = 0; i < 8; i++) {
      input_key_name(s->Bindings.Buttons[p][i].Key, name, sizeof name);
      key(input_button_name(i), name);
    }
    section(SEC_PADS, p, "[Gamepad.Player" + std::to_string(p + 1) + "]");
    for (int i = 0; i < 8; i++) {
      input_pad_name(s->Bindings.Buttons[p][i].Pad, name, sizeof name);
      key(input_button_name(i), name);
    }
  }
  section(SEC_KEYS, 2, "[Keyboard.Shortcuts]");
  for (int i = 0; i < SHORTCUT_COUNT; i++) {
    input_key_name(s->Bindings.Shortcuts[i].Key, name, sizeof name);
    key(input_shortcut_name(i), name);
  }
  section(SEC_PADS, 2, "[Gamepad.Shortcuts]");
  for (int i = 0; i < SHORTCUT_COUNT; i++) {
    input_pad_name(s->Bindings.Shortcuts[i].Pad, name, sizeof name);
    key(input_shortcut_name(i), name);
  }
  section(SEC_GAME, -1, "[Game]");
  number("ViewMode", s->ViewMode);
  return out;
}

constexpr char kFileComment[] =
    "# Kestrune cycle-backend settings: the launcher, the in-game menu and the\n"
    "# window write this file. Keys are SDL key and controller names.\n";

// What a game extension wrote: the lines that continue [Game] (before its
// first header), their keys, and the names of the sections it wrote.
struct ExtensionLines {
  std::string text;
  bool continues_game = false;
  std::vector<std::string> game_keys;
  std::vector<std::string> game_lines;  // trimmed
  std::vector<std::string> sections;
};

ExtensionLines extension_lines(std::string text) {
  ExtensionLines e;
  if (!text.empty() && text.back() != '\n') text += '\n';
  e.text = text;
  bool in_header_part = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string l = text.substr(pos, end - pos);
    pos = end + 1;
    char* t = config_trim(l.data());
    if (*t == '[') {
      in_header_part = false;
      e.sections.push_back(header_name(t));
      continue;
    }
    if (!in_header_part || !*t) continue;
    e.continues_game = true;
    e.game_lines.emplace_back(t);
    if (*t == '#' || *t == ';') continue;
    if (char* eq = strchr(t, '=')) {
      *eq = 0;
      e.game_keys.emplace_back(config_trim(t));
    }
  }
  return e;
}

bool has_name(const std::vector<std::string>& names, const char* name, bool any_case) {
  for (const std::string& n : names)
    if (any_case ? !strcasecmp(n.c_str(), name) : n == name) return true;
  return false;
}

// What the old file gives: the record it reads as (over the defaults) and
// the numbers of its lines whose values the reader refused.
struct OldReading {
  std::vector<OwnedSection> owned;
  std::vector<int> refused;
};

OldReading old_reading(const std::string& old_text) {
  GameSettings effective;
  config_set_defaults(&effective);
  OldReading r;
  std::string bytes = old_text;
  if (FILE* f = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "r")) {
    read_lines(&effective, f, "", nullptr, nullptr, &r.refused);
    fclose(f);
  }
  r.owned = owned_sections(&effective);
  return r;
}

// The new file: the old one line by line, read as the reader reads it. Every
// line the writer does not own stays as it was, where it was: comments,
// blank lines, lines the reader skips, unknown keys and sections, keys
// before the first header, a byte-order mark. The writer's keys are
// rewritten in place (every copy of a repeated key), except a line whose
// value the reader refused while the setting still holds what the file
// gives: the player's line stays as written, and one that must change is
// said in *notes. Keys a section lacks follow its last line that is not
// blank or a comment; sections the file lacks follow at its end, in the
// order of a fresh file. The extension's lines come last and replace their
// own old copies.
std::string merged_file(const std::string& old_text, const std::vector<OwnedSection>& owned, const OldReading& old,
                        const ExtensionLines& ext, std::vector<std::string>* notes) {
  std::string text = old_text;
  const size_t first_break = text.find('\n');
  const char* nl = first_break != std::string::npos && first_break > 0 && text[first_break - 1] == '\r' ? "\r\n" : "\n";
  if (!text.empty() && text.back() != '\n') text += nl;

  std::vector<std::string> out;
  std::vector<bool> present(owned.size(), false);
  std::vector<std::vector<bool>> written(owned.size());
  std::vector<size_t> insert_after(owned.size(), 0);
  for (size_t c = 0; c < owned.size(); c++) written[c].assign(owned[c].lines.size(), false);
  auto owned_index = [&](Section sec, int player) {
    for (size_t c = 0; c < owned.size(); c++)
      if (owned[c].sec == sec && owned[c].player == player) return int(c);
    return -1;
  };

  Section sec = SEC_NONE;
  Section out_sec = SEC_NONE;  // the section the new file is in after its last line
  int cur = -1;
  bool dropping = false;
  size_t pos = 0;
  int line_no = 0;
  for (bool first = true; pos < text.size(); first = false) {
    line_no++;
    const size_t end = text.find('\n', pos) + 1;
    const std::string raw = text.substr(pos, end - pos);
    pos = end;
    const std::string body = raw.substr(0, raw.size() - 1);
    if (line_is_skipped(body)) {
      if (!dropping) {
        out.push_back(raw);
        if (cur >= 0) insert_after[size_t(cur)] = out.size();
      }
      continue;
    }
    std::string copy = body;
    char* line = copy.data();
    if (first && strncmp(line, kUtf8Bom, 3) == 0) line += 3;
    line = config_trim(line);
    if (*line == '[') {
      const std::string name = header_name(line);
      int player;
      sec = section_of(name.c_str(), &player);
      cur = owned_index(sec, player);
      dropping = sec == SEC_UNKNOWN && has_name(ext.sections, name.c_str(), false);
      if (dropping) continue;
      out.push_back(raw);
      out_sec = sec;
      if (cur >= 0) present[size_t(cur)] = true, insert_after[size_t(cur)] = out.size();
      continue;
    }
    if (dropping) continue;
    if (sec == SEC_GAME && *line && has_name(ext.game_lines, line, false)) continue;  // the extension's own
    if (!*line || *line == '#' || *line == ';') {
      out.push_back(raw);
      continue;
    }
    char* eq = strchr(line, '=');
    if (eq && cur >= 0) {
      *eq = 0;
      const char* key = config_trim(line);
      const OwnedSection& o = owned[size_t(cur)];
      int row = -1;
      for (size_t j = 0; j < o.lines.size() && row < 0; j++)
        if (!o.lines[j].key.empty() && key_names(sec, key, o.lines[j].key.c_str())) row = int(j);
      if (row >= 0) {
        const bool crlf = body.size() && body.back() == '\r';
        const std::string& want = o.lines[size_t(row)].text;
        const bool refused = std::find(old.refused.begin(), old.refused.end(), line_no) != old.refused.end();
        const bool kept = refused && want == old.owned[size_t(cur)].lines[size_t(row)].text;
        if (refused && !kept && notes) {
          std::string was = body;
          notes->push_back(std::to_string(line_no) + ": replaced " + config_trim(was.data()) +
                           ", which could not be read, by " + want);
        }
        out.push_back(kept ? raw : want + (crlf ? "\r\n" : "\n"));
        written[size_t(cur)][size_t(row)] = true;
        insert_after[size_t(cur)] = out.size();
        continue;
      }
      if (sec == SEC_GAME && has_name(ext.game_keys, key, true)) continue;
    }
    out.push_back(raw);
    if (cur >= 0) insert_after[size_t(cur)] = out.size();
  }

  std::string result;
  if (old_text.empty()) result = kFileComment;
  for (size_t k = 0; k <= out.size(); k++) {
    for (size_t c = 0; c < owned.size(); c++) {
      if (!present[c] || insert_after[c] != k) continue;
      for (size_t j = 0; j < owned[c].lines.size(); j++)
        if (!owned[c].lines[j].key.empty() && !written[c][j]) result += owned[c].lines[j].text + nl;
    }
    if (k < out.size()) result += out[k];
  }
  for (size_t c = 0; c < owned.size(); c++) {
    if (present[c]) continue;
    result += owned[c].header + nl;
    for (const OwnedLine& l : owned[c].lines) result += l.text + nl;
    out_sec = owned[c].sec;
  }
  if (ext.continues_game && out_sec != SEC_GAME) result += std::string("[Game]") + nl;
  return result + ext.text;
}

}  // namespace

bool config_render(const GameSettings* s, const std::string& old_text, const ConfigFileHooks* hooks, std::string* out,
                   std::vector<std::string>* notes) {
  std::string added;
  if (hooks && hooks->write_sections) {
    char* buf = nullptr;
    size_t size = 0;
    FILE* m = open_memstream(&buf, &size);
    if (!m) return false;
    hooks->write_sections(hooks->user, m);
    const bool ok = fflush(m) == 0 && !ferror(m);
    fclose(m);
    if (ok) added.assign(buf, size);
    free(buf);
    if (!ok) return false;
  }
  *out = merged_file(old_text, owned_sections(s), old_reading(old_text), extension_lines(std::move(added)), notes);
  return true;
}

bool config_write(const GameSettings* s, const char* path, const ConfigFileHooks* hooks, FILE* warn, char* reason,
                  size_t reason_size) {
  char ignored[8];
  if (!reason || !reason_size) reason = ignored, reason_size = sizeof ignored;
  snprintf(reason, reason_size, "no file name");
  if (!path || !*path) return false;
  snprintf(reason, reason_size, "a setting holds a line break");
  for (const TextField& f : text_fields(s))
    if (has_line_break(f.text)) return false;
  // An old file that exists but cannot be read is kept: its lines would be lost.
  std::vector<uint8_t> bytes;
  char why[600];
  const PlatReadResult r = plat_read_file_capped(path, CONFIG_FILE_SIZE_MAX, &bytes, why, sizeof why);
  if (r != PLAT_READ_OK && r != PLAT_READ_MISSING) {
    snprintf(reason, reason_size, "%s", why);
    return false;
  }
  const std::string old(bytes.begin(), bytes.end());
  std::string content;
  std::vector<std::string> notes;
  snprintf(reason, reason_size, "the game's own settings could not be had");
  if (!config_render(s, old, hooks, &content, &notes)) return false;
  reason[0] = 0;
  // The same bytes are not written again: the file keeps its date, and a
  // start that changed nothing touches nothing.
  if (r == PLAT_READ_OK && content == old) return true;
  if (plat_write_file_to(path, content.data(), content.size(), PLAT_WRITE_ANY_TARGET, reason, reason_size) !=
      PLAT_WRITE_OK)
    return false;
  if (warn)
    for (const std::string& n : notes) fprintf(warn, "%s:%s\n", path, n.c_str());
  return true;
}
