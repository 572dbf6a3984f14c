; Kestrune demo cartridge -- iNES header and CPU vectors.

.segment "HEADER"
    .byte "NES", $1A
    .byte 8                 ; 8 x 16 KB PRG ROM = 128 KB
    .byte 0                 ; no CHR ROM: 8 KB CHR-RAM, tiles uploaded at boot
    .byte $12               ; mapper 1 (MMC1), battery-backed PRG-RAM
    .byte $00               ; mapper high nibble 0, plain iNES
    .byte 1                 ; one 8 KB PRG-RAM page
    .byte 0, 0, 0, 0, 0, 0, 0

; MMC1 boards may power up in 32 KB mode, where $C000-$FFFF shows bank 1,
; 3, 5 or 7.  Each of those banks ends with the same few bytes at the same
; CPU address: a write with bit 7 set puts the mapper in the mode with bank 7
; fixed at $C000, and the JMP then lands in the real reset code.
.macro RESET_STUB
    sei
    ldx #$FF
    stx MMC1_CTRL
    jmp reset
    .res 1, $EA
    .word $FFF0, $FFF0, $FFF0   ; NMI and IRQ stay off until bank 7 is in
.endmacro

.segment "STUB1"
    RESET_STUB
.segment "STUB3"
    RESET_STUB
.segment "STUB5"
    RESET_STUB

.segment "STUB7"
reset_stub:
    sei
    ldx #$FF
    stx MMC1_CTRL
    jmp reset
    .res 1, $EA

.segment "VECTORS"
    .word nmi
    .word reset_stub
    .word irq
