// The table of every fast path's fault switch (SpeedFaults,
// console/speed_paths.h): each fault a switch can plant, by the value that
// plants it, with the lock-step row that must catch it, named by its test
// program, its suite and the end of its name. A new fast path's switch is
// declared in SpeedFaults and named here, in one place: the lock-step rows
// turn it off through this table, and the checks below fail while a member
// of SpeedFaults has no entry or an entry names a row that does not exist.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/speed_paths.h"

// Ties each planted fault to the test row that has to catch it and checks the pairing from both
// ends. The table holds the live address and size of each switch, which lets the reset clear them
// without knowing their types. One check reads the SpeedFaults header as text and compares its
// member names with the table's in both directions; the other looks the entries' rows up in
// GoogleTest's own registry. Both return readable problem lines, and an empty list means that
// nothing was found amiss.
struct LockstepFault {
  const char* name;     // the SpeedFaults member
  // Untyped so that one-byte and eight-byte switches fit in one table. Anything that writes
  // through it has to respect size, or it would leave part of a wide member set or run past a
  // narrow one.
  void* address;        // the member itself
  size_t size;          // and its size
  // One byte is enough for each value listed, the largest being 7 for board, even where the member
  // itself is wider.
  uint8_t value;        // the value that plants the fault (for `schedule`, any count of cycles)
  const char* program;  // the test program holding the row
  const char* suite;    // the row's suite, as GoogleTest names it
  const char* row;      // how the row's name ends
};

// SpeedFaults' members are static, so &SpeedFaults::member is an ordinary address that converts to
// void*, not a pointer to member. Name, address and size all come from the one macro argument and
// cannot drift apart, and an entry for a member that does not exist fails to compile.
#define LOCKSTEP_FAULT(member, value, program, suite, row) \
  LockstepFault { #member, &SpeedFaults::member, sizeof SpeedFaults::member, value, program, suite, row }

// A member may have several entries, one for each value and row: status_poll 1 is listed for both
// test programs, and kernel_edge has five entries over two values. Code that walks the table must
// not take a name, or a name with its value, as a unique key.
inline const std::vector<LockstepFault>& lockstep_fault_table() {
  // Built on the first call, and a single copy is shared by all the source files that include this
  // header, since the function is inline. The entries are const, but the switches they point at
  // are not.
  static const std::vector<LockstepFault> table = {
      // The bus and the CPU's side.
      LOCKSTEP_FAULT(schedule, 1, "unit_lockstep", "Frames/Lockstep", "_fault_40000"),
      LOCKSTEP_FAULT(calm, 1, "unit_lockstep", "Frames/Lockstep", "_calm_fault"),
      LOCKSTEP_FAULT(calm_refund, 1, "unit_lockstep", "Frames/Lockstep", "_calm_refund_fault"),
      LOCKSTEP_FAULT(native_calm, 1, "unit_native_lockstep", "Demo/NativeLockstep", "_calm_form_fault"),
      LOCKSTEP_FAULT(native_calm_loop, 1, "unit_native_lockstep", "Demo/NativeLockstep", "_calm_loop_fault"),
      LOCKSTEP_FAULT(status_poll, 1, "unit_native_lockstep", "Play/NativePlayLockstep", "_status_poll_fault"),
      LOCKSTEP_FAULT(status_poll, 1, "unit_lockstep", "Frames/LockstepStatusPoll", "_poll_fault"),
      LOCKSTEP_FAULT(interp_loop, 1, "unit_lockstep", "Frames/LockstepWaitLoop", "_loop_fault"),
      LOCKSTEP_FAULT(interp_loop, 2, "unit_lockstep", "Frames/LockstepMmc5", "delay_loop_fault_a3"),
      LOCKSTEP_FAULT(interp_loop, 3, "unit_lockstep", "Frames/LockstepMmc5", "delay_loop_end_fault_a1"),
      LOCKSTEP_FAULT(interp_loop, 4, "unit_lockstep", "Frames/LockstepMmc5", "delay_loop_entry_fault_a2"),
      LOCKSTEP_FAULT(dma_lane, 1, "unit_lockstep", "Frames/LockstepDma", "_lane_fault_1"),
      LOCKSTEP_FAULT(dma_lane, 2, "unit_lockstep", "Frames/LockstepDma", "_lane_fault_2"),
      LOCKSTEP_FAULT(dma_lane_sound, 1, "unit_lockstep", "Frames/LockstepMmc5", "lane_sound_fault_a1"),
      LOCKSTEP_FAULT(reg_catch_up, 1, "unit_lockstep", "Frames/Lockstep", "_reg_fault_1"),
      LOCKSTEP_FAULT(reg_catch_up, 2, "unit_lockstep", "Frames/Lockstep", "_reg_fault_2"),
      LOCKSTEP_FAULT(reg_catch_up, 3, "unit_lockstep", "Frames/Lockstep", "_reg_fault_3"),
      LOCKSTEP_FAULT(scroll, 1, "unit_lockstep", "Frames/LockstepScroll", "_fault_1"),
      LOCKSTEP_FAULT(scroll, 2, "unit_lockstep", "Frames/LockstepScroll", "_fault_2"),
      LOCKSTEP_FAULT(mask_write, 1, "unit_lockstep", "Frames/LockstepMmc5", "mask_fault_a1"),
      LOCKSTEP_FAULT(mask_write, 2, "unit_lockstep", "Frames/LockstepMmc5", "mask_kernel_fault_a2"),
      LOCKSTEP_FAULT(mask_write, 3, "unit_lockstep", "Frames/LockstepMmc5", "mask_colour_fault_a0"),
      LOCKSTEP_FAULT(mask_write, 4, "unit_lockstep", "Frames/LockstepMmc5", "mask_line_end_fault_a1"),
      LOCKSTEP_FAULT(mask_write, 5, "unit_lockstep", "Frames/LockstepMmc5", "mask_count_fault_a2"),
      LOCKSTEP_FAULT(mask_write, 6, "unit_lockstep", "Frames/LockstepMmc5", "mask_quick_fault_a3"),
      LOCKSTEP_FAULT(ctrl_write, 1, "unit_lockstep", "Frames/LockstepMmc5", "ctrl_fault_a3"),
      LOCKSTEP_FAULT(ctrl_write, 2, "unit_lockstep", "Frames/LockstepMmc5", "ctrl_kernel_fault_a1"),
      LOCKSTEP_FAULT(ctrl_write, 3, "unit_lockstep", "Frames/LockstepMmc5", "ctrl_line_end_fault_a2"),
      LOCKSTEP_FAULT(calm_port, 1, "unit_lockstep", "Frames/LockstepMmc5", "calm_port_fault_a0"),
      LOCKSTEP_FAULT(board, 1, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_1"),
      LOCKSTEP_FAULT(board, 2, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_2"),
      LOCKSTEP_FAULT(board, 3, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_3"),
      LOCKSTEP_FAULT(board, 4, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_4"),
      LOCKSTEP_FAULT(board, 5, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_5"),
      LOCKSTEP_FAULT(board, 6, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_6"),
      LOCKSTEP_FAULT(board, 7, "unit_lockstep", "Frames/LockstepMmc3", "_board_fault_7"),
      LOCKSTEP_FAULT(m2, 1, "unit_lockstep", "Frames/LockstepM2", "_fault_1"),
      LOCKSTEP_FAULT(m2, 2, "unit_lockstep", "Frames/LockstepM2", "_fault_2"),
      LOCKSTEP_FAULT(disk, 1, "unit_lockstep", "Frames/LockstepDiskClock", "_fault_1"),
      LOCKSTEP_FAULT(disk, 2, "unit_lockstep", "Frames/LockstepDiskClock", "_fault_2"),
      LOCKSTEP_FAULT(disk, 3, "unit_lockstep", "Frames/LockstepDiskClock", "_fault_3"),
      LOCKSTEP_FAULT(disk, 4, "unit_lockstep", "Frames/LockstepDiskWatch", "fault_4"),
      LOCKSTEP_FAULT(calm_sound, 1, "unit_lockstep", "Frames/LockstepMmc5", "calm_sound_fault_a0"),
      LOCKSTEP_FAULT(interp_calm_jump, 1, "unit_lockstep", "Frames/LockstepMmc5", "jump_fault_a2"),
      LOCKSTEP_FAULT(mmc5_vector, 1, "unit_lockstep", "Frames/LockstepMmc5", "vector_fault_a2"),
      LOCKSTEP_FAULT(mmc5_room, 1, "unit_lockstep", "Frames/LockstepMmc5", "room_fault_a3"),
      LOCKSTEP_FAULT(mmc5_idle, 1, "unit_lockstep", "Frames/LockstepMmc5", "idle_fault_a1"),
      LOCKSTEP_FAULT(mmc5_ram, 1, "unit_lockstep", "Frames/LockstepMmc5", "ram_fault_a0"),
      LOCKSTEP_FAULT(mmc5_exram_calm, 1, "unit_lockstep", "Frames/LockstepMmc5", "exram_calm_fault_a2"),
      LOCKSTEP_FAULT(exram_stretch, 1, "unit_lockstep", "Frames/LockstepMmc5", "exram_stretch_fault_a1"),
      LOCKSTEP_FAULT(port_stretch, 1, "unit_lockstep", "Frames/LockstepMmc5", "port_stretch_fault_a3"),
      LOCKSTEP_FAULT(mmc1_write, 1, "unit_lockstep", "Frames/LockstepMmc1Write", "_write_fault"),
      LOCKSTEP_FAULT(status_read, 1, "unit_lockstep", "Frames/LockstepStatus", "_horizon_fault"),
      LOCKSTEP_FAULT(status_read, 2, "unit_lockstep", "Frames/LockstepStatus", "_decay_fault"),
      // The PPU's line kernels.
      LOCKSTEP_FAULT(kernel, 1, "unit_lockstep", "Frames/Lockstep", "_kernel_fault"),
      LOCKSTEP_FAULT(tile, 1, "unit_lockstep", "Frames/Lockstep", "_tile_fault"),
      LOCKSTEP_FAULT(tile_fetch, 1, "unit_lockstep", "Frames/LockstepTileFetch", "_fetch_fault_1"),
      LOCKSTEP_FAULT(tile_fetch, 2, "unit_lockstep", "Frames/LockstepTileFetch", "_fetch_fault_2"),
      LOCKSTEP_FAULT(chr_view, 1, "unit_lockstep", "Frames/LockstepTileFetch", "_view_fault"),
      LOCKSTEP_FAULT(sprite_tile, 1, "unit_lockstep", "Frames/LockstepSprites", "_picture_fault_1"),
      LOCKSTEP_FAULT(sprite_tile, 2, "unit_lockstep", "Frames/LockstepSprites", "_picture_fault_2"),
      LOCKSTEP_FAULT(sprite_overlay, 1, "unit_lockstep", "Frames/LockstepSprites", "_overlay_fault"),
      LOCKSTEP_FAULT(sprite_eval, 1, "unit_lockstep", "Frames/LockstepSpriteEval", "_eval_fault"),
      LOCKSTEP_FAULT(sprite_copy, 1, "unit_lockstep", "Frames/LockstepSpriteEval", "_copy_fault"),
      LOCKSTEP_FAULT(eval_whole, 1, "unit_lockstep", "Frames/LockstepSprites", "_eval_whole_fault"),
      LOCKSTEP_FAULT(oam_fold, 1, "unit_lockstep", "Frames/LockstepSprites", "_fold_fault"),
      LOCKSTEP_FAULT(line_end, 1, "unit_lockstep", "Frames/Lockstep", "_line_end_fault"),
      LOCKSTEP_FAULT(line_end_slot, 1, "unit_lockstep", "Frames/LockstepMmc3", "_slot_fault"),
      LOCKSTEP_FAULT(line_end_pass, 1, "unit_lockstep", "Frames/LockstepMmc3", "_pass_fault"),
      LOCKSTEP_FAULT(line_end_whole, 1, "unit_lockstep", "Frames/LockstepSprites", "_whole_fault"),
      LOCKSTEP_FAULT(a12_pair, 1, "unit_lockstep", "Frames/LockstepMmc3", "_pair_fault"),
      LOCKSTEP_FAULT(a12_pair_run, 1, "unit_lockstep", "Frames/LockstepMmc3", "_pair_run_fault"),
      LOCKSTEP_FAULT(edge_plan, 1, "unit_lockstep", "Frames/LockstepMmc3", "_plan_fault"),
      LOCKSTEP_FAULT(pre, 1, "unit_lockstep", "Frames/LockstepPreRender", "_pre_fault"),
      LOCKSTEP_FAULT(edge, 1, "unit_lockstep", "Frames/LockstepPreRender", "_edge_fault"),
      LOCKSTEP_FAULT(edge, 2, "unit_lockstep", "Frames/LockstepPreRender", "_watch_fault"),
      LOCKSTEP_FAULT(blank_dot, 1, "unit_lockstep", "Frames/LockstepPreRender", "_blank_fault"),
      LOCKSTEP_FAULT(quiet, 1, "unit_lockstep", "Frames/LockstepQuiet", "_quiet_fault"),
      LOCKSTEP_FAULT(mmc5_tiles, 1, "unit_lockstep", "Frames/LockstepMmc5", "tiles_fault_a1"),
      LOCKSTEP_FAULT(mmc5_shaped, 1, "unit_lockstep", "Frames/LockstepMmc5", "shaped_fault_a0"),
      LOCKSTEP_FAULT(mmc5_shaped_row, 1, "unit_lockstep", "Frames/LockstepMmc5", "shaped_row_fault_a1"),
      LOCKSTEP_FAULT(mmc5_part, 1, "unit_lockstep", "Frames/LockstepMmc5", "part_fault_a2"),
      LOCKSTEP_FAULT(mmc5_line_end, 1, "unit_lockstep", "Frames/LockstepMmc5", "line_end_fault_a2"),
      LOCKSTEP_FAULT(kernel_edge, 1, "unit_lockstep", "Frames/LockstepPreRender", "_kernel_edge_fault"),
      LOCKSTEP_FAULT(kernel_edge, 2, "unit_lockstep", "Frames/LockstepPreRender", "_kernel_start_fault"),
      LOCKSTEP_FAULT(kernel_edge, 1, "unit_lockstep", "Frames/LockstepMmc5", "kernel_edge_fault_a2"),
      LOCKSTEP_FAULT(kernel_edge, 1, "unit_lockstep", "Frames/LockstepMmc5", "kernel_edge_raster_fault_a3"),
      LOCKSTEP_FAULT(kernel_edge, 2, "unit_lockstep", "Frames/LockstepMmc5", "kernel_start_raster_fault_a0"),
      LOCKSTEP_FAULT(line_turn, 1, "unit_lockstep", "Frames/LockstepPreRender", "_line_turn_fault"),
      LOCKSTEP_FAULT(kernel_caches, 1, "unit_lockstep", "Frames/LockstepMmc1Write", "_cache_fault"),
      // The APU's owed steps.
      LOCKSTEP_FAULT(apu_settle, 1, "unit_lockstep", "Frames/Lockstep", "_apu_fault_1"),
      LOCKSTEP_FAULT(apu_settle, 2, "unit_lockstep", "Frames/Lockstep", "_apu_fault_2"),
      LOCKSTEP_FAULT(apu_sound, 1, "unit_lockstep", "Frames/LockstepSound", "_fault_1"),
      LOCKSTEP_FAULT(apu_sound, 2, "unit_lockstep", "Frames/LockstepSound", "_fault_2"),
      LOCKSTEP_FAULT(sound_feed, 1, "unit_lockstep", "Frames/LockstepM2", "_sound_feed_fault"),
      LOCKSTEP_FAULT(apu_keep, 1, "unit_lockstep", "Frames/LockstepDmc", "_keep_fault_1"),
      LOCKSTEP_FAULT(apu_keep, 2, "unit_lockstep", "Frames/Lockstep", "_keep_fault"),
      LOCKSTEP_FAULT(dmc_fold, 1, "unit_lockstep", "Frames/Lockstep", "_dmc_fold_fault"),
      LOCKSTEP_FAULT(dmc_idle_closed, 1, "unit_lockstep", "Frames/Lockstep", "_idle_closed_fault"),
      LOCKSTEP_FAULT(dmc_play, 1, "unit_lockstep", "Frames/LockstepDmc", "_play_fault_1"),
      LOCKSTEP_FAULT(dmc_play, 2, "unit_lockstep", "Frames/LockstepDmc", "_play_fault_2"),
      LOCKSTEP_FAULT(mmc5_sound, 1, "unit_lockstep", "Frames/LockstepMmc5", "sound_fault_a0"),
  };
  return table;
}

#undef LOCKSTEP_FAULT

// Every switch off, as the program starts.
inline void lockstep_faults_off() {
  // Clears the full width of each member, so a uint64_t count such as a large schedule leaves no
  // high bytes behind. Members with several entries are simply cleared more than once. A switch
  // without an entry is not reached, which is why lockstep_faults_unnamed has to report it.
  for (const LockstepFault& f : lockstep_fault_table()) std::memset(f.address, 0, f.size);
}

// The members SpeedFaults declares (static uint8_t or uint64_t NAME; between
// "struct SpeedFaults {" and the closing "};") in the header at `path`, in
// their order; empty when the header cannot be read.
inline std::vector<std::string> lockstep_faults_declared(const std::string& path) {
  // This is a line-by-line text match, not a C++ parser, so it depends on the header's layout: the
  // opening line, the indentation and the spacing of the declarations must match the strings
  // below. A file that cannot be opened makes the first getline fail and gives an empty list.
  std::vector<std::string> names;
  std::ifstream in(path);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      // rfind with position 0 can match only at the start of the line, so this is a "starts with"
      // test. The opening line itself is then skipped, and members are looked for from the next
      // line on.
      inside = line.rfind("struct SpeedFaults {", 0) == 0;
      continue;
    }
    // Only a closing brace in the first column ends the struct; an indented one does not. Stopping
    // here keeps declarations further down the header out of the list.
    if (line.rfind("};", 0) == 0) break;
    for (const char* type : {"  static uint8_t ", "  static uint64_t "}) {
      const std::string prefix = type;
      // Comments, blank lines and members of other types fall through both prefixes and are
      // ignored. The two leading spaces are part of the match.
      if (line.rfind(prefix, 0) != 0) continue;
      // Takes everything between the prefix and the first semicolon. For "  static uint8_t calm;"
      // the prefix is 17 characters and the semicolon is at 21, so substr(17, 4) gives "calm"; a
      // comment after the semicolon does no harm. An initialiser would become part of the name and
      // then match no entry.
      const size_t end = line.find(';', prefix.size());
      if (end != std::string::npos) names.push_back(line.substr(prefix.size(), end - prefix.size()));
    }
  }
  return names;
}

// The members declared in the header at `path` that no entry names, and
// the entries whose name it does not declare.
inline std::vector<std::string> lockstep_faults_unnamed(const std::string& path) {
  std::vector<std::string> problems;
  const std::vector<std::string> declared = lockstep_faults_declared(path);
  // Without this line an unreadable header would show up only as a long run of "not declared"
  // entries. Reported first, it names the cause; the loops still run and add those entries after
  // it.
  if (declared.empty()) problems.push_back("no SpeedFaults member found in " + path);
  for (const std::string& name : declared) {
    bool named = false;
    // One entry is enough, whatever its value. A new fault value added to a switch that is already
    // listed is therefore not noticed here and has to be entered by hand.
    for (const LockstepFault& f : lockstep_fault_table()) named = named || name == f.name;
    if (!named) problems.push_back(name + ": declared, and no entry names it");
  }
  // The macro already rejects a member the compiler does not know, so a name that fails here means
  // the text at path and the compiled struct disagree, for instance through a declaration in a
  // form the text match does not read. A member with several entries is reported once for each of
  // them.
  for (const LockstepFault& f : lockstep_fault_table()) {
    bool found = false;
    for (const std::string& name : declared) found = found || name == f.name;
    if (!found) problems.push_back(std::string(f.name) + ": named, and not declared");
  }
  return problems;
}

// The entries of `program` whose row this test program does not hold.
inline std::vector<std::string> lockstep_faults_without_rows(const char* program) {
  // Needs GoogleTest's parameterised suites to be registered, which happens in InitGoogleTest;
  // call it from inside a test or after that call, or such rows will look missing.
  std::vector<std::string> missing;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (const LockstepFault& f : lockstep_fault_table()) {
    // Rows of other programs are not linked into this one and cannot be looked up, so each program
    // must run the check under its own name. For "unit_native_lockstep" that covers three entries.
    // A program name that no entry uses gives an empty list, the same as success.
    if (std::string(f.program) != program) continue;
    const std::string row = f.row;
    bool found = false;
    for (int s = 0; s < unit.total_test_suite_count() && !found; s++) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
      // The whole suite name has to match: "Frames/Lockstep" is also the beginning of
      // "Frames/LockstepMmc5" and many others, and a prefix test would accept a row from the wrong
      // suite.
      if (std::string(suite.name()) != f.suite) continue;
      // The total counts include tests that are disabled or left out by a filter, so running a
      // single test does not make the other rows look missing. It also means a row counts as
      // present whether or not it runs.
      for (int t = 0; t < suite.total_test_count() && !found; t++) {
        // Compares only the ending: for a name like "Rows/demo_calm_fault", 20 characters, and the
        // row "_calm_fault", 11, the comparison starts at 9. The length test must come first, as
        // the subtraction would wrap round for a shorter name and compare would throw. Any row of
        // the suite with that ending satisfies the entry.
        const std::string name = suite.GetTestInfo(t)->name();
        // Parameterised rows are named "Test/row".
        found = name.size() >= row.size() && name.compare(name.size() - row.size(), row.size(), row) == 0;
      }
    }
    // Gives lines such as "calm = 1: no row Frames/Lockstep.*_calm_fault". std::to_string promotes
    // the uint8_t to int, so the value prints as a number and not as a character.
    if (!found)
      missing.push_back(std::string(f.name) + " = " + std::to_string(f.value) + ": no row " + f.suite + ".*" + row);
  }
  return missing;
}
