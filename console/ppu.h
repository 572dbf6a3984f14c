// The picture unit, modelled at the level of its internal signals: the PPU
// address bus with its octal latch and strobes, the background and sprite
// pipelines, the vertical-blank pipeline that makes $2002 races exact, and a
// four-dot colour pipeline between the multiplexer and the frame.
//
// PpuState is saved whole as the "PPU " section of a save state (4656 bytes),
// so its layout is fixed: the offsets are checked below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PpuState {
  uint16_t scanline;            // 0..261 NTSC, 0..311 PAL
  uint16_t dot;                 // 0..340
  uint8_t odd_frame;
  uint8_t skipped_dot;          // line 0 runs after the odd-frame dot skip
  uint8_t nmi_enable, inc32, sprite16, sprite_table, bg_table;  // $2000
  uint8_t greyscale;
  uint8_t emphasis;             // $2001 bits 5-7 as a 3-bit value
  uint8_t show_bg8, show_spr8, show_bg, show_spr;
  uint8_t eval_bg, eval_spr;    // rendering bits sampled once per dot
  uint8_t instant_bg, instant_spr;
  uint8_t render_count;         // dots since rendering went on, saturating at 5
  uint8_t w2001_value, w2001_delay, w2001_emph_delay, w2001_oam_delay, w2001_was_rendering;
  uint8_t w2005_value, w2005_delay;
  uint8_t w2006_delay;
  uint8_t copy_v;
  uint8_t warmup;               // 1 from power-on to the first pre-render line: $2000/$2001/$2005/$2006 ignored
  uint16_t w2006_value;
  uint16_t w2006_old_v;
  uint16_t v, t;
  uint8_t fine_x;
  uint8_t addr_latch;           // the shared $2005/$2006 toggle
  uint8_t vblank;
  uint8_t s0hit, s0hit_late, s0hit_pending1, s0hit_pending2, can_s0hit;
  uint8_t overflow, overflow_late;
  uint8_t vset, vset_latch1, vset_latch2, vblank_pending;
  uint8_t read2002;
  uint8_t io_bus;               // decaying open-bus latch of the register port
  uint64_t io_decay_clock;
  uint64_t io_decay_deadline[8];
  uint64_t io_decay_next;       // smallest pending deadline, all ones when none
  uint8_t read_buffer;
  uint8_t oam_addr;
  uint16_t vbus;                // PPU address bus; its low byte doubles as data
  uint8_t octal_latch;
  uint8_t ale, rd, wr;
  uint8_t rd_sr, wr_sr;
  uint8_t rl[5], wl[5];         // $2007 read / write latch chains
  uint8_t pd_rb, rd_ale, wr_ale, db_par, tstep_latch;
  uint8_t blnk_latch;
  uint8_t pal_enable;
  uint8_t write_data;
  uint16_t par_chr;
  uint8_t fetch_data;
  uint8_t commit;               // 1 tile, 2 attribute, 4 low plane, 8 high plane
  uint8_t lo_plane, hi_plane, attribute, attr_latch;
  uint16_t bg_lo, bg_hi, attr_lo, attr_hi;
  uint8_t oam2[32];
  uint8_t oam2_addr, oam2_full, oam2_reset;
  uint8_t eval_tick, eval_wrapped, eval_nine, eval_odd_corrupt;
  uint8_t reserved1;
  uint16_t sprite_row;
  uint8_t oam_buffer_in, oam_buffer, oam_latch;
  uint8_t spr_lo[8], spr_hi[8], spr_attr[8], spr_x[8];
  uint8_t load_tile, load_attr;
  uint8_t next_has_s0, cur_has_s0;
  uint8_t oamc_disabled, oamc_disabled_now, oamc_pending, oamc_index, oamc_reenabled;
  uint8_t palc_disabled, palc_v_left;
  uint8_t color[4];             // palette values of the last four dots, newest first
  uint8_t oam[256];
  uint8_t palette[32];
  uint8_t ciram[4096];          // 2 KB of the console's own, 2 KB for four-screen boards
};

static_assert(sizeof(PpuState) == 4656, "PPU section is 4656 bytes");
static_assert(offsetof(PpuState, odd_frame) == 4);
static_assert(offsetof(PpuState, nmi_enable) == 6);
static_assert(offsetof(PpuState, greyscale) == 11);
static_assert(offsetof(PpuState, show_spr) == 16);
static_assert(offsetof(PpuState, render_count) == 21);
static_assert(offsetof(PpuState, w2005_value) == 27);
static_assert(offsetof(PpuState, copy_v) == 30);
static_assert(offsetof(PpuState, w2006_value) == 32);
static_assert(offsetof(PpuState, v) == 36);
static_assert(offsetof(PpuState, fine_x) == 40);
static_assert(offsetof(PpuState, vblank) == 42);
static_assert(offsetof(PpuState, can_s0hit) == 47);
static_assert(offsetof(PpuState, vset) == 50);
static_assert(offsetof(PpuState, read2002) == 54);
static_assert(offsetof(PpuState, io_bus) == 55);
static_assert(offsetof(PpuState, io_decay_clock) == 56);
static_assert(offsetof(PpuState, io_decay_deadline) == 64);
static_assert(offsetof(PpuState, io_decay_next) == 128);
static_assert(offsetof(PpuState, read_buffer) == 136);
static_assert(offsetof(PpuState, vbus) == 138);
static_assert(offsetof(PpuState, octal_latch) == 140);
static_assert(offsetof(PpuState, rd_sr) == 144);
static_assert(offsetof(PpuState, rl) == 146);
static_assert(offsetof(PpuState, wl) == 151);
static_assert(offsetof(PpuState, pd_rb) == 156);
static_assert(offsetof(PpuState, tstep_latch) == 160);
static_assert(offsetof(PpuState, write_data) == 163);
static_assert(offsetof(PpuState, par_chr) == 164);
static_assert(offsetof(PpuState, commit) == 167);
static_assert(offsetof(PpuState, attr_latch) == 171);
static_assert(offsetof(PpuState, bg_lo) == 172);
static_assert(offsetof(PpuState, attr_hi) == 178);
static_assert(offsetof(PpuState, oam2) == 180);
static_assert(offsetof(PpuState, oam2_addr) == 212);
static_assert(offsetof(PpuState, eval_odd_corrupt) == 218);
static_assert(offsetof(PpuState, sprite_row) == 220);
static_assert(offsetof(PpuState, oam_latch) == 224);
static_assert(offsetof(PpuState, spr_lo) == 225);
static_assert(offsetof(PpuState, spr_hi) == 233);
static_assert(offsetof(PpuState, spr_attr) == 241);
static_assert(offsetof(PpuState, spr_x) == 249);
static_assert(offsetof(PpuState, load_tile) == 257);
static_assert(offsetof(PpuState, cur_has_s0) == 260);
static_assert(offsetof(PpuState, oamc_disabled) == 261);
static_assert(offsetof(PpuState, oamc_reenabled) == 265);
static_assert(offsetof(PpuState, palc_v_left) == 267);
static_assert(offsetof(PpuState, color) == 268);
static_assert(offsetof(PpuState, oam) == 272);
static_assert(offsetof(PpuState, palette) == 528);
static_assert(offsetof(PpuState, ciram) == 560);

// Register snapshot taken at dot 1 of every visible line ("PICL" section).
struct PpuLineSnapshot {
  uint16_t v;
  uint8_t fine_x;
  uint8_t control;  // sprite16 x 32 + bg_table x 16 + sprite_table x 8
  uint8_t mask;     // emphasis x 32 + show_spr x 16 + show_bg x 8 + show_spr8 x 4 + show_bg8 x 2 + greyscale
  uint8_t zero;
};
static_assert(sizeof(PpuLineSnapshot) == 6);

constexpr int PPU_WIDTH = 256;
constexpr int PPU_HEIGHT = 240;

extern PpuState ppu;
// The frame: per pixel emphasis x 64 + palette value ("PICI" section).
extern uint16_t ppu_frame[PPU_WIDTH * PPU_HEIGHT];
extern PpuLineSnapshot ppu_line_snapshots[PPU_HEIGHT];         // "PICL"
extern uint8_t ppu_bg_opaque_map[PPU_WIDTH * PPU_HEIGHT];      // "PICB"
// Background-only picture; present but never enabled in this build.
extern uint16_t ppu_byte_picture[PPU_WIDTH * PPU_HEIGHT];
extern uint8_t ppu_byte_picture_enabled;
extern uint32_t ppu_palette_rgb[512];  // 0xFFRRGGBB by pixel value
extern uint8_t ppu_path_choice;        // 0 undecided, 1 quiet, 2 full
extern uint8_t ppu_io_idle;            // the $2007 latch chains are idle
extern uint16_t ppu_hook_line;         // 0xFFFF: no line

// Sees $2006 / $2007 traffic: (register 6 or 7, 14-bit address, byte,
// address increment 1 or 32). Nothing sets it in this build.
using PpuBusObserver = void (*)(uint8_t reg, uint16_t addr, uint8_t value, uint8_t increment);
extern PpuBusObserver ppu_bus_observer;

// Master clock half-steps.
void ppu_dot_step();
void ppu_latch_step();
// $2000-$2007 (address AND 7).
uint8_t ppu_read_register(uint16_t addr);
void ppu_write_register(uint16_t addr, uint8_t value);
// A $2005 write, as ppu_write_register makes it, with `bus` the value the
// data bus held before the CPU drove the written one.
void ppu_write_scroll(uint8_t value, uint8_t bus);
// A $2001 write; `bus` is what the data bus held before the CPU drove it.
void ppu_write_mask(uint8_t value, uint8_t bus);
// A $2000 write's two steps, two sub-ticks apart: the open-bus latch and
// the nametable bits from the bus, then the value's bits (not made during
// the power-on reset, which loses the write).
void ppu_write_ctrl_early(uint8_t value, uint8_t bus);
void ppu_write_ctrl(uint8_t value);
void ppu_reset();
// After a save state is applied: decide the quiet/full path afresh.
void ppu_reset_path_cache();
void ppu_build_palette();
void ppu_dump_state(FILE* out);
uint64_t ppu_hash_state(uint64_t seed);
const char* ppu_implementation_name();
