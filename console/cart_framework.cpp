// The cartridge record, the board table and the entry points through which
// the bus, the PPU and the APU reach the board. Every entry is one switch on
// the board number; the common path is one window-array lookup.
#include <cstring>
#include <initializer_list>

#include "console/boards/bandai.h"
#include "console/boards/namco163.h"
#include "console/boards/sunsoft.h"
#include "console/cart.h"
#include "console/cart_boards.h"
#include "console/hw.h"

// Holds the one shared cartridge record and carries each CPU, PPU, clock and audio request to the
// code of the fitted board. cart_reset has to run first: it clears the board registers, settles
// the PRG-RAM and the has_m2 and watches_ppu_bus flags, then lets the board's own reset set its
// windows. After that, register writes move the window offsets through the cart_map helpers, and
// later reads simply index those offsets. Clocks reach a board one at a time through
// cart_m2_clock, or late and in bulk through cart_m2_run within the limit cart_m2_room gives.
Cartridge cart;
// Optional hooks for mapper 20. Each hook is tested for null before it is called, so a record
// without them falls back to the generic handling.
CartDiskBoard cart_disk_board;

// Search order matters only in that the first row with a number wins.
const BoardInfo cart_board_table[] = {
    {20, "FDS RAM Adapter", 0, 1},
    {5, "MMC5", 0, 1},
    {69, "Sunsoft FME-7 / 5B", 0, 1},
    {19, "Namco 163", 0, 0},
    {18, "Jaleco SS88006", 0, 0},
    {64, "Tengen RAMBO-1", 1, 0},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0},
    {33, "Taito TC0190", 0, 0},
    {32, "Irem G-101", 0, 0},
    {65, "Irem H3001", 0, 0},
    {80, "Taito X1-005", 0, 0},
    {207, "Taito X1-005 (CHR mirroring)", 0, 0},
    {82, "Taito X1-017", 0, 0},
    {552, "Taito X1-017 (NES 2.0)", 0, 0},
    {48, "Taito TC0690", 1, 0},
    {210, "Namco 175 / 340", 0, 0},
    {68, "Sunsoft-4", 0, 1},
    {67, "Sunsoft-3", 0, 0},
    {41, "Caltron 6-in-1", 0, 0},
    {185, "CNROM + copy protection", 0, 0},
    {228, "Active Enterprises", 0, 0},
    {157, "Bandai Datach", 1, 0},
    {153, "Bandai BA-JUMP2", 1, 1},
    {16, "Bandai FCG / LZ93D50", 0, 0},
    {159, "Bandai LZ93D50 / X24C01", 0, 0},
    {85, "VRC7", 0, 1},
    {24, "VRC6a", 0, 1},
    {26, "VRC6b", 0, 1},
    {21, "VRC4a/c", 0, 1},
    {22, "VRC2a", 0, 0},
    {23, "VRC2b / VRC4e/f", 0, 1},
    {25, "VRC2c / VRC4b/d", 0, 1},
    {73, "VRC3", 0, 1},
    {31, "NSF cartridge", 0, 0},
    {40, "NTDEC 2722", 0, 0},
    {9, "MMC2", 0, 0},
    {10, "MMC4", 0, 1},
    {232, "Camerica Quattro", 0, 0},
    {184, "Sunsoft-1", 0, 0},
    {180, "UNROM (Crazy Climber)", 0, 0},
    {70, "Bandai 74161/7432", 0, 0},
    {78, "Irem 74HC161 / Jaleco JF-16", 0, 0},
    {89, "Sunsoft-2 (Sunsoft-3 board)", 0, 0},
    {93, "Sunsoft-2 (Sunsoft-3R board)", 0, 0},
    {97, "Irem TAM-S1", 0, 0},
    {72, "Jaleco JF-17", 0, 0},
    {92, "Jaleco JF-19", 0, 0},
    {86, "Jaleco JF-13", 0, 0},
    {101, "Jaleco JF-10 (mapper 101)", 0, 0},
    {77, "Irem LROG017", 0, 0},
    {96, "Bandai Oeka Kids", 1, 0},
    {144, "Color Dreams (Death Race)", 0, 0},
    {146, "Sachen 3015 / SA-016", 0, 0},
    {148, "Sachen SA-008-A / Tengen 800008", 0, 0},
    {152, "Bandai 74161/7432 (one-screen)", 0, 0},
    {140, "Jaleco JF-11/14", 0, 0},
    {113, "HES", 0, 0},
    {94, "UN1ROM", 0, 0},
    {87, "J87", 0, 0},
    {79, "NINA-003/006", 0, 0},
    {76, "Namco 109", 0, 0},
    {206, "DxROM", 0, 0},
    {88, "Namco 118 (CHR A16 = PPU A12)", 0, 0},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0},
    {75, "VRC1", 0, 0},
    {71, "Camerica", 0, 0},
    {34, "BNROM / NINA-001", 0, 0},
    {13, "CPROM", 0, 0},
    {11, "Color Dreams", 0, 0},
    {0, "NROM", 0, 0},
    {1, "MMC1", 1, 1},
    {155, "MMC1A", 1, 1},
    {2, "UxROM", 0, 0},
    {3, "CNROM", 0, 0},
    {4, "MMC3", 1, 1},
    {118, "TxSROM", 1, 1},
    {119, "TQROM", 1, 0},
    {7, "AxROM", 0, 0},
    {66, "GxROM", 0, 0},
};
const size_t cart_board_table_count = sizeof(cart_board_table) / sizeof(cart_board_table[0]);
// Adding or dropping a row stops the build until this count is changed to match.
static_assert(sizeof(cart_board_table) / sizeof(cart_board_table[0]) == 80);

// The pointer leads into the static table and stays valid for the whole run; null means no row has
// that number.
const BoardInfo* cart_board_info(uint32_t mapper) {
  for (size_t i = 0; i < cart_board_table_count; i++)
    if (cart_board_table[i].mapper == mapper) return &cart_board_table[i];
  return nullptr;
}

bool cart_board_supported(uint32_t mapper) { return cart_board_info(mapper) != nullptr; }

namespace {

bool is_mmc1(uint16_t m) { return m == 1 || m == 155; }
bool is_mmc3(uint16_t m) { return m == 4 || m == 118 || m == 119; }
bool is_namco108(uint16_t m) { return m == 76 || m == 88 || m == 95 || m == 154 || m == 206; }
bool is_rambo1(uint16_t m) { return m == 64 || m == 158; }
bool is_namco163(uint16_t m) { return m == 19 || m == 210; }
bool is_taito(uint16_t m) { return m == 33 || m == 48 || m == 80 || m == 82 || m == 207 || m == 552; }
bool is_taito_x1(uint16_t m) { return m == 80 || m == 82 || m == 207 || m == 552; }
bool is_irem(uint16_t m) { return m == 32 || m == 65 || m == 77; }

// cart_reset stores the answer in cart.has_m2. A board listed here also needs a case in
// cart_m2_clock, or its clocks do nothing.
bool needs_m2(uint16_t m, uint8_t submapper) {
  switch (m) {
    case 5: case 16: case 18: case 19: case 24: case 26: case 40: case 48: case 64: case 65:
    case 67: case 69: case 73: case 85: case 153: case 157: case 158: case 159:
      return true;
    // Mapper 21 shares the label but not the exception: it is clocked whatever its submapper.
    case 21: case 23: case 25:
      // VRC2 wiring has no IRQ counter.
      return !((m == 23 || m == 25) && submapper == 3);
    default:
      return false;
  }
}

}  // namespace


// ---------------------------------------------------------------------------
// Bank-window operations.

void cart_map_prg_4k(int window, uint32_t bank) {
  // Stores a byte offset, not a bank number. The low 12 bits stay zero, so readers can OR in the
  // address within the window. The mask wraps large numbers, which needs a power-of-two bank
  // count: with 32 banks of 4 KB, bank 33 becomes 33 & 31 = 1, offset 0x1000.
  cart.prg_off[window & 7] = (bank & cart_prg_mask()) << 12;
}
// Slot 3 with bank 5 fills 4 KB windows 6 and 7 with banks 10 and 11, which is $E000-$FFFF. An
// all-ones bank number picks the last bank, because the unsigned product wraps and the mask keeps
// its low bits.
void cart_map_prg_8k(int slot, uint32_t bank) {
  cart_map_prg_4k(slot * 2, bank * 2);
  cart_map_prg_4k(slot * 2 + 1, bank * 2 + 1);
}
void cart_map_prg_16k(int half, uint32_t bank) {
  for (int i = 0; i < 4; i++) cart_map_prg_4k(half * 4 + i, bank * 4 + i);
}
void cart_map_prg_32k(uint32_t bank) {
  for (int i = 0; i < 8; i++) cart_map_prg_4k(i, bank * 8 + i);
}
void cart_map_chr_1k(int window, uint32_t bank) {
  // The same scheme as for PRG, in 1 KB units: the low 10 bits stay zero for the address within
  // the window.
  cart.chr_off[window & 7] = (bank & cart_chr_mask()) << 10;
}
void cart_map_chr_2k(int slot, uint32_t bank) {
  cart_map_chr_1k(slot * 2, bank * 2);
  cart_map_chr_1k(slot * 2 + 1, bank * 2 + 1);
}
void cart_map_chr_4k(int half, uint32_t bank) {
  for (int i = 0; i < 4; i++) cart_map_chr_1k(half * 4 + i, bank * 4 + i);
}
void cart_map_chr_8k(uint32_t bank) {
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, bank * 8 + i);
}
void cart_map_linear() {
  for (int i = 0; i < 8; i++) {
    cart_map_prg_4k(i, uint32_t(i));
    cart_map_chr_1k(i, uint32_t(i));
  }
}
void cart_map_last_fixed() {
  const uint32_t last = cart_prg_mask();
  for (int i = 0; i < 4; i++) {
    cart_map_prg_4k(i, uint32_t(i));
    // Clearing the low two bits finds the first 4 KB bank of the last 16 KB. With 32 banks, last
    // is 31 and windows 4 to 7 get 28, 29, 30 and 31.
    cart_map_prg_4k(4 + i, (last & ~3u) + uint32_t(i));
  }
  for (int i = 0; i < 8; i++) cart_map_chr_1k(i, uint32_t(i));
}

uint8_t cart_prg_window_read(uint16_t addr) {
  // This path asks neither the board's own read handler nor its snoop, so boards that answer below
  // $8000 by themselves are not heard here. The size test guards the modulo against zero.
  if (addr < 0x8000) {
    if (addr >= 0x6000 && cart.has_prg_ram && cart.wram_readable && cart.prg_ram_size)
      return cart.prg_ram[((addr & 0x1FFFu) + cart.prg_ram_bank) % cart.prg_ram_size];
    return hw.data_bus;
  }
  const uint32_t w = cart.prg_off[(addr >> 12) & 7];
  // The mask strips the flag bit and wraps the offset within 128 KB. RAM is tested before the open
  // flag, so an entry carrying both reads as RAM.
  if (w & PRG_WINDOW_RAM) return cart.prg_ram[(w | (addr & 0xFFFu)) & 0x1FFFFu];
  if (w & PRG_WINDOW_OPEN) return hw.data_bus;
  if (!cart.prg) return hw.data_bus;
  return cart.prg[w | (addr & 0xFFFu)];
}

// ---------------------------------------------------------------------------
// Reset.

void cart_reset() {
  // This has to come before everything that sets a register, such as sb_noise further down and the
  // board resets at the end. It also drops the IRQ level kept in regs.irq_out.
  std::memset(&cart.regs, 0, sizeof cart.regs);
  const CartHeader& h = cart.header;
  // Internal RAM that belongs to a battery region survives a reset: MMC5's
  // ExRAM with a battery or NVRAM, and Namco 163's sound RAM whenever its
  // save region holds it (battery, or submapper 1).
  bool keep_exram = h.battery || h.prg_nvram_size != 0;
  if (cart.mapper == 19 && h.submapper == 1) keep_exram = true;
  if (!keep_exram) std::memset(cart.exram, 0, sizeof cart.exram);

  for (int i = 0; i < 8; i++) {
    cart.chr_writable[i] = cart.chr_is_ram;
    cart.prg_off[i] = 0;
    cart.chr_off[i] = 0;
  }
  cart.chr_ciram_mask = 0;

  const BoardInfo* row = cart_board_info(cart.mapper);
  // A mapper without a row gets no bus watching; its reset still goes on.
  cart.watches_ppu_bus = row ? row->watches_ppu_bus : 0;
  cart.has_m2 = needs_m2(cart.mapper, h.submapper) ? 1 : 0;

  cart.mirroring = h.vertical ? 1 : 0;
  cart.prg_ram_bank = 0;

  bool present;
  // With a PRG size in the header, the RAM size already in the record alone decides, and the
  // table's default is not used.
  if (h.prg_size != 0) {
    present = cart.prg_ram_size != 0;
  } else {
    // A record built without header sizes: the board's default decides, and
    // a size the builder already put in the record (the disk adapter's 32 KB)
    // is kept rather than cut to one 8 KB bank.
    present = row ? row->wram_default != 0 : false;
    // Overrides the table row, which says no RAM for 34. More than 8 KB of CHR means the RAM is
    // there: 8 banks of 1 KB give none, 16 give 8 KB.
    if (cart.mapper == 34) present = cart.chr_banks > 8;
    if (present && cart.prg_ram_size == 0) cart.prg_ram_size = 8192;
    if (!present) cart.prg_ram_size = 0;
  }
  if (cart.prg_ram_size > CART_PRG_RAM_MAX) cart.prg_ram_size = CART_PRG_RAM_MAX;
  // The three flags start out equal. Whenever has_prg_ram is set here the size is nonzero, and the
  // modulo in the CPU read and write paths relies on that.
  cart.has_prg_ram = cart.wram_readable = cart.wram_writable = present ? 1 : 0;

  // Volatile RAM lies at the start of the buffer and saved RAM behind it, so clearing just the
  // volatile size keeps the saved bytes. With no NVRAM size in the header the whole buffer is
  // cleared.
  if (h.prg_nvram_size != 0) {
    const uint32_t vol = h.prg_ram_size < CART_PRG_RAM_MAX ? h.prg_ram_size : CART_PRG_RAM_MAX;
    std::memset(cart.prg_ram, 0, vol);
  } else {
    std::memset(cart.prg_ram, 0, sizeof cart.prg_ram);
  }

  // These boards lose the generic PRG-RAM whatever the header says: their reads and writes go to
  // the FCG code instead. Mapper 153 shares that code but keeps its flags.
  if (cart.mapper == 16 || cart.mapper == 157 || cart.mapper == 159)
    cart.has_prg_ram = cart.wram_readable = cart.wram_writable = 0;

  // Serial EEPROMs go idle; their contents stay.
  for (Eeprom* e : {&cart.eeprom, &cart.eeprom2}) {
    // Clears from scl to the end of the struct, so the position of a member decides whether it
    // survives: anything declared before scl is kept, anything after it is lost on reset.
    std::memset(reinterpret_cast<uint8_t*>(e) + offsetof(Eeprom, scl), 0,
                sizeof(Eeprom) - offsetof(Eeprom, scl));
    // Both serial lines idle high.
    e->scl = 1;
    e->sda = 1;
  }
  std::memset(&cart.barcode, 0, sizeof cart.barcode);
  cart.regs.fme7.sb_noise = 1;
  cart_vrc7_cart_reset();  // a failure is reported through cart_vrc7_core_failed
  cart.is_fds = cart.mapper == 20;

  const uint16_t m = cart.mapper;
  // The first match takes the reset, so a mapper number must belong to one family only. A number
  // no family claims gets the plain linear map.
  if (cart_is_discrete(m))
    cart_discrete_reset();
  else if (is_mmc1(m))
    cart_mmc1_reset();
  else if (m == 9 || m == 10)
    cart_mmc2_reset();
  else if (is_mmc3(m))
    cart_mmc3_reset();
  else if (is_namco108(m))
    cart_namco108_reset();
  else if (is_rambo1(m))
    cart_rambo1_reset();
  else if (cart_is_vrc24(m))
    cart_vrc24_reset();
  else if (m == 75)
    cart_vrc1_reset();
  else if (m == 73)
    cart_vrc3_reset();
  else if (m == 24 || m == 26)
    cart_vrc6_reset();
  else if (m == 85)
    cart_vrc7_reset();
  else if (is_namco163(m))
    cart_n163_reset();
  else if (m == 69)
    cart_fme7_reset();
  else if (m == 67)
    cart_sunsoft3_reset();
  else if (m == 68)
    cart_sunsoft4_reset();
  else if (cart_is_bandai_fcg(m))
    cart_fcg_reset();
  else if (m == 96)
    cart_oeka_reset();
  else if (m == 5)
    cart_mmc5_reset();
  else if (is_taito(m))
    cart_taito_reset();
  else if (is_irem(m))
    cart_irem_reset();
  else if (m == 18)
    cart_jaleco_ss88006_reset();
  else if (m == 228)
    cart_ae228_reset();
  else
    cart_map_linear();
  // Runs last, so the windows and flags the disk adapter sets are not overwritten by the steps
  // above.
  if (m == 20 && cart_disk_board.reset) cart_disk_board.reset();
}

// ---------------------------------------------------------------------------
// CPU side.

bool cart_cpu_read(uint16_t addr, uint8_t* value) {
  // True means something drove the value; false leaves it to the caller. Cases that return
  // directly own the whole range and must serve their PRG-RAM themselves, while those that break
  // fall through to the generic RAM below. Mapper 210 has no case, so its reads use the generic
  // RAM although its writes go to the Namco 163 code.
  switch (cart.mapper) {
    case 19:
      if (cart_n163_read(addr, value)) return true;
      break;
    case 69:
      return cart_fme7_read(addr, value);
    case 16: case 153: case 157: case 159:
      return cart_fcg_read(addr, value);
    case 20:
      if (cart_disk_board.read) return cart_disk_board.read(addr, value);
      break;
    case 5:
      return cart_mmc5_read(addr, value);
    case 80: case 82: case 207: case 552:
      return cart_taito_x1_read(addr, value);
    case 40:
      if (addr >= 0x6000) {
        // Picks the fixed 8 KB for $6000-$7FFF, counted in 4 KB banks. For a 64 KB ROM, (16 - 1) &
        // 12 = 12, so reads start at offset 0xC000.
        const uint32_t unit = (cart.prg_banks - 1) & 12u;
        *value = cart.prg[(unit << 12) + (addr & 0x1FFFu)];
        return true;
      }
      break;
    case 21: case 22: case 23: case 25: {
      const int driven = cart_vrc24_low_read(addr, value);
      if (driven >= 0) return driven != 0;
      break;
    }
    default:
      break;
  }
  // There is no upper bound, so callers must pass addresses below $8000. prg_ram_bank is added as
  // a byte offset: $6123 with 0x2000 in it reads offset 0x2123 of a 32 KB RAM, and wraps to 0x0123
  // in an 8 KB one.
  if (addr >= 0x6000 && cart.has_prg_ram && cart.wram_readable) {
    *value = cart.prg_ram[((addr & 0x1FFFu) + cart.prg_ram_bank) % cart.prg_ram_size];
    return true;
  }
  return false;
}

void cart_cpu_read_snoop(uint16_t addr, uint8_t value) {
  if (cart.mapper == 20 && cart_disk_board.snoop) cart_disk_board.snoop(addr, value);
  if (cart.mapper == 5) cart_mmc5_snoop(addr, value);
}

bool cart_has_read_snoop() {
  // Without a snoop_reach hook the reach is unknown, so the answer is yes and reads go on being
  // reported.
  if (cart.mapper == 20) return !cart_disk_board.snoop_reach || cart_disk_board.snoop_reach() != 0;
  return cart.mapper == 5;
}

void cart_cpu_write(uint16_t addr, uint8_t value) {
  const uint16_t m = cart.mapper;
  // The boards down to the $8000 test take every write themselves, PRG-RAM included, so the
  // generic RAM rule does not apply to them. Mapper 40 drops whatever lands below $8000.
  if (m == 40) {
    if (addr >= 0x8000) cart_discrete_write(addr, value);
    return;
  }
  if (is_namco163(m)) {
    cart_n163_write(addr, value);
    return;
  }
  if (cart_is_bandai_fcg(m)) {
    cart_fcg_write(addr, value);
    return;
  }
  if (m == 20 && cart_disk_board.write) {
    cart_disk_board.write(addr, value);
    return;
  }
  if (m == 5) {
    cart_mmc5_write(addr, value);
    return;
  }
  if (is_taito_x1(m)) {
    cart_taito_x1_write(addr, value);
    return;
  }
  if (addr < 0x8000) {
    // The board's low registers come before PRG-RAM. When a hook consumes the write, it must not
    // land in RAM as well.
    if (cart_is_discrete(m) && cart_discrete_low_write(addr, value)) return;
    if (cart_is_vrc24(m) && cart_vrc24_low_write(addr, value)) return;
    if (addr < 0x6000) return;
    if (cart.has_prg_ram && cart.wram_writable)
      cart.prg_ram[((addr & 0x1FFFu) + cart.prg_ram_bank) % cart.prg_ram_size] = value;
    return;
  }
  // Should follow the same families as the chain in cart_reset. A mapper matched by no branch
  // ignores writes to $8000 and above.
  if (cart_is_discrete(m))
    cart_discrete_write(addr, value);
  else if (is_mmc1(m))
    cart_mmc1_write(addr, value);
  else if (m == 9 || m == 10)
    cart_mmc2_write(addr, value);
  else if (is_mmc3(m))
    cart_mmc3_write(addr, value);
  else if (is_namco108(m))
    cart_namco108_write(addr, value);
  else if (is_rambo1(m))
    cart_rambo1_write(addr, value);
  else if (cart_is_vrc24(m))
    cart_vrc24_write(addr, value);
  else if (m == 75)
    cart_vrc1_write(addr, value);
  else if (m == 73)
    cart_vrc3_write(addr, value);
  else if (m == 24 || m == 26)
    cart_vrc6_write(addr, value);
  else if (m == 85)
    cart_vrc7_write(addr, value);
  else if (m == 69)
    cart_fme7_write(addr, value);
  else if (m == 67)
    cart_sunsoft3_write(addr, value);
  else if (m == 68)
    cart_sunsoft4_write(addr, value);
  else if (m == 96)
    cart_oeka_write(addr, value);
  else if (m == 33 || m == 48)
    cart_taito_tc0190_write(addr, value);
  else if (is_irem(m))
    cart_irem_write(addr, value);
  else if (m == 18)
    cart_jaleco_ss88006_write(addr, value);
  else if (m == 228)
    cart_ae228_write(addr, value);
}

void cart_m2_clock() {
  // One CPU cycle for the board. Any change to what a case does must be matched in cart_m2_run,
  // which has to leave the same state after as many clocks.
  switch (cart.mapper) {
    case 5: cart_mmc5_clock(); break;
    case 18: cart_jaleco_ss88006_m2(); break;
    case 48: cart_taito_tc0690_m2(); break;
    case 65: cart_irem_h3001_m2(); break;
    case 40: cart_board40_m2(); break;
    case 64: case 158: cart_rambo1_m2(); break;
    case 73: cart_vrc3_m2(); break;
    case 21: case 23: case 25: cart_vrc_irq_m2(); break;
    case 24: case 26: cart_vrc6_sound_m2(); cart_vrc_irq_m2(); break;
    case 85: cart_vrc7_m2(); cart_vrc_irq_m2(); break;
    case 19: cart_n163_clock(); break;
    case 67: cart_sunsoft3_m2(); break;
    case 69: cart_fme7_m2(); break;
    case 16: case 153: case 157: case 159: cart_fcg_m2(); break;
    default: break;
  }
}

// Says whether clocks may be held back and run later. Mappers 48, 64, 153, 157 and 158 are clocked
// but not listed, so they need each clock as it comes. The has_m2 test also excludes the VRC2
// wirings of 23 and 25.
bool cart_m2_can_owe() {
  if (!cart.has_m2) return false;
  switch (cart.mapper) {
    case 5: case 16: case 18: case 19: case 21: case 23: case 25: case 24: case 26: case 40: case 65: case 67:
    case 69: case 73: case 85: case 159:
      return true;
    default:
      return false;
  }
}

bool cart_m2_sound_can_owe() { return cart.mapper != 5; }
// MMC5 is the exception in both answers: when its output is asked for while clocks are owed, its
// sound unit can run its share at once, and the later catch-up deducts what was already run.
bool cart_m2_sound_runs_owed() { return cart.mapper == 5; }

// For boards other than MMC5 the count is 0, a promise of nothing: the caller cannot reuse the
// value for later clocks.
double cart_expansion_audio_steady(uint32_t* clocks) {
  if (cart.mapper == 5) return cart_mmc5_audio_steady(clocks);
  *clocks = 0;
  return cart_expansion_audio();
}

double cart_expansion_audio_still(uint32_t* clocks) {
  if (cart.mapper == 5) return cart_mmc5_audio_still(clocks);
  *clocks = 0;
  return cart_expansion_audio();
}

void cart_m2_run(uint32_t count, uint64_t first) {
  // On the VRC6 and VRC7 boards the whole sound run goes before the whole IRQ run, where
  // cart_m2_clock alternates them. That gives the same result only as long as neither part depends
  // on the other's state. Boards that record cycle times also need `first`; the rest need just the
  // count.
  switch (cart.mapper) {
    case 21: case 23: case 25: cart_vrc_irq_m2_run(count, first); break;
    case 24: case 26: cart_vrc6_sound_m2_run(count); cart_vrc_irq_m2_run(count, first); break;
    case 85: cart_vrc7_m2_run(count); cart_vrc_irq_m2_run(count, first); break;
    case 19: cart_n163_clock_run(count); break;
    case 5: cart_mmc5_clock_run(count, first); break;
    case 69: cart_fme7_m2_run(count); break;
    case 16: case 159: cart_fcg_m2_run(count, first); break;
    case 18: cart_jaleco_ss88006_m2_run(count); break;
    case 40: cart_board40_m2_run(count, first); break;
    case 65: cart_irem_h3001_m2_run(count); break;
    case 67: cart_sunsoft3_m2_run(count); break;
    case 73: cart_vrc3_m2_run(count, first); break;
    default: break;
  }
}

uint32_t cart_m2_room() {
  // Zero means nothing may be owed. The test must come first, since otherwise an unlisted board
  // would reach the default and get the VRC counter's answer.
  if (!cart_m2_can_owe()) return 0;
  switch (cart.mapper) {
    case 19: return cart_n163_m2_room();
    case 5: return cart_mmc5_m2_room();
    case 69: return cart_fme7_m2_room();
    case 16: case 159: return cart_fcg_m2_room();
    case 18: return cart_jaleco_ss88006_m2_room();
    case 40: return cart_board40_m2_room();
    case 65: return cart_irem_h3001_m2_room();
    case 67: return cart_sunsoft3_m2_room();
    case 73: return cart_vrc3_m2_room();
    // Serves mappers 21, 23, 25, 24, 26 and 85. A board newly added to cart_m2_can_owe needs its
    // own case here and in cart_m2_run; without them it would get the VRC limit here and lose its
    // owed clocks there.
    default: return cart_vrc_irq_m2_room();
  }
}

void cart_fds_m2_clock() {
  // Mapper 20 is not in needs_m2, so has_m2 stays 0 for it and its clock comes through this
  // separate entry.
  if (cart_disk_board.clock) cart_disk_board.clock();
}

// A level, not an event: it stays up until the board's state drops it. Mapper 20 and MMC5 work it
// out on request, the rest keep it in regs.irq_out.
bool cart_irq_line() {
  if (cart.mapper == 20 && cart_disk_board.irq_line) return cart_disk_board.irq_line();
  if (cart.mapper == 5) return cart_mmc5_irq();
  return cart.regs.irq_out != 0;
}

// ---------------------------------------------------------------------------
// PPU side.

uint8_t cart_ppu_pattern_read(uint16_t addr) {
  const uint16_t m = cart.mapper;
  // These two boards can answer in place of CHR. When the gate returns false, the ordinary lookup
  // goes on.
  if (m == 185 || m == 93) {
    uint8_t gated;
    if (cart_discrete_pattern_gate(addr, &gated)) return gated;
  }
  if (m == 5) return cart_mmc5_pattern_read(addr);
  // The OR works as an addition because window offsets have their low 10 bits clear. Address $1423
  // lies in window 5; with bank 9 there, the offset is 0x2400 | 0x23 = 0x2423.
  uint32_t off = cart.chr_off[(addr >> 10) & 7] | (addr & 0x3FFu);
  if (cart.chr_is_ram && cart.chr_size) off %= cart.chr_size;
  const uint8_t v = cart.chr ? cart.chr[off] : 0;  // no cartridge yet: nothing drives
  // Armed after the byte is fetched, so the fetch that trips the latch still reads from the old
  // bank. The switch waits for the read strobe to go low in cart_ppu_read_strobe, and no second
  // one is armed while it is pending.
  if ((m == 9 || m == 10) && !cart.regs.pattern_pending) cart_mmc2_arm(addr);
  return v;
}

uint16_t cart_nametable_page(uint16_t addr) {
  // The result is a page offset, 0 or 0x400, in the generic cases below. The boards listed here
  // choose the page by their own rules, and cart.mirroring is not consulted for them in this
  // function.
  switch (cart.mapper) {
    case 95: return cart_namco95_page(addr);
    case 118: return cart_mmc3_txsrom_page(addr);
    case 158: return cart_rambo1_page(addr);
    case 24: case 26: return cart_vrc6_nametable_page(addr);
    case 19: return cart_n163_nametable_page(addr);
    case 207: return cart_taito207_page(addr);
    default: break;
  }
  switch (cart.mirroring) {
    // Address bit 11 picks the page, so $2000 and $2400 share one and $2800 and $2C00 the other.
    // The next case uses bit 10, which pairs $2000 with $2800.
    case 0: return (addr & 0x800) ? 0x400 : 0;
    case 1: return (addr & 0x400) ? 0x400 : 0;
    case 2: return 0;
    default: return 0x400;
  }
}

bool cart_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value) {
  // True means the board supplied the byte itself; false leaves the read to ordinary nametable
  // memory.
  switch (cart.mapper) {
    case 5: return cart_mmc5_nametable_read(addr, strobe, value);
    case 24: case 26: return cart_vrc6_nametable_read(addr, strobe, value);
    // these boards' nametable reads have no side effects
    case 19: return cart_n163_nametable_read(addr, value);
    case 68: return cart_sunsoft4_nametable_read(addr, value);
    default: return false;
  }
}

bool cart_nametable_write(uint16_t addr, uint8_t value) {
  // True means the board dealt with the write, so the caller should not store it in ordinary
  // nametable memory too.
  switch (cart.mapper) {
    case 5: return cart_mmc5_nametable_write(addr, value);
    case 24: case 26: return cart_vrc6_nametable_write(addr, value);
    case 19: return cart_n163_nametable_write(addr);
    case 68: return cart_sunsoft4_nametable_write(addr);
    default: return false;
  }
}

void cart_ppu_bus_watch(uint16_t addr) {
  // These are the mappers whose table row has watches_ppu_bus set. A new watching board needs both
  // the row flag and a case here.
  switch (cart.mapper) {
    case 1: case 155: cart_mmc1_bus_watch(addr); break;
    case 4: case 118: case 119: cart_mmc3_bus_watch(addr); break;
    case 64: case 158: cart_rambo1_bus_watch(addr); break;
    case 153: case 157: cart_fcg_bus_watch(addr); break;
    case 96: cart_oeka_bus_watch(addr); break;
    case 48: cart_taito_tc0690_bus_watch(addr); break;
    default: break;
  }
}

// Tells whether a read strobe that just stays low has nothing left to do to the board. Most boards
// ignore the strobe, hence the default; MMC5 depends on whether it has already taken the low level
// in.
bool cart_ppu_quiet_unheard() {
  switch (cart.mapper) {
    case 5: return cart_mmc5_strobe_low_seen();
    case 9: case 10: return false;  // the strobe held low releases the latch's pending switch
    default: return true;
  }
}

void cart_ppu_read_strobe(uint8_t level) {
  // MMC5 hears both levels, while MMC2 and MMC4 act on the low one only, so this call has to stand
  // before the early return.
  if (cart.mapper == 5) cart_mmc5_strobe(level);
  if (level) return;
  if (cart.mapper == 9 || cart.mapper == 10) cart_mmc2_strobe_release();
}

void cart_ppu_data_read() {
  // Stops at 255 so that a long run of reads cannot wrap the count to 0 and look like a fresh
  // reset, which is what clears it.
  if (cart.mapper == 185 && cart.regs.ppu_read_count < 255) cart.regs.ppu_read_count++;
}

double cart_expansion_audio() {
  // Without an audio hook, mapper 20 falls through to silence, in step with
  // cart_has_expansion_audio answering false.
  if (cart.mapper == 20 && cart_disk_board.audio) return cart_disk_board.audio();
  if (cart.mapper == 5) return cart_mmc5_audio();
  switch (cart.mapper) {
    case 85: return cart_vrc7_audio();
    case 24: case 26: return cart_vrc6_audio();
    case 19: return cart_n163_audio();
    case 69: return cart_5b_sample();
    default: return 0.0;
  }
}

bool cart_has_expansion_audio() {
  if (cart.mapper == 20) return cart_disk_board.audio != nullptr;
  switch (cart.mapper) {
    case 5: case 19: case 24: case 26: case 69: case 85: return true;
    default: return false;
  }
}

bool cart_has_famicom_audio() {
  // Narrower than cart_has_expansion_audio: mappers 5 and 69 are left out, and mapper 20 counts
  // even without an audio hook.
  switch (cart.mapper) {
    case 19: case 20: case 24: case 26: case 85: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Native-code questions.

bool cart_is_prg_rom(uint16_t addr) {
  if (addr < 0x8000) return false;
  // Holds only for the current mapping: a bank switch can put RAM or open bus in the same window,
  // so the answer must not be kept across one.
  return (cart.prg_off[(addr >> 12) & 7] & (PRG_WINDOW_RAM | PRG_WINDOW_OPEN)) == 0;
}

bool cart_native_banking_ok() {
  // 64 banks of 4 KB are 256 KB. Up to that size the checks below do not apply.
  if (cart.prg_banks <= 64) return true;
  const CartRegs& r = cart.regs;
  // In 4 KB CHR mode, bit 4 of the CHR register in use selects the 256 KB half of PRG, so if the
  // two registers differ the PRG bank follows PPU A12. For example, chr0 = 0x10 and chr1 = 0x00
  // differ in that bit and the answer is false; 0x10 and 0x13 agree.
  if ((cart.mapper == 1 || cart.mapper == 155) && (r.ctrl & 0x10) && ((r.chr0 ^ r.chr1) & 0x10))
    return false;
  if (cart.mapper == 153) {
    // The same concern for 153: bit 0 of registers 0 to 3 has to agree. Values 1, 3, 5 and 1 pass,
    // while 1, 3, 4 and 1 fail at the third.
    const uint8_t b = r.reg[0] & 1;
    for (int i = 1; i < 4; i++)
      if ((r.reg[i] & 1) != b) return false;
  }
  return true;
}
