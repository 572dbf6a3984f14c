// Board-family entries that the cartridge framework dispatches to. Internal
// to the cartridge code: the rest of the machine goes through cart.h.
#pragma once
#include <cstdint>

#include "console/cart.h"
#include "console/hw.h"
#include "console/speed_watch.h"

// Follows PPU address line A12 for the boards that count its rises. True on
// a rise, with how many CPU cycles A12 had been low before it: boards ignore
// rises that come too soon after a fall (the sprite fetches' short dips).
inline bool cart_a12_rose(uint16_t addr, uint64_t* low_cycles) {
  CartRegs& r = cart.regs;
  if (!((addr >> 12) & 1)) {
    if (r.a12) {
      r.a12 = 0;
      r.a12_low_cycle = speed_board_cycle();
    }
    return false;
  }
  if (r.a12) return false;
  r.a12 = 1;
  *low_cycles = speed_board_cycle() - r.a12_low_cycle;
  return true;
}

// Discrete latch boards.
bool cart_is_discrete(uint16_t mapper);
bool cart_discrete_low_write(uint16_t addr, uint8_t value);  // true: consumed, not PRG-RAM
void cart_discrete_write(uint16_t addr, uint8_t value);      // $8000-$FFFF
void cart_discrete_reset();
bool cart_discrete_pattern_gate(uint16_t addr, uint8_t* value);
void cart_board40_m2();
// As `count` calls of cart_board40_m2 at CPU cycles first, first + 1, ...,
// and the clocks the board may be owed before the one that could raise its IRQ.
void cart_board40_m2_run(uint32_t count, uint64_t first);
uint32_t cart_board40_m2_room();
bool cart_board34_is_nina();

// MMC1 / MMC1A.
void cart_mmc1_write(uint16_t addr, uint8_t value);
void cart_mmc1_reset();
void cart_mmc1_bus_watch(uint16_t addr);
// Whether a write of `value` at `addr` (at or above $8000) would leave
// everything the PPU reads as it is and work nothing out from the A12 level
// the board last heard: the PPU may then still owe its work when it comes.
bool cart_mmc1_write_unseen(uint16_t addr, uint8_t value);

// MMC2 / MMC4.
void cart_mmc2_write(uint16_t addr, uint8_t value);
void cart_mmc2_reset();
void cart_mmc2_arm(uint16_t addr);
void cart_mmc2_strobe_release();

// MMC3 family and the Namco 108 family.
void cart_mmc3_write(uint16_t addr, uint8_t value);
void cart_mmc3_reset();
void cart_mmc3_bus_watch(uint16_t addr);
uint16_t cart_mmc3_txsrom_page(uint16_t addr);
void cart_namco108_write(uint16_t addr, uint8_t value);
void cart_namco108_reset();
uint16_t cart_namco95_page(uint16_t addr);

// RAMBO-1.
void cart_rambo1_write(uint16_t addr, uint8_t value);
void cart_rambo1_reset();
void cart_rambo1_bus_watch(uint16_t addr);
void cart_rambo1_m2();
uint16_t cart_rambo1_page(uint16_t addr);

// MMC5.
bool cart_mmc5_read(uint16_t addr, uint8_t* value);
void cart_mmc5_write(uint16_t addr, uint8_t value);
void cart_mmc5_snoop(uint16_t addr, uint8_t value);
void cart_mmc5_reset();
void cart_mmc5_clock();
// `count` clocks at once, the first counted as CPU cycle `first`: the idle
// count takes those the PPU's read strobes have not met yet (they restart
// it), the sound unit those its output has not run yet.
void cart_mmc5_clock_run(uint32_t count, uint64_t first);
uint32_t cart_mmc5_m2_room();  // clocks before the one that could raise the timer's IRQ
void cart_mmc5_track_fetch(uint16_t addr);
void cart_mmc5_frame_restart();
void cart_mmc5_update_prg();
uint32_t cart_mmc5_ram_window(uint8_t value);
uint32_t cart_mmc5_chr_offset(uint16_t addr);
uint8_t cart_mmc5_pattern_read(uint16_t addr);
bool cart_mmc5_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value);
bool cart_mmc5_nametable_write(uint16_t addr, uint8_t value);
void cart_mmc5_strobe(uint8_t level);
// Whether the read strobe held low is old news: the last fetch is no longer tracked.
bool cart_mmc5_strobe_low_seen();
bool cart_mmc5_irq();
bool cart_mmc5_sound_read(uint16_t addr, uint8_t* value);
void cart_mmc5_sound_write(uint16_t addr, uint8_t value);
void cart_mmc5_sound_clock();
void cart_mmc5_sound_clock_run(uint32_t count);  // as `count` calls of cart_mmc5_sound_clock
// The sound unit's part of `count` owed clocks caught up at once, less those
// the output already ran when it was asked for meanwhile.
void cart_mmc5_sound_owed_run(uint32_t count);
void cart_mmc5_pcm_feed(uint8_t value);
double cart_mmc5_audio();
// The output and how many more clocks (beyond those owed) certainly leave
// it as it is; 0 outside a stretch of owed clocks.
double cart_mmc5_audio_steady(uint32_t* clocks);
// With no clocks owed: the output and how many clocks from here certainly
// leave it as it is.
double cart_mmc5_audio_still(uint32_t* clocks);

// Taito TC0190 / TC0690 / X1-005 / X1-017.
void cart_taito_tc0190_update();
void cart_taito_tc0190_write(uint16_t addr, uint8_t value);
void cart_taito_tc0690_bus_watch(uint16_t addr);
void cart_taito_tc0690_m2();
void cart_taito_x1_update();
int32_t cart_taito_x1_ram(uint16_t addr);  // PRG-RAM offset, or -1: no RAM there
bool cart_taito_x1_read(uint16_t addr, uint8_t* value);
void cart_taito_x1_write(uint16_t addr, uint8_t value);
uint16_t cart_taito207_page(uint16_t addr);
void cart_taito_reset();

// Irem G-101 / H3001 / LROG017.
void cart_irem_g101_update();
void cart_irem_h3001_update();
void cart_irem_h3001_m2();
void cart_irem_h3001_m2_run(uint32_t count);  // as `count` calls of cart_irem_h3001_m2
uint32_t cart_irem_h3001_m2_room();          // clocks before the one that could raise the IRQ
void cart_irem_lrog017_chr(uint8_t bank2k);
void cart_irem_write(uint16_t addr, uint8_t value);
void cart_irem_reset();

// Jaleco SS88006.
void cart_jaleco_ss88006_update();
void cart_jaleco_ss88006_write(uint16_t addr, uint8_t value);
void cart_jaleco_ss88006_m2();
void cart_jaleco_ss88006_m2_run(uint32_t count);  // as `count` calls of cart_jaleco_ss88006_m2
uint32_t cart_jaleco_ss88006_m2_room();          // clocks before the one that could raise the IRQ
void cart_jaleco_ss88006_reset();

// Active Enterprises.
void cart_ae228_update();
void cart_ae228_write(uint16_t addr, uint8_t value);
void cart_ae228_reset();

// Shared helpers.
inline uint32_t cart_prg_mask() { return cart.prg_banks ? cart.prg_banks - 1 : 0; }
inline uint32_t cart_chr_mask() { return cart.chr_banks ? cart.chr_banks - 1 : 0; }
// Whole size of the CHR buffer, trailing CHR-RAM included.
inline uint32_t cart_chr_buffer_size() {
  return cart.chr_banks * 1024u + (cart.chr_is_ram ? 0u : cart.chr_ram_size);
}

// Konami VRC family: VRC1 (75), VRC2/VRC4 (21, 22, 23, 25), VRC3 (73),
// VRC6 (24, 26), VRC7 (85), and the IRQ counter VRC4/6/7 share.
bool cart_is_vrc2(uint16_t mapper, uint8_t submapper);
bool cart_is_vrc24(uint16_t mapper);
void cart_vrc1_write(uint16_t addr, uint8_t value);
void cart_vrc1_reset();
void cart_vrc24_write(uint16_t addr, uint8_t value);
void cart_vrc24_update();
void cart_vrc24_reset();
// $4020-$7FFF: 1 driven, 0 not driven, -1 the generic PRG-RAM rule applies.
int cart_vrc24_low_read(uint16_t addr, uint8_t* value);
// $4020-$7FFF: true when the board took the write (the generic rule is skipped).
bool cart_vrc24_low_write(uint16_t addr, uint8_t value);
void cart_vrc_irq_control(uint8_t value);
void cart_vrc_irq_ack();
void cart_vrc_irq_m2();
// `count` M2 clocks at once, the first counted as CPU cycle `first`: the
// record cart_vrc_irq_m2 leaves after as many calls at those cycles.
void cart_vrc_irq_m2_run(uint32_t count, uint64_t first);
// Clocks that may go by before the one that could raise the IRQ output
// (never past it; CART_M2_ROOM_FREE when none can).
uint32_t cart_vrc_irq_m2_room();
void cart_vrc3_write(uint16_t addr, uint8_t value);
void cart_vrc3_m2();
// As `count` calls of cart_vrc3_m2 at CPU cycles first, first + 1, ..., and
// the clocks the board may be owed before the one that could raise its IRQ.
void cart_vrc3_m2_run(uint32_t count, uint64_t first);
uint32_t cart_vrc3_m2_room();
void cart_vrc3_reset();
void cart_vrc6_write(uint16_t addr, uint8_t value);
void cart_vrc6_update();
void cart_vrc6_reset();
uint16_t cart_vrc6_nametable_bank(int quadrant);
uint16_t cart_vrc6_nametable_page(uint16_t addr);
bool cart_vrc6_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value);
bool cart_vrc6_nametable_write(uint16_t addr, uint8_t value);
void cart_vrc6_sound_m2();
void cart_vrc6_sound_m2_run(uint32_t count);  // as `count` calls of cart_vrc6_sound_m2
int cart_vrc6_output();
double cart_vrc6_audio();
uint64_t cart_vrc6_hash(uint64_t h);
void cart_vrc6_dump(FILE* file);
struct Vrc7Core;
bool cart_vrc7_cart_reset();  // false: the FM core could not be created
void cart_vrc7_sound_reset();
Vrc7Core* cart_vrc7_core();
uint64_t cart_vrc7_sample_clock_limit();
void cart_vrc7_write(uint16_t addr, uint8_t value);
void cart_vrc7_update();
void cart_vrc7_reset();
void cart_vrc7_m2();
void cart_vrc7_m2_run(uint32_t count);  // as `count` calls of cart_vrc7_m2
double cart_vrc7_audio();
uint64_t cart_vrc7_hash(uint64_t h);
void cart_vrc7_dump(FILE* file);
