; Kestrune demo cartridge -- work RAM and battery RAM layout.

.segment "ZEROPAGE"
tmp0:        .res 1         ; scratch, free for any routine
tmp1:        .res 1
tmp2:        .res 1
tmp3:        .res 1
tmp4:        .res 1
tmp5:        .res 1
tmp6:        .res 1
tmp7:        .res 1
ptr0:        .res 2
ptr1:        .res 2
nmi_tmp:     .res 1         ; NMI-only scratch
vb_tmp:      .res 1
frame_lo:    .res 1         ; counts NMIs since power-on
frame_hi:    .res 1
nmi_ready:   .res 1         ; 1 = shadow OAM and VRAM queue are complete
ppu_on:      .res 1         ; 1 = NMI may set scroll and mask
ppu_ctrl:    .res 1         ; $2000 value without nametable bits
ppu_mask:    .res 1
cur_bank:    .res 1
split_on:    .res 1         ; 1 = status bar split via sprite 0
pad:         .res 1
pad_prev:    .res 1
pad_new:     .res 1         ; buttons pressed this frame
pad_tmp:     .res 1
game_state:  .res 1
rng_lo:      .res 1
rng_hi:      .res 1
cam_lo:      .res 1         ; camera X in world pixels
cam_hi:      .res 1
vbuf_len:    .res 1
oam_idx:     .res 1
ax_:         .res 1         ; overlap test boxes
ay_:         .res 1
aw_:         .res 1
ah_:         .res 1
bx_:         .res 1
by_:         .res 1
bw_:         .res 1
bh_:         .res 1
snd_ptr:     .res 2         ; sound engine stream pointer
snd_tmp:     .res 1

.segment "BSS"
vbuf:        .res 160       ; queued VRAM writes: hi, lo, flags|len, data...
col_buf:     .res 26        ; one freshly built playfield column
col_ceil:    .res 64        ; ceiling depth of recently built columns (world column & 63)
col_floor:   .res 64        ; floor height of the same columns

; game
paused:      .res 1
lives:       .res 1
level:       .res 1         ; 0..7
level_timer: .res 2         ; frames until the next level
scroll_speed:.res 1
score:       .res 6         ; decimal digits, most significant first
hiscore:     .res 6
hud_dirty:   .res 1
game_over:   .res 1         ; set by the player code when the last ship is gone
go_timer:    .res 1
new_record:  .res 1
title_seed:  .res 1         ; input history mixed into the random seed

; player
p_x:         .res 1
p_y:         .res 1
p_dead:      .res 1         ; 0 = flying
p_timer:     .res 1         ; respawn delay
p_invuln:    .res 1
fire_cd:     .res 1

shot_on:     .res NUM_SHOTS
shot_x:      .res NUM_SHOTS
shot_y:      .res NUM_SHOTS

en_type:     .res NUM_ENEMIES   ; 0 = free slot
en_x:        .res NUM_ENEMIES
en_y:        .res NUM_ENEMIES
en_base:     .res NUM_ENEMIES
en_t:        .res NUM_ENEMIES
en_hp:       .res NUM_ENEMIES
en_speed:    .res NUM_ENEMIES
en_flash:    .res NUM_ENEMIES
spawn_timer: .res 1
form_left:   .res 1
form_timer:  .res 1
form_y:      .res 1

eb_on:       .res NUM_EBUL
eb_x:        .res NUM_EBUL
eb_y:        .res NUM_EBUL
eb_dy:       .res NUM_EBUL      ; -1, 0 or +1 every other frame

bm_t:        .res NUM_BOOMS     ; explosion frames left, 0 = free
bm_x:        .res NUM_BOOMS
bm_y:        .res NUM_BOOMS

; sound engine
music_req:   .res 1
sfx_req:     .res 1
snd_paused:  .res 1         ; requested by the game
snd_was_paused: .res 1
ch_on:       .res 4         ; pulse 1, pulse 2, triangle, noise
ch_ptr_lo:   .res 4
ch_ptr_hi:   .res 4
ch_loop_lo:  .res 4
ch_loop_hi:  .res 4
ch_wait:     .res 4
ch_len:      .res 4
ch_note:     .res 4
ch_age:      .res 4
ch_last_hi:  .res 4
ch_trig:     .res 4         ; a new note started this frame
sfx_p2_t:    .res 1
sfx_p2_kind: .res 1
sfx_p2_per:  .res 2
sfx_n_t:     .res 1
sfx_n_kind:  .res 1

.segment "SAVE"
save_sig:    .res 8         ; "KESTRUNE" when the battery RAM holds a record
save_hi:     .res 6
save_sum:    .res 1
save_inv:    .res 1         ; save_sum xor $FF

.segment "BSS"
gen_col:     .res 1         ; world column (low 8 bits) to build next
rand_y:      .res 1
mul_a:       .res 1
mul_b:       .res 1
cx_tmp:      .res 1
cx_tmp2:     .res 1
gap_top:     .res 1
gap_bot:     .res 1
boom_x:      .res 1
