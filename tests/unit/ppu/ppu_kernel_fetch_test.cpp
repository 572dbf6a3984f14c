// The line kernel's background fetches against the dot-by-dot steps: over
// random nametables, attributes and patterns, from random places in visible
// lines with random fine x, a catch-up must leave every byte of the picture
// unit's record exactly as the same dots stepped one by one. On the MMC1
// (4 KB CHR mode, the two CHR selects apart, PRG-RAM banked by them) the
// board's record must match too, from either A12 level, also when the board's
// banks do not yet follow the level it holds: the kernel folds the tiles' A12
// changes and tells the board once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/cart.h"
#include "console/ppu.h"
#include "console/ppu_fast.h"
#include "console/speed.h"
#include "tests/support/cart_rom_builder.h"
#include "tests/support/ppu_test_support.h"

namespace {

size_t first_difference(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return i;
  return size;
}

// What the MMC1 works out from its registers, besides the registers.
struct BoardSide {
  CartRegs regs;
  uint32_t chr_off[8];
  uint32_t prg_ram_bank;
  uint8_t mirroring, wram_readable, wram_writable;
};

BoardSide board_side() {
  BoardSide b;
  std::memset(&b, 0, sizeof b);
  b.regs = cart.regs;
  std::memcpy(b.chr_off, cart.chr_off, sizeof b.chr_off);
  b.prg_ram_bank = cart.prg_ram_bank;
  b.mirroring = cart.mirroring;
  b.wram_readable = cart.wram_readable;
  b.wram_writable = cart.wram_writable;
  return b;
}

// Runs on to a random dot of a visible line a few lines past `*line` (the
// line is moved there), with that dot's latch step made: the place a
// catch-up starts from. -1 when the PPU never got there.
int stop_somewhere(std::mt19937& rng, int* line) {
  *line = (*line + 1 + int(rng() % 5)) % 240;
  const int dot = 1 + int(rng() % 250);
  if (!ppu_test_run_to(*line, dot)) return -1;
  ppu_latch_step();
  return dot;
}

struct FetchCase {
  uint16_t mapper;  // 0 plain memory, 1 MMC1
  uint8_t ctrl;     // $2000: $10 puts the background on $1000
  uint8_t mirroring;
};

class PpuKernelFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(PpuKernelFetch, CatchUpMatchesDotByDot) {
  const FetchCase& c = GetParam();
  PpuTestOptions options;
  options.mirroring = c.mirroring;
  options.mapper = c.mapper;
  ppu_test_power(options);
  std::mt19937 rng(c.ctrl * 3u + c.mapper * 5u + c.mirroring);
  for (int i = 0; i < 8192; ++i) ppu_test_chr()[i] = uint8_t(rng());
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = uint8_t(rng());
  for (uint8_t& e : ppu.palette) e = uint8_t(rng() & 0x3F);
  if (c.mapper == 1) {
    cart.watches_ppu_bus = 1;
    cart.prg_ram_size = 32768;  // banked by the CHR selects
  }
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2000, c.ctrl);
  ppu_test_write(0x2001, 0x1E);
  ppu_test_run_frame();
  const uint64_t fetches_before = SpeedCounters::tile_fetches;
  const uint64_t folds_before = SpeedCounters::a12_folds;
  int line = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int dot = stop_somewhere(rng, &line);
    ASSERT_GE(dot, 1);
    ppu.fine_x = uint8_t(rng() & 7);
    if (c.mapper == 1) {
      // Selects that put the two A12 levels on different CHR and PRG-RAM
      // banks, and a level the banks may not follow yet.
      static const uint8_t kCtrlFor[4] = {3, 2, 0, 1};  // the control bits giving each mirroring
      cart.regs.ctrl = uint8_t(0x10 | kCtrlFor[c.mirroring & 3]);
      cart.regs.chr0 = uint8_t(rng() & 0x0D);
      cart.regs.chr1 = uint8_t(cart.regs.chr0 ^ 0x05);
      cart_mmc1_update();
      cart.regs.a12 = uint8_t(rng() & 1);
    }
    const uint32_t pairs = 1 + rng() % uint32_t(255 - dot);
    ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
    const PpuState start = ppu;
    const BoardSide board_start = board_side();
    ppu_run_pairs(pairs);
    const PpuState fast = ppu;
    const BoardSide board_fast = board_side();
    ppu = start;
    cart.regs = board_start.regs;
    std::memcpy(cart.chr_off, board_start.chr_off, sizeof cart.chr_off);
    cart.prg_ram_bank = board_start.prg_ram_bank;
    cart.mirroring = board_start.mirroring;
    cart.wram_readable = board_start.wram_readable;
    cart.wram_writable = board_start.wram_writable;
    for (uint32_t k = 0; k < pairs; ++k) {
      ppu_dot_step();
      ppu_latch_step();
    }
    const size_t at = first_difference(&fast, &ppu, sizeof(PpuState));
    ASSERT_EQ(at, sizeof(PpuState)) << "line " << line << " from dot " << dot << ", " << pairs << " dots: byte "
                                    << at << " fast " << int(reinterpret_cast<const uint8_t*>(&fast)[at])
                                    << " reference " << int(reinterpret_cast<const uint8_t*>(&ppu)[at]);
    const BoardSide board_ref = board_side();
    const size_t board_at = first_difference(&board_fast, &board_ref, sizeof(BoardSide));
    ASSERT_EQ(board_at, sizeof(BoardSide)) << "line " << line << " from dot " << dot << ", " << pairs
                                           << " dots: board byte " << board_at;
  }
  // The catch-ups must have taken whole tiles' fetches, and on the MMC1 with
  // the background on $1000 folded their A12 changes.
  EXPECT_GT(SpeedCounters::tile_fetches, fetches_before + 1000);
  if (c.mapper == 1 && (c.ctrl & 0x10)) {
    EXPECT_GT(SpeedCounters::a12_folds, folds_before + 100);
  }
}

const FetchCase kFetchCases[] = {
    {0, 0x00, 1}, {0, 0x10, 0}, {0, 0x18, 2}, {1, 0x10, 2}, {1, 0x10, 3}, {1, 0x00, 2},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PpuKernelFetch, ::testing::ValuesIn(kFetchCases),
                         [](const ::testing::TestParamInfo<FetchCase>& info) {
                           const FetchCase& c = info.param;
                           return std::string(c.mapper == 1 ? "mmc1" : "plain") +
                                  ((c.ctrl & 0x10) ? "_bg1000" : "_bg0000") + "_mirroring" +
                                  std::to_string(c.mirroring);
                         });

// The same on the MMC5, whose kernels make its tiles through the board's
// own line view and shaped tiles: from random places in visible lines, with
// every fine x, a catch-up must leave the picture unit's record, the
// board's record and its ExRAM as the same dots stepped one by one; with
// ExRAM attributes and the vertical split on either side the tiles are
// shaped, and a stretch of them carries its last attribute into the latch.
struct Mmc5FetchCase {
  const char* name;
  uint8_t exram_mode;  // $5104
  uint8_t split;       // $5200
  uint8_t ctrl;        // $2000
};

class PpuKernelFetchMmc5 : public ::testing::TestWithParam<Mmc5FetchCase> {};

TEST_P(PpuKernelFetchMmc5, CatchUpMatchesDotByDot) {
  const Mmc5FetchCase& c = GetParam();
  CartRomSpec spec;
  spec.mapper = 5;
  spec.prg_kb = 128;
  spec.chr_kb = 256;
  std::vector<uint8_t> rom = cart_build_rom(spec);
  std::mt19937 rng(c.exram_mode * 7u + c.split + c.ctrl);
  for (size_t i = 16 + size_t(spec.prg_kb) * 1024; i < rom.size(); ++i) rom[i] = uint8_t(rng());
  const CartLoadedForTest loaded(rom);
  ASSERT_TRUE(loaded.ok);
  PpuTestOptions options;
  options.keep_cart = 1;
  ppu_test_power(options);
  auto both = [](uint16_t addr, uint8_t v) {  // the board hears $2000/$2001 too
    ppu_test_write(addr, v);
    cart_cpu_write(addr, v);
  };
  const std::pair<uint16_t, uint8_t> setup[] = {
      {0x5101, 3},    {0x5104, c.exram_mode}, {0x5105, 0xE4}, {0x5106, 0x5A}, {0x5107, 2},
      {0x5200, c.split}, {0x5201, 0x0B}, {0x5202, 0x07},
  };
  for (const auto& [addr, v] : setup) cart_cpu_write(addr, v);
  for (uint16_t r = 0; r < 12; ++r) cart_cpu_write(uint16_t(0x5120 + r), uint8_t(rng() & 0xFF));
  for (uint8_t& b : cart.exram) b = uint8_t(rng());
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = uint8_t(rng());
  for (uint8_t& e : ppu.palette) e = uint8_t(rng() & 0x3F);
  ppu_test_run_to(241, 1);
  both(0x2000, c.ctrl);
  both(0x2001, 0x1E);
  ppu_test_run_frame();
  const uint64_t dots_before = SpeedCounters::kernel_dots;
  int line = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int dot = stop_somewhere(rng, &line);
    ASSERT_GE(dot, 1);
    ppu.fine_x = uint8_t(trial & 7);
    const uint32_t pairs = 1 + rng() % uint32_t(255 - dot);
    if (ppu_stretch_path() != PPU_STRETCH_STEADY) continue;
    const PpuState start = ppu;
    const Mmc5Block board_start = cart.regs.mmc5;
    std::vector<uint8_t> exram_start(cart.exram, cart.exram + sizeof cart.exram);
    ppu_run_pairs(pairs);
    const PpuState fast = ppu;
    const Mmc5Block board_fast = cart.regs.mmc5;
    const std::vector<uint8_t> exram_fast(cart.exram, cart.exram + sizeof cart.exram);
    ppu = start;
    cart.regs.mmc5 = board_start;
    std::copy(exram_start.begin(), exram_start.end(), cart.exram);
    for (uint32_t k = 0; k < pairs; ++k) {
      ppu_dot_step();
      ppu_latch_step();
    }
    const std::string where = "line " + std::to_string(line) + " from dot " + std::to_string(dot) + ", " +
                              std::to_string(pairs) + " dots, fine x " + std::to_string(trial & 7);
    const size_t at = first_difference(&fast, &ppu, sizeof(PpuState));
    ASSERT_EQ(at, sizeof(PpuState)) << where << ": byte " << at;
    const Mmc5Block board_ref = cart.regs.mmc5;
    ASSERT_EQ(first_difference(&board_fast, &board_ref, sizeof(Mmc5Block)), sizeof(Mmc5Block)) << where;
    ASSERT_TRUE(exram_fast == std::vector<uint8_t>(cart.exram, cart.exram + sizeof cart.exram)) << where;
  }
  // The kernels took the stretches, not the dot-by-dot steps.
  EXPECT_GT(SpeedCounters::kernel_dots, dots_before + 10000);
}

const Mmc5FetchCase kMmc5FetchCases[] = {
    {"plain", 0, 0x00, 0x10},
    {"exram_attributes", 1, 0x00, 0x10},
    {"exram_attributes_bg0000", 1, 0x00, 0x00},
    {"split_left", 0, 0x88, 0x10},
    {"split_right", 0, 0xC6, 0x00},
    {"split_right_exram_attributes", 1, 0xC4, 0x10},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PpuKernelFetchMmc5, ::testing::ValuesIn(kMmc5FetchCases),
                         [](const ::testing::TestParamInfo<Mmc5FetchCase>& info) {
                           return std::string(info.param.name);
                         });

// Which boards the line kernel serves: only those whose pattern and
// nametable reads tell the board nothing (a board that watches the bus is
// taken only when the kernel gives it what it hears). A board that latches
// on the tiles read (the MMC2 and MMC4) or wires the nametables through its
// CHR banks (TxSROM) must be left to the dot-by-dot steps, and so must a
// watching board numbered past those the kernels know; a board that watches
// nothing is taken whatever its number.
struct BoardCase {
  const char* name;
  uint16_t mapper;
  uint8_t watches_ppu_bus;
  bool taken;
};

class PpuKernelBoards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(PpuKernelBoards, KernelTakesOnlyBoardsItCanServe) {
  const BoardCase& c = GetParam();
  ppu_test_power();
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2000, 0x00);
  ppu_test_write(0x2001, 0x1E);
  ppu_test_run_frame();
  cart.mapper = c.mapper;
  cart.watches_ppu_bus = c.watches_ppu_bus;
  ASSERT_TRUE(ppu_test_run_to(100, 8));
  ppu_latch_step();
  ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
  const uint64_t dots_before = SpeedCounters::kernel_dots;
  ppu_run_pairs(200);
  EXPECT_EQ(SpeedCounters::kernel_dots > dots_before, c.taken);
}

const BoardCase kBoardCases[] = {
    {"plain", 0, 0, true},          {"mmc1_watching", 1, 1, true},  {"mmc2", 9, 1, false},
    {"mmc4", 10, 1, false},         {"txsrom", 118, 1, false},      {"unwatched_past_table", 300, 0, true},
    {"watched_past_table", 300, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Boards, PpuKernelBoards, ::testing::ValuesIn(kBoardCases),
                         [](const ::testing::TestParamInfo<BoardCase>& info) { return std::string(info.param.name); });

// Every board the cartridge loader knows, with the watch flag the loader
// gives it: the boards below must be left to the dot-by-dot steps, each for
// its reason; a board that watches the PPU bus is taken only when the
// kernels tell it what it hears (the MMC1 and MMC3 families); every other
// board is taken. The MMC5 has kernels of its own (its own tests).
TEST(PpuKernelBoardTable, EveryLoadableBoardAsItsPpuSideAllows) {
  struct Refused {
    uint16_t mapper;
    const char* why;
  };
  const Refused kMustRefuse[] = {
      {9, "MMC2: a latch moves on the tiles read"},
      {10, "MMC4: a latch moves on the tiles read"},
      {19, "Namco 163: nametables can come from CHR ROM"},
      {20, "the disk system's adapter"},
      {24, "VRC6a: nametables can come from CHR ROM"},
      {26, "VRC6b: nametables can come from CHR ROM"},
      {68, "Sunsoft-4: nametables can come from CHR ROM"},
      {93, "Sunsoft-3R: CHR-RAM reads can be switched off"},
      {95, "Namco 118: CIRAM A10 from the CHR banks"},
      {118, "TxSROM: CIRAM A10 from the CHR banks"},
      {158, "Tengen 800037: CIRAM A10 from the CHR banks"},
      {185, "CNROM protection: counts the PPU's reads"},
      {207, "Taito X1-005: CIRAM A10 from the CHR banks"},
  };
  const uint16_t kServedWatchers[] = {1, 4, 119, 155};
  ASSERT_GT(cart_board_table_count, 50u);
  int checked = 0;
  for (size_t i = 0; i < cart_board_table_count; ++i) {
    const BoardInfo& row = cart_board_table[i];
    if (row.mapper == 5) continue;
    SCOPED_TRACE(std::to_string(row.mapper) + " " + row.name);
    bool taken = !row.watches_ppu_bus ||
                 std::find(std::begin(kServedWatchers), std::end(kServedWatchers), row.mapper) !=
                     std::end(kServedWatchers);
    for (const Refused& r : kMustRefuse)
      if (r.mapper == row.mapper) {
        SCOPED_TRACE(r.why);
        taken = false;
      }
    ppu_test_power();
    ppu_test_run_to(241, 1);
    ppu_test_write(0x2000, 0x00);
    ppu_test_write(0x2001, 0x1E);
    ppu_test_run_frame();
    cart.mapper = uint16_t(row.mapper);
    cart.watches_ppu_bus = row.watches_ppu_bus;
    ASSERT_TRUE(ppu_test_run_to(100, 8));
    ppu_latch_step();
    ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
    const uint64_t dots_before = SpeedCounters::kernel_dots;
    ppu_run_pairs(200);
    EXPECT_EQ(SpeedCounters::kernel_dots > dots_before, taken);
    ++checked;
  }
  // Every refused board is one the loader knows.
  for (const Refused& r : kMustRefuse) EXPECT_NE(cart_board_info(r.mapper), nullptr) << r.mapper;
  EXPECT_GT(checked, 50);
}

// The line kernel's picture side against the dot-by-dot steps: from random
// places in visible lines, with random sprite shifters, counters, attributes
// and sprite-0 hit pipelines over random backgrounds and palettes, a
// catch-up must leave the picture unit's record and the line's pixels and
// opaque flags exactly as the same dots stepped one by one: whole tiles
// where a sprite pixel may show, the parts of tiles a run starts and ends
// in, sprite-0 hits at every dot of a tile, priority, both layers on and
// off and clipped at the left edge, greyscale and emphasis.
struct PictureCase {
  uint8_t ctrl;  // $2000: $20 for 8x16 sprites, $08/$10 the pattern tables
  uint8_t mask;  // $2001
};

class PpuKernelPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PpuKernelPicture, CatchUpMatchesDotByDot) {
  const PictureCase& c = GetParam();
  ppu_test_power();
  std::mt19937 rng(c.ctrl * 7u + c.mask);
  for (int i = 0; i < 8192; ++i) ppu_test_chr()[i] = uint8_t(rng());
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = uint8_t(rng());
  for (uint8_t& e : ppu.oam) e = uint8_t(rng());
  ppu_test_run_to(241, 1);
  ppu_test_write(0x2000, c.ctrl);
  ppu_test_write(0x2001, c.mask);
  ppu_test_run_frame();
  const uint64_t sprite_tiles_before = SpeedCounters::sprite_tiles;
  const uint64_t overlay_tiles_before = SpeedCounters::sprite_overlay_tiles;
  const uint64_t part_tiles_before = SpeedCounters::part_tiles;
  int hits = 0;
  int line = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int dot = stop_somewhere(rng, &line);
    ASSERT_GE(dot, 1);
    for (uint8_t& e : ppu.palette) e = uint8_t(rng());
    ppu.fine_x = uint8_t(rng() & 7);
    for (int k = 0; k < 8; ++k) {
      // Mostly counters that run out inside the next tile or two, mostly
      // loaded shifters.
      ppu.spr_x[k] = uint8_t(rng() % 4 ? rng() % 20 : rng());
      ppu.spr_lo[k] = uint8_t(rng() % 5 ? rng() : 0);
      ppu.spr_hi[k] = uint8_t(rng() % 5 ? rng() : 0);
      ppu.spr_attr[k] = uint8_t(rng());
    }
    ppu.can_s0hit = uint8_t(rng() % 4 != 0);
    ppu.cur_has_s0 = uint8_t(rng() % 4 != 0);
    ppu.s0hit = uint8_t(rng() & 1);
    ppu.s0hit_late = uint8_t(rng() & 1);
    ppu.s0hit_pending1 = uint8_t(rng() % 4 == 0);
    ppu.s0hit_pending2 = uint8_t(rng() % 4 == 0);
    const uint32_t pairs = 1 + rng() % uint32_t(255 - dot);
    ASSERT_EQ(ppu_stretch_path(), PPU_STRETCH_STEADY);
    uint16_t* frame_row = &ppu_frame[line * PPU_WIDTH];
    uint8_t* opaque_row = &ppu_bg_opaque_map[line * PPU_WIDTH];
    for (int x = 0; x < PPU_WIDTH; ++x) {
      frame_row[x] = uint16_t(rng() & 0x1FF);
      opaque_row[x] = uint8_t(rng() & 1);
    }
    const PpuState start = ppu;
    std::vector<uint16_t> frame_start(frame_row, frame_row + PPU_WIDTH);
    std::vector<uint8_t> opaque_start(opaque_row, opaque_row + PPU_WIDTH);
    ppu_run_pairs(pairs);
    const PpuState fast = ppu;
    const std::vector<uint16_t> frame_fast(frame_row, frame_row + PPU_WIDTH);
    const std::vector<uint8_t> opaque_fast(opaque_row, opaque_row + PPU_WIDTH);
    ppu = start;
    std::copy(frame_start.begin(), frame_start.end(), frame_row);
    std::copy(opaque_start.begin(), opaque_start.end(), opaque_row);
    for (uint32_t k = 0; k < pairs; ++k) {
      ppu_dot_step();
      ppu_latch_step();
    }
    if (start.can_s0hit && !ppu.can_s0hit) ++hits;
    const size_t at = first_difference(&fast, &ppu, sizeof(PpuState));
    ASSERT_EQ(at, sizeof(PpuState)) << "line " << line << " from dot " << dot << ", " << pairs << " dots: byte "
                                    << at << " fast " << int(reinterpret_cast<const uint8_t*>(&fast)[at])
                                    << " reference " << int(reinterpret_cast<const uint8_t*>(&ppu)[at]);
    for (int x = 0; x < PPU_WIDTH; ++x) {
      ASSERT_EQ(frame_fast[x], frame_row[x]) << "line " << line << " from dot " << dot << ", " << pairs
                                             << " dots: pixel " << x;
      ASSERT_EQ(opaque_fast[x], opaque_row[x]) << "line " << line << " from dot " << dot << ", " << pairs
                                               << " dots: opaque flag " << x;
    }
  }
  // The catch-ups must have taken whole tiles with sprites and parts of
  // tiles at once, and seen sprite-0 hits where sprites and background meet:
  // most whole tiles made as fetched with the sprite pixels laid over them,
  // and with sprites shown, those where a hit may start a tile at a time.
  EXPECT_GT(SpeedCounters::sprite_tiles + SpeedCounters::sprite_overlay_tiles,
            sprite_tiles_before + overlay_tiles_before + 1000);
  EXPECT_GT(SpeedCounters::sprite_overlay_tiles, overlay_tiles_before + 1000);
  if (c.mask & 0x10) {
    EXPECT_GT(SpeedCounters::sprite_tiles, sprite_tiles_before + 100);
  }
  EXPECT_GT(SpeedCounters::part_tiles, part_tiles_before + 400);
  if ((c.mask & 0x18) == 0x18) {
    EXPECT_GT(hits, 20);
  }
}

const PictureCase kPictureCases[] = {
    {0x00, 0x1E}, {0x28, 0x18}, {0x10, 0x1A}, {0x08, 0x1C}, {0x00, 0x10}, {0x20, 0x08}, {0x18, 0xFF}, {0x30, 0x5F},
};

INSTANTIATE_TEST_SUITE_P(Masks, PpuKernelPicture, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "ctrl%02X_mask%02X", unsigned(info.param.ctrl),
                                         unsigned(info.param.mask));
                           return std::string(name);
                         });

}  // namespace
