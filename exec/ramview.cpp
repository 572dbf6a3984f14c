#include "exec/ramview.h"

#include <cstdlib>
#include <cstring>

#include "console/bus.h"
#include "console/cart.h"
#include "console/cpu.h"
#include "console/hw.h"
#include "console/machine_state.h"
#include "console/ring.h"
#include "console/trace.h"
#include "exec/capture_log.h"
#include "exec/native.h"
#include "exec/run.h"

RamViewIndex ramview_index;

namespace {

bool position_of(uint16_t address, bool disk, uint32_t* position) {
  if (address < 0x0800) {
    *position = address;
    return true;
  }
  if (disk && address >= 0x6000 && address < 0xE000) {
    *position = uint32_t(address) - 0x5800;
    return true;
  }
  return false;
}

uint16_t address_of(uint32_t position) { return uint16_t(position < 2048 ? position : position + 0x5800); }

// The live byte at a position: CPU RAM, or the disk system's RAM (the
// cartridge's PRG RAM array).
inline uint8_t memory_at(uint32_t position) {
  return position < 2048 ? hw.ram[position] : cart.prg_ram[position - 2048];
}

bool usable(const RamView* v, bool disk) {
  if (!v || !v->run || v->entry_count == 0 || !v->entry_pcs || (v->run_count && (!v->runs || !v->expected))) return false;
  uint32_t p;
  for (uint32_t e = 0; e < v->entry_count; e++)
    if (!position_of(v->entry_pcs[e], disk, &p)) return false;
  for (uint32_t r = 0; r < v->run_count; r++) {
    const RamViewRun& run = v->runs[r];
    if (run.length < 1) return false;
    uint32_t first = 0, last = 0;
    const uint32_t last_address = uint32_t(run.address) + run.length - 1;
    if (last_address > 0xFFFF) return false;
    if (!position_of(run.address, disk, &first) || !position_of(uint16_t(last_address), disk, &last)) return false;
    if (last - first + 1 != run.length) return false;
    // Below $0200 only the zero page holds code a view may keep: the stack
    // page is rewritten by every call and interrupt.
    if (run.address < 0x0200 && uint32_t(run.address) + run.length > 0x0100) return false;
  }
  return true;
}

// Compares a view with memory, run by run.
bool matches_memory(const RamView* v, bool disk) {
  const uint8_t* want = v->expected;
  for (uint32_t r = 0; r < v->run_count; r++) {
    uint32_t first = 0;
    position_of(v->runs[r].address, disk, &first);
    const uint32_t n = v->runs[r].length;
    const uint8_t* have = first < 2048 ? &hw.ram[first] : &cart.prg_ram[first - 2048];
    if (memcmp(have, want, n) != 0) return false;
    want += n;
  }
  return true;
}

// The lookup shared by ramview_find and the chain in ramview_run.
int32_t lookup(uint16_t pc) {
  RamViewIndex& x = ramview_index;
  // Asked before every interpreted instruction: a program without views
  // answers at once.
  if (x.usable_count == 0) return -1;
  uint32_t p = 0;
  if (!x.entry_offsets || !position_of(pc, x.disk, &p)) return -1;
  const uint32_t begin = x.entry_offsets[p], end = x.entry_offsets[p + 1];
  if (begin == end) return -1;
  for (uint32_t k = begin; k < end; k++)
    if (x.states[x.entry_views[k]] == RAMVIEW_VALID) return int32_t(x.entry_views[k]);
  for (uint32_t k = begin; k < end; k++) {
    const uint32_t v = x.entry_views[k];
    if (x.states[v] != RAMVIEW_UNKNOWN) continue;
    if (matches_memory(x.views[v], x.disk)) {
      x.states[v] = RAMVIEW_VALID;
      ram_view_stats.validated += 1;
      x.validated_this_frame += 1;
      ring_log(RING_VIEW_VALID, pc, v);
      return int32_t(v);
    }
    x.states[v] = RAMVIEW_INVALID;
    ram_view_stats.rejected += 1;
    ring_log(RING_VIEW_REJECT, pc, v);
  }
  return -1;
}

}  // namespace

bool ramview_position(uint16_t address, uint32_t* position) {
  return position_of(address, ramview_index.disk, position);
}

void ramview_free_index() {
  RamViewIndex& x = ramview_index;
  free(x.states);
  free(x.entry_offsets);
  free(x.entry_views);
  free(x.byte_offsets);
  free(x.byte_views);
  free(x.byte_expected);
  x = RamViewIndex{};
}

void ramview_build_index() { ramview_build_index_from(native_views, native_view_count); }

void ramview_build_index_from(const RamView* const* views, uint32_t count) {
  ram_view_stats = RamViewStats{};
  ramview_free_index();
  RamViewIndex& x = ramview_index;
  x.disk = cart.is_fds ? 1 : 0;
  x.views = views;
  x.view_count = count;
  memset(ram_watch_map, 0, sizeof ram_watch_map);
  ram_store_hook = ramview_store_hook;
  x.entry_offsets = static_cast<uint32_t*>(calloc(RAMVIEW_POSITIONS + 1, sizeof(uint32_t)));
  x.byte_offsets = static_cast<uint32_t*>(calloc(RAMVIEW_POSITIONS + 1, sizeof(uint32_t)));
  if (!x.entry_offsets || !x.byte_offsets) {
    // Without an index every lookup answers -1: the interpreter runs the code.
    ramview_free_index();
    return;
  }
  if (count == 0) return;
  x.states = static_cast<uint8_t*>(malloc(count));
  if (!x.states) {
    ramview_free_index();
    return;
  }
  uint64_t entries = 0, bytes = 0;
  for (uint32_t v = 0; v < count; v++) {
    const RamView* view = views[v];
    if (!usable(view, x.disk)) {
      x.states[v] = RAMVIEW_UNUSABLE;
      continue;
    }
    x.states[v] = RAMVIEW_UNKNOWN;
    x.usable_count += 1;
    uint32_t p = 0;
    for (uint32_t e = 0; e < view->entry_count; e++) {
      position_of(view->entry_pcs[e], x.disk, &p);
      x.entry_offsets[p + 1] += 1;
      entries++;
    }
    for (uint32_t r = 0; r < view->run_count; r++) {
      position_of(view->runs[r].address, x.disk, &p);
      for (uint32_t i = 0; i < view->runs[r].length; i++) x.byte_offsets[p + i + 1] += 1;
      bytes += view->runs[r].length;
    }
  }
  for (uint32_t p = 0; p < RAMVIEW_POSITIONS; p++) {
    x.entry_offsets[p + 1] += x.entry_offsets[p];
    x.byte_offsets[p + 1] += x.byte_offsets[p];
  }
  x.entry_views = static_cast<uint32_t*>(malloc((entries ? entries : 1) * sizeof(uint32_t)));
  x.byte_views = static_cast<uint32_t*>(malloc((bytes ? bytes : 1) * sizeof(uint32_t)));
  x.byte_expected = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
  uint32_t* entry_fill = static_cast<uint32_t*>(malloc(RAMVIEW_POSITIONS * sizeof(uint32_t)));
  uint32_t* byte_fill = static_cast<uint32_t*>(malloc(RAMVIEW_POSITIONS * sizeof(uint32_t)));
  if (!x.entry_views || !x.byte_views || !x.byte_expected || !entry_fill || !byte_fill) {
    free(entry_fill);
    free(byte_fill);
    ramview_free_index();
    return;
  }
  memcpy(entry_fill, x.entry_offsets, RAMVIEW_POSITIONS * sizeof(uint32_t));
  memcpy(byte_fill, x.byte_offsets, RAMVIEW_POSITIONS * sizeof(uint32_t));
  for (uint32_t v = 0; v < count; v++) {
    if (x.states[v] == RAMVIEW_UNUSABLE) continue;
    const RamView* view = views[v];
    uint32_t p = 0;
    for (uint32_t e = 0; e < view->entry_count; e++) {
      position_of(view->entry_pcs[e], x.disk, &p);
      x.entry_views[entry_fill[p]++] = v;
    }
    const uint8_t* want = view->expected;
    for (uint32_t r = 0; r < view->run_count; r++) {
      position_of(view->runs[r].address, x.disk, &p);
      for (uint32_t i = 0; i < view->runs[r].length; i++) {
        const uint32_t k = byte_fill[p + i]++;
        x.byte_views[k] = v;
        x.byte_expected[k] = *want++;
        ram_watch_map[p + i] = 1;
      }
    }
  }
  free(entry_fill);
  free(byte_fill);
}

int32_t ramview_find(uint16_t pc) { return lookup(pc); }

void ramview_run(int32_t index) {
  RamViewIndex& x = ramview_index;
  while (index >= 0) {
    ram_view_stats.entries += 1;
    x.entries_this_frame += 1;
    x.store_exit = 0;
    x.views[index]->run();
    if (x.store_exit) {
      ram_view_stats.block_exits_after_code_stores += 1;
      ring_log(RING_VIEW_EXIT, cpu.pc, uint32_t(index));
    }
    if (run_flags.leave_run || native_stop || cpu.jammed) return;
    index = lookup(cpu.pc);
  }
}

void ramview_store_hook(uint32_t position, uint8_t value) {
  RamViewIndex& x = ramview_index;
  if (!x.byte_offsets || position >= RAMVIEW_POSITIONS) return;
  const uint32_t begin = x.byte_offsets[position], end = x.byte_offsets[position + 1];
  bool expected_by_one = false;
  for (uint32_t k = begin; k < end; k++) {
    const uint32_t v = x.byte_views[k];
    if (x.byte_expected[k] == value) expected_by_one = true;
    if (x.states[v] == RAMVIEW_VALID) {
      x.states[v] = RAMVIEW_UNKNOWN;
      ram_view_stats.invalidated_by_stores += 1;
      x.store_exit = 1;
      ring_log(RING_VIEW_INVALID, address_of(position), v);
    } else if (x.states[v] == RAMVIEW_INVALID) {
      x.states[v] = RAMVIEW_UNKNOWN;
    }
  }
  // A value no view was compiled with: the next build learns that the byte
  // changes and leaves it out of its views.
  if (begin != end && !expected_by_one && capture_is_on())
    capture_volatile_store(address_of(position), value, x.views[x.byte_views[begin]]->image_id, 1);
}

void ramview_reset_states() {
  RamViewIndex& x = ramview_index;
  for (uint32_t v = 0; x.states && v < x.view_count; v++)
    if (x.states[v] != RAMVIEW_UNUSABLE) x.states[v] = RAMVIEW_UNKNOWN;
  x.store_exit = 0;
}

void ramview_frame_event() {
  RamViewIndex& x = ramview_index;
  if (x.validated_this_frame || x.entries_this_frame)
    ring_log(RING_VIEW_FRAME, uint16_t(x.validated_this_frame > 0xFFFF ? 0xFFFF : x.validated_this_frame),
             x.entries_this_frame);
  x.validated_this_frame = 0;
  x.entries_this_frame = 0;
}

uint32_t ramview_usable_count() { return ramview_index.usable_count; }

bool ramview_is_usable(const RamView* view) { return usable(view, ramview_index.disk); }

const char* ramview_state_word(int32_t index) {
  static const char* const words[] = {"unknown", "valid", "invalid", "unusable"};
  const RamViewIndex& x = ramview_index;
  if (!x.states || index < 0 || uint32_t(index) >= x.view_count || x.states[index] > RAMVIEW_UNUSABLE) return "-";
  return words[x.states[index]];
}

void ramview_write_list(FILE* file) {
  const RamViewIndex& x = ramview_index;
  fputs("# RAM views: index hash first-last entries folded-bytes runs state\n", file);
  for (uint32_t v = 0; v < x.view_count; v++) {
    const RamView* view = x.views[v];
    if (!view) continue;
    uint32_t folded = 0;
    for (uint32_t r = 0; r < view->run_count; r++) folded += view->runs[r].length;
    const uint16_t first = view->entry_count ? view->entry_pcs[0] : 0;
    const uint16_t last = view->entry_count ? view->entry_pcs[view->entry_count - 1] : 0;
    fprintf(file, "view %u %08X %04X-%04X %u %u %u %s\n", v, view->hash, first, last, unsigned(view->entry_count),
            folded, unsigned(view->run_count), ramview_state_word(int32_t(v)));
  }
}

bool ramview_opcode_fetch(uint16_t pc) {
  cpu_begin_cycle(pc, CPU_CYCLE_FETCH);
  if (trace_enabled) trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu_status_trace());
  cpu_bus_read(pc);
  cpu_end_cycle(0);
  return (cpu.reset_pending | cpu.irq_pending | cpu.nmi_pending) != 0;
}
