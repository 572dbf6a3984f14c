// Which model the console runs. The per-dot PPU and per-sub-tick bus
// schedule are the reference; the fast paths must leave every record exactly
// as the reference would. A lock-step run switches between the two to prove
// it (runner/lockstep.cpp).
#pragma once
#include <cstdint>

// 1: fast paths on (the default), 0: the reference model only.
extern uint8_t speed_fast_paths;
// Deliberate fault for the lock-step check's own test: when nonzero, the fast
// schedule drops one PPU dot once this many fast cycles have run. Never set
// outside that test.
extern uint64_t speed_fault_after;
// Cycles the fast schedule has taken (counts toward speed_fault_after).
extern uint64_t speed_fast_cycles;
// Deliberate fault in the PPU's line kernel, for the same test: when set, the
// kernel's next run drops the work of one dot (the position still advances),
// then clears it. Never set outside that test.
extern uint8_t speed_fault_kernel;
// Dots the line kernel has run (a test checks that it runs at all).
extern uint64_t speed_kernel_dots;
// The same pair for the line kernel's whole-tile path (eight dots whose
// picture side is taken at once): when set, its next tile gets one pixel's
// opaque flag wrong, then it clears. Never set outside that test.
extern uint8_t speed_fault_tile;
extern uint64_t speed_kernel_tiles;
// The same pair for the line-end kernel (dots 257-340 of the rendering
// lines): when set, its next run that ends before dot 340 drops the work of
// one dot (the position still advances), then clears it. Never set outside
// that test.
extern uint8_t speed_fault_line_end;
extern uint64_t speed_line_end_dots;
// The same pair for the line-end kernel's whole sprite slots and whole
// tiles (eight dots' fetches and latches at once): when set, the next whole
// slot of a visible line whose sprite is in range with a low pattern plane
// other than zero drops that plane (the shifter keeps zero), then it clears.
// Never set outside that test.
extern uint8_t speed_fault_slot;
extern uint64_t speed_line_end_slots;
// The same pair for the sprite evaluation's whole-stretch moves inside the
// line kernel: when set, the next run of out-of-range sprites that stops at
// an in-range one takes that one for out of range too, then clears it.
// Never set outside that test.
extern uint8_t speed_fault_sprite_eval;
extern uint64_t speed_sprite_eval_runs;
// The same pair for whole quiet stretches (rendering off, nothing pending,
// console/ppu.cpp): when set, the next stretch that draws leaves its last
// pixel as it was, then clears. Never set outside that test.
extern uint8_t speed_fault_quiet;
extern uint64_t speed_quiet_dots;
// The line kernel's whole-tile fetches (a tile's name, attribute and two
// pattern fetches taken at once, console/ppu_kernel.h) and its CHR view (the
// eight pattern windows worked out once a run). Faults for the lock-step
// check's own test: speed_fault_tile_fetch 1, the next whole-tile fetch reads
// its low plane at the high plane's address, then it clears; 2, while set,
// the MMC1's folded A12 changes are told to it with the level before the
// last change. speed_fault_chr_view, while set: every run's view reads every
// pattern window but the first one byte early. Never set outside that test.
extern uint8_t speed_fault_tile_fetch;
extern uint8_t speed_fault_chr_view;
extern uint64_t speed_tile_fetches;
// Runs whose MMC1 A12 changes were folded into one report at their end.
extern uint64_t speed_a12_folds;
// The same pair for its whole-sprite copies (an in-range sprite's four
// bytes into secondary OAM at once): when set, the next copy drops the x
// byte's write, then it clears. Never set outside that test.
extern uint8_t speed_fault_sprite_copy;
extern uint64_t speed_sprite_copies;
// Catch-ups that began dot by dot (a register write's countdown still
// running) and went on to the steady path once it ended.
extern uint64_t speed_path_switches;

// Deferred PPU work. Inside a frame run the bus may leave the PPU behind the
// CPU and let it catch up in batches, at the latest when anything could tell
// the difference: a PPU register access, a board access other than a
// program-ROM read, a RAM watch hook, the next vertical-blank edge, the
// odd-frame dot skip, the hook line, or the end of the run. Only boards whose
// CPU-visible side does not follow the PPU's fetches take part.
//
// speed_frame_begin decides whether the run may defer; speed_frame_end (and
// every reader of PPU state in the middle of a run) calls speed_settle first.
extern uint8_t speed_batching;
// Cycles that may still run calm (console/bus_calm.h); 0 takes the grant
// back. Everything that settles the PPU or touches the APU sets it to 0.
extern uint32_t bus_calm_left;
// A grant is paid for when it is made: the cycle counters, the PPU's owed
// half-steps and the APU's owed steps already hold every granted cycle, and
// a calm cycle only counts bus_calm_left down. Whoever ends the grant early
// hands the unused part back first (bus_calm_end), so that anything reading
// those records sees exactly the cycles that ran.
void bus_calm_refund();
inline void bus_calm_end() {
  if (bus_calm_left) bus_calm_refund();
}
// Grants ended early and handed back. Deliberate fault for the lock-step
// check's own test: when set, the next hand-back keeps one cycle's PPU
// half-steps owed, then clears. Never set outside that test.
extern uint64_t speed_calm_refunds;
extern uint8_t speed_fault_calm_refund;
// Cycles run calm (a test checks that they run at all). Deliberate fault for
// the lock-step check's own test: while set, every grant of one or two
// cycles gets one more, past the room that bounded it and not paid for (see
// bus_calm_refund). Never set outside that test.
extern uint64_t speed_calm_cycles;
extern uint8_t speed_fault_calm;
// Cycles of OAM DMA run whole by the DMA lane (console/bus.cpp), and the
// lane's stretches on the quiet path that kept the byte a line-end dot took
// from OAM. Deliberate faults for the lock-step check's own test:
// speed_fault_dma 1, the next stretch that writes leaves the open-bus decay
// clock one dot behind, then it clears; 2 (while set), every stretch that
// kept a line-end byte leaves the one the catch-up found. Never set outside
// that test.
extern uint64_t speed_dma_lane_cycles;
extern uint64_t speed_dma_lane_keeps;
extern uint8_t speed_fault_dma;
void speed_frame_begin();
void speed_frame_end();
void speed_settle();
// The pre-render line's kernel (dots 2-256 of line 261,
// console/ppu_kernel_pre.h) and a visible line's dots 0, 1 and 256 taken one
// pair at a time with the dot known (console/ppu.cpp). Faults for the
// lock-step check's own test: speed_fault_pre, when set, the next pre-render
// run drops the work of one dot (the position still advances), then clears;
// speed_fault_edge, when set, the next dot 256 taken that way drops its work
// (the position still moves), then clears. Never set outside that test.
extern uint8_t speed_fault_pre;
extern uint64_t speed_pre_dots;
extern uint8_t speed_fault_edge;
extern uint64_t speed_edge_dots;
// The line kernel's picture side taken several dots at once where a sprite
// pixel may show (whole tiles: speed_sprite_tiles) and for the part of a
// tile a run starts or ends in (speed_part_tiles). Fault for the lock-step
// check's own test: speed_fault_sprite_tile 1, the next whole tile of that
// kind that shows a sprite pixel shows the background at its first one;
// 2, the next part of a tile gets its last pixel's opaque flag wrong; then
// it clears. Never set outside that test.
extern uint8_t speed_fault_sprite_tile;
extern uint64_t speed_sprite_tiles;
extern uint64_t speed_part_tiles;
// Idle DMC timer reloads folded into the APU's batched steps (a test checks
// that they happen): with no sample byte left, nothing buffered and its
// output silent, the DMC's output-cycle ends only reload the timer and move
// the empty shifter on, so they no longer end the APU's room. Deliberate
// fault for the lock-step check's own test: when set, the next folded
// reload leaves the output unit's bit count as it was, then clears. Never
// set outside that test.
extern uint64_t speed_dmc_folds;
extern uint8_t speed_fault_dmc_fold;
// Single steady dots of lines 240-260 whose records are still, taken by the
// per-dot entries as a position move (console/ppu.cpp, ppu_blank_dot): a
// register access in the vertical blank steps the PPU one half-step at a
// time. Fault for the lock-step check's own test: when set, the next such
// dot leaves the position where it was, then clears. Never set outside
// that test.
extern uint8_t speed_fault_blank_dot;
extern uint64_t speed_blank_dots;
// The line-end kernel's whole passes over all eight sprite slots (dots
// 257-320 in one move, console/ppu_kernel.h). Fault for the lock-step
// check's own test: when set, the next pass of a visible line sets an
// in-range slot's x counter one dot late, then clears. Never set outside that
// test.
extern uint8_t speed_fault_line_slots;
extern uint64_t speed_line_end_passes;
// Output-cycle ends of a playing DMC folded into the APU's batched steps:
// those that leave bits to play only move the output level, the shifter and
// the bit count, so the room runs to the one that takes the next byte.
// Deliberate faults for the lock-step check's own test: 1, the next folded
// end that would move the level leaves it where it was; 2, the next such end
// inside a catch-up with audio on does not make the mix be worked out again;
// then it clears. Never set outside that test.
extern uint64_t speed_dmc_play_folds;
extern uint8_t speed_fault_dmc_play;
// The line-end kernel's whole line ends: dots 257-340 of a rendering line in
// one straight pass (console/ppu_kernel.h, ppu_line_end_whole) when the run
// holds them all, secondary OAM's index starts on 0 and no board must hear
// each A12 edge at its own dot. Fault for the lock-step check's own test:
// when set, the next whole line end leaves coarse x one step short after the
// second tile, then clears. Never set outside that test.
extern uint8_t speed_fault_line_whole;
extern uint64_t speed_line_end_wholes;
// The line kernel's sprite side taking dots 63-65 of a visible line in one
// move (console/ppu_kernel_oam.h): the last clearing pair, the secondary-OAM
// index reset and the evaluation's first read. Fault for the lock-step
// check's own test: when set, the next such move leaves secondary OAM
// marked full, then clears. Never set outside that test.
extern uint8_t speed_fault_oam_fold;
extern uint64_t speed_oam_folds;
// A PPU register access's catch-up and the rest of its cycle inside a
// deferring run (console/bus.cpp, cpu_catch_up_owed): the sub-ticks' PPU
// half-steps are owed as the quick cycle owes them and the rest of each
// sub-tick's work (M2, APU step, NMI and IRQ samples, disk clock) runs in
// its order; the catch-up is settled where the register needs the PPU's
// state. speed_reg_catch_ups counts catch-ups taken that way,
// speed_reg_rests the stretches of sub-ticks after one. Deliberate fault for
// the lock-step check's own test: 1, the next such catch-up drops its last
// dot step (and the latch step after it); 2, the same for the next such
// stretch that owes a dot step; 3, as 1 for the next catch-up on a visible
// line; then it clears. Never set outside that test.
extern uint64_t speed_reg_catch_ups;
extern uint64_t speed_reg_rests;
extern uint8_t speed_fault_reg;
// Rooms of the APU's batched steps that a settle point took back and the
// next step took up again instead of working them out afresh (see
// apu_touch in console/apu_batch.h): a settle point that leaves the APU's
// record as it was leaves the rest of its plain steps plain. Deliberate
// faults for the lock-step check's own test: 1, the next register write
// that leaves something in flight (a countdown, a pending load: no step is
// plain) leaves the kept room standing, then clears; 2, while set, every kept room taken up is one
// step longer. Never set outside that test.
extern uint64_t speed_apu_room_keeps;
extern uint8_t speed_fault_apu_keep;
// Catch-ups whose idle DMC reloads (see speed_dmc_folds) were folded in
// closed form, however many: the timer's place after them, the shifter
// shifted once a reload and the bit count's place in its round of eight.
// Deliberate fault for the lock-step check's own test: when set, the next
// such fold whose bit count comes round to 8 leaves it one reload further
// on, then clears. Never set outside that test.
extern uint64_t speed_dmc_idle_closed;
extern uint8_t speed_fault_idle_closed;
// $2005 writes inside a deferring run owed with the PPU's work and made at
// their place in the catch-up instead of settling it (console/bus.cpp), and
// those of them the line kernel made inside its run (console/ppu_kernel.h).
// Deliberate faults for the lock-step check's own test: 1, the owed writes
// on visible lines of the next catch-up that holds any are made a dot late;
// 2, the next write the line kernel makes has its second step land a dot
// late; then it clears. Never set outside that test.
extern uint64_t speed_scroll_writes;
extern uint64_t speed_scroll_kernel_writes;
// Whole line ends (see speed_line_end_wholes) that held owed scroll writes.
extern uint64_t speed_scroll_line_ends;
extern uint8_t speed_fault_scroll;
// The MMC5 with rendering on (console/boards/mmc5_lines.h): whole tiles of
// a rendering line's dots 1-256 whose reads it was told at once, those of
// them fetched as the split or ExRAM attributes shape them, and whole line
// ends told at once. Deliberate faults for the lock-step check's own test:
// 1, the next stretch of whole tiles told in a frame leaves the board's read
// count a tile short; 2, the next shaped tile whose planes differ reads its
// low plane at the high plane's address; 3, the next line end told leaves
// the name read's repeat count one short; 4, while set, the room reaches
// past the read that moves the scanline IRQ's output by one line; 5, the
// next kernel run on a visible line whose read strobes met three owed M2
// clocks or more leaves them unmet, so that a later strobe counts them all
// as idle; 6, the next time the board's sound is asked for with clocks owed
// it runs one clock fewer; 7, while set, the NMI vector's reads may be calm
// (the board never sees them); 8, while set, calm grants whose steps owe the
// board's sound at once run past the clock that moves its output. Each but
// 4, 7 and 8 clears itself once used; never set outside that test.
extern uint64_t speed_mmc5_tiles;
extern uint64_t speed_mmc5_shaped_tiles;
extern uint64_t speed_mmc5_line_ends;
extern uint8_t speed_fault_mmc5;
