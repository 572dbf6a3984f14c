; Kestrune demo cartridge -- terrain and the scrolling playfield.  Bank 5.
;
; The world is an endless loop of 128 terrain columns (table in tables.s).
; Each 8-pixel step of the camera builds the column just beyond the right
; edge and queues it for the NMI.

.segment "BANK5"

; Build world column gen_col into col_buf (26 rows, nametable rows 4-29)
; and note its ceiling and floor for collisions.
level_make_column:
    lda gen_col
    and #127
    tax
    lda terrain,x
    and #$0F
    sta tmp1                ; floor height
    lda terrain,x
    lsr a
    lsr a
    lsr a
    lsr a
    sta tmp0                ; ceiling depth
    lda gen_col
    and #63
    tax
    lda tmp0
    sta col_ceil,x
    lda tmp1
    sta col_floor,x
    lda #26
    sec
    sbc tmp1
    sta tmp2                ; first floor row
    lda gen_col             ; star scatter: a hash of column and row
    asl a
    asl a
    asl a
    sta tmp3
    lda gen_col
    asl a
    asl a
    clc
    adc tmp3
    adc gen_col
    sta tmp3                ; column * 13
    ldy #0
@row:
    cpy tmp0
    bcs @below_ceiling
    tya
    clc
    adc #1
    cmp tmp0
    beq @ceiling_edge
    jsr rock_tile
    jmp @store
@ceiling_edge:
    lda #T_CEIL
    jmp @store
@below_ceiling:
    cpy tmp2
    bcc @open
    beq @floor_edge
    jsr rock_tile
    jmp @store
@floor_edge:
    lda #T_FLOOR
    jmp @store
@open:
    lda tmp3
    lsr a
    lsr a
    lsr a
    eor tmp3
    and #63
    cmp #7
    beq @bright
    cmp #41
    beq @faint
    lda #T_BLANK
    jmp @store
@bright:
    lda #T_STAR1
    jmp @store
@faint:
    lda #T_STAR2
@store:
    sta col_buf,y
    lda tmp3
    clc
    adc #29
    sta tmp3
    iny
    cpy #26
    bne @row
    rts

rock_tile:
    tya
    eor gen_col
    and #1
    beq @first
    lda #T_ROCK2
    rts
@first:
    lda #T_ROCK
    rts

; Advance the camera; queue a new column when it crosses a tile edge.
level_scroll:
    jsr camera_column
    sta tmp4
    lda cam_lo
    clc
    adc scroll_speed
    sta cam_lo
    lda cam_hi
    adc #0
    sta cam_hi
    jsr camera_column
    cmp tmp4
    bne @new_column
    rts
@new_column:
    clc
    adc #32
    sta gen_col
    jsr level_make_column
    jmp queue_column

; A = low 8 bits of (camera x / 8).
camera_column:
    lda cam_hi
    asl a
    asl a
    asl a
    asl a
    asl a
    sta tmp5
    lda cam_lo
    lsr a
    lsr a
    lsr a
    ora tmp5
    rts
