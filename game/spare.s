; Kestrune demo cartridge -- bank 6 is left free for later levels.

.segment "BANK6"
    .byte "KESTRUNE BANK 6 FREE"
