// The game window's settings record and its file, config.ini.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One binding row: a keyboard scancode (0 none) and a controller code.
struct BindingPair {
  int32_t Key;
  int32_t Pad;  // BindingCode: 0 none, 1..99 button+1, 100..999 axis, 1000+ chord
};

struct InputBindings {
  int32_t Source[2];  // 0 none, 1 keyboard, 2 controller
  char Device[2][40];
  int32_t Deadzone[2];
  BindingPair Buttons[2][8];  // a, b, select, start, up, down, left, right
  BindingPair Shortcuts[7];   // disk, menu, fast_forward, screenshot, fullscreen, save_state, load_state
};

struct GameSettings {
  int32_t WindowScale;
  int32_t Fullscreen;
  int32_t IntegerScale;
  int32_t LinearFilter;
  int32_t VSync;
  int32_t AudioEnabled;
  int32_t Volume;
  int32_t SkipLauncher;
  char PlayerName[64];
  int32_t ViewMode;
  int32_t ZapperMouse;
  int32_t ZapperCrosshair;
  uint32_t ZapperKeysSeen;  // bit 0: a Mouse key was read; bit 1: a Crosshair key
  int32_t HdPackEnabled;
  char HdPackDir[512];
  int8_t FdsAutoSwap;  // 1 on, 0 off, -1 the game's own setting
  int8_t FdsFastLoad;
  char FdsBios[512];
  InputBindings Bindings;
};

// Lets a game extension keep keys of its own in config.ini.
struct ConfigFileHooks {
  void* user;
  void (*on_unknown_key)(void* user, const char* key, const char* value);
  void (*write_sections)(void* user, FILE* f);
};
extern ConfigFileHooks config_hooks;
void config_hook_unknown_key(void* user, const char* key, const char* value);
void config_hook_write_sections(void* user, FILE* f);

// Longest line the reader accepts (without the line break).
constexpr int CONFIG_MAX_LINE = 1023;
// Largest settings file read (config.ini, keybinds.ini): far above what any
// launcher keeps in it.
constexpr uint64_t CONFIG_FILE_SIZE_MAX = 16ull << 20;

void config_set_defaults(GameSettings* s);
// "<executable folder>/config.ini" in a static buffer the next call overwrites.
const char* config_default_path();
// Reads over the values already in s. False only when the file cannot be
// opened: missing, not a regular file, or larger than CONFIG_FILE_SIZE_MAX.
// A value it cannot read is said to `warn` with the line and, where it is
// plain, why (a comment after a value); the field keeps what it held.
// A line longer than CONFIG_MAX_LINE or holding a NUL byte is skipped with a
// warning; a UTF-8 byte-order mark before the first line is passed over.
bool config_read(GameSettings* s, const char* path, FILE* warn, const ConfigFileHooks* hooks);
// Writes through a temporary file and a replacing move. The old file is the
// pattern: every line the writer does not own stays verbatim and in place
// (comments, blank lines, a byte-order mark, lines the reader skips, unknown
// keys and sections); the writer's keys are rewritten where they stand, the
// keys a section lacks are added after its last key, and the sections the
// file lacks are added at its end. A line of the writer's whose value the
// reader refused (a comment after the value, say) stays as written while
// its setting keeps what the file gives; replaced because the setting
// changed, it is said to `warn` ("PATH:LINE: replaced ... by ..."). With no
// old file (or an empty one) the file is written fresh; when the new text is
// the old one byte for byte nothing is written (true). False (old file
// untouched) when any step fails, when the old file exists but cannot be
// read (its lines would be lost), or when a text field holds a line break;
// `reason` (when given) then says why in a few words, the system's text
// where the system refused.
bool config_write(const GameSettings* s, const char* path, const ConfigFileHooks* hooks, FILE* warn = nullptr,
                  char* reason = nullptr, size_t reason_size = 0);
// The text config_write writes over a file that holds old_text (empty: no
// file), and the replaced-line notes ("LINE: replaced ... by ...") when
// `notes` is given. False when the extension's lines cannot be had.
bool config_render(const GameSettings* s, const std::string& old_text, const ConfigFileHooks* hooks, std::string* out,
                   std::vector<std::string>* notes = nullptr);
char* config_trim(char* text);
// Text fields that would split config.ini: clears each one that holds a line
// break and reports it to warn. True when all were clean.
bool config_refuse_line_breaks(GameSettings* s, FILE* warn);
