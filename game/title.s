; Kestrune demo cartridge -- title screen.  Bank 2.

.segment "BANK2"

; Rendering is off: write straight to the nametable.
; Each entry: address (2 bytes), zero-terminated text.
title_texts:
    .word $2000 + 15 * 32 + 10
    .byte "PRESS START", 0
    .word $2000 + 18 * 32 + 8
    .byte "HI SCORE", 0
    .word $2000 + 21 * 32 + 7
    .byte "D-PAD MOVE  A FIRE", 0
    .word $2000 + 23 * 32 + 9
    .byte "START  PAUSE", 0
    .word $2000 + 26 * 32 + 4
    .byte "KESTRUNE DEMO CARTRIDGE", 0
    .word 0

; Scattered stars: address low/high pairs in the top and bottom thirds.
title_stars:
    .word $2000 +  1 * 32 +  3, $2000 +  2 * 32 + 17, $2000 +  3 * 32 + 28
    .word $2000 +  4 * 32 +  9, $2000 +  2 * 32 + 24, $2000 +  4 * 32 + 21
    .word $2000 + 11 * 32 +  2, $2000 + 12 * 32 + 29, $2000 + 13 * 32 + 14
    .word $2000 + 16 * 32 + 27, $2000 + 17 * 32 +  3, $2000 + 20 * 32 + 30
    .word $2000 + 24 * 32 +  1, $2000 + 27 * 32 + 29, $2000 + 28 * 32 + 12
    .word 0

title_draw:
    ldx #0
@text:
    lda title_texts+1,x
    beq @texts_done
    bit PPUSTATUS
    sta PPUADDR
    lda title_texts,x
    sta PPUADDR
    inx
    inx
@char:
    lda title_texts,x
    inx
    cmp #0
    beq @text
    sta PPUDATA
    jmp @char
@texts_done:
    ; record digits after "HI SCORE "
    bit PPUSTATUS
    lda #>($2000 + 18 * 32 + 17)
    sta PPUADDR
    lda #<($2000 + 18 * 32 + 17)
    sta PPUADDR
    ldx #0
@digit:
    lda hiscore,x
    ora #'0'
    sta PPUDATA
    inx
    cpx #6
    bne @digit
    ; stars, alternating bright and faint
    ldx #0
@star:
    lda title_stars+1,x
    beq @stars_done
    sta PPUADDR
    lda title_stars,x
    sta PPUADDR
    txa
    and #2
    lsr a
    clc
    adc #T_STAR1
    sta PPUDATA
    inx
    inx
    jmp @star
@stars_done:
    lda #0
    sta title_seed
    rts

press_text: .byte "PRESS START"
PRESS_ADDR = $2000 + 15 * 32 + 10

; Per frame: blink the prompt, fly a ship past, watch for START.
; Returns A = 1 when the game should begin.
title_update:
    lda title_seed          ; whatever is held while waiting feeds the seed
    asl a
    adc pad
    eor frame_lo
    sta title_seed

    lda frame_lo
    and #31
    beq @show
    cmp #22
    bne @sprites
    lda #' '                ; hide the prompt
    sta tmp0
    jmp @write
@show:
    lda #0
    sta tmp0
@write:
    lda #>PRESS_ADDR
    ldx #<PRESS_ADDR
    ldy #11
    jsr vbuf_header
    ldy #0
@char:
    lda tmp0
    bne @put
    lda press_text,y
@put:
    jsr vbuf_byte
    iny
    cpy #11
    bne @char

@sprites:
    jsr hide_all_sprites
    lda #4
    sta oam_idx
    lda frame_lo            ; ship crossing the screen under the logo
    sta tmp0
    lda #100
    sta tmp1
    lda frame_lo
    and #4
    beq @flame
    lda #T_SHIP_B
    bne @tile
@flame:
    lda #T_SHIP_A
@tile:
    sta tmp2
    lda #0
    sta tmp3
    jsr put_sprite16
    lda pad_new
    and #BTN_START
    beq @wait
    lda #1
    rts
@wait:
    lda #0
    rts
