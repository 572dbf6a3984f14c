// Fuzz target for the save-state loader: random files and mutations of a
// valid state are either applied whole or refused with the machine exactly
// as it was. Any other outcome aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/apu.h"
#include "console/boards/datach.h"
#include "console/cart.h"
#include "console/vrc7_core.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine.h"
#include "console/machine_state.h"
#include "console/ppu.h"
#include "console/ring.h"
#include "console/trace.h"
#include "exec/mod_state.h"
#include "exec/run.h"
#include "fds/fds.h"
#include "fds/fds_front.h"
#include "runner/state.h"
#include "tests/support/cart_rom_builder.h"

namespace {

// About a sixth of a frame: every part of the picture and sound clocks runs.
constexpr int STATE_FUZZ_STEPS = 4000;

// Two mod handlers give every state "MOD " sections, so mutations reach
// their name fields and lengths: one checks its length, one takes anything.
uint8_t state_fuzz_mod_bytes[2][8];

template <int N>
uint32_t state_fuzz_mod_save(uint8_t* out, uint32_t capacity) {
  if (capacity >= 8) memcpy(out, state_fuzz_mod_bytes[N], 8);
  return 8;
}
bool state_fuzz_mod_check(const uint8_t* data, uint32_t length) { return !data || length == 8; }
template <int N>
bool state_fuzz_mod_load(const uint8_t* data, uint32_t length) {
  if (data) memcpy(state_fuzz_mod_bytes[N], data, length < 8 ? length : 8);
  return true;
}

void state_fuzz_register_mods() {
  if (hook_mod_state_count() != 0) return;
  memcpy(state_fuzz_mod_bytes[0], "modstate", 8);
  if (!hook_add_mod_state("fuzz.checked", state_fuzz_mod_save<0>, state_fuzz_mod_load<0>, state_fuzz_mod_check) ||
      !hook_add_mod_state("fuzz.open", state_fuzz_mod_save<1>, state_fuzz_mod_load<1>, nullptr))
    abort();
}

// Everything a state load may change, copied out for comparison.
std::vector<uint8_t> state_fuzz_snapshot() {
  std::vector<uint8_t> s;
  auto add = [&s](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    s.insert(s.end(), b, b + n);
  };
  size_t apu_size = 0;
  const uint8_t* apu_block = apu_state_block(&apu_size);
  add(&cpu, sizeof cpu);
  add(&hw, sizeof hw);
  add(&zapper, sizeof zapper);
  add(&extra_lines, sizeof extra_lines);
  add(&region, sizeof region);
  add(&cart, sizeof cart);
  if (cart.chr) add(cart.chr, size_t(cart.chr_ram_offset) + cart.chr_ram_size);
  add(&ppu, sizeof ppu);
  add(ppu_frame, sizeof ppu_frame);
  add(ppu_line_snapshots, sizeof ppu_line_snapshots);
  add(ppu_bg_opaque_map, sizeof ppu_bg_opaque_map);
  add(apu_block, apu_size);
  size_t mixer_size = 0;
  const uint8_t* mixer = apu_mixer_block(&mixer_size);
  add(mixer, mixer_size);
  uint8_t fm[VRC7_CORE_STATE_SIZE];
  if (cart_vrc7_state_write(fm)) add(fm, sizeof fm);
  add(&trace_hash, sizeof trace_hash);
  add(&trace_count, sizeof trace_count);
  add(&frame_counter, sizeof frame_counter);
  add(state_fuzz_mod_bytes, sizeof state_fuzz_mod_bytes);
  return s;
}

// The cartridges whose states are fuzzed: an MMC1 with CHR-RAM and PRG-RAM
// whose program keeps both DMA units busy (a looping sample plays, sample DMA
// every few hundred cycles, while a sprite DMA runs on every pass of its
// loop), so mutations land on DMA, sound-unit and board records in the
// middle of their work; a VRC6 playing its pulse and sawtooth with nametables from CHR ROM, and a
// VRC7 holding an FM note. Each program sets its board up, then spins. The
// fourth machine is a disk system whose drive is reading when the state is
// taken.
// Machines 4-6 are an MMC5, a Jaleco SS88006 and a Taito X1-017, each with
// PRG-RAM, whose program turns rendering on (so the boards that watch the
// PPU's reads have state to save) and spins.
constexpr int STATE_FUZZ_BOARDS = 7;
constexpr int STATE_FUZZ_DISK = 3;
int state_fuzz_board = -1;

std::vector<uint8_t> state_fuzz_rom(int board) {
  if (board > STATE_FUZZ_DISK) {
    const uint16_t mappers[] = {5, 18, 82};
    std::vector<uint8_t> rom = cart_build_rom(
        {.mapper = mappers[board - STATE_FUZZ_DISK - 1], .prg_kb = 128, .chr_kb = 128, .nes2 = true, .byte10 = 0x07});
    // $E010: LDA #$1E; STA $2001; INC $10; JMP $E015
    const uint8_t spin[] = {0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xE6, 0x10, 0x4C, 0x15, 0xE0};
    const size_t last8k = rom.size() - 128 * 1024 - 8192;
    memcpy(rom.data() + last8k + 0x10, spin, sizeof spin);
    const uint8_t vectors[6] = {0x10, 0xE0, 0x10, 0xE0, 0x10, 0xE0};
    memcpy(rom.data() + rom.size() - 128 * 1024 - 6, vectors, 6);
    return rom;
  }
  std::vector<uint8_t> rom(16 + 32768 + (board ? 8192 : 0), 0xEA);
  const uint8_t mmc1[16] = {'N', 'E', 'S', 0x1A, 2, 0, 0x12, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t vrc6[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x82, 0x10, 1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t vrc7[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x52, 0x50, 1, 0, 0, 0, 0, 0, 0, 0};
  memcpy(rom.data(), board == 0 ? mmc1 : board == 1 ? vrc6 : vrc7, 16);
  std::vector<uint8_t> code;
  auto store = [&code](uint16_t addr, uint8_t v) {  // LDA #v; STA addr
    const uint8_t op[] = {0xA9, v, 0x8D, uint8_t(addr), uint8_t(addr >> 8)};
    code.insert(code.end(), op, op + 5);
  };
  if (board == 1) {
    const uint16_t regs[][2] = {{0x9000, 0x3F}, {0x9001, 0x40}, {0x9002, 0x80}, {0xB000, 0x2B},
                                {0xB001, 0x80}, {0xB002, 0x80}, {0xE002, 0x03}, {0xF000, 0xF0},
                                {0xF001, 0x03}, {0xB003, 0x90}};
    for (auto& r : regs) store(r[0], uint8_t(r[1]));
  } else if (board == 0) {
    const uint8_t program[] = {
        0xA9, 0x4F, 0x8D, 0x10, 0x40,  // $C000: LDA #$4F; STA $4010  loop, fastest rate
        0xA9, 0x00, 0x8D, 0x12, 0x40,  //        LDA #$00; STA $4012  sample at $C000
        0xA9, 0xFF, 0x8D, 0x13, 0x40,  //        LDA #$FF; STA $4013  4081 bytes
        0xA9, 0x10, 0x8D, 0x15, 0x40,  //        LDA #$10; STA $4015  start the sample
        0xA9, 0x02, 0x8D, 0x14, 0x40,  // $C014: LDA #$02; STA $4014  sprite DMA from $0200
    };
    code.insert(code.end(), program, program + sizeof program);
  } else if (board == 2) {
    const uint8_t fm[][2] = {{0x01, 0x21}, {0x02, 0x3F}, {0x05, 0xF0}, {0x07, 0x0F},
                             {0x10, 0x00}, {0x30, 0x00}, {0x20, 0x19}};
    for (auto& r : fm) {
      store(0x9010, r[0]);
      store(0x9030, r[1]);
    }
    store(0xF000, 0x03);
  }
  const uint16_t base = board ? 0xE000 : 0xC000;
  // The MMC1 program loops back to its sprite DMA; the others spin in place.
  const uint16_t spin = uint16_t(base + (board == 0 ? 0x14 : code.size()));
  const uint8_t loop[] = {0xE6, 0x10, 0x4C, uint8_t(spin), uint8_t(spin >> 8)};  // INC $10; JMP spin
  code.insert(code.end(), loop, loop + 5);
  memcpy(rom.data() + 16 + (base - 0x8000), code.data(), code.size());
  const uint8_t vectors[6] = {uint8_t(spin), uint8_t(spin >> 8), uint8_t(base), uint8_t(base >> 8),
                              uint8_t(spin), uint8_t(spin >> 8)};
  memcpy(rom.data() + 16 + 0x8000 - 6, vectors, 6);
  return rom;
}

void state_fuzz_load_disk() {
  // A BIOS that starts the drive and spins: LDA #$C5; STA $4025; JMP $E005.
  std::vector<uint8_t> bios(8192, 0xEA);
  const uint8_t code[] = {0xA9, 0xC5, 0x8D, 0x25, 0x40, 0x4C, 0x05, 0xE0};
  memcpy(bios.data(), code, sizeof code);
  const uint8_t vectors[6] = {0x05, 0xE0, 0x00, 0xE0, 0x05, 0xE0};
  memcpy(bios.data() + 8192 - 6, vectors, 6);
  std::vector<uint8_t> side(65500, 0);
  memcpy(side.data(), "\x01*NINTENDO-HVC*", 15);
  side[56] = 0x02;
  if (!fds_load(bios.data(), bios.size(), side.data(), side.size(), nullptr)) abort();
}

// The chosen board's cartridge, powered on and run for a few frames so the
// valid state is not the power-on one.
const std::vector<uint8_t>& state_fuzz_valid_image(int board = 0) {
  // Every run registers the front end's HOST section, so every valid state
  // has one and its checks are fuzzed with the rest of the file. It is set
  // again each time: a caller that runs other tests between inputs takes it
  // away after each one.
  static const SaveStateHostSection pair{fds_host_state_save, fds_host_state_load};
  state_set_host_section(&pair);
  static std::vector<uint8_t> valid[STATE_FUZZ_BOARDS];
  static std::vector<uint8_t> rom[STATE_FUZZ_BOARDS];
  if (state_fuzz_board == board) return valid[board];
  if (board == STATE_FUZZ_DISK) {
    state_fuzz_load_disk();
  } else {
    if (rom[board].empty()) rom[board] = state_fuzz_rom(board);
    if (!cart_load_rom(rom[board].data(), rom[board].size())) abort();
  }
  state_fuzz_board = board;
  if (!valid[board].empty()) {
    char err[128];
    region_next = 0;
    cpu_power_on_machine(1);
    run_power_on();
    if (!state_load_memory(valid[board].data(), valid[board].size(), err, sizeof err)) abort();
    return valid[board];
  }
  std::vector<uint8_t>& out = valid[board];
  region_next = 0;
  cpu_power_on_machine(1);
  run_power_on();
  cpu_set_zapper_port(2);
  for (int i = 0; i < 3; i++) run_frame();
  // The fixture does what it is for: the sample is playing and has fetched.
  if (board == 0 && (!apu.dmc_playing || apu.dmc_addr == 0xC000)) abort();
  uint8_t* image = nullptr;
  size_t length = 0;
  char err[128];
  if (!state_build(&image, &length, err, sizeof err)) abort();
  out.assign(image, image + length);
  free(image);
  return out;
}

// Offsets of the valid file's bytes that hold machine records rather than
// bulk memory: the header, every section head, small sections whole and the
// first and last few KB of large ones (where the cartridge's registers and
// its trailing chip state sit around the PRG-RAM).
const std::vector<uint32_t>& state_fuzz_record_offsets(int board) {
  static std::vector<uint32_t> all[STATE_FUZZ_BOARDS];
  std::vector<uint32_t>& offsets = all[board];
  if (!offsets.empty()) return offsets;
  const std::vector<uint8_t>& valid = state_fuzz_valid_image(board);
  static SaveStateSection list[STATE_MAX_SECTIONS];
  char err[128];
  const int count = state_split_sections(valid.data(), valid.size(), list, err, sizeof err);
  if (count < 0) abort();
  for (uint32_t i = 0; i < STATE_HEADER_SIZE; i++) offsets.push_back(i);
  constexpr uint32_t kEdge = 4096;
  for (int n = 0; n <= count; n++) {  // the "END " head too
    const uint32_t start = uint32_t(list[n].data - valid.data());
    for (uint32_t i = start - 8; i < start; i++) offsets.push_back(i);
    if (list[n].tag == state_tag("PICI") || list[n].tag == state_tag("PICB")) continue;  // pixels only
    for (uint32_t i = 0; i < list[n].length; i++)
      if (list[n].length <= 2 * kEdge || i < kEdge || i >= list[n].length - kEdge) offsets.push_back(start + i);
  }
  return offsets;
}

void state_fuzz_try(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> before = state_fuzz_snapshot();
  char err[256];
  if (!state_load_memory(data, size, err, sizeof err)) {
    if (state_fuzz_snapshot() != before) abort();  // a refusal changed the machine
    return;
  }
  // Applied: the CPU, bus and picture records are the file's first sections
  // of their tags, then the machine goes back to the known state.
  static SaveStateSection list[STATE_MAX_SECTIONS];
  const int count = state_split_sections(data, size, list, err, sizeof err);
  if (count < 0) abort();
  bool cpu_seen = false, hw_seen = false, ppu_seen = false;
  for (int i = 0; i < count; i++) {
    const SaveStateSection& sec = list[i];
    if (sec.tag == state_tag("CPU ") && !cpu_seen) {
      cpu_seen = true;
      if (memcmp(&cpu, sec.data, sizeof cpu) != 0) abort();
    } else if (sec.tag == state_tag("HW  ") && !hw_seen) {
      hw_seen = true;
      if (memcmp(&hw, sec.data, sizeof hw) != 0) abort();
    } else if (sec.tag == state_tag("PPU ") && !ppu_seen) {
      ppu_seen = true;
      if (memcmp(&ppu, sec.data, sizeof ppu) != 0) abort();
    }
  }
  if (!cpu_seen || !hw_seen || !ppu_seen) abort();
  // An accepted state must also be one the machine can run from: a value the
  // checks let through but the console cannot handle shows up here.
  for (int i = 0; i < STATE_FUZZ_STEPS; i++) run_step();
  const std::vector<uint8_t>& valid = state_fuzz_valid_image(state_fuzz_board);
  if (!state_load_memory(valid.data(), valid.size(), err, sizeof err)) abort();
}

// Boards whose chip state lives in the CART record (serial EEPROMs in the
// middle of a transfer, a barcode being read, wavetable and 5B sound): their
// states with the chip bytes mutated are loaded and run once per process,
// before the MMC1 cartridge above takes over.
void state_fuzz_board_seeds() {
  struct Seed {
    uint16_t mapper;
    uint32_t prg_kb, chr_kb;
    uint8_t flags6;
    size_t block, length;  // the chip bytes within the CART image
  };
  const Seed seeds[] = {
      {159, 256, 128, 0, offsetof(Cartridge, eeprom), sizeof(Eeprom)},
      {157, 256, 0, 2, offsetof(Cartridge, eeprom), 2 * sizeof(Eeprom) + sizeof(DatachBarcode)},
      {19, 128, 128, 2, offsetof(Cartridge, regs) + offsetof(CartRegs, n163), sizeof(Namco163Block)},
      {69, 128, 128, 0, offsetof(Cartridge, regs) + offsetof(CartRegs, fme7), sizeof(Fme7Block)},
  };
  uint32_t rng = 0x9E3779B9u;
  auto next = [&rng]() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  for (const Seed& seed : seeds) {
    CartRomSpec spec;
    spec.mapper = seed.mapper;
    spec.prg_kb = seed.prg_kb;
    spec.chr_kb = seed.chr_kb;
    spec.flags6 = seed.flags6;
    const std::vector<uint8_t> rom = cart_build_rom(spec);
    if (!cart_load_rom(rom.data(), rom.size())) abort();
    region_next = 0;
    cpu_power_on_machine(0);
    run_power_on();
    // Put the chips to work: a transfer begun, a code under the reader,
    // channels sounding.
    cart_cpu_write(0x800D, 0x60);
    cart_cpu_write(0x800D, 0x20);
    cart_cpu_write(0x800D, 0x00);
    cart_cpu_write(0x800D, 0x40);
    cart_cpu_write(0x800D, 0x60);
    (void)cart_scan_barcode("4006381333931", 3);
    for (uint16_t a = 0; a < 128; a++) cart.exram[a] = uint8_t(a * 37 + 11);
    cart_cpu_write(0xC000, 13);
    cart_cpu_write(0xE000, 0x0E);
    for (int i = 0; i < STATE_FUZZ_STEPS; i++) run_step();
    uint8_t* image = nullptr;
    size_t length = 0;
    char err[128];
    if (!state_build(&image, &length, err, sizeof err)) abort();
    const std::vector<uint8_t> valid(image, image + length);
    free(image);
    static SaveStateSection list[STATE_MAX_SECTIONS];
    const int count = state_split_sections(valid.data(), valid.size(), list, err, sizeof err);
    size_t cart_at = 0;
    for (int n = 0; n < count; n++)
      if (list[n].tag == state_tag("CART")) cart_at = size_t(list[n].data - valid.data());
    if (!cart_at) abort();
    for (int round = 0; round < 64; round++) {
      std::vector<uint8_t> mutated(valid);
      for (int k = 0; k < 6; k++) mutated[cart_at + seed.block + next() % seed.length] ^= uint8_t(next() | 1);
      if (state_load_memory(mutated.data(), mutated.size(), err, sizeof err))
        for (int i = 0; i < STATE_FUZZ_STEPS; i++) run_step();
      if (!state_load_memory(valid.data(), valid.size(), err, sizeof err)) abort();
    }
  }
  state_fuzz_board = -1;  // another cartridge is loaded now
}

}  // namespace

int state_load_fuzz_one(const uint8_t* data, size_t size) {
  state_fuzz_register_mods();
  static const bool board_seeds_done = (state_fuzz_board_seeds(), true);
  (void)board_seeds_done;
  // The last byte picks the cartridge: most inputs fuzz the MMC1 state, the
  // rest the VRC6 and VRC7 ones with their sound blocks and the FM copy, or
  // the disk system with its drive reading, or the MMC5, Jaleco and Taito
  // cartridges.
  const uint8_t pick = size ? data[size - 1] % 8 : 0;
  static const int boards[8] = {0, 0, 6, 5, 4, STATE_FUZZ_DISK, 1, 2};
  const int board = boards[pick];
  const std::vector<uint8_t>& valid = state_fuzz_valid_image(board);
  // The input as a whole file.
  state_fuzz_try(data, size);
  // The input as patches to the valid file: (offset u32, xor byte) pairs, so
  // mutations reach past the header and into the sections.
  // An offset with its top bit clear lands in the records (see below), so
  // patches are not nearly all spent on picture and PRG-RAM bytes.
  const std::vector<uint32_t>& records = state_fuzz_record_offsets(board);
  state_fuzz_valid_image(board);
  std::vector<uint8_t> mutated(valid);
  for (size_t i = 0; i + 5 <= size; i += 5) {
    uint32_t at;
    memcpy(&at, data + i, 4);
    const size_t where = (at & 0x80000000u) ? (at & 0x7FFFFFFFu) % mutated.size() : records[at % records.size()];
    mutated[where] ^= data[i + 4];
  }
  // A short tail of the input decides a cut: truncations are mutations too.
  if (size % 5) mutated.resize(mutated.size() - (data[size - 1] % 64));
  state_fuzz_try(mutated.data(), mutated.size());
  // The handlers are this target's alone: the tests that include it run on
  // without them.
  hook_mod_states_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return state_load_fuzz_one(data, size); }
