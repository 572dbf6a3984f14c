; Kestrune demo cartridge -- music.  Bank 1.  All tunes in A minor,
; i - VI - III - VII with an E major turnaround.

.segment "BANK1"

; Note numbers: C1 = 1 ... B6 = 72.  The triangle sounds an octave below.
.repeat 6, oct
  .ident(.sprintf("C%d",  oct + 1)) = oct * 12 + 1
  .ident(.sprintf("CS%d", oct + 1)) = oct * 12 + 2
  .ident(.sprintf("D%d",  oct + 1)) = oct * 12 + 3
  .ident(.sprintf("DS%d", oct + 1)) = oct * 12 + 4
  .ident(.sprintf("E%d",  oct + 1)) = oct * 12 + 5
  .ident(.sprintf("F%d",  oct + 1)) = oct * 12 + 6
  .ident(.sprintf("FS%d", oct + 1)) = oct * 12 + 7
  .ident(.sprintf("G%d",  oct + 1)) = oct * 12 + 8
  .ident(.sprintf("GS%d", oct + 1)) = oct * 12 + 9
  .ident(.sprintf("A%d",  oct + 1)) = oct * 12 + 10
  .ident(.sprintf("AS%d", oct + 1)) = oct * 12 + 11
  .ident(.sprintf("B%d",  oct + 1)) = oct * 12 + 12
.endrepeat

REST = 0
HH   = 1                    ; drums
SN   = 2
TH   = 3
KK   = $FE
LOOP = $FF
FIN  = $FC

; note lengths in frames
DUR6  = $80 + 5
DUR12 = $80 + 11
DUR16 = $80 + 15
DUR24 = $80 + 23
DUR32 = $80 + 31
DUR48 = $80 + 47
DUR64 = $80 + 63

song_table:
    .word title_p1, title_p2, title_tri, title_drums
    .word play_p1,  play_p2,  play_tri,  play_drums
    .word over_p1,  over_p2,  over_tri,  over_drums

; --- title: slow, a quarter note is 32 frames -----------------------------

title_p1:
    .byte DUR32, E5, D5, C5, D5
    .byte DUR64, C5, DUR32, A4, C5
    .byte DUR32, G5, E5, C5, E5
    .byte DUR64, D5, DUR32, B4, D5
    .byte DUR32, E5, A5, G5, E5
    .byte DUR64, F5, DUR32, E5, C5
    .byte DUR32, D5, B4, G4, B4
    .byte DUR64, A4, REST
    .byte LOOP

title_p2:
    .byte DUR64, C4, E4,  A3, C4,  E4, G4,  D4, B3
    .byte        C4, E4,  A3, C4,  B3, D4,  A3, E4
    .byte LOOP

title_tri:
    .byte DUR32, A3, E4, A3, E4,  F3, C4, F3, C4
    .byte        C3, G3, C3, G3,  G3, D4, G3, D4
    .byte        A3, E4, A3, E4,  F3, C4, F3, C4
    .byte        G3, D4, G3, D4,  A3, E4, A3, E4
    .byte LOOP

title_drums:
    .repeat 7
    .byte DUR32, KK, HH, SN, HH
    .endrepeat
    .byte DUR32, KK, HH, DUR16, SN, SN, SN, SN
    .byte LOOP

; --- play: driving, a sixteenth is 6 frames -------------------------------

.macro ARP n1, n2, n3, n4
    .repeat 4
    .byte n1, n2, n3, n4
    .endrepeat
.endmacro

.macro BASS lo, hi
    .byte lo, hi, lo, hi, lo, hi, lo, hi
.endmacro

play_p1:
    ; A section
    .byte DUR12, A4, C5, E5, A5, DUR24, G5, E5
    .byte DUR12, F5, E5, C5, A4, DUR24, C5, A4
    .byte DUR12, E5, G5, C6, G5, E5, D5, DUR24, C5
    .byte DUR24, D5, DUR12, B4, D5, DUR24, G5, DUR12, F5, D5
    .byte DUR12, A5, G5, E5, C5, E5, A5, DUR24, C6
    .byte DUR12, C6, A5, F5, C5, DUR24, F5, A5
    .byte DUR12, B5, G5, D5, B4, D5, G5, B5, D6
    .byte DUR24, E5, GS5, B5, E6
    ; B section: long notes over the same chords
    .byte DUR48, E5, DUR24, D5, C5
    .byte DUR48, A4, DUR24, C5, F5
    .byte DUR48, G5, DUR24, E5, C5
    .byte DUR48, D5, DUR24, B4, D5
    .byte DUR24, C5, E5, A5, C6
    .byte DUR24, A5, F5, C5, F5
    .byte DUR24, D5, G5, B5, D6
    .byte DUR48, B5, GS5
    .byte LOOP

play_p2:
    .byte DUR6
    .repeat 2
    ARP A3, C4, E4, A4
    ARP F3, A3, C4, F4
    ARP C4, E4, G4, C5
    ARP G3, B3, D4, G4
    ARP A3, C4, E4, A4
    ARP F3, A3, C4, F4
    ARP G3, B3, D4, G4
    ARP E3, GS3, B3, E4
    .endrepeat
    .byte LOOP

play_tri:
    .byte DUR12
    .repeat 2
    BASS A3, A4
    BASS F3, F4
    BASS C4, C5
    BASS G3, G4
    BASS A3, A4
    BASS F3, F4
    BASS G3, G4
    BASS E3, E4
    .endrepeat
    .byte LOOP

play_drums:
    .repeat 2
    .repeat 7
    .byte DUR12, KK, HH, SN, HH, KK, HH, SN, HH
    .endrepeat
    .byte DUR12, KK, HH, SN, HH, KK, SN, DUR6, SN, SN, TH, TH
    .endrepeat
    .byte LOOP

; --- game over: a falling phrase, then silence ------------------------------

over_p1:
    .byte DUR12, E5, D5, C5, B4, DUR64, A4, FIN
over_p2:
    .byte DUR12, C5, B4, A4, GS4, DUR64, E4, FIN
over_tri:
    .byte DUR48, E4, DUR64, A3, FIN
over_drums:
    .byte DUR48, KK, FIN
