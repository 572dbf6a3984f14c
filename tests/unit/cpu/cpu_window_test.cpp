// The interpreter reads an instruction's operand bytes straight from the
// 4 KB program-ROM window (or the 2 KB of CPU RAM) its opcode was fetched
// from. An operand that lies past the window's last byte must be read the
// full way: under UxROM the byte after $BFFF is the fixed bank's $C000, not
// the next byte of the switched bank, and the byte after $07FF is RAM's
// mirror $0800, which is $0000. Both run inside whole frames, where the
// interpreter takes its quick path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/cart.h"
#include "console/hw.h"
#include "console/machine.h"
#include "exec/run.h"
#include "tests/support/cart_rom_builder.h"

namespace {

constexpr uint32_t kPrgKb = 64;  // four 16 KB banks; the last is fixed at $C000

// Writes bytes at a CPU address as seen with bank 0 switched in at $8000.
void put(std::vector<uint8_t>* rom, uint16_t cpu_addr, std::initializer_list<uint8_t> bytes) {
  const uint32_t prg_offset = cpu_addr >= 0xC000 ? (kPrgKb - 16) * 1024 + (cpu_addr - 0xC000u) : cpu_addr - 0x8000u;
  uint32_t at = 16 + prg_offset;
  for (uint8_t b : bytes) (*rom)[at++] = b;
}

TEST(CpuWindow, OperandPastTheWindowIsReadWhereItLies) {
  CartRomSpec spec;
  spec.mapper = 2;
  spec.prg_kb = kPrgKb;
  std::vector<uint8_t> rom = cart_build_rom(spec);

  // $C100: lay out in RAM an instruction whose opcode is RAM's last byte.
  //   $07FF LDA #            operand at $0800 = $0000 (holds $77)
  //   $0001 STA $11          (reached as $0801)
  //   $0003 JMP $C200        (reached as $0803)
  put(&rom, 0xC100,
      {0xA9, 0x77, 0x85, 0x00, 0xA9, 0xA9, 0x8D, 0xFF, 0x07,  // $0000 = $77, $07FF = LDA #
       0xA9, 0x85, 0x85, 0x01, 0xA9, 0x11, 0x85, 0x02,        // STA $11
       0xA9, 0x4C, 0x85, 0x03, 0xA9, 0x00, 0x85, 0x04, 0xA9, 0xC2, 0x85, 0x05,  // JMP $C200
       0x4C, 0xFF, 0x07});                                    // JMP $07FF
  // $C200: bank 0 at $8000, then an instruction whose opcode is the switched
  // window's last byte ($BFFF) and whose operand is the fixed bank's first.
  put(&rom, 0xC200, {0xA9, 0x00, 0x8D, 0x00, 0x80, 0x4C, 0xFF, 0xBF});
  put(&rom, 0xBFFF, {0xA9});                                    // LDA #
  put(&rom, 0xC000, {0x5A, 0x85, 0x10, 0x4C, 0x03, 0xC0});      // $5A; STA $10; JMP $C003
  put(&rom, 0xFFFC, {0x00, 0xC1});
  // The byte the switched bank would give after $BFFF must differ.
  ASSERT_NE(rom[16 + 0x4000], 0x5A);

  const CartLoadedForTest loaded(rom);
  ASSERT_TRUE(loaded.ok);
  cpu_power_on_machine(0);
  run_power_on();
  for (int frame = 0; frame < 3; ++frame) run_frame();

  struct Want {
    const char* name;
    uint16_t addr;
    uint8_t value;
  };
  const Want wants[] = {
      {"operand after RAM's last byte comes from $0800 = $0000", 0x11, 0x77},
      {"operand after $BFFF comes from the fixed bank at $C000", 0x10, 0x5A},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(hw.ram[w.addr], w.value);
  }
}

}  // namespace
