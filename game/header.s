; Kestrune demo cartridge -- iNES header and CPU vectors.

.segment "HEADER"
    .byte "NES", $1A
    .byte 8                 ; 8 x 16 KB PRG ROM = 128 KB
    .byte 0                 ; no CHR ROM: 8 KB CHR-RAM, tiles uploaded at boot
    .byte $12               ; mapper 1 (MMC1), battery-backed PRG-RAM
    .byte $00               ; mapper high nibble 0, plain iNES
    .byte 1                 ; one 8 KB PRG-RAM page
    .byte 0, 0, 0, 0, 0, 0, 0

.segment "VECTORS"
    .word nmi
    .word reset
    .word irq
