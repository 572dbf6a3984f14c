; Kestrune demo cartridge -- power-on, MMC1 control, the main loop and the
; state changes between title, play and game over.  Everything here lives in
; the fixed bank so it can switch the $8000 window freely.

.segment "FIXED"

irq:
    rti                     ; no IRQ sources are enabled

reset:
    sei
    cld
    ldx #$40
    stx FRAMECNT            ; no APU frame IRQ
    ldx #$FF
    txs
    inx
    stx PPUCTRL             ; NMI off while we set up
    stx PPUMASK
    stx $4010               ; no DMC IRQ
    bit PPUSTATUS
@wait1:
    bit PPUSTATUS           ; the PPU needs two vblanks to warm up
    bpl @wait1

    txa
@clear:
    sta $0000,x
    sta $0100,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
    jsr hide_all_sprites

    ; MMC1: a write with bit 7 set empties the shift register.  Plain STA
    ; only: the mapper ignores the second write of a read-modify-write.
    lda #$80
    sta MMC1_CTRL
    lda #%01110             ; vertical mirroring, $C000 fixed, 8 KB CHR
    jsr mmc1_set_ctrl
    lda #0
    jsr mmc1_set_chr0
    lda #0
    jsr set_bank            ; also enables PRG-RAM (bit 4 clear)

@wait2:
    bit PPUSTATUS
    bpl @wait2

    lda #0
    sta SND_CHN
    lda #$80                ; NMI on; tiles for both layers at $0000
    sta ppu_ctrl
    lda #%00011110          ; show background and sprites, left column too
    sta ppu_mask

    jsr load_palette
    FARCALL BANK_GFX, chr_upload
    FARCALL BANK_SOUND, sound_init
    jsr load_hiscore
    lda ppu_ctrl
    sta PPUCTRL             ; frames start ticking from here
    jsr start_title

main_loop:
    jsr wait_frame
    jsr read_pads
    lda split_on
    beq @no_split
    jsr split_wait
@no_split:
    FARCALL BANK_SOUND, sound_update
    lda game_state
    cmp #ST_PLAY
    beq @play
    cmp #ST_GAMEOVER
    beq @over
    jsr title_frame
    jmp @done
@play:
    jsr play_frame
    jmp @done
@over:
    jsr gameover_frame
@done:
    lda #1
    sta nmi_ready
    jmp main_loop

; ---------------------------------------------------------------------------
; MMC1 serial writes: five STAs, bit 0 first, never on consecutive cycles.

mmc1_set_ctrl:
    sta MMC1_CTRL
    lsr a
    sta MMC1_CTRL
    lsr a
    sta MMC1_CTRL
    lsr a
    sta MMC1_CTRL
    lsr a
    sta MMC1_CTRL
    rts

mmc1_set_chr0:
    sta MMC1_CHR0
    lsr a
    sta MMC1_CHR0
    lsr a
    sta MMC1_CHR0
    lsr a
    sta MMC1_CHR0
    lsr a
    sta MMC1_CHR0
    rts

; A = 16 KB bank for $8000.  Bit 4 of the value stays clear, which keeps the
; battery RAM at $6000 enabled.
set_bank:
    sta cur_bank
    sta MMC1_PRG
    lsr a
    sta MMC1_PRG
    lsr a
    sta MMC1_PRG
    lsr a
    sta MMC1_PRG
    lsr a
    sta MMC1_PRG
    rts

; ---------------------------------------------------------------------------
; State changes

start_title:
    jsr ppu_off
    lda #0
    sta split_on
    sta paused
    sta snd_paused
    lda #ST_TITLE
    sta game_state
    jsr clear_nametables
    FARCALL BANK_GFX, draw_logo
    FARCALL BANK_TITLE, title_draw
    jsr hide_all_sprites
    lda #SONG_TITLE + 1
    sta music_req
    jmp ppu_enable

title_frame:
    FARCALL BANK_TITLE, title_update
    cmp #0
    bne start_play
    rts

start_play:
    ; The run is decided by when START came and what was held before it,
    ; so a recorded input sequence always replays the same game.
    lda frame_lo
    eor title_seed
    sta rng_lo
    lda frame_hi
    ora #$80
    sta rng_hi
    jsr ppu_off
    jsr clear_nametables
    FARCALL BANK_PLAY, play_init
    lda #0
    sta gen_col
@column:
    FARCALL BANK_LEVEL, level_make_column
    jsr write_column_direct
    inc gen_col
    lda gen_col
    cmp #33
    bne @column
    FARCALL BANK_PLAY, build_oam
    lda #1
    sta split_on
    lda #ST_PLAY
    sta game_state
    lda #SONG_PLAY + 1
    sta music_req
    jmp ppu_enable

play_frame:
    FARCALL BANK_PLAY, pause_check
    cmp #0
    bne @frozen
    FARCALL BANK_LEVEL, level_scroll
    FARCALL BANK_PLAY, player_update
    FARCALL BANK_ENEMY, enemies_update
    FARCALL BANK_PLAY, collide_all
    FARCALL BANK_PLAY, progress_update
@frozen:
    FARCALL BANK_PLAY, hud_update
    FARCALL BANK_PLAY, build_oam
    lda game_over
    bne enter_gameover
    rts

enter_gameover:
    lda #ST_GAMEOVER
    sta game_state
    lda #0
    sta go_timer
    lda #SONG_GAMEOVER + 1
    sta music_req
    jsr check_record
    FARCALL BANK_PLAY, hud_update
    rts

gameover_frame:
    FARCALL BANK_ENEMY, booms_update
    FARCALL BANK_PLAY, hud_update
    FARCALL BANK_PLAY, build_oam
    lda go_timer
    cmp #255
    beq @back
    inc go_timer
    cmp #60
    bcc @stay
    lda pad_new
    and #BTN_START
    bne @back
@stay:
    rts
@back:
    jmp start_title

; ---------------------------------------------------------------------------
; PPU helpers for the moments when rendering is off.

ppu_off:
    jsr wait_frame
    lda #0
    sta ppu_on
    sta nmi_ready
    sta PPUMASK
    sta vbuf
    sta vbuf_len
    rts

ppu_enable:
    lda #0
    sta vbuf
    sta vbuf_len
    jsr wait_frame
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda ppu_ctrl
    sta PPUCTRL
    lda ppu_mask
    sta PPUMASK
    lda #1
    sta ppu_on
    rts

; Both nametables and their attribute tables to tile 0 / palette 0.
clear_nametables:
    bit PPUSTATUS
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #8
    ldx #0
@loop:
    sta PPUDATA
    inx
    bne @loop
    dey
    bne @loop
    rts

load_palette:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@loop:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @loop
    rts

palette:
    ; background: text white, rock brown, moss green
    .byte $0F, $30, $17, $2A,  $0F, $30, $17, $2A,  $0F, $30, $17, $2A,  $0F, $30, $17, $2A
    ; sprites: ship, wisps and gunners, hawks and mines, shots and text
    .byte $0F, $30, $21, $16,  $0F, $2A, $19, $38,  $0F, $24, $14, $30,  $0F, $30, $27, $16

; gen_col -> A = high, X = low address of that column's first playfield row.
column_addr:
    lda gen_col
    and #31
    ora #$80                ; row 4
    tax
    lda gen_col
    and #32
    beq @left
    lda #$24
    rts
@left:
    lda #$20
    rts

write_column_direct:
    jsr column_addr
    sta PPUADDR
    stx PPUADDR
    lda ppu_ctrl
    ora #$04                ; step down the column
    sta PPUCTRL
    ldx #0
@loop:
    lda col_buf,x
    sta PPUDATA
    inx
    cpx #26
    bne @loop
    lda ppu_ctrl
    sta PPUCTRL
    rts

queue_column:
    jsr column_addr
    ldy #$80 | 26
    jsr vbuf_header
    ldy #0
@loop:
    lda col_buf,y
    jsr vbuf_byte
    iny
    cpy #26
    bne @loop
    rts

; ---------------------------------------------------------------------------
; Small shared helpers callable from any bank.

; Galois LFSR, 16 bits; returns a fresh byte in A.  Keeps X and Y.
rand:
    sty rand_y
    ldy #8
    lda rng_lo
@bit:
    asl a
    rol rng_hi
    bcc @skip
    eor #$39
@skip:
    dey
    bne @bit
    sta rng_lo
    ldy rand_y
    rts

; A = (A * X) >> 8
scale8:
    sta mul_a
    stx mul_b
    lda #0
    ldx #8
@bit:
    lsr mul_b
    bcc @skip
    clc
    adc mul_a
@skip:
    ror a
    dex
    bne @bit
    rts

; A = screen x -> A = world column (low 8 bits) under that pixel.
col_at_x:
    clc
    adc cam_lo
    sta cx_tmp
    lda cam_hi
    adc #0
    asl a
    asl a
    asl a
    asl a
    asl a
    sta cx_tmp2
    lda cx_tmp
    lsr a
    lsr a
    lsr a
    ora cx_tmp2
    rts

; A = screen x -> gap_top / gap_bot: the open band of the terrain there.
terrain_at_x:
    jsr col_at_x
    and #63
    tax
    lda col_ceil,x
    asl a
    asl a
    asl a
    clc
    adc #PLAY_TOP
    sta gap_top
    lda col_floor,x
    asl a
    asl a
    asl a
    sta gap_bot
    lda #PLAY_BOTTOM
    sec
    sbc gap_bot
    sta gap_bot
    rts

; Sprite writer: tmp0 = x, tmp1 = top y, tmp2 = tile, tmp3 = attributes.
put_sprite:
    ldx oam_idx
    beq @full               ; wrapped: table is full
    lda tmp1
    sec
    sbc #1                  ; sprites appear one line below their Y
    sta OAM,x
    lda tmp2
    sta OAM+1,x
    lda tmp3
    sta OAM+2,x
    lda tmp0
    sta OAM+3,x
    inx
    inx
    inx
    inx
    stx oam_idx
@full:
    rts

; Two sprites side by side: tiles tmp2 and tmp2+1.
put_sprite16:
    jsr put_sprite
    lda tmp0
    cmp #248
    bcs @done
    adc #8
    sta tmp0
    inc tmp2
    jsr put_sprite
    dec tmp2
    lda tmp0
    sec
    sbc #8
    sta tmp0
@done:
    rts

; Text made of sprites (ptr0 = zero-terminated string, tmp0 = x, tmp1 = y).
put_text_sprites:
    lda #3
    sta tmp3
    ldy #0
@loop:
    lda (ptr0),y
    beq @done
    cmp #' '
    beq @next
    sta tmp2
    jsr put_sprite
@next:
    lda tmp0
    clc
    adc #8
    sta tmp0
    iny
    bne @loop
@done:
    rts

hide_all_sprites:
    lda #0
    sta oam_idx
hide_rest:
    ldx oam_idx
    lda #$FF
@loop:
    sta OAM,x
    inx
    inx
    inx
    inx
    bne @loop
    rts

txt_paused:   .byte "PAUSED", 0
txt_gameover: .byte "GAME OVER", 0
txt_record:   .byte "HI SCORE!", 0

; A = x, Y = y: start an explosion there (reuses the first slot if all busy).
spawn_boom:
    sta boom_x
    ldx #NUM_BOOMS - 1
@find:
    lda bm_t,x
    beq @got
    dex
    bpl @find
    ldx #0
@got:
    lda #18
    sta bm_t,x
    lda boom_x
    sta bm_x,x
    tya
    sta bm_y,x
    rts

; Box overlap: (ax_, ay_, aw_, ah_) against (bx_, by_, bw_, bh_).
; Carry set when they touch.  Keeps X and Y.
overlap:
    lda ax_
    sec
    sbc bx_
    bcs @a_right
    eor #$FF                ; carry is clear: this negates, giving bx - ax
    adc #1
    cmp aw_
    bcs @apart
    bcc @check_y
@a_right:
    cmp bw_
    bcs @apart
@check_y:
    lda ay_
    sec
    sbc by_
    bcs @a_below
    eor #$FF
    adc #1
    cmp ah_
    bcs @apart
    sec
    rts
@a_below:
    cmp bh_
    bcs @apart
    sec
    rts
@apart:
    clc
    rts
