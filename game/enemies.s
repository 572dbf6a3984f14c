; Kestrune demo cartridge -- enemy waves, behaviour, enemy bullets and
; explosions.  Bank 4.
;
; Types: 1 wisp (bobs along a sine), 2 hawk (steers at the ship),
;        3 gunner (fires aimed shots), 4 mine (slow, takes four hits).

.segment "BANK4"

E_WISP   = 1
E_HAWK   = 2
E_GUNNER = 3
E_MINE   = 4

; frames between spawns at each difficulty step (plus up to 15 random)
spawn_gap:   .byte 64, 54, 46, 40, 34, 29, 25, 21
level_speed: .byte 0, 0, 0, 1, 1, 1, 2, 2
type_speed:  .byte 0, 1, 2, 1, 1
type_hp:     .byte 0, 1, 1, 2, 4
; eight picks per step: which types may appear and how often
type_pick:
    .byte 1, 1, 1, 1, 1, 1, 1, 1
    .byte 1, 1, 1, 1, 1, 2, 2, 1
    .byte 1, 1, 1, 2, 2, 3, 1, 2
    .byte 1, 1, 2, 2, 3, 3, 4, 1
    .byte 1, 2, 2, 3, 3, 4, 1, 2
    .byte 1, 2, 2, 3, 3, 4, 4, 2
    .byte 1, 2, 3, 3, 4, 4, 2, 2
    .byte 2, 2, 3, 3, 4, 4, 2, 3

enemies_update:
    jsr spawn_logic
    lda #NUM_ENEMIES - 1
    sta tmp4
@loop:
    ldy tmp4
    lda en_type,y
    bne @active
    jmp @next
@active:
    lda en_flash,y
    beq @no_flash
    sec
    sbc #1
    sta en_flash,y
@no_flash:
    lda en_t,y
    clc
    adc #1
    sta en_t,y
    lda en_type,y
    cmp #E_HAWK
    beq @hawk
    cmp #E_GUNNER
    beq @gunner
    cmp #E_MINE
    beq @mine

    ; wisp: base line plus a sine wave; late in the game they shoot too
    lda en_t,y
    asl a
    and #63
    tax
    lda sine64,x
    clc
    adc en_base,y
    sta en_y,y
    lda level
    cmp #5
    bcc @move
    lda en_t,y
    and #127
    cmp #64
    bne @move
    jsr enemy_fire
    jmp @move

@hawk:
    lda en_t,y
    and #1
    beq @move
    lda p_dead
    bne @move
    lda p_y
    cmp en_y,y
    beq @move
    bcc @hawk_up
    lda en_y,y
    clc
    adc #1
    sta en_y,y
    jmp @move
@hawk_up:
    lda en_y,y
    sec
    sbc #1
    sta en_y,y
    jmp @move

@gunner:
    lda en_t,y
    and #63
    cmp #40
    bne @move
    jsr enemy_fire
    jmp @move

@mine:
    lda en_t,y
    and #63
    tax
    lda sine64,x
    cmp #$80                ; signed shift: a gentle +-4 bob
    ror a
    cmp #$80
    ror a
    clc
    adc en_base,y
    sta en_y,y

@move:
    ldy tmp4
    lda en_x,y
    sec
    sbc en_speed,y
    bcc @gone
    sta en_x,y
    jmp @next
@gone:
    lda #0
    sta en_type,y
@next:
    dec tmp4
    bmi @all_done
    jmp @loop
@all_done:
    jsr bullets_update
    jmp booms_update

; Enemy Y fires at the ship if the ship is ahead of it.
enemy_fire:
    lda p_dead
    bne @no
    lda en_x,y
    sec
    sbc #24
    bcc @no
    cmp p_x
    bcc @no
    ldx #NUM_EBUL - 1
@find:
    lda eb_on,x
    beq @got
    dex
    bpl @find
@no:
    rts
@got:
    lda #1
    sta eb_on,x
    lda en_x,y
    sta eb_x,x
    lda en_y,y
    sta eb_y,x
    ; aim: straight, or drifting a pixel every other frame up or down
    lda #0
    sta eb_dy,x
    lda p_y
    sec
    sbc en_y,y
    bcs @below
    cmp #256 - 12
    bcs @aimed
    lda #$FF
    sta eb_dy,x
    rts
@below:
    cmp #12
    bcc @aimed
    lda #1
    sta eb_dy,x
@aimed:
    rts

bullets_update:
    ldx #NUM_EBUL - 1
@bullet:
    lda eb_on,x
    beq @next
    lda eb_x,x
    sec
    sbc #3
    bcc @off
    sta eb_x,x
    lda frame_lo
    and #1
    beq @next
    lda eb_y,x
    clc
    adc eb_dy,x
    sta eb_y,x
    cmp #PLAY_TOP
    bcc @off
    cmp #PLAY_BOTTOM - 8
    bcs @off
    jmp @next
@off:
    lda #0
    sta eb_on,x
@next:
    dex
    bpl @bullet
    rts

booms_update:
    ldx #NUM_BOOMS - 1
@boom:
    lda bm_t,x
    beq @next
    dec bm_t,x
@next:
    dex
    bpl @boom
    rts

; ---------------------------------------------------------------------------

spawn_logic:
    ; a formation of wisps comes in one by one along the same line
    lda form_left
    beq @timer
    dec form_timer
    bne @timer
    lda #14
    sta form_timer
    dec form_left
    lda #E_WISP
    ldx form_y
    jsr spawn_enemy
@timer:
    dec spawn_timer
    beq @spawn
    rts
@spawn:
    ldx level
    lda spawn_gap,x
    sta spawn_timer
    jsr rand
    and #15
    clc
    adc spawn_timer
    sta spawn_timer

    jsr rand
    and #7
    sta tmp0
    lda level
    asl a
    asl a
    asl a
    ora tmp0
    tax
    lda type_pick,x
    sta tmp1

    ; choose a height inside the open band where it enters
    lda #244
    jsr terrain_at_x
    ldx #4
    lda tmp1
    cmp #E_WISP
    bne @margin
    ldx #18                 ; room for the wave
@margin:
    stx tmp2
    lda gap_top
    clc
    adc tmp2
    sta tmp3                ; highest start
    lda gap_bot
    sec
    sbc #8
    sec
    sbc tmp2                ; lowest start
    bcc @middle
    cmp tmp3
    bcc @middle
    beq @middle
    sec
    sbc tmp3
    tax
    jsr rand
    jsr scale8
    clc
    adc tmp3
    jmp @place
@middle:
    lda gap_top
    clc
    adc gap_bot
    ror a
    sec
    sbc #4
@place:
    sta tmp3
    lda tmp1
    cmp #E_WISP
    bne @single
    lda level
    cmp #2
    bcc @single
    jsr rand
    and #3
    bne @single
    lda #2
    sta form_left
    lda #14
    sta form_timer
    lda tmp3
    sta form_y
@single:
    lda tmp1
    ldx tmp3
    ; fall through

; A = type, X = starting height.
spawn_enemy:
    sta tmp6
    stx tmp7
    ldy #NUM_ENEMIES - 1
@find:
    lda en_type,y
    beq @got
    dey
    bpl @find
    rts
@got:
    lda tmp6
    sta en_type,y
    lda #240
    sta en_x,y
    lda tmp7
    sta en_base,y
    sta en_y,y
    lda #0
    sta en_t,y
    sta en_flash,y
    ldx tmp6
    lda type_hp,x
    sta en_hp,y
    lda type_speed,x
    ldx level
    clc
    adc level_speed,x
    sta en_speed,y
    rts
