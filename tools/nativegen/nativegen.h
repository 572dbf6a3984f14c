// kestrune-nativegen: translates a cartridge's PRG ROM into the C++ that
// the native runtime (exec/native.h) runs. Internal records of the tool.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cart.h"

// A bad input: the message is printed as it is and the tool exits with 2.
struct NativegenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// game.toml

struct NativegenSeed {
  int32_t page;  // -1: the page the board fixes in the address's window
  uint16_t address;
};

struct NativegenHook {
  std::string name;  // empty: matched by address
  uint16_t address;
  uint8_t length;
};

struct NativegenToml {
  std::string game_name;
  std::string window_title, default_rom, bios_path, hle_words;
  uint32_t bios_crc = 0;
  uint8_t console = 0;
  std::vector<NativegenSeed> seeds;
  std::vector<std::string> miss_logs;
  std::vector<std::string> capture_logs;  // [game] cycle_capture_file
  std::vector<NativegenHook> hooks;
};

// Parses the TOML subset the tool documents; throws NativegenError with
// "FILE:LINE: reason" on anything else. Relative miss-log paths are taken
// from the folder of the file.
NativegenToml nativegen_parse_toml(const std::string& text, const std::string& path);

// Miss-log lines the reader could not use, by reason.
struct NativegenLogSkips {
  uint32_t past_rom = 0;     // a page (or 8 KB bank) the ROM does not have
  uint32_t not_rom = 0;      // an address outside $8000-$FFFF
  uint32_t unreadable = 0;   // a line that fits no form
};

// Miss-log lines ("4k:PAGE:ADDR COUNT", "BANK8K:ADDR COUNT", "ADDR COUNT")
// as seeds; lines that fit no form are skipped as the runtime's merge does.
// Skipped lines are counted into skips when it is given.
void nativegen_read_miss_log(const std::string& text, uint32_t page_count, std::vector<NativegenSeed>* out,
                             NativegenLogSkips* skips = nullptr);

// ---------------------------------------------------------------------------
// The ROM and the board facts the translation relies on.

struct NativegenRom {
  CartHeader header;
  std::vector<uint8_t> prg;  // PRG ROM bytes
  uint32_t page_count;       // 4 KB pages of PRG ROM
  uint32_t prg_hash;
  uint32_t meta_hash;
};

NativegenRom nativegen_load_rom(const std::vector<uint8_t>& image);
// A disk build: the disk system's BIOS as the board's PRG ROM, with the
// board record the runner makes for every disk image (board 20, 8 KB PRG
// ROM, 32 KB PRG RAM, 8 KB CHR RAM). The disk program itself is RAM code,
// reached only through RAM views. Throws unless the BIOS is 8192 bytes.
NativegenRom nativegen_load_disk_bios(const std::vector<uint8_t>& bios);

// The page the board maps in CPU window w ($8000 + w * $1000) whatever the
// game writes to it, or -1 when the window switches.
int32_t nativegen_fixed_page(const NativegenRom& rom, int window);

// True when a store to addr may change the PRG bank layout of this board:
// every address at $8000 and above, and the board's own PRG-bank registers
// below it.
bool nativegen_store_may_switch(uint16_t mapper, uint16_t addr);
// The same test as C++ source over a variable named `ea`.
std::string nativegen_store_test_source(uint16_t mapper);

// ---------------------------------------------------------------------------
// 6502 decoding.

enum NativegenMode : uint8_t { M_IMP, M_ACC, M_IMM, M_ZP, M_ZPX, M_ZPY, M_ABS, M_ABX, M_ABY, M_IZX, M_IZY, M_IND, M_REL };
enum NativegenKind : uint8_t {
  K_NONE,    // not translated (unofficial opcodes, BRK, jams)
  K_READ, K_STORE, K_RMW, K_IMPLIED, K_BRANCH, K_JMP, K_JSR, K_RTS, K_RTI, K_PUSH, K_PULL,
};

struct NativegenOp {
  const char* name;
  NativegenMode mode;
  NativegenKind kind;
};

const NativegenOp& nativegen_op(uint8_t opcode);
int nativegen_length(NativegenMode mode);

// ---------------------------------------------------------------------------
// RAM views: code the game ran from RAM, compiled from the snapshots of the
// runtime's capture log (--capture-log).

constexpr uint32_t NATIVEGEN_SNAPSHOT_BYTES = 1026;  // a 1 KB chunk and the 2 bytes after it

struct NativegenSnapshot {
  uint16_t base;      // CPU address of the chunk
  uint32_t image_id;  // FNV-1a of the bytes: the identity stores into views name
  std::vector<uint8_t> bytes;  // NATIVEGEN_SNAPSHOT_BYTES
  std::vector<uint16_t> pcs;   // instruction starts seen there, inside the chunk
};

struct NativegenVolatile {
  uint16_t address;
  uint8_t value;
  uint32_t image;
};

struct NativegenCapture {
  std::vector<NativegenSnapshot> snapshots;
  std::vector<NativegenVolatile> volatiles;
};

// Reads one capture file into out. Lines that fit no record are skipped, as
// the runtime's own merge does; a "code" line takes the "data" line after it.
void nativegen_read_capture_log(const std::string& text, NativegenCapture* out);

struct NativegenViewRun {
  uint16_t address;
  uint16_t length;
};

struct NativegenView {
  uint16_t base;                  // chunk base of the snapshot
  uint32_t image_id;
  std::vector<uint8_t> image;     // the snapshot's bytes
  std::vector<uint16_t> starts;   // translated instruction starts (the entry PCs), rising
  std::vector<NativegenViewRun> runs;
  std::vector<uint8_t> expected;  // the bytes of all runs, in run order
  uint32_t hash;
};

// Decodes instruction runs from each snapshot's PCs (following fall-through,
// branches, jumps and calls that stay in the chunk) and groups them into
// views: the instructions that reach each other by fall-through, branches and
// jumps form one view; a called routine is a view of its own. Instructions
// with a byte the log names volatile for that image, and instructions the
// translation leaves to the interpreter, stay out.
std::vector<NativegenView> nativegen_compile_views(const NativegenCapture& capture);

// ---------------------------------------------------------------------------
// Discovery.

// One (4 KB page, CPU window) pair: row index page * 8 + window.
struct NativegenUnit {
  uint8_t starts[4096];   // 1: a translated instruction starts here
  uint8_t visited[4096];  // descent came here (translated or not)
};

// Why code stays with the interpreter. The first group counts instructions
// the descent reached but did not translate (their sum is
// left_to_interpreter); the second counts leads it could not follow, which
// is where code goes undiscovered until a miss log names it.
struct NativegenReasons {
  uint32_t unofficial = 0;   // unofficial opcodes
  uint32_t brk = 0;          // BRK
  uint32_t jam = 0;          // opcodes that jam the CPU
  uint32_t next_window = 0;  // reads instruction-stream bytes in the next 4 KB window
  uint32_t hook_site = 0;    // a declared hook site: reached through the dispatcher only
  uint32_t unknown_page = 0;   // a jump, call, branch or fall-through into a window whose page is not known there
  uint32_t bank_store = 0;     // a path ended by a store that may switch banks
  uint32_t no_return = 0;      // code after a call whose routine is not shown to return
  uint32_t seed_no_page = 0;   // a seed address in a window the board switches, with no page
  uint32_t seed_past_rom = 0;  // a seed page the ROM does not have
  NativegenLogSkips log;       // miss-log lines skipped
};

struct NativegenProgram {
  // One slot per row (page_count * 8), allocated where the descent came:
  // a large ROM pays only for the pages that hold code.
  std::vector<std::unique_ptr<NativegenUnit>> units;
  std::vector<uint8_t> used;         // 1 where the unit has a start
  uint32_t instructions = 0;
  uint32_t left_to_interpreter = 0;
  NativegenReasons reasons;
  std::vector<NativegenView> views;  // compiled RAM views, in table order

  // The unit of a row, or null when the descent never came there.
  const NativegenUnit* unit(uint32_t row) const { return row < units.size() ? units[row].get() : nullptr; }
  bool start(uint32_t page, uint16_t pc) const {
    const NativegenUnit* u = unit(page * 8 + ((pc >> 12) & 7));
    return u && u->starts[pc & 0xFFF];
  }
};

// The reasons as the build prints them: "left to the interpreter: ..." and
// "not followed: ..." with the nonzero counts; an empty string for a part
// with none.
std::string nativegen_left_text(const NativegenReasons& r);
std::string nativegen_not_followed_text(const NativegenReasons& r);

NativegenProgram nativegen_discover(const NativegenRom& rom, const NativegenToml& toml);

// Instruction-stream addresses an instruction at pc reads (operands, dummy
// reads of the next byte and of branch addresses). Returns false when one
// of them lies outside pc's 4 KB window.
bool nativegen_stream_in_window(const NativegenRom& rom, uint32_t page, uint16_t pc);

// ---------------------------------------------------------------------------
// Emission.

std::string nativegen_emit(const NativegenRom& rom, const NativegenToml& toml, const NativegenProgram& prog);
// The translation as file_count files (at least one): native_game.cpp
// (tables, build constants, RAM views) first, then the parts that share the
// translated functions out, so that a large translation compiles as several
// units side by side. One file gives nativegen_emit's text.
std::vector<std::string> nativegen_emit_files(const NativegenRom& rom, const NativegenToml& toml,
                                              const NativegenProgram& prog, uint32_t file_count);
