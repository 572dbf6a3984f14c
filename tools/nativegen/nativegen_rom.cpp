// The ROM as the runtime sees it, the board facts the translation relies
// on, and the 6502 opcode table.
#include <cstdio>

#include "tools/nativegen/nativegen.h"

// The build's cartridge-metadata hash: the FNV-1a over the header fields
// that cart_header_matches_build hashes, with the header's own NES 2.0 flag
// and timing. The result is checked with cart_header_matches_build itself,
// so the two can never disagree silently.
static uint32_t meta_hash(const CartHeader& h, uint32_t nes2, uint32_t timing) {
  const uint32_t values[15] = {h.prg_size,    h.chr_size,  h.prg_ram_size, h.prg_nvram_size, h.chr_ram_size,
                               h.chr_nvram_size, h.mapper, h.submapper,    nes2,             h.four_screen,
                               h.vertical,    h.battery,   h.trainer,      timing,           h.console_type};
  uint32_t hash = 0x811C9DC5u;
  for (uint32_t v : values) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    hash = cart_fnv1a(hash, b, 4);
  }
  return hash;
}

NativegenRom nativegen_load_rom(const std::vector<uint8_t>& image) {
  char msg[256] = {0};
  if (!cart_load_rom_msg(image.data(), image.size(), msg, sizeof msg))
    throw NativegenError(std::string("cannot load the ROM: ") + (msg[0] ? msg : "not a cartridge image"));
  NativegenRom rom;
  rom.header = cart.header;
  if (cart.prg_size == 0 || !cart.prg) throw NativegenError("the ROM has no PRG ROM");
  rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
  rom.page_count = (cart.prg_size + 0xFFF) / 0x1000;
  rom.prg_hash = cart_prg_hash();
  const CartHeader& h = rom.header;
  const uint32_t nes2 = h.nes2 ? 1 : 0, timing = h.nes2 ? h.timing : 0;
  rom.meta_hash = meta_hash(h, nes2, timing);
  const bool pal = h.nes2 && h.timing == 1;
  if (!cart_header_matches_build(&h, rom.meta_hash, pal))
    throw NativegenError("the cartridge metadata hash does not pass the runtime's own build check");
  return rom;
}

NativegenRom nativegen_load_disk_bios(const std::vector<uint8_t>& bios) {
  if (bios.size() != 8192) throw NativegenError("the disk BIOS must be 8192 bytes");
  NativegenRom rom;
  // The runner's board record for a disk image; its metadata hash is what
  // the build check compares.
  rom.header = CartHeader{};
  rom.header.prg_size = 8192;
  rom.header.prg_ram_size = 32768;
  rom.header.chr_ram_size = 8192;
  rom.header.mapper = 20;
  rom.header.vertical = 1;
  rom.prg = bios;
  rom.page_count = 2;
  rom.prg_hash = cart_fnv1a(0x811C9DC5u, bios.data(), bios.size());
  rom.meta_hash = meta_hash(rom.header, 0, 0);
  if (!cart_header_matches_build(&rom.header, rom.meta_hash, false))
    throw NativegenError("the disk board's metadata hash does not pass the runtime's own build check");
  return rom;
}

// ---------------------------------------------------------------------------
// Board facts

int32_t nativegen_fixed_page(const NativegenRom& rom, int window) {
  const int32_t n = int32_t(rom.page_count);
  if (n <= 0) return -1;
  switch (rom.header.mapper) {
    case 0:  // NROM: the PRG ROM mirrored through $8000-$FFFF
    case 3:  // CNROM switches CHR only
    case 13: case 87: case 184: case 185:
      return window % n;
    case 1:  // MMC1 in its power-on PRG mode 3: the last 16 KB at $C000
      if (rom.prg.size() > 256 * 1024 || window < 4) return -1;
      return n - 8 + window;
    case 2: case 30: case 71: case 94: case 180:  // UxROM family: one 16 KB half fixed
      if (rom.header.mapper == 180) return window < 4 ? window % n : -1;
      return window >= 4 ? n - 8 + window : -1;
    case 4: case 118: case 119:  // MMC3: $E000-$FFFF is always the last 8 KB
      return window >= 6 ? n - 8 + window : -1;
    default:
      return -1;
  }
}

// Boards whose PRG-bank registers all sit at $8000 and above: a store below
// $8000 never changes their bank layout.
static bool registers_only_high(uint16_t mapper) {
  switch (mapper) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 9: case 10: case 11: case 13: case 19:
    case 21: case 22: case 23: case 24: case 25: case 26: case 66: case 69: case 71: case 73:
    case 75: case 85: case 94: case 118: case 119: case 180: case 206:
      return true;
    default:
      return false;
  }
}

struct LowRange { uint16_t lo, hi; };

// PRG-bank registers below $8000, by board. Boards that are in neither this
// list nor registers_only_high() treat every store to $4020-$7FFF as one
// that may switch banks: a needless return to the dispatcher costs little,
// a missed one runs code of the wrong bank.
static int low_ranges(uint16_t mapper, LowRange* out) {
  switch (mapper) {
    case 5: out[0] = {0x5100, 0x5100}; out[1] = {0x5113, 0x5117}; return 2;
    case 16: case 153: case 157: case 159: out[0] = {0x6000, 0x7FFF}; return 1;
    case 31: out[0] = {0x5000, 0x5FFF}; return 1;
    case 34: out[0] = {0x7FFD, 0x7FFD}; return 1;
    case 79: case 113: case 146: out[0] = {0x4100, 0x5FFF}; return 1;
    case 80: case 82: case 207: case 552: out[0] = {0x7EF0, 0x7EFF}; return 1;
    case 86: out[0] = {0x6000, 0x6FFF}; return 1;
    case 140: out[0] = {0x6000, 0x7FFF}; return 1;
    default:
      if (registers_only_high(mapper)) return 0;
      out[0] = {0x4020, 0x7FFF};
      return 1;
  }
}

bool nativegen_store_may_switch(uint16_t mapper, uint16_t addr) {
  if (addr >= 0x8000) return true;
  LowRange r[4];
  const int n = low_ranges(mapper, r);
  for (int k = 0; k < n; ++k)
    if (addr >= r[k].lo && addr <= r[k].hi) return true;
  return false;
}

std::string nativegen_store_test_source(uint16_t mapper) {
  std::string s = "ea >= 0x8000";
  LowRange r[4];
  const int n = low_ranges(mapper, r);
  char buf[64];
  for (int k = 0; k < n; ++k) {
    if (r[k].lo == r[k].hi) std::snprintf(buf, sizeof buf, " || ea == 0x%04X", r[k].lo);
    else std::snprintf(buf, sizeof buf, " || (ea >= 0x%04X && ea <= 0x%04X)", r[k].lo, r[k].hi);
    s += buf;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Opcode table: the official opcodes. Everything else stays with the
// interpreter (K_NONE), as do BRK and the jams.

static NativegenOp g_ops[256];

static void set_row(uint8_t base, const char* name, NativegenKind kind, bool imm = true) {
  // The eight modes of an ALU column group: (zp,X) zp #imm abs (zp),Y zp,X abs,Y abs,X
  g_ops[base + 0x01] = {name, M_IZX, kind};
  g_ops[base + 0x05] = {name, M_ZP, kind};
  if (imm) g_ops[base + 0x09] = {name, M_IMM, kind};
  g_ops[base + 0x0D] = {name, M_ABS, kind};
  g_ops[base + 0x11] = {name, M_IZY, kind};
  g_ops[base + 0x15] = {name, M_ZPX, kind};
  g_ops[base + 0x19] = {name, M_ABY, kind};
  g_ops[base + 0x1D] = {name, M_ABX, kind};
}

static void set_shift(uint8_t base, const char* name) {
  g_ops[base + 0x06] = {name, M_ZP, K_RMW};
  g_ops[base + 0x0A] = {name, M_ACC, K_IMPLIED};
  g_ops[base + 0x0E] = {name, M_ABS, K_RMW};
  g_ops[base + 0x16] = {name, M_ZPX, K_RMW};
  g_ops[base + 0x1E] = {name, M_ABX, K_RMW};
}

static bool init_ops() {
  for (auto& o : g_ops) o = {nullptr, M_IMP, K_NONE};
  set_row(0x00, "ORA", K_READ);
  set_row(0x20, "AND", K_READ);
  set_row(0x40, "EOR", K_READ);
  set_row(0x60, "ADC", K_READ);
  set_row(0x80, "STA", K_STORE, false);
  set_row(0xA0, "LDA", K_READ);
  set_row(0xC0, "CMP", K_READ);
  set_row(0xE0, "SBC", K_READ);
  set_shift(0x00, "ASL");
  set_shift(0x20, "ROL");
  set_shift(0x40, "LSR");
  set_shift(0x60, "ROR");
  g_ops[0xC6] = {"DEC", M_ZP, K_RMW};
  g_ops[0xCE] = {"DEC", M_ABS, K_RMW};
  g_ops[0xD6] = {"DEC", M_ZPX, K_RMW};
  g_ops[0xDE] = {"DEC", M_ABX, K_RMW};
  g_ops[0xE6] = {"INC", M_ZP, K_RMW};
  g_ops[0xEE] = {"INC", M_ABS, K_RMW};
  g_ops[0xF6] = {"INC", M_ZPX, K_RMW};
  g_ops[0xFE] = {"INC", M_ABX, K_RMW};
  g_ops[0x86] = {"STX", M_ZP, K_STORE};
  g_ops[0x8E] = {"STX", M_ABS, K_STORE};
  g_ops[0x96] = {"STX", M_ZPY, K_STORE};
  g_ops[0x84] = {"STY", M_ZP, K_STORE};
  g_ops[0x8C] = {"STY", M_ABS, K_STORE};
  g_ops[0x94] = {"STY", M_ZPX, K_STORE};
  g_ops[0xA2] = {"LDX", M_IMM, K_READ};
  g_ops[0xA6] = {"LDX", M_ZP, K_READ};
  g_ops[0xAE] = {"LDX", M_ABS, K_READ};
  g_ops[0xB6] = {"LDX", M_ZPY, K_READ};
  g_ops[0xBE] = {"LDX", M_ABY, K_READ};
  g_ops[0xA0] = {"LDY", M_IMM, K_READ};
  g_ops[0xA4] = {"LDY", M_ZP, K_READ};
  g_ops[0xAC] = {"LDY", M_ABS, K_READ};
  g_ops[0xB4] = {"LDY", M_ZPX, K_READ};
  g_ops[0xBC] = {"LDY", M_ABX, K_READ};
  g_ops[0xE0] = {"CPX", M_IMM, K_READ};
  g_ops[0xE4] = {"CPX", M_ZP, K_READ};
  g_ops[0xEC] = {"CPX", M_ABS, K_READ};
  g_ops[0xC0] = {"CPY", M_IMM, K_READ};
  g_ops[0xC4] = {"CPY", M_ZP, K_READ};
  g_ops[0xCC] = {"CPY", M_ABS, K_READ};
  g_ops[0x24] = {"BIT", M_ZP, K_READ};
  g_ops[0x2C] = {"BIT", M_ABS, K_READ};
  const struct { uint8_t op; const char* name; } implied[] = {
      {0x18, "CLC"}, {0x38, "SEC"}, {0x58, "CLI"}, {0x78, "SEI"}, {0xB8, "CLV"}, {0xD8, "CLD"},
      {0xF8, "SED"}, {0xAA, "TAX"}, {0xA8, "TAY"}, {0x8A, "TXA"}, {0x98, "TYA"}, {0xBA, "TSX"},
      {0x9A, "TXS"}, {0xE8, "INX"}, {0xC8, "INY"}, {0xCA, "DEX"}, {0x88, "DEY"}, {0xEA, "NOP"}};
  for (const auto& i : implied) g_ops[i.op] = {i.name, M_IMP, K_IMPLIED};
  g_ops[0x48] = {"PHA", M_IMP, K_PUSH};
  g_ops[0x08] = {"PHP", M_IMP, K_PUSH};
  g_ops[0x68] = {"PLA", M_IMP, K_PULL};
  g_ops[0x28] = {"PLP", M_IMP, K_PULL};
  g_ops[0x20] = {"JSR", M_ABS, K_JSR};
  g_ops[0x60] = {"RTS", M_IMP, K_RTS};
  g_ops[0x40] = {"RTI", M_IMP, K_RTI};
  g_ops[0x4C] = {"JMP", M_ABS, K_JMP};
  g_ops[0x6C] = {"JMP", M_IND, K_JMP};
  const struct { uint8_t op; const char* name; } branches[] = {{0x10, "BPL"}, {0x30, "BMI"}, {0x50, "BVC"},
                                                               {0x70, "BVS"}, {0x90, "BCC"}, {0xB0, "BCS"},
                                                               {0xD0, "BNE"}, {0xF0, "BEQ"}};
  for (const auto& b : branches) g_ops[b.op] = {b.name, M_REL, K_BRANCH};
  return true;
}

const NativegenOp& nativegen_op(uint8_t opcode) {
  static const bool ready = init_ops();
  (void)ready;
  return g_ops[opcode];
}

int nativegen_length(NativegenMode mode) {
  switch (mode) {
    case M_IMP: case M_ACC: return 1;
    case M_ABS: case M_ABX: case M_ABY: case M_IND: return 3;
    default: return 2;
  }
}
