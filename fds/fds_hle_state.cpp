// The high-level disk features' record. The drive reports its activity into
// it every byte time; the record travels whole in the "FDSH" section so a
// loaded state continues a load exactly where it was saved.
#include <cstring>
#include <initializer_list>

#include "console/trace.h"
#include "fds/fds.h"

FdsHleState fds_hle;

namespace {
// The configuration bytes at the head of the record: the two axes, the
// anchor and the ID pointer. They come from this run, never from a state.
constexpr size_t kConfigBytes = 6;
}  // namespace

void fds_hle_note_transfer() { fds_hle.activity |= 2; }

void fds_hle_note_rewind() {
  fds_hle.activity |= 4;
  fds_hle.head_at_start = 1;
}

void fds_hle_scan_started() { fds_hle.head_at_start = 0; }

void fds_hle_note_status_read() { fds_hle.status_reads++; }

const uint8_t* fds_hle_state(size_t* size) {
  if (size) *size = sizeof fds_hle;
  return reinterpret_cast<const uint8_t*>(&fds_hle);
}

bool fds_hle_state_load(const uint8_t* data, size_t size, bool apply) {
  if (!data || size != sizeof(FdsHleState)) return false;
  // Every byte the swap machine and the spans act on must be one they can
  // produce: a swap state past 2 would never return to idle, a target past
  // the sides would insert nothing forever.
  FdsHleState in;
  std::memcpy(&in, data, sizeof in);
  const uint32_t sides = fds_side_count();
  const bool ok = in.armed <= 1 && in.activity <= 7 && in.head_at_start <= 1 && in.hold >= 0 && in.hold <= 60 &&
                  in.loading <= 1 && in.span_open <= 1 && in.swap_state <= 2 && in.insert_countdown <= 10 &&
                  (in.swap_state == 0 || in.target_side < sides) && in.bump_armed <= 1 && in.user_changed <= 1 &&
                  (in.auto_ejected == 255 || in.auto_ejected < sides) && in.zero0 == 0 && in.zero1 == 0 &&
                  in.zero3 == 0 && in.zero4 == 0 && !in.zero2[0] && !in.zero2[1] && !in.zero2[2];
  if (!ok) return false;
  if (!apply) return true;
  std::memcpy(reinterpret_cast<uint8_t*>(&fds_hle) + kConfigBytes, data + kConfigBytes,
              sizeof fds_hle - kConfigBytes);
  return true;
}

uint64_t fds_hle_hash(uint64_t h) {
  if (!fds_hle.auto_swap) return h;
  const FdsHleState& s = fds_hle;
  for (unsigned v : {unsigned(s.swap_state), unsigned(s.insert_countdown), unsigned(s.target_side),
                     unsigned(s.bump_armed), unsigned(s.bump_count), unsigned(s.user_changed),
                     unsigned(s.auto_ejected), unsigned(s.polling_frames & 0xFF), unsigned(s.polling_frames >> 8),
                     unsigned(s.quiet_no_poll & 0xFF), unsigned(s.quiet_no_poll >> 8), unsigned(uint32_t(s.hold) & 0xFF),
                     unsigned(s.head_at_start), 0xA5u})
    h = h * 131 + v;
  return h;
}
