// The loaded cartridge, its board register block and the board framework.
//
// Every entry point is a plain function that switches on the 16-bit board
// (mapper) number of the loaded cartridge; there is no board object. The
// whole `Cartridge` record is the "CART" save-state image, so its layout is
// fixed: every offset below is checked at compile time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Parsed iNES / NES 2.0 header (48 bytes inside the CART image).
struct CartHeader {
  uint32_t prg_size;        // PRG ROM bytes
  uint32_t chr_size;        // CHR ROM bytes (0: CHR RAM only)
  uint32_t prg_ram_size;    // volatile PRG RAM bytes
  uint32_t prg_nvram_size;  // battery-backed PRG RAM, or EEPROM bytes
  uint32_t chr_ram_size;
  uint32_t chr_nvram_size;
  uint16_t mapper;          // board number
  uint8_t submapper;
  uint8_t nes2;
  uint8_t four_screen;
  uint8_t vertical;
  uint8_t battery;
  uint8_t trainer;
  uint8_t timing;           // 0 NTSC, 1 PAL, 2 multi-region, 3 Dendy
  uint8_t console_type;
  uint8_t junk_ignored;     // iNES 1.0 header with bytes 12-15 not all zero: bytes 7-15 were ignored
  uint8_t reserved[5];
  uint64_t data_offset;     // file offset of PRG ROM: 16, or 528 with a trainer
};
static_assert(sizeof(CartHeader) == 48);
static_assert(offsetof(CartHeader, mapper) == 24);
static_assert(offsetof(CartHeader, data_offset) == 40);

// One row of the ROM database, keyed by the CRC-32 of PRG ROM + CHR ROM.
struct RomDbRow {
  uint32_t crc32;
  uint16_t mapper;
  uint16_t alt_mapper;  // older number the same board may carry in iNES 1.0
  uint8_t submapper;
  uint8_t mirroring;    // 0 keep the header's, 1 horizontal, 2 vertical
  uint8_t ram_valid;
  uint16_t prg_ram;
  uint16_t prg_nvram;
  uint8_t four_screen;
  uint32_t prg_size;
  uint32_t chr_size;
};
extern const RomDbRow cart_romdb_rows[];
extern const size_t cart_romdb_row_count;

// ---------------------------------------------------------------------------
// Serial EEPROM (24C01 / 24C02) of the Bandai boards. 288 bytes.
struct Eeprom {
  uint8_t data[256];
  uint16_t size;           // 0 absent, 128 24C01, 256 24C02
  uint8_t scl;             // last SCL level
  uint8_t sda;             // last SDA level seen
  uint8_t pull_low;        // the device pulls SDA low
  uint8_t state;           // 0 idle .. 6 read acknowledge
  uint8_t next_state;      // state after the acknowledge
  uint8_t bit_count;
  uint8_t shift;
  uint8_t address;
  uint8_t pending[4];      // page-write bytes waiting to be committed
  uint8_t pending_mask;
  uint8_t page_base;
  uint8_t ack_phase;
  uint8_t reserved[7];
  uint64_t commit_cycle;   // CPU cycle at which the pending page is written (0: none)
};
static_assert(sizeof(Eeprom) == 0x120);
static_assert(offsetof(Eeprom, size) == 0x100);
static_assert(offsetof(Eeprom, pending) == 0x10A);
static_assert(offsetof(Eeprom, ack_phase) == 0x110);
static_assert(offsetof(Eeprom, commit_cycle) == 0x118);

// Datach barcode stream. 208 bytes.
struct DatachBarcode {
  uint8_t modules[192];   // 1 light, 0 dark
  uint32_t module_count;
  uint32_t cycles_per_module;
  uint64_t start_cycle;
};
static_assert(sizeof(DatachBarcode) == 0xD0);

// ---------------------------------------------------------------------------
// Family blocks of `CartRegs`. Offsets in the comments are from the start of
// `CartRegs`.

struct Mmc5Pulse {
  uint8_t ctrl;          // $5000 / $5004
  uint8_t unused0;       // $5001 / $5005
  uint8_t lo;            // $5002 / $5006
  uint8_t hi;            // $5003 / $5007
  uint8_t length;
  uint8_t step;
  uint8_t env_volume;
  uint8_t env_divider;
  uint8_t env_start;
  uint8_t unused1;
  uint16_t timer;
};
static_assert(sizeof(Mmc5Pulse) == 12);

struct Mmc5Block {           // 0x50-0xBF
  uint8_t ram_bank;          // $5113
  uint8_t prg[4];            // $5114-$5117
  uint8_t unused0;
  uint16_t chr[12];          // $5120-$512B as written, the $5130 bits above
  uint8_t prg_mode;          // $5100
  uint8_t chr_mode;          // $5101
  uint8_t ram_protect1;      // $5102
  uint8_t ram_protect2;      // $5103
  uint8_t exram_mode;        // $5104
  uint8_t nt_mapping;        // $5105
  uint8_t fill_tile;         // $5106
  uint8_t fill_attr;         // $5107
  uint8_t chr_upper;         // $5130
  uint8_t last_chr_high;     // last CHR register written was in $5128-$512B
  uint8_t ppu_ctrl;          // copy of $2000
  uint8_t ppu_mask;          // copy of $2001
  uint8_t split_ctrl;        // $5200
  uint8_t split_scroll;      // $5201
  uint8_t split_bank;        // $5202
  uint8_t split_y;
  uint8_t split_tile;
  uint8_t in_split;
  uint8_t mul_a;             // $5205
  uint8_t mul_b;             // $5206
  uint8_t irq_compare;       // $5203
  uint8_t irq_enable;        // $5204 bit 7
  uint8_t irq_pending;
  uint8_t in_frame;
  uint8_t scanline;
  uint8_t read_tracked;
  uint8_t idle_cycles;
  uint8_t nt_repeat;
  uint8_t read_index;
  uint8_t ext_attr;
  uint8_t ext_fetch;
  uint8_t unused1;
  uint16_t last_ppu_addr;
  uint16_t split_nt_index;
  uint8_t port_dir;          // $5207
  uint8_t port_data;         // $5208
  uint8_t timer_running;
  uint8_t timer_irq;
  uint16_t timer;            // $5209 / $520A
  uint64_t timer_write_cycle;
  Mmc5Pulse pulse[2];
  uint16_t frame_divider;
  uint8_t enable;            // $5015
  uint8_t pcm_ctrl;          // $5010
  uint8_t pcm_irq;
  uint8_t pcm_level;         // $5011
  uint8_t unused2[2];
};
static_assert(sizeof(Mmc5Block) == 0x70);
static_assert(offsetof(Mmc5Block, chr) == 0x06);
static_assert(offsetof(Mmc5Block, prg_mode) == 0x1E);
static_assert(offsetof(Mmc5Block, last_ppu_addr) == 0x3E);
static_assert(offsetof(Mmc5Block, timer_write_cycle) == 0x48);
static_assert(offsetof(Mmc5Block, pulse) == 0x50);
static_assert(offsetof(Mmc5Block, frame_divider) == 0x68);
static_assert(offsetof(Mmc5Block, pcm_level) == 0x6D);

// Disk-system RAM adapter sound unit: the tail of the adapter state.
struct FdsSoundState {
  uint8_t wave[64];
  uint8_t wave_write;
  uint8_t regs[11];          // last raw values of $4080-$408A
  uint8_t vol_speed, vol_gain, vol_off, vol_inc;
  uint8_t mod_speed, mod_gain, mod_off, mod_inc;
  uint16_t pitch;
  uint16_t mod_pitch;
  uint32_t vol_timer;
  uint32_t mod_timer;
  uint8_t master_speed;
  uint8_t env_disabled;
  uint8_t halt;
  uint8_t master_vol;
  int8_t counter;
  uint8_t disabled;
  uint8_t mod_pos;
  uint8_t mod_table[64];
  uint16_t mod_acc;
  uint16_t wave_acc;
  int32_t pitch_offset;
  uint8_t wave_pos;
  uint8_t output;
};
static_assert(sizeof(FdsSoundState) == 180);

struct FdsAdapterState {     // 0xC0-0x19B
  uint16_t irq_reload;
  uint16_t irq_counter;
  uint8_t irq_enabled;
  uint8_t irq_repeat;
  uint8_t disk_regs;
  uint8_t sound_regs;
  uint8_t write_data;
  uint8_t ctrl;
  uint8_t motor;
  uint8_t transfer_reset;
  uint8_t read_mode;
  uint8_t crc_control;
  uint8_t transfer_enable;
  uint8_t disk_irq_enable;
  uint8_t ext_out;
  uint8_t timer_irq;
  uint8_t disk_irq;
  uint8_t transfer;
  uint8_t read_data;
  uint8_t bad_crc;
  uint8_t end_of_head;
  uint8_t gap_ended;
  uint8_t scanning;
  uint8_t prev_crc_control;
  uint8_t at_end;
  uint8_t pad;
  uint16_t crc;
  uint32_t delay;
  uint32_t position;
  FdsSoundState sound;
};
static_assert(sizeof(FdsAdapterState) == 0xDC);
static_assert(offsetof(FdsAdapterState, crc) == 28);
static_assert(offsetof(FdsAdapterState, sound) == 40);

struct Vrc6Block {           // 0x19C-0x1AF
  uint8_t sound[9];          // $9000-$9002, $A000-$A002, $B000-$B002
  uint8_t freq_ctrl;         // $9003
  uint8_t step[3];           // pulse 1, pulse 2, sawtooth sequence steps
  uint8_t saw_acc;
  uint16_t timer[3];
};
static_assert(sizeof(Vrc6Block) == 0x14);

struct Namco163Block {       // 0x1B0-0x1C9
  uint8_t regs[16];          // $8000, $8800 ... $F800
  uint8_t ram_enable;        // Namco 175 PRG-RAM enable ($C000)
  uint8_t sound_addr;        // 7 bits
  uint8_t auto_inc;
  uint8_t sound_cycle;       // 0-14
  uint8_t channel;           // 7 at reset
  uint8_t unused;
  uint16_t irq_counter;      // bit 15 enable, bits 0-14 count
  int16_t output;
};
static_assert(sizeof(Namco163Block) == 0x1A);

struct Ss88006Block {        // 0x1CA-0x1DD
  uint8_t prg[3];
  uint8_t chr[8];
  uint8_t ram_ctrl;          // $9002
  uint8_t irq_reload[4];     // $E000-$E003 nibbles
  uint8_t irq_ctrl;          // $F001
  uint8_t mirroring;         // $F002
  uint16_t irq_counter;
};
static_assert(sizeof(Ss88006Block) == 0x14);

struct Rambo1Block {         // 0x1DE-0x1F8
  uint8_t regs[16];          // R0-RF
  uint8_t cycle_mode;        // IRQ counts CPU cycles instead of A12 rises
  uint8_t prescaler;         // 2-bit CPU-cycle prescaler
  uint8_t delay;             // IRQ assertion delay
  uint8_t chr_hi[8];         // bit 7 of each CHR window's bank (board 158 pages)
};
static_assert(sizeof(Rambo1Block) == 27);

#pragma pack(push, 1)
struct Fme7Block {           // 0x1FA-0x22F
  uint8_t command;
  uint8_t chr[8];            // registers 0-7
  uint8_t ram_reg;           // register 8
  uint8_t prg[3];            // registers 9-11
  uint8_t mirroring;         // register 12
  uint8_t irq_ctrl;          // register 13
  uint8_t unused0;
  uint16_t irq_counter;
  uint8_t sb_regs[16];       // 5B registers
  uint8_t sb_address;
  uint8_t sb_divider;
  uint8_t sb_half;
  uint8_t sb_noise_divider;
  uint8_t sb_tone_out;
  uint8_t sb_env_level;
  uint8_t sb_env_up;
  uint8_t sb_env_held;
  uint16_t sb_tone_counter[3];
  uint16_t sb_env_counter;
  uint32_t sb_noise;
};
#pragma pack(pop)
static_assert(sizeof(Fme7Block) == 0x36);
static_assert(offsetof(Fme7Block, irq_counter) == 0x10);
static_assert(offsetof(Fme7Block, sb_tone_counter) == 0x2A);
static_assert(offsetof(Fme7Block, sb_noise) == 0x32);

struct Vrc7Block {           // 0x230-0x287
  uint8_t regs[64];
  uint8_t address;
  uint8_t unused0[7];
  uint64_t sample_clock;
  int16_t output;
  uint8_t unused1[6];
};
static_assert(sizeof(Vrc7Block) == 0x58);

// ---------------------------------------------------------------------------
// The board register block: cleared whole at every reset.
struct CartRegs {
  uint8_t shift;
  uint8_t shift_count;
  uint8_t ctrl;
  uint8_t chr0;
  uint8_t chr1;
  uint8_t prg;
  uint8_t pad0[2];
  uint64_t write_cycle;      // CPU cycle of the last accepted register write
  uint8_t bank_select;
  uint8_t reg[8];
  uint8_t mirror_reg;
  uint8_t ram_protect;
  uint8_t irq_latch;
  uint8_t irq_counter;
  uint8_t irq_reload;
  uint8_t irq_enable;
  uint8_t irq_out;           // level the board drives on the IRQ line
  uint8_t a12;
  uint8_t pad1[7];
  uint64_t a12_low_cycle;
  uint8_t latch;
  uint8_t ppu_read_count;
  uint8_t pattern_pending;
  uint8_t pad2;
  uint16_t pattern_addr;
  uint16_t vrc_chr[8];
  uint16_t irq_latch16;
  uint16_t irq_counter16;
  int16_t irq_prescaler;
  uint8_t irq_mode;
  uint8_t pad3[3];
  Mmc5Block mmc5;
  FdsAdapterState fds;
  Vrc6Block vrc6;
  Namco163Block n163;
  Ss88006Block ss88006;
  Rambo1Block rambo;
  uint8_t unused_1f9;
  Fme7Block fme7;
  Vrc7Block vrc7;
};
static_assert(sizeof(CartRegs) == 0x288);
static_assert(offsetof(CartRegs, write_cycle) == 0x08);
static_assert(offsetof(CartRegs, bank_select) == 0x10);
static_assert(offsetof(CartRegs, reg) == 0x11);
static_assert(offsetof(CartRegs, mirror_reg) == 0x19);
static_assert(offsetof(CartRegs, ram_protect) == 0x1A);
static_assert(offsetof(CartRegs, irq_latch) == 0x1B);
static_assert(offsetof(CartRegs, irq_counter) == 0x1C);
static_assert(offsetof(CartRegs, irq_reload) == 0x1D);
static_assert(offsetof(CartRegs, irq_enable) == 0x1E);
static_assert(offsetof(CartRegs, irq_out) == 0x1F);
static_assert(offsetof(CartRegs, a12) == 0x20);
static_assert(offsetof(CartRegs, a12_low_cycle) == 0x28);
static_assert(offsetof(CartRegs, latch) == 0x30);
static_assert(offsetof(CartRegs, ppu_read_count) == 0x31);
static_assert(offsetof(CartRegs, pattern_pending) == 0x32);
static_assert(offsetof(CartRegs, pattern_addr) == 0x34);
static_assert(offsetof(CartRegs, vrc_chr) == 0x36);
static_assert(offsetof(CartRegs, irq_latch16) == 0x46);
static_assert(offsetof(CartRegs, irq_counter16) == 0x48);
static_assert(offsetof(CartRegs, irq_prescaler) == 0x4A);
static_assert(offsetof(CartRegs, irq_mode) == 0x4C);
static_assert(offsetof(CartRegs, mmc5) == 0x50);
static_assert(offsetof(CartRegs, fds) == 0xC0);
static_assert(offsetof(CartRegs, vrc6) == 0x19C);
static_assert(offsetof(CartRegs, n163) == 0x1B0);
static_assert(offsetof(CartRegs, ss88006) == 0x1CA);
static_assert(offsetof(CartRegs, rambo) == 0x1DE);
static_assert(offsetof(CartRegs, unused_1f9) == 0x1F9);
static_assert(offsetof(CartRegs, fme7) == 0x1FA);
static_assert(offsetof(CartRegs, vrc7) == 0x230);

constexpr uint32_t CART_PRG_RAM_MAX = 131072;

struct Cartridge {
  uint8_t* prg;              // PRG ROM buffer (power of two, at least 4 KB)
  uint32_t prg_size;         // PRG ROM size from the header
  uint32_t prg_banks;        // buffer size in 4 KB units
  uint8_t* chr;              // CHR ROM buffer, then CHR-RAM when a board has both
  uint32_t chr_size;         // CHR ROM size, or CHR-RAM (+ NVRAM) size without CHR ROM
  uint32_t chr_banks;        // CHR buffer size (without trailing CHR-RAM) in 1 KB units
  uint8_t chr_is_ram;
  uint32_t chr_ram_offset;
  uint32_t chr_ram_size;
  uint8_t chr_writable[8];   // per 1 KB CHR window
  uint8_t chr_ciram_mask;    // bit n: CHR window n maps console nametable RAM
  uint32_t prg_off[8];       // CPU windows $8000..$F000, `PrgWindow` encoding
  uint32_t chr_off[8];       // PPU windows $0000..$1C00, byte offsets into `chr`
  CartHeader header;
  Eeprom eeprom;
  Eeprom eeprom2;
  DatachBarcode barcode;
  uint8_t exram[1024];       // MMC5 ExRAM; first 128 bytes Namco 163 sound RAM
  uint32_t prg_ram_size;     // total PRG-RAM (volatile + NVRAM)
  uint32_t prg_ram_bank;     // byte offset added to (A & $1FFF) at $6000-$7FFF
  uint16_t mapper;
  uint8_t mirroring;         // 0 horizontal, 1 vertical, 2/3 one-screen page 0/1
  uint8_t watches_ppu_bus;
  uint8_t has_m2;
  uint8_t is_fds;
  uint8_t prg_ram[CART_PRG_RAM_MAX];  // volatile part first, then NVRAM
  uint8_t has_prg_ram;
  uint8_t wram_readable;
  uint8_t wram_writable;
  CartRegs regs;
};
static_assert(sizeof(Cartridge) == 133720, "CART image is 133,720 bytes");
static_assert(offsetof(Cartridge, prg_size) == 0x08);
static_assert(offsetof(Cartridge, prg_banks) == 0x0C);
static_assert(offsetof(Cartridge, chr) == 0x10);
static_assert(offsetof(Cartridge, chr_size) == 0x18);
static_assert(offsetof(Cartridge, chr_banks) == 0x1C);
static_assert(offsetof(Cartridge, chr_is_ram) == 0x20);
static_assert(offsetof(Cartridge, chr_ram_offset) == 0x24);
static_assert(offsetof(Cartridge, chr_ram_size) == 0x28);
static_assert(offsetof(Cartridge, chr_writable) == 0x2C);
static_assert(offsetof(Cartridge, chr_ciram_mask) == 0x34);
static_assert(offsetof(Cartridge, prg_off) == 0x38);
static_assert(offsetof(Cartridge, chr_off) == 0x58);
static_assert(offsetof(Cartridge, header) == 0x78);
static_assert(offsetof(Cartridge, eeprom) == 0xA8);
static_assert(offsetof(Cartridge, eeprom2) == 0x1C8);
static_assert(offsetof(Cartridge, barcode) == 0x2E8);
static_assert(offsetof(Cartridge, exram) == 0x3B8);
static_assert(offsetof(Cartridge, prg_ram_size) == 0x7B8);
static_assert(offsetof(Cartridge, prg_ram_bank) == 0x7BC);
static_assert(offsetof(Cartridge, mapper) == 0x7C0);
static_assert(offsetof(Cartridge, mirroring) == 0x7C2);
static_assert(offsetof(Cartridge, watches_ppu_bus) == 0x7C3);
static_assert(offsetof(Cartridge, has_m2) == 0x7C4);
static_assert(offsetof(Cartridge, is_fds) == 0x7C5);
static_assert(offsetof(Cartridge, prg_ram) == 0x7C6);
static_assert(offsetof(Cartridge, has_prg_ram) == 0x207C6);
static_assert(offsetof(Cartridge, wram_readable) == 0x207C7);
static_assert(offsetof(Cartridge, wram_writable) == 0x207C8);
static_assert(offsetof(Cartridge, regs) == 0x207D0);

extern Cartridge cart;

// ---------------------------------------------------------------------------
// `PrgWindow`: one 32-bit value per 4 KB CPU window. Bit 31: PRG-RAM at
// (value | A & $FFF) & $1FFFF. Bit 30: open bus. Otherwise a byte offset
// into `prg`.
using PrgWindow = uint32_t;
constexpr uint32_t PRG_WINDOW_RAM = 0x80000000u;
constexpr uint32_t PRG_WINDOW_OPEN = 0x40000000u;

inline PrgWindow cart_prg_window_rom(uint32_t offset) { return offset; }
inline PrgWindow cart_prg_window_ram(uint32_t offset) { return PRG_WINDOW_RAM | (offset & 0x1FFFFu); }
inline bool cart_prg_window_is_ram(PrgWindow w) { return (w & PRG_WINDOW_RAM) != 0; }
inline bool cart_prg_window_is_open(PrgWindow w) { return (w & PRG_WINDOW_RAM) == 0 && (w & PRG_WINDOW_OPEN) != 0; }

// One row of the board table.
struct BoardInfo {
  uint32_t mapper;
  const char* name;         // display only
  uint8_t watches_ppu_bus;
  uint8_t wram_default;     // PRG-RAM when the record carries no header sizes
};
extern const BoardInfo cart_board_table[];
extern const size_t cart_board_table_count;
const BoardInfo* cart_board_info(uint32_t mapper);

// Battery-save blocks in file order A, B, C. A missing block is null / 0.
struct SaveRegion {
  uint8_t* ptr[3];
  uint32_t len[3];
};

// ---------------------------------------------------------------------------
// Loading and the ROM database.
uint32_t cart_crc32(uint32_t crc, const uint8_t* data, size_t length);
uint32_t cart_fnv1a(uint32_t hash, const uint8_t* data, size_t length);
bool cart_rom_size(uint8_t size_byte, uint8_t msb_nibble, uint32_t unit, uint32_t* out);
bool cart_read_ines_header(const uint8_t* image, size_t length, CartHeader* out);
bool cart_parse_header(const uint8_t* image, size_t length, CartHeader* out);
// The same parse with the reason for a refusal written into msg: a bad
// header or a file shorter than its header asks, with the counts.
bool cart_parse_header_msg(const uint8_t* image, size_t length, CartHeader* out, char* msg, size_t msg_size);
void cart_db_refine(CartHeader* header, const uint8_t* data, size_t length);
const RomDbRow* cart_db_find(uint32_t crc, uint16_t mapper);
bool cart_header_valid(const CartHeader* header);
// Whether cart_load_rom_msg would take the image, without loading it: the
// header parses and its sizes fit the file, the board is one this build
// has, and the header suits that board. False with the reason in msg;
// header (may be null) receives the parsed header whenever it parsed.
bool cart_check_image(const uint8_t* image, size_t length, CartHeader* header, char* msg, size_t msg_size);
bool cart_load_rom(const uint8_t* image, size_t length);
// The same load with the reason for a refusal written into msg.
bool cart_load_rom_msg(const uint8_t* image, size_t length, char* msg, size_t msg_size);
void cart_unload();
void cart_eeprom_reset(Eeprom* eeprom, uint16_t size);
SaveRegion cart_save_region(int region);
uint32_t cart_save_region_size(int region);
// Region copies: read = out of the machine into out, write = from data into
// the machine (console/machine_saves.cpp).
bool cart_read_save_region(int region, uint8_t* out, size_t size);
bool cart_write_save_region(int region, const uint8_t* data, size_t size);
bool cart_header_matches_build(const CartHeader* header, uint32_t expected, bool pal);
// The region gate of the build check alone, with a message naming the option
// to use when the header's timing does not fit the run.
bool cart_header_region_ok(const CartHeader* header, bool pal, char* msg, size_t msg_size);
bool cart_is_disk_image_file(const char* path);
uint32_t cart_prg_hash();

// ---------------------------------------------------------------------------
// Framework.
void cart_reset();
bool cart_board_supported(uint32_t mapper);
bool cart_cpu_read(uint16_t addr, uint8_t* value);
void cart_cpu_read_snoop(uint16_t addr, uint8_t value);
// Whether cart_cpu_read_snoop does anything for this board (keep the two in step).
bool cart_has_read_snoop();
void cart_cpu_write(uint16_t addr, uint8_t value);
void cart_m2_clock();
// M2 clocks left owed. A board whose clock only counts (its IRQ counter, its
// sound unit's timers) between the moments anything could tell may be left
// behind by the bus and caught up in one go: before the CPU reads or writes
// it, before a state is taken, and at the latest at the clock that could
// raise its IRQ output, which is never owed, so the line is seen at its own
// cycle. cart_m2_run(count, first) leaves the record as `count` calls of
// cart_m2_clock at CPU cycles first, first + 1, ... would; cart_m2_room is
// how many clocks may be owed from a caught-up board before that clock
// (CART_M2_ROOM_FREE when none can raise it; 0 when the board cannot tell).
constexpr uint32_t CART_M2_ROOM_FREE = 1u << 24;
bool cart_m2_can_owe();
// Whether, with audio on, the board's catch-up brings its own sound into the
// mix (apu_mix_expansion_run) as the clocks one by one would have it summed,
// so that its clocks may be owed then too.
bool cart_m2_sound_can_owe();
// Whether the board's sound output, asked for while clocks are owed, runs
// them first (so that its clocks may be owed with audio on), and that
// output with how many more clocks certainly leave it as it is (0 for the
// other boards).
bool cart_m2_sound_runs_owed();
double cart_expansion_audio_steady(uint32_t* clocks);
// The same with no clocks owed (the board's sound caught up): the output as
// it stands and how many clocks from here certainly leave it as it is.
double cart_expansion_audio_still(uint32_t* clocks);
void cart_m2_run(uint32_t count, uint64_t first);
uint32_t cart_m2_room();
void cart_fds_m2_clock();
// Whether a PPU that reads nothing (rendering off) leaves the board as it
// is: its read strobe held low changes nothing that it has not already
// seen. False for a board that hears more than the strobe from such a PPU.
bool cart_ppu_quiet_unheard();

// The disk-system RAM adapter (board 20) lives above the console model; it
// hands its entry points over here when a disk system is loaded. A null
// entry means "as any board without that feature".
struct CartDiskBoard {
  bool (*read)(uint16_t addr, uint8_t* value);   // $4020-$7FFF
  void (*write)(uint16_t addr, uint8_t value);   // $4020-$FFFF
  void (*clock)();                               // once per CPU cycle
  // Clocks that may be left owed from a caught-up adapter before the first
  // that does more than count (raises its timer IRQ, moves the drive on to
  // its next byte or head event, steps a sound envelope; CART_M2_ROOM_FREE
  // when none comes), and `count` of them caught up as `count` calls of
  // `clock` would leave the adapter (console/bus_disk.h). Null: none owed.
  uint32_t (*clock_room)();
  void (*clock_run)(uint32_t count);
  bool (*irq_line)();
  void (*reset)();                               // after the framework's reset
  void (*snoop)(uint16_t addr, uint8_t value);   // CPU reads of $8000-$FFFF
  // Where `snoop` may do anything this frame run (null: anywhere): 0
  // nowhere, so the bus leaves it out; 1 only on reads of the BIOS at
  // $E000-$FFFF, so calm cycles may read everything below it; 2 anywhere.
  uint8_t (*snoop_reach)();
  void (*dump)(FILE* file);
  uint64_t (*hash)(uint64_t seed);       // the adapter's state-hash term
  uint64_t (*disk_hash)(uint64_t seed);  // the disk's memory-hash term
  double (*audio)();
  // 1: reads of $6000-$7FFF give the adapter's RAM (prg_ram[addr - $6000])
  // and change nothing, so nothing left owed needs catching up first.
  uint8_t ram_reads_plain;
};
extern CartDiskBoard cart_disk_board;
bool cart_irq_line();

// PPU-facing and APU-facing board entry points.
uint8_t cart_ppu_pattern_read(uint16_t addr);
uint16_t cart_nametable_page(uint16_t addr);
bool cart_nametable_read(uint16_t addr, uint8_t strobe, uint8_t* value);
bool cart_nametable_write(uint16_t addr, uint8_t value);
void cart_ppu_bus_watch(uint16_t addr);
void cart_ppu_read_strobe(uint8_t level);
// What the calls above do on the board in place, for the steps that make
// them a few hundred times a line and may leave out those that do nothing.
// A pattern read that is a plain read of the board's windows: no read
// count, gate, latch or bank the read itself moves.
inline bool cart_pattern_read_plain() {
  switch (cart.mapper) {
    case 5: case 9: case 10: case 93: case 185: return false;
    default: return true;
  }
}
// A bus watch that follows A12's level alone and takes the level it heard
// last (cart.regs.a12) as nothing new: the MMC1's PRG side, the MMC3
// family's counter.
inline __attribute__((always_inline)) bool cart_watch_level_only() {
  switch (cart.mapper) {
    case 1: case 4: case 118: case 119: case 155: return true;
    default: return false;
  }
}
// Whether the read strobe at `level` reaches anything on the board.
inline bool cart_read_strobe_heard(uint8_t level) {
  return cart.mapper == 5 || (!level && (cart.mapper == 9 || cart.mapper == 10));
}
void cart_ppu_data_read();
double cart_expansion_audio();
bool cart_has_famicom_audio();
// Whether cart_expansion_audio can be anything but 0.
bool cart_has_expansion_audio();

bool cart_is_prg_rom(uint16_t addr);
// Code at `addr` runs from RAM: the console's, or whatever is mapped from
// $6000 up that is not program ROM (work RAM, the disk system's RAM). Such
// code is counted and logged instruction by instruction (exec/capture_log.h).
inline bool cart_is_ram_code(uint16_t addr) { return addr < 0x2000 || (addr >= 0x6000 && !cart_is_prg_rom(addr)); }
bool cart_native_banking_ok();
void cart_dump_state(FILE* file);
uint64_t cart_state_hash(uint64_t seed);

// Bank-window operations (bank numbers wrap by the power-of-two counts).
void cart_map_prg_4k(int window, uint32_t bank);
void cart_map_prg_8k(int slot, uint32_t bank);   // slot 0..3: $8000,$A000,$C000,$E000
void cart_map_prg_16k(int half, uint32_t bank);
void cart_map_prg_32k(uint32_t bank);
void cart_map_chr_1k(int window, uint32_t bank);
void cart_map_chr_2k(int slot, uint32_t bank);   // slot 0..3
void cart_map_chr_4k(int half, uint32_t bank);
void cart_map_chr_8k(uint32_t bank);
void cart_map_linear();
void cart_map_last_fixed();
uint8_t cart_prg_window_read(uint16_t addr);     // byte the CPU window maps at addr

// Save-state image: the whole record with the two buffer pointers as zero.
constexpr size_t CART_STATE_IMAGE_SIZE = sizeof(Cartridge);
void cart_state_image_write(uint8_t* out);
// Checks a CART image against the running cartridge; nothing is changed.
bool cart_state_image_check(const uint8_t* image, size_t size, char* msg, size_t msg_size);
// Checks, then copies the image back keeping the buffer pointers.
bool cart_state_image_apply(const uint8_t* image, size_t size, char* msg, size_t msg_size);

// Board-family entries.
void cart_mmc1_update();
void cart_mmc2_update_chr();
void cart_mmc3_update();
void cart_rambo1_update();
void cart_rambo1_clock(uint8_t delay);

// Konami VRC7: the FM core lives outside the record. A save-state load
// rebuilds it from the register copy; a core that could not be created at
// cartridge reset is reported here for the program to end the run.
void cart_vrc7_rebuild_core();
bool cart_vrc7_core_failed();
// The FM core's running state (phases, envelopes, its clocks), which the
// register copy cannot bring back: a save state carries it beside the
// record, applied after the rebuild. The writer fills VRC7_CORE_STATE_SIZE
// bytes and is false when the cartridge has no FM core; the check is false
// for an image the core could never hold, or without a core to take it.
bool cart_vrc7_state_write(uint8_t* out);
bool cart_vrc7_state_check(const uint8_t* data, size_t length);
void cart_vrc7_state_apply(const uint8_t* data);
