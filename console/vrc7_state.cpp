// The FM core's running state in a save state: what the register copy
// cannot bring back (each slot's phase, envelope and feedback history, the
// envelope clock, vibrato, tremolo and noise), written field by field so the
// image does not depend on the core's layout or its pointers.
#include <cstring>

#include "console/vrc7_core.h"

namespace {

constexpr size_t kCoreBytes = 60;
constexpr size_t kSlotBytes = 36;
static_assert(kCoreBytes + 18 * kSlotBytes == VRC7_CORE_STATE_SIZE);

// Bounds of what the core itself ever holds; a value outside them could
// send a table index or a shift astray.
constexpr int32_t kOutputBound = 8192;

struct Writer {
  uint8_t* p;
  template <typename T>
  void put(T v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
  }
};

struct Reader {
  const uint8_t* p;
  template <typename T>
  T get() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
};

struct SlotSaved {
  uint32_t phase, pg_out, eg_out, eg_shift;
  int32_t output0, output1;
  uint32_t update_requests;
  uint16_t tll;
  uint8_t eg_state, key_flag, rks, eg_rate_h, eg_rate_l, half_wave;
};

SlotSaved read_slot(Reader& r) {
  SlotSaved s;
  s.phase = r.get<uint32_t>();
  s.pg_out = r.get<uint32_t>();
  s.eg_out = r.get<uint32_t>();
  s.eg_shift = r.get<uint32_t>();
  s.output0 = r.get<int32_t>();
  s.output1 = r.get<int32_t>();
  s.update_requests = r.get<uint32_t>();
  s.tll = r.get<uint16_t>();
  s.eg_state = r.get<uint8_t>();
  s.key_flag = r.get<uint8_t>();
  s.rks = r.get<uint8_t>();
  s.eg_rate_h = r.get<uint8_t>();
  s.eg_rate_l = r.get<uint8_t>();
  s.half_wave = r.get<uint8_t>();
  return s;
}

bool slot_ok(const SlotSaved& s) {
  return s.phase <= 0x7FFFF && s.pg_out <= 0x3FF && s.eg_out <= 127 && s.eg_shift <= 13 &&
         s.output0 >= -kOutputBound && s.output0 <= kOutputBound && s.output1 >= -kOutputBound &&
         s.output1 <= kOutputBound && s.update_requests <= VRC7_UPDATE_ALL && s.tll <= 0x3FF &&
         s.eg_state <= VRC7_DAMP && s.key_flag <= 1 && s.rks <= 15 && s.eg_rate_h <= 15 && s.eg_rate_l <= 3 &&
         s.half_wave <= 1;
}

}  // namespace

void vrc7_core_state_write(const Vrc7Core* c, uint8_t* out) {
  Writer w{out};
  w.put(c->eg_counter);
  w.put(c->pm_phase);
  w.put(c->am_phase);
  w.put(c->noise);
  w.put(c->lfo_am);
  w.put(c->short_noise);
  w.put(uint16_t(0));
  w.put(c->out_time);
  for (int16_t v : c->ch_out) w.put(v);
  for (int16_t v : c->mix_out) w.put(v);
  const uint16_t* half = vrc7_half_sine();
  for (const Vrc7Slot& s : c->slot) {
    w.put(s.phase);
    w.put(s.pg_out);
    w.put(s.eg_out);
    w.put(s.eg_shift);
    w.put(s.output[0]);
    w.put(s.output[1]);
    w.put(s.update_requests);
    w.put(s.tll);
    w.put(s.eg_state);
    w.put(s.key_flag);
    w.put(s.rks);
    w.put(s.eg_rate_h);
    w.put(s.eg_rate_l);
    w.put(uint8_t(s.wave_table == half ? 1 : 0));
  }
}

bool vrc7_core_state_check(const Vrc7Core* c, const uint8_t* data, size_t length) {
  if (!c || length != VRC7_CORE_STATE_SIZE) return false;
  Reader r{data};
  r.get<uint32_t>();  // envelope clock: any count
  r.get<uint32_t>();  // vibrato phase: only its bits 10-12 are read
  r.get<int32_t>();   // tremolo phase: read modulo the table
  r.get<uint32_t>();  // noise register
  const uint8_t lfo_am = r.get<uint8_t>();
  const uint8_t short_noise = r.get<uint8_t>();
  const uint16_t reserved = r.get<uint16_t>();
  const double out_time = r.get<double>();
  // The core takes one internal sample per call: its output clock stands at
  // zero between calls.
  if (lfo_am > 13 || short_noise > 1 || reserved != 0 || !(out_time >= 0.0 && out_time <= c->out_step)) return false;
  r.p += 2 * (14 + 2);  // channel outputs: any value
  for (int i = 0; i < 18; i++)
    if (!slot_ok(read_slot(r))) return false;
  return true;
}

void vrc7_core_state_apply(Vrc7Core* c, const uint8_t* data) {
  Reader r{data};
  c->eg_counter = r.get<uint32_t>();
  c->pm_phase = r.get<uint32_t>();
  c->am_phase = r.get<int32_t>();
  c->noise = r.get<uint32_t>();
  c->lfo_am = r.get<uint8_t>();
  c->short_noise = r.get<uint8_t>();
  r.get<uint16_t>();
  c->out_time = r.get<double>();
  for (int16_t& v : c->ch_out) v = r.get<int16_t>();
  for (int16_t& v : c->mix_out) v = r.get<int16_t>();
  for (Vrc7Slot& slot : c->slot) {
    const SlotSaved s = read_slot(r);
    slot.phase = s.phase;
    slot.pg_out = s.pg_out;
    slot.eg_out = s.eg_out;
    slot.eg_shift = s.eg_shift;
    slot.output[0] = s.output0;
    slot.output[1] = s.output1;
    slot.update_requests = s.update_requests;
    slot.tll = s.tll;
    slot.eg_state = s.eg_state;
    slot.key_flag = s.key_flag;
    slot.rks = s.rks;
    slot.eg_rate_h = s.eg_rate_h;
    slot.eg_rate_l = s.eg_rate_l;
    slot.wave_table = s.half_wave ? vrc7_half_sine() : vrc7_full_sine();
  }
}
