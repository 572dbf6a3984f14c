// The VRC7's two-operator FM synthesiser: nine channels of a modulator and a
// carrier on logarithmic sine and exponent tables, a rhythm mode with five
// percussion voices, built-in instrument sets, and an optional windowed-sinc
// rate converter. Integer arithmetic throughout, so output is bit-exact.
#pragma once
#include <cstddef>
#include <cstdint>

struct Vrc7Patch {
  int32_t TL, FB, EG, ML, AR, DR, SL, RR, KR, KL, AM, PM, WS;
};

// Envelope states.
enum : uint8_t { VRC7_ATTACK = 0, VRC7_DECAY = 1, VRC7_SUSTAIN = 2, VRC7_RELEASE = 3, VRC7_DAMP = 4 };

// Update requests of a slot.
enum : uint32_t { VRC7_UPDATE_WAVE = 1, VRC7_UPDATE_TLL = 2, VRC7_UPDATE_RKS = 4, VRC7_UPDATE_EG = 8,
                  VRC7_UPDATE_ALL = 15 };

struct Vrc7Slot {
  uint8_t number;
  uint8_t type;            // bit 0: carrier-like (key-off releases it, owns phase resets)
  const Vrc7Patch* patch;
  int32_t output[2];       // latest, previous
  const uint16_t* wave_table;
  uint32_t phase;          // 19 bits
  uint32_t pg_out;         // 10 bits
  uint8_t pg_keep;
  uint16_t blk_fnum;       // block << 9 | F-number
  uint16_t fnum;           // 9 bits
  uint8_t blk;             // 3 bits
  uint8_t eg_state;
  int32_t volume;          // 0-60
  uint8_t key_flag;
  uint8_t sus_flag;
  uint16_t tll;            // total level with key scaling
  uint8_t rks;             // key-scale rate
  uint8_t eg_rate_h;       // 0-15
  uint8_t eg_rate_l;       // 0-3
  uint32_t eg_shift;
  uint32_t eg_out;         // attenuation 0-127
  uint32_t update_requests;
};

struct Vrc7RateConv {
  int ch;                  // 2
  double timer;
  double ratio;            // input rate / output rate
  int16_t buf[2][16];
  int16_t sinc_table[2048];
};

struct Vrc7Core {
  uint32_t clk;
  uint32_t rate;
  uint8_t chip_type;       // 1: VRC7 ($0E is stored only)
  uint32_t adr;
  double inp_step;
  double out_step;
  double out_time;
  uint8_t reg[64];
  uint8_t test_flag;
  uint32_t slot_key_status;
  uint8_t rhythm_mode;
  uint32_t eg_counter;
  uint32_t pm_phase;       // vibrato
  int32_t am_phase;        // tremolo
  uint8_t lfo_am;          // current tremolo value
  uint32_t noise;          // 23 bits
  uint8_t short_noise;
  int32_t patch_number[9];
  Vrc7Slot slot[18];
  Vrc7Patch patch[38];     // instruments 0-18, modulator then carrier
  uint32_t mask;           // bit n mutes channel n; 9 HH, 10 CYM, 11 TOM, 12 SD, 13 BD
  int16_t ch_out[14];      // channels 0-8, then BD, HH, SD, TOM, CYM
  int16_t mix_out[2];
  Vrc7RateConv* conv;
};

// Allocation seam: while nonzero, each creation fails and counts it down.
extern int vrc7_core_fail_allocations;

Vrc7Core* vrc7_core_create(uint32_t clk, uint32_t rate);
void vrc7_core_free(Vrc7Core* core);
void vrc7_core_reset(Vrc7Core* core);
void vrc7_core_set_chip_type(Vrc7Core* core, uint8_t type);
void vrc7_core_set_patch_set(Vrc7Core* core, uint32_t set);
uint32_t vrc7_core_set_mask(Vrc7Core* core, uint32_t mask);
void vrc7_core_write(Vrc7Core* core, uint32_t reg, uint8_t value);
int16_t vrc7_core_calc(Vrc7Core* core);

// The running state a save state carries beside the board's register copy:
// applied to a core rebuilt from that copy, it continues exactly where the
// saved one stood. The check refuses an image the core could never hold.
constexpr size_t VRC7_CORE_STATE_SIZE = 708;
void vrc7_core_state_write(const Vrc7Core* core, uint8_t* out);
bool vrc7_core_state_check(const Vrc7Core* core, const uint8_t* data, size_t length);
void vrc7_core_state_apply(Vrc7Core* core, const uint8_t* data);

// Table and patch access for the tests and the board.
void vrc7_dump_to_patch(const uint8_t dump[8], Vrc7Patch out[2]);
const uint8_t* vrc7_default_dump(uint32_t set);  // 19 x 8 bytes
const uint16_t* vrc7_full_sine();
const uint16_t* vrc7_half_sine();
uint16_t vrc7_exp_entry(int i);
uint32_t vrc7_tll(int group, int block, int level, int kl);
uint8_t vrc7_tremolo_entry(int i);
