#include "runner/schedule.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "platform/platform.h"

// fgets read a whole line: it ends in a line break, or the file ends there.
// A longer line is refused rather than read as several lines.
static bool whole_line(const char* line, FILE* f) {
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\n') return true;
  int c = fgetc(f);
  if (c == EOF) return true;
  ungetc(c, f);
  return false;
}

// A schedule is a regular file, read through the platform's bounded door.
// Anything else is refused: a FIFO that no program writes would read as an
// empty schedule at once (and the run would go on as if told to press
// nothing), a device may never end, and a folder reads as nothing.

// fgets that also says whether the line held a NUL byte: the text functions
// would stop there, so such a line is refused with its own reason instead of
// being taken for an overlong one or read in part.

static char* schedule_gets(char* line, int size, FILE* f, bool* nul) {
  *nul = false;
  int n = 0, c = EOF;
  while (n < size - 1 && (c = fgetc(f)) != EOF) {
    if (c == 0) *nul = true;
    line[n++] = char(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;
  line[n] = 0;
  return line;
}

// A frame number within the range of a frame counter; anything longer is
// refused rather than wrapped.
static bool frame_in_range(long frame, int saved_errno) {
  return saved_errno != ERANGE && frame >= INT32_MIN && frame <= INT32_MAX;
}

namespace {

struct ButtonName {
  const char* name;
  uint8_t bit;
};
constexpr ButtonName kButtonNames[] = {{"A", 0x80},  {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
                                       {"UP", 0x08}, {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01}};

// The bit of one button word (any case), 0 when it names no button.
uint8_t button_bit(const char* word, size_t len) {
  for (const ButtonName& n : kButtonNames)
    if (strlen(n.name) == len && strncasecmp(n.name, word, len) == 0) return n.bit;
  return 0;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A refusal names the file, the line and the word that is wrong.
bool refuse(FILE* f, const char* path, int line, const char* what, const char* word, size_t len) {
  fprintf(stderr, "%s:%d: %s: %.*s\n", path, line, what, int(len), word);
  fclose(f);
  return false;
}

}  // namespace

uint8_t host_parse_buttons(const char* text) {
  uint8_t bits = 0;
  const char* p = text;
  while (p && *p) {
    while (*p == ' ' || *p == '\t' || *p == '+') p++;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '+' && *p != '\r' && *p != '\n') p++;
    size_t len = size_t(p - start);
    if (len == 0) break;
    bits |= button_bit(start, len);
    if (*p == '\r' || *p == '\n') break;
  }
  return bits;
}

// A line is a frame number and then one of: a button list (`A+START`, with
// `2:` and so on in front for another pad), `-` for no buttons, `RESET`
// (the console's reset button), or a disk command. A `#` word and what
// follows it is a comment, as is a line that starts with one.
bool host_read_input_schedule(const char* path, InputSchedule* out) {
  char why[600];
  PlatReadResult kind;
  FILE* f = plat_open_read_capped(path, SCHEDULE_FILE_SIZE_MAX, &kind, why, sizeof why);
  if (!f) {
    if (kind == PLAT_READ_NOT_REGULAR) fprintf(stderr, "cannot read %s: not a file\n", path);
    else if (kind == PLAT_READ_MISSING) fprintf(stderr, "cannot read %s\n", path);
    else fprintf(stderr, "cannot read %s\n%s\n", path, why);
    return false;
  }
  out->steps.clear();
  out->read_pos = 0;
  out->disk_events = 0;
  char line[256];
  bool nul = false;
  int number = 0;
  while (schedule_gets(line, sizeof line, f, &nul)) {
    number++;
    if (nul) {
      fprintf(stderr, "%s:%d: NUL byte in a line\n", path, number);
      fclose(f);
      return false;
    }
    if (!whole_line(line, f)) {
      fprintf(stderr, "%s:%d: line longer than %d characters\n", path, number, int(sizeof line) - 2);
      fclose(f);
      return false;
    }
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\n' || *p == '\r' || *p == '#') continue;
    // The frame number is the whole first word.
    const char* frame_word = p;
    char* word_end = p;
    while (*word_end && !blank(*word_end)) word_end++;
    const size_t word_len = size_t(word_end - p);
    char* end = nullptr;
    errno = 0;
    long frame = strtol(p, &end, 10);
    if (end != word_end || !(isdigit(static_cast<unsigned char>(*p)) || (*p == '-' && word_len > 1)))
      return refuse(f, path, number, "no frame number", p, word_len);
    if (!frame_in_range(frame, errno)) return refuse(f, path, number, "frame number out of range", p, word_len);
    p = end;
    while (*p == ' ' || *p == '\t') p++;
    char* rest_end = p;
    while (*rest_end && *rest_end != '\r' && *rest_end != '\n') rest_end++;
    if (p == rest_end || *p == '#') return refuse(f, path, number, "nothing after the frame number", frame_word, word_len);
    if (strncmp(p, "DISK_", 5) == 0) {
      char word[32] = "", side[32] = "";
      const int words = sscanf(p, "%31s %31s", word, side);
      if (words < 1 || !fds_schedule_disk_event(int32_t(frame), word, side))
        return refuse(f, path, number, "bad disk command", p, size_t(rest_end - p));
      continue;
    }
    InputStep step{int32_t(frame), 0, 0, 0};
    if (p[0] >= '1' && p[0] <= '4' && p[1] == ':') {
      step.pad = uint8_t(p[0] - '1');
      p += 2;
    }
    // The words up to the end or a comment: every one must be a button,
    // or the list is a lone `-` or a lone `RESET` for the first pad.
    int words = 0;
    bool release = false;
    while (p < rest_end) {
      while (p < rest_end && (*p == ' ' || *p == '\t' || *p == '+')) p++;
      if (p == rest_end || *p == '#') break;
      const char* w = p;
      while (p < rest_end && *p != ' ' && *p != '\t' && *p != '+') p++;
      const size_t len = size_t(p - w);
      words++;
      if (len == 1 && *w == '-') {
        release = true;
      } else if (len == 5 && strncasecmp(w, "RESET", 5) == 0 && step.pad == 0) {
        step.reset = 1;
      } else if (const uint8_t bit = button_bit(w, len)) {
        step.buttons |= bit;
      } else {
        return refuse(f, path, number, "unknown button", w, len);
      }
    }
    if (words == 0) return refuse(f, path, number, "nothing after the frame number", frame_word, word_len);
    if (words > 1 && (release || step.reset)) {
      const char* w = release ? "-" : "RESET";
      return refuse(f, path, number, "cannot be combined with buttons", w, strlen(w));
    }
    out->steps.push_back(step);
  }
  if (ferror(f)) {
    // A stream past the cap, or one that failed: never a shortened schedule.
    fprintf(stderr, "cannot read %s to the end (at most %llu bytes)\n", path,
            (unsigned long long)SCHEDULE_FILE_SIZE_MAX);
    fclose(f);
    out->steps.clear();
    return false;
  }
  fclose(f);
  out->disk_events = int(fds_disk_event_count());
  printf("input: %d steps, %d disk events from %s\n", int(out->steps.size()), out->disk_events, path);
  return true;
}

bool host_read_zapper_schedule(const char* path, ZapperSchedule* out) {
  char why[600];
  PlatReadResult kind;
  FILE* f = plat_open_read_capped(path, SCHEDULE_FILE_SIZE_MAX, &kind, why, sizeof why);
  if (!f) {
    if (kind == PLAT_READ_NOT_REGULAR) fprintf(stderr, "cannot read Zapper input %s: not a file\n", path);
    else if (kind == PLAT_READ_MISSING) fprintf(stderr, "cannot read Zapper input %s\n", path);
    else fprintf(stderr, "cannot read Zapper input %s\n%s\n", path, why);
    return false;
  }
  out->steps.clear();
  out->read_pos = 0;
  char line[256];
  long last_frame = 0;
  bool nul = false;
  while (schedule_gets(line, sizeof line, f, &nul)) {
    if (nul) {
      fprintf(stderr, "%s: NUL byte in a line\n", path);
      fclose(f);
      out->steps.clear();
      return false;
    }
    if (!whole_line(line, f)) {
      fprintf(stderr, "%s: line longer than %d characters\n", path, int(sizeof line) - 2);
      fclose(f);
      out->steps.clear();
      return false;
    }
    if (char* hash = strchr(line, '#')) *hash = 0;
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\n' || *p == '\r') continue;
    long frame, x, y, trigger;
    char extra[2];
    int n = sscanf(p, "%ld %ld %ld %ld %1s", &frame, &x, &y, &trigger, extra);
    bool ok = n == 4 && frame >= 0 && frame >= last_frame && trigger >= 0 && trigger <= 1 &&
              frame <= INT32_MAX && x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX;
    if (!ok) {
      fprintf(stderr, "%s: Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", path);
      fclose(f);
      out->steps.clear();
      return false;
    }
    last_frame = frame;
    out->steps.push_back(ZapperStep{int32_t(frame), int32_t(x), int32_t(y), int32_t(trigger)});
  }
  if (ferror(f)) {
    fprintf(stderr, "cannot read Zapper input %s to the end (at most %llu bytes)\n", path,
            (unsigned long long)SCHEDULE_FILE_SIZE_MAX);
    fclose(f);
    out->steps.clear();
    return false;
  }
  fclose(f);
  return true;
}
