// The VRC7 FM core on its own: tables, register aliases, key and rhythm
// handling, the envelope's damp stage, the sample schedule and the rate
// converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/cart.h"
#include "console/vrc7_core.h"

namespace {

struct CoreHolder {
  Vrc7Core* c;
  CoreHolder(uint32_t clk = 3579545, uint32_t rate = 49716) : c(vrc7_core_create(clk, rate)) {}
  ~CoreHolder() { vrc7_core_free(c); }
};

// The board's configuration of a fresh core.
void board_setup(Vrc7Core* c) {
  vrc7_core_set_chip_type(c, 1);
  vrc7_core_reset(c);
  vrc7_core_set_patch_set(c, 1);
  vrc7_core_set_mask(c, 0x3FC0);
  c->inp_step = c->out_step;
}

void key_user_patch(Vrc7Core* c, uint8_t car_ar, uint8_t mod_tl = 0x3F) {
  const uint8_t regs[][2] = {{0x00, 0x21}, {0x01, 0x21}, {0x02, mod_tl}, {0x03, 0x00}, {0x04, 0xF0},
                             {0x05, uint8_t(car_ar << 4)}, {0x06, 0x0F}, {0x07, 0x0F}, {0x10, 0x80},
                             {0x30, 0x00}, {0x20, 0x18}};
  for (auto& r : regs) vrc7_core_write(c, r[0], r[1]);
}

TEST(Vrc7Core, TablesAndTheInstrumentSets) {
  const uint16_t* full = vrc7_full_sine();
  EXPECT_EQ(full[0], 2137);
  EXPECT_EQ(full[255], 0);
  EXPECT_EQ(full[256], 0);
  EXPECT_EQ(full[511], 2137);
  EXPECT_EQ(full[512], 0x8000 | 2137);
  const uint16_t* half = vrc7_half_sine();
  EXPECT_EQ(half[100], full[100]);
  EXPECT_EQ(half[600], 4095);
  EXPECT_EQ(vrc7_exp_entry(0), 0);
  EXPECT_EQ(vrc7_exp_entry(255), 1018);

  // Key-scale levels, indexed by F-number group then block.
  struct Tll { int group, block, level, kl; uint32_t value; };
  const Tll tll[] = {{8, 7, 10, 1, 44}, {15, 0, 20, 3, 40}, {15, 7, 0, 3, 112}, {3, 7, 5, 0, 10}, {0, 0, 63, 3, 126}};
  for (const Tll& t : tll)
    EXPECT_EQ(vrc7_tll(t.group, t.block, t.level, t.kl), t.value) << t.group << " " << t.block;

  // Tremolo: 0..12 eight times each, 13 three times, 12..1 eight times each, 0 seven times.
  std::vector<int> am;
  for (int i = 0; i < 210; i++) am.push_back(vrc7_tremolo_entry(i));
  EXPECT_EQ(am[0], 0);
  EXPECT_EQ(am[103], 12);
  EXPECT_EQ(am[104], 13);
  EXPECT_EQ(am[106], 13);
  EXPECT_EQ(am[107], 12);
  EXPECT_EQ(am[202], 1);
  EXPECT_EQ(am[203], 0);
  EXPECT_EQ(am[209], 0);

  const uint8_t* set1 = vrc7_default_dump(1);
  const uint8_t row1[8] = {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27};
  const uint8_t row2[8] = {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12};
  const uint8_t rhythm[3][8] = {{0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},
                                {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x68},
                                {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55}};
  EXPECT_EQ(0, std::memcmp(set1 + 8, row1, 8));
  EXPECT_EQ(0, std::memcmp(set1 + 16, row2, 8));
  for (uint32_t s = 0; s < 3; s++)
    for (int r = 0; r < 3; r++) EXPECT_EQ(0, std::memcmp(vrc7_default_dump(s) + (16 + r) * 8, rhythm[r], 8));
  // The whole VRC7 set: CRC-32 of the chip's patch ROM rows as published
  // (user row of zeros, 15 melodic rows, 3 rhythm rows).
  EXPECT_EQ(cart_crc32(0, set1, 19 * 8), 0xFA1F09B9u);

  Vrc7Patch p[2];
  vrc7_dump_to_patch(row2, p);
  EXPECT_EQ(p[0].ML, 3);
  EXPECT_EQ(p[0].KR, 1);
  EXPECT_EQ(p[1].PM, 1);
  EXPECT_EQ(p[0].TL, 0x14);
  EXPECT_EQ(p[0].FB, 5);
  EXPECT_EQ(p[0].WS, 1);
  EXPECT_EQ(p[1].WS, 0);
  EXPECT_EQ(p[1].AR, 0xF);
  EXPECT_EQ(p[1].DR, 0x6);
  EXPECT_EQ(p[1].SL, 1);
  EXPECT_EQ(p[1].RR, 2);
}

TEST(Vrc7Core, RegisterAliases) {
  CoreHolder h;
  board_setup(h.c);
  struct Case { uint32_t alias, reg; };
  for (Case c : {Case{0x19, 0x10}, Case{0x29, 0x20}, Case{0x39, 0x30}, Case{0x1F, 0x16}}) {
    vrc7_core_write(h.c, c.alias, 0x35);
    EXPECT_EQ(h.c->reg[c.reg], 0x35) << std::hex << c.alias;
  }
  EXPECT_EQ(h.c->slot[0].fnum, 0x135);  // $29 set F-number bit 8 over $19's low byte
  EXPECT_EQ(h.c->slot[1].blk, 2);
  EXPECT_EQ(h.c->patch_number[0], 3);
  EXPECT_EQ(h.c->slot[1].volume, 20);
  vrc7_core_write(h.c, 0x40, 0xFF);  // past the register file: ignored
  EXPECT_EQ(h.c->reg[0], 0);
}

// A slot's total level takes the key-scale entry of its own F-number group
// and block.
TEST(Vrc7Core, SlotTotalLevelUsesItsGroupAndBlock) {
  CoreHolder h;
  board_setup(h.c);
  struct Case { uint8_t fnum_lo, blk_reg, tl_reg; uint16_t tll; };
  const Case cases[] = {{0x00, 0x07, 0x4A, 28},   // group 8, block 3, KL 1, TL 10
                        {0x00, 0x0F, 0x4A, 44},   // group 8, block 7
                        {0xE0, 0x01, 0xCA, 20},   // group 15, block 0, KL 3: no scaling
                        {0xE0, 0x0F, 0xC0, 112}}; // group 15, block 7, KL 3, TL 0
  for (const Case& c : cases) {
    vrc7_core_write(h.c, 0x02, c.tl_reg);
    vrc7_core_write(h.c, 0x10, c.fnum_lo);
    vrc7_core_write(h.c, 0x20, c.blk_reg);
    vrc7_core_calc(h.c);
    EXPECT_EQ(h.c->slot[0].tll, c.tll) << std::hex << int(c.fnum_lo) << " " << int(c.blk_reg);
  }
}

TEST(Vrc7Core, RhythmSwitchOnlyOnChipType0ButKeyBitsAlways) {
  for (uint8_t type : {0, 1}) {
    CoreHolder h;
    vrc7_core_set_chip_type(h.c, type);
    vrc7_core_reset(h.c);
    vrc7_core_write(h.c, 0x0E, 0x30);  // rhythm on, bass drum keyed
    EXPECT_EQ(h.c->reg[0x0E], 0x30);
    EXPECT_EQ(h.c->rhythm_mode, type == 0 ? 1 : 0);
    EXPECT_EQ(h.c->slot[14].type, type == 0 ? 3 : 0);
    EXPECT_EQ(h.c->slot_key_status, type == 0 ? 3u << 12 : 0u);
    vrc7_core_write(h.c, 0x20, 0x10);  // a key update reads the stored $0E
    EXPECT_EQ(h.c->slot_key_status, 3u | (3u << 12));
    // While $0E bit 5 is stored, $37 sets the hi-hat volume and keeps the instrument.
    vrc7_core_write(h.c, 0x37, 0x5A);
    EXPECT_EQ(h.c->slot[14].volume, 20);
    EXPECT_EQ(h.c->slot[15].volume, 40);
    EXPECT_EQ(h.c->patch_number[7], type == 0 ? 17 : 0);
  }
}

TEST(Vrc7Core, KeyOnPassesThroughDamp) {
  struct Case { uint8_t car_ar; bool immediate; };
  for (Case c : {Case{0xF, true}, Case{0x8, false}}) {
    CoreHolder h;
    board_setup(h.c);
    Vrc7Slot& car = h.c->slot[1];
    car.eg_out = 60;  // mid-note, so the damp stage has work to do
    key_user_patch(h.c, c.car_ar);
    EXPECT_EQ(car.eg_state, VRC7_DAMP);
    int samples = 0;
    while (car.eg_state == VRC7_DAMP && samples < 100000) {
      vrc7_core_calc(h.c);
      samples++;
    }
    EXPECT_GT(samples, 1);
    if (c.immediate) {
      // (key-scale rate >> 2) + AR >= 15: full level at once, decaying.
      EXPECT_EQ(car.eg_state, VRC7_DECAY);
      EXPECT_EQ(car.eg_out, 0u);
    } else {
      EXPECT_EQ(car.eg_state, VRC7_ATTACK);
      EXPECT_GT(car.eg_out, 100u);
    }
  }
}

TEST(Vrc7Core, EnvelopeAt124IsSilentAndMutedChannelsKeepTheirOutput) {
  CoreHolder h;
  board_setup(h.c);
  key_user_patch(h.c, 0xF);
  for (int i = 0; i < 2000; i++) vrc7_core_calc(h.c);
  Vrc7Slot& car = h.c->slot[1];
  h.c->patch[1].EG = 1;  // sustain at rate 0: the level holds
  h.c->patch[1].SL = 15;
  h.c->patch[1].DR = 0;
  car.update_requests |= VRC7_UPDATE_EG;
  struct Case { uint32_t eg; bool silent; };
  for (Case c : {Case{124, true}, Case{127, true}, Case{100, false}}) {
    car.eg_out = c.eg;
    car.eg_state = VRC7_SUSTAIN;
    int nonzero = 0;
    for (int i = 0; i < 400; i++) {
      vrc7_core_calc(h.c);
      nonzero += h.c->ch_out[0] != 0;
      car.eg_out = c.eg;
    }
    EXPECT_EQ(nonzero == 0, c.silent) << c.eg;
  }
  car.eg_out = 60;
  vrc7_core_calc(h.c);
  const int16_t last = h.c->ch_out[0];
  ASSERT_NE(last, 0);
  vrc7_core_set_mask(h.c, 0x3FC1);
  for (int i = 0; i < 50; i++) vrc7_core_calc(h.c);
  EXPECT_EQ(h.c->ch_out[0], last);
  EXPECT_EQ(h.c->ch_out[6], 0);  // muted from the start
}

TEST(Vrc7Core, TremoloRunsThroughItsTable) {
  CoreHolder h;
  board_setup(h.c);
  std::vector<int> seen;
  for (int i = 0; i < 210 * 64 + 64; i++) {
    vrc7_core_calc(h.c);
    if ((h.c->am_phase & 63) == 0) seen.push_back(h.c->lfo_am);
  }
  ASSERT_EQ(seen.size(), 211u);
  for (int i = 0; i < 211; i++) EXPECT_EQ(seen[i], vrc7_tremolo_entry((i + 1) % 210)) << i;
}

// Calls that run no internal sample leave the envelope counter where it was.
int repeated_calls(Vrc7Core* c, int calls) {
  int repeats = 0;
  for (int i = 0; i < calls; i++) {
    const uint32_t before = c->eg_counter;
    vrc7_core_calc(c);
    repeats += c->eg_counter == before;
  }
  return repeats;
}

TEST(Vrc7Core, SampleScheduleOfTheCoreAndOfTheBoard) {
  CoreHolder alone;
  ASSERT_EQ(alone.c->conv, nullptr);
  const int r = repeated_calls(alone.c, 1100000);
  EXPECT_GE(r, 1);
  EXPECT_LE(r, 3);
  CoreHolder board;
  board_setup(board.c);
  EXPECT_EQ(repeated_calls(board.c, 1100000), 0);
}

TEST(Vrc7Core, RateConverterAt44100) {
  CoreHolder h(3579545, 44100);
  ASSERT_NE(h.c->conv, nullptr);
  const double ratio = (3579545 / 72.0) / 44100;
  EXPECT_NEAR(h.c->conv->ratio, ratio, 1e-12);
  EXPECT_EQ(h.c->conv->sinc_table[0], int16_t(4096 / ratio));
  board_setup(h.c);
  h.c->inp_step = h.c->rate;  // keep the converter's schedule
  ASSERT_NE(h.c->conv, nullptr);
  key_user_patch(h.c, 0xF);
  int16_t peak = 0;
  for (int i = 0; i < 44100; i++) {
    const int16_t v = vrc7_core_calc(h.c);
    peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
  }
  // One second of output runs one second of internal samples.
  EXPECT_NEAR(double(h.c->eg_counter), 3579545 / 72.0, 2.0);
  EXPECT_GT(peak, 1000);
  // Rates at the native rate build no converter.
  for (uint32_t rate : {49715u, 49716u}) {
    CoreHolder n(3579545, rate);
    EXPECT_EQ(n.c->conv, nullptr) << rate;
  }
}

TEST(Vrc7Core, RhythmVoicesOfChipType0) {
  CoreHolder h;  // chip type 0, set 0, nothing masked
  const uint8_t regs[][2] = {{0x16, 0x20}, {0x17, 0x50}, {0x18, 0xC0}, {0x26, 0x05}, {0x27, 0x05},
                             {0x28, 0x01}, {0x36, 0x02}, {0x37, 0x33}, {0x38, 0x44}, {0x0E, 0x3F}};
  for (auto& r : regs) vrc7_core_write(h.c, r[0], r[1]);
  ASSERT_EQ(h.c->rhythm_mode, 1);
  uint64_t hash = 0;
  int voices_heard[14] = {};
  for (int i = 0; i < 4000; i++) {
    hash = hash * 131 + uint16_t(vrc7_core_calc(h.c));
    for (int v = 9; v < 14; v++) voices_heard[v] += h.c->ch_out[v] != 0;
  }
  for (int v = 9; v < 14; v++) EXPECT_GT(voices_heard[v], 100) << v;
  EXPECT_EQ(h.c->ch_out[6], 0);  // channels 6-8 are the drums now
  EXPECT_EQ(hash, 0xac1321d86cdee7a2ull) << std::hex << hash;
}

// The running state a save state carries: a core rebuilt from the same
// register writes and given the image continues sample for sample where the
// first one stood (mid-note, with a half-sine carrier); without it, the
// rebuilt core does not. Images the core could never hold are refused.
TEST(Vrc7Core, StateImageContinuesTheNote) {
  CoreHolder a, b;
  for (Vrc7Core* c : {a.c, b.c}) {
    board_setup(c);
    key_user_patch(c, 0xF);
    vrc7_core_write(c, 0x03, 0x10);  // the carrier on the half sine
  }
  for (int i = 0; i < 3000; i++) vrc7_core_calc(a.c);
  std::vector<uint8_t> image(VRC7_CORE_STATE_SIZE);
  vrc7_core_state_write(a.c, image.data());
  ASSERT_TRUE(vrc7_core_state_check(b.c, image.data(), image.size()));
  std::vector<int16_t> want, fresh;
  for (int i = 0; i < 2000; i++) want.push_back(vrc7_core_calc(a.c));
  for (int i = 0; i < 2000; i++) fresh.push_back(vrc7_core_calc(b.c));
  EXPECT_NE(fresh, want);  // the register copy alone starts the note again
  // A third core from the same register writes, given the image.
  CoreHolder c;
  board_setup(c.c);
  key_user_patch(c.c, 0xF);
  vrc7_core_write(c.c, 0x03, 0x10);
  vrc7_core_state_apply(c.c, image.data());
  std::vector<int16_t> got;
  for (int i = 0; i < 2000; i++) got.push_back(vrc7_core_calc(c.c));
  EXPECT_EQ(got, want);

  // Offsets into the image: the core's 60 bytes, then 36 a slot.
  struct Bad {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const size_t slot1 = 60 + 36;
  for (const Bad bad : {Bad{"tremolo value", 16, 14}, Bad{"short noise", 17, 2}, Bad{"reserved", 18, 1},
                        Bad{"phase", slot1 + 2, 0x08}, Bad{"envelope", slot1 + 8, 128}, Bad{"shift", slot1 + 12, 14},
                        Bad{"state", slot1 + 30, 5}, Bad{"rate low", slot1 + 34, 4}, Bad{"wave", slot1 + 35, 2}}) {
    SCOPED_TRACE(bad.what);
    std::vector<uint8_t> wrong(image);
    wrong[bad.offset] = bad.value;
    EXPECT_FALSE(vrc7_core_state_check(b.c, wrong.data(), wrong.size()));
  }
  EXPECT_FALSE(vrc7_core_state_check(b.c, image.data(), image.size() - 1));
  EXPECT_FALSE(vrc7_core_state_check(nullptr, image.data(), image.size()));
}

}  // namespace
