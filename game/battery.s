; Kestrune demo cartridge -- high score in battery-backed RAM at $6000.
; A signature and a checksum tell a kept record from fresh, random RAM.

.segment "FIXED"

sig_text:   .byte "KESTRUNE"
default_hi: .byte 0, 0, 5, 0, 0, 0

load_hiscore:
    ldx #7
@sig:
    lda save_sig,x
    cmp sig_text,x
    bne @fresh
    dex
    bpl @sig
    jsr save_checksum
    cmp save_sum
    bne @fresh
    eor #$FF
    cmp save_inv
    bne @fresh
    ldx #5
@copy:
    lda save_hi,x
    cmp #10
    bcs @fresh
    sta hiscore,x
    dex
    bpl @copy
    rts
@fresh:
    ldx #5
@default:
    lda default_hi,x
    sta hiscore,x
    dex
    bpl @default
    ; fall through

save_hiscore:
    ldx #7
@sig:
    lda sig_text,x
    sta save_sig,x
    dex
    bpl @sig
    ldx #5
@digits:
    lda hiscore,x
    sta save_hi,x
    dex
    bpl @digits
    jsr save_checksum
    sta save_sum
    eor #$FF
    sta save_inv
    rts

; Rotate-and-add over the stored digits.
save_checksum:
    lda #$5A
    ldx #5
@loop:
    asl a
    adc save_hi,x
    dex
    bpl @loop
    rts

; Called at game over: a better score becomes the record and is saved.
check_record:
    lda #0
    sta new_record
    ldx #0
@compare:
    lda score,x
    cmp hiscore,x
    bcc @keep
    bne @better
    inx
    cpx #6
    bne @compare
@keep:
    rts
@better:
    ldx #5
@copy:
    lda score,x
    sta hiscore,x
    dex
    bpl @copy
    jsr save_hiscore
    lda #1
    sta new_record
    sta hud_dirty
    rts
