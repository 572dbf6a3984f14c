// The high-level disk features above the drive: which axes are on and why,
// the disk-ID check anchor, the per-frame load spans and the automatic side
// swap. The anchor hook runs inside CPU reads of board 20 only; the rest
// runs once per frame or when a setting changes.
#include "fds/fds_hle.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/platform.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "fds/fds.h"
#include "fds/fds_bios.h"

#ifndef KES_FDS_HLE_ANCHOR
#define KES_FDS_HLE_ANCHOR 0u
#endif
#ifndef KES_FDS_HLE_ID_POINTER
#define KES_FDS_HLE_ID_POINTER 0u
#endif
// The expected instruction bytes of the built-in anchor, first byte lowest,
// with their count in the top byte.
#ifndef KES_FDS_HLE_EXPECTED
#define KES_FDS_HLE_EXPECTED 0u
#endif

const FdsHleAxis fds_hle_axes[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for.", 0, 0, 2, 0},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed.", 1, 1, 3, 1},
};

FdsHleOptions fds_hle_options;

namespace {

FdsHleStatus status = {{0, 0}, {0, 0}, {nullptr, nullptr}, {"default", "default"}, 0};
char status_text[48] = "HLE OFF";

constexpr uint8_t ACT_ID_REQUEST = 1;
constexpr uint8_t ACT_DRIVE = 2;
constexpr uint8_t ACT_REWIND = 4;

void log_hle(uint16_t code, uint32_t b, uint32_t fourth) { ring_log_extra(RING_FDS_HLE, code, b, fourth); }

uint8_t peek(uint16_t addr) {
  uint8_t v = 0;
  if (!cpu_peek(addr, &v)) return 0;
  return v;
}

// The first disk-header block of a side: offset of its 0x80 start mark, or
// -1 when the stream does not begin (after zeros) with a readable header.
long header_start(uint32_t side) {
  uint32_t length = 0;
  const uint8_t* data = fds_side_data(side, &length);
  if (!data) return -1;
  uint32_t i = 0;
  while (i < length && data[i] == 0) i++;
  if (i >= length || data[i] != 0x80) return -1;
  if (i + 1 >= length || data[i + 1] != 0x01) return -1;
  if (length - i < 57) return -1;
  return long(i);
}

// One "key = 0x..." line of the BIOS companion; the value bare or quoted.
bool toml_hex(const char* line, const char* key, uint32_t* out) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  const size_t n = strlen(key);
  if (strncmp(p, key, n) != 0) return false;
  p += n;
  while (*p == ' ' || *p == '\t') p++;
  if (*p != '=') return false;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  const bool quoted = *p == '"';
  if (quoted) p++;
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X') || !isxdigit(static_cast<unsigned char>(p[2]))) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(p + 2, &end, 16);
  if (errno || (quoted && *end != '"')) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace

bool fds_hle_toml_line(const char* line, uint32_t* anchor, uint32_t* id_pointer) {
  if (!line) return false;
  uint32_t v = 0;
  if (toml_hex(line, "hle_id_check", &v)) {
    if (anchor) *anchor = v & 0xFFFF;
    return true;
  }
  if (toml_hex(line, "hle_id_pointer", &v)) {
    if (id_pointer) *id_pointer = v & 0xFF;
    return true;
  }
  return false;
}

bool fds_hle_parse_words(const char* text, FdsHlePair* out, size_t* bad_at) {
  FdsHlePair pair;
  if (out) *out = pair;
  if (!text) return true;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '+') p++;
    if (!*p) break;
    const char* start = p;
    char word[32];
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != '+') {
      if (n < sizeof word - 1) word[n++] = char(*p == '_' ? '-' : tolower(static_cast<unsigned char>(*p)));
      p++;
    }
    word[n] = 0;
    const bool too_long = size_t(p - start) >= sizeof word;
    if (!too_long && (!strcmp(word, "off") || !strcmp(word, "none"))) {
      pair.auto_swap = pair.fast_load = 0;
    } else if (!too_long && (!strcmp(word, "on") || !strcmp(word, "all"))) {
      pair.auto_swap = pair.fast_load = 1;
    } else if (!too_long && !strcmp(word, "auto-swap")) {
      pair.auto_swap = 1;
    } else if (!too_long && !strcmp(word, "no-auto-swap")) {
      pair.auto_swap = 0;
    } else if (!too_long && !strcmp(word, "fast-load")) {
      pair.fast_load = 1;
    } else if (!too_long && !strcmp(word, "no-fast-load")) {
      pair.fast_load = 0;
    } else {
      if (bad_at) *bad_at = size_t(start - text);
      return false;
    }
  }
  if (out) *out = pair;
  return true;
}

int fds_hle_pick_source(int game_toml, int settings, int env, int cli, int toggle, const char** source) {
  const struct {
    int value;
    const char* name;
  } order[] = {{game_toml, "game.toml"}, {settings, "settings"}, {env, "env"}, {cli, "cli"}, {toggle, "toggle"}};
  int value = 0;
  const char* from = "default";
  for (const auto& o : order) {
    if (o.value == -1) continue;
    value = o.value;
    from = o.name;
  }
  if (source) *source = from;
  return value;
}

FdsHleAnchor fds_hle_anchor_for_bios(const char* bios_path, uint32_t bios_crc) {
  FdsHleAnchor a{};
  if (bios_crc == FDS_BIOS_BUILTIN_CRC32 && KES_FDS_HLE_ANCHOR != 0) {
    a.address = uint16_t(KES_FDS_HLE_ANCHOR);
    a.id_pointer = uint8_t(KES_FDS_HLE_ID_POINTER);
    a.count = uint8_t(uint32_t(KES_FDS_HLE_EXPECTED) >> 24);
    if (a.count < 1 || a.count > 3) a.count = 1;
    for (int i = 0; i < 3; i++) a.expected[i] = uint8_t(uint32_t(KES_FDS_HLE_EXPECTED) >> (8 * i));
  } else if (bios_path) {
    char toml[1024];
    fds_bios_toml_path(bios_path, toml, sizeof toml);
    FILE* f = plat_open_read_capped(toml, FDS_BIOS_TOML_SIZE_MAX, nullptr, nullptr, 0);
    if (f) {
      char line[256];
      uint32_t address = 0, pointer = 0;
      while (fgets(line, sizeof line, f)) fds_hle_toml_line(line, &address, &pointer);
      fclose(f);
      a.address = uint16_t(address);
      a.id_pointer = uint8_t(pointer);
      a.count = 1;
      a.expected[0] = 0x20;  // the anchor is a JSR
    }
  }
  if (a.address < 0xE000) return FdsHleAnchor{};
  for (uint8_t i = 0; i < a.count; i++) {
    uint8_t v = 0;
    if (!cpu_peek(uint16_t(a.address + i), &v) || v != a.expected[i]) return FdsHleAnchor{};
  }
  return a;
}

uint32_t fds_hle_readable_sides() {
  uint32_t n = 0;
  for (uint32_t s = 0; s < fds_side_count(); s++)
    if (header_start(s) >= 0) n++;
  return n;
}

void fds_hle_clear_options() {
  fds_hle_options = FdsHleOptions{};
  status = FdsHleStatus{{0, 0}, {0, 0}, {nullptr, nullptr}, {"default", "default"}, 0};
  snprintf(status_text, sizeof status_text, "HLE OFF");
}

void fds_hle_resolve(bool print) {
  const FdsHleOptions& o = fds_hle_options;
  const FdsHlePair* pairs[5] = {&o.game_toml, &o.settings, &o.env, &o.cli, &o.toggle};
  int want[2];
  bool any_set = false;
  for (int axis = 0; axis < 2; axis++) {
    int v[5];
    for (int i = 0; i < 5; i++) {
      v[i] = axis == 0 ? pairs[i]->auto_swap : pairs[i]->fast_load;
      if (v[i] != -1) any_set = true;
    }
    want[axis] = fds_hle_pick_source(v[0], v[1], v[2], v[3], v[4], &status.source[axis]);
  }
  status.anchor_usable = o.disk_program && o.anchor_known;
  for (int axis = 0; axis < 2; axis++) {
    status.active[axis] = 0;
    status.unavailable[axis] = 0;
    status.reason[axis] = nullptr;
    if (want[axis] <= 0) continue;
    const char* reason = nullptr;
    if (!o.disk_program)
      reason = "not a Famicom Disk System program";
    else if (axis == 0 && !o.anchor_known)
      reason = "no disk-ID check anchor is known for this BIOS";
    else if (axis == 0 && o.side_count < 2)
      reason = "the image has one side";
    else if (axis == 0 && o.readable_sides < o.side_count)
      reason = "a side has no readable disk header";
    if (reason) {
      status.unavailable[axis] = 1;
      status.reason[axis] = reason;
    } else {
      status.active[axis] = 1;
    }
  }
  fds_hle_configure(status.active[0], status.active[1], o.anchor_known ? o.anchor : 0, o.id_pointer);
  snprintf(status_text, sizeof status_text, "HLE%s%s%s%s", status.active[0] ? " SWAP" : "",
           status.active[1] ? " FAST" : "", !status.active[0] && !status.active[1] ? " OFF" : "",
           status.unavailable[0] ? " (NO SWAP)" : "");
  if (print && any_set) {
    printf("fds hle:");
    for (int axis = 0; axis < 2; axis++) {
      printf("%s %s %s (%s)%s%s", axis ? "," : "", fds_hle_axes[axis].key,
             status.active[axis] ? "on" : status.unavailable[axis] ? "REFUSED" : "off", status.source[axis],
             status.unavailable[axis] ? ": " : "", status.unavailable[axis] ? status.reason[axis] : "");
    }
    printf("\n");
  }
}

const FdsHleStatus* fds_hle_status() { return &status; }
const char* fds_hle_status_text() { return status_text; }

void fds_hle_configure(bool auto_swap, bool fast_load, uint16_t anchor, uint16_t id_pointer) {
  FdsHleState& s = fds_hle;
  if (!anchor) auto_swap = false;
  const bool changed = s.auto_swap != uint8_t(auto_swap) || s.fast_load != uint8_t(fast_load);
  const bool was_swapping = s.auto_swap && s.swap_state != 0;
  s.auto_swap = auto_swap ? 1 : 0;
  s.fast_load = fast_load ? 1 : 0;
  s.anchor = anchor;
  s.id_pointer = id_pointer;
  if (was_swapping && !auto_swap) {
    // The side the swap took out must not stay out for good.
    if (s.swap_state == 2 && fds_inserted_side() < 0) fds_drive_insert_reason(s.target_side, FDS_REASON_HLE);
    s.swap_state = 0;
  }
  if (changed) log_hle(1, uint32_t((s.fast_load ? 2 : 0) | (s.auto_swap ? 1 : 0)), s.anchor);
}

void fds_hle_reset() {
  constexpr size_t kConfigBytes = 6;
  uint8_t keep[kConfigBytes];
  std::memcpy(keep, &fds_hle, kConfigBytes);
  std::memset(&fds_hle, 0, sizeof fds_hle);
  std::memcpy(&fds_hle, keep, kConfigBytes);
  fds_hle.auto_ejected = 255;
  if (fds_hle.auto_swap || fds_hle.fast_load)
    log_hle(1, uint32_t((fds_hle.fast_load ? 2 : 0) | (fds_hle.auto_swap ? 1 : 0)), fds_hle.anchor);
}

void fds_hle_on_fetch(uint16_t addr) {
  FdsHleState& s = fds_hle;
  if (!s.anchor) return;
  if (addr == s.anchor) {
    s.anchor_cycle = cpu_cycles();
    s.armed = 1;
  } else if (s.armed && addr == uint16_t(s.anchor + 1)) {
    // Only the operand fetch right after the opcode fetch (a DMA may have
    // stolen cycles in between) marks an instruction run at the anchor.
    const bool fetch = cpu_cycles() == s.anchor_cycle + 1 + run_flags.dma_stolen;
    s.armed = 0;
    if (fetch) fds_hle_on_id_check();
  }
}

uint32_t fds_hle_match_sides(const uint8_t id[10]) {
  uint32_t set = 0;
  const uint32_t count = fds_side_count();
  for (uint32_t side = 0; side < 32 && side < count; side++) {
    const long at = header_start(side);
    if (at < 0) continue;
    uint32_t length = 0;
    const uint8_t* data = fds_side_data(side, &length);
    bool match = true;
    for (int i = 0; i < 10 && match; i++) match = id[i] == 0xFF || id[i] == data[at + 16 + i];
    if (match) set |= 1u << side;
  }
  return set;
}

void fds_hle_on_id_check() {
  FdsHleState& s = fds_hle;
  const uint8_t loc = uint8_t(s.id_pointer);
  const uint16_t pointer = uint16_t(peek(loc) | peek(uint8_t(loc + 1)) << 8);
  uint8_t id[10];
  for (int i = 0; i < 10; i++) id[i] = peek(uint16_t(pointer + i));
  const uint32_t set = fds_hle_match_sides(id);
  const int32_t current = fds_inserted_side();
  const uint32_t cur_word = current >= 0 ? uint32_t(current) : 255u;
  s.id_requests++;
  s.activity |= ACT_ID_REQUEST;
  ring_log_extra(RING_FDS_IDREQ, pointer, set, cur_word);
  ring_log_extra(RING_FDS_IDBYTES, uint16_t(id[8] | id[9] << 8),
                 uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24,
                 uint32_t(id[4]) | uint32_t(id[5]) << 8 | uint32_t(id[6]) << 16 | uint32_t(id[7]) << 24);
  if (!s.auto_swap) return;
  s.bump_count = 0;
  s.user_changed = 0;
  const int matches = __builtin_popcount(set);
  if (current >= 0 && current < 32 && (set >> current) & 1) {
    log_hle(2, cur_word, set);
    s.swap_state = 0;
  } else if (matches == 1) {
    const uint32_t target = uint32_t(__builtin_ctz(set));
    log_hle(3, target, set);
    s.target_side = uint8_t(target);
    s.swap_state = 1;
    s.insert_countdown = 3;
  } else {
    log_hle(matches > 1 ? 4 : 5, set, cur_word);
  }
}

void fds_hle_frame(long frame) {
  FdsHleState& s = fds_hle;
  const uint8_t activity = s.activity;
  const uint32_t reads = s.status_reads;
  s.activity = 0;
  s.status_reads = 0;
  const bool busy = activity || s.head_at_start || s.hold > 0 || (s.auto_swap && s.swap_state != 0);
  if (s.hold > 0) s.hold--;
  if (activity & ACT_ID_REQUEST) s.hold = 60;
  s.loading = busy ? 1 : 0;
  if (busy) {
    if (!s.span_open) {
      s.span_open = 1;
      s.span_start = int32_t(frame);
      s.span_busy = 0;
    }
    s.span_busy++;
    s.span_last_busy = int32_t(frame);
    s.quiet = 0;
  } else if (s.span_open) {
    if (++s.quiet > 30) {
      s.span_open = 0;
      s.spans++;
      const uint16_t busy_word = uint16_t((s.span_busy > 0x7FFF ? 0x7FFF : s.span_busy) | (s.fast_load ? 0x8000 : 0));
      ring_log_extra(RING_FDS_SPAN, busy_word, uint32_t(s.span_start), uint32_t(s.span_last_busy - s.span_start + 1));
    }
  }
  if (s.auto_swap) fds_hle_swap_step(activity, reads);
}

void fds_hle_swap_step(uint8_t activity, uint32_t status_reads) {
  FdsHleState& s = fds_hle;
  const uint32_t sides = fds_side_count();
  for (;;) {
    if (s.swap_state == 1) {
      const int32_t side = fds_inserted_side();
      if (side >= 0) {
        s.auto_ejected = uint8_t(side);
        fds_drive_eject_reason(FDS_REASON_HLE);
        log_hle(7, uint32_t(side), s.insert_countdown);
      } else {
        s.auto_ejected = 255;
      }
      s.swap_state = 2;
      return;
    }
    if (s.swap_state == 2) {
      if (s.insert_countdown) s.insert_countdown--;
      if (s.insert_countdown) return;
      s.swap_state = 0;
      if (fds_inserted_side() < 0 && fds_drive_insert_reason(s.target_side, FDS_REASON_HLE)) {
        if (s.target_side == s.auto_ejected)
          s.bumps++;
        else
          s.auto_swaps++;
        log_hle(8, s.target_side, s.bump_count);
      }
      return;
    }
    if (activity || s.head_at_start || s.hold > 0) {
      if (!s.user_changed) s.bump_armed = 1;
      s.polling_frames = 0;
      s.quiet_no_poll = 0;
      return;
    }
    const int32_t side = fds_inserted_side();
    if (!s.bump_armed || side < 0) return;
    if (status_reads) {
      if (s.polling_frames < 0xFFFF) s.polling_frames++;
      s.quiet_no_poll = 0;
    } else {
      if (s.quiet_no_poll < 0xFFFF) s.quiet_no_poll++;
      if (s.quiet_no_poll > 30) {
        s.polling_frames = 0;
        s.quiet_no_poll = 0;
        return;
      }
    }
    if (s.polling_frames < 20) return;
    // The program has polled the drive for 20 quiet frames: it waits for a
    // disk change. The same side goes in again the first time, the next
    // side after that.
    uint32_t target = uint32_t(side);
    if (s.bump_count != 0 && sides) target = (uint32_t(side) + 1) % sides;
    log_hle(6, target, s.polling_frames);
    s.target_side = uint8_t(target);
    s.polling_frames = 0;
    s.quiet_no_poll = 0;
    s.swap_state = 1;
    s.insert_countdown = 10;
    s.bump_armed = 0;
    if (s.bump_count < 255) s.bump_count++;
    activity = 0;
  }
}

void fds_hle_user_disk_change() {
  FdsHleState& s = fds_hle;
  if (s.swap_state != 0) log_hle(9, s.target_side, s.swap_state);
  s.swap_state = 0;
  s.polling_frames = 0;
  s.quiet_no_poll = 0;
  s.bump_armed = 0;
  s.user_changed = 1;
}

bool fds_hle_loading() { return fds_hle.loading != 0; }

void fds_hle_stats(FdsHleStats* out) {
  const FdsHleState& s = fds_hle;
  *out = FdsHleStats{};
  out->auto_swap = s.auto_swap;
  out->fast_load = s.fast_load;
  out->anchor_set = s.anchor != 0;
  out->loading = s.loading;
  out->pending_side = s.swap_state ? int32_t(s.target_side) : -1;
  out->auto_swaps = s.auto_swaps;
  out->bumps = s.bumps;
  out->spans = s.spans + (s.span_open ? 1 : 0);
  out->id_requests = s.id_requests;
}
