; Kestrune demo cartridge -- all tile graphics, the CHR-RAM upload and the
; big title logo.  Bank 0.
;
; Tiles are drawn as text: '.' is colour 0, '1' '2' '3' the palette colours.
; Background and sprites share the pattern table at $0000; text tiles sit
; at their ASCII codes so strings need no translation.

; One bitplane byte of an 8-pixel row starting at character 'off' of s.
.macro PLANEBYTE s, off, m
  .scope
  v .set 0
  .repeat 8, i
    .if .strat(s, i + off) = '3'
      v .set v | (128 >> i)
    .elseif (.strat(s, i + off) = '1') && (m = 1)
      v .set v | (128 >> i)
    .elseif (.strat(s, i + off) = '2') && (m = 2)
      v .set v | (128 >> i)
    .endif
  .endrepeat
  .byte v
  .endscope
.endmacro

.macro TILE r0, r1, r2, r3, r4, r5, r6, r7
  PLANEBYTE r0, 0, 1
  PLANEBYTE r1, 0, 1
  PLANEBYTE r2, 0, 1
  PLANEBYTE r3, 0, 1
  PLANEBYTE r4, 0, 1
  PLANEBYTE r5, 0, 1
  PLANEBYTE r6, 0, 1
  PLANEBYTE r7, 0, 1
  PLANEBYTE r0, 0, 2
  PLANEBYTE r1, 0, 2
  PLANEBYTE r2, 0, 2
  PLANEBYTE r3, 0, 2
  PLANEBYTE r4, 0, 2
  PLANEBYTE r5, 0, 2
  PLANEBYTE r6, 0, 2
  PLANEBYTE r7, 0, 2
.endmacro

; A 16x8 sprite: rows of 16 characters become two consecutive tiles.
.macro SPR16 r0, r1, r2, r3, r4, r5, r6, r7
  .repeat 2, h
    PLANEBYTE r0, h * 8, 1
    PLANEBYTE r1, h * 8, 1
    PLANEBYTE r2, h * 8, 1
    PLANEBYTE r3, h * 8, 1
    PLANEBYTE r4, h * 8, 1
    PLANEBYTE r5, h * 8, 1
    PLANEBYTE r6, h * 8, 1
    PLANEBYTE r7, h * 8, 1
    PLANEBYTE r0, h * 8, 2
    PLANEBYTE r1, h * 8, 2
    PLANEBYTE r2, h * 8, 2
    PLANEBYTE r3, h * 8, 2
    PLANEBYTE r4, h * 8, 2
    PLANEBYTE r5, h * 8, 2
    PLANEBYTE r6, h * 8, 2
    PLANEBYTE r7, h * 8, 2
  .endrepeat
.endmacro

; 5x7 letter in colour 1: '#' is ink.  Bit 6 is the leftmost column, so
; every glyph keeps a blank column on each side and a blank bottom row.
.macro GROW s
  .scope
  v .set 0
  .repeat 5, i
    .if .strat(s, i) = '#'
      v .set v | ($40 >> i)
    .endif
  .endrepeat
  .byte v
  .endscope
.endmacro

.macro GLYPH r0, r1, r2, r3, r4, r5, r6
  GROW r0
  GROW r1
  GROW r2
  GROW r3
  GROW r4
  GROW r5
  GROW r6
  .byte 0
  .res 8, 0
.endmacro

.macro BLANKS n
  .res 16 * (n), 0
.endmacro

.segment "BANK0"

misc_tiles:                             ; tiles $00-$04
  BLANKS 1
  TILE "........", "........", "........", "33333333", "22222222", "........", "........", "........"
  BLANKS 2
  TILE "........", "11......", ".1111...", "11111111", ".1111...", "11......", "........", "........"
MISC_COUNT = 5

font_tiles:                             ; tiles $20-$5F
  BLANKS 1                                                                  ; space
  GLYPH "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."        ; !
  BLANKS 11                                                                 ; " # $ % & ' ( ) * + ,
  GLYPH ".....", ".....", ".....", ".###.", ".....", ".....", "....."        ; -
  GLYPH ".....", ".....", ".....", ".....", ".....", ".##..", ".##.."        ; .
  BLANKS 1                                                                  ; /
  GLYPH ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."        ; 0
  GLYPH "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."        ; 1
  GLYPH ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"        ; 2
  GLYPH "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."        ; 3
  GLYPH "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."        ; 4
  GLYPH "#####", "#....", "####.", "....#", "....#", "#...#", ".###."        ; 5
  GLYPH "..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."        ; 6
  GLYPH "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."        ; 7
  GLYPH ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."        ; 8
  GLYPH ".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."        ; 9
  GLYPH ".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."        ; :
  BLANKS 6                                                                  ; ; < = > ? @
  GLYPH ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"        ; A
  GLYPH "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."        ; B
  GLYPH ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."        ; C
  GLYPH "###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."        ; D
  GLYPH "#####", "#....", "#....", "####.", "#....", "#....", "#####"        ; E
  GLYPH "#####", "#....", "#....", "####.", "#....", "#....", "#...."        ; F
  GLYPH ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"        ; G
  GLYPH "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"        ; H
  GLYPH ".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."        ; I
  GLYPH "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."        ; J
  GLYPH "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"        ; K
  GLYPH "#....", "#....", "#....", "#....", "#....", "#....", "#####"        ; L
  GLYPH "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"        ; M
  GLYPH "#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"        ; N
  GLYPH ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."        ; O
  GLYPH "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."        ; P
  GLYPH ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"        ; Q
  GLYPH "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"        ; R
  GLYPH ".####", "#....", "#....", ".###.", "....#", "....#", "####."        ; S
  GLYPH "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."        ; T
  GLYPH "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."        ; U
  GLYPH "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."        ; V
  GLYPH "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."        ; W
  GLYPH "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"        ; X
  GLYPH "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."        ; Y
  GLYPH "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"        ; Z
  BLANKS 5                                                                  ; [ \ ] ^ _
FONT_COUNT = 64

terrain_tiles:                          ; tiles $60-$65
  ; $60 rock
  TILE "22222222", "222.2222", "2222222.", "2.222222", "22222222", "2222.222", ".2222222", "222222.2"
  ; $61 floor surface: moss on rock
  TILE "........", "3..3...3", "33.33.33", "33333333", "32333233", "22232222", "22222222", "222.2222"
  ; $62 ceiling edge: moss hanging under rock
  TILE "22222222", "2222.222", "22232222", "32333233", "33333333", "33.33.33", "3...3..3", "........"
  ; $63 bright star
  TILE "........", "........", "...1....", "..111...", "...1....", "........", "........", "........"
  ; $64 faint star
  TILE "........", "........", "........", "........", ".....2..", "........", "........", "........"
  ; $65 rock, second grain
  TILE "22222222", "22222.22", ".2222222", "22222222", "222.2222", "22222222", "2222222.", "22.22222"
TERRAIN_COUNT = 6

sprite_tiles:                           ; tiles $80-$95
  ; $80/$81 ship, long flame
  SPR16 "..22............", "..2221..........", "3.111111122.....", "33111111111222..", "3311111111111111", "3.111111111.....", "..2221..........", "..22............"
  ; $82/$83 ship, short flame (right half repeats $81)
  SPR16 "..22............", "..2221..........", "..111111122.....", "3311111111111222", "3311111111111111", "..111111111.....", "..2221..........", "..22............"
  ; $84 player shot
  TILE "........", "........", "........", "22111111", "22111111", "........", "........", "........"
  ; $85 enemy bullet
  TILE "........", "........", "..2332..", "..3113..", "..3113..", "..2332..", "........", "........"
  ; $86/$87 wisp, lights left
  SPR16 "......2222......", "....22333322....", "..111111111111..", ".11111111111111.", "2222222222222222", ".11111111111111.", "...3..3..3..3...", "................"
  ; $88/$89 wisp, lights right
  SPR16 "......2222......", "....22333322....", "..111111111111..", ".11111111111111.", "2222222222222222", ".11111111111111.", ".....3..3..3..3.", "................"
  ; $8A/$8B hawk
  SPR16 "..........1111..", "........11222...", "..3311111222....", "333111111111111.", ".33111111111111.", "........11222...", "..........1111..", "................"
  ; $8C/$8D gunner
  SPR16 "....22222222....", "...2111111112...", "3332133311111122", "3332133311111122", "...2111111112...", "....22222222....", ".....2....2.....", "................"
  ; $8E/$8F mine
  SPR16 "....2..22..2....", ".....211112.....", "...2111331112...", "2211113333111122", "2211113333111122", "...2111331112...", ".....211112.....", "....2..22..2...."
  ; $90/$91 explosion, flash
  SPR16 "................", "......3..3......", ".....323323.....", "....32211223....", "....32211223....", ".....323323.....", "......3..3......", "................"
  ; $92/$93 explosion, fireball
  SPR16 "....3..33..3....", "..3.322332233...", ".33222111122233.", "3322211..1122233", "3322211..1122233", ".33222111122233.", "..3.322332233...", "....3..33..3...."
  ; $94/$95 explosion, smoke
  SPR16 "..3.....3....3..", "3....2.....2....", "...2...3.2....3.", ".2....3.....2...", "...3.....2...3..", "2.....2.....3...", "...3.....3....2.", ".3....2......3.."
SPRITE_COUNT = 22

; Quarter blocks for the logo: tile $C0 + q where q bit 0 = top left,
; 1 = top right, 2 = bottom left, 3 = bottom right.  Each 4x4 block is moss
; green with a brown lower edge.
quad_tiles:
.repeat 16, q
  .repeat 2, plane
    .repeat 8, r
      .scope
      m .set 0
      .if r < 4
        .if q & 1
          m .set m | $F0
        .endif
        .if q & 2
          m .set m | $0F
        .endif
      .else
        .if q & 4
          m .set m | $F0
        .endif
        .if q & 8
          m .set m | $0F
        .endif
      .endif
      .if (plane = 0) && ((r & 3) = 3)
        .byte 0
      .else
        .byte m
      .endif
      .endscope
    .endrepeat
  .endrepeat
.endrepeat

; Upload list: first tile, tile count, source.
chr_list:
  .byte $00, MISC_COUNT
  .word misc_tiles
  .byte $20, FONT_COUNT
  .word font_tiles
  .byte $60, TERRAIN_COUNT
  .word terrain_tiles
  .byte $80, SPRITE_COUNT
  .word sprite_tiles
  .byte T_QUAD, 16
  .word quad_tiles
  .byte $FF

; Rendering must be off.  Clears all 8 KB of CHR-RAM, then copies the tiles.
chr_upload:
    bit PPUSTATUS
    lda #0
    sta PPUADDR
    sta PPUADDR
    ldy #32
    ldx #0
@clear:
    sta PPUDATA
    inx
    bne @clear
    dey
    bne @clear

    ldx #0
@entry:
    lda chr_list,x
    cmp #$FF
    beq @done
    pha
    lsr a
    lsr a
    lsr a
    lsr a
    sta PPUADDR             ; tile * 16, high byte
    pla
    asl a
    asl a
    asl a
    asl a
    sta PPUADDR
    lda chr_list+1,x
    sta tmp0                ; tiles left
    lda chr_list+2,x
    sta ptr0
    lda chr_list+3,x
    sta ptr0+1
@tile:
    ldy #0
@byte:
    lda (ptr0),y
    sta PPUDATA
    iny
    cpy #16
    bne @byte
    lda ptr0
    clc
    adc #16
    sta ptr0
    bcc @same_page
    inc ptr0+1
@same_page:
    dec tmp0
    bne @tile
    txa
    clc
    adc #4
    tax
    jmp @entry
@done:
    rts

; ---------------------------------------------------------------------------
; Title logo: the word drawn from the 5x7 font at twice the size, each tile
; holding a 2x2 group of font pixels as quarter blocks.  Rendering off.

logo_text:  .byte "KESTRUNE"
LOGO_ADDR = $2000 + 6 * 32 + 4          ; row 6, column 4; 24 x 4 tiles
col_masks:  .byte $40, $20, $10, $08, $04, $02

lg_tx = tmp0
lg_ty = tmp1
lg_px = tmp2
lg_py = tmp3
lg_q  = tmp4
lg_m  = tmp5

draw_logo:
    lda #0
    sta lg_ty
@row:
    lda lg_ty
    asl a
    asl a
    asl a
    asl a
    asl a
    clc
    adc #<LOGO_ADDR
    tax
    lda #>LOGO_ADDR
    adc #0
    bit PPUSTATUS
    sta PPUADDR
    stx PPUADDR
    lda #0
    sta lg_tx
@column:
    lda #0
    sta lg_q
    lda lg_tx
    asl a
    sta lg_px
    lda lg_ty
    asl a
    sta lg_py
    jsr logo_px
    beq @no_tl
    lda #1
    ora lg_q
    sta lg_q
@no_tl:
    inc lg_px
    jsr logo_px
    beq @no_tr
    lda #2
    ora lg_q
    sta lg_q
@no_tr:
    inc lg_py
    jsr logo_px
    beq @no_br
    lda #8
    ora lg_q
    sta lg_q
@no_br:
    dec lg_px
    jsr logo_px
    beq @no_bl
    lda #4
    ora lg_q
    sta lg_q
@no_bl:
    lda lg_q
    ora #T_QUAD
    sta PPUDATA
    inc lg_tx
    lda lg_tx
    cmp #24
    bne @column
    inc lg_ty
    lda lg_ty
    cmp #4
    bne @row
    rts

; Is font pixel (lg_px, lg_py) of the logo word set?  Result in A and Z.
logo_px:
    lda lg_px
    ldx #0
@div6:
    cmp #6
    bcc @got
    sbc #6
    inx
    bne @div6
@got:
    tay                     ; column inside the letter
    lda col_masks,y
    sta lg_m
    lda logo_text,x
    sec
    sbc #$20
    sta ptr0
    lda #0
    sta ptr0+1
    asl ptr0
    rol ptr0+1
    asl ptr0
    rol ptr0+1
    asl ptr0
    rol ptr0+1
    asl ptr0
    rol ptr0+1
    lda ptr0
    clc
    adc #<font_tiles
    sta ptr0
    lda ptr0+1
    adc #>font_tiles
    sta ptr0+1
    ldy lg_py
    lda (ptr0),y
    and lg_m
    rts
