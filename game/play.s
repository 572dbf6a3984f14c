; Kestrune demo cartridge -- the player's ship, shots, collisions, score,
; status bar and the sprite table.  Bank 3.

.segment "BANK3"

LEVEL_FRAMES = 600          ; ten seconds per difficulty step

HUD_ROW     = $2040         ; row 2 of nametable 0
HUD_SCORE   = HUD_ROW + 7
HUD_HI      = HUD_ROW + 17
HUD_LIVES   = HUD_ROW + 25
HUD_LEVEL   = HUD_ROW + 29

hud_text:
    .byte " SCORE        HI           ST   "
    ; 32 columns; digits are filled in by hud_digits

; Rendering is off.  Reset the run and draw the status bar.
play_init:
    lda #0
    ldx #5
@score:
    sta score,x
    dex
    bpl @score
    sta cam_lo
    sta cam_hi
    sta level
    sta paused
    sta snd_paused
    sta game_over
    sta new_record
    sta p_dead
    sta fire_cd
    sta form_left
    ldx #NUM_ENEMIES - 1
@enemies:
    sta en_type,x
    dex
    bpl @enemies
    ldx #NUM_SHOTS - 1
@shots:
    sta shot_on,x
    dex
    bpl @shots
    ldx #NUM_EBUL - 1
@bullets:
    sta eb_on,x
    dex
    bpl @bullets
    ldx #NUM_BOOMS - 1
@booms:
    sta bm_t,x
    dex
    bpl @booms
    lda #3
    sta lives
    lda #1
    sta scroll_speed
    lda #<LEVEL_FRAMES
    sta level_timer
    lda #>LEVEL_FRAMES
    sta level_timer+1
    lda #32
    sta p_x
    lda #128
    sta p_y
    lda #90
    sta p_invuln
    sta spawn_timer

    ; status bar: labels on row 2, the divider on row 3
    bit PPUSTATUS
    lda #>HUD_ROW
    sta PPUADDR
    lda #<HUD_ROW
    sta PPUADDR
    ldx #0
@label:
    lda hud_text,x
    sta PPUDATA
    inx
    cpx #32
    bne @label
    lda #T_DIVIDER
    ldx #32
@divider:
    sta PPUDATA
    dex
    bne @divider
    ; the same line in the right-hand nametable: the split lands inside
    ; it, and the lines after the split already use the scrolled position
    lda #>(HUD_ROW + $400 + 32)
    sta PPUADDR
    lda #<(HUD_ROW + $400 + 32)
    sta PPUADDR
    lda #T_DIVIDER
    ldx #32
@divider2:
    sta PPUDATA
    dex
    bne @divider2
    ; the figures, written directly this once
    bit PPUSTATUS
    lda #>HUD_SCORE
    sta PPUADDR
    lda #<HUD_SCORE
    sta PPUADDR
    ldx #0
@digits:
    lda score,x
    ora #'0'
    sta PPUDATA
    inx
    cpx #6
    bne @digits
    lda #>HUD_HI
    sta PPUADDR
    lda #<HUD_HI
    sta PPUADDR
    ldx #0
@hidigits:
    lda hiscore,x
    ora #'0'
    sta PPUDATA
    inx
    cpx #6
    bne @hidigits
    lda #>(HUD_LIVES - 1)
    sta PPUADDR
    lda #<(HUD_LIVES - 1)
    sta PPUADDR
    lda #T_SHIPICON
    sta PPUDATA
    lda lives
    ora #'0'
    sta PPUDATA
    lda #>HUD_LEVEL
    sta PPUADDR
    lda #<HUD_LEVEL
    sta PPUADDR
    lda #'1'
    sta PPUDATA
    lda #0
    sta hud_dirty
    rts

; START toggles the pause; the sound engine follows snd_paused.
; Returns A = 1 while paused.
pause_check:
    lda pad_new
    and #BTN_START
    beq @same
    lda paused
    eor #1
    sta paused
    sta snd_paused
@same:
    lda paused
    rts

; ---------------------------------------------------------------------------

player_update:
    jsr move_shots
    lda p_dead
    beq @alive
    dec p_timer
    bne @wait
    lda lives
    bne @respawn
    lda #1
    sta game_over
@wait:
    rts
@respawn:
    lda #0
    sta p_dead
    lda #32
    sta p_x
    lda #40
    jsr terrain_at_x        ; come back in the middle of the open band
    lda gap_top
    clc
    adc gap_bot
    ror a
    sec
    sbc #4
    sta p_y
    lda #120
    sta p_invuln
    rts

@alive:
    lda pad
    and #BTN_UP
    beq @no_up
    lda p_y
    sec
    sbc #2
    cmp #PLAY_TOP
    bcs @set_up
    lda #PLAY_TOP
@set_up:
    sta p_y
@no_up:
    lda pad
    and #BTN_DOWN
    beq @no_down
    lda p_y
    clc
    adc #2
    cmp #PLAY_BOTTOM - 10
    bcc @set_down
    lda #PLAY_BOTTOM - 10
@set_down:
    sta p_y
@no_down:
    lda pad
    and #BTN_LEFT
    beq @no_left
    lda p_x
    cmp #6
    bcc @no_left
    sbc #2
    sta p_x
@no_left:
    lda pad
    and #BTN_RIGHT
    beq @no_right
    lda p_x
    cmp #200
    bcs @no_right
    adc #2
    sta p_x
@no_right:

    ; fire: holding A or B repeats every 8 frames
    lda fire_cd
    beq @can_fire
    dec fire_cd
    jmp @no_fire
@can_fire:
    lda pad
    and #BTN_A | BTN_B
    beq @no_fire
    ldx #NUM_SHOTS - 1
@free_shot:
    lda shot_on,x
    beq @shoot
    dex
    bpl @free_shot
    bmi @no_fire
@shoot:
    lda #1
    sta shot_on,x
    lda p_x
    clc
    adc #12
    sta shot_x,x
    lda p_y
    sta shot_y,x
    lda #8
    sta fire_cd
    lda sfx_req
    ora #SFX_SHOOT
    sta sfx_req
@no_fire:

    lda p_invuln
    beq @solid
    dec p_invuln
    rts
@solid:
    ; rock: test under the ship's tail and nose
    lda p_x
    clc
    adc #3
    jsr terrain_at_x
    jsr check_gap
    lda p_x
    clc
    adc #13
    jsr terrain_at_x
    jmp check_gap

check_gap:
    lda p_y
    clc
    adc #2
    cmp gap_top
    bcc @crash
    lda p_y
    clc
    adc #5
    cmp gap_bot
    bcs @crash
    rts
@crash:
    jmp kill_player

move_shots:
    ldx #NUM_SHOTS - 1
@shot:
    lda shot_on,x
    beq @next
    lda shot_x,x
    clc
    adc #5
    bcs @off
    cmp #248
    bcs @off
    sta shot_x,x
    jmp @next
@off:
    lda #0
    sta shot_on,x
@next:
    dex
    bpl @shot
    rts

kill_player:
    lda p_dead
    bne @already
    lda #1
    sta p_dead
    sta hud_dirty
    lda #90
    sta p_timer
    dec lives
    lda p_x
    ldy p_y
    jsr spawn_boom
    lda sfx_req
    ora #SFX_DIE
    sta sfx_req
@already:
    rts

; ---------------------------------------------------------------------------

collide_all:
    ldx #NUM_SHOTS - 1
@shot:
    stx tmp4
    lda shot_on,x
    beq @next_shot
    lda shot_x,x
    sta ax_
    lda shot_y,x
    clc
    adc #3
    sta ay_
    lda #8
    sta aw_
    lda #2
    sta ah_
    lda #16
    sta bw_
    lda #8
    sta bh_
    ldy #NUM_ENEMIES - 1
@enemy:
    lda en_type,y
    beq @next_enemy
    lda en_x,y
    sta bx_
    lda en_y,y
    sta by_
    jsr overlap
    bcc @next_enemy
    lda #0
    sta shot_on,x
    sty tmp5
    jsr damage_enemy
    jmp @next_shot
@next_enemy:
    dey
    bpl @enemy
@next_shot:
    ldx tmp4
    dex
    bpl @shot

    lda p_dead
    bne @done
    lda p_invuln
    bne @done
    lda p_x
    clc
    adc #3
    sta ax_
    lda p_y
    clc
    adc #2
    sta ay_
    lda #10
    sta aw_
    lda #4
    sta ah_
    lda #14
    sta bw_
    lda #6
    sta bh_
    ldy #NUM_ENEMIES - 1
@ram:
    lda en_type,y
    beq @next_ram
    lda en_x,y
    clc
    adc #1
    sta bx_
    lda en_y,y
    clc
    adc #1
    sta by_
    jsr overlap
    bcc @next_ram
    sty tmp5
    lda #1                  ; a collision destroys the enemy too
    sta en_hp,y
    jsr damage_enemy
    jmp kill_player
@next_ram:
    dey
    bpl @ram

    lda #4
    sta bw_
    sta bh_
    ldy #NUM_EBUL - 1
@bullet:
    lda eb_on,y
    beq @next_bullet
    lda eb_x,y
    clc
    adc #2
    sta bx_
    lda eb_y,y
    clc
    adc #2
    sta by_
    jsr overlap
    bcc @next_bullet
    lda #0
    sta eb_on,y
    jmp kill_player
@next_bullet:
    dey
    bpl @bullet
@done:
    rts

; Enemy tmp5 takes a hit.
damage_enemy:
    ldy tmp5
    lda en_hp,y
    sec
    sbc #1
    sta en_hp,y
    beq @destroyed
    lda #6
    sta en_flash,y
    lda sfx_req
    ora #SFX_HIT
    sta sfx_req
    rts
@destroyed:
    lda en_type,y
    sta tmp6
    lda #0
    sta en_type,y
    lda en_x,y
    pha
    lda en_y,y
    tay
    pla
    jsr spawn_boom
    lda sfx_req
    ora #SFX_BOOM
    sta sfx_req
    ldy tmp6
    ldx pts_tens,y
    lda pts_hundreds,y
    jmp add_score

; points per enemy type (1 wisp, 2 hawk, 3 gunner, 4 mine)
pts_hundreds: .byte 0, 1, 1, 2, 5
pts_tens:     .byte 0, 0, 5, 0, 0

; A = hundreds, X = tens to add.  Every 10,000 points is worth a ship.
add_score:
    sta tmp7
    txa
    clc
    adc score+4
    cmp #10
    bcc @tens
    sbc #10
    inc tmp7
@tens:
    sta score+4
    lda tmp7
    ldx #3
@digit:
    clc
    adc score,x
    cmp #10
    bcc @last
    sbc #10
    sta score,x
    cpx #2
    bne @carry
    jsr extra_life
@carry:
    lda #1
    dex
    bpl @digit
    lda #9                  ; beyond 999,990: stay there
    ldx #4
@pin:
    sta score,x
    dex
    bpl @pin
    bmi @done
@last:
    sta score,x
@done:
    lda #1
    sta hud_dirty
    rts

extra_life:
    lda lives
    cmp #9
    bcs @full
    inc lives
@full:
    lda sfx_req
    ora #SFX_LEVELUP
    sta sfx_req
    rts

; One difficulty step every LEVEL_FRAMES, eight steps in all.
progress_update:
    lda level_timer
    bne @low
    dec level_timer+1
@low:
    dec level_timer
    lda level_timer
    ora level_timer+1
    bne @same
    lda #<LEVEL_FRAMES
    sta level_timer
    lda #>LEVEL_FRAMES
    sta level_timer+1
    lda level
    cmp #7
    bcs @same
    inc level
    lda #1
    sta hud_dirty
    lda sfx_req
    ora #SFX_LEVELUP
    sta sfx_req
    lda level
    cmp #4
    bcc @same
    lda #2                  ; from the fifth step the ground rushes past
    sta scroll_speed
@same:
    rts

; Queue the figures of the status bar when something changed.
hud_update:
    lda hud_dirty
    bne @write
    rts
@write:
    lda #0
    sta hud_dirty
    lda #>HUD_SCORE
    ldx #<HUD_SCORE
    ldy #6
    jsr vbuf_header
    ldy #0
@score:
    lda score,y
    ora #'0'
    jsr vbuf_byte
    iny
    cpy #6
    bne @score
    lda #>HUD_HI
    ldx #<HUD_HI
    ldy #6
    jsr vbuf_header
    ldy #0
@hi:
    lda hiscore,y
    ora #'0'
    jsr vbuf_byte
    iny
    cpy #6
    bne @hi
    lda #>HUD_LIVES
    ldx #<HUD_LIVES
    ldy #1
    jsr vbuf_header
    lda lives
    ora #'0'
    jsr vbuf_byte
    lda #>HUD_LEVEL
    ldx #<HUD_LEVEL
    ldy #1
    jsr vbuf_header
    lda level
    clc
    adc #'1'
    jmp vbuf_byte

; ---------------------------------------------------------------------------
; Shadow sprite table.  Sprite 0 is the split marker; the rest is rebuilt
; every frame, enemies in a rotating order so crowded lines flicker
; instead of losing the same sprite.

build_oam:
    lda #23                 ; top at line 24; its solid rows meet the divider
    sta OAM+0
    lda #T_DIVIDER
    sta OAM+1
    lda #$20                ; behind the background: invisible, still hits
    sta OAM+2
    lda #128
    sta OAM+3
    lda #4
    sta oam_idx

    lda paused
    beq @not_paused
    lda #<txt_paused
    sta ptr0
    lda #>txt_paused
    sta ptr0+1
    lda #104
    sta tmp0
    lda #112
    sta tmp1
    jsr put_text_sprites
@not_paused:
    lda game_state
    cmp #ST_GAMEOVER
    bne @not_over
    lda #<txt_gameover
    sta ptr0
    lda #>txt_gameover
    sta ptr0+1
    lda #92
    sta tmp0
    lda #112
    sta tmp1
    jsr put_text_sprites
    lda new_record
    beq @not_over
    lda frame_lo
    and #16
    beq @not_over
    lda #<txt_record
    sta ptr0
    lda #>txt_record
    sta ptr0+1
    lda #92
    sta tmp0
    lda #132
    sta tmp1
    jsr put_text_sprites
@not_over:

    ; the ship, blinking while it can't be hurt
    lda p_dead
    bne @no_ship
    lda p_invuln
    beq @ship
    lda frame_lo
    and #4
    beq @no_ship
@ship:
    lda p_x
    sta tmp0
    lda p_y
    sta tmp1
    lda #0
    sta tmp3
    lda frame_lo
    and #4
    beq @flame_a
    lda #T_SHIP_B
    bne @flame
@flame_a:
    lda #T_SHIP_A
@flame:
    sta tmp2
    jsr put_sprite16
@no_ship:

    lda #T_SHOT
    sta tmp2
    lda #0
    sta tmp3
    ldy #NUM_SHOTS - 1
@shot:
    lda shot_on,y
    beq @next_shot
    lda shot_x,y
    sta tmp0
    lda shot_y,y
    sta tmp1
    jsr put_sprite
@next_shot:
    dey
    bpl @shot

    lda #T_EBULLET
    sta tmp2
    lda #3
    sta tmp3
    ldy #NUM_EBUL - 1
@bullet:
    lda eb_on,y
    beq @next_bullet
    lda eb_x,y
    sta tmp0
    lda eb_y,y
    sta tmp1
    jsr put_sprite
@next_bullet:
    dey
    bpl @bullet

    lda frame_lo
    sta tmp5
    lda #NUM_ENEMIES
    sta tmp4
@enemy:
    lda tmp5
    and #NUM_ENEMIES - 1
    tay
    lda en_type,y
    beq @next_enemy
    tax
    lda en_x,y
    sta tmp0
    lda en_y,y
    sta tmp1
    lda enemy_tile,x
    cpx #1
    bne @still
    pha                     ; wisps blink their running lights
    lda en_t,y
    and #8
    lsr a
    lsr a
    sta tmp2
    pla
    clc
    adc tmp2
@still:
    sta tmp2
    lda enemy_attr,x
    sta tmp3
    lda en_flash,y
    beq @normal
    lda #3
    sta tmp3
@normal:
    jsr put_sprite16
@next_enemy:
    inc tmp5
    dec tmp4
    bne @enemy

    lda #3
    sta tmp3
    ldy #NUM_BOOMS - 1
@boom:
    lda bm_t,y
    beq @next_boom
    ldx #T_BOOM + 4
    cmp #7
    bcc @boom_tile
    ldx #T_BOOM + 2
    cmp #13
    bcc @boom_tile
    ldx #T_BOOM
@boom_tile:
    stx tmp2
    lda bm_x,y
    sta tmp0
    lda bm_y,y
    sta tmp1
    jsr put_sprite16
@next_boom:
    dey
    bpl @boom

    lda oam_idx
    beq @full
    jmp hide_rest
@full:
    rts

enemy_tile: .byte 0, T_WISP, T_HAWK, T_GUNNER, T_MINE
enemy_attr: .byte 0, 1, 2, 1, 2
