// The ROM database: per known dump, the CRC-32 of PRG ROM followed by CHR ROM
// and the board, submapper, mirroring, RAM and ROM sizes to use for it.
// Searched linearly, first match wins; the order carries no meaning.
#include "console/cart.h"

const RomDbRow cart_romdb_rows[] = {
    // crc32     mapper alt  sub mirr ramv prg_ram nvram 4scr prg_size chr_size
    {0x077A9F0Eu, 210, 19, 1, 2, 1, 0, 0, 0, 131072, 131072},
    {0x2B85420Eu, 1, 1, 0, 0, 1, 2048, 0, 1, 65536, 32768},
    {0x043268BBu, 48, 33, 0, 0, 0, 0, 0, 0, 131072, 262144},
    {0x0CF42E69u, 159, 16, 0, 0, 1, 0, 128, 0, 131072, 131072},
    // Public NROM test cartridges: their boards carry 8 KB of RAM at $6000
    // for the status protocol, which their iNES 1.0 headers do not declare.
    {0xB3D68ABDu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/1-len_ctr.nes
    {0x03006FCEu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/2-len_table.nes
    {0x1E694A51u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/3-irq_flag.nes
    {0xBECDBB82u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/4-jitter.nes
    {0x08BFD43Bu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/5-len_timing.nes
    {0x695206A1u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/6-irq_flag_timing.nes
    {0x2ECFD760u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/7-dmc_basics.nes
    {0xD644AAB5u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // apu_test/rom_singles/8-dmc_rates.nes
    {0x54B0E15Fu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // cpu_interrupts_v2/rom_singles/1-cli_latency.nes
    {0x87D3C320u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes
    {0xDB42DCBFu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes
    {0x92F80F0Du, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes
    {0x1253E261u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes
    {0x48315560u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/01-basics.nes
    {0xB2FE446Eu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/02-implied.nes
    {0x958E23FAu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/03-immediate.nes
    {0x15950A6Cu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/04-zero_page.nes
    {0xB88237BBu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/05-zp_xy.nes
    {0x904E113Bu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/06-absolute.nes
    {0x2885B113u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/07-abs_xy.nes
    {0xD04FE1C1u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/08-ind_x.nes
    {0x3DD084B9u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/09-ind_y.nes
    {0xB8A83639u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/10-branches.nes
    {0xC9C21470u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/11-stack.nes
    {0x9CBACADBu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/12-jmp_jsr.nes
    {0xE8FB3333u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/13-rts.nes
    {0x2F3B7E89u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/14-rti.nes
    {0xBCFE02DBu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/15-brk.nes
    {0x2D4F1592u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // instr_test-v5/rom_singles/16-special.nes
    {0x66AB5776u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/01-vbl_basics.nes
    {0xC5731BCEu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes
    {0xCFC731B6u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes
    {0xCEB97FA7u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/04-nmi_control.nes
    {0x0A87E74Au, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/05-nmi_timing.nes
    {0x85E545D1u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/06-suppression.nes
    {0xA159D8E6u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes
    {0xB1EA21EFu, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes
    {0x27ABAAF6u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes
    {0x04840545u, 0, 0, 0, 0, 1, 8192, 0, 0, 32768, 8192},  // ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes
};
const size_t cart_romdb_row_count = sizeof(cart_romdb_rows) / sizeof(cart_romdb_rows[0]);
