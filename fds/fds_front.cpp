// Disk changes from outside the machine: scheduled events, the disk key's
// controller, the immediate operations of the window, menu and automation
// server, the window input replay and the HOST save-state section.
#include "fds/fds_front.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "console/machine.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_hle.h"
#include "fds/fds_saves.h"

namespace {

constexpr double kFramesPerSecond = 60.0988;

std::vector<FdsDiskEvent> events;
size_t next_event = 0;
int32_t remembered_side = 0;
long callback_frame = 0;
FdsSwapController controller;
bool controller_built = false;
int64_t loaded_frame = -1;

std::vector<FdsPadStep> window_steps;
size_t window_step_pos = 0;
bool window_loaded = false;
uint8_t window_pads[4] = {0, 0, 0, 0};

int32_t cb_current_side(void*) { return fds_active() ? fds_inserted_side() : -1; }
uint32_t cb_side_count(void*) { return fds_active() ? fds_side_count() : 0; }

bool cb_eject(void*) {
  const int32_t side = fds_inserted_side();
  if (!fds_active() || !fds_drive_eject()) return false;
  remembered_side = side;
  printf("[dud disk] f=%ld eject side %d (disk action)\n", callback_frame, int(side));
  fflush(stdout);
  fds_save_disk(FDS_SAVE_EJECT);
  return true;
}

bool cb_insert(void*, int32_t side) {
  if (!fds_active() || !fds_drive_insert(side)) return false;
  remembered_side = side;
  printf("[dud disk] f=%ld insert side %u (disk action)\n", callback_frame, unsigned(side));
  fflush(stdout);
  return true;
}

bool cb_spinning(void*) { return fds_disk_spinning(); }
bool cb_writing(void*) { return fds_disk_writing(); }
const char* cb_save_text(void*) { return fds_save_status_text(); }

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t get_u64(const uint8_t* p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }

const char* const kRefused = " (refused: drive not empty or no such side)";

}  // namespace

int host_parse_disk_side(const char* text) {
  if (!text || !*text) return -1;
  const size_t len = strlen(text);
  if (len == 2 && text[0] >= '1' && text[0] <= '9') {
    const char s = char(toupper(static_cast<unsigned char>(text[1])));
    if (s == 'A' || s == 'B') return 2 * (text[0] - '1') + (s == 'B' ? 1 : 0);
  }
  if (len == 1) {
    const char s = char(toupper(static_cast<unsigned char>(text[0])));
    if (s == 'A') return 0;
    if (s == 'B') return 1;
  }
  int value = 0;
  for (const char* p = text; *p; p++) {
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    value = value * 10 + (*p - '0');
    if (value > 255) return -1;
  }
  return value;
}

uint64_t fds_frame_ms(long frame) { return uint64_t(double(frame) * 1000.0 / kFramesPerSecond); }

bool fds_schedule_disk_event(int32_t frame, const char* word, const char* side_text) {
  if (!word) return false;
  uint8_t kind = 0;
  if (!strcmp(word, "eject") || !strcmp(word, "DISK_EJECT"))
    kind = 'E';
  else if (!strcmp(word, "insert") || !strcmp(word, "DISK_INSERT"))
    kind = 'I';
  else if (!strcmp(word, "select") || !strcmp(word, "DISK_SELECT"))
    kind = 'S';
  else if (!strcmp(word, "action") || !strcmp(word, "DISK_ACTION"))
    kind = 'A';
  else
    return false;
  const bool has_side = side_text && side_text[0];
  int32_t side = -1;
  if (kind == 'A') {
    if (has_side) return false;
  } else if (has_side) {
    side = host_parse_disk_side(side_text);
    if (side < 0) return false;
  }
  if (kind == 'S' && side < 0) return false;
  size_t at = events.size();
  while (at > next_event && events[at - 1].frame > frame) at--;
  try {
    events.insert(events.begin() + long(at), FdsDiskEvent{frame, kind, side});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

size_t fds_disk_event_count() { return events.size(); }

void fds_skip_disk_events_before(long frame) {
  while (next_event < events.size() && events[next_event].frame < frame) next_event++;
}

void fds_run_disk_events(long frame) {
  while (next_event < events.size() && events[next_event].frame <= frame) {
    const FdsDiskEvent e = events[next_event++];
    switch (e.kind) {
      case 'E': {
        const int32_t side = fds_inserted_side();
        if (fds_active() && fds_drive_eject()) {
          remembered_side = side;
          printf("[dud disk] f=%ld eject%s\n", frame, "");
          fds_save_disk(FDS_SAVE_EJECT);
        } else {
          printf("[dud disk] f=%ld eject%s\n", frame, " (drive already empty)");
        }
        break;
      }
      case 'I': {
        const int32_t side = e.side >= 0 ? e.side : remembered_side;
        const bool ok = fds_active() && fds_drive_insert(side);
        if (ok) remembered_side = side;
        printf("[dud disk] f=%ld insert side %u%s\n", frame, unsigned(side), ok ? "" : kRefused);
        break;
      }
      case 'S': {
        const bool ok = fds_active() && fds_inserted_side() < 0 && uint32_t(e.side) < fds_side_count();
        if (ok) remembered_side = e.side;
        printf("[dud disk] f=%ld select side %d%s\n", frame, int(e.side), ok ? "" : kRefused);
        break;
      }
      case 'A': {
        callback_frame = frame;
        FdsSwapController* c = fds_swap_controller();
        const int action = fds_swap_press(c, fds_frame_ms(frame), int32_t(frame));
        FdsSwapStatus st;
        fds_swap_status(c, fds_frame_ms(frame), &st);
        printf("[dud disk] f=%ld disk action: %s (side %d, target %d)\n", frame, fds_disk_action_name(action),
               int(st.current), int(st.target));
        fflush(stdout);
        break;
      }
      default:
        break;
    }
  }
}

void fds_front_clear() {
  events.clear();
  next_event = 0;
  remembered_side = 0;
  callback_frame = 0;
  controller_built = false;
  loaded_frame = -1;
  window_steps.clear();
  window_step_pos = 0;
  window_loaded = false;
  memset(window_pads, 0, sizeof window_pads);
}

FdsSwapController* fds_swap_controller() {
  if (!controller_built) {
    const FdsSwapCallbacks cb{nullptr, cb_current_side, cb_side_count, cb_eject, cb_insert,
                              cb_spinning, cb_writing, cb_save_text};
    fds_swap_init(&controller, &cb);
    controller_built = true;
  }
  return &controller;
}

bool fds_disk_eject(long frame) {
  FdsSwapController* c = fds_swap_controller();
  fds_swap_cancel(c);
  callback_frame = frame;
  const int32_t side = fds_inserted_side();
  if (!fds_active() || !fds_drive_eject()) return false;
  remembered_side = side;
  printf("[dud disk] f=%ld eject side %d\n", frame, int(side));
  fflush(stdout);
  fds_save_disk(FDS_SAVE_EJECT);
  return true;
}

bool fds_disk_insert(long frame, int32_t side) {
  FdsSwapController* c = fds_swap_controller();
  fds_swap_cancel(c);
  if (!fds_active() || !fds_drive_insert(side)) return false;
  remembered_side = side;
  printf("[dud disk] f=%ld insert side %u\n", frame, unsigned(side));
  fflush(stdout);
  return true;
}

int fds_disk_choose(uint64_t now_ms, long frame, int32_t side) {
  callback_frame = frame;
  return fds_swap_choose(fds_swap_controller(), now_ms, int32_t(frame), side);
}

int fds_disk_press(uint64_t now_ms, long frame) {
  callback_frame = frame;
  FdsSwapController* c = fds_swap_controller();
  const int action = fds_swap_press(c, now_ms, int32_t(frame));
  FdsSwapStatus st;
  fds_swap_status(c, now_ms, &st);
  printf("[dud disk] f=%ld disk action: %s (side %d, target %d)\n", frame, fds_disk_action_name(action),
         int(st.current), int(st.target));
  fflush(stdout);
  return action;
}

void fds_disk_tick(uint64_t now_ms, long frame) {
  if (!fds_active()) return;
  callback_frame = frame;
  fds_swap_tick(fds_swap_controller(), now_ms, int32_t(frame));
}

void fds_frame_tick(long frame) { fds_save_tick(frame); }

double host_frame_seconds() { return cpu_frame_seconds(); }

bool fds_fast_load_active() { return fds_hle.fast_load && fds_hle_loading(); }

int32_t fds_last_side() { return remembered_side; }

void fds_hle_set_setting(int axis, int value) {
  if (axis != 0 && axis != 1) return;
  const int8_t v = (value & 0x80) ? int8_t(-1) : int8_t(value ? 1 : 0);
  (axis == 0 ? fds_hle_options.settings.auto_swap : fds_hle_options.settings.fast_load) = v;
  fds_hle_resolve(true);
  fflush(stdout);
}

void fds_window_input_load(const FdsPadStep* steps, size_t count) {
  window_steps.assign(steps, steps + count);
  window_step_pos = 0;
  window_loaded = true;
  memset(window_pads, 0, sizeof window_pads);
}

bool fds_window_input_frame(long frame, uint8_t* pads, size_t length, bool* reset) {
  if (reset) *reset = false;
  if (!window_loaded) return false;
  while (window_step_pos < window_steps.size() && window_steps[window_step_pos].frame <= frame) {
    const FdsPadStep& s = window_steps[window_step_pos++];
    if (s.reset) {
      if (reset) *reset = true;
    } else {
      window_pads[s.pad & 3] = s.buttons;
    }
  }
  if (pads) memcpy(pads, window_pads, length < 4 ? length : 4);
  if (!events.empty()) fds_run_disk_events(frame);
  return true;
}

bool fds_draw_disk_status(uint32_t* pixels, int width, int height, uint64_t now_ms) {
  if (!fds_active() || !pixels) return false;
  FdsSwapStatus st;
  if (!fds_swap_status(fds_swap_controller(), now_ms, &st)) return false;
  char title[64], body[256];
  fds_swap_status_text(&st, "DISK", title, sizeof title, body, sizeof body);
  fds_draw_status_box(pixels, width, height, title, body);
  return true;
}

size_t fds_host_state_save(uint8_t* buffer, size_t capacity) {
  if (!buffer || capacity < FDS_HOST_STATE_SIZE) return FDS_HOST_STATE_SIZE;
  const FdsSwapController* c = fds_swap_controller();
  memset(buffer, 0, FDS_HOST_STATE_SIZE);
  put_u32(buffer, 1);
  put_u32(buffer + 4, uint32_t(remembered_side));
  const uint64_t frame = frame_counter;
  put_u32(buffer + 8, uint32_t(frame));
  put_u32(buffer + 12, uint32_t(frame >> 32));
  const int64_t due = c->insert_frame;
  put_u32(buffer + 16, uint32_t(uint64_t(due)));
  put_u32(buffer + 20, uint32_t(uint64_t(due) >> 32));
  put_u32(buffer + 24, uint32_t(c->target));
  put_u32(buffer + 28, uint32_t(c->last_side));
  buffer[32] = c->waiting_write;
  return FDS_HOST_STATE_SIZE;
}

bool fds_host_state_load(const uint8_t* data, size_t size, int apply) {
  if (!data || size != FDS_HOST_STATE_SIZE || get_u32(data) != 1) return false;
  const int64_t frame = int64_t(get_u64(data + 8));
  const int64_t due = int64_t(get_u64(data + 16));
  const int32_t remembered = int32_t(get_u32(data + 4));
  const int32_t target = int32_t(get_u32(data + 24));
  const int32_t last = int32_t(get_u32(data + 28));
  // Every field must be one this front end could have written for the
  // running disk: a side past the count would be inserted by nobody, a
  // waiting flag of 2 would never clear.
  const int32_t sides = int32_t(fds_active() ? fds_side_count() : 0);
  const int32_t side_limit = sides > 0 ? sides : 1;
  bool ok = frame >= 0 && frame <= 0xFFFFFFFFll && due >= INT32_MIN && due <= INT32_MAX && remembered >= 0 &&
            remembered < side_limit && target >= -1 && target < sides && last >= -1 && last < sides && data[32] <= 1;
  for (int i = 33; i < 40; i++) ok = ok && data[i] == 0;
  if (!ok) return false;
  if (!apply) return true;
  FdsSwapController* c = fds_swap_controller();
  remembered_side = remembered;
  c->target = target;
  c->last_side = last;
  c->insert_frame = int32_t(due);
  c->waiting_write = data[32];
  loaded_frame = frame;
  return true;
}

int64_t fds_host_loaded_frame() { return loaded_frame; }
