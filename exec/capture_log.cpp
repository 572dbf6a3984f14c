/*
 * Records RAM code that ran on the interpreter and turns it into a text log that can be read back
 * in. An instruction reaches capture_ram_insn, which files its bytes under a RAM position and then
 * finds or takes a snapshot of the chunk around it; stores go into a separate hash table.
 * capture_write_log first feeds the old file through the same three insertion functions, so merged
 * and live records are matched and counted alike. Those functions return without effect while
 * capture_slots is null, so capture_enable has to come before any capture or merge.
 */
#include "exec/capture_log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cart.h"
#include "console/cpu_wait.h"
#include "console/machine.h"
#include "console/ring.h"
#include "platform/platform.h"

RamViewStats ram_view_stats;
CaptureSlot* capture_slots = nullptr;
CaptureChunk capture_chunks[CAPTURE_CHUNKS];
CaptureVolatileStore* capture_volatile = nullptr;
// Zero or a power of two, because the probing masks with capacity - 1.
uint32_t capture_volatile_capacity = 0;
uint32_t capture_volatile_entries = 0;
uint32_t capture_dropped = 0;

namespace {

// The sum is formed in 64 bits so it cannot wrap: 0xFFFFFFFE plus 5 is stored as 0xFFFFFFFF.
void add_saturating(uint32_t* c, uint32_t n) {
  uint64_t v = uint64_t(*c) + n;
  *c = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

// 32-bit FNV-1a. It only labels a snapshot in the written log; merging compares the bytes
// themselves.
uint32_t fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The second character is read only after the first proved to be a digit, so a string that ends at
// p[0] is not read past its terminator. On failure *out keeps its value.
bool hex_byte(const char* p, uint8_t* out) {
  int hi = hex_digit(p[0]);
  if (hi < 0) return false;
  int lo = hex_digit(p[1]);
  if (lo < 0) return false;
  *out = uint8_t(hi << 4 | lo);
  return true;
}

}  // namespace

void capture_enable() {
  if (capture_slots) return;
  // Zeroed slots are valid empty ones: no variants, no capacity, and a null pointer that realloc
  // and free accept. If the allocation fails the log simply stays off.
  capture_slots = static_cast<CaptureSlot*>(calloc(CAPTURE_POSITIONS, sizeof(CaptureSlot)));
  if (capture_slots) cpu_every_step_seen = uint8_t(cpu_every_step_seen | CPU_SEEN_RAM_CODE);
}

bool capture_is_on() { return capture_slots != nullptr; }

void capture_free() {
  if (capture_slots) {
    for (uint32_t p = 0; p < CAPTURE_POSITIONS; p++) free(capture_slots[p].variants);
    free(capture_slots);
    capture_slots = nullptr;
    cpu_every_step_seen = uint8_t(cpu_every_step_seen & ~CPU_SEEN_RAM_CODE);
  }
  // Chunks and the volatile table are released whether or not the slots existed; free accepts
  // null, so calling this twice is harmless.
  for (CaptureChunk& c : capture_chunks) {
    free(c.snapshots);
    c = CaptureChunk{};
  }
  free(capture_volatile);
  capture_volatile = nullptr;
  capture_volatile_capacity = capture_volatile_entries = 0;
  capture_dropped = 0;
}

// Packs the two RAM ranges into one gapless index. $07FF is position 2047, and $6000 follows as
// 0x6000 - 0x5800 = 2048; the last one, $DFFF, gives 0x87FF, one below CAPTURE_POSITIONS.
bool capture_position(uint16_t address, uint32_t* position) {
  if (address < 0x0800) {
    *position = address;
    return true;
  }
  if (cart.is_fds && address >= 0x6000 && address < 0xE000) {
    *position = uint32_t(address) - 0x5800;
    return true;
  }
  return false;
}

// The inverse of capture_position, for positions below CAPTURE_POSITIONS. It does not ask whether
// the disk system is loaded.
uint16_t capture_position_address(uint32_t position) {
  return uint16_t(position < 2048 ? position : position + 0x5800);
}

// Chunks 0 and 1 start at $0000 and $0400; chunk 2 is position 2048 and so starts at $6000.
uint16_t capture_chunk_base(uint32_t chunk) { return capture_position_address(chunk * 1024); }

// Works from the low digit of the opcode and the parity of the high one instead of a table. $A9
// has an even high digit and takes 2 bytes as an immediate, while $B9 has an odd one and takes 3
// as abs,Y.
uint8_t capture_insn_length(uint8_t op) {
  bool odd_row = (op >> 4) & 1;
  switch (op & 0x0F) {
    case 0x0:
      if (odd_row) return 2;  // branches
      if (op == 0x20) return 3;
      if (op == 0x40 || op == 0x60) return 1;
      return 2;  // BRK with its padding byte, immediates
    case 0x2:
      return (op == 0x82 || op == 0xA2 || op == 0xC2 || op == 0xE2) ? 2 : 1;  // the rest jam
    case 0x8:
    case 0xA:
      return 1;
    case 0x9:
    case 0xB:
      return odd_row ? 3 : 2;  // abs,Y : immediate
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF:
      return 3;
    default:
      return 2;  // (zp,X), (zp),Y, zero page forms
  }
}

// The counter and the ring entry are kept even while the log is off; only the table work below
// depends on it.
void capture_ram_insn(uint16_t pc) {
  ram_view_stats.ram_insns_interpreted += 1;
  ring_log(RING_RAM_INTERP, pc, pc & 0xFC00u);
  uint32_t position;
  if (!capture_slots || !capture_position(pc, &position)) return;
  // The stack page holds return addresses and pushed data, never code a view
  // could be compiled from.
  if (pc >= 0x0100 && pc <= 0x01FF) return;
  uint8_t bytes[3] = {0, 0, 0};
  // An unreadable byte is recorded as 0, so an unreadable opcode is filed as a two-byte
  // instruction.
  if (!cpu_peek(pc, &bytes[0])) bytes[0] = 0;
  uint8_t length = capture_insn_length(bytes[0]);
  for (uint8_t i = 1; i < length; i++)
    if (!cpu_peek(uint16_t(pc + i), &bytes[i])) bytes[i] = 0;
  // The variant goes in before the snapshot, because compare_length counts the variants at this
  // position to decide how much of the instruction a snapshot must match.
  capture_insn_variant(position, bytes, length, 1);
  capture_chunk_snapshot(position / 1024, pc, nullptr, bytes, length, 1);
}

// Updates the counter and the ring only. The variant and snapshot tables are left alone, so with
// the log on these repeats would be missing from its counts.
void capture_ram_insn_repeats(uint16_t pc, uint32_t count) {
  ram_view_stats.ram_insns_interpreted += count;
  ring_log_repeats(RING_RAM_INTERP, pc, pc & 0xFC00u, count);
}

// Adds count to the variant with the same length and bytes, or appends a new one. Invalid
// positions and lengths are ignored without counting as dropped, whereas a full slot or a failed
// allocation does count.
void capture_insn_variant(uint32_t position, const uint8_t* bytes, uint8_t length, uint32_t count) {
  if (!capture_slots || position >= CAPTURE_POSITIONS || length < 1 || length > 3) return;
  CaptureSlot& s = capture_slots[position];
  for (uint32_t i = 0; i < s.count; i++) {
    CaptureInsnVariant& v = s.variants[i];
    if (v.length == length && memcmp(v.bytes, bytes, length) == 0) {
      add_saturating(&v.count, count);
      return;
    }
  }
  if (s.count >= CAPTURE_MAX_VARIANTS) {
    capture_dropped++;
    return;
  }
  if (s.count == s.capacity) {
    // Capacity runs 2, 4, 8 and so on up to 32768, which equals CAPTURE_MAX_VARIANTS and still
    // fits the 16-bit field. Raising that limit means widening count and capacity in CaptureSlot.
    uint32_t cap = s.capacity ? uint32_t(s.capacity) * 2 : 2;
    auto* grown = static_cast<CaptureInsnVariant*>(realloc(s.variants, cap * sizeof(CaptureInsnVariant)));
    if (!grown) {
      capture_dropped++;
      return;
    }
    s.variants = grown;
    s.capacity = uint16_t(cap);
  }
  CaptureInsnVariant& v = s.variants[s.count++];
  v = CaptureInsnVariant{};
  v.length = length;
  memcpy(v.bytes, bytes, length);
  v.count = count;
}

// Once two variants with the instruction's opcode exist, its operand is known
// to change; matching the whole instruction would then take a new snapshot
// for every operand value.
static uint8_t compare_length(uint32_t position, const uint8_t* bytes, uint8_t length) {
  if (!capture_slots || position >= CAPTURE_POSITIONS) return length;
  const CaptureSlot& s = capture_slots[position];
  // With A9 01 and A9 02 both filed here the result is 1, so a later A9 03 matches any snapshot
  // holding A9 at this offset. With only A9 01 filed, both bytes must match.
  uint32_t same_opcode = 0;
  for (uint32_t i = 0; i < s.count; i++)
    if (s.variants[i].bytes[0] == bytes[0] && ++same_opcode >= 2) return 1;
  return length;
}

// Credits the instruction to a snapshot that already holds it at this offset, or stores a new one.
// A null image means the chunk is copied from live memory; otherwise image must hold
// CAPTURE_SNAPSHOT_BYTES bytes.
void capture_chunk_snapshot(uint32_t chunk, uint16_t pc, const uint8_t* image, const uint8_t* bytes, uint8_t length,
                            uint32_t count) {
  if (!capture_slots || chunk >= CAPTURE_CHUNKS || length < 1 || length > 3) return;
  // A pc below the chunk base wraps to a large 16-bit value, so the single test that follows
  // rejects addresses on both sides of the chunk.
  uint32_t offset = uint16_t(pc - capture_chunk_base(chunk));
  if (offset >= 1024) return;
  uint8_t cmp = compare_length(chunk * 1024 + offset, bytes, length);
  CaptureChunk& c = capture_chunks[chunk];
  // Newest first, so when several snapshots match, the latest one gets the start bit and the
  // count. Only the instruction's own bytes are compared; the rest of the chunk may differ.
  for (uint32_t i = c.count; i-- > 0;) {
    CaptureSnapshot& s = c.snapshots[i];
    if (offset + cmp <= CAPTURE_SNAPSHOT_BYTES && memcmp(s.bytes + offset, bytes, cmp) == 0) {
      s.starts[offset / 8] |= uint8_t(1u << (offset & 7));
      add_saturating(&s.count, count);
      return;
    }
  }
  if (c.count >= CAPTURE_MAX_SNAPSHOTS) {
    capture_dropped++;
    return;
  }
  if (c.count == c.capacity) {
    uint32_t cap = c.capacity ? c.capacity * 2 : 2;
    auto* grown = static_cast<CaptureSnapshot*>(realloc(c.snapshots, size_t(cap) * sizeof(CaptureSnapshot)));
    if (!grown) {
      capture_dropped++;
      return;
    }
    c.snapshots = grown;
    c.capacity = cap;
  }
  CaptureSnapshot& s = c.snapshots[c.count++];
  // Memory from realloc is not cleared, and stale start bits would be written out as instruction
  // starts.
  memset(&s, 0, sizeof s);
  if (image) {
    memcpy(s.bytes, image, CAPTURE_SNAPSHOT_BYTES);
  } else {
    uint16_t base = capture_chunk_base(chunk);
    for (uint32_t i = 0; i < CAPTURE_SNAPSHOT_BYTES; i++)
      if (!cpu_peek(uint16_t(base + i), &s.bytes[i])) s.bytes[i] = 0;
  }
  s.starts[offset / 8] |= uint8_t(1u << (offset & 7));
  s.count = count;
}

// The mask keeps the result inside the table only if capacity is a power of two. A slot depends on
// the capacity, so entries must be placed anew when the table grows.
static uint32_t volatile_slot(uint16_t address, uint8_t value, uint32_t image, uint32_t capacity) {
  return ((uint32_t(address) * 0x9E3779B1u) ^ (uint32_t(value) * 0x9E37u) ^ image) & (capacity - 1);
}

// Keeps the load at or below one half, so probing stays short and a free
// slot always exists.
static bool volatile_grow() {
  // The test leaves room for one more entry. A table of 1024 passes with 511 entries, since 2 *
  // 511 + 2 = 1024, and is doubled once it holds 512.
  if (capture_volatile_capacity >= 2 * capture_volatile_entries + 2) return true;
  uint32_t cap = capture_volatile_capacity ? capture_volatile_capacity * 2 : CAPTURE_VOLATILE_FIRST_CAPACITY;
  while (cap < 2 * capture_volatile_entries + 2) cap *= 2;
  // The old table stays in use until the new one is filled, so a failed allocation loses no
  // entries.
  auto* table = static_cast<CaptureVolatileStore*>(calloc(cap, sizeof(CaptureVolatileStore)));
  if (!table) return false;
  for (uint32_t i = 0; i < capture_volatile_capacity; i++) {
    const CaptureVolatileStore& e = capture_volatile[i];
    if (!e.used) continue;
    uint32_t k = volatile_slot(e.address, e.value, e.image, cap);
    while (table[k].used) k = (k + 1) & (cap - 1);
    table[k] = e;
  }
  free(capture_volatile);
  capture_volatile = table;
  capture_volatile_capacity = cap;
  return true;
}

void capture_volatile_store(uint16_t address, uint8_t value, uint32_t image, uint32_t count) {
  if (!capture_slots) return;
  if (!volatile_grow()) {
    capture_dropped++;
    return;
  }
  uint32_t mask = capture_volatile_capacity - 1;
  // Linear probing. The loop has no other end than a match or a free slot, and relies on
  // volatile_grow having just made sure that one is free.
  for (uint32_t k = volatile_slot(address, value, image, capture_volatile_capacity);; k = (k + 1) & mask) {
    CaptureVolatileStore& e = capture_volatile[k];
    if (!e.used) {
      e = CaptureVolatileStore{image, count, address, value, 1};
      capture_volatile_entries++;
      return;
    }
    if (e.image == image && e.address == address && e.value == value) {
      add_saturating(&e.count, count);
      return;
    }
  }
}

// An empty line comes back as an empty string, not as nullopt, so blank lines do not end a merge.
// A last line without a newline is still returned.
std::optional<std::string> capture_read_line(FILE* file) {
  std::string line;
  int ch;
  bool any = false;
  while ((ch = fgetc(file)) != EOF) {
    any = true;
    if (ch == '\n') return line;
    if (ch != '\r') line.push_back(char(ch));
  }
  if (!any) return std::nullopt;
  return line;
}

// "insn ADDR BYTES COUNT"
static bool merge_insn(const std::string& line) {
  unsigned addr = 0, count = 0;
  char hex[16] = {0};
  // False means "not this kind of record" and lets the caller try the next format. Once the format
  // fits, the result is true even if the values are then refused.
  if (sscanf(line.c_str(), "insn %x %15s %u", &addr, hex, &count) != 3) return false;
  size_t n = strlen(hex);
  uint32_t position;
  // Addresses without a position are skipped, which includes $6000-$DFFF while no disk system is
  // loaded. The digits must make one to three bytes.
  if (addr > 0xFFFF || !capture_position(uint16_t(addr), &position) || n < 2 || n > 7) return true;
  uint8_t bytes[3] = {0, 0, 0};
  uint8_t length = uint8_t(n / 2);
  for (uint8_t i = 0; i < length; i++)
    if (!hex_byte(hex + 2 * i, &bytes[i])) return true;
  capture_insn_variant(position, bytes, length, count);
  return true;
}

// "volatile ADDR VALUE IMAGE COUNT"
static bool merge_volatile(const std::string& line) {
  unsigned addr = 0, value = 0, image = 0, count = 0;
  if (sscanf(line.c_str(), "volatile %x %x %x %u", &addr, &value, &image, &count) != 4) return false;
  if (addr <= 0xFFFF && value <= 255) capture_volatile_store(uint16_t(addr), uint8_t(value), image, count);
  return true;
}

// "data " and exactly 2 * CAPTURE_SNAPSHOT_BYTES hex digits.
static bool decode_data(const std::string& line, uint8_t* out) {
  // The exact length, 5 + 2052 characters, is checked first, so the loop cannot run off the line.
  // After a failure out may be partly overwritten and must not be used.
  if (line.size() != 5 + 2 * CAPTURE_SNAPSHOT_BYTES) return false;
  for (uint32_t i = 0; i < CAPTURE_SNAPSHOT_BYTES; i++)
    if (!hex_byte(line.c_str() + 5 + 2 * i, &out[i])) return false;
  return true;
}

// Files every listed start of one snapshot image. addr must be the first address of a chunk: $6000
// is position 2048 and passes, $6010 is position 2064 and the record is dropped.
static void merge_code(unsigned addr, uint32_t count, const std::string& pcs, const uint8_t* image) {
  uint32_t position;
  if (addr > 0xFFFF || !capture_position(uint16_t(addr), &position) || position % 1024 != 0) return;
  uint32_t chunk = position / 1024;
  bool first = true;
  size_t at = 0;
  while (at <= pcs.size()) {
    size_t comma = pcs.find(',', at);
    if (comma == std::string::npos) comma = pcs.size();
    std::string token = pcs.substr(at, comma - at);
    // Tokens that are empty, not hex, too long or outside the chunk are skipped one by one, so a
    // damaged entry does not cost the rest of the list.
    at = comma + 1;
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (token.empty() || token.size() > 8) continue;
    bool hex = true;
    for (char ch : token) hex = hex && hex_digit(ch) >= 0;
    if (!hex) continue;
    uint32_t t = uint32_t(strtoul(token.c_str(), nullptr, 16));
    // Keeps the offset at 1023 or less, so even a three-byte instruction ends within the 1026
    // bytes of the image.
    if (t < addr || t - addr >= 1024) continue;
    uint32_t offset = t - addr;
    // The line's count belongs to the snapshot once: the first start that is
    // taken carries it, the others only mark their bits.
    capture_chunk_snapshot(chunk, uint16_t(t), image, image + offset, capture_insn_length(image[offset]),
                           first ? count : 0);
    first = false;
  }
}

bool capture_merge_file(const char* path, char* msg, size_t msg_size) {
  PlatReadResult why;
  FILE* f = plat_open_read_capped(path, CAPTURE_LOG_SIZE_MAX, &why, msg, msg_size);
  if (!f) return why == PLAT_READ_MISSING;
  std::optional<std::string> line = capture_read_line(f);
  std::vector<uint8_t> image(CAPTURE_SNAPSHOT_BYTES);
  while (line) {
    // A "code" record spans two lines, so one line is read ahead. If it is not a data line it is
    // kept in next and handled as a record of its own on the following round.
    std::optional<std::string> next;
    bool have_next = false;
    unsigned addr = 0, count = 0;
    char hash[16] = {0};
    // sscanf does not count %n in its result, so the -1 tells whether the position of the address
    // list was stored.
    int rest = -1;
    if (merge_insn(*line) || merge_volatile(*line)) {
      // taken
    } else if (sscanf(line->c_str(), "code %x %15s %u %n", &addr, hash, &count, &rest) == 3) {
      std::string pcs = rest >= 0 ? line->substr(size_t(rest)) : std::string();
      next = capture_read_line(f);
      have_next = true;
      // A data line is used up here even if it fails to decode or the list is empty; the record is
      // then dropped as a whole.
      if (next && next->compare(0, 5, "data ") == 0) {
        if (decode_data(*next, image.data()) && !pcs.empty()) merge_code(addr, count, pcs, image.data());
        have_next = false;  // the data line belongs to this record
      }
    }
    line = have_next ? std::move(next) : capture_read_line(f);
  }
  // The stream stops with its error flag at the cap: what was merged stays,
  // but the old log is not replaced by a shortened one.
  const bool ok = !ferror(f);
  fclose(f);
  if (!ok && msg && msg_size) snprintf(msg, msg_size, "cannot read %s to the end (at most %llu bytes)", path,
                                       (unsigned long long)CAPTURE_LOG_SIZE_MAX);
  return ok;
}

namespace {

void appendf(std::string* out, const char* f, ...) __attribute__((format(printf, 2, 3)));
// Formats twice, once to measure and once to write. The first vsnprintf uses up ap, so the second
// needs the copy. The extra byte holds the terminator and is trimmed afterwards.
void appendf(std::string* out, const char* f, ...) {
  va_list ap, again;
  va_start(ap, f);
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, f, ap);
  va_end(ap);
  if (n > 0) {
    const size_t at = out->size();
    out->resize(at + size_t(n) + 1);
    vsnprintf(&(*out)[at], size_t(n) + 1, f, again);
    out->resize(at + size_t(n));
  }
  va_end(again);
}

const char kHex[] = "0123456789ABCDEF";

void append_hex(std::string* out, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    out->push_back(kHex[p[i] >> 4]);
    out->push_back(kHex[p[i] & 15]);
  }
}

}  // namespace

// Merging adds the file's counts to the live tables and leaves them there, so writing to the same
// path once per run is what keeps the sums right.
int32_t capture_write_log(const char* path, const char* game_name, char* reason, size_t reason_size) {
  if (reason && reason_size) reason[0] = 0;
  if (!capture_slots) return -1;
  char why[600];
  // An old log that cannot be read to the end stops the write, as replacing it would lose its
  // counts. The message goes to stderr and reason stays empty.
  if (!capture_merge_file(path, why, sizeof why)) {
    fprintf(stderr, "%s\n", why);
    return -1;
  }
  // The file is built whole and replaces the old one in one step: counts
  // merged across runs survive a crash or a full disk.
  std::string out;
  appendf(&out,
          "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n"
          "# Written by %s --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
          "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE "
          "COUNT\n",
          game_name ? game_name : "dud_interp");
  // The insn lines come before the code lines, so a later merge already knows the variants when it
  // matches snapshots.
  int32_t insn_lines = 0;
  for (uint32_t p = 0; p < CAPTURE_POSITIONS; p++) {
    const CaptureSlot& s = capture_slots[p];
    for (uint32_t i = 0; i < s.count; i++) {
      const CaptureInsnVariant& v = s.variants[i];
      appendf(&out, "insn %04X ", capture_position_address(p));
      append_hex(&out, v.bytes, v.length);
      appendf(&out, " %u\n", v.count);
      insn_lines++;
    }
  }
  for (uint32_t c = 0; c < CAPTURE_CHUNKS; c++) {
    uint16_t base = capture_chunk_base(c);
    for (uint32_t i = 0; i < capture_chunks[c].count; i++) {
      const CaptureSnapshot& s = capture_chunks[c].snapshots[i];
      appendf(&out, "code %04X %08X %u ", base, fnv1a(s.bytes, CAPTURE_SNAPSHOT_BYTES), s.count);
      bool first = true;
      for (uint32_t k = 0; k < 1024; k++) {
        if (!(s.starts[k / 8] & (1u << (k & 7)))) continue;
        // Bit 0x12 in the chunk at $0400 is written as 0412, the form merge_code turns back into
        // an offset by subtracting the base.
        appendf(&out, first ? "%04X" : ",%04X", unsigned(uint16_t(base + k)));
        first = false;
      }
      out += "\ndata ";
      append_hex(&out, s.bytes, CAPTURE_SNAPSHOT_BYTES);
      out += '\n';
    }
  }
  for (uint32_t k = 0; k < capture_volatile_capacity; k++) {
    const CaptureVolatileStore& e = capture_volatile[k];
    if (e.used) appendf(&out, "volatile %04X %02X %08X %u\n", e.address, e.value, e.image, e.count);
  }
  // Like the header, this line starts with # and matches no record format, so a later merge passes
  // over it.
  if (capture_dropped) appendf(&out, "# %u captures dropped (too many snapshots of one chunk)\n", capture_dropped);
  if (plat_write_file_to(path, out.data(), out.size(), PLAT_WRITE_ANY_TARGET, reason, reason_size) != PLAT_WRITE_OK)
    return -1;
  return insn_lines;
}
