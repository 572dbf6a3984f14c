// A board's sound brought into the mix while its owed clocks are caught up
// (apu_mix_expansion_run): between the clocks that move its output the
// output stands, so the catch-up walks from one such clock to the next and
// hands the mix one stretch of equal output at a time. The Namco 163, the
// Sunsoft 5B, the VRC6, the VRC7 and the disk system's sound all catch up
// this way; each says only how far its next moving clock is, how its plain
// clocks and that clock run, and what its output is.
#pragma once
#include <cstdint>

#include "console/apu.h"

// The stretch of equal output not yet given to the mix.
struct ApuFeed {
  int64_t value = 0;
  uint32_t pending = 0;  // clocks at `value` not yet given to the mix

  // `clocks` more at the value held.
  void hold(uint32_t clocks) { pending += clocks; }
  // `clocks` at `now`: the stretch before goes to the mix when it differs
  // (an empty one gives the mix nothing).
  void take(int64_t now, uint32_t clocks) {
    if (now != value) {
      apu_mix_expansion_run(value, pending);
      value = now;
      pending = 0;
    }
    pending += clocks;
  }
  void end() { apu_mix_expansion_run(value, pending); }
};

// `count` clocks of board `b`, its output fed into the mix when `fed`.
// Board: until() the clocks up to and including the next that moves the
// output (at least 1; more than any count when none will), next() the same
// right after that clock; plain(n, fed, feed) n clocks that move nothing,
// the stretch held or taken as they leave the output; step() that next
// clock; mix() the output as the mix takes it; start(feed) the output held
// before the first clock (with audio on).
template <class Board>
inline void apu_feed_catch_up(Board& b, uint32_t count, bool fed) {
  ApuFeed feed;
  if (fed) b.start(feed);
  uint32_t until = b.until();
  while (count >= until) {
    count -= until;
    b.plain(until - 1, fed, feed);
    b.step();
    if (fed) feed.take(b.mix(), 1);
    until = b.next();
  }
  b.plain(count, fed, feed);
  if (fed) feed.end();
}
