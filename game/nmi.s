; Kestrune demo cartridge -- NMI handler, VRAM queue, frame sync, controller
; and the status-bar scroll split.  Fixed bank.

.segment "FIXED"

; The NMI only touches the PPU when the main loop says its buffers are whole
; (nmi_ready), so a slow frame shows the previous picture instead of a torn one.
nmi:
    pha
    txa
    pha
    tya
    pha
    lda nmi_ready
    beq @no_upload
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    jsr flush_vbuf
    lda #0
    sta nmi_ready
@no_upload:
    lda ppu_on
    beq @no_ppu
    bit PPUSTATUS
    lda #0                  ; status bar is drawn unscrolled from nametable 0
    sta PPUSCROLL
    sta PPUSCROLL
    lda ppu_ctrl
    sta PPUCTRL
    lda ppu_mask
    sta PPUMASK
@no_ppu:
    inc frame_lo
    bne @same
    inc frame_hi
@same:
    pla
    tay
    pla
    tax
    pla
    rti

; Queue entries: address high, address low, flags|length, then the bytes.
; Flag $80 writes down a column.  A zero high byte ends the queue.
flush_vbuf:
    ldx #0
@entry:
    lda vbuf,x
    beq @done
    sta nmi_tmp
    lda vbuf+2,x
    and #$80
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a                   ; $80 -> $04, the +32 step bit
    ora ppu_ctrl
    sta PPUCTRL
    lda nmi_tmp
    sta PPUADDR
    lda vbuf+1,x
    sta PPUADDR
    lda vbuf+2,x
    and #$3F
    tay
    inx
    inx
    inx
@copy:
    lda vbuf,x
    sta PPUDATA
    inx
    dey
    bne @copy
    jmp @entry
@done:
    lda #0
    sta vbuf
    sta vbuf_len
    rts

; A = address high, X = address low, Y = flags|length.
vbuf_header:
    stx vb_tmp
    ldx vbuf_len
    sta vbuf,x
    lda vb_tmp
    sta vbuf+1,x
    tya
    sta vbuf+2,x
    inx
    inx
    inx
    stx vbuf_len
    lda #0
    sta vbuf,x
    rts

; A = byte to append.  Keeps Y.
vbuf_byte:
    ldx vbuf_len
    sta vbuf,x
    inx
    stx vbuf_len
    lda #0
    sta vbuf,x
    rts

wait_frame:
    lda frame_lo
@wait:
    cmp frame_lo
    beq @wait
    rts

; Standard strobe-and-shift read.  Read twice and keep a matching pair so a
; DMC fetch landing on $4016 cannot drop a bit.
read_pads:
    lda pad
    sta pad_prev
@again:
    jsr read_pad_once
    sta tmp7
    jsr read_pad_once
    cmp tmp7
    bne @again
    sta pad
    lda pad_prev
    eor #$FF
    and pad
    sta pad_new
    rts

read_pad_once:
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    ldx #8
@bit:
    lda JOY1
    lsr a
    rol pad_tmp
    dex
    bne @bit
    lda pad_tmp
    rts

; Wait for sprite 0 (parked on the status bar's divider line) to hit, then
; scroll the playfield.  Gives up after a while rather than hang.
split_wait:
@end_of_vblank:
    bit PPUSTATUS
    bvs @end_of_vblank
    ldx #0
    ldy #3
@wait_hit:
    bit PPUSTATUS
    bvs @hit
    dex
    bne @wait_hit
    dey
    bne @wait_hit
    rts
@hit:
    lda cam_lo
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda cam_hi
    and #1
    ora ppu_ctrl
    sta PPUCTRL
    rts
