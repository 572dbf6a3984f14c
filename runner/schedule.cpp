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

// A schedule is read as a stream: a regular file, a pipe or a character
// device, through the platform's bounded door. A folder would read as an
// empty schedule, so it and other kinds are refused.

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

uint8_t host_parse_buttons(const char* text) {
  static const struct {
    const char* name;
    uint8_t bit;
  } kNames[] = {{"A", 0x80},  {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
                {"UP", 0x08}, {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01}};
  uint8_t bits = 0;
  const char* p = text;
  while (p && *p) {
    while (*p == ' ' || *p == '\t' || *p == '+') p++;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '+' && *p != '\r' && *p != '\n') p++;
    size_t len = size_t(p - start);
    if (len == 0) break;
    for (const auto& n : kNames)
      if (strlen(n.name) == len && strncasecmp(n.name, start, len) == 0) bits |= n.bit;
    if (*p == '\r' || *p == '\n') break;
  }
  return bits;
}

bool host_read_input_schedule(const char* path, InputSchedule* out) {
  char why[600];
  PlatReadResult kind;
  FILE* f = plat_open_read_capped(path, SCHEDULE_FILE_SIZE_MAX, &kind, why, sizeof why, true);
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
  while (schedule_gets(line, sizeof line, f, &nul)) {
    if (nul) {
      fprintf(stderr, "%s: NUL byte in a line\n", path);
      fclose(f);
      return false;
    }
    if (!whole_line(line, f)) {
      fprintf(stderr, "%s: line longer than %d characters\n", path, int(sizeof line) - 2);
      fclose(f);
      return false;
    }
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\n' || *p == '\r' || *p == '#') continue;
    char* end = nullptr;
    errno = 0;
    long frame = strtol(p, &end, 10);
    if (end == p) continue;
    if (!frame_in_range(frame, errno)) {
      fprintf(stderr, "%s: frame number out of range: %.*s\n", path, int(end - p), p);
      fclose(f);
      return false;
    }
    p = end;
    while (*p == ' ' || *p == '\t') p++;
    if (strncmp(p, "DISK_", 5) == 0) {
      char word[32] = "", side[32] = "";
      const int words = sscanf(p, "%31s %31s", word, side);
      if (words < 1 || !fds_schedule_disk_event(int32_t(frame), word, side)) {
        fprintf(stderr, "%s: bad disk command: %s", path, p);
        fclose(f);
        return false;
      }
      continue;
    }
    InputStep step{int32_t(frame), 0, 0};
    if (p[0] >= '1' && p[0] <= '4' && p[1] == ':') {
      step.pad = uint8_t(p[0] - '1');
      p += 2;
    }
    step.buttons = (*p == '-') ? 0 : host_parse_buttons(p);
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
  FILE* f = plat_open_read_capped(path, SCHEDULE_FILE_SIZE_MAX, &kind, why, sizeof why, true);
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
