; Kestrune demo cartridge -- sound engine.  Bank 1.
;
; Four music streams (pulse 1 lead, pulse 2 arpeggio, triangle bass, noise
; drums; the drum kick also fires the DMC sample) plus sound effects that
; borrow pulse 2 and the noise channel.  Called once per frame from the main
; loop, never from the NMI, so bank switching can't race it.
;
; Stream bytes:
;   $00        rest
;   $01-$7F    note (semitone, C1 = 1); on the noise stream a drum number
;   $80-$BF    set note length to (byte & $3F) + 1 frames
;   $FE        drum stream only: kick with the DMC sample
;   $FF        jump back to the start of the stream
;   $FC        end of the stream, channel falls silent

.segment "BANK1"

sound_init:
    lda #$0F
    sta SND_CHN
    lda #$30
    sta $4000
    sta $4004
    sta $400C
    lda #$08                ; sweep off, negate set so low notes aren't muted
    sta $4001
    sta $4005
    lda #$80
    sta $4008
    lda #0
    sta sfx_p2_t
    sta sfx_n_t
    sta snd_paused
    sta snd_was_paused
    jsr music_stop
    rts

sound_update:
    lda snd_paused
    cmp snd_was_paused
    beq @steady
    sta snd_was_paused
    cmp #0
    beq @resume
    lda #0                  ; pausing: every channel off, DMC stopped
    sta SND_CHN
    rts
@resume:
    lda #$0F
    sta SND_CHN
    jsr force_hi            ; length counters were cleared; reload them
@steady:
    lda snd_paused
    beq @run
    rts
@run:
    lda music_req
    beq @no_request
    ldx #0
    stx music_req
    cmp #MUSIC_STOP
    bne @start
    jsr music_stop
    jmp @no_request
@start:
    sec
    sbc #1
    jsr music_start
@no_request:
    jsr sfx_start
    ldx #0
@channel:
    jsr channel_step
    inx
    cpx #4
    bne @channel
    jsr out_pulse1
    jsr out_pulse2
    jsr out_triangle
    jsr out_noise
    jmp sfx_tick

force_hi:
    lda #$FF
    sta ch_last_hi+0
    sta ch_last_hi+1
    sta ch_last_hi+2
    sta ch_last_hi+3
    rts

music_stop:
    lda #0
    ldx #3
@off:
    sta ch_on,x
    sta ch_note,x
    dex
    bpl @off
    rts

; A = song number.
music_start:
    asl a
    asl a
    asl a
    tay
    ldx #0
@load:
    lda song_table,y
    sta ch_ptr_lo,x
    sta ch_loop_lo,x
    lda song_table+1,y
    sta ch_ptr_hi,x
    sta ch_loop_hi,x
    lda #1
    sta ch_wait,x
    sta ch_on,x
    lda #0
    sta ch_note,x
    sta ch_age,x
    sta ch_trig,x
    lda #12
    sta ch_len,x
    iny
    iny
    inx
    cpx #4
    bne @load
    jmp force_hi

; X = channel.  Counts down the current note and reads the next one.
channel_step:
    lda ch_on,x
    bne @on
    rts
@on:
    lda ch_age,x
    cmp #$FF
    beq @old
    inc ch_age,x
@old:
    dec ch_wait,x
    beq @read
    rts
@read:
    lda ch_ptr_lo,x
    sta snd_ptr
    lda ch_ptr_hi,x
    sta snd_ptr+1
    ldy #0
@next:
    lda (snd_ptr),y
    iny
    cmp #$80
    bcc @note
    cmp #$C0
    bcc @length
    cmp #$FE
    beq @note
    cmp #$FF
    beq @loop
    lda #0                  ; end of stream
    sta ch_on,x
    sta ch_note,x
    rts
@length:
    and #$3F
    clc
    adc #1
    sta ch_len,x
    jmp @next
@loop:
    lda ch_loop_lo,x
    sta snd_ptr
    lda ch_loop_hi,x
    sta snd_ptr+1
    ldy #0
    jmp @next
@note:
    sta ch_note,x
    lda #0
    sta ch_age,x
    lda #1
    sta ch_trig,x
    lda ch_len,x
    sta ch_wait,x
    tya
    clc
    adc snd_ptr
    sta ch_ptr_lo,x
    lda snd_ptr+1
    adc #0
    sta ch_ptr_hi,x
    rts

; Lead: 25% duty, volume 13 falling one step every 4 frames to 5.
out_pulse1:
    ldy ch_note+0
    beq @silent
    lda ch_on+0
    beq @silent
    lda ch_age+0
    lsr a
    lsr a
    sta snd_tmp
    lda #13
    sec
    sbc snd_tmp
    bcc @floor
    cmp #5
    bcs @vol
@floor:
    lda #5
@vol:
    ora #$70
    sta $4000
    lda period_lo,y
    sta $4002
    lda period_hi,y
    cmp ch_last_hi+0
    beq @done
    sta ch_last_hi+0
    ora #$08
    sta $4003
@done:
    rts
@silent:
    lda #$30
    sta $4000
    rts

; Arpeggio: 50% duty, soft, 7 falling every 8 frames to 3.
out_pulse2:
    lda sfx_p2_t
    bne @busy
    ldy ch_note+1
    beq @silent
    lda ch_on+1
    beq @silent
    lda ch_age+1
    lsr a
    lsr a
    lsr a
    sta snd_tmp
    lda #7
    sec
    sbc snd_tmp
    bcc @floor
    cmp #3
    bcs @vol
@floor:
    lda #3
@vol:
    ora #$B0
    sta $4004
    lda period_lo,y
    sta $4006
    lda period_hi,y
    cmp ch_last_hi+1
    beq @busy
    sta ch_last_hi+1
    ora #$08
    sta $4007
@busy:
    rts
@silent:
    lda #$30
    sta $4004
    rts

; Bass: the triangle has no volume, only on and off through its linear counter.
out_triangle:
    ldy ch_note+2
    beq @silent
    lda ch_on+2
    beq @silent
    lda ch_wait+2
    cmp #2                  ; a short gap before each note keeps it punchy
    bcc @silent
    lda #$FF
    sta $4008
    lda period_lo,y
    sta $400A
    lda period_hi,y
    cmp ch_last_hi+2
    beq @done
    sta ch_last_hi+2
    ora #$08
    sta $400B
@done:
    rts
@silent:
    lda #$80
    sta $4008
    rts

; Drums: 1 = hi-hat, 2 = snare, 3 = low thump; $FE = kick, DMC plus thump.
out_noise:
    lda sfx_n_t
    bne @done
    ldy ch_note+3
    beq @silent
    lda ch_on+3
    beq @silent
    cpy #$FE
    bne @drum
    lda ch_trig+3
    beq @no_dmc
    jsr dmc_play
@no_dmc:
    ldy #3
@drum:
    lda ch_trig+3
    beq @decay
    lda #0
    sta ch_trig+3
    lda drum_period,y
    sta $400E
    lda #$08
    sta $400F
@decay:
    lda ch_age+3
    ldx drum_shift,y
    beq @shifted
@shift:
    lsr a
    dex
    bne @shift
@shifted:
    sta snd_tmp
    lda drum_vol,y
    sec
    sbc snd_tmp
    bcs @vol
    lda #0
@vol:
    ora #$30
    sta $400C
@done:
    rts
@silent:
    lda #$30
    sta $400C
    rts

drum_period: .byte 0, $01, $06, $0D
drum_vol:    .byte 0, 5, 11, 9
drum_shift:  .byte 0, 0, 1, 0

dmc_play:
    lda #$0E                ; rate 14: about 24.9 kHz
    sta $4010
    lda #<((dmc_boom - $C000) / 64)
    sta $4012
    lda #DMC_BOOM_LENREG
    sta $4013
    lda #$0F                ; stop any sample still running, then restart
    sta SND_CHN
    lda #$1F
    sta SND_CHN
    rts

; ---------------------------------------------------------------------------
; Sound effects

SFXP2_SHOOT   = 0
SFXP2_DIE     = 1
SFXP2_LEVELUP = 2
SFXP2_HIT     = 3

sfx_start:
    lda sfx_req
    bne @some
    rts
@some:
    sta snd_tmp
    lda #0
    sta sfx_req
    lda snd_tmp
    and #SFX_DIE
    beq @not_die
    lda #48
    sta sfx_n_t
    lda #1
    sta sfx_n_kind
    lda #SFXP2_DIE
    ldx #40
    ldy #$01
    jsr p2_begin
    jmp dmc_play
@not_die:
    lda snd_tmp
    and #SFX_BOOM
    beq @not_boom
    lda #20
    sta sfx_n_t
    lda #0
    sta sfx_n_kind
    jsr dmc_play
@not_boom:
    lda snd_tmp
    and #SFX_LEVELUP
    beq @not_levelup
    lda #SFXP2_LEVELUP
    ldx #32
    ldy #$00
    jmp p2_begin
@not_levelup:
    lda sfx_p2_t            ; a running jingle or death tone wins
    beq @p2_free
    lda sfx_p2_kind
    cmp #SFXP2_DIE
    beq @done
    cmp #SFXP2_LEVELUP
    beq @done
@p2_free:
    lda snd_tmp
    and #SFX_HIT
    beq @not_hit
    lda #SFXP2_HIT
    ldx #6
    ldy #$00
    jmp p2_begin
@not_hit:
    lda snd_tmp
    and #SFX_SHOOT
    beq @done
    lda #SFXP2_SHOOT
    ldx #8
    ldy #$00
    jmp p2_begin
@done:
    rts

; A = kind, X = frames, Y = starting period high byte (low byte $40).
p2_begin:
    sta sfx_p2_kind
    stx sfx_p2_t
    sty sfx_p2_per+1
    lda #$40
    sta sfx_p2_per
    lda #$FF
    sta ch_last_hi+1
    rts

sfx_tick:
    lda sfx_p2_t
    bne @p2_active
    jmp @noise
@p2_active:
    dec sfx_p2_t
    bne @p2_run
    lda #$30                ; done: hand pulse 2 back to the music
    sta $4004
    lda #$FF
    sta ch_last_hi+1
    jmp @noise
@p2_run:
    ldx sfx_p2_kind
    beq @shoot
    dex
    beq @die
    dex
    beq @levelup
    ; hit: short dull blip
    lda sfx_p2_t
    asl a
    ora #$B0
    sta $4004
    lda #$C0
    sta sfx_p2_per
    lda #$01
    sta sfx_p2_per+1
    jmp @p2_out
@shoot:
    lda sfx_p2_t            ; falling chirp
    clc
    adc #4
    ora #$B0
    sta $4004
    lda sfx_p2_per
    clc
    adc #28
    sta sfx_p2_per
    bcc @p2_out
    inc sfx_p2_per+1
    jmp @p2_out
@die:
    lda sfx_p2_t
    lsr a
    lsr a
    ora #$70
    sta $4004
    lda sfx_p2_per
    clc
    adc #10
    sta sfx_p2_per
    bcc @p2_out
    inc sfx_p2_per+1
    jmp @p2_out
@levelup:
    lda #$3A                ; 12.5% duty, volume 10
    sta $4004
    lda sfx_p2_t
    lsr a
    lsr a
    tay
    lda levelup_notes,y
    tay
    lda period_lo,y
    sta sfx_p2_per
    lda period_hi,y
    sta sfx_p2_per+1
@p2_out:
    lda sfx_p2_per
    sta $4006
    lda sfx_p2_per+1
    and #$07
    cmp ch_last_hi+1
    beq @noise
    sta ch_last_hi+1
    ora #$08
    sta $4007
@noise:
    lda sfx_n_t
    beq @done
    dec sfx_n_t
    bne @n_run
    lda #$30
    sta $400C
    rts
@n_run:
    lda sfx_n_kind
    bne @n_die
    lda #20                 ; explosion: rumble sinking in pitch
    sec
    sbc sfx_n_t
    lsr a
    clc
    adc #4
    sta $400E
    lda sfx_n_t
    lsr a
    clc
    adc #2
    jmp @n_out
@n_die:
    lda #48
    sec
    sbc sfx_n_t
    lsr a
    lsr a
    lsr a
    clc
    adc #7
    sta $400E
    lda sfx_n_t
    lsr a
    lsr a
@n_out:
    cmp #16
    bcc @n_vol
    lda #15
@n_vol:
    ora #$30
    sta $400C
    lda #$08
    sta $400F
@done:
    rts

; played from the end of the list backwards as the timer runs down
levelup_notes: .byte C6, C6, G5, E5, C5, G4, E4, C4
