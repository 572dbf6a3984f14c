#include "tests/support/lockstep_program.h"

#include <cstring>

#include "console/apu.h"
#include "console/cart.h"
#include "console/machine.h"
#include "exec/run.h"
#include "runner/lockstep.h"
#include "tests/support/cart_rom_builder.h"

namespace {

// The boards a program runs on: NROM, MMC1 below and above 256 KB, a
// CHR-RAM board, the MMC3 and two of its family, the MMC5, a board that
// watches the PPU's pattern fetches, and boards whose IRQ counter runs on M2
// and whose clocks the bus may leave owed (the FME-7 with its 5B, the VRC4,
// the VRC6, the Namco 163 and the VRC7, the last four with their sound as
// well). The last five share one pick of the first byte.
struct Board {
  const char* name;
  uint16_t mapper;
  uint32_t prg_kb;
  uint32_t chr_kb;  // 0: 8 KB of CHR-RAM
};

enum BoardKind {
  kNrom, kMmc1, kMmc1Big, kUxrom, kMmc3, kTqrom, kTxsrom, kMmc5, kMmc2, kFme7, kVrc4, kVrc6, kN163, kVrc7, kBoardCount
};
constexpr int kBoardPicks = kFme7 + 1;  // the first byte's pick; kFme7 then splits five ways

const Board kBoards[kBoardCount] = {
    {"NROM", 0, 32, 8},         {"MMC1 128 KB", 1, 128, 128}, {"MMC1 512 KB", 1, 512, 0},
    {"UxROM CHR-RAM", 2, 128, 0}, {"MMC3", 4, 256, 256},      {"TQROM", 119, 128, 64},
    {"TxSROM", 118, 128, 128},  {"MMC5", 5, 256, 256},        {"MMC2", 9, 128, 128},
    {"FME-7", 69, 256, 256},    {"VRC4", 21, 256, 256},       {"VRC6", 24, 256, 256},
    {"Namco 163", 19, 256, 256}, {"VRC7", 85, 256, 256},
};

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

uint32_t xorshift(uint32_t* s) {
  *s ^= *s << 13;
  *s ^= *s >> 17;
  *s ^= *s << 5;
  return *s;
}

// Code for the 8 KB image at $E000.
struct Code {
  std::vector<uint8_t> bytes;
  size_t limit;
  uint16_t pc() const { return uint16_t(0xE000 + bytes.size()); }
  bool room(size_t n) const { return bytes.size() + n <= limit; }
  void op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
  void abs(uint8_t opcode, uint16_t a) { op({opcode, uint8_t(a & 0xFF), uint8_t(a >> 8)}); }
  void lda(uint8_t v) { op({0xA9, v}); }
  void sta(uint16_t a) { abs(0x8D, a); }
  // A backward branch to `target` (always within reach here).
  void bne(uint16_t target) { op({0xD0, uint8_t(int(target) - int(pc() + 2))}); }
};

enum class Where { kReset, kMain, kNmi, kIrq };

// The board's own registers: a write chosen by two bytes.
void emit_board(Code* c, BoardKind b, uint8_t p, uint8_t v) {
  switch (b) {
    case kMmc1:
    case kMmc1Big: {
      // Five serial writes of one register; now and then a reset write.
      const uint16_t reg = uint16_t(0x8000 + (p & 3) * 0x2000);
      if ((p & 0x1C) == 0x1C) {
        c->lda(0x80);
        c->sta(reg);
        break;
      }
      c->lda(v);
      for (int i = 0; i < 5; i++) {
        c->sta(reg);
        if (i < 4) c->op({0x4A});  // LSR A
      }
      break;
    }
    case kUxrom:
      c->lda(v);
      c->sta(0x8000);
      break;
    case kMmc3:
    case kTqrom:
    case kTxsrom: {
      static const uint16_t regs[] = {0x8000, 0x8001, 0xA000, 0xA001, 0xC000, 0xC001, 0xE000, 0xE001};
      if (p & 8) {  // bank select then bank data, as programs do
        c->lda(uint8_t(p & 0xC7));
        c->sta(0x8000);
        c->lda(v);
        c->sta(0x8001);
      } else {
        c->lda(v);
        c->sta(regs[p & 7]);
      }
      break;
    }
    case kMmc5: {
      static const uint16_t regs[] = {0x5100, 0x5101, 0x5104, 0x5105, 0x5106, 0x5107, 0x5113, 0x5114,
                                      0x5115, 0x5116, 0x5120, 0x5121, 0x5122, 0x5123, 0x5127, 0x5128,
                                      0x512B, 0x5130, 0x5200, 0x5201, 0x5202, 0x5203, 0x5204, 0x5205,
                                      0x5000, 0x5002, 0x5003, 0x5010, 0x5011, 0x5015, 0x5C00, 0x5C40};
      if ((p & 0xE0) == 0xE0) {
        // ExRAM filled through its RAM mode (the first 64 bytes of each
        // quarter: tiles of the split's top rows and the nametable's, bank
        // and palette bytes of ExRAM attributes), then back to a nametable
        // or to ExRAM attributes.
        c->lda(0x02);
        c->sta(0x5104);
        c->op({0xA2, 0x00});  // LDX #0
        const uint16_t fill = c->pc();
        c->op({0x8A, 0x49, v});  // TXA / EOR #v
        for (uint16_t quarter = 0x5C00; quarter < 0x6000; quarter = uint16_t(quarter + 0x100)) {
          c->abs(0x9D, quarter);      // STA quarter,X
          c->op({0x69, uint8_t(p)});  // ADC #p
        }
        c->op({0xE8, 0xE0, 0x40});  // INX / CPX #64
        c->bne(fill);
        c->lda(uint8_t(v & 1));
        c->sta(0x5104);
        break;
      }
      c->lda(v);
      c->sta(regs[p & 31]);
      break;
    }
    case kMmc2: {
      static const uint16_t regs[] = {0xA000, 0xB000, 0xC000, 0xD000, 0xE000, 0xF000};
      c->lda(v);
      c->sta(regs[p % 6]);
      break;
    }
    case kVrc4: {
      // Banking, the IRQ latch nibbles, control and acknowledge.
      static const uint16_t regs[] = {0x8000, 0x9000, 0xA000, 0xB000, 0xB002, 0xC000, 0xD004, 0xE006,
                                      0xF000, 0xF002, 0xF004, 0xF006, 0x9002, 0xF004, 0xF000, 0xF004};
      c->lda(v);
      c->sta(regs[p & 15]);
      break;
    }
    case kVrc6: {
      static const uint16_t regs[] = {0x8000, 0x9000, 0x9001, 0x9002, 0x9003, 0xA000, 0xA001, 0xA002, 0xB000,
                                      0xB001, 0xB002, 0xB003, 0xC000, 0xD000, 0xE003, 0xF000, 0xF001, 0xF002};
      c->lda(v);
      c->sta(regs[p % 18]);
      break;
    }
    case kN163: {
      // Sound RAM through its port, the IRQ counter, banking and the sound switch.
      static const uint16_t regs[] = {0x4800, 0xF800, 0x5000, 0x5800, 0x8000, 0xC000, 0xE000, 0xE800, 0x4800};
      c->lda(v);
      c->sta(regs[p % 9]);
      break;
    }
    case kVrc7:
      if (p & 0x10) {  // an FM register: the address, then the data
        c->lda(uint8_t(p & 0x3F));
        c->sta(0x9010);
        c->lda(v);
        c->sta(0x9030);
      } else {
        // Banking, the control (mirroring, the sound's mute), the IRQ latch,
        // control and acknowledge.
        static const uint16_t regs[] = {0x8000, 0x8010, 0x9000, 0xA000, 0xB010, 0xE000, 0xE008, 0xF000,
                                        0xF008, 0xE008, 0xF000, 0xD010, 0xC000, 0xF000, 0xE008, 0xF008};
        c->lda(v);
        c->sta(regs[p & 15]);
      }
      break;
    case kFme7:
      if (p & 0x10) {  // the sound chip
        c->lda(uint8_t(p & 15));
        c->sta(0xC000);
        c->lda(v);
        c->sta(0xE000);
      } else {
        c->lda(uint8_t(p & 15));
        c->sta(0x8000);
        c->lda(v);
        c->sta(0xA000);
      }
      break;
    default:
      // No registers: a write to program ROM all the same.
      c->lda(v);
      c->sta(0x8000);
      break;
  }
}

// A wait of whole lines and then of single cycles, then an access chosen by
// p and n. From the NMI handler the wait ends between the last lines of the
// vertical blank and the first visible lines, so that an OAM DMA runs into
// the blank's end and accesses land on every dot of the pre-render line:
// each one ends a catch-up there, and a sweep ends several a few dots apart.
// With `poll`, the wait is instead a loop on $2002 until its sprite
// overflow (or sprite-0 hit) flag is clear, which the pre-render line's dot 1
// does, then a short one: the access lands in the first dots of that line.
void emit_late(Code* c, uint8_t n, uint8_t p, uint8_t q, bool handler, bool poll = false) {
  if (poll) {
    c->op({0xA2, 0x00});  // LDX #0: at most 256 turns
    const uint16_t loop = c->pc();
    c->abs(0xAD, 0x2002);
    c->op({0x29, uint8_t((p & 1) ? 0x40 : 0x20)});  // AND #flag
    c->op({0xF0, 0x03});                             // BEQ out
    c->op({0xCA});
    c->bne(loop);
  } else {
    const uint8_t lines = uint8_t(handler ? 16 + (p & 7) : (p & 31) + 1);
    c->op({0xA0, lines});  // LDY #lines
    const uint16_t outer = c->pc();
    c->op({0xA2, 22});
    const uint16_t inner = c->pc();
    c->op({0xCA});
    c->bne(inner);
    c->op({0x88});
    c->bne(outer);
  }
  c->op({0xA2, uint8_t(poll ? (q & 1) + 1 : (q & 31) | 1)});  // 5 cycles a turn
  const uint16_t fine = c->pc();
  c->op({0xCA});
  c->bne(fine);
  // 0, 2, 3, 4, 5, 6, 7 or 8 more cycles: every residue of the turn.
  static const uint8_t nops[8] = {0, 1, 0, 2, 1, 3, 2, 4}, bits[8] = {0, 0, 1, 0, 1, 0, 1, 0};
  const int e = q >> 5;
  for (int i = 0; i < nops[e]; i++) c->op({0xEA});
  if (bits[e]) c->op({0x24, 0x00});  // BIT $00
  // After a poll, mostly a sweep over the first few dozen dots.
  switch (poll && (p & 0x40) ? 2 : (p >> 3) & 7) {
    case 0:
    case 1: {  // OAM DMA from RAM or program ROM
      static const uint8_t pages[4] = {0x02, 0x03, 0xE0, 0x00};
      c->lda(pages[n & 3]);
      c->sta(0x4014);
      break;
    }
    case 2:
    case 3: {
      // A sweep of register reads a few cycles apart, the runs between
      // them of every length. Mostly reads that change nothing (a $2002
      // read holds the PPU to the per-dot path for a while): LDA $20FF,X
      // reads $2000 on two cycles in a row, the others once in four, NOP
      // shifts the phase.
      c->op({0xA2, 0x01});  // LDX #1
      uint32_t pick = 0x9E3779B9u ^ n ^ uint32_t(q) << 8;
      for (int i = 0; i < 8 + (n & 15); i++) {
        switch (xorshift(&pick) % 8) {
          case 0:
          case 1: c->abs(0xBD, 0x20FF); break;  // LDA abs,X across a page
          case 2: c->abs(0xAD, 0x2004); break;
          case 3: c->abs(0x2C, 0x2001); break;  // BIT
          case 4: c->abs(0xAD, 0x2003); break;
          case 5: c->op({0xEA}); break;
          case 6: c->abs(0xAD, 0x2002); break;
          default: c->abs(0xAD, (n & 0x80) ? 0x2007 : 0x2005); break;
        }
      }
      break;
    }
    case 4:
      if (n & 0x40) {  // PPUCTRL's nametable and sprite bits, NMI kept on
        c->lda(uint8_t(0x80 | (n & 0x3B)));
        c->sta(0x2000);
      } else {  // a read: $2002, $2004, $2007 or $2001's open bus
        static const uint16_t regs[4] = {0x2002, 0x2004, 0x2007, 0x2001};
        c->abs(0xAD, regs[n & 3]);
      }
      break;
    case 5:  // rendering switched
      c->lda(n);
      c->sta(0x2001);
      break;
    case 6:  // the scroll, or PPUADDR's second write
      c->lda(n);
      c->sta((p & 0x40) ? 0x2005 : 0x2006);
      break;
    default:  // OAMADDR, or a write to OAMDATA
      c->lda(n);
      c->sta((p & 0x40) ? 0x2003 : 0x2004);
      break;
  }
}

// One action from the input. Handlers keep their delays short so that a
// frame still holds several main-loop passes.
void emit_action(Code* c, Input* in, BoardKind b, Where w) {
  const uint8_t kind = in->next();
  const uint8_t p = in->next();
  const uint8_t q = in->next();
  const bool handler = w == Where::kNmi || w == Where::kIrq;
  switch (kind % 23) {
    case 0:  // a delay of up to 1280 cycles
    case 1: {
      c->op({0xA2, uint8_t(handler ? (p & 15) | 1 : p)});  // LDX #p
      const uint16_t loop = c->pc();
      c->op({0xCA});  // DEX
      c->bne(loop);
      break;
    }
    case 2: {  // a delay of whole lines (116 cycles a turn)
      c->op({0xA0, uint8_t(handler ? (p & 3) + 1 : (p & 63) + 1)});  // LDY #m
      const uint16_t outer = c->pc();
      c->op({0xA2, 22});  // LDX #22
      const uint16_t inner = c->pc();
      c->op({0xCA});
      c->bne(inner);
      c->op({0x88});  // DEY
      c->bne(outer);
      break;
    }
    case 3:  // PPUCTRL: NMI mostly kept on
      c->lda(uint8_t((q & 7) ? (p | 0x80) : p));
      c->sta(0x2000);
      break;
    case 4:  // PPUMASK: rendering on, off, one layer, left columns
      c->lda(p);
      c->sta(0x2001);
      break;
    case 5:  // OAMADDR, then OAMDATA written or read
      c->lda(p);
      c->sta(0x2003);
      if (q & 1) {
        c->abs(0xAD, 0x2004);
      } else {
        c->lda(q);
        c->sta(0x2004);
      }
      break;
    case 6:  // both scroll writes
      c->lda(p);
      c->sta(0x2005);
      c->lda(q);
      c->sta(0x2005);
      break;
    case 7: {  // PPUADDR, then PPUDATA writes and reads
      const uint8_t n = in->next();
      c->lda(uint8_t(p & 0x3F));
      c->sta(0x2006);
      c->lda(q);
      c->sta(0x2006);
      for (int i = 0; i < (n & 7); i++) {
        if (n & 0x80) {
          c->abs(0xAD, 0x2007);
        } else {
          c->lda(uint8_t(n * 37 + i * 11));
          c->sta(0x2007);
        }
      }
      break;
    }
    case 8: {  // a read of a register, or two through an indexed page cross
      static const uint16_t regs[] = {0x2002, 0x2004, 0x2007, 0x2000, 0x2001, 0x2003, 0x2005, 0x2006,
                                      0x4015, 0x4016, 0x4017, 0x5204, 0x6000, 0x2002, 0x2007, 0x4015};
      const uint16_t r = regs[p & 15];
      if (q & 0x80) {
        // LDA abs,X across a page: the dummy read lands 256 bytes early.
        c->op({0xA2, uint8_t(0x80 | (q & 0x7F))});
        c->abs(0xBD, uint16_t(r + 0x100 - (0x80 | (q & 0x7F))));
      } else if (q & 0x40) {
        c->abs(0x2C, r);  // BIT
      } else {
        c->abs(0xAD, r);
      }
      break;
    }
    case 9: {  // OAM DMA from RAM, the OAM page, PRG-RAM or program ROM
      static const uint8_t pages[] = {0x02, 0x02, 0x00, 0x03, 0x07, 0x60, 0xE0, 0xFE, 0x80, 0xC0};
      c->lda(p < 200 ? pages[p % 10] : p);
      c->sta(0x4014);
      break;
    }
    case 10:
    case 11: {  // an APU register
      uint8_t r = uint8_t(p % 0x18);
      if (r == 0x14) r = 0x15;
      uint8_t v = q;
      if (r == 0x15 && (p & 0x80)) v |= 0x10;  // mostly keep the DMC going
      c->lda(v);
      c->sta(uint16_t(0x4000 + r));
      break;
    }
    case 12: {  // a DMC sample: rate, loop and IRQ, address and length, start
      const uint8_t n = in->next();
      c->lda(uint8_t((p & 0xCF)));
      c->sta(0x4010);
      c->lda(q);
      c->sta(0x4012);
      c->lda(uint8_t(n & 0x3F));
      c->sta(0x4013);
      c->lda(uint8_t(0x10 | (n >> 6)));
      c->sta(0x4015);
      break;
    }
    case 13:
    case 14:  // the board
      emit_board(c, b, p, q);
      break;
    case 15:  // a byte of the OAM page in RAM
      c->lda(q);
      c->sta(uint16_t(0x0200 + p));
      break;
    case 16:  // interrupts allowed or masked
      c->op({uint8_t((p & 1) ? 0x58 : 0x78)});
      break;
    case 17: {  // a run of PPUDATA writes (pattern tables: CHR-RAM)
      c->lda(uint8_t(p & 0x3F));
      c->sta(0x2006);
      c->lda(q);
      c->sta(0x2006);
      c->op({0xA2, uint8_t(handler ? (q & 7) + 1 : (q & 63) + 1)});  // LDX #n
      const uint16_t loop = c->pc();
      c->op({0x8A});  // TXA
      c->sta(0x2007);
      c->op({0xCA});
      c->bne(loop);
      break;
    }
    case 18: {  // PPU writes with a dummy read or a double write first
      static const uint16_t regs[] = {0x2007, 0x2004, 0x2005, 0x2006, 0x2000, 0x2001};
      const uint16_t r = regs[p % 6];
      if (q & 1) {
        c->op({0xA2, 0x00});
        c->lda(q);
        c->abs(0x9D, r);  // STA abs,X: a read of the register before the write
      } else {
        c->abs(0xEE, r);  // INC abs: the old value written back, then the new
      }
      break;
    }
    case 19: {  // a polling loop: a register read every 9 cycles
      static const uint16_t regs[] = {0x2002, 0x2004, 0x4015, 0x2007};
      c->op({0xA2, uint8_t(handler ? (q & 7) + 1 : q)});  // LDX #n
      const uint16_t loop = c->pc();
      c->abs(0xAD, regs[p & 3]);
      c->op({0xCA});
      c->bne(loop);
      break;
    }
    case 21:
    case 22:
      emit_late(c, in->next(), p, q, handler);
      break;
    default:  // sprite size and pattern tables with rendering kept on
      c->lda(uint8_t(0x80 | (p & 0x3B)));
      c->sta(0x2000);
      c->lda(uint8_t(0x18 | (q & 0xE6)));
      c->sta(0x2001);
      break;
  }
}

// Acknowledges the board's IRQ (the handler's first work).
void emit_irq_ack(Code* c, BoardKind b) {
  switch (b) {
    case kMmc3:
    case kTqrom:
    case kTxsrom:
      c->sta(0xE000);
      c->sta(0xE001);
      break;
    case kMmc5:
      c->abs(0xAD, 0x5204);
      break;
    case kFme7:
      c->lda(0x0D);
      c->sta(0x8000);
      c->lda(0x81);
      c->sta(0xA000);
      break;
    case kVrc4:
      c->sta(0xF006);
      break;
    case kVrc6:
      c->sta(0xF002);
      break;
    case kN163:
      c->sta(0x5800);  // any write to the counter takes the output down
      break;
    case kVrc7:
      c->sta(0xF008);
      break;
    default:
      break;
  }
  c->abs(0xAD, 0x4015);  // the frame counter's IRQ
}

void push_all(Code* c) { c->op({0x48, 0x8A, 0x48, 0x98, 0x48}); }
void pull_all(Code* c) { c->op({0x68, 0xA8, 0x68, 0xAA, 0x68}); }

}  // namespace

LockstepProgram lockstep_program_build(const uint8_t* data, size_t size) {
  Input in{data, size};
  LockstepProgram p;
  const uint8_t pick = in.next();
  BoardKind b = BoardKind(pick % kBoardPicks);
  if (b == kFme7) {
    static const BoardKind m2_boards[5] = {kFme7, kVrc4, kVrc6, kN163, kVrc7};
    b = m2_boards[(pick / kBoardPicks) % 5];
  }
  const Board& board = kBoards[b];
  p.board = board.name;
  const uint8_t flags = in.next();
  p.align = flags & 3;
  p.audio = (flags >> 2) & 1;
  p.pal = (flags & 0x38) == 0x38;
  p.frames = 3 + ((flags >> 6) & 3);
  uint32_t seed = 0x9E3779B9u ^ in.next() ^ uint32_t(in.next()) << 8 ^ uint32_t(in.next()) << 16;
  if (seed == 0) seed = 1;
  const uint8_t oam_mode = in.next(), oam_base = in.next();
  // A mid-frame comparison as well: after the pre-render line, inside it,
  // or at any line.
  const uint8_t check = in.next();
  // The first visible line is the one that shows what the pre-render line
  // left behind (its copies of the scroll, its resets of the evaluation)
  // before that line's own work overwrites it: compared most often.
  static const int check_lines[8] = {0, 0, 0, 261, -2, -2, -1, -1};
  p.check_line = check_lines[check & 7] == -2 ? in.next() % 262 : check_lines[check & 7];

  Code c{{}, 0x1E00};
  // Reset: the stack, the OAM page from its table, the palette, the actions.
  c.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI / CLD / LDX #$FF / TXS
  c.op({0xE8});                          // INX
  const uint16_t fill = c.pc();
  c.abs(0xBD, 0xFE00);  // LDA $FE00,X
  c.abs(0x9D, 0x0200);  // STA $0200,X
  c.op({0xE8});
  c.bne(fill);
  c.lda(0x3F);
  c.sta(0x2006);
  c.lda(0x00);
  c.sta(0x2006);
  for (int i = 0; i < 32; i++) {
    c.lda(uint8_t(xorshift(&seed) & 0x3F));
    c.sta(0x2007);
  }
  const int reset_actions = in.next() & 7;
  for (int i = 0; i < reset_actions && c.room(64); i++) emit_action(&c, &in, b, Where::kReset);
  c.lda(0x90);
  c.sta(0x2000);
  c.lda(0x1E);
  c.sta(0x2001);
  c.op({0x58});  // CLI
  const uint16_t main = c.pc();
  const int main_actions = 4 + (in.next() & 63);
  const int nmi_actions = in.next() & 7;
  const int irq_actions = in.next() & 3;
  for (int i = 0; i < main_actions && c.room(1024) && !in.done(); i++) emit_action(&c, &in, b, Where::kMain);
  c.abs(0x4C, main);  // JMP main
  // NMI: registers saved, a few actions (the usual OAM DMA among them).
  const uint16_t nmi = c.pc();
  push_all(&c);
  for (int i = 0; i < nmi_actions && c.room(512); i++) emit_action(&c, &in, b, Where::kNmi);
  // Half the handlers end with a wait into the blank's end or the
  // pre-render line's first dots, then an access there.
  const uint8_t tail = in.next();
  if (tail & 1) {
    const uint8_t n = in.next(), tp = in.next();
    emit_late(&c, n, tp, uint8_t(tail ^ n), true, (tail & 2) != 0);
  }
  pull_all(&c);
  c.op({0x40});  // RTI
  // IRQ: registers saved, the sources acknowledged, and the pushed status
  // given the interrupt flag, so that RTI returns with IRQs masked.
  const uint16_t irq = c.pc();
  push_all(&c);
  c.op({0xBA});         // TSX
  c.abs(0xBD, 0x0104);  // LDA $0104,X
  c.op({0x09, 0x04});   // ORA #$04
  c.abs(0x9D, 0x0104);  // STA $0104,X
  emit_irq_ack(&c, b);
  for (int i = 0; i < irq_actions && c.room(256); i++) emit_action(&c, &in, b, Where::kIrq);
  pull_all(&c);
  c.op({0x40});

  std::vector<uint8_t> image(0x2000, 0xEA);
  memcpy(image.data(), c.bytes.data(), c.bytes.size());
  // The OAM table: random, or with the sprites' rows bunched around one
  // line (more than eight on a line: overflow, the evaluation's odd reads),
  // or all on a band of sixteen lines, or the unused ones parked.
  for (int i = 0; i < 256; i++) {
    uint8_t v = uint8_t(xorshift(&seed));
    if ((i & 3) == 0 && (oam_mode & 3) == 1) v = uint8_t(oam_base + (v & 7) - 4);
    if ((i & 3) == 0 && (oam_mode & 3) == 2) v = uint8_t(oam_base + (v & 15));
    // Unused sprites parked below the picture as games park them; at $EF
    // they are all in range on the last line.
    static const uint8_t parked[4] = {0xEF, 0xEF, 0xF0, 0xFF};
    if ((i & 3) == 0 && (oam_mode & 3) == 3 && i >= (oam_base & 0x3C)) v = parked[v & 3];
    image[0x1E00 + i] = v;
  }
  const uint16_t vectors[3] = {nmi, 0xE000, irq};
  for (int i = 0; i < 3; i++) {
    image[0x1FFA + 2 * i] = uint8_t(vectors[i] & 0xFF);
    image[0x1FFB + 2 * i] = uint8_t(vectors[i] >> 8);
  }

  CartRomSpec spec;
  spec.mapper = board.mapper;
  spec.prg_kb = board.prg_kb;
  spec.chr_kb = board.chr_kb;
  spec.flags6 = uint8_t(flags & 0x01 ? 0x01 : 0x00);
  p.rom = cart_build_rom(spec);
  const size_t prg = 16, prg_bytes = size_t(board.prg_kb) * 1024;
  for (size_t at = 0; at < prg_bytes; at += 0x2000) memcpy(&p.rom[prg + at], image.data(), 0x2000);
  for (size_t at = prg + prg_bytes; at < p.rom.size(); at++) p.rom[at] = uint8_t(xorshift(&seed));
  return p;
}

int lockstep_program_run(const LockstepProgram& p, std::string* message) {
  if (!cart_load_rom(p.rom.data(), p.rom.size())) {
    *message = std::string("the cartridge did not load: ") + p.board;
    return 0;
  }
  apu_set_output_rate(p.audio ? 44100 : 0);
  region_next = p.pal;
  cpu_power_on_machine(p.align);
  region_next = 0;
  run_power_on();
  std::vector<int16_t> samples;
  int failed = -1;
  for (int f = 0; f < p.frames && failed < 0; f++) {
    char msg[256] = "";
    if (!lockstep_run_frame_checked(p.check_line, &samples, msg, sizeof msg)) {
      failed = f;
      *message = std::string(p.board) + ", " + msg;
    }
    samples.clear();
  }
  apu_set_output_rate(0);
  cart_unload();
  return failed;
}

std::vector<uint8_t> lockstep_program_hex(const char* hex) {
  std::vector<uint8_t> out;
  int half = -1;
  for (const char* s = hex; *s; s++) {
    int v;
    if (*s >= '0' && *s <= '9') v = *s - '0';
    else if (*s >= 'a' && *s <= 'f') v = *s - 'a' + 10;
    else if (*s >= 'A' && *s <= 'F') v = *s - 'A' + 10;
    else continue;
    if (half < 0) {
      half = v;
    } else {
      out.push_back(uint8_t(half << 4 | v));
      half = -1;
    }
  }
  return out;
}
