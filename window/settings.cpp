#include "window/settings.h"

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

// This build has no game extension, so the file's [Game] extras and extra
// sections have nowhere to go.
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

bool config_read(GameSettings* s, const char* path, FILE* warn, const ConfigFileHooks* hooks) {
  FILE* f = plat_open_read_capped(path, CONFIG_FILE_SIZE_MAX, nullptr, nullptr, 0);
  if (!f) return false;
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
    char* line = config_trim(raw);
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
        if (strncmp(key, "Player", 6) == 0 && (key[6] == '1' || key[6] == '2')) {
          int p = key[6] - '1';
          const char* rest = key + 7;
          if (!strcasecmp(rest, "Source")) ranged(&s->Bindings.Source[p], 0, 2);
          else if (!strcasecmp(rest, "Deadzone")) ranged(&s->Bindings.Deadzone[p], 0, 100);
          else if (!strcasecmp(rest, "Device")) copy_text(s->Bindings.Device[p], sizeof s->Bindings.Device[p], value);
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
    if (bad && warn) fprintf(warn, "%s:%d: cannot read %s = %s (kept the default)\n", path, line_no, key, value);
  }
  // Opened but not readable (a folder, a failing disk): the same as not opened.
  bool read_ok = !ferror(f);
  fclose(f);
  return read_ok;
}

bool config_refuse_line_breaks(GameSettings* s, FILE* warn) {
  struct {
    const char* name;
    char* text;
  } fields[] = {{"PlayerName", s->PlayerName},
                {"HdPackDir", s->HdPackDir},
                {"Bios", s->FdsBios},
                {"Player1Device", s->Bindings.Device[0]},
                {"Player2Device", s->Bindings.Device[1]}};
  bool clean = true;
  for (auto& f : fields) {
    if (!has_line_break(f.text)) continue;
    if (warn) fprintf(warn, "the setting %s holds a line break; the value was refused\n", f.name);
    f.text[0] = 0;
    clean = false;
  }
  return clean;
}

namespace {

// Section identity of a header: the known section and its player row, so
// that Keyboard.Player1 and keyboard.player1 are told apart as the reader
// tells them.
constexpr int BEFORE_ANY_HEADER = -1;
constexpr int NOT_KEPT = -2;  // a section another writer owns
int section_key(const std::string& name) {
  int player;
  Section s = section_of(name.c_str(), &player);
  return s == SEC_UNKNOWN ? NOT_KEPT : int(s) * 4 + (player + 1);
}

// What the writer carries over from the old file.
struct OldLines {
  // The sections the reader does not know (a launcher's [KeyMap], say),
  // verbatim.
  std::string foreign;
  // Lines the reader skipped inside sections it knows, keyed by section
  // (section_key, or BEFORE_ANY_HEADER), verbatim.
  std::vector<std::pair<int, std::string>> skipped;
};

// Reads the old file, minus the sections named in `skip`. False when the
// file exists but cannot be read.
bool old_lines(const char* path, const std::string& skip, OldLines* out) {
  std::vector<uint8_t> bytes;
  const PlatReadResult r = plat_read_file_capped(path, CONFIG_FILE_SIZE_MAX, &bytes, nullptr, 0);
  if (r != PLAT_READ_OK) return r == PLAT_READ_MISSING;
  std::string text(bytes.begin(), bytes.end());
  bool carrying = false;
  int known = BEFORE_ANY_HEADER;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string raw = text.substr(pos, end - pos);
    pos = end;
    std::string body = raw.back() == '\n' ? raw.substr(0, raw.size() - 1) : raw;
    if (!carrying && line_is_skipped(body)) {
      if (known != NOT_KEPT) out->skipped.emplace_back(known, body + "\n");
      continue;
    }
    std::string copy = body;
    char* line = config_trim(copy.data());
    if (*line == '[' && !line_is_skipped(body)) {
      int player;
      std::string name = header_name(line);
      carrying = section_of(name.c_str(), &player) == SEC_UNKNOWN &&
                 skip.find("\n" + std::string(name) + "\n") == std::string::npos;
      known = section_key(name);
    }
    if (carrying) out->foreign += body + "\n";
  }
  return true;
}

// Puts each skipped line back into its section of the freshly written text:
// after that section's last line, or (lines from before any header) before
// the first header.
std::string with_skipped_lines(const std::string& written, const OldLines& old) {
  if (old.skipped.empty()) return written;
  auto lines_of = [&](int key) {
    std::string s;
    for (const auto& l : old.skipped)
      if (l.first == key) s += l.second;
    return s;
  };
  std::string out;
  int current = BEFORE_ANY_HEADER;
  size_t pos = 0;
  while (pos < written.size()) {
    size_t end = written.find('\n', pos);
    end = end == std::string::npos ? written.size() : end + 1;
    std::string raw = written.substr(pos, end - pos);
    pos = end;
    std::string copy = raw;
    char* line = config_trim(copy.data());
    if (*line == '[') {
      out += lines_of(current);
      current = section_key(header_name(line));
    }
    out += raw;
  }
  out += lines_of(current);
  return out;
}

const char* fds_word(int8_t v) { return v > 0 ? "on" : v == 0 ? "off" : "default"; }

}  // namespace

bool config_write(const GameSettings* s, const char* path, const ConfigFileHooks* hooks) {
  if (!path || !*path) return false;
  if (has_line_break(s->PlayerName) || has_line_break(s->HdPackDir) || has_line_break(s->FdsBios) ||
      has_line_break(s->Bindings.Device[0]) || has_line_break(s->Bindings.Device[1]))
    return false;
  char* body = nullptr;
  size_t body_size = 0;
  FILE* m = open_memstream(&body, &body_size);
  if (!m) return false;
  fprintf(m,
          "# Kestrune cycle-backend settings: the launcher, the in-game menu and the\n"
          "# window write this file. Keys are SDL key and controller names.\n");
  fprintf(m, "[Display]\nWindowScale = %d\nFullscreen = %d\nIntegerScale = %d\nLinearFilter = %d\nVSync = %d\n",
          s->WindowScale, s->Fullscreen, s->IntegerScale, s->LinearFilter, s->VSync);
  fprintf(m, "HdPackEnabled = %d\nHdPackDir = %s\n", s->HdPackEnabled, s->HdPackDir);
  fprintf(m, "[Audio]\nEnabled = %d\nVolume = %d\n", s->AudioEnabled, s->Volume);
  fprintf(m, "[Input]\n");
  for (int p = 0; p < 2; p++)
    fprintf(m, "Player%dSource = %d\nPlayer%dDevice = %s\nPlayer%dDeadzone = %d\n", p + 1, s->Bindings.Source[p], p + 1,
            s->Bindings.Device[p], p + 1, s->Bindings.Deadzone[p]);
  fprintf(m, "[Launcher]\nSkipLauncher = %d\n", s->SkipLauncher);
  fprintf(m, "[Netplay]\nPlayerName = %s\n", s->PlayerName);
  fprintf(m, "[Zapper]\nMouse = %d\nCrosshair = %d\n", s->ZapperMouse, s->ZapperCrosshair);
  fprintf(m, "[FDS]\n# on, off, or default (the game's own setting)\n");
  fprintf(m, "%s = %s\n%s = %s\n", "AutoSwap", fds_word(s->FdsAutoSwap), "FastLoad", fds_word(s->FdsFastLoad));
  fprintf(m, "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\nBios = %s\n",
          s->FdsBios);
  char name[96];
  for (int p = 0; p < 2; p++) {
    fprintf(m, "[Keyboard.Player%d]\n", p + 1);
    for (int i = 0; i < 8; i++) {
      input_key_name(s->Bindings.Buttons[p][i].Key, name, sizeof name);
      fprintf(m, "%s = %s\n", input_button_name(i), name);
    }
    fprintf(m, "[Gamepad.Player%d]\n", p + 1);
    for (int i = 0; i < 8; i++) {
      input_pad_name(s->Bindings.Buttons[p][i].Pad, name, sizeof name);
      fprintf(m, "%s = %s\n", input_button_name(i), name);
    }
  }
  fprintf(m, "[Keyboard.Shortcuts]\n");
  for (int i = 0; i < SHORTCUT_COUNT; i++) {
    input_key_name(s->Bindings.Shortcuts[i].Key, name, sizeof name);
    fprintf(m, "%s = %s\n", input_shortcut_name(i), name);
  }
  fprintf(m, "[Gamepad.Shortcuts]\n");
  for (int i = 0; i < SHORTCUT_COUNT; i++) {
    input_pad_name(s->Bindings.Shortcuts[i].Pad, name, sizeof name);
    fprintf(m, "%s = %s\n", input_shortcut_name(i), name);
  }
  fprintf(m, "[Game]\nViewMode = %d\n", s->ViewMode);
  fflush(m);
  size_t ours = body_size;
  if (hooks && hooks->write_sections) hooks->write_sections(hooks->user, m);
  bool stream_ok = fflush(m) == 0 && !ferror(m);
  // Sections the extension just wrote replace their old copies.
  std::string skip = "\n";
  if (stream_ok) {
    std::string added(body + ours, body_size - ours);
    size_t pos = 0;
    while (pos < added.size()) {
      size_t end = added.find('\n', pos);
      if (end == std::string::npos) end = added.size();
      std::string l = added.substr(pos, end - pos);
      char* t = config_trim(l.data());
      if (*t == '[') skip += header_name(t) + "\n";
      pos = end + 1;
    }
  }
  std::string content = stream_ok ? std::string(body, body_size) : std::string();
  fclose(m);
  free(body);
  if (!stream_ok) return false;
  OldLines old;
  if (!old_lines(path, skip, &old)) return false;
  content = with_skipped_lines(content, old) + old.foreign;

  return plat_write_file_atomic(path, content.data(), content.size(), nullptr, 0);
}
