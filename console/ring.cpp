/*
 * Keeps a bounded log of small records in a circular buffer and prints it as text. The logging
 * calls go through one append step, which counts the call, then folds it into the newest record or
 * writes the next slot; a batch of repeats that folds whole skips that step. A running total
 * serves as both the record index and, masked, the slot number, so resetting it empties the log
 * without touching the storage. The dump walks the indexes still held and decodes each kind's
 * packed details with the table of words.
 */
#include "console/ring.h"

#include <cstdlib>
#include <cstring>

#include "console/hw.h"

uint32_t frame_counter;
uint8_t ring_disabled;

namespace {

// Works only because the capacity is a power of two: record 0x100000 lands in slot 0 again, over
// the oldest one.
constexpr uint64_t RING_MASK = RING_CAPACITY - 1;

RingEvent* ring_storage;  // allocated on the first record, kept until exit
uint64_t ring_total;      // records made since power-on
// Raised before the storage is looked at, so folded repeats and records lost to a failed
// allocation count too.
uint64_t ring_totals[RING_KIND_COUNT];
char* ring_exit_path;     // armed exit-dump file, or null

// Kind names 0..32, then the detail words: disk-save reasons at 33..37,
// isolated-call failure reasons at 38..41, state actions at 42..44.
const char* const RING_NAMES[] = {
    "none",       "fds.read",    "fds.write",   "fds.irq",      "fds.ack",     "fds.byte",
    "fds.motor",  "fds.rewind",  "fds.ready",   "fds.end",      "fds.side",    "fds.crc",
    "fds.wrun",   "fds.wblock",  "fds.save",    "fds.load",     "view.valid",  "view.reject",
    "view.invalid", "view.exit", "ram.interp",  "view.frame",   "fds.env",     "fds.audio",
    "fds.idreq",  "fds.idbytes", "fds.span",    "fds.hle",      "mod.hook",    "mod.call",
    "mod.fail",   "state",       "video",
    "?",          "idle",        "eject",       "exit",         "timeout",
    "?",          "budget",      "stack",       "jam",
    "save",       "load",        "refused",
};
constexpr unsigned RING_NAME_COUNT = sizeof RING_NAMES / sizeof RING_NAMES[0];
// 33 kind names plus 5, 4 and 3 detail words. This catches a changed length but not a changed
// order, and the word bases below depend on the order.
static_assert(RING_NAME_COUNT == 45);

constexpr unsigned WORD_SAVE_REASON = 33;  // 5 words
constexpr unsigned WORD_CALL_FAILURE = 38; // 4 words
constexpr unsigned WORD_STATE_ACTION = 42; // 3 words

// The bound keeps an index inside its own group: with base 38 and count 4, index 3 gives "jam" and
// index 4 gives "?" instead of running on into "save".
const char* word(unsigned base, unsigned count, unsigned index) {
  return index < count ? RING_NAMES[base + index] : "?";
}

// Whether `count` records (kind, a, b) fold into `last`, the newest: the
// same kind (one of the three that fold) in the same frame, the same
// address where it matters and the same detail where it matters, with room
// in its count.
bool ring_folds_into(const RingEvent& last, unsigned kind, uint16_t a, uint32_t b, uint32_t count) {
  // Disk reads must match in both details, RAM interpretation only in b, and envelope records only
  // in a. The room test is written as a subtraction so that it cannot wrap: a repeat of 0xFFFFFFFF
  // refuses one more and a new record starts.
  return (kind == RING_FDS_READ || kind == RING_RAM_INTERP || kind == RING_FDS_ENV) && last.kind == kind &&
         last.frame == frame_counter && last.repeat <= 0xFFFFFFFFu - count && (kind == RING_RAM_INTERP || last.a == a) &&
         (kind == RING_FDS_ENV || last.b == b);
}

// Returns true when a new record was appended (not folded, not dropped).
bool ring_append(unsigned kind, uint16_t a, uint32_t b) {
  if (kind >= RING_KIND_COUNT || ring_disabled) return false;
  ring_totals[kind] += 1;
  if (!ring_storage) {
    // A failed allocation loses this record only; the next one tries again.
    ring_storage = static_cast<RingEvent*>(calloc(RING_CAPACITY, sizeof(RingEvent)));
    if (!ring_storage) return false;
  }
  // After a reset the slots still hold old records, so the total decides whether there is a newest
  // one to fold into.
  if (ring_total > 0) {
    RingEvent& last = ring_storage[(ring_total - 1) & RING_MASK];
    if (ring_folds_into(last, kind, a, b, 1)) {
      last.repeat += 1;
      // Changes something only for RING_FDS_ENV, whose b may differ: the record then shows the
      // latest gain beside the cycle of the first.
      last.b = b;
      return false;
    }
  }
  RingEvent& e = ring_storage[ring_total & RING_MASK];
  e.cycle = hw.cycles;
  e.frame = frame_counter;
  e.kind = static_cast<uint16_t>(kind);
  e.a = a;
  // Must be cleared, since a reused slot still holds the old record's count or third detail.
  e.repeat = 0;
  e.b = b;
  ring_total += 1;
  return true;
}

// Each case has to unpack a, b and repeat just as the code that logs the kind packs them.
void write_detail(FILE* f, const RingEvent& e) {
  const unsigned a = e.a;
  const uint32_t b = e.b;
  const uint32_t x = e.repeat;
  switch (e.kind) {
    case RING_FDS_READ:
    case RING_FDS_WRITE:
      fprintf(f, "%04X %02X", a, b & 0xFF);
      break;
    case RING_FDS_IRQ:
      fprintf(f, "%s%s", (b & 1) ? "timer" : "", (b & 2) ? "disk" : "");
      break;
    case RING_FDS_ACK:
      fprintf(f, "%04X cleared=%s%s", a, (b & 1) ? "timer " : "", (b & 2) ? "disk" : "");
      break;
    case RING_FDS_BYTE:
      // The top byte of b is the data and the low 24 bits the position: 0x41000123 prints pos=291
      // and 41.
      fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", b & 0xFFFFFF, (a & 1) ? "wrote" : "read", b >> 24,
              (a & 2) ? " gap-end" : "", (a & 4) ? " transfer" : "", (a & 8) ? " irq" : "",
              (a & 16) ? " crc" : "", (a & 32) ? " stored" : "");
      break;
    case RING_FDS_MOTOR:
      fprintf(f, "%s%s", b ? "on" : "off", a ? " (end of side)" : "");
      break;
    case RING_FDS_REWIND:
      fprintf(f, "delay=%u", b);
      break;
    case RING_FDS_READY:
      fprintf(f, "pos=%u", b);
      break;
    case RING_FDS_END:
      fprintf(f, "length=%u", b);
      break;
    case RING_FDS_SIDE:
      if (b == 255)
        fputs("ejected", f);
      else
        fprintf(f, "side %u inserted", b);
      if (a == 1) fputs(" (power-on)", f);
      if (a == 2) fputs(" (hle)", f);
      break;
    case RING_FDS_CRC:
      fprintf(f, "%s acc=%04X", a ? "bad" : "good", b & 0xFFFF);
      break;
    case RING_FDS_WRUN:
      fprintf(f, "side=%u from=%u stored=%u changed=%u", b >> 24, b & 0xFFFFFF, x, a);
      break;
    case RING_FDS_WBLOCK:
      fprintf(f, "side=%u code=%u mark=%u length=%u", a >> 8, a & 0xFF, b, x);
      break;
    case RING_FDS_SAVE:
      // Bit 0 of a is success and the rest the reason: a=5 prints "saved (eject)", reason 2.
      fprintf(f, "%s (%s) sides=%u bytes=%u", (a & 1) ? "saved" : "FAILED",
              word(WORD_SAVE_REASON, 5, a >> 1), b, x);
      break;
    case RING_FDS_LOAD:
      fprintf(f, "%s sides=%u bytes=%u", a ? "mesen-ips" : "save-file", b, x);
      break;
    case RING_VIEW_VALID:
    case RING_VIEW_REJECT:
    case RING_VIEW_EXIT:
      fprintf(f, "pc=%04X view=%u", a, b);
      break;
    case RING_VIEW_INVALID:
      fprintf(f, "store=%04X view=%u", a, b);
      break;
    case RING_RAM_INTERP:
      fprintf(f, "pc=%04X chunk=%04X", a, b);
      break;
    case RING_VIEW_FRAME:
      fprintf(f, "entries=%u validated=%u", b, a);
      break;
    case RING_FDS_ENV:
      fprintf(f, "%s gain=%u", a ? "mod" : "volume", b);
      break;
    case RING_FDS_AUDIO:
      fprintf(f, "wave_steps=%u mod_steps=%u", b, a);
      break;
    case RING_FDS_IDREQ:
      fprintf(f, "id@%04X matches=%X drive=", a, b);
      if (x == 255)
        fputs("empty", f);
      else
        fprintf(f, "%u", x);
      break;
    case RING_FDS_IDBYTES: {
      // Ten ID bytes packed low byte first into b (0-3), the third detail
      // (4-7) and a (8-9).
      uint8_t id[10];
      for (int i = 0; i < 4; i++) id[i] = static_cast<uint8_t>(b >> (8 * i));
      for (int i = 0; i < 4; i++) id[4 + i] = static_cast<uint8_t>(x >> (8 * i));
      id[8] = static_cast<uint8_t>(a);
      id[9] = static_cast<uint8_t>(a >> 8);
      fputs("id=", f);
      for (int i = 0; i < 10; i++) fprintf(f, "%s%02X", i ? " " : "", id[i]);
      break;
    }
    case RING_FDS_SPAN:
      // Bit 15 of a is a flag above a 15-bit count: 0x8003 prints load_frames=3 fast.
      fprintf(f, "first=%u frames=%u load_frames=%u%s", b, x, a & 0x7FFF, (a & 0x8000) ? " fast" : "");
      break;
    case RING_FDS_HLE:
      switch (a) {
        case 1: fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", b & 1, (b >> 1) & 1, x); break;
        case 2: fprintf(f, "keep side=%u matches=%X", b, x); break;
        case 3: fprintf(f, "swap side=%u matches=%X", b, x); break;
        case 4: fprintf(f, "ambiguous matches=%X drive=%u", b, x); break;
        case 5: fprintf(f, "nomatch drive=%u", x); break;
        case 6: fprintf(f, "wait put_back=%u poll_frames=%u", b, x); break;
        case 7: fprintf(f, "eject side=%u hold=%u", b, x); break;
        case 8: fprintf(f, "insert side=%u round=%u", b, x); break;
        case 9: fprintf(f, "cancel side=%u step=%u", b, x); break;
        default: fprintf(f, "code=%u value=%u length=%u", a, b, x); break;
      }
      break;
    case RING_MOD_HOOK:
      fprintf(f, "site=%u pc=%04X fired=%u handled=%u", b & 0xFFFF, a, x, b >> 16);
      break;
    case RING_MOD_CALL:
      fprintf(f, "routine=%04X calls=%u instructions=%u", a, b, x);
      break;
    case RING_MOD_FAIL:
      fprintf(f, "routine=%04X %s instructions=%u", a, word(WORD_CALL_FAILURE, 4, b), x);
      break;
    case RING_STATE:
      fprintf(f, "%s frame=%u bytes=%u", word(WORD_STATE_ACTION, 3, a), b, x);
      break;
    case RING_VIDEO:
      fprintf(f, "width=%u mode=%u drawable=%u", a, b, x);
      break;
    default:
      fprintf(f, "addr=%04X value=%08X", a, b);
      break;
  }
}

// Kinds whose repeat field is a third detail, never a fold count.
bool repeat_is_detail(unsigned kind) {
  // Both ranges follow the enum's numbering, 12-15 and 24-32. A kind that stores a third detail
  // but falls outside them would have it printed as a repeat count.
  return (kind >= RING_FDS_WRUN && kind <= RING_FDS_LOAD) || (kind >= RING_FDS_IDREQ && kind <= RING_VIDEO);
}

}  // namespace

void ring_log(unsigned kind, uint16_t a, uint32_t b) { ring_append(kind, a, b); }

void ring_log_repeats(unsigned kind, uint16_t a, uint32_t b, uint32_t count) {
  // The count test matters: folding zero repeats would still overwrite the newest record's b.
  if (count && kind < RING_KIND_COUNT && !ring_disabled && ring_storage && ring_total > 0) {
    RingEvent& last = ring_storage[(ring_total - 1) & RING_MASK];
    // The calls would all fold (see ring_append): count them at once.
    if (ring_folds_into(last, kind, a, b, count)) {
      ring_totals[kind] += count;
      last.repeat += count;
      last.b = b;
      return;
    }
  }
  // Also covers a first record and a count too big for the newest one's room. Five equal disk
  // reads on an empty ring append one record and fold four, leaving repeat at 4.
  for (uint32_t i = 0; i < count; i++) ring_append(kind, a, b);
}

void ring_log_extra(unsigned kind, uint16_t a, uint32_t b, uint32_t extra) {
  // Only a record this call made takes the extra detail: a folded record's
  // repeat is its fold count and must not be overwritten.
  if (ring_append(kind, a, b)) ring_storage[(ring_total - 1) & RING_MASK].repeat = extra;
}

// Leaves ring_disabled and an armed exit dump as they are.
void ring_reset() {
  ring_total = 0;
  memset(ring_totals, 0, sizeof ring_totals);
  frame_counter = 0;
}

uint64_t ring_count() { return ring_total; }

uint64_t ring_kind_total(unsigned kind) { return kind < RING_KIND_COUNT ? ring_totals[kind] : 0; }

const char* ring_kind_name(unsigned kind) { return kind < RING_NAME_COUNT ? RING_NAMES[kind] : "?"; }

// With 1048580 records made, the oldest index held is 4, and index 1048576 is read from slot 0.
// The totals in the heading ignore the frame range.
void ring_dump(FILE* f, uint32_t first, uint32_t last) {
  const uint64_t oldest = ring_total > RING_CAPACITY ? ring_total - RING_CAPACITY : 0;
  fprintf(f, "# dud event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
          static_cast<unsigned long long>(ring_total), static_cast<unsigned long long>(ring_total - oldest),
          static_cast<unsigned long long>(oldest), static_cast<unsigned>(RING_CAPACITY));
  fputs("# totals since power-on (repeats included):", f);
  for (unsigned k = 1; k < RING_KIND_COUNT; k++)
    if (ring_totals[k]) fprintf(f, " %s=%llu", RING_NAMES[k], static_cast<unsigned long long>(ring_totals[k]));
  fputs("\n# index frame cycle kind detail [xN folded repeats]\n", f);
  if (!ring_storage) return;
  for (uint64_t i = oldest; i < ring_total; i++) {
    const RingEvent& e = ring_storage[i & RING_MASK];
    // Skips instead of stopping, because a state load can set the frame counter back and frames
    // need not rise with the index.
    if (e.frame < first || e.frame > last) continue;
    fprintf(f, "%llu %u %llu %s ", static_cast<unsigned long long>(i), e.frame,
            static_cast<unsigned long long>(e.cycle), e.kind < RING_KIND_COUNT ? RING_NAMES[e.kind] : "?");
    write_detail(f, e);
    // Printed 64-bit wide: a record folded 2^32 - 1 times shows its true count.
    if (e.repeat && !repeat_is_detail(e.kind)) fprintf(f, " x%llu", static_cast<unsigned long long>(e.repeat) + 1);
    fputc('\n', f);
  }
}

void ring_arm_exit_dump() {
  // Keeps the handler from being registered twice. The path is copied below, as later environment
  // changes may invalidate what getenv returned.
  if (ring_exit_path) return;
  const char* name = getenv("KESTRUNE_DUD_RING_DUMP");
  if (!name || !name[0]) return;
  ring_exit_path = strdup(name);
  if (ring_exit_path) atexit(ring_exit_dump);
}

void ring_exit_dump() {
  if (!ring_exit_path) return;
  FILE* f = fopen(ring_exit_path, "w");
  if (!f) return;
  // The largest 32-bit frame number as upper bound lets every held record through.
  ring_dump(f, 0, 4294967295u);
  fclose(f);
}
