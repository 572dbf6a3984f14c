// Every fast path beside the reference model, each with its counter and its
// fault switch, in one place. A counter shows that its path runs at all (the
// tests check it goes up, so a path that silently stops being taken proves
// nothing). A fault switch is a deliberate fault for the lock-step check's
// own tests: 0 is off; set, it breaks its path in the way its comment says,
// and the lock-step rows that plant it must catch the difference in the
// frame where it happens. Never set a switch outside those tests. The tests'
// table of switches (tests/support/lockstep_faults.h) names every member of
// SpeedFaults and the row that plants each of its faults.
//
// The members are static: each is a variable of its own, reached as
// SpeedFaults::kernel or SpeedCounters::kernel_dots, so a hot path that
// reads a switch or counts costs exactly what a loose global costs. (Fields
// of one object would not: a whole-program build could no longer fold away
// a switch the program itself never sets, and neighbouring counters bumped
// together get merged into vector adds.)
#pragma once
#include <cstdint>

struct SpeedFaults {
  // --- The bus and the CPU's side -------------------------------------
  // The fast schedule (quick cycles, console/bus.cpp): when nonzero, it drops
  // one PPU dot once this many fast cycles have run (counted by
  // SpeedCounters::schedule_cycles).
  static uint64_t schedule;
  // Calm cycles (console/bus_calm.h): while set, every grant of one or two
  // cycles gets one more, past the room that bounded it and not paid for (see
  // bus_calm_refund).
  static uint8_t calm;
  // A calm grant ended early and handed back: when set, the next hand-back
  // keeps one cycle's PPU half-steps owed, then clears.
  static uint8_t calm_refund;
  // The translated code's whole-instruction calm form (exec/native.h): when
  // set, the next one counts one cycle fewer, then clears.
  static uint8_t native_calm;
  // The translated code's calm loops taken several passes in one step: when
  // set, the next step takes one cycle fewer than its passes hold, then
  // clears.
  static uint8_t native_calm_loop;
  // Loops polling $2002 taken several passes in one step (console/bus.cpp,
  // bus_status_poll_take): when set, the next step that the status cuts
  // short takes every pass the grant and the count allow (reads that would
  // find a bit moved are skipped), then clears.
  static uint8_t status_poll;
  // The interpreter's calm loops taken several passes in one step
  // (console/cpu_step.cpp): 1, the next wait loop (a load from RAM and a
  // branch back to it), 2, the next delay loop (DEX, DEY, INX or INY and a
  // BNE back to it), takes one cycle fewer than its passes hold, 3, the next
  // delay loop whose last pass goes with the others takes one cycle fewer
  // than they all hold, 4, the next delay loop taken whole from its first
  // pass leaves out that pass's branch cycles, then clears.
  static uint8_t interp_loop;
  // The DMA lane (OAM DMA run whole, console/bus.cpp): 1, the next stretch
  // that writes leaves the open-bus decay clock one dot behind, then it
  // clears; 2 (while set), every stretch that kept a line-end byte leaves the
  // one the catch-up found.
  static uint8_t dma_lane;
  // The DMA lane with the MMC5's sound summed into its owed steps: while
  // set, a stretch runs past the clock that moves the board's output, all
  // its steps owed with the output it had.
  static uint8_t dma_lane_sound;
  // A PPU register access's catch-up and the rest of its cycle inside a
  // deferring run (cpu_catch_up_owed, console/bus.cpp): the sub-ticks' PPU
  // half-steps are owed as the quick cycle owes them and the rest of each
  // sub-tick's work (M2, APU step, NMI and IRQ samples, disk clock) runs in
  // its order; the catch-up is settled where the register needs the PPU's
  // state. 1, the next such catch-up drops its last dot step (and the latch
  // step after it); 2, the same for the next stretch of sub-ticks after one
  // that owes a dot step; 3, as 1 for the next catch-up on a visible line;
  // then it clears.
  static uint8_t reg_catch_up;
  // $2005 writes inside a deferring run owed with the PPU's work and made at
  // their place in the catch-up instead of settling it (console/bus.cpp),
  // some of them by the line kernel inside its run (console/ppu_kernel_line.h):
  // 1, the owed writes on visible lines of the next catch-up that holds any
  // are made a dot late; 2, the next write the line kernel makes has its
  // second step land a dot late; then it clears.
  static uint8_t scroll;
  // $2001 writes that change only the emphasis and greyscale, owed as the
  // $2005 writes are (console/bus.cpp): 1, the owed ones on visible lines of
  // the next catch-up that holds any are made a dot late; 2, the next one a
  // line kernel or a whole line end makes inside its run has its emphasis
  // countdown dropped; 3, the next pass that gives a kernel run's columns
  // their emphasis and greyscale leaves its last stretch's first column
  // plain; 4, the next whole line end whose last three columns come out in
  // more than one state leaves them in the pass's; 5, the next whole line
  // end that a countdown reaches leaves its steps to after the pass's last
  // column; 6, the next countdown a run makes in one step whose landing
  // moves the colours lands a dot late; then it clears.
  static uint8_t mask_write;
  // $2000 writes that change only the tables and nametable bits, owed in
  // their two steps (console/bus.cpp): 1, the next one that moves the
  // background table is made without moving it; 2, the next table change a
  // line kernel makes inside its run reaches its fetches a dot late; then it
  // clears. 3, while set, the writes a whole line end makes between its
  // sprite fetches and the next line's tiles wait for the pass's end.
  static uint8_t ctrl_write;
  // A $2000, $2001 or $2005 write owed inside a calm grant, the grant kept
  // (console/bus.cpp): while set, each is made a dot early.
  static uint8_t calm_port;
  // A board that watches the PPU's address bus while the PPU is left behind
  // (console/speed_watch.h), while set: 1, the MMC3's room reaches one line
  // further than its counter allows; 2, a board sees the cycles of a catch-up
  // one late. Inside the PPU's line kernels: 3, the board sees every rise of
  // A12 one CPU cycle late; 4, it misses the next rise (once); 5, it sees
  // every edge at the position the record holds, not the edge's own. 6, a
  // catch-up that goes on from the per-dot to the steady path drops one pair
  // there (once). 7, while set, the MMC3's room on a visible line that
  // may hold the rise raising its IRQ runs 80 dots past that line's first
  // possible rise.
  static uint8_t board;
  // M2 clocks owed to the board and caught up in one go (console/bus_m2.h):
  // 1, the next catch-up runs one clock short, then it clears; 2 (while set),
  // every room that ends at a clock that could raise the IRQ output is one
  // clock longer (that clock is owed with the rest, the line seen a cycle
  // late).
  static uint8_t m2;
  // The disk-system adapter's clocks owed and caught up in one go
  // (console/bus_disk.h): 1, the next catch-up runs one clock short, then it
  // clears; 2 (while set), every room is one clock longer (the clock that
  // does more than count is owed with the rest); 3, the next calm grant
  // that leaves room owes one clock more than the cycles it grants, then it
  // clears; 4 (while set), calm cycles read the BIOS while the disk-ID watch
  // looks at its reads.
  static uint8_t disk;
  // Calm grants with a board's sound summed as steps are owed (console/bus.cpp,
  // calm_expansion): while set, a grant runs past the clock that moves the
  // board's output, all its steps owed with the output it had.
  static uint8_t calm_sound;
  // The interpreter's jump to itself taken in whole passes of the calm grant
  // (exec/run.cpp): when set, the next such step takes one cycle fewer than
  // its passes hold, then clears.
  static uint8_t interp_calm_jump;
  // The MMC5 with rendering on (console/boards/mmc5_lines.h), its side of the
  // bus: while set, its NMI vector's reads may be calm (the board never sees
  // them start its frame detection over).
  static uint8_t mmc5_vector;
  // Its room: while set, the PPU may be left behind one line past the read
  // that moves its scanline IRQ's output.
  static uint8_t mmc5_room;
  // Its idle count met by the read strobes of a catch-up: when set, the next
  // kernel run on a visible line whose strobes met three owed M2 clocks or
  // more leaves them unmet, so that a later strobe counts them all as idle,
  // then clears.
  static uint8_t mmc5_idle;
  // Its RAM that only the CPU sees (PRG-RAM, ExRAM in modes 2-3) read and
  // written with the PPU's work left owed (console/bus.cpp), where code that
  // rewrites the PPU's registers line by line may run: while set, ExRAM
  // accesses in modes 0-1 too (the owed dots then fetch what a write left).
  static uint8_t mmc5_ram;
  // Its ExRAM in modes 2-3 read calm (console/bus_calm.h, bus_calm_exram):
  // while set, every calm read there is answered with the byte after the
  // one it reads.
  static uint8_t mmc5_exram_calm;
  // The interpreter's stretches of instructions from ExRAM (console/cpu.h,
  // CpuStepRun): when set, the next stretch begun there reads its window
  // one byte on, then it clears.
  static uint8_t exram_stretch;
  // The interpreter's stretches going on past a PPU port write owed inside
  // the calm grant (console/cpu_step.cpp, wr_port): when set, the next such
  // write leaves its cycle out of the stretch's count, then it clears.
  static uint8_t port_stretch;
  // MMC1 writes taken with the PPU's work left owed (console/bus.cpp): those
  // that only shift the serial port, and those that reset it or fill the PRG
  // bank register, where nothing they change is read by the PPU. While set,
  // every fifth write into the control register or a CHR select is taken the
  // same way (the owed dots then fetch through the new banks).
  static uint8_t mmc1_write;
  // $2002 reads inside a deferring run answered with the PPU's work still
  // owed where no status bit can change before the read's dot
  // (console/ppu_status.cpp): 1, while set, the horizon reaches one line
  // further than the records allow (a read past a sprite-0 hit or the
  // overflow flag setting is answered from before it); 2, while set, every
  // such read restarts the open-bus decay of bits 5-7 from the settled PPU's
  // clock instead of the read's.
  static uint8_t status_read;

  // --- The PPU's line kernels -----------------------------------------
  // The line kernel (console/ppu_kernel_line.h): when set, its next run drops the
  // work of one dot (the position still advances), then clears.
  static uint8_t kernel;
  // The line kernel's whole-tile path (eight dots whose picture side is
  // taken at once): when set, its next tile gets one pixel's opaque flag
  // wrong, then it clears.
  static uint8_t tile;
  // The line kernel's whole-tile fetches (a tile's name, attribute and two
  // pattern fetches taken at once): 1, the next one reads its low plane at
  // the high plane's address, then it clears; 2, while set, the MMC1's folded
  // A12 changes are told to the board with the level before the last
  // change.
  static uint8_t tile_fetch;
  // The line kernel's CHR view (the eight pattern windows worked out once a
  // run), while set: every run's view reads every pattern window but the
  // first one byte early.
  static uint8_t chr_view;
  // The line kernel's picture side taken several dots at once where a sprite
  // pixel may show (whole tiles) and for the part of a tile a run starts or
  // ends in: 1, the next whole tile of that kind that shows a sprite pixel
  // shows the background at its first one; 2, the next part of a tile gets
  // its last pixel's opaque flag wrong; then it clears.
  static uint8_t sprite_tile;
  // The line kernel's whole tiles made as fetched where sprite pixels show,
  // those pixels laid over the stretch after (ppu_kernel_sprite_overlay):
  // when set, the next stretch that shows a sprite pixel leaves its first
  // one to the background, then clears.
  static uint8_t sprite_overlay;
  // The sprite evaluation's whole-stretch moves inside the line kernel
  // (console/ppu_kernel_oam.h): when set, the next run of out-of-range
  // sprites that stops at an in-range one takes that one for out of range
  // too, then clears.
  static uint8_t sprite_eval;
  // The sprite evaluation's whole-sprite copies (an in-range sprite's four
  // bytes into secondary OAM at once): when set, the next copy drops the x
  // byte's write, then clears.
  static uint8_t sprite_copy;
  // The whole evaluation of a line with fewer than eight sprites on it
  // (dots 65-255 in one move): when set, the next one with a sprite on the
  // line leaves the last of them out of secondary OAM, then clears.
  static uint8_t eval_whole;
  // Dots 63-65 of a visible line in one move (the last clearing pair, the
  // secondary-OAM index reset and the evaluation's first read): when set,
  // the next such move leaves secondary OAM marked full, then clears.
  static uint8_t oam_fold;
  // The line-end kernel (dots 257-340 of the rendering lines): when set, its
  // next run that ends before dot 340 drops the work of one dot (the
  // position still advances), then clears.
  static uint8_t line_end;
  // The line-end kernel's whole sprite slots and whole tiles (eight dots'
  // fetches and latches at once): when set, the next whole slot of a visible
  // line whose sprite is in range with a low pattern plane other than zero
  // drops that plane (the shifter keeps zero), then clears.
  static uint8_t line_end_slot;
  // The line-end kernel's whole passes over all eight sprite slots (dots
  // 257-320 in one move): when set, the next pass of a visible line sets an
  // in-range slot's x counter one dot late, then clears.
  static uint8_t line_end_pass;
  // Whole line ends: dots 257-340 of a rendering line in one straight pass
  // (ppu_line_end_whole) when the run holds them all, secondary OAM's index
  // starts on 0 and no board must hear each A12 edge at its own dot. When
  // set, the next whole line end leaves coarse x one step short after the
  // second tile, then clears.
  static uint8_t line_end_whole;
  // The MMC3's A12 dips a whole line end leaves untold (a fall with a rise
  // four dots on): while set, a fall is taken with the next rise however
  // long A12 stays low before it.
  static uint8_t a12_pair;
  // The same dips a run at a time: with A12 high, the lows from the first on
  // each taken with the rise right after them, up to the first low not
  // followed by one, found at once. When set, the next such run leaves that
  // low untold too (A12 stays high for the board), then clears.
  static uint8_t a12_pair_run;
  // The same whole line ends with 8x8 sprites, their edges from a table by
  // the pattern tables and A12's level (kPpuEdgePlans). When set, the next
  // such line end leaves its first edge untold, then clears.
  static uint8_t edge_plan;
  // The pre-render line's kernel (dots 2-256 of line 261,
  // console/ppu_kernel_pre.h): when set, the next run drops the work of one
  // dot (the position still advances), then clears.
  static uint8_t pre;
  // A visible line's dots 0, 1 and 256 taken one pair at a time with the dot
  // known (console/ppu.cpp), dots 0 and 1 in one call where the batch holds
  // both, the board told only the A12 levels it would take as new: 1, the
  // next dot 256 taken that way drops its work (the position still moves);
  // 2, the next change of A12 at such a dot goes untold. Then clears.
  static uint8_t edge;
  // Single steady dots of lines 240-260 whose records are still, taken by
  // the per-dot entries as a position move (ppu_blank_dot, console/ppu.cpp;
  // a register access in the vertical blank steps the PPU one half-step at
  // a time): when set, the next such dot leaves the position where it was,
  // then clears.
  static uint8_t blank_dot;
  // Whole quiet stretches (rendering off, nothing pending, console/ppu.cpp):
  // when set, the next stretch that draws leaves its last pixel as it was,
  // then clears.
  static uint8_t quiet;
  // The MMC5 told whole tiles at once (console/boards/mmc5_lines.h): when
  // set, the next stretch of them in a frame leaves the board's read count a
  // tile short, then clears.
  static uint8_t mmc5_tiles;
  // The MMC5's shaped tiles (its split or ExRAM attributes): when set, the
  // next one whose planes differ reads its low plane at the high plane's
  // address, then clears.
  static uint8_t mmc5_shaped;
  // The MMC5's shaped tiles of a stretch of whole tiles made in one pass
  // (cart_mmc5_shaped_row): when set, the next such row that holds the
  // column past the split's edge takes that column into the split too, then
  // clears.
  static uint8_t mmc5_shaped_row;
  // The reads of part of a tile the MMC5's line kernel runs start or end
  // in, made at once (cart_mmc5_part_tile): when set, the next one whose
  // name read falls in the split reads the rest of its tile as outside it,
  // then clears.
  static uint8_t mmc5_part;
  // The MMC5 told whole line ends at once: when set, the next one leaves the
  // name read's repeat count one short, then clears.
  static uint8_t mmc5_line_end;
  // A line kernel's run that takes a visible line's dot 256 as well, its
  // last tile a whole one, or starts at dot 0 and takes dot 1, its first tile
  // a whole one (console/ppu.cpp): 1, the next run that takes dot 256 drops
  // that dot's work; 2, the next run that takes dot 1 drops that dot's work
  // (the position still moves); then it clears.
  static uint8_t kernel_edge;
  // A visible line's dot 0 right after a whole line end of the line before,
  // taken as what is left of it once that line end's records are known
  // (ppu_line_turn, console/ppu.cpp): when set, the next such dot leaves the
  // board untold of the bus, then it clears.
  static uint8_t line_turn;
  // The line kernels' pattern view and palette caches, once checked inside
  // a catch-up, taken as they are to its end (ppu_kernel_batch_begin,
  // console/ppu_kernel.h): while set, a new catch-up leaves them held from
  // the one before.
  static uint8_t kernel_caches;

  // --- The APU's owed steps -------------------------------------------
  // Steps owed and caught up in batches (console/apu_batch.h): 1, the next
  // catch-up drops one step's DMC timer count, then it clears; 2 (until
  // cleared), every catch-up with audio on keeps its first step's mix value
  // for all its steps.
  static uint8_t apu_settle;
  // The sound path with audio on (stretches of equal output mixed in one go,
  // the board's sound summed as steps are owed): 1, the next stretch of equal
  // output runs one step past the change that ends it; 2, the next owed
  // step's expansion output is left out of its sample. Each clears itself
  // once used.
  static uint8_t apu_sound;
  // A board's sound brought into the mix by the catch-up of its owed M2
  // clocks, a stretch of one output value at a time (apu_mix_expansion_run):
  // when set, the next stretch whose value differs from the step before it
  // takes its first step at the old value, then it clears.
  static uint8_t sound_feed;
  // Rooms of the batched steps that a settle point took back and the next
  // step took up again instead of working them out afresh (apu_touch): a
  // settle point that leaves the APU's record as it was leaves the rest of
  // its plain steps plain. 1, the next register write that leaves something
  // in flight (a countdown, a pending load: no step is plain) leaves the kept
  // room standing, then clears; 2, while set, every kept room taken up is one
  // step longer.
  static uint8_t apu_keep;
  // Idle DMC timer reloads folded into the batched steps: with no sample byte
  // left, nothing buffered and its output silent, the DMC's output-cycle
  // ends only reload the timer and move the empty shifter on, so they no
  // longer end the APU's room. When set, the next folded reload leaves the
  // output unit's bit count as it was, then clears.
  static uint8_t dmc_fold;
  // Catch-ups whose idle DMC reloads were folded in closed form, however
  // many: the timer's place after them, the shifter shifted once a reload and
  // the bit count's place in its round of eight. When set, the next such fold
  // whose bit count comes round to 8 leaves it one reload further on, then
  // clears.
  static uint8_t dmc_idle_closed;
  // Output-cycle ends of a playing DMC folded into the batched steps: those
  // that leave bits to play only move the output level, the shifter and the
  // bit count, so the room runs to the one that takes the next byte. 1, the
  // next folded end that would move the level leaves it where it was; 2, the
  // next such end inside a catch-up with audio on does not make the mix be
  // worked out again; then it clears.
  static uint8_t dmc_play;
  // The MMC5's sound asked for with its clocks owed (it runs them first):
  // when set, the next time it runs one clock fewer, then clears.
  static uint8_t mmc5_sound;
};

// What each fast path has done since the program started, in the order of
// SpeedFaults (the paths are described there).
struct SpeedCounters {
  // --- The bus and the CPU's side -------------------------------------
  static uint64_t schedule_cycles;  // cycles the fast schedule has taken (counts toward SpeedFaults::schedule)
  static uint64_t calm_cycles;      // cycles run calm
  static uint64_t calm_refunds;     // grants ended early and handed back
  static uint64_t native_calm_instructions;  // instructions run in the whole-instruction calm form
  static uint64_t native_calm_loop_passes;   // calm loop passes taken in one step
  static uint64_t status_poll_passes;        // passes of loops polling $2002 taken in one step
  static uint64_t interp_loop_passes;        // the interpreter's calm wait-loop passes taken in one step
  static uint64_t interp_delay_passes;       // the interpreter's calm delay-loop passes (DEX/DEY/INX/INY, BNE) taken in one step
  static uint64_t interp_delay_ends;         // of those steps, the ones that took the pass falling through too
  static uint64_t interp_delay_entries;      // delay loops taken whole from their first pass's branch on
  static uint64_t dma_lane_cycles;  // cycles of OAM DMA run whole by the DMA lane
  // The lane's stretches on the quiet path that kept the byte a line-end dot
  // took from OAM.
  static uint64_t dma_lane_keeps;
  static uint64_t dma_lane_sound_cycles;  // of them, those with the board's sound summed into the owed steps
  static uint64_t reg_catch_ups;  // register accesses' catch-ups taken with their PPU work owed
  static uint64_t reg_rests;      // stretches of sub-ticks after one
  static uint64_t status_reads;   // $2002 reads answered with the PPU's work left owed
  static uint64_t scroll_writes;         // $2005 writes owed and made in the catch-up
  static uint64_t scroll_kernel_writes;  // those of them the line kernel made inside its run
  static uint64_t scroll_line_ends;      // whole line ends that held owed scroll writes
  static uint64_t mask_writes;           // $2001 writes owed and made in the catch-up
  static uint64_t mask_kernel_writes;    // those of them a line kernel or a whole line end made inside its run
  static uint64_t ctrl_writes;           // $2000 writes owed and made in the catch-up
  static uint64_t ctrl_kernel_writes;    // those of them a line kernel or a whole line end made inside its run
  static uint64_t line_end_shades;       // whole line ends whose last three columns were given their own colours
  static uint64_t line_end_mask_counts;  // whole line ends that a $2001 countdown begun before them reached
  static uint64_t mask_quick_counts;     // $2001 countdowns inside a run made in one step (rendering bits kept)
  static uint64_t mask_rows;             // rows of them a line kernel made in one loop of their own
  static uint64_t line_end_mid_writes;   // register writes whole line ends made between their sprite fetches and tiles
  static uint64_t calm_port_writes;      // of those three kinds, the writes owed inside a calm grant, the grant kept
  static uint64_t colour_passes;         // kernel runs whose columns were given their emphasis and greyscale after
  static uint64_t board_caught_up;  // half-steps the PPU has caught up on (a board defers)
  // Catch-ups that began dot by dot (a register write's countdown still
  // running) and went on to the steady path once it ended.
  static uint64_t path_switches;
  static uint64_t m2_batched;  // M2 clocks caught up in one go
  static uint64_t disk_batched;  // the disk-system adapter's clocks caught up in one go
  static uint64_t interp_calm_jump_passes;  // passes of the interpreter's jump to itself taken in one step
  static uint64_t mmc1_writes;  // MMC1 writes taken with the PPU's work left owed
  static uint64_t mmc5_ram_reads;   // reads of the MMC5's CPU-only RAM taken with the PPU's work left owed
  static uint64_t mmc5_ram_writes;  // and writes
  // Calm reads of its ExRAM in modes 2-3 (with the looks of the loop checks;
  // the operand reads inside the interpreter's fetch window, and the opcode
  // fetches of a stretch after its first, go uncounted).
  static uint64_t mmc5_exram_calm_reads;
  static uint64_t exram_stretches;  // the interpreter's stretches from ExRAM of more than one instruction
  static uint64_t port_stretch_writes;  // calm port writes the interpreter's stretches went on past

  // --- The PPU's line kernels -----------------------------------------
  static uint64_t kernel_dots;   // dots the line kernel has run
  static uint64_t kernel_tiles;  // its whole tiles
  static uint64_t tile_fetches;  // its whole-tile fetches
  static uint64_t a12_folds;     // runs whose MMC1 A12 changes were folded into one report at their end
  static uint64_t sprite_tiles;  // whole tiles where a sprite pixel may show, taken several dots at once
  static uint64_t part_tiles;    // parts of a tile a run starts or ends in, taken the same way
  static uint64_t sprite_overlay_tiles;  // whole tiles made as fetched with sprite pixels laid over them
  static uint64_t sprite_eval_runs;  // whole-stretch moves of the sprite evaluation
  static uint64_t sprite_copies;     // whole-sprite copies into secondary OAM
  static uint64_t eval_wholes;       // whole evaluations of a line (dots 65-255 in one move)
  static uint64_t oam_folds;         // moves over dots 63-65
  static uint64_t line_end_dots;     // dots the line-end kernel has run
  static uint64_t line_end_slots;    // its whole sprite slots
  static uint64_t line_end_passes;   // its whole passes over the eight slots
  static uint64_t line_end_wholes;   // whole line ends
  static uint64_t a12_pairs;         // A12 dips in them that no board needed to hear
  static uint64_t a12_pair_runs;     // runs of such dips found at once
  static uint64_t edge_plans;        // whole line ends whose edges came from a table
  static uint64_t pre_dots;    // dots of the pre-render line's kernel
  static uint64_t edge_dots;   // dots 256 taken with the dot known
  static uint64_t blank_dots;  // still blank dots taken as a position move
  static uint64_t quiet_dots;  // dots of whole quiet stretches
  static uint64_t mmc5_tiles;         // whole tiles the MMC5 was told at once
  static uint64_t mmc5_shaped_tiles;  // those of them fetched as its split or ExRAM attributes shape them
  static uint64_t mmc5_shaped_rows;   // stretches of shaped tiles made in one pass
  static uint64_t mmc5_parts;         // parts of a tile whose reads were made at once
  static uint64_t mmc5_line_ends;     // whole line ends it was told at once
  static uint64_t kernel_edges;       // line kernel runs that took a visible line's dot 256
  static uint64_t kernel_starts;      // line kernel runs that took a visible line's dot 1
  static uint64_t line_turns;         // visible lines' dots 0 taken right after a whole line end
  static uint64_t kernel_caches_held;  // kernel calls that took the view or palette as checked in their catch-up

  // --- The APU's owed steps -------------------------------------------
  static uint64_t apu_batched_steps;  // steps caught up in batches
  // With audio on: the stretches of equal output a catch-up mixed in one go
  // each, and the steps owed with the board's sound summed as they were owed.
  static uint64_t apu_sound_segments;
  static uint64_t apu_expansion_owed_steps;
  static uint64_t sound_fed_steps;  // steps of a board's sound its clocks' catch-up brought in
  static uint64_t apu_room_keeps;   // kept rooms taken up again
  static uint64_t dmc_folds;        // idle DMC reloads folded
  static uint64_t dmc_idle_closed;  // catch-ups that folded them in closed form
  static uint64_t dmc_play_folds;   // output-cycle ends of a playing DMC folded
};

